// TQvlTable: the program's handle on one engine table. It opens a named table of its
// database component (a relation of the session, kept open in the component's cache, and
// a cursor on it), chooses the browsing order (an index by name or a list of columns),
// finds records by key, limits the cursor to a key range, follows a master table's current
// record (master-detail), locks the table, deletes or empties its records, and carries the
// table's maintenance (create, restructure, repair, delete, rename, indexes, full-text
// indexes and the definition readers; QvlTableMaintenance.cpp).
//
// Key and range values are entered field by field in the key-editing state into three
// record buffers (lookup, range start, range end) that the table allocates at open; the
// cursor reads the key columns out of them at their record offsets.
#pragma once

#include "DataSource.h"
#include "QvlBatchMove.h"
#include "QvlDataSet.h"
#include "QvlInterface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlTable;
enum TQvlEncryptionMethod : uint8_t;

// tltWriteLock: others may read but not write; tltTotalLock: no other access.
enum TQvlLockType : uint8_t { tltWriteLock, tltTotalLock };
// tomForce opens a table even when its definition in the catalog and its file disagree.
enum TQvlTableOpenMode : uint8_t { tomDefault, tomForce };
// A table's lock state as its lock file shows it. The engine's table layer owns a C++
// type TQvlTableUsage of its own, so the components' name carries the Db infix.
using TQvlDbTableUsage = TQvlTableUsageRecord;

// The link of a detail table to its master data source; IsAdlLink: the link was found in
// the database's link model (the engine links by it, no columns named).
class TQvlMasterDataLink : public TMasterDataLink {
public:
  using TMasterDataLink::TMasterDataLink;
  bool IsAdlLink() const { return FIsAdlLink; }
  void SetIsAdlLink(bool value) { FIsAdlLink = value; }

private:
  bool FIsAdlLink = false;
};

class TQvlTable : public TQvlDataSet, public TQvlTableDefsReader, public TQvlBatchMoveTable {
public:
  explicit TQvlTable(TComponent* owner = nullptr);
  ~TQvlTable() override;

  // --- Properties ------------------------------------------------------------------------
  const std::string& TableName() const { return FTableName; }
  // Refused on an open table (except while read from a form file).
  void SetTableName(const std::string& name);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  // 1 to 6; the level a created table gets, and the open table's level.
  void SetTableLevel(int32_t level) override;
  // The level the table has, or is created with.
  int32_t DeclaredTableLevel() const override { return TableLevel(); }
  const std::string& IndexName() const { return FIndexName; }
  // A name ending in ".ind" or ".qvli" loses it.
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const std::string& names);
  TIndexDefs& IndexDefs() { return *FIndexDefs; }
  TQvlFulltextIndexDefs& FulltextIndexDefs() { return *FFulltextIndexDefs; }
  const std::string& FulltextIndexName() const { return FFulltextIndexName; }
  void SetFulltextIndexName(const std::string& name) { FFulltextIndexName = name; }
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  // The keyword table of an old-style (level below 4) full-text index.
  TQvlTable* FullTextTable() const { return FFullTextTable; }
  void SetFullTextTable(TQvlTable* table);
  TDataSource* MasterSource() const { return FMasterSource; }
  void SetMasterSource(TDataSource* source);
  std::string MasterFields() const;
  void SetMasterFields(const std::string& fields);
  const std::string& DetailFields() const { return FDetailFields; }
  void SetDetailFields(const std::string& fields);
  TQvlMasterDataLink& MasterLink() { return *FMasterLink; }
  const std::string& Collation() const { return FCollation; }
  void SetCollation(const std::string& collation) { FCollation = collation; }
  std::string LangDriver; // kept for old form files
  int32_t Capacity = 10000000;
  TQvlFlushMode FlushMode = tfmDefault;
  TQvlTableOpenMode OpenMode = tomDefault;
  TQvlEncryptionMethod EncryptionMethod;
  std::string Password;
  int16_t RltnHdl() const { return FRltnHdl; }
  // True for an open table; false for an empty name; else whether the database has it.
  bool Exists() override;
  // The table's file: the engine's for an open table, else made from the database folder.
  std::string TableFileName();
  // The upper-cased file name of TableName without ".dat" or ".qvlt".
  std::string ShortName() const;

  // --- Keys, ranges, orders --------------------------------------------------------------
  void SetKey() override;
  void EditKey();
  bool GotoKey() override;
  void GotoNearest();
  bool FindKey(const std::vector<Variant>& values);
  void FindNearest(const std::vector<Variant>& values);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<Variant>& startValues, const std::vector<Variant>& endValues);
  // The i-th (from 0) column of the active index or order.
  TField* IndexField(int index);
  int IndexFieldCount();
  void GetIndexNames(TStrings& list);
  // Makes the record current that the other table (on the same table) stands on.
  void GotoCurrent(TQvlTable& other);

  // --- Locks and bulk changes ------------------------------------------------------------
  void LockTable(TQvlLockType type);
  void UnlockTable(TQvlLockType type);
  void GetUsage(TQvlDbTableUsage& usage);
  void SetNextAutoIncValue(int16_t fieldNo, int32_t value);
  // Deletes the records of the filter text (whether or not Filtered is set), or every
  // record without one.
  void DeleteAll();
  // Deletes every record; a closed table is opened for it and closed again.
  void EmptyTable();
  // Moves the source's records into this table in that mode (this table's OnProgress told);
  // answers the number moved.
  int32_t BatchMove(TDataSet& source, TQvlBatchMode mode);

  // --- Maintenance (QvlTableMaintenance.cpp) ---------------------------------------------
  void CreateTable() override;
  void AlterTable();
  // Rebuilds the table and all its indexes on its current structure. A memo or blob whose
  // chain cannot be read is emptied, the rest kept; the error raised after the repair
  // names the table, the file, how many values were lost and why.
  void RepairTable();
  void DeleteTable() override;
  // Forgets the index, full-text index and foreign-key definitions and the constraints.
  void ClearTableDefinitions() override;
  void RenameTable(const std::string& newName);
  void AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                const std::string& descFields = std::string());
  void DeleteIndex(const std::string& name);
  void UpdateIndex(const std::string& name);
  void AddFulltextIndex(const std::string& fields, const std::string& relationField,
                        const std::string& counterIndexFile, int32_t limit);
  void AddFulltextIndex2(const std::string& name, const std::string& fields,
                         const std::string& dictionary, const std::string& separators);
  void DeleteFulltextIndex(const std::string& name);
  void UpdateFulltextIndex(const std::string& fields, const std::string& relationField,
                           const std::string& counterIndexFile, int32_t limit);
  void UpdateFulltextIndex(const std::string& name);
  // The index column text the engine takes for an index definition: "(" expression ")",
  // or each column as ${name} (-${name} for a descending one) joined by ','.
  static std::string IndexFieldSpec(const std::string& fields, TIndexOptions options,
                                    const std::string& descFields);
  static std::string NormaliseIndexName(const std::string& name);
  // Fills an index definition from the engine's description of the index ("(expression)",
  // or columns "${A},-${B}") and the answer of the description routine (2 primary, 1
  // unique, 0 other, negative: a damaged index).
  static void IndexDefFromDescription(const std::string& description, int16_t result,
                                      TIndexDef& def);

  // The link text for a master table: "$detail[$cols]=$master[$cols]", or empty when the
  // engine links by its link model.
  std::string BuildLinkSpec(TQvlTable& master);

  // --- Overrides -------------------------------------------------------------------------
  void ApplyFilter(const std::string& filterText, const std::string& wordFilter,
                   TFilterOptions options) override;
  void SetFiltered(bool value) override;
  std::string PSGetKeyFields() override;
  void Assign(const TPersistent& source) override;
  void ReadForeignKeyDefs(TQvlForeignKeyDefs& defs) override;
  void ReadFulltextIndexDefs(TQvlFulltextIndexDefs& defs) override;
  void ReadIndexDefs(TIndexDefs& defs);
  void ReadConstraints();

  // Opens the table's relation in the database component; answers its handle.
  int16_t OpenRelation();
  // The cursor's name: "VCLTable_" + the component's name, or "VCLTable_For_" + the table
  // name for an unnamed component.
  std::string CursorName() const;

