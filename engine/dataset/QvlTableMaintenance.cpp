// Table maintenance of TQvlTable: creating a table from the component's definitions,
// restructuring (and repairing) it, deleting and renaming it, index and full-text index
// maintenance, and reading the table's indexes, full-text indexes, check constraints and
// foreign keys back into the definition collections. The structure travels to the engine
// as the flat interface's records: one TQvlTableInfo and arrays of TQvlFieldSpec,
// TQvlKeySpec, TQvlCheckSpec and TQvlIntegrityRuleSpec.
#include "QvlTable.h"

#include "AnsiCodePage.h"
#include "DbConsts.h"
#include "QvlDatabase.h"
#include "QvlDbErrors.h"
#include "QvlDbUtils.h"
#include "QvlTableText.h"
#include "SysConvert.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>

using namespace QvlTableText;

namespace {

// Engine column options.
constexpr uint8_t coCalculated = 0x01;
// BuildTableSpecs sets this for link and relation fields that are required, on top of the nullable
// bit they then do not get.
constexpr uint8_t coRequiredLink = 0x08;
// Set when a column may be empty, so it is the inverse of the definition's Required.
// BuildTableSpecs decides by table level and column type which columns can carry it.
constexpr uint8_t coNullable = 0x20;
constexpr uint8_t coSpecial = 0x40;

// Engine column types.
enum : int16_t {
  // These values go into TQvlFieldSpec.FldType as they are, so they must match the engine's
  // numbering. Only the types that BuildTableSpecs treats specially are named; the others pass
  // through its default case.
  ctString = 1,
  ctFloat = 3,
  ctMemo = 7,
  ctEnum = 8,
  ctRecordId = 9,
  ctLink = 10,
  ctRelation = 12,
  ctTime = 13,
  ctWideString = 18,
  ctWideMemo = 19,
};

// The length test comes first, so a text shorter than head is refused instead of being compared by
// a shortened piece.
bool StartsWithNoCase(const std::string& text, std::string_view head) {
  return text.size() >= head.size() &&
         SameText(std::string_view(text).substr(0, head.size()), head);
}

// Indexes the engine makes itself with a table (record-id, relation and link indexes,
// system indexes) are not created again from the definitions.
bool IsEngineIndexName(const std::string& name) {
  // The last dot counts, so a name such as "a.b.inr" is judged by ".inr" alone. A name without a
  // dot can only match through the "sys_" prefix.
  const size_t dot = name.rfind('.');
  if (StartsWithNoCase(name, "sys_")) return true;
  if (dot == std::string::npos) return false;
  const std::string ext = name.substr(dot);
  if (SameText(ext, ".id") || SameText(ext, ".inr")) return true;
  // Accepts ".in1" to ".in9" in either case: "Items.in3" is an engine index, while "Items.in0" and
  // "Items.in12" are not and are created from the definitions.
  return ext.size() == 4 && SameText(ext.substr(0, 3), ".in") && ext[3] >= '1' && ext[3] <= '9';
}

} // namespace

// Owns the records while an engine call reads them through data() pointers, so it has to outlive
// that call. BuildTableSpecs appends to the vectors without clearing them and therefore needs a
// fresh instance.
struct TQvlTable::TTableSpecs {
  TQvlTableInfo Info{};
  std::vector<TQvlFieldSpec> Fields;
  std::vector<TQvlKeySpec> Keys;
  std::vector<TQvlCheckSpec> Checks;
  std::vector<TQvlIntegrityRuleSpec> Rules;
};

// Writes the engine's column list from ';'-separated names. Fields "Name;Qty" with descFields
// "qty" give "${Name},-${Qty}": the minus marks a descending column, and the names are matched
// without regard to case. IndexDefFromDescription reads the same form back.
std::string TQvlTable::IndexFieldSpec(const std::string& fields, TIndexOptions options,
                                      const std::string& descFields) {
  // An expression is passed whole in parentheses and is never split into columns; descFields has
  // no effect on it.
  if (options & ixExpression) return "(" + fields + ")";
  const std::vector<std::string> descending = FieldList(descFields);
  std::string text;
  for (const std::string& name : FieldList(fields)) {
    const bool desc = std::any_of(descending.begin(), descending.end(),
                                  [&](const std::string& d) { return SameText(d, name); });
    text += (text.empty() ? "" : ",") + std::string(desc ? "-$" : "$") + "{" + name + "}";
  }
  return text;
}

