/*
 * Pins down how text types store, limit, compare and convert their values. A type comes from a
 * registry that returns the same object for the same request, and it works on values that either
 * own their bytes or refer to a field in a record. The long test at the end plays the types
 * against the separate field codecs, each side reading what the other wrote, over many field
 * sizes.
 */
#include "QvlStringTypes.h"
#include "AnsiCodePage.h"
#include "QvlColumnDefs.h"
#include "QvlNumericTypes.h"

#include "QvlFieldCodecs.h"
#include "ValueTestSupport.h"

namespace {
// Defaults to a nullable narrow text at level 6 with the default collation; the cast is unchecked,
// so code must name a text type.
const TQvlStringType* Str(int32_t length, bool nullable = true, int16_t level = 6,
                          int16_t code = qctString) {
  return static_cast<const TQvlStringType*>(
      TQvlDataType::GetStringType(code, nullable, length, "", level));
}
// Copies n raw bytes including indicator and length prefix, so n must not exceed what the value
// has stored.
std::vector<uint8_t> StoredBytes(const TQvlDataValue& v, size_t n) {
  return std::vector<uint8_t>(v.Ansi.YStr, v.Ansi.YStr + n);
}
} // namespace

TEST(StringType, StoredFormsPerLevel) {
  TQvlDataValue v5, v6;
  Str(20, true, 5)->SetAnsiString(v5, "ab");
  // One length byte, room for 20 characters and one indicator byte make 22.
  EXPECT_EQ(Str(20, true, 5)->GetDataSize(), 22);
  auto b5 = StoredBytes(v5, 22);
  EXPECT_EQ(b5[0], 2);
  EXPECT_EQ(b5[1], 'a');
  EXPECT_EQ(b5[21], 1) << "indicator after the room at level 5";
  Str(20, true, 6)->SetAnsiString(v6, "ab");
  // At level 6 the indicator 1 comes first, then the length 2, then the text.
  EXPECT_EQ(StoredBytes(v6, 4), Bytes({1, 2, 'a', 'b'}));

  // A length byte counts up to 255, so 300 characters need a two-byte length.
  EXPECT_EQ(Str(300)->SizeByteCount(), 2);
  EXPECT_EQ(Str(255)->SizeByteCount(), 1);
  const auto* memo = Str(0, true, 5, qctMemo);
  EXPECT_EQ(memo->SizeByteCount(), 4);
  // The 16-bit data size of an unbounded type has no use, but computing it must not
  // overflow (4 + 2^31 - 1 + 1, cut to 16 bits).
  EXPECT_EQ(memo->GetDataSize(), 4);
  TQvlDataValue m;
  memo->SetAnsiString(m, "x");
  EXPECT_EQ(StoredBytes(m, 6), Bytes({1, 1, 0, 0, 0, 'x'})) << "front indicator even at level 5";

  TQvlDataValue cut;
  Str(4)->SetAnsiString(cut, "abcdef");
  EXPECT_EQ(Str(4)->GetAnsiString(cut), "abcd");
  EXPECT_EQ(Str(4)->GetLength(cut), 4);

  TQvlDataValue max;
  Str(4)->GetMaximum(max);
  // Built with a count because the literal "\0" alone would convert to an empty string.
  EXPECT_EQ(Str(4)->GetAnsiString(max), std::string(1, '\0'));
}

TEST(StringType, LimitsCollationsAndNulls) {
  // The limits keep a field within 32767 bytes: 16382 * 2 + 2 for the length + 1 for the
  // indicator, and 32764 + 2 + 1 for narrow text. The error's arguments are the length asked for
  // and the allowed range.
  ExpectEngineError([] { Str(16383, true, 6, qctWideString); }, 189, {16383, 1, 16382});
  ExpectEngineError([] { Str(32765); }, 189, {32765, 1, 32764});
  ExpectEngineError([] { TQvlDataType::GetStringType(qctString, true, 10, "Klingon", 6); }, 138,
                    {"Klingon"});
  EXPECT_EQ(TQvlDataType::GetStringType(qctString, true, 10, "German_CI", 6)->GetSqlName(),
            "VARCHAR(10) COLLATE German_CI");

  TQvlDataValue v, i;
  // A null pointer gives an empty text, not NULL; that takes a call of SetNull.
  Str(10)->ConvertFromString(v, nullptr);
  EXPECT_FALSE(Str(10)->IsNull(v));
  EXPECT_EQ(Str(10)->GetAnsiString(v), "");
  Str(10)->SetNull(v);
  EXPECT_TRUE(Str(10)->IsNull(v));
  ExpectEngineError([&] { Str(10, false)->SetNull(v); }, 47, {"VARCHAR(10)"});
}

