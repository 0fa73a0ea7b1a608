/*
 * Builds index keys from records and checks how they order, then checks index definitions and the
 * file and index names of each level. Most key tests take one path: a field setter fills a zeroed
 * record, CalcIndexInfoH turns it into a record number followed by key parts, and IndexLess
 * compares two such keys through a TQvlKeyOrder that points at the columns. The record number
 * decides only between equal keys, so the tests set it against the expected order to show which
 * part decided. IndexLess reports such ties by clearing its unique flag, which therefore has to be
 * true before the call. The naming tests need no such setup and compare results with literals.
 */
#include "QvlIndexKeys.h"
#include "QvlColumnDefs.h"
#include "QvlDataTypes.h"
#include "QvlFieldCodecs.h"
#include "QvlStringTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

// One column of a type at level 6, nullable, and a way to fill its field.
struct KeyCase {
  // Shown by SCOPED_TRACE, so a failure in the shared loop names its column type.
  const char* what;
  int16_t type;
  // The field always starts at offset 0 of the record, because the column under test is the only
  // one. nb tells the setter whether a null byte precedes the value.
  std::function<void(uint8_t* field, int32_t size, bool nb, int v)> set; // v 0 smaller, 1 larger
};

// Gives string types 12 characters and the enum three values, so a test names only the type code.
// The level matters as much as the type, because field and key layouts depend on it.
const TQvlDataType* TypeOf(int16_t type, bool nullable, int16_t level = 6,
                           const std::string& collation = "Quorvel") {
  switch (type) {
  case qctString:
  case qctWideString:
    return TQvlDataType::GetStringType(type, nullable, 12, collation, level);
  case qctFloat:
    return TQvlDataType::GetFloatType(type, nullable, 2, level);
  case qctDate:
  case qctTime:
  case qctDateTime:
    return TQvlDataType::GetDateTimeType(type, nullable, 3, nullable, level);
  case qctEnum:
    return TQvlDataType::GetEnumType(nullable, false, "a\nb\nc", '\n', '"', level);
  default:
    return TQvlDataType::GetDataType(type, nullable, level);
  }
}

// Holds the columns, the definition and the key order of an index over one nullable column. Order
// points at the Columns member of the same object, so a copied or moved instance would still refer
// to the old one.
struct OneColumnIndex {
  OneColumnIndex(int16_t type, bool descending = false, int16_t level = 6,
                 const std::string& collation = "Quorvel")
      : Level(level) {
    const TQvlDataType* t = TypeOf(type, true, level, collation);
    auto def = (type == qctString || type == qctWideString)
                   ? TQvlColumnDef::CreateStringColumnDef("C", t, collation, qcoNullable)
                   : TQvlColumnDef::CreateColumnDef("C", t, qcoNullable);
    Columns.Add(std::move(def));
    // def gave up its column in the move above, so the pointer is fetched back from the
    // collection. GetColumnDef counts from 0, while AddLevel below counts columns from 1.
    Column = Columns.GetColumnDef(0);
    Def.AddLevel(uint8_t(type), 1, Column->Size, descending);
    // The only key part is the whole column, so the key size equals the column size.
    Def.SetSize(Column->Size);
    Order.Columns = &Columns;
    Order.Level = level;
  }
  // The key of a record whose field set fills.
  std::vector<uint8_t> Key(const std::function<void(uint8_t*, int32_t)>& set, int32_t recNo) {
    // Zeroed first, so that bytes the setter leaves alone are the same in each record.
    std::vector<uint8_t> record(size_t(Columns.RecordSize()), 0);
    set(record.data(), Column->Size);
    TQvlLongIndexInfo info;
    const int32_t size = CalcIndexInfoH(record.data(), Def, recNo, info, Columns, Level);
    std::vector<uint8_t> key(static_cast<size_t>(size));
    std::memcpy(key.data(), &info, size_t(size));
    // CalcIndexInfoH returns the bytes used, which may be fewer than the full size when text is
    // short. Padding with zeros lets a comparison read up to the full key size inside the vector.
    key.resize(size_t(IndexInfoSize(Def, Level)), 0);
    return key;
  }
  bool Less(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, bool& unique) {
    // Reset here for each comparison, so a false value afterwards was set by this call and not
    // left over from an earlier one.
    unique = true;
    return IndexLess(a.data(), b.data(), unique, 0, Def, Order);
  }
  int16_t Level;
  TQvlColumnDefs Columns;
  TQvlColumnDef* Column;
  TQvlSortDef Def{"I"};
  TQvlKeyOrder Order;
};

