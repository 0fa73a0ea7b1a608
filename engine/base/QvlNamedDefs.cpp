/*
 * Finds and deletes list entries by name, and builds foreign-key definitions from comma texts. A
 * foreign key keeps its column names as lists of strings: the Qvl accessors join them unchanged,
 * while the Str accessors return wide text without the leading '$'. CreateStr goes the other way
 * and adds the mark before it calls the constructor.
 */
#include "QvlNamedDefs.h"

#include "AnsiCodePage.h"
#include "hvStrUtils.h"

// A linear scan in list order, so the first match wins; -1 means no match.
int32_t TQvlNamedDefs::FindByName(const std::string& name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (DefaultCompareText(GetNamedDef(i)->Name(), name) == 0) return i;
  return -1;
}

void TQvlNamedDefs::DeleteByName(const std::string& name) {
  const int32_t i = FindByName(name);
  // An unknown name leaves the list as it is, and of several matches only the first goes.
  if (i >= 0) Delete(i);
}

std::vector<std::string> SplitCommaText(const std::string& text) {
  std::vector<std::string> names;
  SplitToList(text, ',', '"', names);
  return names;
}

std::string JoinCommaText(const std::vector<std::string>& names) {
  return JoinList(names, ',', 0);
}

namespace {
std::u16string WithoutMarks(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ',';
    // At most one '$' comes off each name: "$Id,Name" gives "Id,Name".
    text += !names[i].empty() && names[i][0] == '$' ? names[i].substr(1) : names[i];
  }
  return Utf8ToWide(text);
}

// Adds '$' without looking for one, so "Id,Name" becomes "$Id,$Name"; callers pass unmarked names.
std::string Marked(const std::u16string& commaText) {
  std::vector<std::string> names = SplitCommaText(WideToUtf8(commaText));
  for (auto& n : names)
    n = "$" + n;
  return JoinCommaText(names);
}
} // namespace

TQvlForeignKeyDef::TQvlForeignKeyDef(std::string name, const std::string& columnNames,
                                     std::string parentTableName,
                                     const std::string& parentColumnNames,
                                     TQvlReferentialAction updateAction,
                                     TQvlReferentialAction deleteAction)
    : TQvlNamedDef(std::move(name)), FColumnNames(SplitCommaText(columnNames)),
      FParentTableName(std::move(parentTableName)),
      FParentColumnNames(SplitCommaText(parentColumnNames)), FUpdateAction(updateAction),
      FDeleteAction(deleteAction) {}

std::unique_ptr<TQvlForeignKeyDef>
TQvlForeignKeyDef::CreateStr(std::string name, const std::u16string& columnNames,
                             std::string parentTableName, const std::u16string& parentColumnNames,
                             TQvlReferentialAction updateAction,
                             TQvlReferentialAction deleteAction) {
  return std::make_unique<TQvlForeignKeyDef>(std::move(name), Marked(columnNames),
                                             std::move(parentTableName), Marked(parentColumnNames),
                                             updateAction, deleteAction);
}

std::unique_ptr<TQvlNamedDef> TQvlForeignKeyDef::Clone() const {
  // The copy starts with 0 in the three fields that SetPrepared fills, so it must be prepared
  // again before those numbers are used.
  return std::make_unique<TQvlForeignKeyDef>(FName, ColumnNamesQvl(), FParentTableName,
                                             ParentColumnNamesQvl(), FUpdateAction, FDeleteAction);
}

std::u16string TQvlForeignKeyDef::ColumnNamesStr() const {
  return WithoutMarks(FColumnNames);
}
std::u16string TQvlForeignKeyDef::ParentColumnNamesStr() const {
  return WithoutMarks(FParentColumnNames);
}
