// The flat interface's relation routines: the frame of QvlInterfaceFrame.h around the
// relation registered under a relation handle.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlAdlModel.h"
#include "QvlBaseTable.h"
#include "QvlBlobFile.h"
#include "QvlCatalog.h"
#include "QvlClassicFullText.h"
#include "QvlColumnDefs.h"
#include "QvlCursor.h"
#include "QvlDataFile.h"
#include "QvlFieldCodecs.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "QvlNamedDefs.h"
#include "QvlPageMan.h"
#include "QvlRelation.h"
#include "QvlRemoteSession.h"
#include "QvlServices.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <set>

namespace {

// The defaults suit a routine that works on any relation and answers engine failures with
// QVL_ERR_ENGINE. Routines that call BaseTable on the relation pass baseTableOnly, and several
// pass another code for a bad handle, which their callers can tell from the default.
TQvlRoutineFrame RelationFrame(int16_t engineCode = QVL_ERR_ENGINE, bool baseTableOnly = false,
                               int16_t invalidCode = QVL_ERR_INVALID_RELATION_HANDLE) {
  TQvlRoutineFrame frame;
  frame.EngineCode = engineCode;
  frame.BaseTableOnly = baseTableOnly;
  frame.InvalidCode = invalidCode;
  return frame;
}

using QvlInterfaceResult::Result;

// A null callback becomes an empty function object, not one that would call through null. The
// callback's answer is handed on to the engine as a number.
TQvlProgFun ProgressOf(TQvlProgressFunc progFun) {
  if (!progFun) return nullptr;
  return [progFun](int32_t done, int32_t total) { return int32_t(progFun(done, total)); };
}

// The same for callbacks that take a caller's pointer; it is kept in the closure and passed back
// untouched with each call.
TQvlProgFun ProgressOf(TQvlProgressFunc2 progFun, void* param) {
  if (!progFun) return nullptr;
  return [progFun, param](int32_t done, int32_t total) {
    return int32_t(progFun(done, total, param));
  };
}

// The cast is to a reference, so a relation of another kind throws std::bad_cast instead of giving
// null. It is therefore called inside the routine bodies, where the frame turns an exception into
// an answer code.
TQvlBaseTable& BaseTable(TQvlRelation& relation) {
  return dynamic_cast<TQvlBaseTable&>(relation);
}

// A full-text index's dictionary is a relation of the session's catalog (opened there when
// it is not open yet), so the catalog and the index share one open table.
TQvlBaseTable& FullTextTable(TQvlLocalSession& session, TQvlRelation& relation) {
  TQvlBaseTable& table = BaseTable(relation);
  // Set once per table and then kept, so later calls reuse the first opener. It holds the
  // catalog's pointer and not the session's, which means the catalog must live as long as the
  // table can call it.
  if (!table.OnOpenDictionary) {
    TQvlCatalog* catalog = session.Catalog();
    table.OnOpenDictionary = [catalog](const std::string& name) -> TQvlRelation* {
      // The catalog is searched first and a table opened just when the name is not found. A
      // dictionary that cannot be opened gives null, which the index code has to expect.
      TQvlRltnIdx rltnIdx = catalog->FindRltnIdx(name);
      if (rltnIdx <= 0)
        rltnIdx = catalog->OpenTable(name, catalog->GetKey(), 15, true, false, false);
      return rltnIdx > 0 ? catalog->GetRelation(rltnIdx) : nullptr;
    };
  }
  return table;
}

// Names separated by commas, without the blanks around them.
std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  size_t from = 0;
  // The test is <= so that the piece after the last comma is taken too, even an empty one: "a, b,"
  // gives "a", "b" and "", and an empty list gives one empty name. Callers must drop the empty
  // names themselves.
  while (from <= list.size()) {
    size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    names.push_back(TrimStrA(list.substr(from, comma - from)));
    // When no comma was left, comma equals the size, so this steps past the end and stops the
    // loop.
    from = comma + 1;
  }
  return names;
}

// The index number of an index name, or -1 without a recorded error.
int16_t IndexNoOf(TQvlRelation& relation, const char16_t* name) {
  const std::string indexName = QvlTextIn(name);
  if (indexName.empty()) return -1;
  TQvlServices* services = relation.Services();
  // Code and text of the last error are copied before the lookup, because a failing GetIndexNo may
  // replace them and the text could not be recovered afterwards.
  const int16_t code = services ? services->LastErrorCode() : 0;
  const std::string message = services ? services->LastErrorMsg() : std::string();
  const int16_t indexNo = relation.GetIndexNo(indexName);
  // A lookup that succeeds changes nothing here. For one that fails, the earlier error is put
  // back, or the record is cleared when there was none, so a caller sees the negative number
  // alone.
  if (indexNo < 0 && services) {
    // Looking up is no failure of its own: the caller's error stays.
    if (code == 0)
      services->ClearLastError();
    else
      services->SetLastError(code, message);
  }
  return indexNo;
}

// A table's memo and blob files and what is wrong with each, noted before a repair so
// that it can say why the values it could not read were lost.
// So is a data file cut inside its records (opened by force): the records its header
// counts that the file no longer holds whole.
struct TLargeValueFiles {
  std::string Table;
  std::string File[2]; // memo, blob
  std::string Why[2];
  std::string DataFile;
  // Stays 0 for a table whose data file holds what its header counts; a value above 0 makes the
  // restructure report a loss even when no memo or blob was emptied.
  int32_t LostRecords = 0;
};

