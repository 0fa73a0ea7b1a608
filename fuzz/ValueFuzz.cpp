// Any bytes as values: column layouts and the records laid out by them, the 50-byte stored
// form of an index definition with keys walked by it, streamed column definitions, and
// calls of the built-in functions with arbitrary arguments. Each must end in a result or
// an engine error (an Exception), never a crash, an access outside a record or key, a
// hang or a huge allocation.
//
// Input: byte 0 chooses the part (0 layouts and records, 1 index forms, 2 streamed column
// definitions, 3 function bodies, 4 registry functions); the rest is read by the part as
// its choices and data. Records and keys live in heap buffers of exactly their size, so
// the sanitizer sees every byte read or written beyond them.
#include "QvlColumnDefs.h"
#include "QvlDataFuncs.h"
#include "QvlFieldCodecs.h"
#include "QvlDateTimeTypes.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"
#include "hvUtils.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The input, read front to back; past its end every read gives zeros.
class TInput {
public:
  // The bytes are borrowed, not copied, so the buffer must outlive the reader.
  TInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  bool More() const { return FPos < FSize; }
  // A spent input yields 0 without moving on, so the parts need no length checks: each choice they
  // still make falls to its zero case.
  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  // Fills T in memory order, so T must be trivially copyable. On a little-endian machine the bytes
  // 01 02 read as uint16_t give 513, and a single last byte 05 gives 5, its missing half being
  // zero.
  template <class T> T Number() {
    T value{};
    uint8_t bytes[sizeof(T)] = {};
    for (auto& b : bytes)
      b = Byte();
    std::memcpy(&value, bytes, sizeof(T));
    return value;
  }
  // The result has exactly count bytes, zero-padded when the input runs short. The whole count is
  // allocated even then, so callers must keep it bounded.
  std::vector<uint8_t> Bytes(size_t count) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < count && FPos < FSize; ++i)
      out.push_back(FData[FPos++]);
    out.resize(count, 0);
    return out;
  }
  std::vector<uint8_t> Rest() { return Bytes(FSize - FPos); }
  // One length byte comes first and is capped: with maxLength 20 a length byte of 200 takes 20
  // characters and leaves the rest for later reads. A cap above 255 has no effect, because the
  // length is a single byte.
  std::string Text(size_t maxLength) {
    const size_t n = std::min<size_t>(Byte(), maxLength);
    const auto b = Bytes(n);
    return std::string(b.begin(), b.end());
  }
  // The length counts 16-bit units, two input bytes each. The units are arbitrary, so zeros and
  // unpaired surrogates can occur.
  std::u16string WideText(size_t maxLength) {
    const size_t n = std::min<size_t>(Byte(), maxLength);
    std::u16string out;
    for (size_t i = 0; i < n; ++i)
      out += static_cast<char16_t>(Number<uint16_t>());
    return out;
  }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

// A calculation that only knows its source (expression indexes read back).
class TSourceCalculation : public TQvlCalculation {
public:
  explicit TSourceCalculation(std::string source) : TQvlCalculation(std::move(source)) {}
  TQvlExpressionSyntax GetKind() const override { return tesQuorvelSQL; }
  std::unique_ptr<TQvlCalculation> Clone() const override {
    return std::make_unique<TSourceCalculation>(FSource);
  }
  void Prepare(TQvlRltnIdx, uint32_t) override {}
  void Unprepare() override {}
  // Compares the source text alone, which makes a clone the same as its original.
  bool IsSame(const TQvlCalculation& other) const override { return other.Source() == FSource; }
  // Both overloads leave the value as it was, so nothing can be concluded from a result of this
  // class.
  void Calculate(TQvlDataValue&) override {}
  void Calculate(TQvlRltnIdx, uint8_t*, TQvlDataValue&) override {}
};

// ChooseType picks from this list with % 6; a change in the number of entries must be matched
// there.
const char* const Collations[] = {"",           "Quorvel",      "Hungarian",
                                  "English_CS", "German_CI_AI", "Nowhere"};

