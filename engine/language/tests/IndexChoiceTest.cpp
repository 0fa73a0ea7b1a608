#include "FilterTestSupport.h"

#include "QvlSqlExpressions.h"
#include "hvDateUtils.h"

#include <random>

namespace {

class IndexChoice : public FilterTableTest {
protected:
  // A, B, C whole numbers; NAME a text; D a nullable date; ID a record id.
  std::unique_ptr<TQvlBaseTable>
  Numbers(const std::vector<std::pair<std::string, std::string>>& indexes, int rows = 0) {
    auto t = Create("numbers", 6,
                    {{"A", qctLongInt, 0, qcoNullable, "", ""},
                     {"B", qctLongInt, 0, 0, "", ""},
                     {"C", qctLongInt, 0, 0, "", ""},
                     {"NAME", qctString, 20, qcoNullable, "", ""},
                     {"D", qctDate, 0, qcoNullable, "", ""}});
    Enter(*t);
    std::mt19937 random(11);
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    static const char* const names[] = {"Kovacs", "kovacs", "Kovacsne", "Kov%ari", "Nagy",
                                        "nagy",   "Szabo",  "Szabó",    "Toth",    "Kozma",
                                        "Ko",     "K",      "",         "Zsolt",   "Álmos"};
    for (int i = 0; i < rows; ++i) {
      t->InitRecord(rec.data(), true);
      // Every seventh A and every ninth NAME and D are null.
      if (i % 7 != 3) t->SetInt32(rec.data(), 1, int32_t(random() % 40) - 10, false);
      t->SetInt32(rec.data(), 2, int32_t(random() % 12), false);
      t->SetInt32(rec.data(), 3, i, false);
      if (i % 9 != 4) {
        const AnsiString name = Utf8ToAnsi(names[random() % std::size(names)]);
        t->SetAnsiString(rec.data(), 4, name, false);
        const TQvlDataType* date = TQvlDataType::GetDataType(qctDate, true, int16_t(6));
        TQvlDataValue value;
        date->SetDate(value, PackDate(2013 + int(random() % 4), 1 + int(random() % 12),
                                      1 + int(random() % 28)));
        EXPECT_EQ(t->SetValue(rec.data(), 5, value, date), 0);
      }
      EXPECT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    for (const auto& [name, spec] : indexes)
      EXPECT_GE(t->CreateIndex(name, spec, false, 0, nullptr), 0)
          << name << ": " << Services->LastErrorMsg();
    return t;
  }

  // The table ratings of the condition over the table, merged and sorted as for the index
  // choice; the chosen index and its reverse mark.
  TQvlFieldRatingArray Ratings(TQvlBaseTable& t, const std::string& text, int16_t& index,
                               bool& reverse) {
    auto condition = Filter(t, text);
    auto* sql = dynamic_cast<TQvlSqlCondition*>(condition.get());
    TQvlTableRatingArray ratings(1);
    ratings[0].RltnIdx = t.RltnIdx();
    TQvlSqlCondition::CalculateFieldRatings(sql->SearchCondition(), sql->Context(), ratings);
    index = TQvlSqlCondition::FindBestIndex(t, ratings[0].FieldRatings, reverse);
    FKept.push_back(std::move(condition));
    return std::move(ratings[0].FieldRatings);
  }
  static std::string BoundText(const std::unique_ptr<TQvlExpression>& e) {
    return e ? e->SqlText() : "-";
  }
  // "column:rating[lower..upper]" of the entries that count.
  std::string Described(TQvlBaseTable& t, const TQvlFieldRatingArray& ratings) {
    std::string text;
    for (const TQvlFieldRating& r : ratings) {
      if (r.FieldNo == 0) continue;
      text += (text.empty() ? "" : " ") + t.GetFieldName(r.FieldNo) + ":" +
              std::to_string(r.Rating) + "[" + BoundText(r.LowerBound) + ".." +
              BoundText(r.UpperBound) + "]";
    }
    return text;
  }

  std::vector<std::unique_ptr<TQvlCondition>> FKept;
};

TEST_F(IndexChoice, PredicatesAreRatedAndMerged) {
  auto t = Numbers({});
  Services->AutoCreateIndexes = false;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"A = 5", "A:4[5..5]"},
      {"A >= 5 AND A < 10", "A:3[5..10]"},
      {"A > 3 AND A >= 5", "A:2[5..-]"},
      {"NOT (A < 5)", "A:2[5..-]"},
      {"5 > A", "A:1[-..5]"},
      {"A BETWEEN 2 AND 8", "A:3[2..8]"},
      {"NOT A BETWEEN 2 AND 8", ""},
      {"A = 5 OR B = 6", ""},
      {"(A = 5 AND B > 1) AND C <= 2", "A:4[5..5] C:2[-..2] B:1[1..-]"},
      {"NOT (A = 5 AND B = 1)", ""},
      {"A IN (1, 2)", ""},
      {"A <> 1", ""},
      {"\"D\" IS NULL", ""},
      {"-A = 5", ""},
      {"A + 0 = 5", ""},
      {"A = B", ""},
      {"NAME LIKE '%ov'", ""},
      {"B < 3 AND A = 1", "A:4[1..1] B:1[-..3]"},
  };
  for (const auto& [text, expected] : cases) {
    int16_t index = 0;
    bool reverse = true;
    const TQvlFieldRatingArray ratings = Ratings(*t, text, index, reverse);
    EXPECT_EQ(Described(*t, ratings), expected) << text;
    // Nothing to rate chooses no index (no temporary one either).
    EXPECT_EQ(index, -1) << text;
    EXPECT_FALSE(reverse) << text;
  }
}