// Has to run before AlterTable, since the old table and its files are gone after the swap. A
// relation that is not a base table gives its name and no files.
TLargeValueFiles LargeValueDamage(TQvlRelation& relation) {
  TLargeValueFiles files{relation.StdName(), {}, {}, {}, 0};
  auto* table = dynamic_cast<TQvlBaseTable*>(&relation);
  if (!table) return files;
  if (TQvlDataFile* data = table->DataFile()) {
    files.DataFile = ExtractFileName(data->FileName());
    files.LostRecords = data->LostRecords();
  }
  // Memo comes first and blob second, the same order as in File, Why and the counts of
  // ReportUnreadable; the index k ties them together.
  const TQvlBlockedBinaryFile* kept[2] = {table->MemoFile(), table->BlobFile()};
  for (int k = 0; k < 2; ++k) {
    const TQvlBlockedBinaryFile* file = kept[k];
    // An absent file leaves its name and reason empty.
    if (!file || !file->Storage()) continue;
    // Blocks 0 to LastBlock are all whole in a file that is not cut short (the file may
    // be longer: it grows by whole pages of the storage).
    const bool cut = file->FileSize() < (int64_t(file->LastBlock()) + 1) * file->BlockSize();
    // The reason is noted for each file that exists, damaged or not. It reaches the user just when
    // values of that file turned out unreadable. As for the test above: with LastBlock 9 and
    // blocks of 512 bytes, 10 * 512 = 5120 bytes are needed, so a file of 4608 bytes counts as
    // cut, while one of 8192 does not.
    files.File[k] = ExtractFileName(file->Storage()->Name());
    files.Why[k] = cut ? "the file is cut short" : "a chain of its blocks is damaged";
  }
  return files;
}

// The repair's report: the table, each file with how many of its values were emptied, and why.
// The records lost come first: the count the data file's header holds less the records kept.
void ReportUnreadable(TQvlServices& services, const TLargeValueFiles& files,
                      const TQvlUnreadableValues& unreadable) {
  // The sentence is put together from parts that may be absent, so the joining words depend on
  // what came before. One lost record and three emptied memos read: "... is repaired, but 1 record
  // of file ... is lost (the file is cut short); and values could not be read and are now empty: 3
  // values of file ...".
  std::string text = "Table \"" + files.Table + "\" is repaired, but";
  if (files.LostRecords > 0)
    text += " " + std::to_string(files.LostRecords) +
            (files.LostRecords == 1 ? " record" : " records") + " of file \"" + files.DataFile +
            "\" could not be read and " + (files.LostRecords == 1 ? "is" : "are") +
            " lost (the file is cut short)";
  const int32_t counts[2] = {unreadable.Memo, unreadable.Blob};
  if (counts[0] > 0 || counts[1] > 0) {
    if (files.LostRecords > 0) text += "; and";
    text += " values could not be read and are now empty:";
  }
  for (int k = 0; k < 2; ++k) {
    // A file without emptied values is not mentioned, although its reason may be filled in.
    if (counts[k] == 0) continue;
    // The semicolon separates the blob part from a memo part and is left out when the blob part
    // stands alone.
    if (k == 1 && counts[0] > 0) text += ";";
    text += " " + std::to_string(counts[k]) + (counts[k] == 1 ? " value" : " values") +
            " of file \"" + files.File[k] + "\" (" + files.Why[k] + ")";
  }
  // One code has to stand for the whole report, so the gravest loss decides: 134 for lost records,
  // then 113 for blobs, then 112 for memos. The text still names the others.
  const int16_t code = files.LostRecords > 0 ? 134 : unreadable.Blob > 0 ? 113 : 112;
  services.SetLastErrorMsgPos(code, text, 0, std::string());
}

const auto NotSupported = [](TQvlLocalSession&, TQvlRelation&) -> int32_t {
  return QVL_ERR_NOT_SUPPORTED;
};

} // namespace