// A value type of any family from a few input bytes; nullptr when the registry has none.
const TQvlDataType* ChooseType(TInput& in, int16_t level) {
  // Code, flags and size take four bytes whatever the family, and an enum reads its names after
  // them. Bit 0 of flags is nullability, bits 1-2 choose how a string type is made, and bit 1
  // doubles as a switch for date-time and enum types. The high half picks the collation: 0x50
  // gives entry 5, 0x60 wraps to entry 0.
  const int16_t code = static_cast<int16_t>(in.Byte() % 24) - 1; // -1 .. 22
  const uint8_t flags = in.Byte();
  const bool nullable = flags & 1;
  const uint16_t size = in.Number<uint16_t>();
  const std::string collation = Collations[(flags >> 4) % 6];
  switch (code) {
  case qctString:
  case qctWideString:
  case qctMemo:
  case qctWideMemo:
    // Values 2 and 3 both reach the default branch. The first two branches pass the size
    // unreduced, up to 65535, while the default one keeps it below 600 and uses it just for the
    // two plain string codes.
    switch ((flags >> 1) & 3) {
    case 0:
      return TQvlDataType::GetStringType(code, nullable, size, collation, level);
    case 1:
      return TQvlDataType::GetApproxStringType(code, nullable, size, collation, level);
    default:
      return code == qctString || code == qctWideString
                 ? TQvlStringType::GetFieldType(code, nullable, size % 600, collation, level)
                 : TQvlDataType::GetDataType(code, nullable, level);
    }
  case qctFloat:
    return TQvlDataType::GetFloatType(code, nullable, static_cast<int16_t>(size % 20), level);
  case qctDate:
  case qctTime:
  case qctDateTime:
    return TQvlDataType::GetDateTimeType(code, nullable, static_cast<int16_t>(size % 6),
                                         (flags & 2) != 0, level);
  case qctEnum:
    return TQvlDataType::GetEnumType(nullable, (flags & 2) != 0, in.Text(40), ',', 0, level);
  default:
    return TQvlDataType::GetDataType(code, nullable, level);
  }
}

// Column definitions of one layout: at most 8 columns of chosen types.
void ChooseColumns(TInput& in, int16_t level, TQvlColumnDefs& defs) {
  // Between 1 and 8 attempts. A type that is missing or refused adds no column, so the layout can
  // end up with fewer columns or none, and the names can have gaps such as C0, C2.
  const int count = 1 + in.Byte() % 8;
  for (int i = 0; i < count; ++i) {
    try {
      if (const TQvlDataType* type = ChooseType(in, level))
        if (auto def = TQvlColumnDef::CreateColumnDef("C" + std::to_string(i), type,
                                                      in.Number<uint32_t>()))
          defs.Add(std::move(def));
    } catch (const Exception&) {
    }
  }
}

// ExerciseRecords makes no value references for these types, neither as the current column nor as
// its right neighbour; they get the codec reads alone.
bool IsBlockOrNone(int16_t code) {
  return code == qctMemo || code == qctWideMemo || code == qctBlob || code == qctRelation ||
         code == qctNull || code == qctFixedBytes;
}

// Reads a field with one codec reader.
template <class T>
void ReadWith(bool (*reader)(const uint8_t*, int32_t, int32_t, int16_t, bool, T&),
              const uint8_t* record, const TQvlColumnDef& def, int16_t level) {
  // Value and return flag are both dropped: what counts is which bytes the reader touches. The
  // explicit T at the calls fixes the reader's exact signature.
  T value{};
  reader(record, def.Position, def.Size, level, def.HasNullByte(), value);
}

