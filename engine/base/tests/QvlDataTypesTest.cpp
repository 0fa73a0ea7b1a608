/*
 * Exercises the shared type descriptors and the values they work on. Static getters of
 * TQvlDataType hand out const descriptors that are compared by address. A TQvlDataValue carries
 * the data, and the descriptor is passed alongside to fill, read, compare, convert or release it.
 * Some values own a heap buffer and others refer to bytes in a record, so several tests check who
 * owns the memory after a move, copy or assignment.
 */
#include "QvlDataTypes.h"
#include "QvlBinaryTypes.h"
#include "QvlNumericTypes.h"
#include "QvlStringTypes.h"

#include "ValueTestSupport.h"

#include <thread>

TEST(TypeRegistry, SharesOneObjectPerParameters) {
  // Pointer equality is the check here: a repeated request must return the very same object, while
  // a change of nullability or level must give another one. The last two lines reach those
  // variants from an existing descriptor and must land on the same shared objects.
  const auto* a = TQvlDataType::GetDataType(qctLongInt, true, 6);
  EXPECT_EQ(a, TQvlDataType::GetDataType(qctLongInt, true, 6));
  EXPECT_NE(a, TQvlDataType::GetDataType(qctLongInt, false, 6));
  EXPECT_NE(a, TQvlDataType::GetDataType(qctLongInt, true, 5));
  EXPECT_EQ(a->GetNullableType(false), TQvlDataType::GetDataType(qctLongInt, false, 6));
  EXPECT_EQ(a->GetLevelType(5), TQvlDataType::GetDataType(qctLongInt, true, 5));

  // The getter without a size answers null for these codes, so callers must test its result.
  // Strings, for instance, are requested with a length through GetStringType.
  for (int16_t code :
       {qctString, qctWideString, qctEnum, int16_t(14), int16_t(15), int16_t(23), qctFixedBytes})
    EXPECT_EQ(TQvlDataType::GetDataType(code, true, 6), nullptr) << code;
  EXPECT_EQ(TQvlDataType::GetNullType(6)->ColumnType(), qctNull);
  EXPECT_TRUE(TQvlDataType::GetNullType(6)->Nullable());
}

TEST(TypeRegistry, IsSafeFromSeveralThreads) {
  std::vector<const TQvlDataType*> seen(8);
  std::vector<std::thread> threads;
  // Each thread writes its own element, and the vector is never resized meanwhile, so the test
  // adds no race of its own. The threads ask for lengths 7000 to 7049 over and over. Each one ends
  // at k = 199, which is length 7049, so after the joins all eight pointers must match.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] {
      for (int k = 0; k < 200; ++k)
        seen[i] = TQvlDataType::GetStringType(qctString, true, 7000 + k % 50, "", 6);
    });
  for (auto& t : threads)
    t.join();
  for (auto* t : seen)
    EXPECT_EQ(t, seen[0]);
}

TEST(TypeRegistry, StringForms) {
  struct {
    int32_t Asked, Expected;
  } approx[] = {{3, 10}, {11, 20}, {101, 200}, {1001, 2000}, {10001, 32764}};
  // The approximate getter rounds a length up to a coarser step, so that 11 gives 20 and 101 gives
  // 200. Past 10000 it goes straight to 32764. The wide variant below stops at 16382, half of
  // that.
  for (auto c : approx) {
    auto* t = static_cast<const TQvlStringType*>(
        TQvlDataType::GetApproxStringType(qctString, true, c.Asked, "", 6));
    EXPECT_EQ(t->MaxLength(), c.Expected) << c.Asked;
  }
  auto* wideApprox = static_cast<const TQvlStringType*>(
      TQvlDataType::GetApproxStringType(qctWideString, true, 20000, "", 6));
  EXPECT_EQ(wideApprox->MaxLength(), 16382);

  // Field sizes back to maximum lengths.
  struct {
    int16_t Code;
    bool Nullable;
    int32_t Size, Length;
  } sizes[] = {{qctString, false, 21, 20},     {qctString, true, 22, 20},
               {qctString, false, 258, 256},   {qctString, true, 259, 256},
               {qctWideString, false, 42, 20}, {qctWideString, true, 43, 20}};
  // Overhead is taken off the field size before it becomes a length. At 20 characters it is one
  // byte (21 - 1), at 256 it is two (258 - 2), and a nullable field has one more. Wide strings
  // also halve the rest: (42 - 2) / 2 = 20.
  for (auto c : sizes) {
    auto* t = static_cast<const TQvlStringType*>(
        TQvlDataType::GetDataType(c.Code, c.Nullable, c.Size, 6));
    EXPECT_EQ(t->MaxLength(), c.Length) << c.Size;
  }

  const auto* memo = TQvlDataType::GetDataType(qctMemo, true, 6);
  auto* variable = static_cast<const TQvlStringType*>(TQvlDataType::GetVariableType(memo));
  EXPECT_EQ(variable->ColumnType(), qctString);
  EXPECT_EQ(variable->MaxLength(), TQvlStringType::Unbounded);
  // The mapping sets nullability as well as the code: a byte widens to a nullable 64-bit integer,
  // while an enum becomes a byte that is not nullable.
  EXPECT_EQ(TQvlDataType::GetQuorvelPLDataType(qctByte),
            TQvlDataType::GetDataType(qctInt64, true, 6));
  EXPECT_EQ(TQvlDataType::GetQuorvelPLDataType(qctEnum),
            TQvlDataType::GetDataType(qctByte, false, 6));
}

