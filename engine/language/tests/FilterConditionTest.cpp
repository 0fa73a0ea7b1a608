#include "FilterTestSupport.h"

#include "QvlStringTypes.h"
#include "hvDateUtils.h"

#include <limits>

namespace {

// One row of the invoice-like test table; an empty text is null.
struct TRow {
  std::string Tip;
  int32_t Ctip;
  bool Storno;
  std::string Dat;
  double Sum;
  std::string Kelet;
  std::string Nev;
};

class SqlFilters : public FilterTableTest {
protected:
  std::unique_ptr<TQvlBaseTable> Invoices() {
    auto t = Create("invoices", 6,
                    {{"TIP", qctString, 10, qcoNullable, "", ""},
                     {"CTIP", qctLongInt, 0, 0, "", ""},
                     {"STORNVA", qctBoolean, 0, 0, "", ""},
                     {"DAT", qctDate, 0, qcoNullable, "", ""},
                     {"SUMNETT", qctFloat, 2, 0, "", ""},
                     {"SZLAKELET", qctDate, 0, 0, "", ""},
                     {"NEV", qctString, 20, 0, "", ""}});
    Enter(*t);
    const std::vector<TRow> rows = {
        {"vevo", 3, false, "2015.03.01", 250000, "2014.02.01", "Kovacs"},
        {"", 2, false, "2014.12.31", 99000, "2013.12.31", "Kovacsne"},
        {"szallito", 0, true, "", 100000.5, "2014.01.01", "Nagy"},
        {"", 0, true, "2015.01.01", 120000, "2015.06.30", "kovacs"},
        {"vevo", -1, false, "2016.07.08", 5000, "2014.05.05", "Szabo"},
    };
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (const TRow& row : rows) {
      t->InitRecord(rec.data(), true);
      auto put = [&](const char* column, const std::string& text) {
        const AnsiString a = Utf8ToAnsi(text);
        ASSERT_EQ(t->SetAsStringA(rec.data(), t->FindColumn(column, false),
                                  text.empty() ? nullptr : &a, text.empty()),
                  0)
            << column << " " << text;
      };
      auto putDate = [&](const char* column, const std::string& text) {
        const TQvlDataType* type = TQvlDataType::GetDataType(qctDate, true, int16_t(6));
        TQvlDataValue value;
        if (text.empty())
          type->SetNull(value);
        else
          type->SetDate(value, PackDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)),
                                        std::stoi(text.substr(8, 2))));
        ASSERT_EQ(t->SetValue(rec.data(), t->FindColumn(column, false), value, type), 0);
      };
      put("TIP", row.Tip);
      put("CTIP", std::to_string(row.Ctip));
      t->SetBoolean(rec.data(), t->FindColumn("STORNVA", false), row.Storno, false);
      putDate("DAT", row.Dat);
      t->SetDouble(rec.data(), t->FindColumn("SUMNETT", false), row.Sum, false);
      putDate("SZLAKELET", row.Kelet);
      put("NEV", row.Nev);
      EXPECT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    return t;
  }

  // The NEV values the filter selects, in record order.
  std::string Selected(TQvlBaseTable& t, const std::string& text, TQvlPrepareOptions options = 0) {
    auto condition = Filter(t, text, options);
    std::string names;
    for (int32_t r : FullScan(t, *condition))
      names += (names.empty() ? "" : ",") + FieldText(t, ReadRec(t, r).data(), 7);
    return names;
  }
  static std::vector<uint8_t> ReadRec(TQvlBaseTable& t, int32_t recNo) {
    std::vector<uint8_t> rec(size_t(t.RecordSize()));
    EXPECT_EQ(t.ReadRecord(recNo, rec.data()), 0);
    return rec;
  }
};

