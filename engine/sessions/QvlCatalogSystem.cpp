// Information tables: opening one of eight reserved names in a database makes a temporary
// table (see CreateAndOpenTempTable) filled with a snapshot of the database's definitions
// (tables, columns, keys, constraints, indexes), so that SQL and programs can query the
// structure like any table. Tables whose names begin with "sys_" never appear; tables are
// listed by name. A table key never appears in clear: the "Key" column shows a mask.
#include "AnsiCodePage.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFulltextIndex.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlServices.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// The values index InfoNames and the column lists of InfoColumns, so the three must keep the same
// order. ikTables and ikColumns must also stay the first two: CloseSystemInfoTables picks them out
// with kind <= ikColumns.
enum TInfoKind {
  ikTables,
  ikColumns,
  ikTableConstraints,
  ikKeyColumns,
  ikCheckConstraints,
  ikReferentialConstraints,
  ikIndexes,
  ikIndexColumns,
  ikCount
};

const char* const InfoNames[ikCount] = {
    "sys_UserTables",     "sys_UserColumns",          "sys_UserTableConstraints",
    "sys_UserKeyColumns", "sys_UserCheckConstraints", "sys_UserReferentialConstraints",
    "sys_UserIndexes",    "sys_UserIndexColumns"};

// One column as AddColumn takes it. Size is 0 for types given no length here, and Specification
// lists an enumeration's values, which FillRows numbers from 1: for ConstraintType, 1 is
// PrimaryKey and 4 is Check.
struct TInfoColumn {
  const char* Name;
  int16_t Type;
  int16_t Size;
  uint32_t Options;
  const char* Specification;
};

constexpr int16_t W = qctWideString;
constexpr uint32_t Null = qcoNullable;

// The columns of each information table. The full-text rows of "sys_UserIndexes" carry
// the IndexKind 3, which gets the name "FullText".
const std::vector<TInfoColumn>& InfoColumns(int kind) {
  // Built on the first call and kept. The order within each list is a contract with FillRows,
  // which sets values by position and not by name: a column added or moved here needs the same
  // change there.
  static const std::vector<TInfoColumn> columns[ikCount] = {
      {{"TableName", W, 40, 0, ""}, {"FileName", W, 255, 0, ""}, {"Key", W, 40, 16, ""}},
      {{"TableName", W, 40, 0, ""},
       {"ColumnName", W, 40, 0, ""},
       {"Ordinal", qctInt16, 0, 0, ""},
       {"DataType", qctByte, 0, 0, ""},
       {"Nullable", qctBoolean, 0, 0, ""},
       {"Precision", qctInt16, 0, 8 | Null, ""},
       {"ExpressionType", qctByte, 0, 0, ""},
       {"Expression", W, 255, 8 | Null, ""},
       {"Specification", W, 255, 8 | Null, ""}},
      {{"ConstraintName", W, 40, 0, ""},
       {"TableName", W, 40, 0, ""},
       {"ConstraintType", qctEnum, 0, 0, "PrimaryKey,Unique,ForeignKey,Check"}},
      {{"TableName", W, 40, 0, ""},
       {"IndexName", W, 40, 0, ""},
       {"ColumnName", W, 40, 0, ""},
       {"Ordinal", qctInt16, 0, 0, ""}},
      {{"TableName", W, 40, 0, ""},
       {"ConstraintName", W, 40, 0, ""},
       {"CheckClause", W, 1000, 0, ""}},
      {{"TableName", W, 40, 0, ""},
       {"ConstraintName", W, 40, 0, ""},
       {"ReferencedTableName", W, 40, 0, ""},
       {"UniqueConstraintName", W, 40, 0, ""},
       {"UpdateRule", qctEnum, 0, 0, "NoAction,Cascade"},
       {"DeleteRule", qctEnum, 0, 0, "NoAction,Cascade"}},
      {{"TableName", W, 40, 0, ""},
       {"IndexName", W, 40, 0, ""},
       {"IndexKind", qctEnum, 0, 0, "Hierarchical,Calculated,FullText"},
       {"IsUnique", qctBoolean, 0, 0, ""}},
      {{"TableName", W, 40, 0, ""},
       {"IndexName", W, 40, 0, ""},
       {"ColumnName", W, 40, 0, ""},
       {"Ordinal", qctInt16, 0, 0, ""},
       {"SortDirection", qctEnum, 0, 0, "Ascending,Descending"}}};
  return columns[kind];
}