// Reads a field through the codec its column type uses.
void ReadThroughCodecs(const uint8_t* record, const TQvlColumnDef& def, int16_t level) {
  // The null test runs for all types, including those the switch below has no reader for. Callers
  // do not wrap this function in Guarded, so a codec that throws on damaged bytes ends the run as
  // a finding.
  FieldIsNull(record, def.ColumnType(), def.Position, level, def.HasNullByte(), def.Size);
  switch (def.ColumnType()) {
  case qctChar:
    return ReadWith<char>(GetCharField, record, def, level);
  case qctString:
    return ReadWith<AnsiString>(GetAnsiStrField, record, def, level);
  case qctWideString:
    return ReadWith<WideString>(GetWideStrField, record, def, level);
  case qctInt16:
    return ReadWith<int16_t>(GetInt16Field, record, def, level);
  case qctFloat:
    return ReadWith<double>(GetDoubleField, record, def, level);
  case qctByte:
  case qctBoolean:
  case qctEnum:
    return ReadWith<uint8_t>(GetBooleanField, record, def, level);
  case qctRecordId:
  case qctLink: {
    int32_t id;
    // This reader takes neither size nor level, which is why it does not go through ReadWith.
    GetAutoIncField(record, def.Position, true, id);
    return;
  }
  case qctDate:
  case qctMemo:
  case qctBlob:
  case qctWideMemo:
  case qctLongInt:
    // Memo and blob columns are read here as the 32-bit number held in the record; their contents
    // are not followed.
    return ReadWith<int32_t>(GetInt32Field, record, def, level);
  case qctTime:
    return ReadWith<int64_t>(GetTimeField, record, def, level);
  case qctDateTime:
    return ReadWith<TQvlTimeStamp>(GetTimeStampField, record, def, level);
  case qctInt64:
    return ReadWith<int64_t>(GetInt64Field, record, def, level);
  case qctGuid:
    return ReadWith<TGUID>(GetGuidField, record, def, level);
  default:
    return;
  }
}

// Swallows engine errors alone; any other exception still ends the run. A throw skips the rest of
// its own step and the next step goes on. Input bytes are often read inside a step, so an early
// throw also shifts what later steps read, though the same input still repeats exactly.
template <class F> void Guarded(F f) {
  try {
    f();
  } catch (const Exception&) {
  }
}

