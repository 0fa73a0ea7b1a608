// The filter texts of the builders: rows to preview lines, preview lines to the filter
// text, over the members' own field lists.
#include "FilterText.h"
#include "QtPrinters.h"
#include "Unit157.h"
#include "Unit162.h"
#include "Unit163.h"
#include "Unit164.h"
#include "Unit181.h"
#include "Unit193.h"
#include "Unit341.h"
#include "Unit362.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One path from rows to filter text, with the result expected at both stages. Lines holds the
// preview with its blanks intact, Text the joined form in which the outer blanks are gone.
struct TTextCase {
  // Becomes part of the test's name, so it must be unique in the suite and free of blanks and
  // punctuation.
  const char* Name;
  // A reference, not a copy: it has to point to parameters that outlive the registered cases, as
  // the static ones of the forms do.
  const TFilterBuilderParams& Member;
  std::vector<TFilterRow> Rows;
  QStringList Lines;
  QString Text;
};

class FilterTextTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(FilterTextTest, RowsGiveLinesAndLinesGiveText) {
  const TTextCase& c = GetParam();
  const QStringList lines = BuildFilterLines(c.Member.Member, c.Rows);
  EXPECT_EQ(lines, c.Lines);
  // Joins the lines just built, not the expected ones, so the text is checked over the whole path
  // from the rows.
  EXPECT_EQ(JoinFilterLines(lines), c.Text);
}

// The cases are built before main runs. Parameters() creates its static object on the first call,
// so it is ready here whatever order the files are initialised in.
const TFilterBuilderParams& F164 = TForm164::Parameters();