TEST_F(SqlFilters, TheProgramsFilterTextsSelectAsWritten) {
  auto t = Invoices();
  const std::vector<std::pair<std::string, std::string>> cases = {
      // A null TIP makes the first predicate unknown: the record is not selected.
      {"TIP <> '' and CTIP > 0", "Kovacs"},
      {"STORNVA=false", "Kovacs,Kovacsne,Szabo"},
      {"STORNVA = true", "Nagy,kovacs"},
      {"\"DAT\">='2015.01.01'", "Kovacs,kovacs,Szabo"},
      {"SUMNETT > 100000 And SZLAKELET >= '2014.01.01'", "Kovacs,Nagy,kovacs"},
      {"", "Kovacs,Kovacsne,Nagy,kovacs,Szabo"},
      {"\"DAT\" IS NULL", "Nagy"},
      // The engine's default collation ignores case.
      {"NOT (CTIP > 0) AND NEV LIKE 'K%'", "kovacs"},
      {"NEV = 'KOVACS'", "Kovacs,kovacs"},
      {"CTIP BETWEEN 0 AND 2 OR NEV = 'Szabo'", "Kovacsne,Nagy,kovacs,Szabo"},
      // Columns read in place on both sides, a null one making the comparison unknown.
      {"SZLAKELET < \"DAT\"", "Kovacs,Kovacsne,Szabo"},
      {"NOT (SZLAKELET < \"DAT\")", "kovacs"},
      // A signed column and computed bounds are copies; the column beside them is not.
      {"-CTIP > 0", "Szabo"},
      {"SUMNETT BETWEEN CTIP * 1000 AND 120000", "Kovacsne,Nagy,kovacs,Szabo"},
      {"CTIP IN (0, 3, CTIP - 1)", "Kovacs,Nagy,kovacs"},
      {"TIP LIKE 'v%' OR TIP = NEV", "Kovacs,Szabo"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Selected(*t, text), expected) << text;
}

TEST_F(SqlFilters, JokersAndLocalFormatsFollowThePrepareOptions) {
  auto t = Invoices();
  EXPECT_EQ(Selected(*t, "NEV = 'Kov*'"), "");
  EXPECT_EQ(Selected(*t, "NEV = 'Kov*'", tpoUseJokers), "Kovacs,Kovacsne,kovacs");
  EXPECT_EQ(Selected(*t, "SUMNETT > 100000,25", tpoLocalFormats), "Kovacs,Nagy,kovacs");
}

TEST_F(SqlFilters, MalformedFiltersAreClearErrors) {
  auto t = Invoices();
  const std::vector<std::pair<std::string, int16_t>> cases = {
      {"TIP <> ", 25},           {"TIP = 'open", 25},
      {"CTIP > 0 garbage", 25},  {"((CTIP > 0)", 25},
      {"NOSUCH = 1", 50},        {"CTIP = 'abc'", 46},
      {"STORNVA > \"DAT\"", 44}, {"NEV LIKE 5", 44},
      {"CTIP + NEV > 1", 44},    {"\"DAT\" = '2015.02.30'", 137},
  };
  for (const auto& [text, code] : cases) {
    auto condition = Services->CreateCondition(tesQuorvelSQL, text);
    try {
      condition->Prepare(RltnIdxSetOf(t->RltnIdx()), t->RltnIdx(), 0);
      ADD_FAILURE() << text << " prepared";
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), code) << text << ": " << e.Message();
    }
    // Not prepared: evaluating says so with the source text.
    std::vector<uint8_t> rec = ReadRec(*t, 1);
    try {
      condition->Evaluate(t->RltnIdx(), rec.data());
      ADD_FAILURE() << text << " evaluated";
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 7);
      EXPECT_NE(e.Message().find(text), std::string::npos) << e.Message();
    }
  }
}

TEST_F(SqlFilters, ACloneEvaluatesLikeItsOriginalAfterTheOriginalIsGone) {
  auto t = Invoices();
  auto original = Filter(*t, "CTIP >= 2 AND NEV <> 'Nagy'");
  auto clone = original->Clone();
  original.reset();
  std::set<int32_t> expected = {1, 2};
  EXPECT_EQ(FullScan(*t, *clone), expected);
  // Preparing the clone again for the same table changes nothing.
  clone->Prepare(RltnIdxSetOf(t->RltnIdx()), t->RltnIdx(), 0);
  EXPECT_EQ(FullScan(*t, *clone), expected);
}