// Every column of two records read, compared, copied, converted, calculated and written
// back through its type, with references into the records.
void ExerciseRecords(TInput& in, const TQvlColumnDefs& defs, int16_t level) {
  if (defs.Count() == 0 || defs.RecordSize() <= 0) return;
  const size_t size = static_cast<size_t>(defs.RecordSize());
  // The first record is filled before the second: with a record size of 10 and 14 bytes left, the
  // first gets 10 and the second gets 4 followed by six zeros.
  std::vector<uint8_t> first = in.Bytes(size), second = in.Bytes(size);
  // Exact-size heap copies: a byte beyond the record is outside the allocation.
  std::unique_ptr<uint8_t[]> a(new uint8_t[size]), b(new uint8_t[size]);
  std::memcpy(a.get(), first.data(), size);
  std::memcpy(b.get(), second.data(), size);
  // A nullable wide memo serves as the common text form for the round trip below, at level 6
  // whatever the level of the layout.
  const TQvlDataType* text = TQvlDataType::GetStringType(qctWideMemo, true, 0, "", 6);
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TQvlColumnDef& def = *defs.GetColumnDef(i);
    ReadThroughCodecs(a.get(), def, level);
    const TQvlDataType* t = def.DataType;
    if (IsBlockOrNone(t->ColumnType())) continue;
    TQvlDataValue ra, rb;
    // Both values point at the same column, ra in the first record and rb in the second. Writing
    // through them changes the record bytes, and the later steps work on what earlier ones left.
    t->SetReference(ra, a.get() + def.Position);
    t->SetReference(rb, b.get() + def.Position);
    Guarded([&] {
      t->IsNull(ra);
      t->GetSize(ra);
      TQvlDataType::Compare(ra, rb, t, t, in.Byte() & 7);
    });
    Guarded([&] { t->ConvertToString(ra); });
    // Declared outside the steps because the switch further down uses it again; if the copy
    // throws, that later use meets whatever state the value was left in.
    TQvlDataValue owned;
    Guarded([&] { t->CopyTo(ra, owned); });
    // The field of the first record travels through text into the same field of the second record.
    Guarded([&] {
      TQvlDataValue asText;
      TQvlDataType::Convert(ra, asText, t, text, true);
      const WideString s = text->GetWideString(asText);
      t->ConvertFromString(rb, &s);
    });
    Guarded([&] {
      if (const TQvlDataType* r =
              t->GetResultDataType(static_cast<TQvlDataUnaryOperator>(in.Byte() % 5))) {
        TQvlDataValue result;
        r->CalculateWith(static_cast<TQvlDataUnaryOperator>(in.Byte() % 5), result, ra, t);
      }
    });
    if (i + 1 < defs.Count()) {
      const TQvlColumnDef& next = *defs.GetColumnDef(i + 1);
      const TQvlDataType* u = next.DataType;
      if (!IsBlockOrNone(u->ColumnType())) {
        // The right operand is the next column in the second record. The conversion below writes
        // into it, so the next turn of the loop starts from those bytes and not from the input's.
        TQvlDataValue rn;
        u->SetReference(rn, b.get() + next.Position);
        Guarded([&] {
          // One operator serves both the choice of the result type and the calculation, and a
          // combination without a result type is passed over.
          const auto op = static_cast<TQvlDataBinaryOperator>(in.Byte() % 8);
          if (const TQvlDataType* r = TQvlDataType::GetResultDataType(op, t, u)) {
            TQvlDataValue result;
            TQvlDataType::Calculate(op, ra, rn, result, t, u, r);
            r->ConvertToString(result);
          }
        });
        Guarded([&] { TQvlDataType::Convert(ra, rn, t, u, in.Byte() & 1); });
      }
    }
    // One of five closing operations per column. The default puts the owned copy, taken from the
    // first record, into the field of the second.
    switch (in.Byte() % 5) {
    case 0:
      Guarded([&] { t->GetMaximum(ra); });
      break;
    case 1:
      Guarded([&] { t->GetMinimum(ra); });
      break;
    case 2:
      Guarded([&] { TQvlDataType::SetNullOrDefault(t, ra); });
      break;
    case 3:
      Guarded([&] { t->Assign(ra, owned, t); });
      break;
    default:
      Guarded([&] { t->CopyTo(owned, rb); });
      break;
    }
    // The codecs read both records again, now holding what the value types wrote.
    ReadThroughCodecs(a.get(), def, level);
    ReadThroughCodecs(b.get(), def, level);
  }
}

void LayoutsAndRecords(TInput& in) {
  // Gives levels 1 to 6: a byte of 0 or 6 means level 1, a byte of 5 means level 6.
  const int16_t level = static_cast<int16_t>(1 + in.Byte() % 6);
  TQvlColumnDefs defs;
  ChooseColumns(in, level, defs);
  ExerciseRecords(in, defs, level);
}

