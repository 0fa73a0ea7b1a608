// The relation's index names, definitions and keys bound to its columns, and index access:
// opening index files on demand, building them from the records, stepping through them
// and finding records by key or record id.
#include "AnsiCodePage.h"
#include "QvlBitArray.h"
#include "QvlCommon.h"
#include "QvlFieldCodecs.h"
#include "QvlIndexFile.h"
#include "QvlRelation.h"
#include "QvlServices.h"
#include "QvlSorter.h"
#include "QvlStringTypes.h"
#include "hvBytes.h"
#include "hvDelCompat.h"
#include "hvFileSystem.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>

namespace {
// Keys fed to a bulk build are sorted in rounds of at most this many key bytes.
constexpr int64_t BuildRoundBytes = 41943040;

// The path and extension are dropped and the rest cut to 40 characters. Both the making and the
// parsing of system index names go through here, so the two directions keep agreeing on the title
// part.
std::string Title(const std::string& fullName) {
  return ExtractFileTitle(ExtractFileName(fullName)).substr(0, 40);
}
} // namespace

// ---- names ------------------------------------------------------------------------------------

std::string TQvlRelation::GetSysIndexName(int32_t n) {
  // From level 4 on the names do not depend on the table's title.
  const int16_t level = GetLevel();
  return ::GetSysIndexName(n, level, level >= 4 ? std::string() : Title(GetFullName()));
}

int32_t TQvlRelation::SysIndexNoOfName(const std::string& indexName) {
  return ::SysIndexNoOfName(indexName, GetLevel(), Title(GetFullName()));
}

// Types -3 to -1 answer the stored number of that system index, which is negative when the table
// has none. Positive types count on from the highest of the three: with numbers 0, 1 and 2 stored,
// type 2 gives 2 + 2 = 4. Type 0 stands for no index.
TQvlIndexNo TQvlRelation::GetSysIndexNo(int32_t indexType) {
  switch (indexType) {
  case 0:
    return -1;
  case -3:
    return FPrimIndexNo;
  case -2:
    return FIdIndexNo;
  case -1:
    return FInrIndexNo;
  default:
    return TQvlIndexNo(std::max({FPrimIndexNo, FIdIndexNo, FInrIndexNo}) + indexType);
  }
}

// Answers the definition a system index should have, or null when the table cannot have that
// index. OpenIndexFile relies on it to replace an unusable definition before it builds the file
// anew, so null must stay a normal answer here.
std::unique_ptr<TQvlSortDef> TQvlRelation::GetSysIndexDefinition(int32_t n) {
  auto def = std::make_unique<TQvlSortDef>(GetSysIndexName(n));
  def->SetSize(0);
  if (n == -3) {
    // Nothing in the columns tells what the primary key consists of, so its definition is copied
    // from the index file object. Without such an object there is nothing to answer.
    TQvlIndexFile* file = FPrimIndexNo >= 0 ? GetIndexFile(FPrimIndexNo) : nullptr;
    if (!file) return nullptr;
    auto copy = std::make_unique<TQvlSortDef>(file->IndexDef());
    copy->SetName(def->Name());
    return copy;
  }
  if (n == -2) {
    if (FRecordIdFieldNo < 1 || IdIndexExpression().empty()) return nullptr;
    std::unique_ptr<TQvlSortDef> idDef;
    if (CalcIndexDefinition(IdIndexExpression(), IdUnique(), idDef) < 0) return nullptr;
    // CalcIndexDefinition produces a definition with an empty name, so the system name made above
    // has to be put in afterwards.
    idDef->SetName(def->Name());
    return idDef;
  }
  if (n == -1) {
    if (FRecordIdFieldNo < 1) return nullptr;
    // One level of 4 bytes, which matches the plain 32-bit number that CalcRecordIdIndexInfo
    // writes as the search key.
    def->AddLevel(uint8_t(qctRecordId), FRecordIdFieldNo, 4, false);
    def->SetSize(4);
    return def;
  }
  if (n >= 1 && n <= 9) {
    // n counts the link columns in column order, passing over those marked qcoUniqueIdInfo. With
    // link columns 2, 5 and 7, of which 5 carries the mark, n = 2 gives column 7. A higher n than
    // there are such columns ends in null.
    int32_t seen = 0;
    for (int16_t i = 1; i <= ColumnCount(); ++i) {
      const TQvlColumnDef& c = Column(i);
      if (c.ColumnType() != qctLink || (c.Options & qcoUniqueIdInfo)) continue;
      if (++seen == n) {
        def->AddLevel(uint8_t(qctLink), i, 4, false);
        def->SetSize(4);
        return def;
      }
    }
  }
  return nullptr;
}

TQvlIndexKind TQvlRelation::GetIndexKind(const std::string& indexName) {
  return ::GetIndexKind(indexName, GetLevel());
}

std::string TQvlRelation::TempIndexName(int32_t n) {
  return ::TempIndexName(n, GetLevel(), FStdName);
}

int32_t TQvlRelation::TempIndexNoOfName(const std::string& indexName) {
  return ::TempIndexNoOfName(indexName, GetLevel());
}

// Answers the number of the named index, or -36 with the error recorded. The system names are
// tested first, then the files are asked one by one.
int16_t TQvlRelation::GetIndexNo(const std::string& indexName) {
  const int16_t level = GetLevel();
  int16_t result = -1;
  // From level 4 on the system names are fixed: compared without making them.
  const bool fixed = level >= 4;
  // Below level 4 this branch is not taken: the primary index is then found by its file name in
  // the loop further down, like a user index.
  if (fixed && DefaultCompareText(indexName, "sys_Primary") == 0) {
    result = FPrimIndexNo;
  } else if (DefaultCompareText(indexName, fixed ? std::string_view("sys_Id")
                                                 : std::string_view(GetSysIndexName(-2))) == 0) {
    result = FIdIndexNo;
  } else if (DefaultCompareText(indexName, fixed ? std::string_view("sys_Inr")
                                                 : std::string_view(GetSysIndexName(-1))) == 0) {
    result = FInrIndexNo;
  } else {
    // Up to level 3 index names are compared as file names, so a name given without an extension
    // gets ".ind" first: "Names" is looked up as "Names.ind", while "Names.ind" stays as it is.
    std::string name = indexName;
    if (level <= 3) {
      std::string dir, title, ext;
      SplitFileName(name, dir, title, ext);
      if (ext.empty()) name += ".ind";
    }
    for (int32_t i = GetFirstIndexNo(); i <= GetLastIndexNo(); ++i) {
      TQvlIndexFile* file = GetIndexFile(i);
      if (file && file->IsSameName(name)) {
        result = int16_t(i);
        break;
      }
    }
  }
  // A system name that was recognised also ends here when the table has no such index, because its
  // stored number is then negative.
  if (result < 0) {
    if (FServices) FServices->SetLastError(36, TQvlArgs{indexName});
    return -36;
  }
  return result;
}

int32_t TQvlRelation::GetMaxIndexExpressionLength() {
  return ::GetMaxIndexExpressionLength(GetLevel());
}
int32_t TQvlRelation::GetMaxIndLevelCount() {
  return ::GetMaxIndLevelCount(GetLevel());
}
int32_t TQvlRelation::GetMaxIndSize() {
  return ::GetMaxIndSize(GetLevel());
}

// ---- definitions ------------------------------------------------------------------------------

