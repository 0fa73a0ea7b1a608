// The range result windows: the rows of one range statistics run (Stat_tmp under the
// run's filter) in a grid, with the total of their counts; a double click compares one
// range with the whole run in a share pie, "Diagram" draws every range as a bar. Every
// member is one TRangeResultSpec.
#pragma once

#include "Share.h"
#include "UiForms.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace Ui {
class RangeResult;
}
class QLabel;
class TDBGrid;
class TDataSet;

// A count or sum of a run's row as its text holds it; an empty text is 0.
int64_t RunRowValue(TDataSet& rows, const char* field);

// Sizes a grid window (Panel1 on top with "Befejezés" at its right, Panel2 under it
// holding the grid) to fit its columns: the row indicator, the frame and the scroll bar
// besides; and the heading label on the top panel to its text, left of the buttons, which
// take buttonsRoom pixels at the panel's right. Answers the width.
int FitGridWindow(TOrmForm& form, QWidget& content, QWidget& panel1, QWidget& panel2, QWidget& grid,
                  QWidget& close, int columnsWidth, int height, QLabel& heading,
                  int buttonsRoom = 110);

// What a result window offers, after the register of its run.
enum class TResultVariant {
  Invoice,   // count, net, VAT and gross sums; pie TForm266, bars TForm271
  Products,  // the list alone
  Registry,  // count pie TForm298
  TwoSum,    // count, VAT and gross sums; pie TForm220, bars TForm224
  SingleSum, // count and one sum in ERT; pie TForm220, bars TForm224
};

struct TResultColumn {
  std::string_view Field;
  std::string_view Title;
  int Width = 0;
};

// One result window. Texts are UTF-8.
struct TRangeResultSpec {
  std::string_view FormId{};
  TResultVariant Variant{};
  std::string_view Caption{};
  std::string_view Heading{};             // Label1
  std::array<TResultColumn, 5> Columns{}; // in grid order; unused: empty Field
  std::string_view GridHint{};            // empty: none
  // The share pie: the category ("Dátum kategória", which makes Label1 and the titles),
  // the selected slice's word, and for single-sum windows the ending of the sum's title
  // and the caption and hint of the sum's button.
  std::string_view PieCategory{};
  std::string_view PieWord{};
  std::string_view GrossEnding{};
  TButtonText PieButton4{};
  // The bar chart: its mode caption, first title, the ending of the bar labels, and for
  // single-sum windows the caption and hint of the sum's button.
  std::string_view ModeCaption{};
  std::string_view BarTitle{};
  std::string_view BarEnding{};
  TButtonText ChartButton4{};
};

// The members of one kind, which differ only in the texts given.
constexpr std::string_view DateGridHint = "Dupla click: Dátumkategória az egészhez viszonyítva|"
                                          "Dupla click: Dátumkategória az egészhez viszonyítva !";
constexpr std::string_view AmountGridHint =
    "Dupla click: Összegkategória az egészhez viszonyítva|"
    "Dupla click: Összegkategória az egészhez viszonyítva !";

// An invoice window, over dates or over amounts.
constexpr TRangeResultSpec InvoiceResult(std::string_view formId, std::string_view caption,
                                         bool dates, std::string_view modeCaption,
                                         std::string_view barTitle) {
  return {
      .FormId = formId,
      .Variant = TResultVariant::Invoice,
      .Caption = caption,
      .Heading = dates ? "Dátumkategóriák szerint tárolt számlák száma"
                       : "Összegkategóriák szerint tárolt számlák száma",
      .Columns = {{{"SZOV", dates ? "Dátumkategória" : "Összegkategória", 160},
                   {"TAR", "Tárolva", 65},
                   {"BAR", "Nettó összesen", 95},
                   {"AR", "ÁFA összesen", 95},
                   {"ERT", "Bruttó összesen", 95}}},
      .GridHint = dates ? DateGridHint : AmountGridHint,
      .PieCategory = dates ? "Dátum kategória" : "Összeg kategória",
      .PieWord = dates ? "Dátum kat." : "Összeg kat.",
      .ModeCaption = modeCaption,
      .BarTitle = barTitle,
      .BarEnding = dates ? ". dátum kat." : ". összeg kat.",
  };
}

// A receivables, payables or subcontractor performance window, over dates or amounts.
constexpr TRangeResultSpec TwoSumResult(std::string_view formId, std::string_view caption,
                                        std::string_view heading, bool dates,
                                        std::string_view modeCaption, std::string_view barTitle) {
  return {
      .FormId = formId,
      .Variant = TResultVariant::TwoSum,
      .Caption = caption,
      .Heading = heading,
      .Columns = {{{"SZOV", dates ? "Dátumkategória" : "Összeg kategória", 180},
                   {"TAR", "Tárolva", 75},
                   {"ERT", "Bruttó végösszeg", 110},
                   {"AR", "ÁFA végösszeg", 110}}},
      .GridHint = dates ? DateGridHint : AmountGridHint,
      .PieCategory = dates ? "Dátum kategória" : "Összeg kategória",
      .PieWord = dates ? "Dátum kat." : "Össz. kat.",
      .ModeCaption = modeCaption,
      .BarTitle = barTitle,
      .BarEnding = dates ? ". dátum kat." : ". össz. kat.",
  };
}

// A document registry window (over dates).
constexpr TRangeResultSpec RegistryResult(std::string_view formId, std::string_view caption) {
  return {
      .FormId = formId,
      .Variant = TResultVariant::Registry,
      .Caption = caption,
      .Heading = "Dátumkategóriák szerint tárolt iktatások száma",
      .Columns = {{{"SZOV", "Dátumkategória", 250}, {"TAR", "Tárolva", 100}}},
      .GridHint = DateGridHint,
      .PieWord = "Dátum kat.",
  };
}

class TRangeResultForm : public TOrmForm {
  Q_OBJECT

public:
  explicit TRangeResultForm(const TRangeResultSpec& spec);
  ~TRangeResultForm() override;

  const TRangeResultSpec& Spec() const { return FSpec; }
  TDBGrid& DBGrid1() const;
  // The totals of the last showing: count, net, VAT, gross (TShareMeasure order).
  const std::array<int64_t, 4>& Totals() const { return FTotals; }

  // The double click on the grid: the current row against the whole run.
  void DBGrid1DblClick();
  // "Diagram": every row as a bar.
  void BitBtn2Click();

protected:
  void FormShow() override;

private:
  bool HasPie() const;
  bool HasBars() const;

  const TRangeResultSpec& FSpec;
  std::unique_ptr<Ui::RangeResult> FUi;
  std::array<int64_t, 4> FTotals{};
};