extern "C" {

// Rebuilds a table with new columns, keys, checks, rules, level, key or capacity. The specs are
// checked and turned into definitions first, then the catalog makes the new table and swaps it in.
// With Repair set, values that cannot be read are left empty and reported. An answer of
// QVL_ERR_RESTRUCTURE means the restructure did not happen; QVL_ERR_ENGINE can also mean that it
// did, with losses.
int16_t QvlRltnRestructure(int16_t RltnHdl, const TQvlTableInfo* TableInfo, const char16_t* NewKey,
                           int16_t AFieldCount, const TQvlFieldSpec* AFieldSpecs, int16_t AKeyCount,
                           const TQvlKeySpec* AKeySpecs, int16_t ACheckCount,
                           const TQvlCheckSpec* ACheckSpecs, int16_t AIntegrityRuleCount,
                           const TQvlIntegrityRuleSpec* AIntegrityRuleSpecs,
                           TQvlProgressFunc ProgFun) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_RESTRUCTURE),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        const TQvlTableSpecs specs{AFieldCount,         AFieldSpecs,        AKeyCount,
                                   AKeySpecs,           ACheckCount,        ACheckSpecs,
                                   AIntegrityRuleCount, AIntegrityRuleSpecs};
        // Valid must pass before the arrays are read, both by TableSpecsToDefs and by the field
        // map below.
        if (!TableInfo || !specs.Valid()) return QVL_ERR_RESTRUCTURE;
        TQvlServices& services = *s.Services();
        const std::string fileName = QvlFieldText(TableInfo->FileName);
        const int16_t level = TableInfo->Level;
        // Tables up to level 3 hold no keys, checks or integrity rules. The request is refused
        // with error 117 as a whole, so the caller does not get a table that silently lacks them.
        if (level <= 3 && (AKeyCount > 0 || ACheckCount > 0 || AIntegrityRuleCount > 0)) {
          services.SetLastError(117, TQvlArgs{fileName, "Checks"});
          return QVL_ERR_RESTRUCTURE;
        }
        // As at creation: a table file that holds no records would never open again.
        if (TableInfo->Capacity <= 0) {
          services.SetLastError(117, TQvlArgs{fileName, "Capacity"});
          return QVL_ERR_RESTRUCTURE;
        }
        const std::string collation = QvlFieldText(TableInfo->Language);
        TQvlColumnDefs columns;
        TQvlNamedDefs keys, checks, foreignKeys;
        // The checks are read in the syntax of the present table's level and rewritten for the new
        // one, so specs taken from the old table can be passed on unchanged.
        TableSpecsToDefs(specs, level, collation, r.Level(), services, columns, keys, checks,
                         foreignKeys);
        // The field map: a field spec with an old column number takes that column's values into
        // the column at that field's position; the others are new columns.
        TQvlTransferVector map;
        for (int16_t i = 0; i < AFieldCount && map.Size < 1000; ++i)
          if (AFieldSpecs[i].No > 0) {
            // Size is raised before it is used as the index, so entries start at 1 and slot 0
            // stays unused. Old numbers {3, 0, 1} give two pairs: old column 3 into new column 1,
            // and old column 1 into new column 3; the second spec is a new column.
            ++map.Size;
            map.FieldNos[0][map.Size] = AFieldSpecs[i].No;
            map.FieldNos[1][map.Size] = int16_t(i + 1);
          }
        // A method number beyond temRijndael is not refused but replaced by temDefault.
        const uint8_t method = TableInfo->EncryptionMethod <= temRijndael
                                   ? TableInfo->EncryptionMethod
                                   : uint8_t(temDefault);
        TQvlCatalog& catalog = *s.Catalog();
        // Kept in a local because r must not be touched after AlterTable, while the index is still
        // needed to find the accessor.
        const TQvlRltnIdx rltnIdx = r.RltnIdx();
        // A repair copies what can be read: a memo or blob whose chain cannot be read is left
        // empty, and the loss is reported once the new table has taken the old one's place.
        TQvlUnreadableValues unreadable;
        // Taken while the old files are still open; after a successful swap there would be nothing
        // left to measure.
        const TLargeValueFiles damage = LargeValueDamage(r);
        // Without Repair no collector is set, and unreadable stays at zero.
        TQvlAccessor* source = TableInfo->Repair ? catalog.GetAccessor(rltnIdx) : nullptr;
        // The accessor now points at a local of this lambda, which is why the pointer is taken
        // back as soon as AlterTable returns.
        if (source) source->SetUnreadableValues(&unreadable);
        const int16_t altered = catalog.AlterTable(
            rltnIdx, collation, TQvlEncryptionMethod(method), QvlTextIn(NewKey), level,
            TableInfo->Capacity, columns, &keys, &checks, &foreignKeys, map, ProgressOf(ProgFun));
        // The old table (and r) is gone after a swap; a failed one keeps its accessor.
        if (TQvlAccessor* kept = catalog.GetAccessor(rltnIdx)) kept->SetUnreadableValues(nullptr);
        if (altered < 0) return QVL_ERR_RESTRUCTURE;
        // Lost records are counted from the old data file and not from the copy, so they are
        // reported even when no large value was emptied.
        if (unreadable.Memo == 0 && unreadable.Blob == 0 && damage.LostRecords == 0) return 0;
        // Not a failed restructure: the engine's error alone tells what the repair lost.
        ReportUnreadable(services, damage, unreadable);
        // The new table is already in place at this point. A caller that reads this answer as a
        // failure must look at the last error, whose code is 134, 113 or 112.
        return QVL_ERR_ENGINE;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnRestructure(RltnHdl, TableInfo, NewKey, AFieldCount, AFieldSpecs,
                                              AKeyCount, AKeySpecs, ACheckCount, ACheckSpecs,
                                              AIntegrityRuleCount, AIntegrityRuleSpecs, ProgFun);
      }));
}

