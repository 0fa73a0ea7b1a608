// Filters and calculated columns written in QuorvelPL over a real base table, beside the
// same filters written in SQL.
#include "FilterTestSupport.h"

#include "QplConditions.h"

namespace {

class QplFilters : public FilterTableTest {
protected:
  // The base class goes first because the registration works on Services. It has to be done before
  // a test asks for a tesQuorvelPL condition or calculation.
  void SetUp() override {
    FilterTableTest::SetUp();
    RegisterQplExpressionFactories(*Services);
  }

  // Fills a table with five rows that split the filters: CTIP is positive twice, zero twice and
  // negative once, and TIP is null in two rows. The order matters, as the calculation test reads
  // record 1 and expects Kovacs.
  std::unique_ptr<TQvlBaseTable> Partners() {
    auto t = Create("partners", 6,
                    {{"NEV", qctString, 20, 0, "", ""},
                     {"TIP", qctString, 10, qcoNullable, "", ""},
                     {"CTIP", qctLongInt, 0, 0, "", ""},
                     {"SUMNETT", qctFloat, 2, 0, "", ""}});
    Enter(*t);
    const std::vector<std::tuple<std::string, std::string, int32_t, double>> rows = {
        {"Kovacs", "vevo", 3, 250000},  {"Kovacsne", "", 2, 99000},
        {"Nagy", "szallito", 0, 100000.5}, {"kovacs", "", 0, 120000},
        {"Szabo", "vevo", -1, 5000},
    };
    std::vector<uint8_t> rec(size_t(t->RecordSize()));
    for (const auto& [nev, tip, ctip, sum] : rows) {
      // One buffer serves the rows in turn, so it is initialised again before the fields, numbered
      // from 1, are set.
      t->InitRecord(rec.data(), true);
      const AnsiString n = Utf8ToAnsi(nev), p = Utf8ToAnsi(tip);
      EXPECT_EQ(t->SetAsStringA(rec.data(), 1, &n, false), 0);
      // An empty text in the row list stands for null: no value pointer and the null flag set.
      // Kovacsne therefore gets a null TIP, not an empty one.
      EXPECT_EQ(t->SetAsStringA(rec.data(), 2, tip.empty() ? nullptr : &p, tip.empty()), 0);
      const AnsiString c = std::to_string(ctip);
      EXPECT_EQ(t->SetAsStringA(rec.data(), 3, &c, false), 0);
      t->SetDouble(rec.data(), 4, sum, false);
      EXPECT_GT(t->AppendRecord(rec.data(), {}), 0) << Services->LastErrorMsg();
    }
    return t;
  }

  std::set<int32_t> Selected(TQvlBaseTable& t, TQvlExpressionSyntax syntax,
                             const std::string& text) {
    auto condition = Services->CreateCondition(syntax, text);
    condition->Prepare(RltnIdxSetOf(t.RltnIdx()), t.RltnIdx(), 0);
    return FullScan(t, *condition);
  }
};

} // namespace

TEST_F(QplFilters, SelectTheSameRecordsAsTheSqlFilter) {
  auto t = Partners();
  const std::pair<const char*, const char*> cases[] = {
      {"CTIP > 0", "CTIP > 0"},
      {"CTIP >= 0 AND SUMNETT < 110000", "CTIP >= 0 and SUMNETT < 110000"},
      {"NEV = 'Nagy' OR CTIP = 3", "NEV = 'Nagy' or CTIP = 3"},
      // A null TIP is no match either way.
      {"TIP = 'vevo'", "TIP = 'vevo'"},
      {"TIP <> 'vevo'", "TIP <> 'vevo'"},
      {"SUMNETT * 2 > 200000", "SUMNETT * 2 > 200000"},
      {"NOT (CTIP = 0)", "not (CTIP = 0)"},
      {"CTIP + 1 <= 1", "CTIP + 1 <= 1"},
      {"", ""},
  };
  for (const auto& [sql, qpl] : cases) {
    SCOPED_TRACE(qpl);
    const std::set<int32_t> bySql = Selected(*t, tesQuorvelSQL, sql);
    EXPECT_EQ(Selected(*t, tesQuorvelPL, qpl), bySql);
  }
  // Agreement alone would also hold if both filters selected nothing, so one result is pinned:
  // CTIP > 0 keeps Kovacs (3) and Kovacsne (2).
  EXPECT_EQ(Selected(*t, tesQuorvelPL, "CTIP > 0").size(), 2u);
}

TEST_F(QplFilters, CalculatedValuesAndErrors) {
  auto t = Partners();
  auto calculation = Services->CreateCalculation(tesQuorvelPL, "CTIP * 10 + Length(NEV)");
  calculation->Prepare(t->RltnIdx(), 0);
  std::vector<uint8_t> rec(size_t(t->RecordSize()));
  ASSERT_EQ(t->ReadRecord(1, rec.data()), 0);
  TQvlDataValue value;
  // Record 1 has CTIP 3 and the six-letter name Kovacs, so the result is 3 * 10 + 6 = 36.
  calculation->Calculate(t->RltnIdx(), rec.data(), value);
  EXPECT_EQ(calculation->ResultType()->GetInteger(value), 36);
  calculation->ResultType()->DoneValue(value);
  EXPECT_TRUE(calculation->IsSame(*Services->CreateCalculation(tesQuorvelPL,
                                                              "CTIP * 10 + Length(NEV)")));

  // Text that does not compile: the compiler's error; a condition never prepared: 7.
  auto bad = Services->CreateCondition(tesQuorvelPL, "CTIP >");
  // Creating the condition must not throw; the text is compiled in Prepare, so the error is
  // expected there.
  EXPECT_THROW(bad->Prepare(RltnIdxSetOf(t->RltnIdx()), t->RltnIdx(), 0), EQvlEngine);
  try {
    bad->Evaluate(t->RltnIdx(), rec.data());
    ADD_FAILURE() << "evaluated";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 7);
  }
  // A cloned condition evaluates once prepared again.
  auto good = Services->CreateCondition(tesQuorvelPL, "CTIP = 3");
  // The original was never prepared, so the copy needs its own Prepare. rec still holds record 1,
  // whose CTIP is 3.
  auto copy = good->Clone();
  copy->Prepare(RltnIdxSetOf(t->RltnIdx()), t->RltnIdx(), 0);
  EXPECT_TRUE(copy->Evaluate(t->RltnIdx(), rec.data()));
}