int16_t TQvlRelation::CalcIndexDefinition(const std::string& specification, bool unique,
                                          std::unique_ptr<TQvlSortDef>& indexDef) {
  // The caller's pointer is emptied first and filled only after the whole definition has been
  // worked out, so after a failure it is null and holds no half-made definition.
  indexDef.reset();
  try {
    std::unique_ptr<TQvlSortDef> def;
    // Parentheses around the whole text mark a calculated index, anything else is a list of
    // fields. "(A+B)" becomes the calculation "A+B"; "(A+B" is refused with error 98. "()" passes
    // this test with an empty source, which the overload below refuses with the same error.
    if (!specification.empty() && specification[0] == '(') {
      if (specification.size() < 2 || specification.back() != ')')
        throw EQvlEngine(98, {specification});
      def = std::make_unique<TQvlSortDef>("", specification.substr(1, specification.size() - 2),
                                          unique, true);
    } else {
      def = std::make_unique<TQvlSortDef>("", specification, unique, false);
    }
    const int16_t r = CalcIndexDefinition(*def);
    if (r < 0) return r;
    indexDef = std::move(def);
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// Works out the levels and sizes of a definition in place from its source text. Answers 0 or a
// negative error code; exceptions are recorded and turned into a code as well, so none leaves this
// method.
int16_t TQvlRelation::CalcIndexDefinition(TQvlSortDef& indexDef) {
  try {
    const std::string source = indexDef.Source();
    if (source.empty()) return FServices->SetLastError(98, TQvlArgs{source});
    const int16_t level = GetLevel();
    if (indexDef.IsCalculated) {
      auto calculation = FServices->CreateCalculation(source, level);
      calculation->Unprepare();
      // The result type can be asked for only after the expression has been bound to this
      // relation, hence Prepare before the type is fitted.
      calculation->Prepare(FRltnIdx, 0);
      if (!FitIndexResultType(*calculation)) {
        calculation->Unprepare();
        return FServices->SetLastError(98, TQvlArgs{source});
      }
      const TQvlDataType* type = calculation->ResultType();
      // The calculation is handed over unprepared. Whoever wants to compute keys with the
      // definition has to call PrepareIndexCalculation first, as OpenIndexFile, FindIndex and
      // SortBookmarks do.
      calculation->Unprepare();
      indexDef.SetCalculation(std::move(calculation));
      indexDef.IsCalculated = true;
      // The level count goes back to 0 so that the single level added next becomes Items[1], where
      // the key code for calculated indexes looks for it. Column number 0 shows that the level
      // belongs to no column of the table.
      indexDef.LevelCount = 0;
      indexDef.AddLevel(uint8_t(type->ColumnType()), 0, type->DataSize(), false);
      indexDef.SetSize(type->DataSize());
      indexDef.IsVarSize = false;
      return 0;
    }
    const bool unique = indexDef.IsUnique;
    const int16_t code = BuildFieldListDefinition(source, FColumnDefs, level, unique, indexDef);
    if (code != 0) {
      // Code 61 is reported without an argument, the other codes with the source text that caused
      // them.
      if (code == 61) return FServices->SetLastError(61, TQvlArgs{});
      return FServices->SetLastError(code, TQvlArgs{source});
    }
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

// Forces the calculation's result into a type an index key can hold and answers false for result
// types that cannot be keyed. It has to run after each Prepare that precedes key building, so that
// the values computed then have the type the definition was made with.
bool TQvlRelation::FitIndexResultType(TQvlCalculation& calculation) {
  const TQvlDataType* type = calculation.ResultType();
  if (!type) return false;
  const int16_t level = GetLevel();
  const bool current = level >= 6;
  const TQvlDataType* fitted = nullptr;
  // Keys of level-6 tables carry a null byte in front of every calculated value, so the
  // fitted types there are the nullable ones.
  // A text result is kept when it is short enough, else it becomes a text of the most
  // characters a key part holds.
  auto text = [&](int16_t code, int32_t most) {
    // From level 6 on a text under 257 bytes keeps its own size and just becomes nullable. Memo
    // results have another type code, so they fail this test and turn into a text of the given
    // maximum: 255 characters, or 127 for wide text.
    if (current && type->ColumnType() == code && type->DataSize() < 257)
      return type->GetNullableType(true);
    return TQvlDataType::GetStringType(code, current, most, "", level);
  };
  switch (type->ColumnType()) {
  case qctString:
  case qctMemo:
    fitted = text(qctString, 255);
    break;
  case qctFloat:
    fitted = TQvlDataType::GetDataType(qctFloat, current, level);
    break;
  case qctByte:
  case qctLongInt:
  case qctInt64:
    // From level 6 on an integer keeps its own width. Below that the integer types handled here
    // are all widened to 64 bits, so such keys share one layout.
    fitted =
        current ? type->GetNullableType(true) : TQvlDataType::GetDataType(qctInt64, false, level);
    break;
  case qctWideString:
  case qctWideMemo:
    fitted = text(qctWideString, 127);
    break;
  default:
    return false;
  }
  if (!fitted) return false;
  calculation.ForceResultType(fitted);
  return true;
}

bool TQvlRelation::CheckIndexDefinition(const TQvlSortDef& indexDef) {
  if (indexDef.IsCalculated) {
    const TQvlCalculation* calculation = indexDef.Calculation();
    const TQvlDataType* type = calculation ? calculation->ResultType() : nullptr;
    // The level and size in the definition must agree with what the calculation yields now. This
    // catches an index whose expression has changed its result type since the file was written,
    // and it needs a calculation that was prepared and fitted beforehand.
    if (!type || indexDef.Items[1].ColumnType != uint8_t(type->ColumnType()) ||
        indexDef.Size() != type->DataSize()) {
      if (FServices) FServices->SetLastError(98, TQvlArgs{indexDef.Name()});
      return false;
    }
  }
  const int16_t level = GetLevel();
  const int16_t code = ::CheckIndexDefinition(indexDef, FColumnDefs, level);
  if (code == 0) return true;
  if (!FServices) return false;
  if (code == 117) {
    FServices->SetLastError(117, TQvlArgs{indexDef.Name(), "Variable size"});
  } else if (code == 11) {
    FServices->SetLastError(11, TQvlArgs{CalcIndexSpecification(indexDef, true, false, 0, false)});
  } else {
    // The first level that does not match its column names the error.
    std::string arg;
    // The general check says only that something is wrong. To name the culprit, each level is put
    // into a definition of its own and checked alone: with levels on A and B where B no longer
    // fits, A passes, B answers 98, and the error names B. If each level passes alone, the
    // argument stays empty.
    for (int16_t i = 1; i <= indexDef.LevelCount && arg.empty(); ++i) {
      const TQvlSortLevel& l = indexDef.Items[size_t(i)];
      if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) {
        arg = "Level " + std::to_string(i);
        break;
      }
      TQvlSortDef one(indexDef.Name());
      one.AddLevel(l.ColumnType, l.ColumnNo, l.Size, l.Descending);
      // A level of size 0 would make a definition of size 0, so at least 1 is set and the check
      // judges the level itself.
      one.SetSize(std::max<int32_t>(l.Size, 1));
      if (::CheckIndexDefinition(one, FColumnDefs, level) == 98) arg = Column(l.ColumnNo).Name;
    }
    FServices->SetLastError(98, TQvlArgs{arg});
  }
  return false;
}

std::string TQvlRelation::CalcIndexSpecification(const TQvlSortDef& indexDef, bool readable,
                                                 bool fieldNumbers, int withSize, bool reverse) {
  return indexDef.CalcSpecification(FColumnDefs, readable, fieldNumbers, withSize, reverse);
}

std::string TQvlRelation::GetIndexSpecification(TQvlIndexNo indexNo, bool readable,
                                                bool fieldNumbers, int withSize, bool reverse) {
  if (!CheckIndexOpen(indexNo, false)) return {};
  return CalcIndexSpecification(GetIndexFile(indexNo)->IndexDef(), readable, fieldNumbers, withSize,
                                reverse);
}

// Binds the calculation to this relation again and forces the key type again, since
// CalcIndexDefinition leaves it unprepared. Definitions made from field lists have no calculation
// and pass through unchanged.
void TQvlRelation::PrepareIndexCalculation(TQvlSortDef& indexDef) {
  TQvlCalculation* calculation = indexDef.Calculation();
  if (!calculation) return;
  calculation->Unprepare();
  calculation->Prepare(FRltnIdx, 0);
  FitIndexResultType(*calculation);
}

// ---- keys -----------------------------------------------------------------------------------

int32_t TQvlRelation::CalcIndexInfo(const uint8_t* recBuffer, const TQvlSortDef& indexDef,
                                    int32_t recordNo, TQvlLongIndexInfo& indexInfo) {
  // Calculated definitions have a single level without a column, which the column-wise key builder
  // could not serve, so they take their own way.
  if (indexDef.IsCalculated) return CalcIndexInfoC(recBuffer, indexDef, recordNo, indexInfo);
  // The scan finds out whether any level is a qctLinkKey. Only then is the callback passed that
  // turns the record id held in a link column into the record number the key stores.
  bool links = false;
  for (int16_t i = 1; i <= indexDef.LevelCount && !links; ++i)
    links = indexDef.Items[size_t(i)].ColumnType == qctLinkKey;
  if (!links)
    return CalcIndexInfoH(recBuffer, indexDef, recordNo, indexInfo, FColumnDefs, FKeyOrder.Level);
  return CalcIndexInfoH(
      recBuffer, indexDef, recordNo, indexInfo, FColumnDefs, FKeyOrder.Level,
      [this](int16_t columnNo, int32_t recordId) { return LinkRecordNo(columnNo, recordId); });
}

int32_t TQvlRelation::CalcIndexInfoC(const uint8_t* recBuffer, const TQvlSortDef& indexDef,
                                     int32_t recordNo, TQvlLongIndexInfo& indexInfo) {
  TQvlCalculation* calculation = indexDef.Calculation();
  // Callers treat the result as a finished key, so a definition that claims to be calculated but
  // has no calculation is raised as an error here.
  if (!calculation) CreateEngineError(98, {indexDef.Name()});
  const int32_t size = std::clamp<int32_t>(indexDef.Size(), 0, int32_t(sizeof indexInfo.Key));
  // The key buffer is usually a scratch key used many times. Zeroing it keeps bytes of an earlier,
  // longer value from remaining behind a short one and making equal keys look different.
  std::fill_n(indexInfo.Key, size, uint8_t(0));
  indexInfo.DateiVerweis = recordNo;
  TQvlDataValue result;
  calculation->Calculate(FRltnIdx, const_cast<uint8_t*>(recBuffer), result);
  const TQvlDataType* resultType = calculation->ResultType();
  const TQvlSortLevel& l = indexDef.Items[1];
  // The value in the key type's layout: a result of another type goes through the value
  // conversion first.
  TQvlDataValue keyValue;
  // The key's type is derived from the level's type code and size, not taken from the calculation,
  // so the bytes follow the definition. If no such type exists, the calculation's own result type
  // is used.
  const TQvlDataType* keyType =
      TQvlDataType::GetDataType(l.ColumnType, FKeyOrder.Level >= 6, size, FKeyOrder.Level);
  if (!keyType) keyType = resultType;
  if (resultType && keyType != resultType)
    TQvlDataType::Convert(result, keyValue, resultType, keyType, true);
  else
    keyType->Assign(keyValue, result, resultType ? resultType : keyType);
  if (StoreFieldValue(indexInfo.Key, l.ColumnType, 0, keyType, keyValue, FKeyOrder.Level,
                      FKeyOrder.Level >= 6, size) < 0)
    CreateEngineError(81, {indexDef.Name()});
  // The length counts the 4 bytes of the record number that precede the key: a key of 9 bytes
  // gives 13. The sorter is fed with this length.
  return 4 + size;
}

// The key is the bare record id in little-endian order, without a null byte. FindRecordId reads it
// back the same way, so the two must change together.
int16_t TQvlRelation::CalcRecordIdIndexInfo(int32_t recordId, int32_t recordNo,
                                            TQvlLongIndexInfo& indexInfo) {
  indexInfo.DateiVerweis = recordNo;
  StoreLE<int32_t>(indexInfo.Key, recordId);
  return 0;
}

// The reverse of CalcIndexInfo: spreads the parts of a key over the columns of a record buffer.
// Columns outside the index keep what the buffer held. A calculated key cannot be traced back to
// columns, so the buffer is then left alone.
void TQvlRelation::WriteIndexInfo(TQvlIndexNo indexNo, const TQvlLongIndexInfo& indexInfo,
                                  uint8_t* buffer) {
  CheckIndexOpen(indexNo);
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  if (def.IsCalculated) return;
  int32_t offset = 0;
  const int32_t keySize = def.Size();
  for (int16_t i = 1; i <= def.LevelCount && offset < keySize; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) break;
    const TQvlColumnDef& c = Column(l.ColumnNo);
    const uint8_t* part = indexInfo.Key + offset;
    // The copy is limited by the level, the column and what is left of the key, whichever is
    // least. A level may cover just the start of a column: a level of 10 bytes on a column of 30
    // copies 10.
    const int32_t n = std::min<int32_t>({l.Size, c.Size, keySize - offset});
    // A qctLinkKey part holds what LinkRecordNo answered and not the column's own value, so it
    // must not be written into the column. Its length still counts for the offset.
    if (l.ColumnType != qctLinkKey) {
      std::memcpy(buffer + c.Position, part, size_t(n));
      if (c.ColumnType() == qctString) {
        // The copied part may be shorter than the column's field. Reading the text and storing it
        // again gives the field the column's full layout, and an unassigned text is stored as
        // null.
        AnsiString s;
        const bool assigned = GetAnsiString(buffer, l.ColumnNo, s);
        SetAnsiString(buffer, l.ColumnNo, s, !assigned);
      } else if (c.ColumnType() == qctWideString) {
        WideString s;
        const bool assigned = GetWideString(buffer, l.ColumnNo, s);
        SetWideString(buffer, l.ColumnNo, s, !assigned);
      }
    }
    // A stored part can be shorter than its level, so the step is the length the part really has,
    // capped by the size worked out above. Stepping by the level's size would read the following
    // parts from the wrong place.
    offset += std::min(std::max<int32_t>(n, 1),
                       KeyPartLength(part, def, i, c.HasNullByte(), FKeyOrder.Level, c.Size));
  }
}

// Keeps the first levelCount parts of a key and sets the rest to the extreme that makes it the
// lower or upper end of a range. The parts go through a record buffer and the key is then built
// anew, which gives it the layout of stored keys.
void TQvlRelation::CompleteIndexInfo(TQvlLongIndexInfo& indexInfo, TQvlIndexNo indexNo,
                                     int32_t levelCount, bool upper) {
  CheckIndexOpen(indexNo);
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  // FRecBuffer is shared with other methods, FindIdInfo and ReadRecordId among them, so its
  // contents do not survive this call.
  if (FRecBuffer.size() < size_t(GetRecordSize())) FRecBuffer.assign(size_t(GetRecordSize()), 0);
  WriteIndexInfo(indexNo, indexInfo, FRecBuffer.data());
  for (int16_t i = int16_t(levelCount + 1); i <= def.LevelCount; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) continue;
    const TQvlColumnDef& c = Column(l.ColumnNo);
    TQvlDataValue bound;
    // In a descending level the smallest value sorts last. For an upper bound on (A, B descending)
    // with one level kept, B is therefore filled with its minimum; with B ascending it would be
    // the maximum.
    if (upper == l.Descending)
      c.DataType->GetMinimum(bound);
    else
      c.DataType->GetMaximum(bound);
    StoreFieldValue(FRecBuffer.data(), c.ColumnType(), c.Position, c.DataType, bound,
                    FKeyOrder.Level, c.HasNullByte(), c.Size);
  }
  CalcIndexInfo(FRecBuffer.data(), def, indexInfo.DateiVerweis, indexInfo);
}

// Turns separated text into a search key. The record number also chooses the kind of bound: 1 asks
// for the lower end of a range, 2147483647 for the upper end, and it decides how missing items are
// filled. Answers -28 if the index cannot be opened.
int16_t TQvlRelation::StringToIndex(TQvlIndexNo indexNo, const std::string& str, int32_t recordNo,
                                    char separator, TQvlLongIndexInfo& indexInfo) {
  if (!CheckIndexOpen(indexNo, false)) return -28;
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  indexInfo.DateiVerweis = recordNo;
  const bool lower = recordNo == 1;
  const bool upperBound = recordNo == 2147483647;
  try {
    int pos = 1;
    auto nextItem = [&](std::string& item) {
      return pos <= int(str.size()) && NextListToken(str, separator, '\0', item, pos);
    };
    // The bound a missing item stands for.
    auto missing = [&](const TQvlDataType* type, bool descending, TQvlDataValue& v) {
      // For the text "5" on (A, B descending) with record number 1, A becomes 5 and B its maximum,
      // since the maximum comes first in descending order. With 2147483647, B becomes its minimum.
      // Any other record number fills with the minimum whatever the direction.
      const bool maximum = (lower && descending) || (upperBound && !descending);
      if (maximum)
        type->GetMaximum(v);
      else
        type->GetMinimum(v);
    };
    if (def.IsCalculated) {
      const TQvlSortLevel& l = def.Items[1];
      const int16_t level = FKeyOrder.Level;
      // The item is first read into a roomy nullable type of the same kind and then converted to
      // the key's exact type below, so parsing does not depend on the size of the key.
      const TQvlDataType* type =
          l.ColumnType == qctString ? TQvlDataType::GetStringType(qctString, true, 255, "", level)
          : l.ColumnType == qctWideString
              ? TQvlDataType::GetStringType(qctWideString, true, 255, "", level)
          : l.ColumnType == qctFloat ? TQvlDataType::GetDataType(qctFloat, true, level)
                                     : TQvlDataType::GetDataType(qctInt64, true, level);
      TQvlDataValue v;
      std::string item;
      if (nextItem(item)) {
        const WideString text = Utf8ToWide(item);
        type->ConvertFromString(v, &text);
      } else {
        missing(type, l.Descending, v);
      }
      const int32_t size = std::clamp<int32_t>(def.Size(), 0, int32_t(sizeof indexInfo.Key));
      std::fill_n(indexInfo.Key, size, uint8_t(0));
      // If no type exists for this code and size, the type used for parsing serves as the key type
      // too, both in the conversion and when the value is stored.
      const TQvlDataType* keyType =
          TQvlDataType::GetDataType(l.ColumnType, level >= 6, size, level);
      TQvlDataValue keyValue;
      TQvlDataType::Convert(v, keyValue, type, keyType ? keyType : type, true);
      StoreFieldValue(indexInfo.Key, l.ColumnType, 0, keyType ? keyType : type, keyValue, level,
                      level >= 6, size);
      return 0;
    }
    // The parts are laid out in a scratch record and the key built from it, so that text
    // keys have the layout (and compact parts) of stored keys.
    std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)), 0);
    for (int16_t i = 1; i <= def.LevelCount; ++i) {
      const TQvlSortLevel& l = def.Items[size_t(i)];
      // A level without a valid column ends the loop; the columns from there on stay zero in the
      // scratch record.
      if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) break;
      const TQvlColumnDef& c = Column(l.ColumnNo);
      TQvlDataValue v;
      std::string item;
      if (nextItem(item)) {
        const WideString text = Utf8ToWide(item);
        c.DataType->ConvertFromString(v, &text);
      } else {
        missing(c.DataType, l.Descending, v);
      }
      StoreFieldValue(record.data(), c.ColumnType(), c.Position, c.DataType, v, FKeyOrder.Level,
                      c.HasNullByte(), c.Size);
    }
    CalcIndexInfo(record.data(), def, recordNo, indexInfo);
    return 0;
  } catch (const std::exception& e) {
    return RecordException(e);
  }
}

