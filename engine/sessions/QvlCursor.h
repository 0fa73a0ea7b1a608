// What a table handle of the flat interface denotes: one relation of a local session,
// walked through an accessor of the cursor's own, restricted by filters and marks, tied to
// a master cursor, limited to a key range and ordered by a sort order.
//
// Results are the flat interface's result codes (QvlInterface.h): 0 or a positive value
// for success, a negative QVL_ERR_* code otherwise. Engine errors raised inside an
// operation reach the caller as EQvlEngine unless the operation says otherwise; the flat
// interface's frame records them as the session's last error.
//
// Two lists belong to a cursor: the accessor's bookmark list (the active result: what a
// static filter, a link or the marks let the cursor walk) and the marks (FUserBookmarks),
// which are also the result list of a pending static filter.
//
// The cursor table: 255 process-wide slots, table handle h in slot h - 1, guarded by one
// mutex for registration, look-up and release. A cursor is used by one thread at a time.
#pragma once

#include "QvlBitArray.h"
#include "QvlInterface.h"
#include "QvlRltnIdx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlAccessor;
class TQvlAccessorSet;
class TQvlCatalog;
class TQvlCondition;
class TQvlLocalSession;
// What a link computation worked out from the link model for one master relation, link
// text and sort order, kept while the model's inputs stay so that a new master record
// only walks the link indexes (QvlCursorLinks.cpp).
struct TQvlLinkPlan;
class TQvlRelation;

enum TQvlFilterKind : uint8_t { tfkNone, tfkIncremental, tfkStatic, tfkBookmarks };

// The low four bits of a filter mode word.
enum : int16_t {
  QvlFilterStatic = 1,
  QvlMarksRemove = 3,
  QvlLocateMove = 5,
  QvlMarksKeep = 6,
  QvlMarksAdd = 7,
  QvlFilterIncremental = 15
};

// The access names of SetAccess and QvlTableGetAccess.
constexpr const char* QvlRecordNoAccessName = "Nummer";
constexpr const char* QvlMarksAccessName = "Markierung";

class TQvlCursor {
public:
  TQvlCursor(int16_t tableHdl, TQvlLocalSession* session, TQvlRltnIdx rltnIdx,
             const std::string& name);
  virtual ~TQvlCursor();
  // A cursor on the same relation as source, with an accessor of its own cloned from
  // source's (no bookmarks, filter, range or position) and source's base files.
  TQvlCursor(int16_t tableHdl, const TQvlCursor& source);
  TQvlCursor(const TQvlCursor&) = delete;
  TQvlCursor& operator=(const TQvlCursor&) = delete;

  // ---- properties ---------------------------------------------------------------------------
  TQvlLocalSession* Session() const { return FSession; }
  TQvlCatalog* Catalog() const;
  TQvlRelation* Relation() const;
  TQvlAccessor& Accessor() const { return *FAccessor; }
  TQvlRltnIdx RltnIdx() const { return FRltnIdx; }
  int16_t DFNo() const { return FDFNo; }
  int16_t TableHdl() const { return FTableHdl; }
  int16_t PrimHdl() const { return FPrimaryTableHdl; }
  void SetPrimHdl(int16_t hdl) { FPrimaryTableHdl = hdl; }
  TQvlFilterKind ActiveFilterKind() const { return FActiveFilterKind; }
  TQvlTableCallback OnChangeProc = nullptr;
  bool IsRelTable = false;
  const TQvlRltnIdxSet& BaseFiles() const { return FBaseFiles; }
  const std::string& Sorting() const { return FSorting; }
  int32_t CountMarks() const { return FUserBookmarks->Count(); }
  int32_t RecordSize() const;
  int32_t RowCount() const;
  int32_t RecordNo() const;