TEST(IndexKeys, EveryKeyColumnTypeOrdersItsValues) {
  // The setters below use this without capturing it, which works because it is a constant
  // initialised from a literal and only its value is read.
  const int16_t L = 6;
  const KeyCase cases[] = {
      {"Char", qctChar,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetCharField(f, 0, s, false, char('a' + v), L, nb);
       }},
      {"String", qctString,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetAnsiStrField(f, 0, s, false, v ? "abd" : "abc", 3, L, nb);
       }},
      {"String prefix", qctString,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // The same literal with length 3 or 4 gives "abc" and "abcd": the shorter text is a
         // prefix of the longer and must come first.
         SetAnsiStrField(f, 0, s, false, "abcd", v ? 4 : 3, L, nb);
       }},
      {"Int16", qctInt16,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // A negative against a positive number. Compared as unsigned, -300 would be 65236 and
         // come after 5.
         SetInt16Field(f, 0, s, false, v ? 5 : -300, L, nb);
       }},
      {"Float", qctFloat,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetDoubleField(f, 0, s, false, v ? 0.5 : -2.25, L, nb);
       }},
      {"Byte", qctByte,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // 200 does not fit a signed byte, where it would read as -56 and come before 7.
         SetByteField(f, 0, s, false, v ? 200 : 7, L, nb);
       }},
      {"Boolean", qctBoolean,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetByteField(f, 0, s, false, v ? 2 : 1, L, nb);
       }},
      {"Date", qctDate,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // The smaller date has the larger low part, 400 against 33, so the multiple of 512 has to
         // weigh more: 1023888 comes before 1036321.
         SetInt32Field(f, 0, s, false, v ? 2024 * 512 + 33 : 1999 * 512 + 400, L, nb);
       }},
      {"Enum", qctEnum,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetByteField(f, 0, s, false, v ? 3 : 1, L, nb);
       }},
      {"RecordId", qctRecordId,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetInt32Field(f, 0, s, false, v ? 70000 : 9, L, nb);
       }},
      {"Link", qctLink,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetInt32Field(f, 0, s, false, v ? 12 : 11, L, nb);
       }},
      {"Time", qctTime,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetTimeField(f, 0, s, false, v ? 36000000000LL : 600000000LL, L, nb);
       }},
      {"LongInt", qctLongInt,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetInt32Field(f, 0, s, false, v ? 1 : -1, L, nb);
       }},
      {"DateTime", qctDateTime,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // Both stamps share the first part, so only the second, 999 against 1000, can decide.
         TQvlTimeStamp t{2020 * 512 + 37, v ? 1000 : 999};
         SetTimeStampField(f, 0, s, false, t, L, nb);
       }},
      {"WideString", qctWideString,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         SetWideStrField(f, 0, s, false, v ? u"xz" : u"xy", 2, L, nb);
       }},
      {"Int64", qctInt64,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         // The values differ across the 32-bit boundary. The low half of the larger one is 0, so
         // comparing low halves as unsigned numbers would turn the order round.
         SetInt64Field(f, 0, s, false, v ? 0x100000000LL : 0xFFFFFFFFLL, L, nb);
       }},
      {"Guid", qctGuid,
       [](uint8_t* f, int32_t s, bool nb, int v) {
         TGUID g;
         g.D1 = v ? 2 : 1;
         SetGuidField(f, 0, s, false, g, L, nb);
       }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.what);
    OneColumnIndex up(c.type), down(c.type, true);
    // Asked of the column and not assumed, so that setter and key builder agree on where the value
    // starts.
    const bool nb = up.Column->HasNullByte();
    auto small = [&](uint8_t* f, int32_t s) { c.set(f, s, nb, 0); };
    auto large = [&](uint8_t* f, int32_t s) { c.set(f, s, nb, 1); };
    bool unique;
    // The smaller value first even with the larger record number; descending turns it.
    EXPECT_TRUE(up.Less(up.Key(small, 9), up.Key(large, 1), unique));
    EXPECT_FALSE(up.Less(up.Key(large, 1), up.Key(small, 9), unique));
    // The record numbers differ, but the column values already decided, so the flag stays true.
    EXPECT_TRUE(unique);
    EXPECT_TRUE(down.Less(down.Key(large, 9), down.Key(small, 1), unique));
    // Equal values order by record number and clear the unique flag.
    EXPECT_TRUE(up.Less(up.Key(small, 1), up.Key(small, 2), unique));
    EXPECT_FALSE(unique);
    // IsSameIndexKey looks at the key parts alone: records 1 and 2 with the same value count as
    // the same key, although IndexLess orders one before the other.
    EXPECT_TRUE(IsSameIndexKey(up.Key(small, 1).data(), up.Key(small, 2).data(), up.Def, up.Order));
  }
}