int16_t TQvlRelation::CalcRangeInfo(TQvlAccessType accessType, TQvlIndexNo indexNo,
                                    const std::string& indStr, TQvlLongIndexInfo& indexInfo,
                                    char separator, bool first) {
  if (accessType == tatIndex) {
    StringToIndex(indexNo, indStr, first ? 1 : 2147483647, separator, indexInfo);
    return 0;
  }
  // For accesses other than by index the text is simply a record number. Text that is no number
  // answers the positive code 46 and leaves indexInfo unchanged.
  int32_t n = 0;
  if (!TryShortStrToInt(indStr, n)) return 46;
  indexInfo.DateiVerweis = n;
  return 0;
}

// Gives the index value of a record as readable text, empty if the index cannot be opened. Parts
// of a field index are joined with a comma and a blank.
void TQvlRelation::IndString(const uint8_t* recBuffer, TQvlIndexNo indexNo, std::string& str) {
  str.clear();
  if (!CheckIndexOpen(indexNo, false)) return;
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  if (def.IsCalculated) {
    TQvlLongIndexInfo& key = ScratchKey(0);
    // The key is computed first and the value read back out of it, so the text shows what the
    // index holds after fitting and not the raw result. ScratchKey(0) is overwritten on the way.
    CalcIndexInfoC(recBuffer, def, 0, key);
    const TQvlSortLevel& l = def.Items[1];
    const int16_t level = FKeyOrder.Level;
    const bool nb = level >= 6;
    if (l.ColumnType == qctString) {
      AnsiString s;
      GetAnsiStrField(key.Key, 0, def.Size(), level, nb, s);
      str = AnsiToUtf8(s);
    } else if (l.ColumnType == qctWideString) {
      WideString s;
      GetWideStrField(key.Key, 0, def.Size(), level, nb, s);
      str = WideToUtf8(s);
    } else if (l.ColumnType == qctFloat) {
      double d = 0;
      // A null value makes the reader answer false, and the text then stays empty instead of
      // showing 0.
      if (GetDoubleField(key.Key, 0, def.Size(), level, nb, d)) str = FloatToStrInvariant(d);
    } else {
      int64_t n = 0;
      if (GetInt64Field(key.Key, 0, def.Size(), level, nb, n)) str = IntText(n);
    }
    return;
  }
  for (int16_t i = 1; i <= def.LevelCount; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) break;
    WideString part;
    GetAsStringW(recBuffer, l.ColumnNo, part);
    // Leading blanks go. For a text of nothing but blanks the search answers npos, which the
    // minimum turns into the text's length, so the whole part is erased.
    part.erase(0, std::min(part.find_first_not_of(u' '), part.size()));
    const TQvlColumnDef& c = Column(l.ColumnNo);
    if (c.ColumnType() == qctString) {
      // A text level holds fewer characters than bytes: one byte is taken off, and one more for a
      // nullable column. A level of 12 bytes on a nullable column shows at most 10 characters, as
      // many as the key can tell apart.
      const int32_t most = l.Size - 1 - (c.Nullable() ? 1 : 0);
      if (most >= 0 && int32_t(part.size()) > most) part.resize(size_t(most));
    }
    if (i > 1) str += ", ";
    str += WideToUtf8(part);
  }
}

