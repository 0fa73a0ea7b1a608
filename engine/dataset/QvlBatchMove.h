// TQvlBatchMove: moves records between an engine dataset and either a file or another
// dataset.
//
// File moves run in the engine (its import and export routines of the flat interface):
// dBase, delimited text, XML data packets (export only) and engine tables. Dataset moves
// run record by record through the dataset framework, in five modes: append, update,
// append-or-update, copy (the target table made anew after the source's columns) and
// delete. Modes other than append need a target that is a table component
// (TQvlBatchMoveTable): they search keys in its current index, and copy recreates it.
//
// One batch move runs at a time on a thread: the engine's progress callback reports to it.
#pragma once

#include "Classes.h"
#include "QvlTypes.h"
#include "Variants.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TField;
class TQvlBatchMove;
class TQvlDataSet;

enum TBatchMoveDirection : uint8_t { bmdImport, bmdExport };
// How link and relation columns travel between two datasets: as their displayed texts, or
// links as record ids and relations not at all.
enum TQvlAdlBatchMode : uint8_t { tamIndication, tamRecordId };

// Progress in percent (0..100); setting stop ends the move after the current record.
using TQvlBatchProgressEvent = std::function<void(TQvlBatchMove& sender, int percent, bool& stop)>;

// What a batch move needs of a table component as its target in the modes beyond append.
// The table component implements it beside TQvlDataSet.
class TQvlBatchMoveTable {
public:
  virtual ~TQvlBatchMoveTable() = default;
  // Key editing of the lookup key (cleared), then the search of the key in the current
  // index: true (and the record current) when found.
  virtual void SetKey() = 0;
  virtual bool GotoKey() = 0;
  // The table exists (open, or a file of the database).
  virtual bool Exists() = 0;
  virtual void DeleteTable() = 0;
  // The level the table has, or is created with.
  virtual int32_t DeclaredTableLevel() const = 0;
  virtual void SetTableLevel(int32_t level) = 0;
  // Clears the index, full-text index and foreign-key definitions and the constraints.
  virtual void ClearTableDefinitions() = 0;
  // Creates the table from its field and index definitions.
  virtual void CreateTable() = 0;
};

class TQvlBatchMove : public TComponent {
public:
  explicit TQvlBatchMove(TComponent* owner = nullptr);
  ~TQvlBatchMove() override;

  // --- Properties ----------------------------------------------------------------------
  TQvlDataSet* QvlDataSet() const { return FQvlDataSet; }
  void SetQvlDataSet(TQvlDataSet* dataSet);
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  std::string FileName;
  TQvlTableFormat FileType = tffDBase;
  TQvlCharSet CharSet = tcsAnsi;
  char Quote = 0;
  char Separator = 0;
  TBatchMoveDirection Direction = bmdImport;
  bool RecalcAutoInc = true;
  // The text file's first row holds the column names.
  bool ColumnNames = false;
  // Condition selecting the records moved.
  std::string Filter;
  const std::string& FilterW() const { return Filter; }
  void SetFilterW(const std::string& text) { Filter = text; }
  TQvlBatchProgressEvent OnProgress;
  int32_t MovedCount() const { return FMovedCount; }
  // Lines "target=source".
  TStrings& Mappings() { return *FMappings; }
  void SetMappings(const TStrings& lines) { FMappings->Assign(lines); }
  TQvlBatchMode Mode = tbmAppend;
  TQvlAdlBatchMode AdlBatchMode = tamRecordId;
  // Records the engine could not store in the last file import.
  int32_t ProblemCount() const { return FProblemCount; }

  // --- Operations ----------------------------------------------------------------------
  void Execute();

  // The engine's progress callback: done of total (total 0 takes done) in percent, the
  // running batch move's OnProgress told; 1 when it asked to stop.
  static int16_t EngineProgress(int32_t done, int32_t total);
  // done of total in whole percent, halves to the even neighbour (0 for 0 of 0).
  static int ProgressPercent(int32_t done, int32_t total);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void FileMove();
  void ExportToFile(std::vector<int16_t>& columns);
  void ImportFromFile(std::vector<int16_t>& columns);
  void DataSetMove();
  void MoveRecords(TDataSet& source, TDataSet& target, TQvlBatchMoveTable* targetTable);
  void RecreateTarget(TDataSet& source, TDataSet& target, TQvlBatchMoveTable& targetTable);
  std::vector<int> ColumnMap(TDataSet& source, TDataSet& target);
  Variant ReadValue(TDataSet& source, TField& field) const;
  void WriteValue(TDataSet& target, TField& field, const Variant& value) const;

  TQvlDataSet* FQvlDataSet = nullptr;
  TDataSet* FDataSet = nullptr;
  std::unique_ptr<TStringList> FMappings;
  int32_t FMovedCount = 0;
  int32_t FProblemCount = 0;
};