// Translates the component's definitions into the engine's records for both CreateTable and
// Restructure. It raises an error on a definition the engine cannot take, so both callers run it
// before they change anything stored. Texts longer than the limit given to Fill are cut without an
// error.
void TQvlTable::BuildTableSpecs(TTableSpecs& specs) {
  Fill(specs.Info.FileName, TableName(), 255);
  specs.Info.Level = int16_t(TableLevel());
  Fill(specs.Info.Language, Collation(), 40);
  specs.Info.EncryptionMethod = uint8_t(EncryptionMethod);
  specs.Info.Capacity = Capacity;

  TQvlFieldDefs& defs = FieldDefsQvl();
  for (int k = 0; k < defs.Count(); ++k) {
    TQvlFieldDef& def = *defs.Items(k);
    TQvlFieldSpec spec{};
    spec.No = def.InitialFieldNo();
    Fill(spec.Name, def.Name(), 40);
    const int16_t type = DataTypeToColumnType(def.DataTypeQvl());
    // Column types run from 0 to 21; anything outside, including a negative answer from the
    // conversion, stops the whole build with the field's name.
    if (type < 0 || type > 21)
      DatabaseErrorFmt("Data type of field %s is not available with Quorvel tables.", {def.Name()});
    spec.FldType = type;
    uint8_t options = 0;
    // From level 4 on, every column that is not required is nullable, except a record id. Below
    // level 4 string columns are left out as well: an optional string gets 0x20 at level 4 but 0
    // at level 3.
    if (TableLevel() >= 4) {
      if (type != ctRecordId && !def.Required()) options |= coNullable;
    } else if (type != ctString && type != ctRecordId && type != ctWideString && !def.Required()) {
      options |= coNullable;
    }
    // The expression is sent for every field that has one, but only an internal calculated field
    // also gets the calculated bit. Without that bit the column still carries the text in
    // RangeOrFormula.
    if (!def.CalcExpression().empty()) {
      Fill(spec.RangeOrFormula, def.CalcExpression(), 255);
      if (def.InternalCalcField()) options |= coCalculated;
    }
    switch (type) {
    case ctString:
    case ctWideString:
      spec.Param = def.Size();
      Fill(spec.SelectOrLink, def.Specification(), 40);
      break;
    case ctMemo:
    case ctWideMemo:
      Fill(spec.SelectOrLink, def.Specification(), 40);
      break;
    case ctEnum:
      // The enumeration's values exist only in the specification, so an empty one is refused here,
      // before the engine is called.
      if (def.Specification().empty())
        DatabaseError(
            "Enumeration field must specify enumeration values in Specification property.");
      Fill(spec.SelectOrLink, def.Specification(), 255);
      break;
    case ctRecordId:
      // For a record id the specification is a field list and is converted to the engine's form.
      // No limit is passed, so only the size of the record's field bounds it.
      Fill(spec.SelectOrLink, FieldListToEngine(def.Specification()));
      spec.Param = 1;
      if (def.IsSpecial()) options |= coSpecial;
      break;
    case ctLink:
    case ctRelation:
      // The specification names the linked table, and DeleteFulltextIndex later relies on it to
      // find the keyword table of a relation field.
      if (def.Specification().empty())
        DatabaseError(
            "Link and relation fields must specify linked table in Specification property.");
      Fill(spec.SelectOrLink, def.Specification());
      if (def.Required()) options |= coRequiredLink;
      if (def.IsSpecial()) options |= coSpecial;
      break;
    case ctFloat:
    case ctTime:
      spec.Param = def.Precision();
      break;
    default:
      break;
    }
    spec.Options = options;
    specs.Fields.push_back(spec);
  }

  TIndexDefs& indexDefs = IndexDefs();
  for (int i = 0; i < indexDefs.Count(); ++i) {
    TIndexDef& def = *indexDefs.Items(i);
    // Only primary and unique indexes travel as keys of the table. CreateTable makes the plain
    // ones afterwards with CreateIndexInternal and uses the same test to skip those sent here; the
    // two conditions must stay opposite or an index is made twice or not at all.
    if (!(def.Options() & (ixPrimary | ixUnique))) continue;
    TQvlKeySpec key{};
    key.IsPrimaryKey = (def.Options() & ixPrimary) != 0;
    Fill(key.Name, def.Name(), 40);
    Fill(key.Fields, IndexFieldSpec(def.Fields(), def.Options(), def.DescFields()), 255);
    specs.Keys.push_back(key);
  }
  for (int i = 0; i < Constraints().Count(); ++i) {
    TCheckConstraint& constraint = *Constraints().Items(i);
    TQvlCheckSpec check{};
    check.ConstraintType = 0;
    Fill(check.Name, constraint.DisplayName(), 40);
    Fill(check.SearchCondition, constraint.ImportedConstraint(), 255);
    specs.Checks.push_back(check);
  }
  TQvlForeignKeyDefs& keys = ForeignKeyDefs();
  for (int i = 0; i < keys.Count(); ++i) {
    TQvlDbForeignKeyDef& def = *keys.IntegrityRule(i);
    TQvlIntegrityRuleSpec rule{};
    Fill(rule.Name, def.Name(), 40);
    // The definitions separate columns with ';' and the engine with ','. ReadForeignKeyDefs turns
    // them back.
    Fill(rule.IndexSpec, Replaced(def.ChildFields, ';', ','), 255);
    Fill(rule.MasterTable, def.ParentTableName, 44);
    Fill(rule.MasterIndexSpec, Replaced(def.ParentFields, ';', ','), 255);
    rule.InsertAction = 0;
    rule.UpdateAction = int16_t(def.UpdateAction);
    rule.DeleteAction = int16_t(def.DeleteAction);
    specs.Rules.push_back(rule);
  }
}

