// The completion of an invoice item line: the order of its rules, the half-to-even
// rounding of the VAT and the rate, and the results that are left empty.
#include "LineCompletion.h"

#include <gtest/gtest.h>

namespace {

// An empty field, which is not the same as 0: a net of 0 at 27 % yields VAT 0 and gross 0, while a
// missing net leaves both empty.
constexpr std::nullopt_t none = std::nullopt;

struct TLineCase {
  const char* Name;
  // Completed spells out the whole line, so a row also proves what happens to the given fields: 2
  // times 10 turns a typed net of 7 into 20.
  LineValues Given, Completed;
};

// A tie goes to the even neighbour: 27 % of 50 is 13.5 and gives 14, 27 % of 150 is 40.5 and gives
// 40. A rate derived from amounts is rounded, but the VAT is not recomputed from it: net 1000 and
// gross 1135 give VAT 135 and rate 14, not VAT 140. The limit of nine digits applies to each
// result by itself: 999 times 1,001,001 is 999,999,999 and still fits, while 27 % on that net
// leaves a VAT of 270,000,000 and an empty gross.
TEST(LineCompletionTest, CompletesTheLineInOrderAndRoundsHalfToEven) {
  // Fields: quantity, unit price, net, rate, VAT, gross.
  const TLineCase cases[] = {
      {"quantity and price at 27 %",
       {3, 1200, none, 27, none, none},
       {3, 1200, 3600, 27, 972, 4572}},
      {"13.5 to even", {none, none, 50, 27, none, none}, {none, none, 50, 27, 14, 64}},
      {"40.5 to even", {none, none, 150, 27, none, none}, {none, none, 150, 27, 40, 190}},
      {"12.5 to even", {none, none, 250, 5, none, none}, {none, none, 250, 5, 12, 262}},
      {"17.5 to even", {none, none, 350, 5, none, none}, {none, none, 350, 5, 18, 368}},
      {"quantity and price 1001", {3, 1001, none, 27, none, none}, {3, 1001, 3003, 27, 811, 3814}},
      {"rate from VAT", {none, none, 100, none, 27, none}, {none, none, 100, 27, 27, 127}},
      {"rate from VAT, rounded", {none, none, 3, none, 1, none}, {none, none, 3, 33, 1, 4}},
      {"rate 12.5 to even", {none, none, 1000, none, 125, none}, {none, none, 1000, 12, 125, 1125}},
      {"rate and VAT from gross",
       {none, none, 100, none, none, 127},
       {none, none, 100, 27, 27, 127}},
      {"rate 13.5 from gross",
       {none, none, 1000, none, none, 1135},
       {none, none, 1000, 14, 135, 1135}},
      {"a given rate wins over the VAT",
       {none, none, 100, 27, 30, 999},
       {none, none, 100, 27, 27, 127}},
      {"a given VAT wins over the gross",
       {none, none, 100, none, 5, 999},
       {none, none, 100, 5, 5, 105}},
      {"the product replaces a typed net",
       {2, 10, 7, none, none, none},
       {2, 10, 20, none, none, none}},
      {"net alone", {none, none, 100, none, none, none}, {none, none, 100, none, none, none}},
      {"quantity alone", {5, none, none, 27, none, none}, {5, none, none, 27, none, none}},
      {"nothing", {}, {}},
      {"net 0 at a rate", {none, none, 0, 27, none, none}, {none, none, 0, 27, 0, 0}},
      // Nothing is divided by a net of 0.
      {"net 0 with VAT", {none, none, 0, none, 5, none}, {none, none, 0, none, 5, none}},
      {"net 0 with gross", {none, none, 0, none, none, 5}, {none, none, 0, none, none, 5}},
      // Results the inputs cannot hold stay empty.
      {"gross below net", {none, none, 100, none, none, 80}, {none, none, 100, none, none, 80}},
      {"rate of 100 or more",
       {none, none, 100, none, 100, none},
       {none, none, 100, none, 100, 200}},
      {"net beyond nine digits",
       {999, 999'999'999, 5, 27, 1, 2},
       {999, 999'999'999, none, 27, 1, 2}},
      {"gross beyond nine digits",
       {none, none, 999'999'999, 27, none, none},
       {none, none, 999'999'999, 27, 270'000'000, none}},
      {"largest net that fits",
       {999, 1'001'001, none, none, none, none},
       {999, 1'001'001, 999'999'999, none, none, none}},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports each failing row by its
  // name.
  for (const TLineCase& c : cases)
    EXPECT_EQ(CompleteLine(c.Given), c.Completed) << c.Name;
}

} // namespace
