// Interface records and the engine's column definitions: a field spec into a column
// definition for creating a table, and a column back into a field spec.
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexDefs.h"
#include "QvlInterfaceFrame.h"
#include "QvlNamedDefs.h"
#include "QvlRelation.h"
#include "QvlServices.h"

// Builds the definition of one column in two steps: the switch picks a data type for the level or,
// for strings and enumerations, the whole definition; the code after it adds what depends on the
// kind of definition. A type number that makes no column gives null, while a usable type with bad
// details throws EQvlEngine, so callers must handle both.
std::unique_ptr<TQvlColumnDef> FieldSpecToColumnDef(const TQvlFieldSpec& spec, int16_t level,
                                                    const std::string& collation,
                                                    TQvlServices& services) {
  const int16_t type = spec.FldType;
  if (type <= 0 || type == 14 || type == 15 || type > 21) return nullptr;
  // A level outside 1 to 6 is read as 6, so 0 and 9 both give a level 6 column.
  if (level < 1 || level > 6) level = 6;
  const std::string name = QvlFieldText(spec.Name);
  const std::string selectOrLink = QvlFieldText(spec.SelectOrLink);
  uint32_t options = spec.Options;
  const bool nullable = (options & qcoNullable) != 0;
  // Float scale and Time precision are 16-bit values, so just the low half of Param is used for
  // them; string lengths and start values use all of it.
  const int16_t param16 = int16_t(spec.Param & 0xFFFF);

  std::unique_ptr<TQvlColumnDef> def;
  const TQvlDataType* dataType = nullptr;
  switch (type) {
  case qctString:
  case qctWideString:
  case qctMemo:
  case qctWideMemo: {
    const bool memo = type == qctMemo || type == qctWideMemo;
    const int32_t length = memo ? 0 : spec.Param;
    // A memo has no length and is passed as 0, but a string column must state a positive one;
    // error 143 names the column.
    if (!memo && length <= 0) throw EQvlEngine(143, TQvlArgs{name});
    // A collation given with the column goes before the table's collation.
    dataType = TQvlDataType::GetStringType(type, nullable, length,
                                           selectOrLink.empty() ? collation : selectOrLink, level);
    if (dataType) def = TQvlColumnDef::CreateStringColumnDef(name, dataType, selectOrLink, options);
    break;
  }
  case qctFloat:
    dataType = TQvlDataType::GetFloatType(qctFloat, nullable, param16, level);
    break;
  case qctTime:
    dataType = TQvlDataType::GetDateTimeType(qctTime, nullable, param16, level);
    break;
  case qctDate:
  case qctDateTime:
    dataType = TQvlDataType::GetDateTimeType(type, nullable, 0, level);
    break;
  case qctEnum:
    def = std::make_unique<TQvlEnumColumnDef>(name, level, options, selectOrLink);
    break;
  case qctRecordId:
    options &= ~qcoNullable; // a record id is never null
    dataType = TQvlDataType::GetDataType(qctRecordId, false, level);
    break;
  default:
    dataType = TQvlDataType::GetDataType(type, nullable, level);
    break;
  }
  // The types that set just dataType get their definition here. If the type lookup found nothing,
  // def is still null and error 117 is thrown below.
  if (!def && dataType) def = TQvlColumnDef::CreateColumnDef(name, dataType, options);
  if (!def || !def->DataType) throw EQvlEngine(117, TQvlArgs{name, "Data type"});
  if (auto* id = dynamic_cast<TQvlRecordIdColumnDef*>(def.get())) {
    id->SetIndexSpec(selectOrLink);
    // Numbering starts at 1 at the earliest: Param 0 or -5 gives 1, Param 100 gives 100.
    id->StartValue = std::max<int32_t>(spec.Param, 1);
  }
  if (auto* link = dynamic_cast<TQvlAdlColumnDef*>(def.get())) link->LinkedTable = selectOrLink;
  const std::string formula = QvlFieldText(spec.RangeOrFormula);
  // The formula is compiled for the corrected level, not for the one the caller passed.
  if (!formula.empty()) def->SetCalculation(services.CreateCalculation(formula, level));
  return def;
}