// A classic full-text index (tables below level 4) over the table's Relation column.
int16_t QvlRltnCreateFullTextIndex(int16_t RltnHdl, TQvlFullTextDefinition* FullTextDefinition,
                                   TQvlProgressFunc Progress) {
  // The arguments are checked from the outside in: the definition, the index table, the column
  // that links to it, the table on the column's other side, then the field names. Only after that
  // is the index built, and the caller's definition is written to after a successful build alone.
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        if (!FullTextDefinition) return QVL_ERR_INVALID_RELATION_HANDLE;
        TQvlFullTextDefinition& d = *FullTextDefinition;
        TQvlCatalog& catalog = *s.Catalog();
        TQvlServices& services = *s.Services();
        // The index table is looked up among the relations the catalog knows and is not opened
        // here, so the caller must have opened it before.
        const TQvlRltnIdx indexTable = catalog.FindRltnIdx(QvlFieldText(d.IndexTable));
        if (indexTable < 1 || !catalog.GetRelation(indexTable))
          return QVL_ERR_INVALID_RELATION_HANDLE;
        BaseTable(r); // a base table only
        const std::string columnName = QvlFieldText(d.Relation);
        const int16_t column = r.FindColumn(columnName, services.CaseSensitive);
        // FindColumn counts from 1 and the definition list from 0, hence the step back by one. A
        // name that is not found skips the access and leaves link null.
        auto* link = column >= 1 ? dynamic_cast<TQvlAdlColumnDef*>(
                                       r.ColumnDefs().GetColumnDef(column - 1))
                                 : nullptr;
        if (!link || r.GetDataType(column) != qctRelation) {
          services.SetLastError(50, TQvlArgs{columnName});
          return QVL_ERR_UNKNOWN_COLUMN;
        }
        // The column must lead to the very table named in the definition; a Relation column with
        // another link table is refused like an unknown name.
        if (link->RelatedRltnIdx != indexTable) {
          services.SetLastError(50, TQvlArgs{columnName});
          return QVL_ERR_UNKNOWN_COLUMN;
        }
        if (link->LinkedRltnIdx < 1 || !catalog.GetRelation(link->LinkedRltnIdx))
          return QVL_ERR_INVALID_RELATION_HANDLE;
        // The indexed columns: names separated by zeros (the list ends with an empty one)
        // or by commas, each with an optional leading '$'.
        std::string fields;
        // The array's length in characters, not bytes. It bounds both loops below, so a list that
        // fills the array without a closing zero is read no further than its end.
        const size_t units = sizeof d.FieldList / sizeof d.FieldList[0];
        for (size_t at = 0; at < units && d.FieldList[at] != 0;) {
          size_t end = at;
          while (end < units && d.FieldList[end] != 0)
            ++end;
          // Both separators may be mixed: "$Title, Body", a zero, "Notes" and two zeros give
          // "Title,Body,Notes". Empty names between commas vanish here.
          for (std::string name : SplitNames(WideToUtf8(std::u16string(d.FieldList + at, end - at)))) {
            if (!name.empty() && name[0] == '$') name.erase(0, 1);
            if (!name.empty()) fields += (fields.empty() ? "" : ",") + name;
          }
          at = end + 1;
        }
        // The mask column: a name that is no column is refused as the field names are.
        const std::string maskName = QvlFieldText(d.MaskField);
        // Column number 0 stands for no mask column, which is what an empty MaskField gives.
        int16_t maskNo = 0;
        if (!maskName.empty()) {
          maskNo = r.FindColumn(maskName, services.CaseSensitive);
          if (maskNo < 1) {
            services.SetLastError(50, TQvlArgs{maskName});
            return QVL_ERR_UNKNOWN_COLUMN;
          }
        }
        // IncludeNewWords is turned round: the engine's flag says that new words are not wanted,
        // so it is set when the option is off.
        const uint16_t mode = uint16_t((d.UseExistingIndexTable ? cftKeepWords : 0) |
                                       (d.IncludeNewWords ? 0 : cftNoNewWords) |
                                       (d.MinimalMode ? cftMinimal : 0) |
                                       (d.ScanHtml ? cftHtml : 0) | (d.ScanRTF ? cftNoScan : 0));
        // The build works on copies of these three numbers, so a failed build leaves the caller's
        // definition as it was.
        int32_t relSize = d.SizeOfRelTable, wordCount = d.SizeOfIndexTable,
                read = d.RecordsRead;
        const int16_t built = catalog.CreateFullTextIndex(
            r.RltnIdx(), columnName, fields, Utf8ToWide(QvlFieldText(d.ExtendedCharSet)), maskNo,
            d.MaxReference, QvlFieldText(d.ContraIndex), mode, d.WorkStep, ProgressOf(Progress),
            relSize, wordCount, read);
        // The engine's -50 is passed on as an unknown column; other negative results become the
        // general engine error, with the details in the last error.
        if (built < 0) return built == -50 ? QVL_ERR_UNKNOWN_COLUMN : QVL_ERR_ENGINE;
        d.SizeOfRelTable = relSize;
        d.SizeOfIndexTable = wordCount;
        d.RecordsRead = read;
        // The word table was written anew: every table handle of the session on it starts
        // again at its first record.
        for (int16_t h = 1; h <= QvlMaxCursors; ++h)
          if (TQvlCursor* cursor = CursorOfHandle(h);
              cursor && cursor->Session() == &s && cursor->RltnIdx() == indexTable)
            cursor->First();
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnCreateFullTextIndex(RltnHdl, FullTextDefinition, Progress);
      }));
}

namespace {

// The parent of a relation in its catalog's link model: the parent's handle (0 when none)
// with the link's descriptions; -103 when one does not fit its buffer (nothing copied).
int32_t ParentRltn(TQvlLocalSession& session, TQvlRelation& r, char16_t* parentFields,
                   char16_t* childFields, int16_t parentMaxLen, int16_t childMaxLen) {
  TQvlCatalog& catalog = *session.Catalog();
  TQvlAdlModel& model = catalog.AdlModel();
  const TQvlRltnIdx self = r.RltnIdx();
  // The answer depends on which relation is the model's primary one, since parents are counted
  // along the links that start there. QvlRltnGetMasterLink uses this by changing the primary
  // relation around the call.
  TQvlRltnIdx parent = model.GetParentRltnIdx(self);
  std::string parentText, childText;
  TQvlRelation* linkTable = catalog.GetRelation(parent);
  // A link table that is itself the primary relation is answered as the parent; any other is
  // skipped in favour of the table behind it.
  if (linkTable && linkTable->IsRelFile && parent != model.PrimaryRltnIdx()) {
    // Through the link table of an n:m relation to the table on its other side: the
    // Relation column of the side that owns it names the link.
    const TQvlRltnIdx answer = model.GetParentRltnIdx(parent);
    // Finds a table's Relation column that belongs to this link table by comparing the table name
    // calculated from the column with the link table's own. The first match wins; no match gives
    // an empty text.
    auto relationColumn = [&](TQvlRelation& owner) -> std::string {
      for (int16_t c = 1; c <= owner.ColumnCount(); ++c)
        if (owner.GetDataType(c) == qctRelation &&
            linkTable->IsSameTableName(owner.CalcRelTableFileName(owner.GetFieldName(c))))
          return owner.GetFieldName(c);
      return {};
    };
    // One side of an n:m link owns the column. If r owns it, the name goes into the child text and
    // the parent text stays empty; otherwise the other table is searched and the name goes into
    // the parent text.
    childText = relationColumn(r);
    if (childText.empty())
      if (TQvlRelation* other = catalog.GetRelation(answer)) parentText = relationColumn(*other);
    parent = answer;
  } else if (parent > 0) {
    model.GetChildIndexDesc(self, parent, childText);
    model.GetParentIndexDesc(self, parent, parentText);
  }
  const std::u16string child16 = Utf8ToWide(childText), parent16 = Utf8ToWide(parentText);
  // Both lengths are checked before either buffer is written, so a failure never leaves one text
  // new and the other old. The sizes are UTF-16 units, measured after the conversion. A null
  // buffer is skipped when copying, but its maximum length still counts here.
  if (int32_t(child16.size()) > childMaxLen || int32_t(parent16.size()) > parentMaxLen)
    return QVL_ERR_BUFFER_TOO_SMALL;
  if (childFields) QvlTextOutW(child16, childFields, childMaxLen);
  if (parentFields) QvlTextOutW(parent16, parentFields, parentMaxLen);
  // The handle is positive for a parent, so 0 can mean that there is none and negative values
  // remain free for errors.
  return parent > 0 ? catalog.CalcRltnHdl(parent) : 0;
}

} // namespace