TEST_F(IndexChoice, LikeBoundsAreTheFixedStartOfThePattern) {
  auto t = Numbers({});
  int16_t index;
  bool reverse;
  const TQvlFieldRatingArray ratings = Ratings(*t, "NAME LIKE 'Ko!%v%' ESCAPE '!'", index, reverse);
  ASSERT_EQ(ratings.size(), 1u);
  EXPECT_EQ(ratings[0].Rating, 3);
  for (const auto* bound : {ratings[0].LowerBound.get(), ratings[0].UpperBound.get()}) {
    ASSERT_NE(bound, nullptr);
    auto* call = dynamic_cast<TSqlStdFunction*>(
        static_cast<TQvlSimpleFactor*>(bound->FirstFactor())->SqlFunction());
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->SqlFunction(),
              bound == ratings[0].LowerBound.get() ? sftLikeLower : sftLikeUpper);
    TQvlDataValue value;
    const_cast<TQvlExpression*>(bound)->Calculate(value);
    WideString text = bound->DataType()->GetWideString(value);
    if (bound == ratings[0].UpperBound.get()) {
      // The upper bound ends in the type's maximum fill.
      ASSERT_FALSE(text.empty());
      EXPECT_EQ(text.back(), u'\0');
      text.pop_back();
    }
    EXPECT_EQ(WideToUtf8(text), "Ko%v");
  }
}

TEST_F(IndexChoice, TheBestIndexWinsAndTheIdealOneIsCreatedWhenNoneIsGoodEnough) {
  auto t = Numbers({{"byba", "B, A"},
                    {"byab", "A, B"},
                    {"byab2", "A, B"},
                    {"bydesc", "-A, B"},
                    {"mixed", "A, -C"}},
                   30);
  Services->AutoCreateIndexes = false;
  int16_t index;
  bool reverse;
  // (B, A) scores 0 for A = 5, the first (A, B) 400, its twin no more.
  Ratings(*t, "A = 5", index, reverse);
  EXPECT_EQ(index, t->GetIndexNo("byab"));
  EXPECT_FALSE(reverse);
  // B rated best: (B, A) scores 400 + 50.
  Ratings(*t, "B = 1 AND A > 2", index, reverse);
  EXPECT_EQ(index, t->GetIndexNo("byba"));
  Ratings(*t, "C > 1 AND B = 2", index, reverse);
  // (A, -C): a descending second level under an ascending first one scores 0, the others
  // no more than 100 of the ideal 450: no index good enough.
  Ratings(*t, "A > 1 AND C = 2", index, reverse);
  EXPECT_EQ(index, -1);
  // With automatic indexes a temporary index of the ideal definition.
  Services->AutoCreateIndexes = true;
  const int16_t before = t->IndexCount();
  Ratings(*t, "A > 1 AND C = 2", index, reverse);
  ASSERT_GE(index, 0) << Services->LastErrorMsg();
  EXPECT_EQ(t->IndexCount(), before + 1);
  EXPECT_EQ(t->GetIndexSpecification(TQvlIndexNo(index), true, false, 0, false), "C, A");
}

TEST_F(IndexChoice, DescendingFirstLevelsAreReadBackwards) {
  auto t = Numbers({{"bydesc", "-A, B"}}, 20);
  int16_t index;
  bool reverse;
  Ratings(*t, "A >= 3", index, reverse);
  EXPECT_EQ(index, t->GetIndexNo("bydesc"));
  EXPECT_TRUE(reverse);
}