TEST(DataValue, OwnsItsBufferAndMoves) {
  const auto* t = TQvlDataType::GetStringType(qctString, true, 40, "", 6);
  TQvlDataValue a;
  t->SetAnsiString(a, "owned text");
  TQvlDataValue b(std::move(a));
  // The moved-from value must drop its type code, otherwise both values would claim the same
  // buffer.
  EXPECT_EQ(a.ColumnType, 0);
  EXPECT_EQ(t->GetAnsiString(b), "owned text");
  TQvlDataValue c;
  t->SetAnsiString(c, "replaced");
  c = std::move(b); // frees c's own buffer (sanitizers catch a leak or double free)
  EXPECT_EQ(t->GetAnsiString(c), "owned text");
  t->DoneValue(c);
  EXPECT_TRUE(TQvlDataType::IsEmpty(c));
}

TEST(DataValue, ReferencesPointIntoRecordBuffers) {
  const auto* t = TQvlDataType::GetDataType(qctInt16, true, 6);
  uint8_t record[8] = {0};
  TQvlDataValue v;
  // The value now points two bytes into the record, so writes through it land there and the record
  // must outlive it.
  t->SetReference(v, record + 2);
  EXPECT_TRUE(TQvlDataType::IsReferenceValue(v));
  EXPECT_TRUE(t->IsValueOfType(v));
  t->SetInteger(v, 0x0102);
  EXPECT_EQ(record[2], 1) << "indicator first at level 6";
  // The integer follows the indicator with its low byte first, so 0x0102 is stored as 02 01.
  EXPECT_EQ(record[3], 2);
  EXPECT_EQ(record[4], 1);
  TQvlDataValue copy;
  t->CopyTo(v, copy);
  EXPECT_TRUE(copy.IsReference());
  // CopyTo duplicated the reference and not the bytes, so a change in the record shows through the
  // copy: low byte 9 turns 0x0102 into 0x0109.
  record[3] = 9;
  EXPECT_EQ(t->GetInteger(copy), 0x0109);
}

TEST(DataValue, ClassLevelOperations) {
  const auto* i16 = TQvlDataType::GetDataType(qctInt16, false, 6);
  const auto* f = TQvlDataType::GetDataType(qctFloat, false, 6);
  const auto* date = TQvlDataType::GetDataType(qctDate, false, 6);
  const auto* guid = TQvlDataType::GetDataType(qctGuid, false, 6);
  TQvlDataValue a, b;
  i16->SetInteger(a, 5);
  f->SetDouble(b, 7.5);
  // The integer type cannot compare with a float: the float answers, mirrored.
  EXPECT_EQ(TQvlDataType::Compare(a, b, i16, f, 0), qcrLess);
  EXPECT_EQ(TQvlDataType::Compare(b, a, f, i16, 0), qcrGreater);

  TQvlDataValue d, g;
  date->SetDate(d, 545);
  ExpectEngineError([&] { TQvlDataType::Convert(d, g, date, guid, true); }, 44, {"Date->Guid"});

  TQvlDataValue z;
  // This type is not nullable, so the call falls back to the default, zero.
  TQvlDataType::SetNullOrDefault(i16, z);
  EXPECT_EQ(i16->GetInteger(z), 0);

  // A null type on one side: the other side's nullable variant.
  EXPECT_EQ(TQvlDataType::GetSuperType(TQvlDataType::GetNullType(6), i16),
            i16->GetNullableType(true));
  ExpectMessage<Exception>([&] { TQvlDataType::Calculate(dboPlus, d, g, z, date, guid, i16); },
                           "Cannot perform this operation on these data types.");

  TQvlDataValue s;
  // This form converts in place: b changes from float to string, and f must not be used to read it
  // afterwards.
  TQvlDataType::Convert(b, f, TQvlDataType::GetStringType(qctString, false, 10, "", 6), true);
  EXPECT_EQ(b.Code(), qctString);
  (void)s;
}