int16_t QvlRltnGetParentRltn(int16_t RltnHdl, char16_t* ParentFields, char16_t* ChildFields,
                             int16_t ParentMaxLen, int16_t ChildMaxLen) {
  // Uses the primary relation the link model has at the moment of the call, and does not change
  // it.
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession& session, TQvlRelation& r) -> int32_t {
        return ParentRltn(session, r, ParentFields, ChildFields, ParentMaxLen, ChildMaxLen);
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetParentRltn(RltnHdl, ParentFields, ChildFields, ParentMaxLen,
                                                ChildMaxLen);
      }));
}

int16_t QvlRltnGetMasterLink(int16_t RltnHdl, int16_t MasterRltnHdl, char16_t* ParentIndexDesc,
                             char16_t* ChildIndexDesc, int16_t ParentMaxLen, int16_t ChildMaxLen) {
  // Tells how a relation is linked to a given master: the master becomes the primary relation of
  // the link model for one lookup by ParentRltn, then the earlier one is put back. The answer is 2
  // when the parent is the master itself, 1 when it is another relation, 0 when there is none, or
  // a negative code.
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, false, QVL_ERR_INVALID_SESSION_HANDLE),
      [&](TQvlLocalSession& session, TQvlRelation& r) -> int32_t {
        TQvlCatalog& catalog = *session.Catalog();
        const TQvlRltnIdx master = TQvlCatalog::GetRltnIdx(MasterRltnHdl);
        // The handle is turned into an index and back. One that does not return to the same
        // number, or whose index the catalog does not hold, is refused before the model is
        // touched.
        if (catalog.CalcRltnHdl(master) != MasterRltnHdl || !catalog.IsValidRltnIdx(master))
          return QVL_ERR_INVALID_SESSION_HANDLE;
        TQvlAdlModel& model = catalog.AdlModel();
        // The primary relation is shared by everything that uses this catalog's link model, so it
        // must be put back on each way out from here on.
        const TQvlRltnIdx previous = model.PrimaryRltnIdx();
        const int16_t set = model.SetPrimaryRltnIdx(master);
        if (set < 0) return set;
        int32_t found;
        try {
          found = ParentRltn(session, r, ParentIndexDesc, ChildIndexDesc, ParentMaxLen,
                             ChildMaxLen);
        } catch (...) {
          // An exception passes on to the frame, which turns it into an answer code, but the model
          // must have its earlier primary relation again by then.
          model.SetPrimaryRltnIdx(previous);
          throw;
        }
        model.SetPrimaryRltnIdx(previous);
        if (found <= 0) return found;
        return found == MasterRltnHdl ? 2 : 1;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetMasterLink(RltnHdl, MasterRltnHdl, ParentIndexDesc,
                                                ChildIndexDesc, ParentMaxLen, ChildMaxLen);
      }));
}

int16_t QvlRltnActivateEditLocks(int16_t RltnHdl, bool Value) {
  // The frame is changed after RelationFrame has made it, as the way of failing is not among that
  // function's parameters.
  TQvlRoutineFrame frame = RelationFrame(QVL_ERR_ENGINE, false, QVL_ERR_INVALID_SESSION_HANDLE);
  frame.Way = TQvlFailureWay::Any;
  return Result(QvlRelationRoutine(
      RltnHdl, frame,
      [&](TQvlLocalSession&, TQvlRelation& r) {
        r.ActivateEditLocks(Value);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnActivateEditLocks(RltnHdl, Value);
      }));
}

int16_t QvlRltnDeleteFulltextIndex(int16_t RltnHdl, const char16_t* IndexName) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_DELETE_INDEX, true, QVL_ERR_INVALID_SESSION_HANDLE),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        const int16_t indexNo = BaseTable(r).GetFullTextIndexNo(QvlTextIn(IndexName));
        // Both 0 and negative numbers mean that no full-text index has this name.
        if (indexNo <= 0) return QVL_ERR_NO_INDEX;
        return BaseTable(r).DeleteFulltextIndex(indexNo) < 0 ? QVL_ERR_DELETE_INDEX : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnDeleteFulltextIndex(RltnHdl, IndexName);
      }));
}