// --- Create, alter, delete, rename ---------------------------------------------------------------

void TQvlTable::CreateTable() {
  // The definitions are about to become a new table, so the dataset must not be open on an
  // existing one.
  CheckInactive();
  CheckDatabase();
  TTableSpecs specs;
  BuildTableSpecs(specs);
  CheckDataSetResult(QvlSessCreateTable(SessionHdl(), &specs.Info, Wide(Password).c_str(),
                                        int16_t(specs.Fields.size()), specs.Fields.data(),
                                        int16_t(specs.Keys.size()), specs.Keys.data(),
                                        int16_t(specs.Checks.size()), specs.Checks.data(),
                                        int16_t(specs.Rules.size()), specs.Rules.data()),
                     "Creating table \"%s\"", {TableName()});
  // Keys, checks and foreign keys went with the create call, so without other indexes the relation
  // need not be opened at all.
  if (IndexDefs().Count() == 0 && FulltextIndexDefs().Count() == 0) return;
  OpenRelation();
  try {
    // ProgressOfCurrentTable is handed to the engine without a data pointer, unlike
    // ProgressOfTable, which receives this table. The scope must therefore surround the calls that
    // report through it.
    TQvlCurrentTableScope current(this);
    for (int i = 0; i < IndexDefs().Count(); ++i) {
      TIndexDef& def = *IndexDefs().Items(i);
      // Skips what already exists at this point: the keys sent by BuildTableSpecs and the indexes
      // the engine makes itself.
      if ((def.Options() & (ixPrimary | ixUnique)) || IsEngineIndexName(def.Name())) continue;
      CreateIndexInternal(def.Name(), def.Fields(), def.DescFields(), def.Options());
    }
    for (int i = 0; i < FulltextIndexDefs().Count(); ++i) {
      TQvlFulltextIndexDef& def = *FulltextIndexDefs().FulltextIndexDef(i);
      CheckDataSetResult(QvlRltnCreateFullTextIndex2(RltnHdl(), Wide(def.Name()).c_str(),
                                                     Wide(Replaced(def.Fields, ';', ',')).c_str(),
                                                     Wide(def.Dictionary).c_str(),
                                                     Wide(def.Separators).c_str(), &ProgressOfTable,
                                                     static_cast<TDataSet*>(this)),
                         "Creating full-text index %s", {def.Name()});
    }
  } catch (...) {
    // The relation opened above is closed on both ways out, and the error goes on to the caller.
    QvlRltnClose(RltnHdl());
    throw;
  }
  QvlRltnClose(RltnHdl());
}

void TQvlTable::AlterTable() {
  Restructure(false);
}