// A text type asked for again is the same type, whatever was asked in between: lengths
// that share a remembered answer (5, 13 and 21 do), both nullabilities, narrow and wide,
// and a named collation beside the default one.
TEST(StringType, EachLengthAndCollationKeepsItsOwnType) {
  struct TAsk {
    int16_t Code;
    bool Nullable;
    int32_t Length;
    const char* Collation;
  };
  const TAsk asks[] = {{qctString, true, 5, ""},          {qctString, true, 13, ""},
                       {qctString, false, 5, ""},         {qctWideString, true, 5, ""},
                       {qctString, true, 21, ""},         {qctString, true, 5, "German_CI"},
                       {qctMemo, true, 0, ""},            {qctString, true, 0, ""}};
  std::vector<const TQvlDataType*> first;
  for (const TAsk& a : asks) {
    const auto* type = dynamic_cast<const TQvlStringType*>(
        TQvlDataType::GetStringType(a.Code, a.Nullable, a.Length, a.Collation, 6));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->ColumnType(), a.Code);
    EXPECT_EQ(type->Nullable(), a.Nullable);
    EXPECT_EQ(type->CollationName(), a.Collation);
    // A length of 0 is not a limit: a memo made with it still holds text.
    if (a.Length > 0 && a.Code != qctMemo) {
      EXPECT_EQ(type->MaxLength(), a.Length);
    }
    first.push_back(type);
  }
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(asks); ++i) {
      // Asks in reverse order, so that types are looked up after other neighbours than the first
      // time; the same pointer must come back.
      const TAsk& a = asks[std::size(asks) - 1 - i];
      EXPECT_EQ(TQvlDataType::GetStringType(a.Code, a.Nullable, a.Length, a.Collation, 6),
                first[std::size(asks) - 1 - i])
          << a.Length << " " << a.Collation;
    }
  // Compared with entry 0, entry 1 differs in length, 2 in nullability, 3 in character width and 5
  // in collation.
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[0], first[2]);
  EXPECT_NE(first[0], first[3]);
  EXPECT_NE(first[0], first[5]);
}

TEST(StringType, ConcatenationComparisonAndCase) {
  const auto* s20000 = Str(20000);
  const auto* result = TQvlDataType::GetResultDataType(dboPlus, s20000, s20000);
  // 20000 + 20000 would be 40000, so the result type stops at the longest narrow text and the sum
  // loses its last 7236 characters.
  EXPECT_EQ(static_cast<const TQvlStringType*>(result)->MaxLength(), 32764);
  TQvlDataValue a, b, r;
  s20000->SetAnsiString(a, std::string(20000, 'a'));
  s20000->SetAnsiString(b, std::string(20000, 'b'));
  TQvlDataType::Calculate(dboPlus, a, b, r, s20000, s20000, result);
  EXPECT_EQ(result->GetAnsiString(r).size(), 32764u);

  // The result may be one of the operands.
  const auto* s10 = Str(10);
  TQvlDataValue x, y;
  s10->SetAnsiString(x, "ab");
  s10->SetAnsiString(y, "cd");
  // x is read as a text of 10 and written as one of 20, so its old bytes must be used before the
  // result replaces them.
  TQvlDataType::Calculate(dboPlus, x, y, x, s10, s10, Str(20));
  EXPECT_EQ(Str(20)->GetAnsiString(x), "abcd");

  // Wide plus ANSI gives a wide text.
  const auto* w = Str(5, true, 6, qctWideString);
  TQvlDataValue wv, wr;
  w->SetWideString(wv, u"\u0151z");
  const auto* wideResult = TQvlDataType::GetResultDataType(dboPlus, s10, w);
  ASSERT_EQ(wideResult->ColumnType(), qctWideString);
  TQvlDataType::Calculate(dboPlus, y, wv, wr, s10, w, wideResult);
  EXPECT_EQ(wideResult->GetWideString(wr), u"cd\u0151z");

  // The engine collation's name makes it ligature and accent sensitive; case still folds.
  TQvlDataValue p, q;
  // The literal is split because a hex escape takes in every hex digit that follows: \xdfe would
  // be read as one character.
  s10->SetAnsiString(p, "Stra\xdf"
                        "e");
  s10->SetAnsiString(q, "STRASSE");
  EXPECT_NE(TQvlDataType::Compare(p, q, s10, s10, 0), qcrEqual);
  s10->SetAnsiString(p, "strasse");
  EXPECT_EQ(TQvlDataType::Compare(p, q, s10, s10, 0), qcrEqual);
  s10->SetAnsiString(p, "Muller");
  s10->SetAnsiString(q, "M\xfcller");
  EXPECT_EQ(TQvlDataType::Compare(p, q, s10, s10, 0), qcrLess);

  TQvlDataValue up;
  s10->CalculateWith(duoStringUpper, up, p, s10);
  EXPECT_EQ(s10->GetAnsiString(up), "MULLER");

  TQvlDataValue pat;
  s10->SetAnsiString(pat, "M*r");
  EXPECT_TRUE(s10->Matches(p, pat, s10, 0, '*', '?'));
  // The third character must be x, but Muller has an l there.
  s10->SetAnsiString(pat, "M?x*");
  EXPECT_FALSE(s10->Matches(p, pat, s10, 0, '*', '?'));
}