// Rows of one information table, appended through an accessor over it.
class TInfoRows {
public:
  TInfoRows(TQvlAccessor& accessor) : FAccessor(accessor), FTable(*accessor.Relation()) {}
  // Starts a row: the values follow with the setters, Post writes it.
  bool Begin() {
    // Append's code is kept in FResult: when it is negative the setters write nothing and Post
    // hands the code back, so a caller may chain them without testing Begin.
    FResult = FAccessor.Append();
    FColumn = 0;
    return FResult >= 0;
  }
  TInfoRows& Text(const std::string& utf8) {
    if (uint8_t* r = Next()) FTable.SetWideString(r, FColumn, Utf8ToWide(utf8), false);
    return *this;
  }
  // An empty optional text stays null.
  TInfoRows& OptionalText(const std::string& utf8) {
    if (utf8.empty()) return Skip();
    return Text(utf8);
  }
  TInfoRows& Int(int32_t value) {
    if (uint8_t* r = Next()) {
      const int16_t type = FTable.GetDataType(FColumn);
      // The column's declared type picks the width, so one setter serves ordinals, flags and
      // enumerations. Bytes and enumerations take the last branch and keep only the low eight
      // bits: 300 would be stored as 44.
      if (type == qctInt16)
        FTable.SetInt16(r, FColumn, int16_t(value), false);
      else if (type == qctBoolean)
        FTable.SetBoolean(r, FColumn, value != 0, false);
      else
        FTable.SetUInt8(r, FColumn, uint8_t(value), false);
    }
    return *this;
  }
  // Leaves the column null (or zero where it takes no null).
  TInfoRows& Skip() {
    Next();
    return *this;
  }
  int16_t Post() {
    if (FResult >= 0) FResult = FAccessor.Post();
    if (FResult < 0) FAccessor.Cancel();
    return FResult;
  }

private:
  uint8_t* Next() {
    // The column is counted even when there is no row to write to, so Skip and the setters move on
    // alike. The record pointer is fetched anew for each value and not kept between setters.
    ++FColumn;
    return FResult >= 0 ? FAccessor.RecordPtr() : nullptr;
  }
  TQvlAccessor& FAccessor;
  TQvlRelation& FTable;
  int16_t FColumn = 0;
  int16_t FResult = 0;
};

// What the column's type says beyond the code: a text type's maximum length, a Float's
// scale, a Time's precision (Precision), and its collation, enumeration values, record-id
// index or linked table (Specification).
int32_t PrecisionOf(const TQvlColumnDef& c, bool& has) {
  // has tells a real 0 from no value: a Float of scale 0 shows 0, an Int16 column shows null. The
  // column type is tested besides the class because memo columns use the text class too, and no
  // length is shown for them.
  has = true;
  if (auto* text = dynamic_cast<const TQvlTextColumnDef*>(&c);
      text && (c.ColumnType() == qctString || c.ColumnType() == qctWideString))
    return text->MaxLen();
  if (auto* number = dynamic_cast<const TQvlNumberColumnDef*>(&c);
      number && c.ColumnType() == qctFloat)
    return number->Scale();
  if (auto* time = dynamic_cast<const TQvlTimeColumnDef*>(&c)) return time->Precision();
  has = false;
  return 0;
}

std::string SpecificationOf(const TQvlColumnDef& c) {
  switch (c.ColumnType()) {
  case qctString:
  case qctMemo:
  case qctWideString:
  case qctWideMemo:
    return c.Collation();
  case qctEnum:
    if (auto* e = dynamic_cast<const TQvlEnumColumnDef*>(&c)) return e->CalcEnumValueList(',');
    return {};
  case qctRecordId:
    if (auto* id = dynamic_cast<const TQvlRecordIdColumnDef*>(&c)) return id->IndexSpec;
    return {};
  case qctLink:
  case qctRelation:
    if (auto* link = dynamic_cast<const TQvlAdlColumnDef*>(&c)) return link->LinkedTable;
    return {};
  default:
    return {};
  }
}

