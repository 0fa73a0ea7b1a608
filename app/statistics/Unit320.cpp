/*
 * Summarises the Iktatas records. Collect runs one distinct count per row of the Counts table,
 * then walks the view once for the arrival and forwarding dates, and writes all results to
 * numbered labels.
 */
#include "Unit320.h"

#include "ui_Unit320.h"

#include "DbFields.h"
#include "QvlTable.h"
#include "SummaryFigures.h"

namespace {
constexpr TSummarySpec Form320Spec{.FormId = "TForm320",
                                   .Caption = "Iktatás adatok összesített információi:",
                                   .Table = "Iktatas",
                                   .Width = 640,
                                   .Height = 410};

// The distinct counts in the order they run, each with its value label.
struct TRegistryCount {
  std::string_view Field;
  int Label;
};
constexpr TRegistryCount Counts[] = {{"PARTNER", 11}, {"TIP", 13},    {"IRANY", 14},
                                     {"ERKMOD", 16},  {"TARGY", 19},  {"KMEG", 27},
                                     {"MIDO", 28},    {"TOVMOD", 29}, {"DOSSZ", 7}};
} // namespace

TForm320::TForm320()
    : TSummaryForm(Form320Spec, [](QWidget* content) { Ui::Summary320().setupUi(content); }) {}

void TForm320::Collect(TQvlTable& table) {
  // The row's position is also the first argument of DistinctCount, so reordering Counts changes
  // both. For example, i = 8 counts DOSSZ and writes to label 7.
  for (size_t i = 0; i < std::size(Counts); ++i)
    SetFigure(Counts[i].Label,
              QString::number(DistinctCount(i, {.Table = "Iktatas", .Field = Counts[i].Field})));
  // Both ranges come from a single walk and are complete only once it returns.
  DateExtremes arrived, forwarded;
  WalkView(table, [&] {
    arrived.AddDate(TextOf(table, "ERKDAT"));
    forwarded.AddDate(TextOf(table, "TOVDAT"));
  });
  const QString missing = QStringLiteral("N.A");
  SetFigure(17, TextOr(arrived.Smallest, missing));
  SetFigure(18, TextOr(arrived.Largest, missing));
  SetFigure(30, TextOr(forwarded.Smallest, missing));
  SetFigure(31, TextOr(forwarded.Largest, missing));
}