TEST_F(SqlFilters, CalculationsEvaluateConvertAndCompare) {
  auto t = Invoices();
  auto calculation = Services->CreateCalculation(tesQuorvelSQL, "CTIP * 2 + 1");
  calculation->Prepare(t->RltnIdx(), 0);
  ASSERT_NE(calculation->ResultType(), nullptr);
  std::vector<uint8_t> rec = ReadRec(*t, 1);
  TQvlDataValue value;
  calculation->Calculate(t->RltnIdx(), rec.data(), value);
  EXPECT_EQ(calculation->ResultType()->GetInteger(value), 7);
  EXPECT_TRUE(RltnIdxInSet(calculation->UsedRelations(), t->RltnIdx()));

  // A forced result type converts the expression's value.
  calculation->ForceResultType(TQvlDataType::GetStringType(qctString, true, 20, "", 6));
  TQvlDataValue text;
  calculation->Calculate(t->RltnIdx(), rec.data(), text);
  EXPECT_EQ(WideToUtf8(calculation->ResultType()->ConvertToString(text)), "7");

  // The same expression in other words is the same; a copy must be prepared first.
  auto same = Services->CreateCalculation(tesQuorvelSQL, "CTIP*2+1");
  auto other = Services->CreateCalculation(tesQuorvelSQL, "CTIP * 2 - 1");
  same->Prepare(t->RltnIdx(), 0);
  other->Prepare(t->RltnIdx(), 0);
  EXPECT_TRUE(calculation->IsSame(*same));
  EXPECT_FALSE(calculation->IsSame(*other));
  auto copy = calculation->Clone();
  EXPECT_FALSE(calculation->IsSame(*copy));
  try {
    copy->Calculate(t->RltnIdx(), rec.data(), value);
    ADD_FAILURE() << "an unprepared copy calculated";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 7);
  }

  // Text after the expression and unknown names are refused.
  for (const char* bad : {"CTIP 2", "NOSUCH + 1", "CTIP +"}) {
    auto c = Services->CreateCalculation(tesQuorvelSQL, bad);
    EXPECT_THROW(c->Prepare(t->RltnIdx(), 0), EQvlEngine) << bad;
  }
}

TEST_F(SqlFilters, BaseTablesRunRealConstraintsCalculatedColumnsAndExpressionIndexes) {
  auto t = Create(
      "stock", 6,
      {{"NAME", qctString, 20, 0, "", ""},
       {"QTY", qctLongInt, 0, 0, "", ""},
       {"PRICE", qctLongInt, 0, 0, "", ""},
       {"TOTAL", qctInt64, 0, qcoNullable | qcoCalcWhen | qcoCalcOnAppend, "", "QTY * PRICE"}},
      {"QTY >= 0 AND NAME <> ''"});
  Enter(*t);
  // The definitions were read before the table had its relation index; set it up again.
  ASSERT_EQ(t->Setup(false), 0) << Services->LastErrorMsg();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  auto append = [&](const std::string& name, int qty, int price) {
    t->InitRecord(rec.data(), true);
    const AnsiString q = IntText(qty), p = IntText(price), n = Utf8ToAnsi(name);
    t->SetAsStringA(rec.data(), 1, &n, false);
    t->SetAsStringA(rec.data(), 2, &q, false);
    t->SetAsStringA(rec.data(), 3, &p, false);
    const int16_t r = t->BerechneFormeln(rec.data(), clpAppending);
    return r < 0 ? r : t->AppendRecord(rec.data(), {});
  };
  ASSERT_GT(append("bolt", 4, 25), 0) << Services->LastErrorMsg();
  EXPECT_EQ(FieldText(*t, ReadRec(*t, 1).data(), 4), "100");
  // A violated constraint: 167 with the constraint's text.
  EXPECT_EQ(append("nut", -1, 5), -167);
  EXPECT_EQ(Services->LastErrorMsg(),
            "The record violates a constraint: \"QTY >= 0 AND NAME <> ''\"");
  EXPECT_EQ(append("", 1, 5), -167);
  EXPECT_EQ(t->RecordCount(), 1);
  ASSERT_GT(append("washer", 10, 2), 0);
  ASSERT_GT(append("screw", 1, 70), 0);
  // An index over an SQL expression keeps its keys in the expression's order.
  ASSERT_GE(t->CreateIndex("bytotal", "(QTY * PRICE - 1)", false, 0, nullptr), 0)
      << Services->LastErrorMsg();
  ExpectIndexMatchesRecords(*t, t->GetIndexNo("bytotal"));
  std::vector<int32_t> order;
  auto key = std::make_unique<TQvlLongIndexInfo>();
  for (int16_t r = t->FindFirstIndexInfo(t->GetIndexNo("bytotal"), *key); r == 0;
       r = t->FindNextIndexInfo(t->GetIndexNo("bytotal"), *key))
    order.push_back(key->DateiVerweis);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1}));
}