TEST(StringType, ReferencesWriteIntoTheRecordField) {
  const auto* s = Str(5, true, 6);
  uint8_t record[10] = {0};
  TQvlDataValue ref;
  s->SetReference(ref, record + 1);
  s->SetAnsiString(ref, "abcdefg");
  // Seven bytes are written: indicator, length 5 and five characters; f and g are cut off to keep
  // to the field.
  EXPECT_EQ(std::vector<uint8_t>(record + 1, record + 8), Bytes({1, 5, 'a', 'b', 'c', 'd', 'e'}));
  TQvlDataValue copy;
  // Assign copies the bytes, so the copy no longer depends on the record.
  s->Assign(copy, ref, s);
  EXPECT_FALSE(copy.IsReference());
  EXPECT_EQ(s->GetAnsiString(copy), "abcde");
}

TEST(CharType, OneCharacterWithIndicator) {
  const auto* c = TQvlDataType::GetDataType(qctChar, true, 6);
  const auto* strict = TQvlDataType::GetDataType(qctChar, false, 6);
  EXPECT_EQ(c->GetSqlName(), "CHAR(1)");
  EXPECT_EQ(strict->GetSqlName(), "CHAR(1) NOT NULL");
  TQvlDataValue v;
  c->SetAnsiString(v, "XY");
  EXPECT_EQ(c->GetAnsiString(v), "X");
  EXPECT_EQ(v.Bytes[1], 1);
  const WideString two = u"XY";
  // Conversion from text refuses a second character, which SetAnsiString above just drops.
  ExpectMessage<EConvertError>([&] { c->ConvertFromString(v, &two); }, "String too long");
  strict->GetMaximum(v);
  // char may be signed, where 254 would read as -2, hence the cast.
  EXPECT_EQ(uint8_t(strict->GetAnsiString(v)[0]), 254);
}

