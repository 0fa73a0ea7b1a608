// Link binding and equate joins.
//
// Link columns (a record id of another table) and Relation columns (an n:m relation kept
// in a link table) name other tables by text. After every change of the open relations the
// catalog binds them to the slots of the tables they name and to the indexes that serve
// them (CheckFiles); a table that is not open stays unbound (0). An equate join is the
// text "table[columns]=table[columns]" (a "$" before a table name is allowed, as the link
// model prints them).
#include "QvlBaseTable.h"
#include "QvlCatalog.h"
#include "QvlColumnDefs.h"
#include "QvlIndexDefs.h"
#include "QvlIndexFile.h"
#include "QvlRelationList.h"
#include "QvlServices.h"

#include <array>
#include <cctype>

namespace {

// Filters for columns that can carry a binding: null for other types, and also when the definition
// object is not of the link-capable class, so callers need only a null test.
TQvlAdlColumnDef* LinkColumn(TQvlRelation& relation, int16_t c) {
  const int16_t type = relation.GetDataType(c);
  if (type != qctLink && type != qctRelation) return nullptr;
  return dynamic_cast<TQvlAdlColumnDef*>(relation.GetColumnDef(c));
}

} // namespace

// Resolves by the table name stored in the column definition, not by an earlier binding, so it
// works before CheckFiles has reached the slot. Returns 0 for an empty slot or a column that is
// not a link.
TQvlRltnIdx TQvlCatalog::FindLinkedRltnIdx(TQvlRltnIdx rltnIdx, int16_t column) const {
  TQvlRelation* relation = GetRelation(rltnIdx);
  TQvlAdlColumnDef* def = relation ? LinkColumn(*relation, column) : nullptr;
  if (!def) return 0;
  // "@" means the table links to itself; returning the caller's own slot avoids a name lookup.
  if (def->LinkedTable == "@") return rltnIdx;
  return FindRltnIdx(def->LinkedTable);
}

// Picks the lowest-numbered open index that starts with the column. An index on columns 3, 5
// serves column 3 but not column 5.
TQvlIndexNo TQvlCatalog::FindLinkIndexNo(TQvlRltnIdx rltnIdx, int16_t column) const {
  TQvlRelation* relation = GetRelation(rltnIdx);
  if (!relation) return QvlNoLinkIndex;
  for (int32_t i = relation->GetFirstIndexNo(); i <= relation->GetLastIndexNo(); ++i) {
    TQvlIndexFile* file = relation->GetIndexFile(i);
    if (!file || !relation->CheckIndexOpen(TQvlIndexNo(i), false)) continue;
    const TQvlSortDef& def = file->IndexDef();
    // Levels count from 1, and LevelCount is tested before Items[1] is read.
    if (!def.IsCalculated && def.LevelCount >= 1 && def.Items[1].ColumnNo == column)
      return TQvlIndexNo(i);
  }
  return QvlNoLinkIndex;
}

void TQvlCatalog::CheckFiles(TQvlRltnIdx from) {
  // Runs each time a relation opens or closes (every alias of every statement): the open
  // slots are gathered once, so neither loop below walks the empty ones.
  std::array<TQvlRltnIdx, QvlMaxRltnIdx> open;
  size_t openCount = 0;
  // Packs the occupied slots in ascending order: slots 2 and 5 give open = {2, 5} and openCount =
  // 2.
  for (TQvlRltnIdx i = 1; i <= FSlotBound; ++i)
    if (FRelations[size_t(i)]) open[openCount++] = i;
  for (size_t o = 0; o < openCount; ++o) {
    const TQvlRltnIdx i = open[o];
    // Slots below from keep their bindings but stay in the list, because a link table needed
    // further up may sit in one of them.
    if (i < from) continue;
    TQvlRelation* relation = FRelations[size_t(i)].get();
    if (!relation->GetActive()) continue;
    // Both summaries are rebuilt from nothing, so a target that has since closed does not linger
    // in the set.
    relation->HasLinkField = false;
    ClearRltnIdxSet(relation->DirectLinkSet);
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c) {
      TQvlAdlColumnDef* def = LinkColumn(*relation, c);
      if (!def) continue;
      def->RelatedRltnIdx = 0;
      def->LinkColumnNo = 0;
      relation->HasLinkField = true;
      if (relation->GetDataType(c) == qctLink) {
        def->LinkedRltnIdx = FindLinkedRltnIdx(i, c);
        def->LinkIndexNo = FindLinkIndexNo(i, c);
        if (def->LinkedRltnIdx > 0) IncludeRltnIdx(relation->DirectLinkSet, def->LinkedRltnIdx);
        continue;
      }
      // These defaults remain when no open link table matches, which leaves the column unbound.
      def->LinkedRltnIdx = 0;
      def->LinkIndexNo = QvlNoLinkIndex;
      const std::string linkTable = relation->CalcRelTableFileName(def->Name);
      for (size_t k = 0; k < openCount; ++k) {
        const TQvlRltnIdx l = open[k];
        TQvlRelation* candidate = FRelations[size_t(l)].get();
        // The first match in slot order wins, and the link table itself may lie below from.
        if (!candidate->IsRelFile || !candidate->IsSameTableName(linkTable)) continue;
        def->LinkedRltnIdx = l;
        // Column 2 of the link table leads to the table on the far side. If that table is not open
        // this gives 0, and LinkedTable below keeps its previous text.
        def->RelatedRltnIdx = FindLinkedRltnIdx(l, 2);
        def->LinkIndexNo = candidate->GetSysIndexNo(1);
        if (TQvlRelation* related = GetRelation(def->RelatedRltnIdx))
          def->LinkedTable = related->GetName();
        break;
      }
    }
  }
}