TEST(NullType, EveryValueIsNull) {
  const auto* n = TQvlDataType::GetNullType(6);
  TQvlDataValue v;
  n->SetNull(v);
  EXPECT_EQ(v.ColumnType, -1);
  EXPECT_TRUE(n->IsNull(v));
  EXPECT_TRUE(n->IsValueOfType(v));
  EXPECT_EQ(n->GetResultDataType(duoMinus), n);
  ExpectMessage<Exception>([&] { n->SetReference(v, nullptr); },
                           "Null type cannot be a reference.");
}

TEST(BinaryType, BytesNullAndCopies) {
  const auto* blob = TQvlDataType::GetDataType(qctBlob, true, 6);
  const auto* strict = TQvlDataType::GetDataType(qctBlob, false, 6);
  TQvlDataValue v;
  // The two pieces are joined in order, 3 + 5 = 8 bytes. Either piece may be null when its length
  // is zero.
  blob->SetBytes(v, "abc", "defgh", 3, 5);
  EXPECT_EQ(blob->GetAnsiString(v), "abcdefgh");
  EXPECT_EQ(blob->GetSize(v), 8);
  blob->SetBytes(v, "wxyz", nullptr, 4, 0);
  EXPECT_EQ(v.BinaryValue.BlobSize, 8) << "the buffer never shrinks";
  EXPECT_EQ(v.BinaryValue.BlobLength, 4);

  // Explicit lengths keep every byte, zeros included.
  blob->SetAnsiString(v, std::string("a\0b", 3));
  EXPECT_EQ(blob->GetAnsiString(v), std::string("a\0b", 3));

  TQvlDataValue copy;
  blob->Assign(copy, v, blob);
  // Assign must allocate a separate buffer, since a shared one would be released twice.
  EXPECT_NE(copy.BinaryValue.Blob, v.BinaryValue.Blob);
  EXPECT_EQ(blob->GetAnsiString(copy), blob->GetAnsiString(v));

  TQvlDataValue empty;
  // Zero bytes make a nullable blob null, whereas the strict type below refuses null with error
  // 47.
  blob->SetBytes(empty, nullptr, nullptr, 0, 0);
  EXPECT_TRUE(blob->IsNull(empty));
  ExpectEngineError([&] { strict->SetNull(empty); }, 47, {"LONGVARBINARY"});
  ExpectMessage<Exception>([&] { TQvlDataType::Compare(v, copy, blob, blob, 0); },
                           "Cannot compare these types");

  const auto* rel = TQvlDataType::GetDataType(qctRelation, true, 6);
  EXPECT_EQ(rel->GetDataSize(), 0);
  EXPECT_FALSE(rel->IsNull(v));
}

TEST(BinaryType, SetBytesFromItsOwnBuffer) {
  const auto* blob = TQvlDataType::GetDataType(qctBlob, true, 6);
  TQvlDataValue v;
  blob->SetBytes(v, "abcd", nullptr, 4, 0);
  // The buffer grows while its own bytes are the input.
  blob->SetBytes(v, v.BinaryValue.Blob, v.BinaryValue.Blob, 4, 4);
  // Eight bytes are needed where four were set, so the old contents must stay readable until both
  // pieces are copied.
  EXPECT_EQ(blob->GetAnsiString(v), "abcdabcd");
  // No growth, but the first part overwrites the second part's source.
  blob->SetBytes(v, "xy", v.BinaryValue.Blob, 2, 4);
  // Writing "xy" first and then reading the source would see "xycd" and produce "xyxycd".
  EXPECT_EQ(blob->GetAnsiString(v), "xyabcd");
  // Source and destination overlap here, three bytes moving down by two, so the copy must tolerate
  // overlap.
  blob->SetBytes(v, v.BinaryValue.Blob + 2, nullptr, 3, 0);
  EXPECT_EQ(blob->GetAnsiString(v), "abc");
}