int RuleActionToEnum(TQvlReferentialAction action) {
  // The result is the 1-based place in "NoAction,Cascade". Any other action gives 0, which is
  // neither of the two names.
  return action == traNone ? 1 : action == traCascade ? 2 : 0;
}

// The relation's indexes with their definitions, in index order.
template <class F> void ForEachIndex(TQvlRelation& relation, F visit) {
  for (int32_t i = relation.GetFirstIndexNo(); i <= relation.GetLastIndexNo(); ++i) {
    TQvlIndexFile* file = relation.GetIndexFile(i);
    if (!file) continue;
    visit(TQvlIndexNo(i), *file);
  }
}

// Adds the rows of one table for the given kind. For the columns kind the first failed row ends
// the walk and its code is returned, which ends the whole fill; the constraint, key and index
// kinds go on after a failed row and return 0.
int16_t FillRows(int kind, TQvlRelation& table, TInfoRows& rows, const std::string& keyMask) {
  const std::string name = table.StdName();
  auto* base = dynamic_cast<TQvlBaseTable*>(&table);
  int16_t r = 0;
  switch (kind) {
  case ikTables:
    if (rows.Begin()) rows.Text(name).Text(table.GetFullName()).Text(keyMask);
    return rows.Post();
  case ikColumns:
    for (int16_t c = 1; c <= table.ColumnCount() && r >= 0; ++c) {
      const TQvlColumnDef& def = *table.GetColumnDef(c);
      bool hasPrecision;
      const int32_t precision = PrecisionOf(def, hasPrecision);
      rows.Begin();
      rows.Text(name).Text(def.Name).Int(c).Int(def.ColumnType()).Int(def.Nullable() ? 1 : 0);
      // Skip still uses up the Precision column; without it the values that follow would land one
      // column too early.
      hasPrecision ? rows.Int(precision) : rows.Skip();
      // Only the low three bits of the purposes are shown: 13 would appear as 5. Without a
      // calculation, ExpressionType, which takes no null, is left at zero and Expression is left
      // null.
      if (def.Calculation())
        rows.Int(def.CalculationPurposes() & 7).Text(def.CalculationSource());
      else
        rows.Skip().Skip();
      rows.OptionalText(SpecificationOf(def));
      r = rows.Post();
    }
    return r;
  case ikTableConstraints:
    ForEachIndex(table, [&](TQvlIndexNo, TQvlIndexFile& file) {
      const TQvlSortDef& def = file.IndexDef();
      // Only a unique index that is not calculated counts as a key constraint; a calculated one
      // appears in sys_UserIndexes alone.
      if (!def.IsUnique || def.IsCalculated) return;
      const bool primary = DefaultCompareText(file.Name(), "sys_Primary") == 0;
      if (rows.Begin()) rows.Text(file.Name()).Text(name).Int(primary ? 1 : 2);
      rows.Post();
    });
    for (int32_t i = 0; i < table.GetConstraintCount(); ++i) {
      if (rows.Begin()) rows.Text(table.GetConstraint(i)->Name()).Text(name).Int(4);
      rows.Post();
    }
    for (int32_t i = 0; i < table.GetIntegrityRuleCount(); ++i) {
      if (rows.Begin()) rows.Text(table.GetIntegrityRule(i)->Name()).Text(name).Int(3);
      rows.Post();
    }
    return 0;
  case ikKeyColumns:
    if (table.HasRecordId()) {
      const int16_t id = table.RecordIdFieldNo();
      if (rows.Begin()) rows.Text(name).Text("sys_Inr").Text(table.GetFieldName(id)).Int(id);
      rows.Post();
    }
    ForEachIndex(table, [&](TQvlIndexNo, TQvlIndexFile& file) {
      const TQvlSortDef& def = file.IndexDef();
      if (!def.IsUnique || def.IsCalculated) return;
      // Levels are read from Items[1] to Items[LevelCount]. Ordinal here is the column's number in
      // the table, not its place in the key: a key on columns 3 and 1 gives 3 and 1, where
      // sys_UserIndexColumns gives 1 and 2.
      for (int16_t p = 1; p <= def.LevelCount; ++p) {
        const int16_t column = def.Items[size_t(p)].ColumnNo;
        if (rows.Begin())
          rows.Text(name).Text(file.Name()).Text(table.GetFieldName(column)).Int(column);
        rows.Post();
      }
    });
    return 0;
  case ikCheckConstraints:
    for (int32_t i = 0; i < table.GetConstraintCount(); ++i) {
      TQvlCheckDef* check = table.GetConstraint(i);
      if (rows.Begin())
        rows.Text(name)
            .Text(check->Name())
            .Text(check->Condition() ? check->Condition()->Source() : std::string());
      rows.Post();
    }
    return 0;
  case ikReferentialConstraints:
    for (int32_t i = 0; i < table.GetIntegrityRuleCount(); ++i) {
      TQvlForeignKeyDef* rule = table.GetIntegrityRule(i);
      if (rows.Begin())
        rows.Text(name)
            .Text(rule->Name())
            .Text(rule->ParentTableName())
            .Text("sys_Primary")
            .Int(RuleActionToEnum(rule->UpdateAction()))
            .Int(RuleActionToEnum(rule->DeleteAction()));
      rows.Post();
    }
    return 0;
  case ikIndexes:
    ForEachIndex(table, [&](TQvlIndexNo, TQvlIndexFile& file) {
      const TQvlSortDef& def = file.IndexDef();
      if (rows.Begin())
        rows.Text(name).Text(file.Name()).Int(def.IsCalculated ? 2 : 1).Int(def.IsUnique ? 1 : 0);
      rows.Post();
    });
    // Full-text indexes are counted apart from the index files walked above, and only a
    // TQvlBaseTable is asked for them. One that does not open is left out.
    if (base)
      for (int16_t i = 1; i <= base->FullTextIndexCount(); ++i) {
        if (!base->CheckFullTextIndexOpen(i)) continue;
        if (rows.Begin()) rows.Text(name).Text(base->GetFullTextIndex(i)->Name()).Int(3).Int(0);
        rows.Post();
      }
    return 0;
  case ikIndexColumns:
    ForEachIndex(table, [&](TQvlIndexNo i, TQvlIndexFile& file) {
      const TQvlSortDef& def = file.IndexDef();
      // A calculated index lists no columns here, and neither does an index that does not open.
      if (def.IsCalculated || !table.CheckIndexOpen(i, false)) return;
      for (int16_t p = 1; p <= def.LevelCount; ++p) {
        const TQvlSortLevel& level = def.Items[size_t(p)];
        if (rows.Begin())
          rows.Text(name)
              .Text(file.Name())
              .Text(table.GetFieldName(level.ColumnNo))
              .Int(p)
              .Int(level.Descending ? 2 : 1);
        rows.Post();
      }
    });
    if (base)
      for (int16_t i = 1; i <= base->FullTextIndexCount(); ++i) {
        if (!base->CheckFullTextIndexOpen(i)) continue;
        TQvlFulltextIndex& index = *base->GetFullTextIndex(i);
        int16_t ordinal = 0;
        // A full-text index has no sort levels: Ordinal follows the order of Columns from 1, and
        // the 0 in SortDirection is neither Ascending nor Descending.
        for (int16_t column : index.Columns) {
          if (rows.Begin())
            rows.Text(name)
                .Text(index.Name())
                .Text(table.GetFieldName(column))
                .Int(++ordinal)
                .Int(0);
          rows.Post();
        }
      }
    return 0;
  default:
    return 0;
  }
}

} // namespace