TEST(IndexKeys, NullsComeFirstFromLevelFourOn) {
  for (int16_t level : {4, 5, 6}) {
    SCOPED_TRACE(level);
    OneColumnIndex index(qctInt16, false, level);
    auto null = [&](uint8_t* f, int32_t s) { SetFieldNull(f, 0, s, level, true, qctInt16); };
    // The lowest 16-bit value, so no number can sort below it. A null that still comes first, and
    // with the larger record number, must have been placed by its indicator.
    auto minimum = [&](uint8_t* f, int32_t s) {
      SetInt16Field(f, 0, s, false, -32768, level, true);
    };
    bool unique;
    EXPECT_TRUE(index.Less(index.Key(null, 5), index.Key(minimum, 1), unique));
    EXPECT_FALSE(index.Less(index.Key(minimum, 1), index.Key(null, 5), unique));
    // Two nulls are equal to each other, so they fall back to the record number and clear the flag
    // like any other tie.
    EXPECT_TRUE(index.Less(index.Key(null, 1), index.Key(null, 2), unique));
    EXPECT_FALSE(unique);
  }
  // Below level 4 a null field compares by its (zero) value, and the key keeps no
  // indicator: null and zero tie on the record number.
  OneColumnIndex old(qctInt16, false, 3);
  auto null = [&](uint8_t* f, int32_t s) { SetFieldNull(f, 0, s, 3, true, qctInt16); };
  auto zero = [&](uint8_t* f, int32_t s) { SetInt16Field(f, 0, s, false, 0, 3, true); };
  auto minus = [&](uint8_t* f, int32_t s) { SetInt16Field(f, 0, s, false, -1, 3, true); };
  bool unique;
  // From level 4 on the null would come first. Here it counts as 0, so -1 precedes it despite the
  // larger record number.
  EXPECT_TRUE(old.Less(old.Key(minus, 5), old.Key(null, 1), unique));
  // Null and zero are equal at this level, so record 5 is not before record 1. The cleared flag on
  // the next line confirms that the record number decided.
  EXPECT_FALSE(old.Less(old.Key(null, 5), old.Key(zero, 1), unique));
  EXPECT_FALSE(unique);
}

TEST(IndexKeys, TextOrderFollowsTheColumnCollation) {
  // "\xC4" is A with diaeresis in the ANSI code page.
  auto a = [](int16_t level) {
    // Returns a setter that keeps its own copy of the level, because it is called after the outer
    // lambda has returned.
    return [level](uint8_t* f, int32_t s) {
      SetAnsiStrField(f, 0, s, false, "\xC4z", 2, level, true);
    };
  };
  auto b = [](int16_t level) {
    return
        [level](uint8_t* f, int32_t s) { SetAnsiStrField(f, 0, s, false, "Bz", 2, level, true); };
  };
  bool unique;
  OneColumnIndex german(qctString, false, 6, "German");
  // By byte value 0xC4 is above 'B' (0x42), and the record numbers 2 and 1 also speak against this
  // order. Only the collation can put the accented A first.
  EXPECT_TRUE(german.Less(german.Key(a(6), 2), german.Key(b(6), 1), unique));
  // Case is ignored unless the collation asks for it: equal keys tie on the record number.
  OneColumnIndex engine(qctString, false, 6, "Quorvel");
  auto lower = [](uint8_t* f, int32_t s) { SetAnsiStrField(f, 0, s, false, "abc", 3, 6, true); };
  auto upper = [](uint8_t* f, int32_t s) { SetAnsiStrField(f, 0, s, false, "ABC", 3, 6, true); };
  // Upper and lower case are tried with the record numbers both ways round. Record 1 wins each
  // time, so the case of the letters has no influence.
  EXPECT_TRUE(engine.Less(engine.Key(upper, 1), engine.Key(lower, 2), unique));
  EXPECT_TRUE(engine.Less(engine.Key(lower, 1), engine.Key(upper, 2), unique));
  EXPECT_FALSE(unique);
  OneColumnIndex sensitive(qctString, false, 6, "German_CS");
  // A case-sensitive collation tells them apart: the record numbers do not decide.
  EXPECT_EQ(sensitive.Less(sensitive.Key(upper, 1), sensitive.Key(lower, 2), unique),
            sensitive.Less(sensitive.Key(upper, 2), sensitive.Key(lower, 1), unique));
  EXPECT_TRUE(unique);
}