int16_t QvlRltnGetCheckCount(int16_t RltnHdl) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [](TQvlLocalSession&, TQvlRelation& r) { return r.GetConstraintCount(); },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlRltnGetCheckCount(RltnHdl); }));
}

int16_t QvlRltnGetCheckSpec(int16_t RltnHdl, int16_t Index, TQvlCheckSpec* CheckSpec) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        // Checks count from 0, unlike integrity rules and full-text indexes, which count from 1 in
        // this interface. With two checks, 0 and 1 are valid and 2 answers QVL_ERR_NO_INDEX.
        if (Index < 0 || Index >= r.GetConstraintCount()) return QVL_ERR_NO_INDEX;
        if (!CheckSpec) return QVL_ERR_BUFFER_TOO_SMALL;
        const TQvlCheckDef* check = r.GetConstraint(Index);
        QvlFillField(CheckSpec->Name, check->Name());
        // A check without a condition gives an empty text instead of being followed through a null
        // pointer.
        QvlFillField(CheckSpec->SearchCondition,
                     check->Condition() ? check->Condition()->Source() : std::string());
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetCheckSpec(RltnHdl, Index, CheckSpec);
      }));
}

int16_t QvlRltnGetFullTextIndexCount(int16_t RltnHdl) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [](TQvlLocalSession&, TQvlRelation& r) { return BaseTable(r).FullTextIndexCount(); },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetFullTextIndexCount(RltnHdl);
      }));
}

int16_t QvlRltnGetFulltextIndexSpec(int16_t RltnHdl, int16_t IndexNo,
                                    TQvlFullTextIndexSpec* FulltextSpec) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        // Taken through FullTextTable and not BaseTable, so the dictionary opener is in place
        // before the index is opened below.
        TQvlBaseTable& table = FullTextTable(s, r);
        if (IndexNo < 1 || IndexNo > table.FullTextIndexCount()) return QVL_ERR_NO_INDEX;
        if (!FulltextSpec) return QVL_ERR_BUFFER_TOO_SMALL;
        *FulltextSpec = TQvlFullTextIndexSpec{};
        // The name is written before the index is opened, so a caller that gets
        // QVL_ERR_INDEX_NOT_AVAILABLE still learns which index it was; the other fields are empty
        // then.
        QvlFillField(FulltextSpec->Name, table.GetFullTextIndexName(IndexNo));
        if (!table.CheckFullTextIndexOpen(IndexNo)) return QVL_ERR_INDEX_NOT_AVAILABLE;
        // The index object is read only after the open check has passed, as field names,
        // dictionary and separators come from the opened index.
        const TQvlFulltextIndex& index = *table.GetFullTextIndex(IndexNo);
        QvlFillField(FulltextSpec->Fields, index.FieldNames());
        QvlFillField(FulltextSpec->Dictionary, index.DictionaryName());
        QvlFillField(FulltextSpec->Separators, WideToUtf8(index.Separators()));
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetFulltextIndexSpec(RltnHdl, IndexNo, FulltextSpec);
      }));
}

int16_t QvlRltnGetIntegrityRuleCount(int16_t RltnHdl) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [](TQvlLocalSession&, TQvlRelation& r) { return r.GetIntegrityRuleCount(); },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetIntegrityRuleCount(RltnHdl);
      }));
}

int16_t QvlRltnGetIntegrityRuleSpec(int16_t RltnHdl, int16_t Index,
                                    TQvlIntegrityRuleSpec* IntegrityRuleSpec) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        // Rules count from 1 for the caller and from 0 in the relation: with three rules, 1 to 3
        // are valid and are read as 0 to 2.
        if (Index < 1 || Index > r.GetIntegrityRuleCount()) return QVL_ERR_UNKNOWN_COLUMN;
        if (!IntegrityRuleSpec) return QVL_ERR_BUFFER_TOO_SMALL;
        const TQvlForeignKeyDef* rule = r.GetIntegrityRule(Index - 1);
        TQvlIntegrityRuleSpec& spec = *IntegrityRuleSpec;
        QvlFillField(spec.Name, rule->Name());
        QvlFillField(spec.MasterTable, rule->ParentTableName());
        QvlFillField(spec.MasterIndexSpec, WideToUtf8(rule->ParentColumnNamesStr()));
        QvlFillField(spec.IndexSpec, WideToUtf8(rule->ColumnNamesStr()));
        spec.InsertAction = rule->UpdateAction();
        spec.UpdateAction = rule->UpdateAction();
        spec.DeleteAction = rule->DeleteAction();
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetIntegrityRuleSpec(RltnHdl, Index, IntegrityRuleSpec);
      }));
}

int16_t QvlRltnGetRealIndexName(int16_t RltnHdl, const char16_t* IndexName, char16_t* RealIndexName,
                                int16_t MaxLen) {
  // The one routine here whose remote path does not forward the call: for a remote handle it
  // answers QVL_ERR_CANNOT_OPEN_TABLE.
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        std::string real;
        // The exception is caught here and not left to the frame, so that no error is recorded on
        // its way out.
        try {
          real = r.GetRealIndexName(QvlTextIn(IndexName));
        } catch (...) {
          return QVL_ERR_ENGINE; // answered without a recorded error
        }
        if (real.empty()) return QVL_ERR_NO_INDEX;
        QvlTextOut(real, RealIndexName, MaxLen);
        return 0;
      },
      [](TQvlSession&) { return int(QVL_ERR_CANNOT_OPEN_TABLE); }));
}