// Rebuilds the open table from the current definitions and leaves it open again. Everything that
// can be refused is checked first, while the cursor still exists; after the cursor is given up, an
// engine error is held back until the dataset has been reopened.
void TQvlTable::Restructure(bool repair) {
  CheckActive();
  TTableSpecs specs;
  BuildTableSpecs(specs);
  specs.Info.Repair = repair ? 1 : 0;
  // The level the table has now is needed beside the wanted one, because calculated expressions
  // are written differently on the two sides of level 4.
  TQvlTableInfo current{};
  CheckDataSetResult(QvlRltnGetTableInfo(RltnHdl(), &current), "Altering table %s", {TableName()});
  const int16_t level = specs.Info.Level;
  for (TQvlFieldSpec& spec : specs.Fields) {
    std::string expression = Narrow(spec.RangeOrFormula);
    if (expression.empty()) continue;
    const std::string field = Narrow(spec.Name);
    // Going from above level 4 to 4 or below, only an expression marked with '@' is accepted, and
    // the marker is removed: "@Qty*2" becomes "Qty*2". An unmarked one needs a translation by hand
    // and stops the change.
    if (current.Level > 4 && level <= 4) {
      if (expression[0] != '@')
        DatabaseErrorFmt(
            "Altering table %s: Expression for calculated field \"%s\" can not be translated to "
            "QuorvelPL. Translate it manually, prefix it with \"@\" and try again",
            {TableName(), field});
      Fill(spec.RangeOrFormula, expression.substr(1), 255);
    } else if (current.Level <= 4 && level > 4) {
      // The marker takes one of the 255 characters the record holds, so at most 254 may be used
      // already. Going up, "Qty*2" becomes "@Qty*2". When both levels lie on the same side of 4,
      // the expression stays as it is.
      if (expression.size() > 254)
        DatabaseErrorFmt(
            "Altering table %s: Expression for calculated field \"%s\" is too long to add the "
            "necessary \"@\" marker. Make it one character shorter",
            {TableName(), field});
      Fill(spec.RangeOrFormula, "@" + expression, 255);
    }
  }
  TQvlCurrentTableScope currentTable(this);
  // This gives up the cursor, not the stored table: the relation behind RltnHdl() is restructured
  // next. Clearing the handle right after keeps the released cursor from being used again.
  QvlTableDelete(Handle());
  SetTableHandle(0);
  // The result is only kept here. Raising the error at once would leave the dataset without a
  // cursor.
  const int16_t r = QvlRltnRestructure(
      RltnHdl(), &specs.Info, Wide(Password).c_str(), int16_t(specs.Fields.size()),
      specs.Fields.data(), int16_t(specs.Keys.size()), specs.Keys.data(),
      int16_t(specs.Checks.size()), specs.Checks.data(), int16_t(specs.Rules.size()),
      specs.Rules.data(), &ProgressOfCurrentTable);
  // The failure's text is taken before the reopen, whose own reads (an empty table's)
  // record errors of their own over it.
  std::exception_ptr failure;
  try {
    CheckDataSetResult(r, repair ? "Repairing table %s" : "Altering table %s", {TableName()});
  } catch (const std::exception&) {
    failure = std::current_exception();
  }
  // Whatever the outcome, the dataset opens again on the table as it now is.
  OpenHandle();
  Close();
  Open();
  // Raised last, so that a caller who catches the error finds the dataset open again.
  if (failure) std::rethrow_exception(failure);
}

void TQvlTable::RepairTable() {
  // Repairs in two steps, an index refresh and then a restructure with the repair flag. An error
  // of the restructure takes precedence over one kept from the refresh.
  CheckActive();
  // The restructure copies only the indexes that open: those whose files are damaged are
  // built anew from their own definitions first. An index whose definition cannot be read
  // is reported once the rest of the table is repaired.
  std::exception_ptr lost;
  try {
    TQvlCurrentTableScope current(this);
    // The null name asks for all indexes, as UpdateIndex does for an empty name. The error is
    // caught below so that the restructure still runs.
    CheckDataSetResult(QvlRltnRefreshIndex(RltnHdl(), nullptr, &ProgressOfCurrentTable),
                       "Repairing table %s", {TableName()});
  } catch (const std::exception&) {
    lost = std::current_exception();
  }
  try {
    Restructure(true);
  } catch (...) {
    // The refresh may have changed what the indexes report, so the definitions are marked for
    // reading again even when the restructure fails.
    IndexDefs().SetUpdated(false);
    throw;
  }
  IndexDefs().SetUpdated(false);
  if (lost) std::rethrow_exception(lost);
}

void TQvlTable::DeleteTable() {
  CheckInactive();
  TQvlDatabase* database = CheckDatabase();
  // The cached tables are closed before the files are deleted. The relation handle is then just
  // forgotten, so that no later call uses it.
  database->CloseCachedTables();
  FRltnHdl = 0;
  CheckDataSetResult(
      QvlSessDeleteTable(SessionHdl(), Wide(TableName()).c_str(), Wide(Password).c_str()),
      "Deleting table \"%s\"", {TableName()});
}