// The equality table: through the chosen index and its key range a filter finds exactly
// the records a full scan finds, and where the index bounds the range it reads fewer.
TEST_F(IndexChoice, RecordsFoundThroughTheIndexEqualAFullScan) {
  auto t = Numbers({{"bya", "A"},
                    {"byname", "NAME"},
                    {"bydesc", "-B, A"},
                    {"byd", "D"},
                    {"bynamedesc", "-NAME"}},
                   600);
  Services->AutoCreateIndexes = false;
  struct TCase {
    std::string Filter;
    bool Indexed;        // an index is chosen
    bool Narrows = true; // its range is narrower than the index when few records match
  };
  const std::vector<TCase> cases = {
      {"A = 5", true},
      {"A = -10", true},
      {"A = 1000", true},
      {"A > 20", true},
      {"A >= 20", true},
      {"A < -5", true},
      {"A <= -5 AND A > -9", true},
      {"A BETWEEN 0 AND 3", true},
      {"A BETWEEN 3 AND 0", true},
      {"NOT (A < 25)", true},
      {"A = 5 OR A = 6", false},
      {"A IS NULL", false},
      {"A IS NOT NULL AND A < 0", true},
      {"A = NULL", true},
      {"A = 2147483647", true},
      // Beyond the column's range: a bound cut to 32 bits would lose records.
      {"A < 99999999999", true},
      {"A > -99999999999", true},
      {"A < 4294967301", true},
      {"A > -4294967291", true},
      // A lower bound beyond it starts at the column's largest value: nothing to read.
      {"A >= 4294967286 AND A <= 4294967296", true},
      {"A = 4294967296", true},
      {"A = -4294967296", true},
      // Bounds the column cannot hold exactly leave their side open.
      {"A > 2.5 AND A < 6.5", true, false},
      {"NAME = 'Kovacs'", true},
      {"NAME = 'KOVACS'", true},
      {"NAME = 'kovacsne'", true},
      {"NAME = 'Szabó'", true},
      {"NAME = 'Szabo'", true},
      {"NAME = 'Álmos'", true},
      {"NAME = ''", true},
      {"NAME = 'A string longer than the twenty characters'", true, false},
      {"NAME LIKE 'Kov%'", true},
      {"NAME LIKE 'kov%'", true},
      {"NAME LIKE 'K%'", true},
      {"NAME LIKE 'Ko_'", true},
      {"NAME LIKE 'Kov\\%%' ESCAPE '\\'", true},
      {"NAME LIKE '%ov%'", false},
      {"NAME LIKE 'Szab_'", true},
      {"NAME LIKE 'Z%'", true},
      {"NAME LIKE '%'", false},
      {"NAME > 'Nagy'", true},
      {"NAME <= 'Kovacs'", true},
      {"NAME >= 'kovacs' AND NAME < 'Szabo'", true},
      {"NAME < 'Ko'", true},
      {"B = 3", true},
      {"B = 3 AND A > 0", true},
      {"B > 8", true},
      {"B <= 2 AND A = 7", true},
      {"B BETWEEN 4 AND 6 AND A BETWEEN -2 AND 2", true},
      {"\"D\" >= '2015.01.01'", true},
      {"\"D\" >= '2014.03.01' AND \"D\" < '2014.04.01'", true},
      {"\"D\" = '2013.05.05'", true},
      {"\"D\" IS NULL OR A = 1", false},
      {"A = 5 AND (NAME LIKE 'K%' OR B = 1)", true},
      {"(A > 0 AND A < 5) OR (A > 20)", false},
      {"NOT (NAME LIKE 'K%')", false},
      {"A = 3 AND NAME = 'Nagy' AND B >= 1", true},
  };
  int64_t allRecords = t->RecordCount();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    auto condition = Filter(*t, c.Filter);
    const std::set<int32_t> expected = FullScan(*t, *condition);
    int16_t index = -2;
    int64_t read = 0;
    const std::set<int32_t> found = ThroughIndex(*t, *condition, index, read);
    EXPECT_EQ(found, expected) << "index " << index;
    EXPECT_EQ(index >= 0, c.Indexed) << "index " << index;
    if (index >= 0 && c.Narrows && expected.size() * 4 < size_t(allRecords)) {
      EXPECT_LT(read, allRecords);
    }
    if (!c.Narrows) {
      EXPECT_EQ(read, allRecords);
    }
  }
}

} // namespace