void IndexForms(TInput& in) {
  const int16_t level = static_cast<int16_t>(1 + in.Byte() % 6);
  TQvlColumnDefs defs;
  ChooseColumns(in, level, defs);
  // Short input is padded with zeros, so SetVectorData is handed a full-sized form.
  const auto vector = in.Bytes(QvlSortDefVectorSize);
  TQvlSortDef def("I");
  try {
    // Expression sources found in the form become TSourceCalculation objects, which need no
    // parser. A refused form ends this part.
    def.SetVectorData(
        vector.data(),
        [](const std::string& source, int16_t) {
          return std::make_unique<TSourceCalculation>(source);
        },
        level);
  } catch (const Exception&) {
    return;
  }
  // Overrides what the form said, so fixed and variable key sizes are both tried with the same
  // definition.
  def.IsVarSize = in.Byte() & 1;
  uint8_t back[QvlSortDefVectorSize];
  def.GetVectorData(back);
  // Bits 0, 1 and 4 are switches, bits 2-3 give a number modulo 3, and bit 5 is kept for Covers.
  // For example 0x2D sets the first switch, turns 3 into 0, and sets the Covers flag.
  const uint8_t flags = in.Byte();
  Guarded([&] { def.CalcSpecification(defs, flags & 1, flags & 2, (flags >> 2) % 3, flags & 16); });
  bool reverse = false;
  // Cloning and comparing stand outside Guarded: they must cope without an error even with a
  // definition whose specification was just refused.
  const auto clone = def.Clone();
  def.Equals(static_cast<const TQvlSortDef&>(*clone), true, reverse);
  def.Covers(static_cast<const TQvlSortDef&>(*clone), flags & 32, reverse);

  // A key of the index's size, walked part by part.
  const int32_t infoSize = IndexInfoSize(def, level);
  // The walk starts at offset 4, so a smaller key cannot be used, and the upper bound keeps a
  // damaged definition from asking for a huge buffer.
  if (infoSize < 4 || infoSize > 4 + 32768) return;
  const auto keyBytes = in.Bytes(size_t(infoSize));
  std::unique_ptr<uint8_t[]> key(new uint8_t[size_t(infoSize)]);
  std::memcpy(key.get(), keyBytes.data(), size_t(infoSize));
  if (def.IsCalculated) return;
  int32_t offset = 4;
  // Levels count from 1 and index Items directly; column numbers count from 1 too, hence the - 1
  // for GetColumnDef. A column number outside the layout leaves column null, and the part then
  // supplies its own size and has no null byte.
  for (int levelNo = 1; levelNo <= def.LevelCount; ++levelNo) {
    const TQvlSortLevel& part = def.Items[size_t(levelNo)];
    // Room is checked for the declared size before the part is measured: in a key of 14 bytes at
    // offset 10, a part of size 6 would need 16, so the walk stops. A negative size counts as 0
    // here.
    if (offset + std::max<int32_t>(part.Size, 0) > infoSize) break; // the parts exceed the key
    const TQvlColumnDef* column = part.ColumnNo >= 1 && part.ColumnNo <= defs.Count()
                                      ? defs.GetColumnDef(part.ColumnNo - 1)
                                      : nullptr;
    const bool ind = column != nullptr && column->HasNullByte();
    const int32_t fieldSize = column != nullptr ? column->Size : part.Size;
    const int32_t length = KeyPartLength(key.get() + offset, def, levelNo, ind, level, fieldSize);
    if (length < 0 || length > part.Size) __builtin_trap(); // a part beyond its size
    // Advances by the measured length, not the declared size: a part of size 10 that measures 3
    // puts the next one at offset 7. As the length is at most the size checked above, the offset
    // stays within the key.
    offset += length;
  }
  // Also reached when the walk stopped early, and given the whole key including its first four
  // bytes.
  ClearIndexInfo(key.get(), infoSize);
}

void StreamedColumnDefs(TInput& in) {
  const int16_t level = static_cast<int16_t>(1 + in.Byte() % 6);
  TQvlColumnDefs defs;
  const int count = 1 + in.Byte() % 4;
  for (int i = 0; i < count; ++i) {
    std::unique_ptr<TQvlColumnDef> def;
    try {
      if (const TQvlDataType* type = ChooseType(in, level))
        def = TQvlColumnDef::CreateColumnDef("", type, 0);
    } catch (const Exception&) {
    }
    // No stream bytes are taken for a missing definition, so the next one starts right behind the
    // type choice.
    if (!def) continue;
    // The definition's own stream, as it follows the four bytes that chose its type.
    const auto bytes = in.Bytes(in.Byte());
    ThvMemoryStream stream;
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Loading has to begin at the first byte, not behind the data just written.
    stream.SetPosition(0);
    try {
      def->LoadFromStream(stream);
    } catch (const Exception&) {
      // A definition whose loading failed may be half filled, so it is dropped and does not join
      // the layout.
      continue;
    }
    ThvMemoryStream saved;
    // Not guarded: a definition that loaded must also save without an error. The saved bytes are
    // not compared with the input.
    def->SaveToStream(saved);
    defs.Add(std::move(def));
  }
  ExerciseRecords(in, defs, level);
}