void TQvlTable::ClearTableDefinitions() {
  // Clears the indexes, full-text indexes, foreign keys and checks; the field definitions stay.
  IndexDefs().Clear();
  FulltextIndexDefs().Clear();
  ForeignKeyDefs().Clear();
  Constraints().Clear();
}

int32_t TQvlTable::BatchMove(TDataSet& source, TQvlBatchMode mode) {
  TQvlBatchMove move;
  move.SetDataSet(&source);
  move.SetQvlDataSet(this);
  move.Mode = mode;
  // The handler is passed on only if this table has one. The forwarding function captures this
  // table, which is fine because the mover lives no longer than this call.
  if (OnProgress)
    move.OnProgress = [this](TQvlBatchMove&, int percent, bool& stop) {
      OnProgress(*this, percent, stop);
    };
  move.Execute();
  return move.MovedCount();
}

void TQvlTable::RenameTable(const std::string& newName) {
  CheckInactive();
  TQvlDatabase* database = CheckDatabase();
  // Both kinds of slash are refused, since the new name may only replace the file name.
  if (newName.find('/') != std::string::npos || newName.find('\\') != std::string::npos)
    DatabaseError("Renaming a table cannot move it. Omit directory");
  // The session must let go of the table before its files can take another name.
  database->CloseCachedTables();
  FRltnHdl = 0;
  CheckDataSetResult(QvlSessRenameTable(SessionHdl(), Wide(TableName()).c_str(),
                                        Wide(newName).c_str(), Wide(Password).c_str()),
                     "Renaming table %s", {TableName()});
  // Reached only if the engine's rename succeeded; after an error the component keeps the old
  // name, which still fits the table.
  SetTableName(newName);
}

// --- Indexes -------------------------------------------------------------------------------------

void TQvlTable::CreateIndexInternal(const std::string& name, const std::string& fields,
                                    const std::string& descFields, TIndexOptions options) {
  // The engine gets the normalised name, while the error message shows the name as the caller gave
  // it. The relation must be open, and the caller holds the current-table scope for the progress
  // callback.
  const std::string spec = IndexFieldSpec(fields, options, descFields);
  CheckDataSetResult(QvlRltnCreateIndex(RltnHdl(), Wide(NormaliseIndexName(name)).c_str(),
                                        Wide(spec).c_str(), (options & ixUnique) != 0, Capacity,
                                        &ProgressOfCurrentTable),
                     "Creating index \"%s\"", {name});
}

void TQvlTable::AddIndex(const std::string& name, const std::string& fields, TIndexOptions options,
                         const std::string& descFields) {
  FieldDefs().Update();
  WithActiveTable([&] {
    TQvlCurrentTableScope current(this);
    CreateIndexInternal(name, fields, descFields, options);
  });
  // The collection is marked as out of date rather than edited, so the next update reads the new
  // index from the engine. The link texts are reset along with it because the set of indexes has
  // changed.
  IndexDefs().SetUpdated(false);
  FMasterLinkTexts = {};
}

void TQvlTable::DeleteIndex(const std::string& name) {
  // Needs only the relation, not an open dataset, unlike UpdateIndex.
  OpenRelation();
  CheckDataSetResult(QvlRltnDeleteIndex(RltnHdl(), Wide(NormaliseIndexName(name)).c_str()),
                     "Deleting index \"%s\"", {name});
  IndexDefs().SetUpdated(false);
  FMasterLinkTexts = {};
}

void TQvlTable::UpdateIndex(const std::string& name) {
  CheckActive();
  TQvlCurrentTableScope current(this);
  // An empty name rebuilds every index of the table.
  const std::string index = NormaliseIndexName(name);
  // The temporary wide string lives until the end of the full expression, so its pointer stays
  // valid for the whole call. The result is checked only after the definitions are marked for
  // reading again, which thus happens on failure too.
  const int16_t r = QvlRltnRefreshIndex(RltnHdl(), name.empty() ? nullptr : Wide(index).c_str(),
                                        &ProgressOfCurrentTable);
  // An index that was lost (its file damaged) shows its definition again once rebuilt.
  IndexDefs().SetUpdated(false);
  CheckDataSetResult(r, "Updating index %s", {name});
}

