/*
 * Fills summary windows: the constructor wires a designed label grid to two buttons, each showing
 * resets the figures, and the collect button refreshes the register's table and hands it to the
 * derived class's Collect. Collect takes distinct counts from cached grouped queries, then walks
 * the table record by record into date and amount accumulators, which are turned into label texts
 * at the end. The table comes from the shared data module, so a walk moves the current record of a
 * component that others may use too.
 */
#include "SummaryForm.h"

#include "DataModule2.h"
#include "DataSet.h"
#include "DbFields.h"
#include "ProgramData.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "Utf8Text.h"
#include "SummaryFigures.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <stdexcept>

void WalkView(TDataSet& view, const std::function<void()>& body) {
  view.DisableControls();
  // Both ways out must re-enable the controls, since an exception from body would otherwise leave
  // the view's DisableControls without its counterpart.
  try {
    for (view.First(); !view.Eof(); view.Next())
      body();
  } catch (...) {
    view.EnableControls();
    throw;
  }
  view.EnableControls();
}

// Keeps a reference to spec, not a copy, so the spec must outlive the window.
TSummaryForm::TSummaryForm(const TSummarySpec& spec, const std::function<void(QWidget*)>& setupUi)
    : TOrmForm(Utf8(spec.Caption)), FSpec(spec) {
  // Drops the leading T of the form id: "TForm218" becomes the object name "Form218".
  setObjectName(Utf8(spec.FormId).mid(1));
  FContent = new QWidget(this);
  setupUi(FContent);
  SetClientSize(spec.Width, spec.Height);
  FContent->resize(spec.Width, spec.Height);
  // Value labels are recognised by their initial "0", so this must run before any figure is
  // written; Label2 is left out because it holds the record count.
  for (QLabel* label : FContent->findChildren<QLabel*>())
    if (label->text() == "0" && label->objectName() != "Label2") FValueLabels.push_back(label);
  auto* collect = FContent->findChild<QPushButton*>("BitBtn2");
  auto* close = FContent->findChild<QPushButton*>("BitBtn1");
  SetHint(collect, QString::fromUtf8("Adatok összegyűjtése és elemzése !"));
  SetHint(close, QString::fromUtf8("Befejezés !"));
  On(collect, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(close, &QPushButton::clicked, [this] { Close(); });
}

TSummaryForm::~TSummaryForm() = default;

QLabel& TSummaryForm::Label(int number) const {
  auto* label = FContent->findChild<QLabel*>(QString("Label%1").arg(number));
  if (!label) throw std::out_of_range("no Label" + std::to_string(number));
  return *label;
}

void TSummaryForm::SetFigure(int label, const QString& text) {
  Label(label).setText(text);
}

// Undoes what a collection left behind: figures return to "0" and the button that BitBtn2Click
// disabled works again.
void TSummaryForm::FormShow() {
  TQvlTable& table = *DataModule2().TableByShortName(FSpec.Table);
  Label(2).setText(QString::number(table.RecordCount()));
  FContent->findChild<QPushButton*>("BitBtn2")->setEnabled(true);
  for (QLabel* label : FValueLabels)
    label->setText(QStringLiteral("0"));
}

void TSummaryForm::SetDateAndAmountFigures(const DateExtremes& dates,
                                           const AmountFigures& amounts) {
  const QString missing = QStringLiteral("N.A");
  SetFigure(13, TextOr(dates.Smallest, missing));
  SetFigure(14, TextOr(dates.Largest, missing));
  // Amounts read as the program's amounts: thousands grouped ("2 197 100").
  SetFigure(16, GroupedFigure(NumberOr0(amounts.Range.Smallest)));
  // After a walk without amounts this shows "N.A", which the grouping passes through, while the
  // three figures around it show 0.
  SetFigure(17, GroupedFigure(AmountAverage(amounts)));
  SetFigure(18, GroupedFigure(NumberOr0(amounts.Range.Largest)));
  SetFigure(19, GroupedFigure(FigureText(amounts.Sum)));
}

// The spec counts only when a slot is first filled; later calls reuse the prepared query, so an
// index must keep to one spec. Closing before opening runs the query anew.
TQvlDbQuery& TSummaryForm::OpenQuery(size_t index, const TGroupQuerySpec& spec) {
  if (FQueries.size() <= index) FQueries.resize(index + 1);
  if (!FQueries[index]) {
    FQueries[index] = MakeGroupQuery(spec, "Query");
    FQueries[index]->Prepare();
  }
  TQvlDbQuery& query = *FQueries[index];
  query.Close();
  query.Open();
  return query;
}

int TSummaryForm::DistinctCount(size_t index, const TGroupQuerySpec& spec) {
  TQvlDbQuery& query = OpenQuery(index, spec);
  const int count = query.RecordCount();
  query.Close();
  return count;
}

void TSummaryForm::BitBtn2Click() {
  // The hourglass goes on every way out; the button stays disabled for the showing.
  HourglassCursor hourglass;
  TQvlTable& table = *DataModule2().TableByShortName(FSpec.Table);
  FContent->findChild<QPushButton*>("BitBtn2")->setEnabled(false);
  table.Refresh();
  Collect(table);
}

std::optional<int64_t> WholeOrNull(TField& field) {
  // A float field's value and whether it has one come with one read of the record.
  if (dynamic_cast<TFloatField*>(&field)) {
    double value = 0;
    if (!field.GetData(&value)) return std::nullopt;
    // Halves round away from zero here (2.5 gives 3, -2.5 gives -3), unlike RoundHalfEven in the
    // averages.
    return std::llround(value);
  }
  if (field.IsNull()) return std::nullopt;
  return std::llround(field.AsFloat());
}

std::optional<int64_t> WholeOrNull(TDataSet& view, const char* field) {
  return WholeOrNull(*view.FieldByName(field));
}

std::string TextOf(TDataSet& view, const char* field) {
  return view.FieldByName(field)->AsString();
}

TInvoiceSummaryForm::TInvoiceSummaryForm(const TInvoiceSummarySpec& spec,
                                         const std::function<void(QWidget*)>& setupUi)
    : TSummaryForm(spec.Frame, setupUi), FInvoiceSpec(spec) {}

void TInvoiceSummaryForm::Collect(TQvlTable& table) {
  const std::string_view from = FInvoiceSpec.Table;
  // Each count has its own query slot (0, 1, 2); sharing one would return the first query's count
  // for another field.
  SetFigure(15, QString::number(DistinctCount(0, {.Table = from, .Field = "FIZMOD"})));
  SetFigure(11,
            QString::number(DistinctCount(1, {.Table = from, .Field = FInvoiceSpec.PartnerField})));
  SetFigure(12, QString::number(DistinctCount(2, {.Table = from, .Field = "TELEP"})));
  DateExtremes dates;
  AmountFigures amounts;
  // The fields are looked up once before the walk; their values follow the current record.
  TField& date = *table.FieldByName("SZLAKELET");
  TField& net = *table.FieldByName("SUMNETT");
  WalkView(table, [&] {
    dates.AddDate(date.AsString());
    // A null amount is skipped and so does not lower the average, whereas a stored 0 is counted.
    if (const std::optional<int64_t> value = WholeOrNull(net)) amounts.Add(*value);
  });
  SetDateAndAmountFigures(dates, amounts);
}