// Answers the level that holds the field and sets pos to its byte offset in the key. Without a
// match both are -1; calculated indexes have no field to find.
int32_t TQvlRelation::FindIndexField(int16_t fieldNo, TQvlIndexNo indexNo, int32_t& pos) {
  pos = -1;
  if (!CheckIndexOpen(indexNo, false)) return -1;
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  if (def.IsCalculated) return -1;
  int32_t offset = 0;
  for (int16_t i = 1; i <= def.LevelCount; ++i) {
    const TQvlSortLevel& l = def.Items[size_t(i)];
    // The level must cover the whole column, because a value read from a shortened part would be
    // incomplete. With level sizes 4, 10 and 8, a match on the third gives pos = 14 and the answer
    // 3.
    if (l.ColumnNo == fieldNo && l.ColumnNo >= 1 && l.ColumnNo <= ColumnCount() &&
        l.Size == Column(l.ColumnNo).Size) {
      pos = offset;
      return i;
    }
    offset += l.Size;
  }
  return -1;
}

bool TQvlRelation::GetValueFromIndex(TQvlIndexNo indexNo, const TQvlLongIndexInfo& indexInfo,
                                     int16_t fieldNo, TQvlDataValue& value) {
  if (!CheckIndexOpen(indexNo, false)) return false;
  const TQvlColumnDef& c = Column(fieldNo);
  // Up to level 3 columns with a null byte are not read from keys; the false answer tells the
  // caller to get the value elsewhere.
  if (GetLevel() <= 3 && c.HasNullByte()) return false;
  int32_t pos;
  if (FindIndexField(fieldNo, indexNo, pos) < 0) return false;
  TQvlDataValue field;
  // The column's type reads directly from the key bytes at pos. The cast is needed because
  // SetReference takes a writable pointer; the bytes are only a source for Assign.
  c.DataType->SetReference(field, const_cast<uint8_t*>(indexInfo.Key) + pos);
  c.DataType->Assign(value, field, c.DataType);
  return true;
}

// True when every level that names a valid column is null in the record. A single value is enough
// for false, and a definition without such levels, as a calculated one, counts as null.
bool TQvlRelation::IsSortInfoNull(const uint8_t* recordPtr, const TQvlSortDef& sortDef) {
  for (int16_t i = 1; i <= sortDef.LevelCount; ++i) {
    const TQvlSortLevel& l = sortDef.Items[size_t(i)];
    if (l.ColumnNo < 1 || l.ColumnNo > ColumnCount()) continue;
    const TQvlColumnDef& c = Column(l.ColumnNo);
    if (!FieldIsNull(recordPtr, c.ColumnType(), c.Position, FKeyOrder.Level, c.HasNullByte(),
                     c.Size))
      return false;
  }
  return true;
}

bool TQvlRelation::IndexLess(const uint8_t* x, const uint8_t* y, bool& unique,
                             TStrCmpOptions options, const TQvlSortDef& indexDef) {
  return ::IndexLess(x, y, unique, options, indexDef, FKeyOrder);
}

int32_t TQvlRelation::FindSortKeyDiff(const uint8_t* value1, const uint8_t* value2,
                                      const TQvlSortDef& sortDef) {
  return ::FindSortKeyDiff(value1, value2, sortDef, FKeyOrder);
}

bool TQvlRelation::IsSameIndexKey(const uint8_t* value1, const uint8_t* value2,
                                  const TQvlSortDef& sortDef) {
  return ::IsSameIndexKey(value1, value2, sortDef, FKeyOrder);
}

