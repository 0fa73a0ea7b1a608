// Relation handles and the process-wide relation list.
//
// A relation handle is (session handle - 1) * 256 + relation index, for session handles
// 1..100 and relation indexes 1..254 (a catalog slot); its low byte is never 0 or 255.
// The list maps handles to relations (not owned). It has no lock of its own: entries are
// written only by a session's catalog under that catalog's relation-list lock, and
// readers of other sessions only read entries of their own session's handles.
#pragma once

#include "QvlRltnIdx.h"

#include <array>
#include <cstdint>

class TQvlRelation;

class TRelationList {
public:
  static constexpr int16_t MaxSessionHdl = 100;
  static constexpr int16_t MaxRltnIdx = 254;
  // Entries 1 .. 25602; entry 0 is never used.
  static constexpr int32_t EntryCount = 25602;

  // (sessHdl - 1) * 256 + rltnIdx in 16 bits when rltnIdx > 0; else rltnIdx itself (0 or
  // an error code passes through).
  static int16_t CalcRltnHdl(int16_t sessHdl, TQvlRltnIdx rltnIdx);
  static int16_t GetSessionHandle(int16_t rltnHdl) { return int16_t(rltnHdl / 256 + 1); }
  static TQvlRltnIdx GetRltnIdx(int16_t rltnHdl) { return TQvlRltnIdx(rltnHdl & 0xFF); }
  static int16_t GetTemporaryHandle(int16_t sessHdl) { return CalcRltnHdl(sessHdl, MaxRltnIdx); }
  // True for every handle CalcRltnHdl makes from a session handle 1..100 and a relation
  // index 1..254.
  static bool IsRltnHdl(int16_t rltnHdl);

  // Handles outside the list are refused with EQvlEngine 52 (a programming error).
  void SetRelation(int16_t rltnHdl, TQvlRelation* relation);
  void RemoveRelation(int16_t rltnHdl);
  // Nothing for a handle outside the list.
  TQvlRelation* GetRelation(int16_t rltnHdl) const;
  TQvlRelation* GetSessionRelation(int16_t sessHdl, TQvlRltnIdx rltnIdx) const {
    return GetRelation(CalcRltnHdl(sessHdl, rltnIdx));
  }
  // A handle CalcRltnHdl can make whose entry holds an active relation.
  bool IsValidRltnHdl(int16_t rltnHdl) const;
  bool IsValidRelation(int16_t sessHdl, TQvlRltnIdx rltnIdx) const {
    return sessHdl >= 1 && sessHdl <= MaxSessionHdl && rltnIdx >= 1 && rltnIdx <= MaxRltnIdx &&
           IsValidRltnHdl(CalcRltnHdl(sessHdl, rltnIdx));
  }

private:
  std::array<TQvlRelation*, EntryCount + 1> FRelations{};
};

// The process-wide relation list; exists from the first call until the process ends.
TRelationList& RelationList();