TEST(CharType, CopyIntoARecordWritesExactlyTheField) {
  for (bool nullable : {false, true}) {
    const auto* c = TQvlDataType::GetDataType(qctChar, nullable, 6);
    // 1 byte, or 2 with the indicator; the filler from there on must survive the copy.
    const int size = c->GetDataSize();
    TQvlDataValue v;
    c->SetAnsiString(v, "Q");
    uint8_t record[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    TQvlDataValue field;
    c->SetReference(field, record);
    c->CopyTo(v, field);
    EXPECT_EQ(record[0], 'Q');
    if (nullable) {
      EXPECT_EQ(record[1], 1);
    }
    for (int i = size; i < 4; ++i)
      EXPECT_EQ(record[i], 0xEE) << "byte " << i << " belongs to the next field";
  }
}

// Every small field size the record layout allows: the type the registry gives for the
// size reads what the field codecs wrote and writes what they read, never touching a byte
// outside the field, and a column of that type has exactly that size.
TEST(StringType, FieldSizeTypesAgreeWithTheCodecs) {
  constexpr int32_t Guard = 2;
  std::vector<int32_t> sizes;
  // The unbroken range covers the change from one to two length bytes; the list below adds sizes
  // around 512 and at the upper limit.
  for (int32_t size = 1; size <= 300; ++size)
    sizes.push_back(size);
  for (int32_t size : {511, 512, 513, 32765, 32766, 32767})
    sizes.push_back(size);
  for (int16_t code : {qctString, qctWideString})
    for (bool nullable : {false, true})
      for (int16_t level : {5, 6})
        for (int32_t size : sizes) {
          const int32_t payload = size - (nullable ? 1 : 0);
          const bool wide = code == qctWideString;
          // A narrow payload of 1 is a bare character with no length. A payload of 256 holds 1 +
          // 255, one of 257 holds 2 + 255, and a wide payload of 9 holds 2 + 3 * 2 with one byte
          // unused.
          const int32_t chars = !wide && payload == 1 ? 1
                                : wide                ? (payload - 2) / 2
                                : payload <= 256      ? payload - 1
                                                      : payload - 2;
          const std::string what = std::string(wide ? "WideString" : "String") +
                                   (nullable ? " nullable" : "") + " level " +
                                   std::to_string(level) + " size " + std::to_string(size);
          const int32_t limit = wide ? 16382 : 32764;
          // Without an indicator, a narrow size of 32767 would give 32765 characters and is
          // refused; with one it gives 32764 and passes.
          if (payload < (wide ? 2 : 1) || chars > limit) { // not even the length prefix fits
            EXPECT_THROW(TQvlDataType::GetDataType(code, nullable, size, level), EQvlEngine)
                << what;
            continue;
          }
          const auto* t = static_cast<const TQvlStringType*>(
              TQvlDataType::GetDataType(code, nullable, size, level));
          ASSERT_NE(t, nullptr) << what;
          ASSERT_EQ(t->MaxLength(), chars) << what;
          // Two sizes can share a character count, as payloads 256 and 257 do with 255, yet each
          // type must report its own size.
          ASSERT_EQ(t->GetDataSize(), size) << what;
          EXPECT_EQ(TQvlStringType::CalcMaxLength(code, nullable, level, size), chars) << what;
          EXPECT_EQ(TQvlDataType::GetDataType(code, nullable, size, level), t) << what;
          EXPECT_EQ(TQvlColumnDef::CreateColumnDef("C", t, 0)->Size, size) << what;

          std::u16string text;
          // Three characters beyond the limit, so the last length below tests cutting.
          for (int32_t i = 0; i < chars + 3; ++i)
            text += static_cast<char16_t>(u'a' + i % 26);
          for (size_t length : {size_t(0), size_t(1), size_t(chars), text.size()})
            for (bool isNull : {false, true}) {
              if (isNull && !nullable) continue;
              const std::u16string value = text.substr(0, length);
              const std::u16string stored = value.substr(0, size_t(chars));
              const std::string ansi = WideToAnsi(value);

              // The codecs write, the type reads.
              std::vector<uint8_t> record(size_t(size + 2 * Guard), 0xEE);
              if (wide)
                SetWideStrField(record.data(), Guard, size, isNull, value.data(),
                                int32_t(value.size()), level, nullable);
              else
                SetAnsiStrField(record.data(), Guard, size, isNull, ansi.data(),
                                int32_t(ansi.size()), level, nullable);
              TQvlDataValue field;
              t->SetReference(field, record.data() + Guard);
              ASSERT_EQ(t->IsNull(field), isNull) << what;
              if (!isNull) {
                ASSERT_EQ(t->GetWideString(field), stored) << what << " length " << length;
                ASSERT_EQ(t->GetLength(field), int32_t(stored.size())) << what;
              }

              // The type writes, the codecs read; the guards stay.
              std::vector<uint8_t> written(record.size(), 0xEE);
              TQvlDataValue target;
              t->SetReference(target, written.data() + Guard);
              if (isNull)
                t->SetNull(target);
              else
                t->SetWideString(target, value);
              EXPECT_EQ(written[0], 0xEE) << what;
              EXPECT_EQ(written[Guard - 1], 0xEE) << what;
              // Index size + Guard is the first byte behind the field: for size 22 that is 24,
              // with the field in 2 to 23.
              EXPECT_EQ(written[size_t(size + Guard)], 0xEE) << what;
              if (wide) {
                WideString back;
                // The getters return false for a NULL field, hence the comparison with !isNull;
                // back is looked at only when there is a text.
                ASSERT_EQ(GetWideStrField(written.data(), Guard, size, level, nullable, back),
                          !isNull)
                    << what;
                if (!isNull) {
                  ASSERT_EQ(back, stored) << what << " length " << length;
                }
              } else {
                AnsiString back;
                ASSERT_EQ(GetAnsiStrField(written.data(), Guard, size, level, nullable, back),
                          !isNull)
                    << what;
                if (!isNull) {
                  ASSERT_EQ(back, WideToAnsi(stored)) << what << " length " << length;
                }
              }
            }
        }
}