bool TQvlCatalog::IsSystemInfoTableName(const std::string& name) {
  for (const char* reserved : InfoNames)
    if (DefaultCompareText(name, reserved) == 0) return true;
  return false;
}

void TQvlCatalog::CloseSystemInfoTables() {
  for (int kind = ikCount - 1; kind >= 0; --kind) {
    // In a managed database sys_UserTables and sys_UserColumns are its own system tables,
    // relations 1 and 2, so they must not be closed as if they were snapshots.
    if (FManagementLevel == tmlManaged && kind <= ikColumns) continue;
    for (TQvlRltnIdx i = 1; i <= QvlMaxRltnIdx; ++i) {
      TQvlRelation* relation = GetRelation(i);
      // A snapshot is known by its name: the reserved name, "_" and eight random letters, such as
      // sys_UserIndexes_abcdefgh. The prefix test minds case, so it relies on OpenSystemInfoTable
      // naming the table from InfoNames and not as the caller spelled it. The test of Temporary
      // spares an ordinary table that happens to have such a name.
      if (relation && relation->Temporary &&
          relation->StdName().rfind(std::string(InfoNames[kind]) + "_", 0) == 0)
        TryCloseRelation(i, true, true);
    }
  }
}

TQvlRltnIdx TQvlCatalog::OpenSystemInfoTable(const std::string& name) {
  int kind = 0;
  while (kind < ikCount && DefaultCompareText(name, InfoNames[kind]) != 0)
    ++kind;
  if (kind == ikCount) return RecordError(37, {name});
  // This table gets no file: it only collects the column definitions that CreateAndOpenTempTable
  // takes.
  TQvlBaseTable layout(FServices);
  layout.SetLevel(6);
  for (const TInfoColumn& c : InfoColumns(kind))
    if (layout.AddColumn(c.Name, c.Type, c.Size, c.Options, c.Specification, "") < 0)
      return int16_t(-FServices->LastErrorCode());
  const TQvlRltnIdx target = CreateAndOpenTempTable(InfoNames[kind], layout.ColumnDefs());
  if (target < 0) return target;
  const int16_t r = FillSystemInfoTable(target, kind);
  if (r < 0) {
    // The caller gets either a usable relation number or a negative code, so a snapshot whose fill
    // reported an error is closed here.
    TryCloseRelation(target, true, true);
    return r;
  }
  return target;
}