// --- Full-text indexes -------------------------------------------------------------------------

void TQvlTable::AddFulltextIndex2(const std::string& name, const std::string& fields,
                                  const std::string& dictionary, const std::string& separators) {
  WithActiveTable([&] {
    TQvlCurrentTableScope current(this);
    CheckDataSetResult(QvlRltnCreateFullTextIndex2(
                           RltnHdl(), Wide(name).c_str(), Wide(Replaced(fields, ';', ',')).c_str(),
                           Wide(dictionary).c_str(), Wide(separators).c_str(), &ProgressOfTable,
                           static_cast<TDataSet*>(this)),
                       "Creating full-text index %s", {name});
  });
  FulltextIndexDefs().SetUpdated(false);
}

void TQvlTable::UpdateFulltextIndex(const std::string& name) {
  CheckActive();
  {
    // The inner block ends the current-table scope before Refresh reads the records again.
    TQvlCurrentTableScope current(this);
    CheckDataSetResult(QvlRltnRefreshFullTextIndex(RltnHdl(), Wide(name).c_str(), &ProgressOfTable,
                                                   static_cast<TDataSet*>(this)),
                       "Updating full text index %s", {name});
  }
  Refresh();
}

void TQvlTable::DeleteFulltextIndex(const std::string& name) {
  CheckActive();
  // From level 4 on a full-text index is an object of its own with a name. Below that, name is
  // taken as the relation column's name, and the column is removed together with its keyword
  // table.
  if (TableLevel() >= 4) {
    CheckDataSetResult(QvlRltnDeleteFulltextIndex(RltnHdl(), Wide(name).c_str()),
                       "Deleting full-text index %s", {name});
    FulltextIndexDefs().SetUpdated(false);
    return;
  }
  // An old table: the index is a relation column to a keyword table.
  const int at = FieldDefsQvl().IndexOf(name);
  if (at < 0) DatabaseErrorFmt("Field %s not found", {name});
  TQvlFieldDef* def = FieldDefsQvl().Items(at);
  if (def->DataTypeQvl() != dtRelation)
    DatabaseErrorFmt("Field %s is not a relation field", {name});
  {
    // A separate component deletes the keyword table, as DeleteTable needs an inactive one. The
    // table's name comes from the relation field's specification.
    TQvlTable keywords;
    keywords.SetDatabaseName(DatabaseName());
    keywords.SetTableName(def->Specification());
    keywords.DeleteTable();
  }
  // Removing the definition changes nothing stored yet; AlterTable then restructures the table
  // without the column.
  static_cast<TCollection&>(FieldDefsQvl()).Delete(def->Index());
  AlterTable();
}

void TQvlTable::AddFulltextIndex(const std::string& fields, const std::string& relationField,
                                 const std::string& counterIndexFile, int32_t limit) {
  WithActiveTable([&] {
    const int16_t fieldNo = QvlTableGetFieldNo(Handle(), Wide(relationField).c_str());
    CheckDataSetResult(fieldNo, "Adding full-text index");
    // A negative number was raised as an error just above; zero means that the relation column
    // does not exist. Then a keyword table is made, "Items_Keywords" for "Items", and the column
    // is added by a restructure. An existing column is used as it is.
    if (fieldNo == 0) {
      const std::string keywordName = TableName() + "_Keywords";
      {
        TQvlTable keywords;
        keywords.SetDatabaseName(DatabaseName());
        keywords.SetTableName(keywordName);
        // The keyword table takes the level of this table, so the two are of the same format.
        keywords.SetTableLevel(TableLevel());
        keywords.FieldDefsQvl().Add("Keyword", dtString, 40, true);
        keywords.FieldDefsQvl().Add("Frequency", dtSmallInt, 0, false);
        keywords.FieldDefsQvl().Add("RecordId", dtAutoInc, 0, true);
        keywords.CreateTable();
      }
      TQvlFieldDef* relation = FieldDefsQvl().Add(relationField, dtRelation, 0, false);
      relation->SetSpecification(keywordName);
      AlterTable();
    }
    UpdateFulltextIndex(fields, relationField, counterIndexFile, limit);
  });
}