// Zeroes only the slot numbers. Index numbers, HasLinkField and DirectLinkSet stay as they are
// until CheckFiles recomputes them for active relations.
void TQvlCatalog::UncheckFiles(TQvlRltnIdx from) {
  for (TQvlRltnIdx i = std::max<TQvlRltnIdx>(from, 1); i <= QvlMaxRltnIdx; ++i) {
    TQvlRelation* relation = GetRelation(i);
    if (!relation) continue;
    for (int16_t c = 1; c <= relation->ColumnCount(); ++c)
      if (TQvlAdlColumnDef* def = LinkColumn(*relation, c)) {
        def->LinkedRltnIdx = 0;
        def->RelatedRltnIdx = 0;
      }
  }
}

// Scans once from left to right with a shared cursor: "$A[Id]=B[Ref]" yields A, B, Id and Ref. On
// error 98 the output strings may already be partly filled.
int16_t TQvlCatalog::SplitLink(const std::string& equateJoin, std::string& leftTableName,
                               std::string& rightTableName, std::string& leftIndexSpec,
                               std::string& rightIndexSpec) const {
  size_t at = 0;
  auto skipBlanks = [&] {
    // The cast matters because isspace is undefined for negative char values.
    while (at < equateJoin.size() && std::isspace(static_cast<unsigned char>(equateJoin[at])))
      ++at;
  };
  auto expect = [&](char c) {
    skipBlanks();
    if (at >= equateJoin.size() || equateJoin[at] != c) return false;
    ++at;
    return true;
  };
  auto name = [&](std::string& out) {
    skipBlanks();
    if (at < equateJoin.size() && equateJoin[at] == '$') ++at;
    const size_t start = at;
    // A name ends at a blank, so "My Table[Id]" stops after "My" and fails when "[" is expected.
    while (at < equateJoin.size() && !std::isspace(static_cast<unsigned char>(equateJoin[at])) &&
           equateJoin[at] != '[' && equateJoin[at] != ']' && equateJoin[at] != '=')
      ++at;
    out = equateJoin.substr(start, at - start);
    return !out.empty();
  };
  auto spec = [&](std::string& out) {
    if (!expect('[')) return false;
    const size_t close = equateJoin.find(']', at);
    if (close == std::string::npos) return false;
    // The column text is copied verbatim up to the first "]", inner blanks included; it may be
    // empty here.
    out = equateJoin.substr(at, close - at);
    at = close + 1;
    return true;
  };
  // The && chain fixes the parsing order, since each step moves the cursor and a failure stops the
  // rest.
  bool ok = name(leftTableName) && spec(leftIndexSpec) && expect('=') && name(rightTableName) &&
            spec(rightIndexSpec);
  // Trailing blanks are accepted; any other leftover text is an error.
  skipBlanks();
  if (!ok || at != equateJoin.size()) return RecordError(98, {equateJoin});
  return 0;
}

// Resolves the left side completely before the right, so after a failure on the right the left
// outputs are already set. Error 88 reports a table name that has no open slot.
int16_t TQvlCatalog::ParseLink(const std::string& equateJoin, TQvlRltnIdx& leftRltnIdx,
                               TQvlRltnIdx& rightRltnIdx,
                               std::unique_ptr<TQvlSortDef>& leftIndexDef,
                               std::unique_ptr<TQvlSortDef>& rightIndexDef) const {
  std::string leftName, rightName, leftSpec, rightSpec;
  int16_t r = SplitLink(equateJoin, leftName, rightName, leftSpec, rightSpec);
  if (r < 0) return r;
  leftRltnIdx = FindRltnIdx(leftName);
  if (leftRltnIdx < 1) return RecordError(88, {leftName});
  r = GetRelation(leftRltnIdx)->CalcIndexDefinition(leftSpec, false, leftIndexDef);
  if (r < 0) return r;
  rightRltnIdx = FindRltnIdx(rightName);
  if (rightRltnIdx < 1) return RecordError(88, {rightName});
  return GetRelation(rightRltnIdx)->CalcIndexDefinition(rightSpec, false, rightIndexDef);
}

// Counterpart of SplitLink; both tables come before both columns in the arguments. Nothing is
// escaped, so a column name containing "]" would not split back.
std::string TQvlCatalog::ComposeLink(const std::string& leftTableName,
                                     const std::string& rightTableName,
                                     const std::string& leftColumnName,
                                     const std::string& rightColumnName) {
  return leftTableName + "[" + leftColumnName + "]=" + rightTableName + "[" + rightColumnName + "]";
}

// The bound a is inclusive: a = 2 checks elements 0, 1 and 2, so a shorter chain, including an
// empty one, gives false.
bool TQvlCatalog::TestChain(const TDirektChain& chain, uint16_t a) const {
  for (size_t i = 0; i <= a; ++i) {
    if (i >= chain.size()) return false;
    const TQvlRltnIdx rltnIdx = GetRltnIdx(chain[i].fd);
    TQvlRelation* relation = GetRelation(rltnIdx);
    if (!relation || chain[i].n < 1 || chain[i].n > relation->ColumnCount()) return false;
  }
  return true;
}