TEST(IndexKeys, VariableSizeKeysKeepOnlyTheUsedCharacters) {
  TQvlColumnDefs columns;
  columns.Add(TQvlColumnDef::CreateStringColumnDef(
      "Name", TQvlDataType::GetStringType(qctString, true, 30, "Quorvel", 6), "Quorvel",
      qcoNullable));
  columns.Add("N", TQvlDataType::GetDataType(qctLongInt, false, 6), 0);
  TQvlSortDef def("I");
  // The minus sign makes the first level descending, and ":10" asks for a size that the
  // whole-number column overrules.
  ASSERT_EQ(BuildFieldListDefinition("-Name,N:10", columns, 6, false, def), 0);
  EXPECT_EQ(def.LevelCount, 2);
  // Items counts from 1, so this is the Name level.
  EXPECT_TRUE(def.Items[1].Descending);
  EXPECT_EQ(def.Items[2].Size, 4); // the column's size, not the one written
  EXPECT_TRUE(def.IsVarSize);
  std::vector<uint8_t> record(size_t(columns.RecordSize()), 0);
  SetAnsiStrField(record.data(), 0, columns.GetColumnDef(0)->Size, false, "ab", 2, 6, true);
  SetInt32Field(record.data(), columns.GetColumnDef(1)->Position, 4, false, 77, 6, false);
  TQvlLongIndexInfo info;
  // record number, null byte 1, length 2, "ab", then N
  EXPECT_EQ(CalcIndexInfoH(record.data(), def, 3, info, columns, 6), 4 + 1 + 1 + 2 + 4);
  EXPECT_EQ(info.DateiVerweis, 3);
  // Compares what follows the record number: indicator 1, length 2, two characters and 77 (0x4D)
  // as four little-endian bytes, 8 in all. The literal is split after \x02 because 'a' and 'b' are
  // hex digits and would be read as part of the escape.
  EXPECT_EQ(std::memcmp(info.Key,
                        "\x01\x02"
                        "ab"
                        "\x4D\0\0\0",
                        8),
            0);
}

TEST(IndexKeys, WholeNumberPartsOrderLikeTheirValues) {
  // Keys of numbers without a null indicator, a descending part among them, and a text part
  // after them: the order is that of the values, level by level, then the record number;
  // with the columns' settings read once (Refresh) and without.
  TQvlColumnDefs columns;
  columns.Add("A", TQvlDataType::GetDataType(qctLongInt, false, 6), 0);
  columns.Add("B", TQvlDataType::GetDataType(qctLongInt, false, 6), 0);
  columns.Add(TQvlColumnDef::CreateStringColumnDef(
      "T", TQvlDataType::GetStringType(qctString, true, 8, "Quorvel", 6), "Quorvel", qcoNullable));
  // The extremes and both signs catch unsigned or overflowing comparisons. 256 and 65536 have a
  // zero lowest byte, so comparing the stored little-endian bytes from the front would put them
  // before 1.
  const int32_t values[] = {INT32_MIN, -70000, -1, 0, 1, 256, 65536, INT32_MAX};
  for (const char* spec : {"A,-B", "-A,B,T"}) {
    for (bool refreshed : {false, true}) {
      SCOPED_TRACE(std::string(spec) + (refreshed ? " refreshed" : ""));
      TQvlSortDef def("I");
      ASSERT_EQ(BuildFieldListDefinition(spec, columns, 6, false, def), 0);
      TQvlKeyOrder order;
      order.Columns = &columns;
      // Refresh reads the settings through Columns, so the pointer has to be set first.
      if (refreshed) order.Refresh();
      // Each of the two specifications has exactly one of A and B descending, so A's direction
      // also tells B's.
      const bool aDown = spec[0] == '-';
      struct Row {
        int32_t a, b, recNo;
        std::vector<uint8_t> key;
      };
      std::vector<Row> rows;
      int32_t recNo = 0;
      for (int32_t a : values)
        for (int32_t b : {INT32_MIN, -5, 0, 5, INT32_MAX}) {
          std::vector<uint8_t> record(size_t(columns.RecordSize()), 0);
          SetInt32Field(record.data(), columns.GetColumnDef(0)->Position, 4, false, a, 6, false);
          SetInt32Field(record.data(), columns.GetColumnDef(1)->Position, 4, false, b, 6, false);
          // The text is the same in each row, so T never decides. It is there to put a text part
          // behind the numbers in the second specification.
          SetAnsiStrField(record.data(), columns.GetColumnDef(2)->Position,
                          columns.GetColumnDef(2)->Size, false, "x", 1, 6, true);
          TQvlLongIndexInfo info;
          // Record numbers run against the values: they decide only between equal keys.
          const int32_t size = CalcIndexInfoH(record.data(), def, 1000 - recNo++, info, columns, 6);
          std::vector<uint8_t> key(size_t(IndexInfoSize(def, 6)), 0);
          std::memcpy(key.data(), &info, size_t(size));
          // recNo was already increased above, so adding 1 gives back the number in the key. The
          // first row is built with 1000 - 0, recNo becomes 1, and 1000 - 1 + 1 stores 1000 again.
          rows.push_back({a, b, 1000 - recNo + 1, key});
        }
      // States the wanted order on the plain values, independent of the key bytes: A first, then B
      // the other way round, then the ascending record number.
      auto expected = [&](const Row& x, const Row& y) {
        if (x.a != y.a) return aDown ? x.a > y.a : x.a < y.a;
        if (x.b != y.b) return aDown ? x.b < y.b : x.b > y.b;
        return x.recNo < y.recNo;
      };
      for (const Row& x : rows)
        for (const Row& y : rows) {
          bool unique = true;
          ASSERT_EQ(IndexLess(x.key.data(), y.key.data(), unique, 0, def, order), expected(x, y))
              << x.a << "," << x.b << " against " << y.a << "," << y.b;
          // Each pair of a and b occurs once, so the flag is cleared only when a row meets itself.
          // IndexLess must then also answer false.
          EXPECT_EQ(unique, x.a != y.a || x.b != y.b);
        }
    }
  }
}