protected:
  void OpenHandle() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInsert() override;
  void DoOnNewRecord() override;
  bool GetCanModify() const override;
  TDataSource* GetDataSource() const override { return FMasterSource; }
  void DefChanged(TDefCollection* sender) override;
  void UpdateIndexDefs() override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  void ApplyIndexName();
  void ApplySortOrder();
  // After the cursor's order or range changed: the record recNo stays current, else the
  // first one is.
  void ReorderedAt(int32_t recNo);
  bool LocateKey(int16_t itemCount);
  void NearestKey(int16_t itemCount);
  // The columns of the active index or order.
  std::vector<std::string> IndexColumnNames();
  void SetKeyFields(TKeyIndex index, const std::vector<Variant>& values);
  bool ApplyRangeInternal(int16_t startCount, int16_t endCount);
  void LinkToMaster();
  void MasterChanged();
  void MasterDisabled();
  void SetupMasterLink();
  // The master and detail column pairs of a link by columns.
  void LinkColumnPairs(std::vector<std::string>& masterColumns,
                       std::vector<std::string>& detailColumns) const;
  void ApplyWordFilter(const std::string& filterText, const std::string& wordFilter);
  void AfterBulkDelete();
  int16_t SessionHdl();
  // Runs body on the open cursor; a closed table is opened for information only and
  // closed again afterwards (also on failure).
  void WithInfoCursor(const std::function<void()>& body);
  // Runs body with the table active, restoring the previous state afterwards.
  void WithActiveTable(const std::function<void()>& body);
  void CreateIndexInternal(const std::string& name, const std::string& fields,
                           const std::string& descFields, TIndexOptions options);
  struct TTableSpecs;
  void BuildTableSpecs(TTableSpecs& specs);
  void Restructure(bool repair);
  // The link text and the sort text LinkToMaster hands the engine, worked out again only
  // when what they come from changed (every move of the master links anew).
  struct TMasterLinkTexts {
    int16_t RltnHdl = 0;
    std::string IndexName, IndexText;
    std::string TableName, MasterName, MasterFields, DetailFields, Spec;
    std::u16string WideIndexText, WideSpec; // as the engine takes them
    bool HasIndexText = false, HasSpec = false;
  };
  const std::string& MasterLinkIndexText();
  const std::string& MasterLinkSpec(TQvlTable& master);

  std::string FTableName;
  int16_t FRltnHdl = 0;
  bool FReadOnly = false;
  bool FExclusive = false;
  std::string FIndexName;
  std::string FIndexFieldNames;
  std::unique_ptr<TIndexDefs> FIndexDefs;
  std::unique_ptr<TQvlFulltextIndexDefs> FFulltextIndexDefs;
  std::string FFulltextIndexName;
  bool FStoreDefs = false;
  TQvlTable* FFullTextTable = nullptr;
  std::unique_ptr<TQvlMasterDataLink> FMasterLink;
  TDataSource* FMasterSource = nullptr;
  std::string FMasterFields;
  std::string FDetailFields;
  std::string FCollation;
  bool FInfoOpen = false;
  TMasterLinkTexts FMasterLinkTexts;
};