  // ---- life cycle -------------------------------------------------------------------------
  virtual void Open();
  virtual void Close();
  // 0, or 1 when filter or link results were rebuilt.
  int16_t Refresh(bool checkNet);
  int16_t CheckModifications();
  bool CanModify() const;
  bool IsEditingRecord(TQvlRltnIdx rltnIdx, int32_t recordNo) const;
  // The cursor's accessor takes over the catalog's shared accessor of the relation (access
  // path, range, a copy of the bookmarks); RestoreTable: the accessor of the relation in
  // the set takes over the cursor's accessor the same way.
  void AttachTable();
  void RestoreTable(TQvlAccessorSet& context);

  // ---- record cycle -----------------------------------------------------------------------
  virtual int16_t Append();
  virtual int16_t AppendDuplicate();
  virtual int16_t AppendLinked(int16_t primaryHdl);
  virtual int16_t AppendWithIdInfo(const std::string& idInfo);
  virtual int16_t AppendConfirm();
  virtual int16_t AppendCancel();
  virtual int16_t Edit();
  virtual int16_t EditConfirm();
  virtual int16_t EditCancel();
  virtual int16_t DeleteRecord();

  // ---- navigation ---------------------------------------------------------------------------
  int16_t First();
  int16_t Last();
  int16_t Next() { return MoveBy(1); }
  int16_t MoveBy(int32_t delta);
  int32_t SetRecordNo(int32_t recordNo);
  int32_t GetSequenceNo();
  int32_t SetSequenceNo(int32_t sequenceNo);
  int16_t IsSequenced() const { return 1; }
  int32_t GetRecordNo() const { return RecordNo(); }

  // ---- records and fields -------------------------------------------------------------------
  // The current (or pending) record into a buffer of at least the record size.
  int16_t GetRecord(uint8_t* recordPtr);
  int16_t SetRecord(const uint8_t* recordPtr);
  int16_t GetCountFields() const;
  int16_t GetDataType(int16_t fieldNo) const;
  int16_t GetFieldSpec(int16_t fieldNo, TQvlFieldSpec& spec) const;
  int16_t SetFieldAsString(uint8_t* recordPtr, const std::string& fieldName,
                           const std::string& utf8Text);
  int16_t GetLinkInfo(int16_t fieldNo, int32_t recordId, std::string& text);
  int32_t FindLinkedRecordId(int16_t fieldNo, const std::string& idInfo, int16_t& matchKind);

  // ---- blobs --------------------------------------------------------------------------------
  int32_t InitGetBlob(int16_t fieldNo, int32_t maxSize, int32_t& blobType);
  int16_t PerformGetBlob(void* blob, int32_t size);
  int16_t InitSetBlob(int16_t fieldNo, int32_t size);
  int16_t SetBlob(int16_t fieldNo, const void* blob, int32_t size);

  // ---- filters ----------------------------------------------------------------------------
  // An SQL condition (empty text: none) by the mode word's operation.
  void SetUserSqlFilter(const std::string& filterExpression, int16_t mode, bool background);
  // A full-text word filter (the relation's first full-text index) as a static filter:
  // pending with background, else active. Mode 1: the hits become the filter. Mode 6: of
  // the filter's records only the hits; the words join the condition of the pending filter
  // when it has one, else of the active one (none: as mode 1).
  void SetWordFilter(const std::string& words, int16_t mode, bool background);
  int16_t ActivateFilter();
  void DeactivateFilter();

  // ---- marks --------------------------------------------------------------------------------
  // Raises EQvlEngine 19 for a record number outside 1..record count.
  void AddMark(int32_t recNo);
  void RemoveMark(int32_t recNo);
  int16_t ToggleMark(int32_t recNo);
  int16_t Unmark();
  bool IsMarked(int32_t recNo) const;
  TQvlBookmarkList& Marks() { return *FUserBookmarks; }
  int16_t SortMarks(const std::string& sortOrder);
  int32_t GotoMark(int32_t delta, bool restart);