// Whole-number parts (numbers, dates, links) compare in place once the key order holds its
// columns' settings; the answers must be those of the general comparison for every pair:
// nulls, signs, the second level deciding, a descending level, with and without indicator.
TEST(IndexKeys, WholeNumberKeysCompareAsTheGeneralComparisonDoes) {
  TQvlColumnDefs columns;
  columns.Add("N", TQvlDataType::GetDataType(qctLongInt, true, 6), qcoNullable);
  columns.Add("D", TQvlDataType::GetDateTimeType(qctDate, true, 3, true, 6), qcoNullable);
  columns.Add("R", TQvlDataType::GetDataType(qctLongInt, false, 6), 0);
  const TQvlColumnDef* n = columns.GetColumnDef(0);
  const TQvlColumnDef* d = columns.GetColumnDef(1);
  const TQvlColumnDef* r = columns.GetColumnDef(2);
  // These two checks keep the test meaningful: N has to carry a null indicator and R must not, or
  // one of the two layouts would go untested.
  ASSERT_TRUE(n->HasNullByte());
  ASSERT_FALSE(r->HasNullByte());
  struct Row {
    std::optional<int32_t> N, D;
    int32_t R;
  };
  // Neighbouring rows share a null, -7 or 0 in N, so that D has to decide between them. The lowest
  // number is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit int literal.
  const Row rows[] = {{std::nullopt, 5, 1},  {std::nullopt, std::nullopt, 2}, {-7, 5, 3},
                      {-7, std::nullopt, 4}, {0, 1, -2147483647 - 1},         {0, 2, 2147483647},
                      {2147483647, 0, 0},    {-2147483647 - 1, -3, 9}};
  for (const char* text : {"N,D", "-N,D", "R,-D", "D,R,N"}) {
    SCOPED_TRACE(text);
    TQvlSortDef def("I");
    ASSERT_EQ(BuildFieldListDefinition(text, columns, 6, false, def), 0);
    // With whole-number parts only, the key must have a fixed size, which is the kind of key
    // compared here.
    ASSERT_FALSE(def.IsVarSize);
    std::vector<std::vector<uint8_t>> keys;
    for (size_t i = 0; i < std::size(rows); ++i) {
      std::vector<uint8_t> record(size_t(columns.RecordSize()), 0);
      const Row& row = rows[i];
      if (row.N)
        SetInt32Field(record.data(), n->Position, n->Size, false, *row.N, 6, true);
      else
        SetFieldNull(record.data(), n->Position, n->Size, 6, true, qctLongInt);
      if (row.D)
        SetInt32Field(record.data(), d->Position, d->Size, false, *row.D, 6, true);
      else
        SetFieldNull(record.data(), d->Position, d->Size, 6, true, qctDate);
      SetInt32Field(record.data(), r->Position, r->Size, false, row.R, 6, false);
      TQvlLongIndexInfo info;
      const int32_t size = CalcIndexInfoH(record.data(), def, int32_t(i + 1), info, columns, 6);
      std::vector<uint8_t> key(size_t(IndexInfoSize(def, 6)), 0);
      std::memcpy(key.data(), &info, size_t(size));
      keys.push_back(std::move(key));
    }
    // Both orders use the same columns and differ only in the Refresh call, so a different answer
    // can come only from the settings read in advance.
    TQvlKeyOrder general, settled;
    general.Columns = settled.Columns = &columns;
    settled.Refresh();
    for (const auto& a : keys)
      for (const auto& b : keys) {
        bool u1 = true, u2 = true;
        EXPECT_EQ(IndexLess(a.data(), b.data(), u1, 0, def, settled),
                  IndexLess(a.data(), b.data(), u2, 0, def, general));
        EXPECT_EQ(u1, u2);
        // Requires only that both ways find the same difference; what the returned value looks
        // like is not fixed here.
        EXPECT_EQ(FindSortKeyDiff(a.data(), b.data(), def, settled),
                  FindSortKeyDiff(a.data(), b.data(), def, general));
      }
  }
}