// The order of the arguments matters: value2 is the entry the search found. An entry whose leading
// record number is 0 points to no record and does not count as found, even if the key bytes agree.
bool TQvlRelation::IsSameIndexInfo(const uint8_t* value1, const uint8_t* value2,
                                   const TQvlSortDef& sortDef) {
  return IsSameIndexKey(value1, value2, sortDef) && LoadLE<int32_t>(value2) != 0;
}

// Answers 1 when the key lies outside the range, else 0. A null bound leaves that side open. An
// index that cannot be opened also gives 0, so nothing is filtered out then.
int16_t TQvlRelation::TestFilterRange(TQvlIndexNo indexNo, const uint8_t* rangeLower,
                                      const uint8_t* rangeUpper, const uint8_t* test,
                                      TStrCmpOptions options) {
  if (!CheckIndexOpen(indexNo, false)) return 0;
  const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
  bool unique = true;
  if (rangeUpper && IndexLess(rangeUpper, test, unique, options, def)) return 1;
  if (rangeLower && IndexLess(test, rangeLower, unique, options, def)) return 1;
  return 0;
}

// ---- opening index files ----------------------------------------------------------------------

bool TQvlRelation::CheckIndexOpen(TQvlIndexNo indexNo, bool checkSize) {
  if (OpenIndexFile(indexNo, checkSize) < 0) return false;
  TQvlIndexFile* file = GetIndexFile(indexNo);
  return file && file->IsOpen;
}

// For callers that go straight on to use the index file: CreateInternalError must not return here,
// or they would work on an index that is closed or not there.
void TQvlRelation::CheckIndexOpen(TQvlIndexNo indexNo) {
  if (!CheckIndexOpen(indexNo, false)) CreateInternalError();
}

uint8_t* TQvlRelation::GetIndexWorkInfo(int32_t accessId, int32_t workInfoIndex) {
  CheckIndexOpen(TQvlIndexNo(accessId));
  return GetIndexFile(accessId)->GetWorkInfo(workInfoIndex);
}

int16_t TQvlRelation::OpenIndexFile(TQvlIndexNo indexNo, bool) {
  return OpenIndexFile(indexNo, false, true);
}

// Opens an index if it is not open yet and answers 0 or a negative code. Automatic indexes that
// cannot be opened are rebuilt from the records and opened again. An index given up is marked
// IsLost, so later calls fail at once instead of trying the same work again.
int16_t TQvlRelation::OpenIndexFile(TQvlIndexNo indexNo, bool, bool mayRebuild) {
  TQvlIndexFile* file = indexNo >= 0 ? GetIndexFile(indexNo) : nullptr;
  if (!file) {
    if (FServices) FServices->SetLastError(36, TQvlArgs{"#" + std::to_string(indexNo)});
    return -36;
  }
  if (file->IsOpen) return 0;
  if (file->IsLost) return FServices->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string());
  try {
    int16_t r = ConfineStorage(file->Storage()->FileSystem(), file->FileName());
    if (r < 0) {
      file->IsLost = true; // never rebuilt through a link that leads out
      return r;
    }
    // Before the read lock: a journal a dead writer left beside the file is taken over
    // under the write lock, waited for holding nothing.
    RecoverIndexFile(file);
    r = WaitRead();
    if (r < 0) return r;
    // Waiting for the lock takes time in which the file may have been opened or given up, so both
    // states are tested again once the lock is held.
    if (file->IsOpen) {
      EndRead();
      return 0;
    }
    if (file->IsLost) {
      EndRead();
      return FServices->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string());
    }
    r = file->Open();
    EndRead();
    if (r == 0) {
      TQvlSortDef& def = file->IndexDef();
      // The calculation has to be prepared before the check, because the check compares its
      // current result type with the definition.
      if (def.IsCalculated) PrepareIndexCalculation(def);
      if (!CheckIndexDefinition(def)) {
        file->Close();
        file->IsLost = true;
        // A definition the file holds that this table's columns cannot serve: the file is
        // damaged (or another table's), named with its table.
        return file->FailDamaged(28, file->Name());
      }
      return 0;
    }
    if (!mayRebuild && file->IsAutomatic()) {
      // The file was rebuilt just now and still cannot be opened: give it up.
      file->Close();
      file->IsLost = true;
      return r;
    }
    // Only an automatic index can be made anew from what the table knows, and only for these four
    // codes. Any other failure goes back to the caller unchanged, without touching the file.
    if (!file->IsAutomatic() || (r != -28 && r != -37 && r != -2 && r != -1)) {
      // A user index whose file is missing stays closed but not lost.
      if (r == -37) file->IsLost = false;
      return r;
    }
    if (file->Storage()->FileSystem()->RefusesChanges()) {
      // Opened for reading only: nothing is built anew. The index is lost, and the error
      // names its file.
      file->Close();
      file->IsLost = true;
      if (r == -37) return FServices->SetLastError(37, TQvlArgs{ExtractFileName(file->FileName())});
      return FServices->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string());
    }
    // For -28 the definition itself is of no use, so a fresh one is derived from the table. For
    // the other codes, or if none can be derived, the definition already held is built from.
    if (r == -28) {
      auto def = GetSysIndexDefinition(SysIndexNoOfName(file->Name()));
      if (def) file->SetIndexDefinition(std::move(def));
    }
    const bool readOnly = file->ReadOnly();
    // Building has to write, even if the index was set to read-only. The former mode is remembered
    // and put back once the build has returned.
    file->SetOpenMode(false, file->Exclusive());
    // The mark must be cleared before the second opening below, which would otherwise turn back at
    // its IsLost test.
    file->IsLost = false;
    r = ErzeugeIndexFile(indexNo, GetCapacity(), false, nullptr);
    file->SetOpenMode(readOnly, file->Exclusive());
    if (r < 0) {
      file->Close();
      file->IsLost = true;
      return r;
    }
    // The build leaves the file closed, so it is opened once more. Passing false for mayRebuild
    // limits this to one rebuild: a second failure gives the index up instead of going round
    // again.
    return OpenIndexFile(indexNo, false, false);
  } catch (const std::exception& e) {
    // After an exception the state of the file is unknown, so it is closed and marked lost, and
    // the next call does not touch it again.
    file->Close();
    file->IsOpen = false;
    file->IsLost = true;
    return RecordException(e);
  }
}

// ---- creating and building indexes ---------------------------------------------------------

int16_t TQvlRelation::CreateIndex(const std::string& indexName, const std::string& specification,
                                  bool unique, int32_t capacity, const TQvlProgFun& progFun) {
  std::unique_ptr<TQvlSortDef> def;
  const int16_t r = CalcIndexDefinition(specification, unique, def);
  if (r < 0) return r;
  def->SetName(indexName);
  return CreateIndex(*def, capacity, progFun);
}

int16_t TQvlRelation::CreateIndex(const TQvlSortDef& indexDef, int32_t capacity,
                                  const TQvlProgFun& progFun) {
  // Both limits depend on the table's level and are tested before NewIndex is called, so a
  // definition with too many levels or too long a key creates nothing.
  if (indexDef.LevelCount > GetMaxIndLevelCount())
    return FServices->SetLastError(
        61, TQvlArgs{CalcIndexSpecification(indexDef, true, false, 0, false)});
  if (indexDef.Size() > GetMaxIndSize())
    return FServices->SetLastError(
        11, TQvlArgs{CalcIndexSpecification(indexDef, true, false, 0, false)});
  return NewIndex(indexDef.Name(), indexDef, capacity, progFun);
}

// Tries the temporary names from 1 to 99 in turn. Codes -22 and -23 move on to the next name; any
// other result, success included, ends the search. If all names are refused, the code of the last
// try is answered.
int16_t TQvlRelation::CreateTempIndex(std::unique_ptr<TQvlSortDef> indexDef) {
  int16_t r = -67;
  for (int32_t n = 1; n <= 99; ++n) {
    const std::string name = TempIndexName(n);
    indexDef->SetName(name);
    r = NewIndex(name, *indexDef, GetCapacity(), nullptr);
    if (r != -22 && r != -23) break;
  }
  return r;
}