  // ---- search and bulk ----------------------------------------------------------------------
  // 1 found, 0 not found, -44 when the condition fails (recorded).
  int16_t Locate(const std::string& filterExpression, int16_t mode);
  // The number of records changed: every record for which the QuorvelPL condition holds
  // (every record without one) is edited by the QuorvelPL statements of replacement
  // ("Qty := Qty + 1; Name := Upper(Name)") and posted.
  int32_t SearchAndReplace(const std::string& conditionText, const std::string& replacement,
                           TQvlProgressFunc progressFunc);
  // 0 when the replacement statements compile; raises their EQvlEngine otherwise.
  int16_t CheckReplacement(const std::string& replacement);
  int16_t DeleteMarkedRecords(TQvlProgressFunc progressFunc);
  // Copies the visible rows (those the selection holds for; all without one) into the
  // destination's relation: mode 1 appends a record per row, every destination column i
  // whose sourceColumns entry is positive (RecordId columns excepted) taking that source
  // column's text (null stays null); other modes write nothing. The rows copied, or the first
  // failure's code (0 after a stop, error 114 recorded). (QvlImportExport.cpp)
  int32_t ExportInto(TQvlAccessor& destination, TQvlCondition* selection,
                     const std::vector<int16_t>& sourceColumns, int16_t mode, bool transaction,
                     TQvlProgressFunc progressFunc);

  // ---- links, ranges, order -----------------------------------------------------------------
  int16_t SetLink(int16_t parentHdl, int32_t parentRecNo, const std::string& staticLink,
                  const std::string& sortBy);
  // The link texts of the flat interface's last link call as they came and converted: a
  // detail relinked on every move of its master is passed the same texts each time.
  struct TLinkTextsIn {
    std::u16string StaticLinkW, SortByW;
    std::string StaticLink, SortBy;
  };
  TLinkTextsIn LinkTextsIn;
  int16_t SetIndex(const std::string& indexName, bool reverse);
  // The same by index number (-1: none).
  int16_t SetIndexNo(TQvlIndexNo indexNo, bool reverse) { return SetSortIndex(indexNo, reverse); }
  int16_t SetSortOrder(const std::string& sortOrder);
  int16_t SetAccess(const std::string& name, bool switchMarks);
  // "Nummer", "Markierung" or the current index's name.
  std::string GetAccessName() const;
  int16_t SetUserRange(const uint8_t* rangeLower, const uint8_t* rangeUpper,
                       int16_t fieldCountStart, int16_t fieldCountEnd);
  void ClearUserRange();
  int16_t ApplyUserRange();
  void Reapply();

private:
  struct TCompiledCondition;
  struct TLinkPlanDeleter {
    void operator()(TQvlLinkPlan* plan) const;
  };
  void RecordDeleted(int32_t deletedRecordNo, int32_t movedRecordNo);
  void RelationChanged() { FDirtyFlag = true; }
  void RelationEmptied() { FUserBookmarks->Clear(); }

  // A prepared SQL condition on the cursor's relation (empty text: none).
  std::unique_ptr<TQvlCondition> BuildCondition(const std::string& source, int16_t mode,
                                                uint32_t extraOptions = 0);
  TQvlAccessor& SharedAccessor() const;
  void ClearUserFilter();
  void SetActiveFilter(TQvlFilterKind kind, std::unique_ptr<TQvlCondition> filter, bool save,
                       std::unique_ptr<TQvlBookmarkList> list);
  // The list of a static filter: every record for which the condition holds, ordered.
  void RecomputeStatic(TQvlCondition* condition, const std::string& words, TQvlBookmarkList& list,
                       bool active);
  // The hits of a word filter: the list becomes them (intersect false) or keeps only them.
  void ApplyWordFilter(const std::string& words, TQvlBookmarkList& list, bool intersect);
  void OrderList(TQvlBookmarkList& list);
  int16_t Confirm(bool isEdit);
  int16_t ReapplyRecorded();
  // Post-filter upkeep of a written record.
  void AfterPost(bool isEdit);
  void InsertIntoList(TQvlBookmarkList& list, int32_t recNo, bool isEdit);
  void StayVisible();
  int16_t WalkSortIndex(bool create);
  // The sort order of an index (none for -1); Reapply when it changed.
  int16_t SetSortIndex(TQvlIndexNo indexNo, bool reverse);
  // The link's records into result (linked: the link model knows a parent of this
  // relation), or a negative code. ordered: the result is already in the sortBy order.
  int16_t ComputeLink(int16_t parentHdl, int32_t parentRecNo, const std::string& sortBy,
                      const std::string& staticLink, TQvlBookmarkList& result, bool& linked,
                      bool& ordered);
  // The plan of a link through the link model, with the link text added to it and the
  // master's relation as its primary; alias receives a self-link's second name.
  int16_t PlanLink(const TQvlCursor& master, int16_t parentHdl, const std::string& sortBy,
                   const std::string& staticLink, TQvlLinkPlan& plan, TQvlRltnIdx& alias);
  // True when the accessor walks nothing but the link's result (no filter, marks filter or
  // range of its own), so that a new master record only replaces that list.
  bool WalksOnlyLink() const;
  // Reapply for a cursor that walks only its link's result; false when the link no longer
  // yields one (the full rebuild is needed).
  bool RelinkInPlace();
  // The two temporary static links of an n:m link through a Relation column of owner.
  int16_t AppendRelationColumnLinks(TQvlRltnIdx owner, const std::string& columnText);