TEST(IndexKeys, DefinitionsAndLimitsByLevel) {
  TQvlColumnDefs columns;
  for (int i = 1; i <= 12; ++i)
    columns.Add("C" + std::to_string(i), TQvlDataType::GetDataType(qctInt16, false, 3), 0);
  // Columns may be given by number, counting from 1. The list becomes "1,2,3" and so on up to 11,
  // one level more than level 3 accepts.
  std::string eleven;
  for (int i = 1; i <= 11; ++i)
    eleven += (i > 1 ? "," : "") + std::to_string(i);
  TQvlSortDef def("I");
  EXPECT_EQ(BuildFieldListDefinition(eleven, columns, 3, false, def), 61);
  EXPECT_EQ(BuildFieldListDefinition(eleven, columns, 4, false, def), 0);
  EXPECT_EQ(def.LevelCount, 11);
  EXPECT_EQ(BuildFieldListDefinition("C1,Nope", columns, 4, false, def), 98);
  // An empty entry is refused with the same code as an unknown column, and not skipped.
  EXPECT_EQ(BuildFieldListDefinition("C1,,C2", columns, 4, false, def), 98);
  // A leading '$' and surrounding braces are accepted around a column name and are not part of it.
  EXPECT_EQ(BuildFieldListDefinition("$C2,{C3}", columns, 4, false, def), 0);
  // The second level is C3 and not column 2 from the earlier list, so building replaces the levels
  // def already held.
  EXPECT_EQ(def.Items[2].ColumnNo, 3);
  EXPECT_EQ(CheckIndexDefinition(def, columns, 4), 0);
  def.IsVarSize = true;
  // The flag alone is enough to be refused at level 5, even though this definition holds only
  // 16-bit numbers.
  EXPECT_EQ(CheckIndexDefinition(def, columns, 5), 117);
  // Put back, so that the next check can fail only because of the size.
  def.IsVarSize = false;
  def.Items[1].Size = 7;
  // The size in a definition has to match its column: 7 is not the size of a 16-bit number.
  EXPECT_EQ(CheckIndexDefinition(def, columns, 4), 98);
  EXPECT_EQ(GetMaxIndexNo(3), 15);
  EXPECT_EQ(GetMaxIndexNo(4), 50);
  EXPECT_EQ(GetMaxIndSize(3), 512);
  EXPECT_EQ(GetMaxIndLevelCount(6), 256);
  EXPECT_EQ(GetMaxIndexExpressionLength(3), 40);
}