TEST_F(SqlFilters, QuorvelPLTextsGoToTheFactoryRegisteredBefore) {
  auto services = std::make_unique<TQvlServices>(2);
  RegisterSqlExpressionFactories(*services);
  try {
    services->CreateCondition(tesQuorvelPL, "a > 1");
    ADD_FAILURE() << "a QuorvelPL condition was made";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 187);
  }
  // The fixture's services had the test language registered first.
  EXPECT_NE(dynamic_cast<testexpr::TTestCondition*>(
                Services->CreateCondition(tesQuorvelPL, "N > 1").get()),
            nullptr);
}

} // namespace

namespace {
// A table of number columns, nullable and not, with values around the filters' literals.
class NumberFilters : public FilterTableTest {
protected:
  std::unique_ptr<TQvlBaseTable> Numbers() {
    auto t = Create("numbers", 6,
                    {{"F", qctFloat, 2, qcoNullable, "", ""},
                     {"G", qctFloat, 6, 0, "", ""},
                     {"L", qctLongInt, 0, qcoNullable, "", ""},
                     {"S", qctInt16, 0, 0, "", ""},
                     {"I", qctInt64, 0, qcoNullable, "", ""},
                     {"U", qctByte, 0, 0, "", ""}});
    Enter(*t);
    const double floats[] = {0, 900, 905, 918.5, -5, 2.5, 2.49, 1e10, 899.999, -0.001};
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    int32_t n = 0;
    for (double f : floats) {
      t->InitRecord(rec.data(), true);
      const bool null = n % 4 == 3;
      t->SetDouble(rec.data(), 1, f, null);
      t->SetDouble(rec.data(), 2, f, false);
      t->SetInt32(rec.data(), 3, int32_t(f), null);
      t->SetInt16(rec.data(), 4, int16_t(int32_t(f) % 30000), false);
      t->SetInt64(rec.data(), 5, int64_t(f) * (n % 2 ? -1 : 1), n % 3 == 2);
      t->SetUInt8(rec.data(), 6, uint8_t(n * 37), false);
      EXPECT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
      ++n;
    }
    return t;
  }
};
} // namespace

// A bare column compared with a number literal reads the column's bytes directly; a column
// in parentheses goes the general way through the types. Both answer alike: nulls unknown
// (also under NOT), floats equal within the precision of the type that compares, whole
// numbers exactly, the literal on either side.
TEST_F(NumberFilters, BareColumnsAgainstLiteralsAnswerAsTheGeneralWay) {
  auto t = Numbers();
  const char* columns[] = {"F", "G", "L", "S", "I", "U"};
  const char* literals[] = {"0", "900", "-5", "2.5", "10000000000", "918", "899.999"};
  const char* ops[] = {"=", "<>", "<", "<=", ">", ">="};
  for (const char* c : columns)
    for (const char* l : literals)
      for (const char* op : ops) {
        const std::string col = c, lit = l, o = op;
        for (const auto& [fast, general] :
             {std::pair{col + " " + o + " " + lit, "(" + col + ") " + o + " " + lit},
              std::pair{lit + " " + o + " " + col, lit + " " + o + " (" + col + ")"},
              std::pair{"NOT " + col + " " + o + " " + lit,
                        "NOT (" + col + ") " + o + " " + lit}}) {
          auto a = Filter(*t, fast);
          auto b = Filter(*t, general);
          EXPECT_EQ(FullScan(*t, *a), FullScan(*t, *b)) << fast;
        }
      }
  // Spot checks of what both say: a null is unknown, also under NOT.
  EXPECT_EQ(FullScan(*t, *Filter(*t, "F >= 900")), (std::set<int32_t>{2, 3}));
  EXPECT_EQ(FullScan(*t, *Filter(*t, "900 <= G")), (std::set<int32_t>{2, 3, 4, 8}));
  EXPECT_EQ(FullScan(*t, *Filter(*t, "NOT L > 0")), (std::set<int32_t>{1, 5, 10}));
}

// A stored float that is not finite is an error of the comparison, as a computed one is.
TEST_F(NumberFilters, AnInfiniteStoredFloatIsAnError) {
  auto t = Numbers();
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->ReadRecord(1, rec.data()), 0);
  t->SetDouble(rec.data(), 2, std::numeric_limits<double>::infinity(), false);
  auto condition = Filter(*t, "G > 900");
  try {
    condition->Evaluate(t->RltnIdx(), rec.data());
    ADD_FAILURE() << "evaluated";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 43);
  }
}