  TQvlLocalSession* FSession;
  TQvlRltnIdx FRltnIdx;
  int16_t FDFNo;
  std::unique_ptr<TQvlAccessor> FAccessor;
  bool FDirtyFlag = false;
  int16_t FTableHdl;
  int16_t FParentTableHdl = 0;
  int32_t FParentRecNo = 0;
  std::string FStaticLink;
  std::string FSorting;
  int16_t FPrimaryTableHdl = 0;
  // What the last link computation worked out from the link model (see TQvlLinkPlan).
  std::unique_ptr<TQvlLinkPlan, TLinkPlanDeleter> FLinkPlan;
  TQvlFilterKind FActiveFilterKind = tfkNone;
  std::unique_ptr<TQvlCondition> FActiveCondition;
  std::string FActiveWordFilter;
  TQvlFilterKind FUserFilterKind = tfkNone;
  std::unique_ptr<TQvlCondition> FUserCondition;
  std::string FUserWordFilter;
  std::unique_ptr<TQvlBookmarkList> FUserBookmarks;
  std::vector<uint8_t> FUserRangeLower;
  std::vector<uint8_t> FUserRangeUpper;
  // The index whose keys the user range holds: on another index they limit nothing.
  TQvlIndexNo FUserRangeIndexNo = 255;
  TQvlRltnIdxSet TableBrowseFiles;
  TQvlRltnIdxSet FBaseFiles;
};

// ---- the cursor table -------------------------------------------------------------------------

constexpr int16_t QvlMaxCursors = 255;

// The cursor of a local table handle (1..255 with a filled slot), or none.
TQvlCursor* CursorOfHandle(int16_t tableHdl);
// Creates, registers and opens a cursor on a relation of the session: its table handle, or
// QVL_ERR_OUT_OF_MEMORY (-2) when every slot is taken. A failing open empties the slot
// again and passes its exception on.
int16_t CreateCursorHandle(TQvlLocalSession& session, TQvlRltnIdx rltnIdx,
                           const std::string& accessName);
// The same for a clone of a cursor (TQvlCursor's cloning constructor), opened.
int16_t CloneCursorHandle(const TQvlCursor& source);
// The link table of a Relation column of owner and the related table it links to (0 for
// either that is not open).
void QvlRelationColumnTables(TQvlCatalog& catalog, TQvlRltnIdx owner, int16_t column,
                             TQvlRltnIdx& linkIdx, TQvlRltnIdx& relatedIdx);
// Closes and frees the cursor and empties its slot.
void DeleteCursorHandle(int16_t tableHdl);
// Closes every cursor of a session (before its database closes), or only those on one of
// its relations (before a statement lets its result go).
void DeleteSessionCursors(const TQvlLocalSession* session, TQvlRltnIdx rltnIdx = 0);
// The name of an index of a relation (its file's name); empty when it has none.
std::string IndexNameOf(TQvlRelation& relation, TQvlIndexNo indexNo);