// Builds an index from the table's records and leaves it closed. Without repair the storage is
// made new and filled under the read lock; with repair the open file is emptied and filled under
// the write lock. Answers 0 or a negative code.
int16_t TQvlRelation::ErzeugeIndexFile(TQvlIndexNo indexNo, int32_t capacity, bool repair,
                                       const TQvlProgFun& progFun) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file) return RecordLastError(36, {"#" + std::to_string(indexNo)});
  int16_t r;
  if (!repair) {
    if (capacity < 1) capacity = GetCapacity();
    // The definition is checked before the old file is closed and replaced, so an unusable
    // definition costs nothing that exists.
    if (!CheckIndexDefinition(file->IndexDef())) return -QvlSilentErrorCode;
    if (file->IsOpen) file->Close();
    r = ConfineStorage(file->Storage()->FileSystem(), file->FileName());
    if (r < 0) return r;
    // The page size follows from the expected number of records, which is why a capacity below 1
    // was replaced by the table's own above.
    r = file->NewStorage(GetLevel(), file->CalcPageSizeForCapacity(capacity));
    if (r < 0) return r;
    r = WaitRead();
  } else {
    if (!CheckIndexOpen(indexNo, false)) {
      // A user index whose file is there but does not open (its tree damaged or cut off)
      // is built anew from the definition its page 0 still holds; a file whose page 0
      // cannot be read either leaves the index lost, with its name, table and file.
      if (file->IsAutomatic()) return -QvlSilentErrorCode;
      // The table's files name a user index but keep its definition nowhere else: without
      // the file there is nothing to build it from.
      if (!file->FileIsThere())
        return FServices->SetLastErrorMsgPos(
            95, file->CorruptText() + ": its file is missing, and its definition with it", 0,
            std::string());
      const bool readOnly = file->ReadOnly();
      file->SetOpenMode(false, file->Exclusive());
      file->IsLost = false;
      r = WaitRead();
      if (r >= 0) {
        r = ConfineStorage(file->Storage()->FileSystem(), file->FileName());
        if (r >= 0) r = file->ReadDefinition();
        EndRead();
      }
      // The definition just read from the file holds no prepared calculation, and the check after
      // it needs one to compare the types.
      if (r >= 0 && file->IndexDef().IsCalculated) PrepareIndexCalculation(file->IndexDef());
      if (r >= 0 && !CheckIndexDefinition(file->IndexDef())) r = -QvlSilentErrorCode;
      // With the definition recovered, the normal build makes the file anew. It takes and releases
      // its own lock, so the read lock above has to be released before this call.
      if (r >= 0) r = ErzeugeIndexFile(indexNo, capacity, false, progFun);
      file->SetOpenMode(readOnly, file->Exclusive());
      if (r < 0) {
        file->IsLost = true;
        return FServices->SetLastErrorMsgPos(
            95, file->CorruptText() + ": its definition cannot be read, the index is lost", 0,
            std::string());
      }
      return r;
    }
    r = WaitWrite();
    if (r < 0) return r;
    // Made empty anew rather than cleared: the old tree's pages are never read, so a
    // damaged index is rebuilt like a sound one.
    r = file->Renew();
    if (r < 0) {
      EndWrite();
      return r;
    }
  }
  // Reached with a negative code only if the read lock was refused; nothing is held then, so
  // returning here leaves no lock behind.
  if (r < 0) return r;
  // The sorter belongs to FServices and serves other methods too, such as SortBookmarks. InitSort
  // and ExitSort therefore frame the work, and exceptions are caught between them so that the end
  // is reached.
  TQvlSorter& sorter = FServices->Sorter();
  sorter.InitSort();
  const int32_t count = GetRecordCount();
  const TQvlSortDef& def = file->IndexDef();
  int32_t lastRecNo = 0;
  bool atEnd = false;
  TQvlLongIndexInfo& key = ScratchKey(0);
  std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
  const TCompareFunction less = [this, &def](const uint8_t* x, const uint8_t* y, const void*,
                                             uint16_t options, bool& unique) {
    return IndexLess(x, y, unique, TStrCmpOptions(options), def);
  };
  // The source of the bulk insert: refills the sorter from the records in record-number
  // order, sorting at most BuildRoundBytes of keys per round.
  auto feed = [&](void*, uint8_t* out, int16_t& size, bool& ordered) -> bool {
    // A new round starts only when the last one has been handed out completely. With 40 bytes per
    // key, record number included, a round takes 41943040 / 40 = 1048576 records.
    if (sorter.SortEmpty() && !atEnd) {
      sorter.ClearSort();
      int64_t bytes = 0;
      // lastRecNo carries the position from round to round: 0 starts with the first record, any
      // other value goes on behind the last record sorted.
      int32_t recNo = lastRecNo < 1 ? GetFirstRecordNo() : GetNextRecordNo(lastRecNo);
      while (recNo >= 1 && bytes < BuildRoundBytes) {
        const int16_t rr = ReadRecord(recNo, record.data());
        // Any code other than 0 stops the build, positive ones included: leaving the record out
        // would give an index that lacks it. The exception passes through the bulk insert to the
        // handler below.
        if (rr > 0) CreateEngineError(rr, {FStdName});
        if (rr < 0) CreateInternalError();
        const int32_t length = CalcIndexInfo(record.data(), def, recNo, key);
        if (length < 0) CreateInternalError();
        sorter.ToSort(&key, uint16_t(length));
        bytes += length;
        lastRecNo = recNo;
        recNo = GetNextRecordNo(recNo);
      }
      // Once the records have run out, an empty sorter is not filled again; FromSort then answers
      // a negative length, and that ends the feed.
      if (recNo < 1) atEnd = true;
      sorter.SortStart(less, 0);
    }
    ordered = true;
    const int32_t n = sorter.FromSort(out, file->IndSize());
    if (n < 0) return false;
    size = int16_t(n);
    return true;
  };
  const TQvlProgressFunction progress = [&](int32_t done, int32_t total) {
    if (progFun) progFun(done, total);
  };
  try {
    // No array of keys is passed; the keys come one at a time from feed, and count is the number
    // of records expected.
    r = file->BulkInsert(nullptr, count, feed, progress);
  } catch (const std::exception& e) {
    r = RecordException(e);
  }
  sorter.ClearSort();
  sorter.ExitSort();
  // Flushed only after a successful insert. The file is closed in either case, and an error from
  // closing is answered only if nothing failed before it, so the first cause is kept.
  if (r >= 0) r = FlushIndexBuild(file);
  const int16_t closed = file->Close();
  if (r >= 0 && closed < 0) r = closed;
  // The lock released must match the one taken above: write for repair, read otherwise.
  if (repair)
    EndWrite();
  else
    EndRead();
  return r < 0 ? r : 0;
}

int16_t TQvlRelation::FlushIndexBuild(TQvlIndexFile* file) {
  return file->Flush();
}

void TQvlRelation::DeleteIndexFile(TQvlIndexNo indexNo) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file) return;
  // File system and name are fetched while the index is still listed. After RemoveInd the file
  // object must not be used any more, but the deletion still needs both.
  ThvFileSystem* fileSystem = GetIndexFileSystem(file->Kind());
  const std::string fileName = file->FileName();
  if (file->IsOpen) {
    // The file is about to go, so its pending changes are taken back before it is closed.
    file->Undo();
    file->Close();
  }
  RemoveInd(indexNo);
  if (fileSystem) fileSystem->DeleteFile(fileName);
}

// Deletes temporary indexes nobody needs and lost indexes of the kinds tikAdl and tikConstraint.
// Answers true if something was deleted, false also when exclusive access could not be had.
bool TQvlRelation::RemoveLostIndexes() {
  // Candidates are collected first and deleted later, so the loop does not run over a list that
  // changes beneath it, and exclusive access is asked for only if there is work.
  std::vector<TQvlIndexNo> candidates;
  for (int32_t i = GetFirstIndexNo(); i <= GetLastIndexNo(); ++i) {
    TQvlIndexFile* file = GetIndexFile(i);
    if (!file) continue;
    const bool temporary = file->Kind() == tikTemporary && CheckIndexRemovable(TQvlIndexNo(i)) == 0;
    const bool lost = file->IsLost && (file->Kind() == tikAdl || file->Kind() == tikConstraint);
    if (temporary || lost) candidates.push_back(TQvlIndexNo(i));
  }
  if (candidates.empty()) return false;
  if (CheckExclusive() < 0) return false;
  bool deleted = false;
  // Deletion goes from the highest number down, so the numbers still waiting lie below those
  // already removed and keep their meaning.
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    DeleteIndexFile(*it);
    IndexDeleted(*it);
    deleted = true;
  }
  EndExclusive();
  return deleted;
}