// The way back from a column, counted from 1, to a field spec. The spec is cleared first, so an
// unknown column number leaves an empty spec with No 0 and no old content.
void ColumnDefToFieldSpec(TQvlRelation& relation, int16_t fieldNo, TQvlFieldSpec& spec) {
  spec = TQvlFieldSpec{};
  const TQvlColumnDef* def = relation.GetColumnDef(fieldNo);
  if (!def) return;
  spec.No = fieldNo;
  QvlFillField(spec.Name, def->Name);
  spec.FldType = def->ColumnType();
  // Bit 2 is the engine's own mark, not part of the caller's options.
  spec.Options = uint8_t(def->Options & 0xFF & ~4u);
  spec.InternalPosition = int16_t(def->Position);
  spec.InternalSize = def->Size;
  std::string selectOrLink;
  switch (spec.FldType) {
  // There is no separate single-character type in the specs handed out: the column appears as a
  // string of length 1.
  case qctChar:
    spec.FldType = qctString;
    spec.Param = 1;
    break;
  case qctString:
  case qctWideString:
  case qctMemo:
  case qctWideMemo:
    if (auto* text = dynamic_cast<const TQvlTextColumnDef*>(def)) {
      // Param is set for strings alone; for a memo it stays 0, but its collation is still
      // reported.
      if (spec.FldType == qctString || spec.FldType == qctWideString) spec.Param = text->MaxLen();
      selectOrLink = text->FCollationName;
    }
    break;
  case qctFloat:
    if (auto* number = dynamic_cast<const TQvlNumberColumnDef*>(def)) spec.Param = number->Scale();
    break;
  case qctTime:
    if (auto* time = dynamic_cast<const TQvlTimeColumnDef*>(def)) spec.Param = time->Precision();
    break;
  case qctEnum:
    if (auto* e = dynamic_cast<const TQvlEnumColumnDef*>(def))
      selectOrLink = e->CalcEnumValueList(',');
    break;
  case qctRecordId:
    spec.Param = 1;
    if (auto* id = dynamic_cast<const TQvlRecordIdColumnDef*>(def)) selectOrLink = id->IndexSpec;
    break;
  case qctLink:
  case qctRelation:
    if (auto* link = dynamic_cast<const TQvlAdlColumnDef*>(def)) selectOrLink = link->LinkedTable;
    break;
  default:
    break;
  }
  QvlFillField(spec.SelectOrLink, selectOrLink);
  if (const TQvlCalculation* calculation = def->Calculation())
    QvlFillField(spec.RangeOrFormula,
                 TQvlServices::GetCalculationDef(*calculation, relation.Level()));
}

// Counts must not be negative, and a count above 0 needs its array. TableSpecsToDefs indexes the
// arrays without a check of its own, so this must hold before it is called.
bool TQvlTableSpecs::Valid() const {
  return FieldCount >= 0 && KeyCount >= 0 && CheckCount >= 0 && RuleCount >= 0 &&
         (FieldCount == 0 || FieldSpecs) && (KeyCount == 0 || KeySpecs) &&
         (CheckCount == 0 || CheckSpecs) && (RuleCount == 0 || RuleSpecs);
}

// Fills the four definition lists from the caller's arrays. checkSourceLevel tells in which syntax
// the check conditions are written, level the one they are needed in.
void TableSpecsToDefs(const TQvlTableSpecs& specs, int16_t level, const std::string& collation,
                      int16_t checkSourceLevel, TQvlServices& services, TQvlColumnDefs& columns,
                      TQvlNamedDefs& keys, TQvlNamedDefs& checks, TQvlNamedDefs& foreignKeys) {
  for (int16_t i = 0; i < specs.FieldCount; ++i)
    if (auto def = FieldSpecToColumnDef(specs.FieldSpecs[i], level, collation, services))
      columns.Add(std::move(def));
  for (int16_t i = 0; i < specs.KeyCount; ++i)
    keys.Add(std::make_unique<TQvlCandidateKeyDef>(QvlFieldText(specs.KeySpecs[i].Name),
                                                   specs.KeySpecs[i].IsPrimaryKey,
                                                   QvlFieldText(specs.KeySpecs[i].Fields)));
  // Column names stand in braces below level 5 and in brackets from level 5 on.
  const bool toBrackets = checkSourceLevel < 5 && level >= 5;
  // At most one of the two flags is set, and neither when both levels lie on the same side of 5.
  // From level 3 to level 6 the condition {Age} > 0 becomes [Age] > 0; from 6 to 3 it goes the
  // other way.
  const bool toBraces = checkSourceLevel >= 5 && level < 5;
  for (int16_t i = 0; i < specs.CheckCount; ++i) {
    std::string condition = QvlFieldText(specs.CheckSpecs[i].SearchCondition);
    for (char& c : condition) {
      if (toBrackets && (c == '{' || c == '}'))
        c = c == '{' ? '[' : ']';
      else if (toBraces && (c == '[' || c == ']'))
        c = c == '[' ? '{' : '}';
    }
    // The condition is compiled after the brackets are exchanged, since it is read by the rules of
    // the new level.
    checks.Add(std::make_unique<TQvlCheckDef>(QvlFieldText(specs.CheckSpecs[i].Name),
                                              services.CreateCondition(condition, level)));
  }
  for (int16_t i = 0; i < specs.RuleCount; ++i) {
    const TQvlIntegrityRuleSpec& rule = specs.RuleSpecs[i];
    // Action numbers are clamped into the enumeration before the cast: -1 becomes 0, and a number
    // above traCascade becomes traCascade.
    foreignKeys.Add(TQvlForeignKeyDef::CreateStr(
        QvlFieldText(rule.Name), std::u16string(rule.IndexSpec), QvlFieldText(rule.MasterTable),
        std::u16string(rule.MasterIndexSpec),
        TQvlReferentialAction(std::clamp<int16_t>(rule.UpdateAction, 0, traCascade)),
        TQvlReferentialAction(std::clamp<int16_t>(rule.DeleteAction, 0, traCascade))));
  }
}