// An argument of a chosen type with a chosen value, or null.
const TQvlDataType* ChooseArgument(TInput& in, TQvlDataValue& value) {
  // Bit 7 means nullable but also counts in the % 20 below: 0x80 is 128, so choice 8, a nullable
  // qctDateTime. Choices 0 to 15 index the table and 16 to 19 are types that need parameters, so a
  // longer table needs new case numbers.
  const uint8_t kind = in.Byte();
  const bool nullable = kind & 0x80;
  static const int16_t plain[] = {qctInt16, qctByte, qctBoolean,  qctLongInt, qctInt64,    qctFloat,
                                  qctDate,  qctTime, qctDateTime, qctMemo,    qctWideMemo, qctChar,
                                  qctGuid,  qctBlob, qctRecordId, qctNull};
  const TQvlDataType* t;
  switch (const int choice = kind % 20) {
  case 16:
    t = TQvlDataType::GetStringType(qctString, nullable, 1 + in.Byte(), "", 6);
    break;
  case 17:
    t = TQvlDataType::GetStringType(qctWideString, nullable, 1 + in.Byte(), "", 6);
    break;
  case 18:
    t = TQvlDataType::GetEnumType(nullable, false, "a,b,c", ',', 0, 6);
    break;
  case 19:
    t = TQvlDataType::GetDateTimeType(qctTime, nullable, 2, 6);
    break;
  default:
    t = TQvlDataType::GetDataType(plain[choice], nullable, int16_t(6));
    break;
  }
  try {
    // One byte value in eight gives null or the type's default in place of a value from the input.
    if (in.Byte() % 8 == 0) {
      TQvlDataType::SetNullOrDefault(t, value);
      return t;
    }
    // Goes by the type's own code, not by the choice, so the parameterised types share these
    // branches with the plain ones.
    switch (t->ColumnType()) {
    case qctFloat:
      t->SetDouble(value, in.Number<double>());
      break;
    case qctDate:
      t->SetDate(value, in.Number<int32_t>());
      break;
    case qctTime:
      t->SetTime(value, in.Number<int64_t>());
      break;
    case qctDateTime:
      t->SetTimeStamp(value, {in.Number<int32_t>(), in.Number<int32_t>()});
      break;
    case qctString:
    case qctMemo:
    case qctChar:
      t->SetAnsiString(value, in.Text(300));
      break;
    case qctWideString:
    case qctWideMemo:
      t->SetWideString(value, in.WideText(300));
      break;
    case qctGuid:
      t->SetGuid(value, in.Number<TGUID>());
      break;
    case qctBlob: {
      const auto bytes = in.Bytes(in.Byte());
      t->SetBytes(value, bytes.data(), nullptr, static_cast<int32_t>(bytes.size()), 0);
      break;
    }
    case qctNull:
      t->SetNull(value);
      break;
    default:
      // Integer-like types get a full 64-bit number, which may lie far outside their range.
      t->SetInteger(value, in.Number<int64_t>());
      break;
    }
  } catch (const Exception&) {
    // A setter that threw may have left storage behind; it is released before the value is set to
    // null or the default, so that the caller has something usable to pass on.
    value.ReleaseStorage();
    Guarded([&] { TQvlDataType::SetNullOrDefault(t, value); });
  }
  return t;
}