// Answers 0 if the index may be removed. Automatic indexes are refused with -34, and so are others
// without right 8, except temporary ones, which need no right. A number without an index also
// gives 0.
int16_t TQvlRelation::CheckIndexRemovable(TQvlIndexNo indexNo) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file) return 0;
  if (file->IsAutomatic() || (file->Kind() != tikTemporary && !(FRights & 8))) return -34;
  if (GetActive()) {
    bool allowed = true;
    // Every accessor of an active table is asked and may withdraw the permission; one objection is
    // enough for -116.
    for (size_t i = 0; i < FClientAccessors.size(); ++i)
      FClientAccessors[i]->CanRemoveIndex(indexNo, allowed);
    if (!allowed) return -116;
  }
  return 0;
}

// Answers the lowest free number. There are 51 places (0 to 50) from level 4 on and 16 (0 to 15)
// below; 255 means that none is free.
int16_t TQvlRelation::FirstFreeIndexSlot() {
  const int16_t last = GetLevel() >= 4 ? 50 : 15;
  for (int16_t i = 0; i <= last; ++i)
    if (!GetIndexFile(i)) return i;
  return 255;
}

// ---- finding indexes --------------------------------------------------------------------------

TQvlSortNo TQvlRelation::FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options,
                                   bool check, bool& reverse) {
  reverse = false;
  std::unique_ptr<TQvlSortDef> def;
  if (CalcIndexDefinition(sortOrder, false, def) < 0) return -1;
  (void)check;
  // CalcIndexDefinition leaves the calculation unprepared, so it is bound and fitted again before
  // it is compared with the existing indexes.
  if (def->IsCalculated) PrepareIndexCalculation(*def);
  const TQvlSortNo r = FindIndex(*def, options, reverse);
  // A failed search becomes -6, because -1 already tells that the sort order itself could not be
  // understood. The overload below folds both back into -1 for callers that need no difference.
  return r == -1 ? -6 : r;
}

TQvlSortNo TQvlRelation::FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options,
                                   bool& reverse) {
  const TQvlSortNo r = FindIndex(sortOrder, options, false, reverse);
  return r < 0 ? -1 : r;
}

TQvlSortNo TQvlRelation::FindIndex(const std::string& sortOrder, TQvlIndexFindOptions options) {
  bool reverse;
  return FindIndex(sortOrder, options, reverse);
}

TQvlSortNo TQvlRelation::FindIndex(const TQvlSortDef& indexDef, TQvlIndexFindOptions options) {
  bool reverse;
  return FindIndex(indexDef, options, reverse);
}

// ---- stepping and searching ---------------------------------------------------------------

int16_t TQvlRelation::StepIndex(TQvlIndexNo indexNo, TQvlLongIndexInfo& value, int step) {
  // The read lock spans both opening and stepping, so the step works on the same state of the
  // index that was opened. value is input and output: the step starts from the entry in it and
  // puts the new entry there.
  int16_t r = WaitRead();
  if (r < 0) return r;
  if (CheckIndexOpen(indexNo, false)) {
    TQvlIndexFile* file = GetIndexFile(indexNo);
    switch (step) {
    case 0:
      r = file->Erster_Index(Item(value));
      break;
    case 1:
      r = file->Naechster_Index(Item(value));
      break;
    case 2:
      r = file->Letzter_Index(Item(value));
      break;
    // Any step other than 0, 1 and 2 goes backwards; FindPrevIndexInfo passes 3.
    default:
      r = file->Vorheriger_Index(Item(value));
      break;
    }
  } else {
    TQvlIndexFile* file = GetIndexFile(indexNo);
    r = file ? FServices->SetLastErrorMsgPos(95, file->CorruptText(), 0, std::string())
             : FServices->SetLastError(95, TQvlArgs{std::string()});
  }
  EndRead();
  return r;
}

bool TQvlRelation::SameIndexKey(TQvlIndexNo indexNo, const uint8_t* a, const uint8_t* b) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  return file && file->IsOpen && file->SameKey(a, b);
}

// Compares an index entry with the record it points to: 1 if the record yields the same key, 0 if
// not, negative if the record could not be read or its key not built. own receives the rebuilt key
// and record serves as the buffer.
int16_t TQvlRelation::RecordHoldsKey(TQvlIndexFile& file, const uint8_t* key,
                                     TQvlLongIndexInfo& own, std::vector<uint8_t>& record) {
  const int32_t recordNo = LoadLE<int32_t>(key);
  // Record numbers can run higher than the count of records, so the larger of count and last
  // number is the limit. A number outside it gives 0, the same answer as a key that does not
  // match.
  if (recordNo < 1 || recordNo > std::max(RecordCount(), GetLastRecordNo())) return 0;
  record.resize(size_t(std::max<int32_t>(GetRecordSize(), 1)));
  const int16_t read = ReadRecord(recordNo, record.data());
  if (read < 0) return read;
  const int32_t built = CalcIndexInfo(record.data(), file.IndexDef(), recordNo, own);
  if (built < 0) return int16_t(built);
  return file.SameKey(Item(own), key) ? 1 : 0;
}

// Checks whether an entry read from the index still agrees with its record, and reports the index
// as damaged if not. An index that is not open gives 0.
int16_t TQvlRelation::CheckIndexKey(TQvlIndexNo indexNo, const uint8_t* key) {
  TQvlIndexFile* file = GetIndexFile(indexNo);
  if (!file || !file->IsOpen) return 0;
  const int32_t size = std::min<int32_t>(file->IndSize(), int32_t(sizeof(TQvlLongIndexInfo)));
  int16_t r = WaitRead();
  if (r < 0) return r;
  bool damaged = false;
  try {
    TQvlLongIndexInfo& probe = ScratchKey(1);
    // The search overwrites its argument, so it runs on a copy. key must not itself be
    // ScratchKey(1): that slot later takes the key rebuilt from the record, and the comparison
    // would then be of the key with itself.
    std::memcpy(Item(probe), key, size_t(size));
    // Still in the index: the search answers the very key. A record that cannot be read is
    // no finding here: that failure is recorded and answered by its reader.
    if (file->Suche_Index(Item(probe)) == 0 && file->SameKey(Item(probe), key)) {
      std::vector<uint8_t> record;
      // Only the answer 0 counts as damage. A negative answer means that reading failed, which
      // says nothing about the index.
      damaged = RecordHoldsKey(*file, key, probe, record) == 0;
    }
  } catch (const std::exception&) {
    // Reading the record failed: that failure is recorded and answered by its reader.
  }
  EndRead();
  return damaged ? file->FailDamaged(91, file->Name()) : int16_t(0);
}

int16_t TQvlRelation::FindFirstIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) {
  return StepIndex(indexNo, value, 0);
}
int16_t TQvlRelation::FindNextIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) {
  return StepIndex(indexNo, value, 1);
}
int16_t TQvlRelation::FindLastIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) {
  return StepIndex(indexNo, value, 2);
}
int16_t TQvlRelation::FindPrevIndexInfo(TQvlIndexNo indexNo, TQvlLongIndexInfo& value) {
  return StepIndex(indexNo, value, 3);
}

// Searches an index and grades the hit: 3 for an entry with the wanted key, 1 for an entry with
// another key, 0 when the search finds none. Codes below -1 are errors and passed on.
int16_t TQvlRelation::FindSortInfo(int32_t accessId, const TQvlLongIndexInfo& searchInfo,
                                   TQvlLongIndexInfo& foundInfo) {
  // Access numbers from 100 on and negative ones do not stand for an index here and are refused
  // before being narrowed to an index number.
  if (accessId >= 100 || accessId < 0)
    return FServices->SetLastError(6, TQvlArgs{"Index#" + std::to_string(accessId)});
  const TQvlIndexNo indexNo = TQvlIndexNo(accessId);
  if (!CheckIndexOpen(indexNo, false)) return -QvlSilentErrorCode;
  TQvlIndexFile* file = GetIndexFile(indexNo);
  const TQvlSortDef& def = file->IndexDef();
  const int32_t size = std::min<int32_t>(file->IndSize(), int32_t(sizeof(TQvlLongIndexInfo)));
  TQvlLongIndexInfo& probe = ScratchKey(1);
  // The search replaces foundInfo with the entry found, and the caller may pass the same object
  // for both. The wanted key is therefore kept apart in ScratchKey(1) for the final comparison.
  std::memcpy(Item(probe), Item(searchInfo), size_t(size));
  if (&foundInfo != &searchInfo) std::memcpy(Item(foundInfo), Item(searchInfo), size_t(size));
  const int16_t r = file->Suche_Index(Item(foundInfo));
  if (r < -1) return r;
  if (r != 0) return 0;
  return IsSameIndexInfo(Item(probe), Item(foundInfo), def) ? 3 : 1;
}