TEST(TableFileNames, ByLevel) {
  struct Case {
    std::string got, want;
  };
  // Up to level 3 an index file is named after the index alone; the cases for levels 5 and 6 put
  // the table name and '!' in front. A table name starting with '~' turns a missing or .ind
  // extension into .$$i, while .in1 is kept. CalcStdTableName drops the directory after either
  // kind of slash, and .qvlt or .dat in either case, but leaves .txt and a bare final dot. The
  // extra true argument selects a second set of extensions, such as .rnt for .net.
  const Case cases[] = {
      {CalcIndexFileName(6, "/d/", "orders", "byname"), "/d/orders!byname.qvli"},
      {CalcIndexFileName(5, "/d/", "orders", "byname"), "/d/orders!byname.ind"},
      {CalcIndexFileName(3, "/d/", "orders", "byname"), "/d/byname.ind"},
      {CalcIndexFileName(3, "/d/", "~orders", "byname"), "/d/byname.$$i"},
      {CalcIndexFileName(3, "/d/", "~orders", "byname.IND"), "/d/byname.$$i"},
      {CalcIndexFileName(3, "/d/", "~orders", "byname.in1"), "/d/byname.in1"},
      {CalcIndexFileName(3, "/d/", "orders", "byname.in1"), "/d/byname.in1"},
      {CalcFullTextFileName(6, "/d/", "orders", "ft"), "/d/orders!ft.qvlf"},
      {CalcFullTextFileName(4, "/d/", "orders", "ft"), "/d/orders!ft.ift"},
      {CalcRelTableFileName("orders.qvlt", "Items", 6), "orders!rel_Items.qvlt"},
      {CalcRelTableFileName("orders", "Items", 5), "Items.rel"},
      {CalcStdTableName("/x/orders.QVLT"), "orders"},
      {CalcStdTableName("/x/orders.dat"), "orders"},
      {CalcStdTableName("orders.txt"), "orders.txt"},
      {CalcStdTableName("Orders"), "Orders"},
      {CalcStdTableName("Árvíztűrő tükörfúrógép"), "Árvíztűrő tükörfúrógép"},
      {CalcStdTableName("x\\orders.qvlt"), "orders"},
      {CalcStdTableName("orders."), "orders."},
      {CalcStdTableName(""), ""},
      {TableFileName("/d/t", tfkData, 6), "/d/t.qvlt"},
      {TableFileName("/d/t", tfkData, 5), "/d/t.dat"},
      {TableFileName("/d/t", tfkMemo, 6), "/d/t.qvlm"},
      {TableFileName("/d/t", tfkMemo, 2), "/d/t.mmo"},
      {TableFileName("/d/t", tfkBlob, 6), "/d/t.qvlb"},
      {TableFileName("/d/t", tfkBlob, 4), "/d/t.blb"},
      {TableFileName("/d/t", tfkLock, 6), "/d/t.qvll"},
      {TableFileName("/d/t", tfkLock, 5), "/d/t.net"},
      {TableFileName("/d/t", tfkLock, 5, true), "/d/t.rnt"},
      {TableFileName("/d/t", tfkMoveLog, 6), "/d/t.qvlv"},
      {TableFileName("/d/t", tfkMoveLog, 1), "/d/t.mov"},
      {TableFileName("/d/t", tfkMoveLog, 1, true), "/d/t.rmv"},
      {TableFileName("/d/t", tfkRedo, 6), "/d/t.qvlr"},
      {TableFileName("/d/t", tfkRedo, 3), "/d/t.tra"},
      {TableFileName("/d/t", tfkRedo, 3, true), "/d/t.rtr"},
      {TempIndexName(1, 6, "orders"), "tmp001"},
      {TempIndexName(1, 3, "orders"), "orders.$01"},
      {GetSysIndexName(-3, 6, "orders"), "sys_Primary"},
      {GetSysIndexName(4, 6, "orders"), "sys_In4"},
      {GetSysIndexName(-1, 3, "orders"), "orders.inr"},
      {GetSysIndexName(2, 2, "orders"), "orders.in2"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.got, c.want);
}

TEST(TableFileNames, IndexKindsAndNumbers) {
  EXPECT_EQ(GetIndexKind("tmp007", 6), tikTemporary);
  // At level 6 the temporary prefix has to be lower case, unlike the system names below, where
  // "SYS_inr" is recognised as well.
  EXPECT_EQ(GetIndexKind("Tmp007", 6), tikUser);
  EXPECT_EQ(GetIndexKind("sys_Id", 6), tikAdl);
  EXPECT_EQ(GetIndexKind("SYS_inr", 6), tikAdl);
  EXPECT_EQ(GetIndexKind("sys_In3", 6), tikAdl);
  // In0 is not a numbered index. The name still has the system prefix, so it counts as a
  // constraint and not as a user index.
  EXPECT_EQ(GetIndexKind("sys_In0", 6), tikConstraint);
  EXPECT_EQ(GetIndexKind("sys_Primary", 6), tikConstraint);
  EXPECT_EQ(GetIndexKind("byname.ind", 6), tikUser);
  // At level 3 the extension decides the kind: none means a user index, .$01 a temporary one, and
  // .txt is unknown.
  EXPECT_EQ(GetIndexKind("byname", 3), tikUser);
  EXPECT_EQ(GetIndexKind("orders.$01", 3), tikTemporary);
  EXPECT_EQ(GetIndexKind("orders.in7", 3), tikAdl);
  EXPECT_EQ(GetIndexKind("orders.txt", 3), tikUnknown);
  // Only one digit is accepted after sys_In. The answer for no number is -9999, because small
  // negative values are real system index numbers, such as -1 for .inr and -2 for sys_Id.
  EXPECT_EQ(SysIndexNoOfName("sys_In10", 6, "t"), -9999);
  EXPECT_EQ(SysIndexNoOfName("SYS_ID", 6, "t"), -2);
  EXPECT_EQ(SysIndexNoOfName("t.inr", 3, "t"), -1);
  // The digits are read as decimal despite the leading zero, which gives 42.
  EXPECT_EQ(TempIndexNoOfName("tmp042", 6), 42);
  EXPECT_EQ(TempIndexNoOfName("orders.$07", 3), 7);
  EXPECT_EQ(TempIndexNoOfName("orders", 3), -1);
}

TEST(IndexKeys, DataFileAndFullTextComparers) {
  // The number in a starts at offset 2 and reads as 5, against 7 in b. Ignoring the offset would
  // read 327680 and turn both results below round.
  const uint8_t a[] = {0, 0, 5, 0, 0, 0}, b[] = {7, 0, 0, 0};
  EXPECT_EQ(DataFileOnCompareKeys(a, 2, b, 0), -1);
  EXPECT_EQ(DataFileOnCompareKeys(b, 0, a, 2), 1);
  // "Ab" 3 versus "aB" 2: the words are equal without case, the numbers decide.
  const uint8_t w1[] = {2, 0, 'A', 0, 'b', 0, 3, 0, 0, 0};
  const uint8_t w2[] = {2, 0, 'a', 0, 'B', 0, 2, 0, 0, 0};
  // If case counted, 'A' (65) against 'a' (97) would put the first key in front. The result 1
  // comes from the numbers 3 and 2.
  EXPECT_EQ(CompareFTKeys(w1, 0, w2, 0), 1);
  EXPECT_EQ(CompareFTKeys(w2, 0, w2, 0), 0);
}

} // namespace