// A line is field, operator, value and connective with one blank between them, even where a part
// is empty: an amount without a value gives SUMBR > and two blanks, a text field gives '' instead.
// A value of two blanks makes a line of five, three separators and the two blanks, while a row of
// four empty parts makes none. Field names are translated from labels only, so a typed SZALL
// becomes the text 'SZALL'. After a typed field the value is quoted too, except in the rates'
// builder, where it stays bare: 'eur' < 300.
INSTANTIATE_TEST_SUITE_P(
    Members, FilterTextTest,
    ::testing::Values(
        TTextCase{
            "AmountAndDate",
            F164,
            {{"Nettó összesen", ">", "100000", "And"}, {"Számla kelte", ">=", "2014.01.01", ""}},
            {"SUMNETT > 100000 And", "SZLAKELET >= '2014.01.01' "},
            "SUMNETT > 100000 And SZLAKELET >= '2014.01.01'"},
        TTextCase{"OneTextRow",
                  F164,
                  {{"Szállító", "=", "Kovács", ""}},
                  {"SZALL = 'Kovács' "},
                  "SZALL = 'Kovács'"},
        TTextCase{"BareLabelInRowTwo",
                  F164,
                  {{"Utca", "=", "Fő", "And"}, {"Bruttó összesen", "=", "5000", ""}},
                  {"UTCA = 'Fő' And", "SUMBR = 5000 "},
                  "UTCA = 'Fő' And SUMBR = 5000"},
        TTextCase{"TextLabelInRowTwo",
                  F164,
                  {{"Bruttó összesen", ">", "5000", "Or"}, {"Utca", "=", "Fő", ""}},
                  {"SUMBR > 5000 Or", "UTCA = 'Fő' "},
                  "SUMBR > 5000 Or UTCA = 'Fő'"},
        TTextCase{"NumericFieldWithoutValue",
                  F164,
                  {{"Bruttó összesen", ">", "", ""}},
                  {"SUMBR >  "},
                  "SUMBR >"},
        TTextCase{"TextFieldWithoutValue",
                  F164,
                  {{"Szállító", "=", "", ""}},
                  {"SZALL = '' "},
                  "SZALL = ''"},
        TTextCase{"OnlyConnective", F164, {{"", "", "", "And"}}, {"   And"}, "And"},
        TTextCase{"EmptyRowsAddNothing", F164, {{"", "", "", ""}, {"", "", "", ""}}, {}, ""},
        TTextCase{"BlanksOnlyValue", F164, {{"", "", "  ", ""}}, {"     "}, ""},
        TTextCase{"PartsTrimmed",
                  F164,
                  {{" Szállító ", " = ", " Kovács ", " And "}},
                  {"SZALL = 'Kovács' And"},
                  "SZALL = 'Kovács' And"},
        TTextCase{"TypedFieldNameIsText",
                  F164,
                  {{"SZALL", "=", "Kovács", ""}},
                  {"'SZALL' = 'Kovács' "},
                  "'SZALL' = 'Kovács'"},
        TTextCase{"ConnectivesAreCaseSensitive",
                  F164,
                  {{"Szállító", "=", "A", "or"}, {"Szállító", "=", "B", "Or"}},
                  {"SZALL = 'A' 'or'", "SZALL = 'B' Or"},
                  "SZALL = 'A' 'or' SZALL = 'B' Or"},
        TTextCase{"TypedXorPassesThrough",
                  F164,
                  {{"Szállító", "=", "A", "Xor"}},
                  {"SZALL = 'A' Xor"},
                  "SZALL = 'A' Xor"},
        TTextCase{"QuoteInsideValueDoubled",
                  F164,
                  {{"Szállító", "=", "O'Brien", ""}},
                  {"SZALL = 'O''Brien' "},
                  "SZALL = 'O''Brien'"},
        TTextCase{"OutgoingBuyerThenAmount",
                  TForm157::Parameters(),
                  {{"Vevő", "=", "Alfa", "And"}, {"Bruttó összesen", ">", "100000", ""}},
                  {"VEVO = 'Alfa' And", "SUMBR > 100000 "},
                  "VEVO = 'Alfa' And SUMBR > 100000"},
        TTextCase{"OutgoingAmountThenBuyer",
                  TForm157::Parameters(),
                  {{"Nettó összesen", ">=", "5000", "Or"}, {"Vevő", "=", "Alfa", ""}},
                  {"SUMNETT >= 5000 Or", "VEVO = 'Alfa' "},
                  "SUMNETT >= 5000 Or VEVO = 'Alfa'"},
        TTextCase{"RatesDateQuotedRateBare",
                  TForm362::Parameters(),
                  {{"Dátum", ">=", "2015.01.01", "And"}, {"EUR", "<", "310", ""}},
                  {"\"DAT\" >= '2015.01.01' And", "EUR < 310 "},
                  "\"DAT\" >= '2015.01.01' And EUR < 310"},
        TTextCase{"RatesEmptyDate",
                  TForm362::Parameters(),
                  {{"Dátum", "=", "", ""}},
                  {"\"DAT\" = '' "},
                  "\"DAT\" = ''"},
        TTextCase{"RatesCodeWithoutValue",
                  TForm362::Parameters(),
                  {{"EUR", ">", "", ""}},
                  {"EUR >  "},
                  "EUR >"},
        TTextCase{"RatesTypedFieldBareValue",
                  TForm362::Parameters(),
                  {{"eur", "<", "300", ""}},
                  {"'eur' < 300 "},
                  "'eur' < 300"},
        TTextCase{"ProductsStockOrEmptyType",
                  TForm163::Parameters(),
                  {{"Aktuális készlet", "<=", "5", "Or"}, {"Típus", "=", "", ""}},
                  {"AKTK <= 5 Or", "TIP = '' "},
                  "AKTK <= 5 Or TIP = ''"},
        TTextCase{"RegistryNumberQuoted",
                  TForm181::Parameters(),
                  {{"Iktatószám", "=", "125", ""}},
                  {"ISZ = '125' "},
                  "ISZ = '125'"},
        TTextCase{"AssetsCancelledFlag",
                  TForm341::Parameters(),
                  {{"Sztornózva", "=", "true", ""}},
                  {"STORNVA = 'true' "},
                  "STORNVA = 'true'"},
        TTextCase{"AddressBookTypedNameQuoted",
                  TForm193::Parameters(),
                  {{"NEV", "=", "Kiss", ""}},
                  {"'NEV' = 'Kiss' "},
                  "'NEV' = 'Kiss'"},
        TTextCase{"StrictFormsSerialBareRangeQuoted",
                  TForm162::Parameters(),
                  {{"Sorszám", ">", "3", "And"}, {"Sorszám - tól", "=", "A1", ""}},
                  {"SORSZ > 3 And", "NY_SORSZ_TOL = 'A1' "},
                  "SORSZ > 3 And NY_SORSZ_TOL = 'A1'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The memo as the user may have edited it: every line trimmed and followed by one blank.
TEST(FilterTextJoin, MemoLinesEditedByHand) {
  // The lines are written as a user could leave them in the memo, without going through the rows.
  // Blanks inside a line are kept, as in Or and three blanks before TIP. An empty line between two
  // conditions still adds its blank, so two stand before Or; lines of nothing but blanks or tabs
  // leave an empty text, because the result is trimmed at the end.
  const struct {
    QStringList Lines;
    QString Text;
  } cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"  ", "\t"}, ""},
      {{"  SZALL = 'A'  ", "Or   TIP='B'"}, "SZALL = 'A' Or   TIP='B'"},
      {{"SZALL = 'A'", "", "Or TIP = 'B'"}, "SZALL = 'A'  Or TIP = 'B'"},
  };
  // These cases have no names, so a failure prints the lines joined with a bar to tell which one
  // it was.
  for (const auto& c : cases)
    EXPECT_EQ(JoinFilterLines(c.Lines), c.Text) << c.Lines.join('|').toStdString();
}

} // namespace