void TQvlTable::UpdateFulltextIndex(const std::string& fields, const std::string& relationField,
                                    const std::string& counterIndexFile, int32_t limit) {
  CheckActive();
  if (!FullTextTable() || !FullTextTable()->Active())
    DatabaseError("FullTextTable must be assigned and open to create full-text index");
  TQvlFullTextDefinition definition{};
  Fill(definition.IndexTable, FullTextTable()->ShortName(), 44);
  Fill(definition.Relation, relationField, 40);
  // Each column with '$' before it and a zero after it; one more zero ends the list.
  std::u16string list;
  // Columns "Name" and "Notes" become "$Name", zero, "$Notes", zero, and the final zero. An empty
  // field list yields just the final zero.
  for (const std::string& column : FieldList(fields)) {
    const std::u16string item = Wide("$" + column);
    // The 2 counts the item's own zero and the list's last one, so the finished list has at most
    // 255 characters and the copy below never cuts it. The first column that does not fit ends the
    // list.
    if (list.size() + item.size() + 2 > 255) break;
    list += item;
    list += u'\0';
  }
  list += u'\0';
  std::copy_n(list.begin(), std::min<size_t>(list.size(), 256), definition.FieldList);
  Fill(definition.ExtendedCharSet, "_0123456789");
  Fill(definition.ContraIndex, counterIndexFile, 255);
  definition.ContraIndexIsAnsi = true;
  definition.MaskField[0] = 0;
  definition.MaxReference = limit;
  definition.WorkStep = 1000;
  definition.UseExistingIndexTable = false;
  definition.IncludeNewWords = true;
  definition.ScanHtml = false;
  definition.ScanRTF = false;
  definition.MinimalMode = false;
  {
    TQvlCurrentTableScope current(this);
    CheckDataSetResult(QvlRltnCreateFullTextIndex(RltnHdl(), &definition, &ProgressOfCurrentTable),
                       "Creating full text index %s", {FullTextTable()->TableName()});
  }
  // Both tables are refreshed, since the build writes the keyword table as well as this one.
  Refresh();
  FullTextTable()->Refresh();
}

// --- Definition readers --------------------------------------------------------------------------

void TQvlTable::IndexDefFromDescription(const std::string& text, int16_t result, TIndexDef& def) {
  // A damaged index keeps its place in the collection with this text as its expression, so that it
  // can be seen and deleted by name.
  if (result < 0) {
    def.SetExpression("CORRUPT: DELETE AND RECREATE");
    return;
  }
  TIndexOptions options = 0;
  if (!text.empty() && text[0] == '(') {
    // The last parenthesis closes the expression, so inner ones survive: "(F(A))" gives "F(A)". If
    // there is none, the rest of the text is taken.
    const size_t close = text.rfind(')');
    def.SetExpression(
        text.substr(1, close == std::string::npos || close < 1 ? std::string::npos : close - 1));
    options |= ixExpression;
  } else if (!text.empty()) {
    std::string fields, descFields;
    // The reverse of IndexFieldSpec: "${Name},-${Qty}" gives the fields "Name;Qty" and the
    // descending fields "Qty". Commas inside braces do not split. The minus stands before the '$'
    // and must be taken off first.
    for (std::string column : SplitGrouped(text, ',', '{', '}')) {
      bool descending = false;
      if (!column.empty() && column[0] == '-') {
        descending = true;
        column.erase(0, 1);
      }
      if (!column.empty() && column[0] == '$') column.erase(0, 1);
      column = Ungrouped(column);
      fields += (fields.empty() ? "" : ";") + column;
      if (descending) descFields += (descFields.empty() ? "" : ";") + column;
    }
    def.SetFields(fields);
    def.SetDescFields(descFields);
  }
  // The result doubles as the kind of index: 2 is primary, 1 is unique, and other values that are
  // not negative add no key option. A primary index gets both options.
  if (result == 2) options |= ixPrimary | ixUnique;
  if (result == 1) options |= ixUnique;
  def.SetOptions(options);
}

void TQvlTable::ReadIndexDefs(TIndexDefs& defs) {
  WithInfoCursor([&] {
    defs.Clear();
    // The buffer is one character longer than the size passed and starts zeroed, so its text
    // always ends.
    std::vector<char16_t> names(1024, 0);
    CheckDataSetResult(QvlRltnGetIndexNames(RltnHdl(), names.data(), 1023),
                       "Reading index definitions");
    for (const std::string& name : SplitGrouped(Narrow(names), ',', '"', '"')) {
      std::vector<char16_t> desc(1024, 0);
      // The result is not checked here but handed on: one unreadable index then becomes a marked
      // definition instead of ending the reading of the others.
      const int16_t r =
          QvlRltnGetIndexDesc(RltnHdl(), Wide(name).c_str(), desc.data(), 1023, true, true);
      TIndexDef* def = defs.AddIndexDef();
      def->SetName(name);
      IndexDefFromDescription(Narrow(desc), r, *def);
    }
  });
}