// Text parts of the engine collation compare as their texts do, whatever the characters
// where they first differ: digits, letters of either case, '^', DEL, accented letters, a
// sharp s before the difference, a terminating zero character, one text the other's start.
TEST(IndexKeys, EngineCollationPartsCompareAsTheirTexts) {
  // "stra\xDF" is split from "e1" because 'e' and '1' are hex digits and would extend the escape.
  // The text with the zero character is given its length of 3, since a plain literal would end at
  // the zero and equal "ab".
  const std::vector<std::string> texts = {
      "partner 01234", "partner 01235", "partner 0123",  "Partner 01234", "partner a",
      "partner B",     "partner b",     "partner ^",     "partner  ",     "partner \x7F",
      "partner \xE1",  "partner \xC1",  "partner a\xE1", "stra\xDF" "e1",  "stra\xDF" "e2",
      "strasse1",      "abc",           std::string("ab\0", 3),           "ab",
      "",              "x-y",           "x_y",           "X-Y",           "a^b"};
  // Runs each pair without options, with case and with accents taken into account, because each
  // setting changes which characters count as equal.
  for (const TStrCmpOptions options : {TStrCmpOptions(0), TStrCmpOptions(scoCaseSensitive),
                                       TStrCmpOptions(scoAccentSensitive)}) {
    for (const std::string& x : texts)
      for (const std::string& y : texts) {
        // The part of a nullable text column of 12 characters at level 6: indicator, length,
        // characters.
        const auto part = [](const std::string& s) {
          std::vector<uint8_t> p = {1, uint8_t(s.size())};
          p.insert(p.end(), s.begin(), s.end());
          return p;
        };
        const std::vector<uint8_t> a = part(x), b = part(y);
        // The direct comparison of the texts serves as the reference. Both lengths are passed, so
        // a zero character inside a text counts as part of it.
        const int expected =
            LocaleCompareA(x.data(), y.data(), int(x.size()), options, QuorvelLocale, int(y.size()));
        const int got = CompareFields(a.data(), b.data(), qctString, int32_t(a.size()),
                                      int32_t(b.size()), 14, true, QuorvelLocale, options, 6);
        // Both results are reduced to -1, 0 or 1, since only the sign has to agree and the two
        // functions may return different magnitudes.
        EXPECT_EQ((got > 0) - (got < 0), (expected > 0) - (expected < 0))
            << '"' << x << "\" \"" << y << "\" options " << int(options);
      }
  }
}