int16_t QvlRltnGetRelationTableName(int16_t RltnHdl, const char16_t* FieldName, char16_t* TableName,
                                    int16_t MaxLen) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) {
        // The table name is calculated from the column's name and not looked up in the catalog, so
        // it can be had whether or not the link table is open.
        QvlTextOut(r.CalcRelTableFileName(QvlTextIn(FieldName)), TableName, MaxLen);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetRelationTableName(RltnHdl, FieldName, TableName, MaxLen);
      }));
}

int16_t QvlRltnGetTableInfo(int16_t RltnHdl, TQvlTableInfo* TableInfo) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        if (!TableInfo) return QVL_ERR_BUFFER_TOO_SMALL;
        // Five fields are written: file name, level, language, encryption method and capacity. The
        // rest of the caller's structure, such as Repair, keeps its content, and the key is not
        // handed out.
        TQvlBaseTable& table = BaseTable(r);
        QvlFillField(TableInfo->FileName, table.FileName());
        TableInfo->Level = table.Level();
        QvlFillField(TableInfo->Language, table.GetCollationName());
        TableInfo->EncryptionMethod = table.EncryptionMethod();
        TableInfo->Capacity = table.GetCapacity();
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetTableInfo(RltnHdl, TableInfo);
      }));
}

int16_t QvlRltnClose(int16_t RltnHdl) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [](TQvlLocalSession& s, TQvlRelation& r) {
        // r must not be used after this call, as a successful close ends the relation it refers
        // to.
        return s.Catalog()->TryCloseRelation(r.RltnIdx(), true, true) < 0
                   ? int(QVL_ERR_DELETE_TABLE)
                   : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlRltnClose(RltnHdl); }));
}

int16_t QvlRltnGetIndexNames(int16_t RltnHdl, char16_t* Names, int16_t MaxLen) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) {
        std::string text;
        // Index numbers may have gaps, so a number without a file is passed over, as is an index
        // without a name. The names are joined by commas without blanks, in the order of the
        // numbers.
        for (int32_t n = r.FirstIndexNo(); n <= r.LastIndexNo(); ++n)
          if (TQvlIndexFile* file = r.GetIndexFile(n); file && !file->Name().empty())
            text += (text.empty() ? "" : ",") + file->Name();
        QvlTextOut(text, Names, MaxLen);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetIndexNames(RltnHdl, Names, MaxLen);
      }));
}

int16_t QvlRltnGetIndexDesc(int16_t RltnHdl, const char16_t* Name, char16_t* Desc, int16_t MaxLen,
                            bool Readable, bool IncludeLen) {
  // Writes an index's description and answers its kind: 2 for the primary index, 1 for another
  // unique one, 0 for the rest, negative for a failure.
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) -> int32_t {
        const int16_t indexNo = IndexNoOf(r, Name);
        if (indexNo < 0 || !r.GetIndexFile(indexNo)) return QVL_ERR_NO_INDEX;
        // The index is opened before its description is read; one that exists but cannot be opened
        // has a code of its own, apart from an unknown name.
        if (!r.CheckIndexOpen(TQvlIndexNo(indexNo), false)) return QVL_ERR_INDEX_NOT_AVAILABLE;
        QvlTextOut(r.GetIndexSpecification(TQvlIndexNo(indexNo), Readable, false,
                                           IncludeLen ? 1 : 0, false),
                   Desc, MaxLen);
        // Asked before uniqueness, so a primary index answers 2 even if its file is also unique.
        if (indexNo == r.PrimIndexNo()) return 2;
        return r.GetIndexFile(indexNo)->Unique() ? 1 : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetIndexDesc(RltnHdl, Name, Desc, MaxLen, Readable, IncludeLen);
      }));
}

int16_t QvlRltnCreateIndex(int16_t RltnHdl, const char16_t* Name, const char16_t* Desc,
                           bool MustBeUnique, int32_t Capacity, TQvlProgressFunc ProgFun) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_INVALID_INDEX_DEF, true),
      [&](TQvlLocalSession&, TQvlRelation& r) {
        // The engine's negative result is folded into one code; the last error holds the details.
        return BaseTable(r).CreateUserIndex(QvlTextIn(Name), QvlTextIn(Desc), MustBeUnique,
                                            Capacity, ProgressOf(ProgFun)) < 0
                   ? int(QVL_ERR_INVALID_INDEX_DEF)
                   : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnCreateIndex(RltnHdl, Name, Desc, MustBeUnique, Capacity, ProgFun);
      }));
}

int16_t QvlRltnDeleteIndex(int16_t RltnHdl, const char16_t* Name) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_DELETE_INDEX, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        const int16_t indexNo = IndexNoOf(r, Name);
        if (indexNo < 0) {
          // IndexNoOf has put back whatever error was recorded before. It is cleared here, so
          // QVL_ERR_NO_INDEX comes without an older error that has nothing to do with it.
          s.Services()->ClearLastError();
          return QVL_ERR_NO_INDEX;
        }
        return BaseTable(r).DeleteIndex(TQvlIndexNo(indexNo)) < 0 ? QVL_ERR_DELETE_INDEX : 0;
      },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlRltnDeleteIndex(RltnHdl, Name); }));
}

int16_t QvlRltnRecalcAutoInc(int16_t RltnHdl) {
  // No remote callable is passed, unlike in the neighbouring routines.
  return Result(QvlRelationRoutine(RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
                                   [](TQvlLocalSession&, TQvlRelation& r) {
                                     BaseTable(r).RecalcAutoInc();
                                     return 0;
                                   }));
}