void TQvlTable::ReadFulltextIndexDefs(TQvlFulltextIndexDefs& defs) {
  WithInfoCursor([&] {
    defs.Clear();
    const int32_t level = QvlTableGetRltnVersion(Handle());
    if (level < 4) {
      std::vector<char16_t> names(1001, 0);
      CheckDataSetResult(QvlRltnFullTextIndexGetIndexNames(RltnHdl(), names.data(), 1000),
                         "Reading full-text index definitions");
      size_t at = 0;
      // The names stand one after another, each with its own zero, and an empty name ends the
      // list. For "A" and "BC" the position goes from 0 to 2 to 5, where the closing zero is
      // found.
      while (at < names.size() && names[at] != 0) {
        const size_t length = std::char_traits<char16_t>::length(names.data() + at);
        TQvlFulltextIndexDef* def = defs.Add();
        def->SetName(WideToUtf8(std::u16string_view(names.data() + at, length)));
        def->Fields = "DEPRECATED NON-MAINTAINED v1 FULL-TEXT INDEX";
        at += length + 1;
      }
      return;
    }
    const int16_t count = QvlRltnGetFullTextIndexCount(RltnHdl());
    // Full-text indexes are counted from 1, as are the integrity rules below, while the checks are
    // counted from 0.
    for (int16_t i = 1; i <= count; ++i) {
      auto spec = std::make_unique<TQvlFullTextIndexSpec>();
      const int16_t r = QvlRltnGetFulltextIndexSpec(RltnHdl(), i, spec.get());
      TQvlFulltextIndexDef* def = defs.Add();
      // The name is set before the result is judged, so a damaged index is still listed under
      // whatever name the record holds. The record starts zeroed, which leaves the name empty if
      // none was filled in.
      def->SetName(Narrow(spec->Name));
      if (r < 0) {
        def->Fields = "CORRUPT: DELETE AND RECREATE";
        continue;
      }
      def->Fields = Replaced(Narrow(spec->Fields), ',', ';');
      def->Separators = Narrow(spec->Separators);
      def->Dictionary = Narrow(spec->Dictionary);
    }
  });
}

void TQvlTable::ReadConstraints() {
  WithInfoCursor([&] {
    Constraints().Clear();
    const int16_t count = QvlRltnGetCheckCount(RltnHdl());
    for (int16_t i = 0; i < count; ++i) {
      TQvlCheckSpec spec{};
      // A check that cannot be read is left out, without a placeholder such as damaged indexes
      // get.
      if (QvlRltnGetCheckSpec(RltnHdl(), i, &spec) < 0) continue;
      TCheckConstraint* constraint = Constraints().Add();
      constraint->SetDisplayName(Narrow(spec.Name));
      constraint->SetImportedConstraint(Narrow(spec.SearchCondition));
    }
  });
}

void TQvlTable::ReadForeignKeyDefs(TQvlForeignKeyDefs& defs) {
  WithInfoCursor([&] {
    defs.Clear();
    const int16_t count = QvlRltnGetIntegrityRuleCount(RltnHdl());
    for (int16_t i = 1; i <= count; ++i) {
      TQvlIntegrityRuleSpec spec{};
      if (QvlRltnGetIntegrityRuleSpec(RltnHdl(), i, &spec) < 0) continue;
      // A stored action outside the range from tiaReject to tiaCascade is read as tiaReject, so
      // the cast never makes a value the enumeration lacks.
      const auto action = [](int16_t value) {
        return value >= tiaReject && value <= tiaCascade ? TQvlForeignKeyAction(value) : tiaReject;
      };
      // The parent's table and columns come first, then the child's columns, which the record
      // keeps in IndexSpec. This mirrors how BuildTableSpecs fills the rule, with ',' turned back
      // into ';'.
      TQvlDbForeignKeyDef* def =
          defs.Add(Narrow(spec.MasterTable), Replaced(Narrow(spec.MasterIndexSpec), ',', ';'),
                   Replaced(Narrow(spec.IndexSpec), ',', ';'), action(spec.UpdateAction),
                   action(spec.DeleteAction));
      def->SetName(Narrow(spec.Name));
    }
  });
}
