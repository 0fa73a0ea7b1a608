// Engine tables as external tables: another table file of this engine, in the session's
// own catalog, read or written through the catalog's default accessor of its slot.
// Writing creates the table (it must not exist) with the declared column definitions at
// the declared level and appends the rows; reading walks the records of an existing
// table under its read lock, which is held from Open to Close. A table the session already
// has open is read through an accessor of its own on the open relation: the session's
// cursors keep their positions, and the relation stays open after Close.
#pragma once

#include "QvlExtTable.h"
#include "QvlRltnIdx.h"

#include <memory>

class TQvlAccessor;
class TQvlCatalog;
class TQvlColumnDef;
class TQvlColumnDefs;
class TQvlRelation;

class TExtQvlTable : public TExternalTable {
public:
  explicit TExtQvlTable(TQvlCatalog& catalog);
  ~TExtQvlTable() override;

  void SetKey(const std::string& value) { FKey = value; }
  // The level and the column definitions of a table to create (the list owns them).
  void SetTableLevel(int16_t value) { FTableLevel = value; }
  void AddColumnDef(std::unique_ptr<TQvlColumnDef> columnDef);
  // Columns come from the definitions: declaring one does nothing.
  void AddColumn(const std::string&, int16_t, int32_t) override {}

  // Writing creates the table first ("Could not create Quorvel table ..."); both modes
  // open it ("Could not open Quorvel table ..."); ETable with the engine's code.
  void Open() override;
  void Close() override;
  void First() override;
  void Next() override;
  bool Eof() override;
  void Append() override;
  void Post() override;
  void Flush() override;
  int32_t GetColumnCount() override;
  std::string GetColumnName(int32_t index) override;
  int16_t GetColumnType(int32_t index) override;
  int32_t GetColumnWidth(int32_t index) override;
  std::u16string GetFieldString(int32_t columnIdx) override;
  // RecordId columns are skipped: the new table numbers its records itself.
  void SetFieldString(int32_t columnIdx, const std::u16string& str) override;
  // The record count, and the current record number - 1.
  int64_t GetSize() override;
  int64_t GetPosition() override;

private:
  TQvlRelation& Relation() const;
  // Lets the open table go (flushed when written); the definitions stay.
  void ReleaseSlot();
  void CheckColumn(int32_t columnIdx) const;
  [[noreturn]] void RaiseEngine(const char* message, int32_t code) const;

  TQvlCatalog* FCatalog;
  TQvlRltnIdx FRltnIdx = 0;
  TQvlAccessor* FAccessor = nullptr;
  // Reading a relation the session had open: the walk's own accessor; the slot is not ours.
  std::unique_ptr<TQvlAccessor> FOwnAccessor;
  bool FSharedSlot = false;
  std::string FKey;
  int16_t FTableLevel = 6;
  std::unique_ptr<TQvlColumnDefs> FColumnDefs;
  bool FReadLocked = false;
};