// Answers the number of a record whose index key equals that of the given buffer, 0 if there is
// none, or a negative code. The search key carries record number 0, which no record has, since the
// buffer does not tell its own number.
int32_t TQvlRelation::LocateRecord(const uint8_t* recBuffer, TQvlIndexNo indexNo) {
  if (!CheckIndexOpen(indexNo, false)) return -QvlSilentErrorCode;
  TQvlIndexFile* file = GetIndexFile(indexNo);
  TQvlLongIndexInfo& key = ScratchKey(0);
  if (CalcIndexInfo(recBuffer, file->IndexDef(), 0, key) < 0) return -QvlSilentErrorCode;
  TQvlLongIndexInfo& found = ScratchKey(1);
  std::memcpy(Item(found), Item(key), size_t(file->IndSize()));
  const int16_t r = file->Suche_Index(Item(found));
  if (r < -1) return r;
  if (r != 0) return 0;
  // The search may stop at an entry with another key, so the hit counts only after this
  // comparison.
  return IsSameIndexInfo(Item(key), Item(found), file->IndexDef()) ? found.DateiVerweis : 0;
}

// Answers the record number for a record id, or 0 if the id is below 1, the table has no such
// index, it cannot be opened, or the id is not in it.
int32_t TQvlRelation::FindRecordId(int32_t recordId) {
  if (recordId < 1 || FInrIndexNo < 0) return 0;
  if (!CheckIndexOpen(FInrIndexNo, false)) return 0;
  TQvlIndexFile* file = GetIndexFile(FInrIndexNo);
  TQvlLongIndexInfo& key = ScratchKey(1);
  CalcRecordIdIndexInfo(recordId, 0, key);
  if (file->Suche_Index(Item(key)) != 0) return 0;
  // The search can stop at a neighbouring entry: if 7 is wanted and it stops at the entry for 9,
  // the ids differ and the answer is 0.
  return LoadLE<int32_t>(key.Key) == recordId ? key.DateiVerweis : 0;
}

// Finds a record by the text of its id index and answers its record id, 0 if nothing was found, or
// a negative code. matchKind tells how good the hit is: 2 for an equal key, 1 for an entry with
// another key, 0 for none.
int32_t TQvlRelation::FindIdInfo(const std::string& idInfo, int16_t& matchKind) {
  matchKind = 0;
  if (FIdIndexNo < 0) return FServices->SetLastError(64, TQvlArgs{FStdName});
  // The wanted key lies in slot 2 and the found entry in slot 1, because both are needed at the
  // end for the comparison.
  TQvlLongIndexInfo& key = ScratchKey(2);
  // Record number 1 asks for the lower bound, so parts missing from the text are filled to sort
  // first and a partial text leads to the start of the matching entries. The number itself is then
  // set to 0 for the search.
  if (StringToIndex(FIdIndexNo, idInfo, 1, ',', key) < 0)
    return FServices->SetLastError(19, TQvlArgs{FStdName});
  if (!CheckIndexOpen(FIdIndexNo, false)) return -QvlSilentErrorCode;
  TQvlIndexFile* file = GetIndexFile(FIdIndexNo);
  TQvlLongIndexInfo& found = ScratchKey(1);
  std::memcpy(Item(found), Item(key), size_t(file->IndSize()));
  found.DateiVerweis = 0;
  const int16_t r = file->Suche_Index(Item(found));
  if (r < -1) return r;
  if (r != 0) return 0;
  matchKind = IsSameIndexKey(Item(key), Item(found), file->IndexDef()) ? 2 : 1;
  const int16_t rr = ReadRecord(found.DateiVerweis, FRecBuffer.data());
  if (rr < 0) return rr;
  int32_t id = 0;
  GetRecordId(FRecBuffer.data(), id);
  return id;
}

// Answers the record id of a record, -64 if the table has no record id column, or the negative
// code of the failed lock or read. The record is read into the shared FRecBuffer, whose former
// contents are lost.
int32_t TQvlRelation::ReadRecordId(int32_t recordNo) {
  if (FRecordIdFieldNo < 1) return -64;
  int16_t r = WaitRead();
  if (r < 0) return r;
  r = ReadRecord(recordNo, FRecBuffer.data());
  int32_t id = 0;
  if (r >= 0) GetRecordId(FRecBuffer.data(), id);
  EndRead();
  return r < 0 ? r : id;
}

// ---- bookmark lists in index order -----------------------------------------------------------

int16_t TQvlRelation::SortBookmarks(const std::string& indexExpression,
                                    TQvlBookmarkList& bookmarks) {
  std::unique_ptr<TQvlSortDef> def;
  int16_t r = CalcIndexDefinition(indexExpression, false, def);
  if (r < 0) return r;
  // The definition comes back with its calculation unprepared; without this step the keys below
  // could not be computed.
  if (def->IsCalculated) PrepareIndexCalculation(*def);
  r = WaitRead();
  if (r < 0) return r;
  TQvlSorter& sorter = FServices->Sorter();
  sorter.InitSort();
  std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
  TQvlLongIndexInfo& key = ScratchKey(0);
  int16_t last = 0;
  try {
    for (int32_t i = bookmarks.FindFirst(); i >= 0; i = bookmarks.FindNext(i)) {
      const int32_t recNo = bookmarks.GetItem(i);
      last = ReadRecord(recNo, record.data());
      // A record that cannot be read is not given to the sorter and so drops out of the list when
      // it is refilled.
      if (last < 0) continue;
      const int32_t length = CalcIndexInfo(record.data(), *def, recNo, key);
      if (length > 0) sorter.ToSort(&key, uint16_t(length));
    }
    // The list is the source of the loop above, so it may be emptied only after the last bookmark
    // was read. An exception during reading leaves it as it was.
    bookmarks.Clear();
    const TQvlSortDef& d = *def;
    sorter.SortStart([this, &d](const uint8_t* x, const uint8_t* y, const void*, uint16_t options,
                                bool& u) { return IndexLess(x, y, u, TStrCmpOptions(options), d); },
                     0);
    // Each entry starts with its record number, so the sorted keys give the bookmarks back in
    // index order without reading a record again.
    while (sorter.FromSort(&key, int32_t(sizeof key)) >= 0)
      bookmarks.Append(key.DateiVerweis);
  } catch (const std::exception& e) {
    last = RecordException(e);
  }
  sorter.ClearSort();
  sorter.ExitSort();
  EndRead();
  return last;
}

void TQvlRelation::InsertRecordIntoBookmarks(int32_t recNo, TQvlBookmarkList& bookmarks,
                                             TQvlIndexNo indexNo) {
  // Compressed first, because the search below treats the positions from 0 to Count() - 1 as
  // filled without gaps.
  bookmarks.Compress();
  if (WaitRead() < 0) return;
  // Exceptions end the attempt without a report: the record is then not inserted, and the read
  // lock is still released below.
  try {
    if (CheckIndexOpen(indexNo, false)) {
      const TQvlSortDef& def = GetIndexFile(indexNo)->IndexDef();
      std::vector<uint8_t> record(size_t(std::max(GetRecordSize(), 1)));
      TQvlLongIndexInfo& key = ScratchKey(0);
      TQvlLongIndexInfo& other = ScratchKey(1);
      if (ReadRecord(recNo, record.data()) >= 0 &&
          CalcIndexInfo(record.data(), def, recNo, key) > 0) {
        // Halves the range until the place is found, which requires the list to be in this index's
        // order already. With keys 10, 20, 30 and a new 25: mid 1 holds 20, so lo = 2; mid 2 holds
        // 30, so hi = 2; the record goes in at position 2, between 20 and 30.
        int32_t lo = 0, hi = bookmarks.Count();
        while (lo < hi) {
          const int32_t mid = (lo + hi) / 2;
          const int32_t otherNo = bookmarks.GetItem(mid);
          bool unique = true;
          // The record buffer can be used again here because the new record's key is already built
          // in the other scratch key. If a listed record cannot be read, the search stops and the
          // position reached so far is taken.
          if (ReadRecord(otherNo, record.data()) < 0) break;
          CalcIndexInfo(record.data(), def, otherNo, other);
          if (IndexLess(Item(other), Item(key), unique, 0, def))
            lo = mid + 1;
          else
            hi = mid;
        }
        bookmarks.InsertAt(lo, recNo);
      }
    }
  } catch (const std::exception&) {
  }
  EndRead();
}