using TBody = void (*)(TQvlDataValue&, TQvlFuncValues, TQvlFuncTypes, const TQvlDataType*);
// The input selects by position, so inserting or moving an entry changes what saved inputs call.
// The length is taken with sizeof and needs no upkeep.
const TBody Bodies[] = {FuncSin,
                        FuncCos,
                        FuncArcTan,
                        FuncExp,
                        FuncFrac,
                        FuncAbs,
                        FuncCeil,
                        FuncFloor,
                        FuncInt,
                        FuncLn,
                        FuncSqrt,
                        FuncRoundTo,
                        FuncRandom,
                        FuncStrToFloat,
                        FuncSpellDigits,
                        FuncHexStr,
                        FuncChr,
                        FuncAscii,
                        FuncPos,
                        FuncScan,
                        FuncLeftStr,
                        FuncRightStr,
                        FuncSubStr,
                        FuncFillStr,
                        FuncReplicate,
                        FuncReplace,
                        FuncLength,
                        FuncUpper,
                        FuncLower,
                        FuncTrim,
                        FuncTrimLeft,
                        FuncTrimRight,
                        FuncNumStr,
                        FuncYear,
                        FuncMonth,
                        FuncDay,
                        FuncWeek,
                        FuncWeekDayNo,
                        FuncDayOfWeek,
                        FuncHour,
                        FuncMinute,
                        FuncSecond,
                        FuncMillisecond,
                        FuncCombineDateTime,
                        FuncMakeDate,
                        FuncMakeTime,
                        FuncMakeDateTime,
                        FuncTimeStr,
                        FuncDateStr,
                        FuncDateTimeStr,
                        FuncCurrentDate,
                        FuncCurrentTime,
                        FuncCurrentTimeStamp,
                        FuncNewGuid};

void ReadResult(const TQvlDataType* type, const TQvlDataValue& result) {
  if (type == nullptr) return;
  Guarded([&] {
    if (!type->IsNull(result)) type->ConvertToString(result);
  });
}

// With registry set, a function is found by name or number and gets its full number of parameters.
// Otherwise a body is called directly with 0 to 7 arguments of arbitrary types, so it must check
// count and types itself.
void Functions(TInput& in, bool registry) {
  const TQvlDataFunc* func = nullptr;
  TBody body = nullptr;
  size_t count;
  if (registry) {
    if (in.Byte() & 1) {
      const std::string name = in.Text(20);
      // An unknown name ends the part here, before any argument is made.
      if (!TQvlDataFunc::FindDataFunc(name, func)) return;
    } else {
      func = TQvlDataFunc::GetDataFunc(in.Byte() % TQvlDataFunc::DataFuncCount());
    }
    count = static_cast<size_t>(func->MaxParams());
  } else {
    body = Bodies[in.Byte() % (sizeof Bodies / sizeof Bodies[0])];
    count = in.Byte() % 8;
  }
  std::vector<TQvlDataValue> values(count);
  std::vector<const TQvlDataType*> types(count);
  for (size_t i = 0; i < count; ++i)
    types[i] = ChooseArgument(in, values[i]);
  const TQvlDataType* resultType = nullptr;
  TQvlDataValue resultSpace;
  // The choice byte is read for registry functions alone. Without it, or when it is even, the
  // result type is arbitrary, so a function can be asked for a type it would not choose itself.
  if (registry && (in.Byte() & 1)) {
    Guarded([&] { resultType = func->CalcResultType(types); });
  } else {
    resultType = ChooseArgument(in, resultSpace);
  }
  if (resultType == nullptr) return;
  TQvlDataValue result;
  Guarded([&] {
    if (registry)
      func->Calculate(values, types, result, resultType);
    else
      body(result, values, types, resultType);
  });
  // Runs even when the calculation threw, so a result left unset or half set must still be
  // readable.
  ReadResult(resultType, result);
  // Values are released through their own types.
  for (size_t i = 0; i < count; ++i)
    types[i]->DoneValue(values[i]);
  resultType->DoneValue(result);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An empty input is valid: zeros choose the layout part, level 1 and a single column attempt
  // with type code -1.
  TInput in(data, size);
  switch (in.Byte() % 5) {
  case 0:
    LayoutsAndRecords(in);
    break;
  case 1:
    IndexForms(in);
    break;
  case 2:
    StreamedColumnDefs(in);
    break;
  case 3:
    Functions(in, false);
    break;
  default:
    Functions(in, true);
    break;
  }
  return 0;
}