int16_t TQvlCatalog::FillSystemInfoTable(TQvlRltnIdx target, int kind) {
  TQvlRelation* relation = GetRelation(target);
  if (!relation) return RecordError(37, {InfoNames[kind]});
  relation->ClearDat();
  TQvlAccessor accessor(relation, relation->StdName() + "_Temp");
  TInfoRows rows(accessor);
  std::vector<std::string> names;
  GetTableNames(names);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return DefaultCompareText(a, b) < 0;
  });
  int16_t result = 0;
  for (const std::string& name : names) {
    if (DefaultCompareText(name.substr(0, 4), "sys_") == 0) continue;
    TQvlRltnIdx r = FindRltnIdx(name);
    // Remembers who opened the table: one that was open already stays open, and one opened only
    // for the snapshot is closed below. That close comes before result is tested, so the early end
    // of the loop does not skip it.
    const bool opened = r < 1;
    if (opened) r = TryOpenTable(name, "", 0, false, false);
    if (r < 1) continue; // a table that cannot be opened is left out
    TQvlRelation* table = GetRelation(r);
    auto* base = dynamic_cast<TQvlBaseTable*>(table);
    // Either sign is enough for the mask: a key the catalog holds for this relation, or an
    // encryption method set on the table itself. An encrypted table therefore shows as keyed even
    // when the catalog holds no key for it.
    const bool keyed =
        !FTableKeys[size_t(r)].empty() ||
        (base && base->EncryptionMethod() != temNone && base->EncryptionMethod() != temDefault);
    const int16_t filled = FillRows(kind, *table, rows, keyed ? QvlKeyMask : "");
    if (kind == ikColumns && filled < 0) result = filled;
    if (opened) TryCloseRelation(r, false, true);
    if (result < 0) break;
  }
  return result;
}
