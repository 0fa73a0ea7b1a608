/*
 * Takes up to five ranges of dates or amounts, checks them and starts the statistics run whose
 * result window it then shows. The ten masks form five lines of a lower and an upper bound.
 * BitBtn2Click lets CheckRanges decide which lines count, and only if none is faulty passes the
 * bounds, the lazily made query and the Stat_tmp table to a TStatRun. FRangeChosen and FStatRunKey
 * keep the outcome of the latest attempt.
 */
#include "RangeStatisticsForm.h"

#include "ui_RangeInput.h"

#include "DataModule2.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "QvlDatabase.h"
#include "QvlDbQuery.h"
#include "QvlTable.h"
#include "Schema.h"
#include "SysConvert.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"

namespace {
const QString ErrorTitle = QString::fromUtf8("Hiba:");
const QString DateMask = QStringLiteral("####.##.##;1; ");
// At most nine digits, so the largest amount, 999999999, still fits the 32-bit integers
// CheckRanges compares.
const QString AmountMask = QStringLiteral("999999999;1; ");
} // namespace

TRangeStatisticsForm::TRangeStatisticsForm(const TRangeInputSpec& spec)
    : TOrmForm(WordingOf(spec.Variant).Caption), FSpec(spec),
      FUi(std::make_unique<Ui::RangeInput>()) {
  setObjectName(QString::fromUtf8(spec.FormId.data(), qsizetype(spec.FormId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(280, 196);
  const TRangeWording& wording = WordingOf(spec.Variant);
  SetHint(FUi->BitBtn2, wording.MakeHint);
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));

  // The order matters: line n, counted from 0, has its lower bound at 2n and its upper at 2n + 1.
  // CheckRanges and BitBtn2Click both index by this.
  FMasks = {FUi->MaskEdit1, FUi->MaskEdit2, FUi->MaskEdit3, FUi->MaskEdit4, FUi->MaskEdit5,
            FUi->MaskEdit6, FUi->MaskEdit7, FUi->MaskEdit8, FUi->MaskEdit9, FUi->MaskEdit10};
  const QString& mask = IsDateVariant(spec.Variant) ? DateMask : AmountMask;
  // Tab order: the buttons of the top panel, then the masks in number order.
  QWidget::setTabOrder(FUi->BitBtn1, FUi->BitBtn2);
  QWidget* previous = FUi->BitBtn2;
  for (TMaskEdit* edit : FMasks) {
    edit->SetEditMask(mask);
    EnterToNextControl(edit);
    QWidget::setTabOrder(previous, edit);
    previous = edit;
  }

  On(FUi->BitBtn2, &QPushButton::clicked, [this] { BitBtn2Click(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TRangeStatisticsForm::~TRangeStatisticsForm() = default;

TQvlDbQuery& TRangeStatisticsForm::Query1() {
  // Made at first use and kept for later runs, so the database name is chosen once.
  if (!FQuery1) {
    FQuery1 = std::make_unique<TQvlDbQuery>();
    FQuery1->SetName("Query1");
    // The register's own connection: the invoice tables have one of their own, and a
    // second connection reading a table the first holds open makes every scan of it
    // yield to the other now and then, as to another user.
    const Schema::TTable* table = Schema::FindTable(FSpec.Table);
    // A table the schema does not know falls back to the main database's name.
    FQuery1->SetDatabaseName(table ? table->DatabaseName()
                                   : DataModule2().QvlDatabase1->DatabaseName());
  }
  return *FQuery1;
}

void TRangeStatisticsForm::FormShow() {
  for (TMaskEdit* edit : FMasks)
    edit->SetText({});
}

void TRangeStatisticsForm::FormClose() {
  // Only closes the query, which the next run uses again; it is null if no run was ever started.
  if (FQuery1) FQuery1->Close();
}

bool TRangeStatisticsForm::BoundEmpty(const TMaskEdit& bound) const {
  // An untouched date mask trims to its two dots and the blanks between them.
  return MaskTrim(bound).size() <= (IsDateVariant(FSpec.Variant) ? 4 : 0);
}

std::optional<std::array<bool, 5>> TRangeStatisticsForm::CheckRanges() const {
  const TRangeWording& wording = WordingOf(FSpec.Variant);
  if (std::all_of(FMasks.begin(), FMasks.end(),
                  [this](const TMaskEdit* edit) { return BoundEmpty(*edit); })) {
    MessageDlg(wording.NoRange, ErrorTitle, mbOK);
    return std::nullopt;
  }
  std::array<bool, 5> chosen{};
  for (size_t line = 0; line < chosen.size(); ++line) {
    const TMaskEdit& lower = *FMasks[2 * line];
    const TMaskEdit& upper = *FMasks[2 * line + 1];
    const bool lowerEmpty = BoundEmpty(lower);
    const bool upperEmpty = BoundEmpty(upper);
    // Blank lines may stand anywhere between filled ones; they are skipped and stay unchosen.
    if (lowerEmpty && upperEmpty) continue;
    if (lowerEmpty || upperEmpty) {
      MessageDlg(wording.MissingBound, ErrorTitle, mbOK);
      return std::nullopt;
    }
    bool lowerAbove = false;
    if (IsDateVariant(FSpec.Variant)) {
      // Code unit by code unit; a text that begins the other is the smaller.
      lowerAbove = QString::compare(MaskTrim(lower), MaskTrim(upper), Qt::CaseSensitive) > 0;
    } else {
      // Amounts are compared as numbers, since as text "1000" would come before "200".
      const int32_t low = StrToInt(MaskTrim(lower).toStdString());
      const int32_t high = StrToInt(MaskTrim(upper).toStdString());
      lowerAbove = low > high;
    }
    if (lowerAbove) {
      MessageDlg(wording.LowerAbove, ErrorTitle, mbOK);
      return std::nullopt;
    }
    chosen[line] = true;
  }
  return chosen;
}

void TRangeStatisticsForm::BitBtn2Click() {
  // Cleared first, so that a failed check leaves no lines chosen from the run before.
  FRangeChosen = {};
  const std::optional<std::array<bool, 5>> chosen = CheckRanges();
  if (!chosen) return;
  FRangeChosen = *chosen;
  std::array<TRangeBounds, 5> bounds;
  // All five lines are copied, blank ones too; FRangeChosen tells the run which of them to use.
  for (size_t line = 0; line < bounds.size(); ++line)
    bounds[line] = {FMasks[2 * line]->Text(), FMasks[2 * line + 1]->Text()};
  TStatRun run(FSpec, Query1(), *DataModule2().tbl_Stat_tmp);
  // The key stays 0 until RunRanges has returned, also if it is left by an exception.
  FStatRunKey = 0;
  run.RunRanges(FRangeChosen, bounds, [this] { Forms::ShowModal(FSpec.ResultForm); });
  FStatRunKey = run.Key();
}
