// File plans of the catalog's table changes. A change of several files (a restructure's
// swap, deleting, renaming or creating a table) is first written down beside the table as
// "<stem>.alter" (layout in QvlCatalogAlter.cpp), then carried out, then the plan is
// removed. Every step may be repeated, and the catalog carries out a plan it finds before
// it opens or creates a table of that stem, so a kill at any moment leaves the table as it
// was before the change or as it is after it.
#pragma once

#include "QvlCatalog.h"

#include <string>

class ThvFileSystem;

inline constexpr const char* AlterPlanExt = ".alter";

// Writes the plan whole under a temporary name and renames it into place. False when it
// could not be written (nothing of the change has been made then).
// Forced to the disk before its rename only when durable: without the durable flush
// nothing else the change writes is forced either, and a kill leaves the operating
// system's cache, plan and all, to the next open.
bool WriteAlterPlan(ThvFileSystem& fs, const std::string& path, const TQvlAlterPlan& plan,
                    bool durable);
// Carries the plan out: renames (a file of the target name is deleted first), then deletes;
// a step already done is passed over. False when a step failed.
bool ApplyAlterPlan(ThvFileSystem& fs, const TQvlAlterPlan& plan);
