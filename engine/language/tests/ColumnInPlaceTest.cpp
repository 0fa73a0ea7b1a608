// Comparisons of a bare number column with a literal, in a context over a catalog's
// accessors (as SQL statements and cursor filters read): NOT NULL columns, whose operands
// are nullable (the missing side of an outer join), are read in place like nullable ones,
// with the same answers as the general way.
#include "SqlTestSupport.h"

#include "QplSystem.h"
#include "QvlAccessor.h"
#include "QvlAccessorScope.h"
#include "QvlAccessorSet.h"
#include "TreeDump.h"

namespace {

class ColumnInPlace : public SqlTest {
protected:
  void SetUp() override {
    SqlTest::SetUp();
    // Nullable and NOT NULL whole numbers and floats.
    MakeTable("P",
              {{"NA", qctLongInt, 0, qcoNullable, "", ""},
               {"NN", qctLongInt, 0, 0, "", ""},
               {"FA", qctFloat, 2, qcoNullable, "", ""},
               {"FN", qctFloat, 2, 0, "", ""},
               {"SN", qctInt16, 0, 0, "", ""}},
              {{"1", "1", "1.5", "1.5", "-3"},
               {std::nullopt, "5", std::nullopt, "-2.25", "7"},
               {"9", "-4", "10", "10", "0"},
               {"5", "0", "0.01", "0.01", "5"}});
    OpenCatalog();
    PIdx = Catalog->TryOpenTable("P", "", 15, false, false);
    ASSERT_GT(PIdx, 0) << Services->LastErrorMsg();
    Accessors = std::make_unique<TQvlAccessorSet>(Catalog.get(), false);
    Accessors->AddAccessor(std::make_unique<TQvlAccessor>(Catalog->GetRelation(PIdx), "Test"));
    Scope = std::make_unique<TQvlAccessorScope>(Catalog.get(), Accessors.get());
    Context = std::make_unique<TQplContext>(&QplSystemLibrary(), Accessors.get());
    Context->SetColumnScope(Scope.get());
  }
  void TearDown() override {
    Context.reset();
    Scope.reset();
    Accessors.reset();
    SqlTest::TearDown();
  }

  // The record numbers the condition is true for, walking the accessor; planned tells
  // whether its comparison read the column in place.
  std::string Selected(const std::string& text, bool& planned) {
    auto condition = ParseConditionText(text);
    condition->Optimize();
    condition->Prepare(Context.get(), 0);
    TQvlAccessor& accessor = *Accessors->GetAccessor(PIdx);
    std::string found;
    for (int16_t r = accessor.First(); r == 0; r = accessor.Next()) {
      TQvlRltnIdxSet rltnIdxs;
      uint8_t result = 9;
      condition->DoEvaluate(rltnIdxs, result);
      if (result == 0) found += std::to_string(accessor.RecordNo());
    }
    planned = condition->BooleanTerm()->BooleanFactor()->NumberComparisonInPlace();
    return found;
  }

  TQvlRltnIdx PIdx = 0;
  std::unique_ptr<TQvlAccessorSet> Accessors;
  std::unique_ptr<TQvlAccessorScope> Scope;
  std::unique_ptr<TQplContext> Context;
};

} // namespace

TEST_F(ColumnInPlace, NumberComparisonsReadNullableAndNotNullColumnsAlike) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NA > 1", "34"},      {"NN > 1", "2"},    {"NA <> 5", "13"}, {"NN <> 5", "134"},
      {"5 <= NN", "2"},      {"NN = 5", "2"},    {"SN < 1", "13"},  {"SN >= 5", "24"},
      {"FA < 2", "14"},      {"FN < 2", "124"},  {"FN = 1.5", "1"}, {"10 = FN", "3"},
      {"FN > 0.005", "134"}, {"NN < 0.5", "34"}, {"FN >= 10", "3"},
  };
  for (const auto& [text, expected] : cases) {
    bool planned = false;
    EXPECT_EQ(Selected(text, planned), expected) << text;
    EXPECT_TRUE(planned) << text;
  }
}