int16_t QvlRltnRefreshIndex(int16_t RltnHdl, const char16_t* IndexName, TQvlProgressFunc ProgFun) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        TQvlBaseTable& table = BaseTable(r);
        const TQvlProgFun progress = ProgressOf(ProgFun);
        // A null name means the whole table; a name rebuilds that index alone. An empty name is
        // not the same as null: IndexNoOf answers -1 for it and the routine ends with
        // QVL_ERR_NO_INDEX.
        if (IndexName) {
          const int16_t indexNo = IndexNoOf(r, IndexName);
          if (indexNo < 0 || !r.GetIndexFile(indexNo)) return QVL_ERR_NO_INDEX;
          return table.RebuildIndexes(indexNo, progress) < 0 ? QVL_ERR_ENGINE : 0;
        }
        // The table's own indexes come first. If they fail, the link tables are not touched.
        if (table.RegenIndex(progress) < 0) return QVL_ERR_ENGINE;
        // Then the indexes of the link tables of the table's Relation columns.
        for (int16_t fieldNo = 1; fieldNo <= r.ColumnCount(); ++fieldNo) {
          if (r.GetDataType(fieldNo) != qctRelation) continue;
          const std::string relTable = r.CalcRelTableFileName(r.GetFieldName(fieldNo));
          // The link table is searched for in the catalog and not opened; one that is not found
          // there is passed over without an error. The first link table that fails ends the
          // routine, and those done before it stay rebuilt. The same progress callback serves each
          // table in turn.
          TQvlRltnIdx relIdx = s.Catalog()->FindRltnIdx(relTable);
          if (auto* link = dynamic_cast<TQvlBaseTable*>(s.Catalog()->GetRelation(relIdx)))
            if (link->RegenIndex(progress) < 0) return QVL_ERR_ENGINE;
        }
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnRefreshIndex(RltnHdl, IndexName, ProgFun);
      }));
}

int16_t QvlRltnGetName(int16_t RltnHdl, char16_t* Name, int16_t TextLen, bool FullName) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation& r) {
        // FullName chooses between the relation's full and short name; both leave through the same
        // buffer and length.
        QvlTextOut(FullName ? r.FullName() : r.Name(), Name, TextLen);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnGetName(RltnHdl, Name, TextLen, FullName);
      }));
}

int16_t QvlRltnCreateFullTextIndex2(int16_t RltnHdl, const char16_t* Name, const char16_t* Fields,
                                    const char16_t* Dictionary, const char16_t* Separators,
                                    TQvlProgressFunc2 ProgressFunc, void* ProgressParam) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        // The dictionary opener has to be set before the index is created, because the new index
        // needs its dictionary from the catalog. The engine's own result is answered here, not
        // folded into one code.
        return FullTextTable(s, r).CreateFullTextIndex(QvlTextIn(Name), QvlTextIn(Fields),
                                                       QvlTextIn(Dictionary), QvlTextIn(Separators),
                                                       ProgressOf(ProgressFunc, ProgressParam));
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnCreateFullTextIndex2(RltnHdl, Name, Fields, Dictionary,
                                                       Separators, ProgressFunc, ProgressParam);
      }));
}

int32_t QvlRltnRecordCount(int16_t RltnHdl) {
  // The count is answered as 32 bits and does not pass through Result like the 16-bit answers of
  // the other routines. A negative count becomes 0, so that a caller cannot take it for an error
  // code.
  return QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, false, QVL_ERR_INVALID_TABLE_HANDLE),
      [](TQvlLocalSession&, TQvlRelation& r) { return std::max(r.RecordCount(), int32_t(0)); },
      [&](TQvlSession& r) -> int32_t { return RemoteOf(r).QvlRltnRecordCount(RltnHdl); });
}

int16_t QvlRltnRefreshFullTextIndex(int16_t RltnHdl, const char16_t* IndexName,
                                    TQvlProgressFunc2 ProgressFunc, void* ProgressParam) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(QVL_ERR_ENGINE, true),
      [&](TQvlLocalSession& s, TQvlRelation& r) -> int32_t {
        // Fetched through FullTextTable for the same reason as at creation: the refresh may have
        // to open the dictionary.
        TQvlBaseTable& table = FullTextTable(s, r);
        const int16_t indexNo = table.GetFullTextIndexNo(QvlTextIn(IndexName));
        // Full-text indexes count from 1, so 0 is no index either.
        if (indexNo < 1) return QVL_ERR_NO_INDEX;
        // A refresh that fails is no success: the last error says why.
        return table.RefreshFullTextIndex(indexNo, ProgressOf(ProgressFunc, ProgressParam)) < 0
                   ? QVL_ERR_ENGINE
                   : 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnRefreshFullTextIndex(RltnHdl, IndexName, ProgressFunc,
                                                       ProgressParam);
      }));
}

// Tables carry no full-text index tables yet: the lists are empty.
int16_t QvlRltnFullTextIndexGetIndexNames(int16_t RltnHdl, char16_t* Names, int16_t MaxLen) {
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation&) {
        // Nothing is written to a null buffer or to one without room for the closing zero.
        if (Names && MaxLen > 0) Names[0] = 0;
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnFullTextIndexGetIndexNames(RltnHdl, Names, MaxLen);
      }));
}

int16_t QvlRltnFullTextIndexGetRelationNames(int16_t RltnHdl, int16_t IndexHdl, char16_t* Names,
                                             int16_t MaxLen) {
  (void)IndexHdl;
  return Result(QvlRelationRoutine(
      RltnHdl, RelationFrame(),
      [&](TQvlLocalSession&, TQvlRelation&) {
        QvlTextOut("", Names, MaxLen);
        return 0;
      },
      [&](TQvlSession& r) -> int32_t {
        return RemoteOf(r).QvlRltnFullTextIndexGetRelationNames(RltnHdl, IndexHdl, Names, MaxLen);
      }));
}

} // extern "C"
