/*
 * Forms the common frame of the overview windows: record count, navigator, filter and print
 * buttons, and an optional cancelled mark, all set from a TOverviewTop. The constructor only
 * builds controls. FormShow registers for the data module's updates, binds the head table,
 * positions it, writes the counts and then calls ShowData. The navigator calls back before it
 * acts, so that head, detail and count are renewed first, and FormClose removes the registrations.
 */
#include "OverviewForm.h"

#include "ui_Overview.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbNavigator.h"
#include "LabelHeight.h"
#include "NavigatorHints.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "SysExceptions.h"
#include "UiControls.h"
#include "UiEvents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Compares the short name with each table name in the data module's list and returns the matching
// dsr_ member. The comparison is exact, including case; an unlisted name throws.
TDataSource& SourceOf(std::string_view shortName) {
  TDataModule2& dataModule = DataModule2();
#define ORMIDAL_SOURCE_OF(name)                                                                    \
  if (shortName == #name) return *dataModule.dsr_##name;
  ORMIDAL_DATAMODULE_TABLES(ORMIDAL_SOURCE_OF)
#undef ORMIDAL_SOURCE_OF
  throw Exception("no data source of " + std::string(shortName));
}

QString FlagText(bool value) {
  return value ? QStringLiteral("Igen") : QStringLiteral("Nem");
}

QString RecordCountText(TQvlTable& table) {
  return QString::number(table.RecordCount());
}

TOverviewForm::TOverviewForm(std::string_view formId, const TOverviewTop& top)
    : TOrmForm(QString::fromUtf8(top.Caption)), FFormId(formId), FTop(top),
      FUi(std::make_unique<Ui::TOverviewFormUi>()) {
  // setupUi may set the form's object name from the design, so the name given by the base class is
  // saved and put back.
  const QString name = objectName();
  FUi->setupUi(this);
  setObjectName(name);
  Ui::TOverviewFormUi& ui = *FUi;

  ui.Label1->setObjectName(QString::fromUtf8(top.CountCaptionName));
  ui.Label1->setText(QString::fromUtf8(top.CountCaption));
  ui.Label2->setObjectName(QString::fromUtf8(top.CountName));
  FCount = ui.Label2;
  HoldInk(ui.Label1);

  FNavigator = ui.DBNavigator1;
  if (top.RefreshButton)
    FNavigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  else
    FNavigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  SetNavigatorHints(*FNavigator);
  FNavigator->BeforeAction = [this](TNavigateBtn button) { NavigatorBeforeAction(button); };

  const auto speedButton = [this](QToolButton* button, const char* name, const char* hint,
                                  const QIcon& icon) {
    button->setObjectName(QString::fromUtf8(name));
    button->setIcon(icon);
    SetHint(button, QString::fromUtf8(hint));
  };
  speedButton(ui.SpeedButton1, top.FilterButton, top.FilterHint,
              StandardIcon(QStyle::SP_FileDialogContentsView));
  speedButton(ui.SpeedButton2, top.PrintButton, top.PrintHint, PrinterIcon());
  // Without a filter builder the button is hidden, so the click handler below is not left with an
  // empty form id to show.
  ui.SpeedButton1->setVisible(!top.FilterBuilder.empty());

  if (top.CancelledField) {
    // "Sztornózva" over the flag, between the stretch and "Befejezés".
    auto* indicator = new QVBoxLayout;
    auto* cancelledCaption = new QLabel(QStringLiteral("Sztornózva"), ui.Panel1);
    cancelledCaption->setObjectName("Label3");
    cancelledCaption->setStyleSheet("color: navy;");
    cancelledCaption->setAlignment(Qt::AlignCenter);
    FCancelled = new TDBText(ui.Panel1);
    FCancelled->setObjectName("DBText1");
    FCancelled->SetBooleanTexts(FlagText(true), FlagText(false));
    FCancelled->setAlignment(Qt::AlignCenter);
    QFont bold = FCancelled->font();
    bold.setBold(true);
    FCancelled->setFont(bold);
    indicator->addWidget(cancelledCaption);
    indicator->addWidget(FCancelled);
    // Inserting at the close button's index pushes the button to the right. With the button at 5,
    // the indicator takes 5, the spacing 6 and the button ends at 7.
    const int close = ui.TopRow->indexOf(ui.BitBtn1);
    ui.TopRow->insertLayout(close, indicator);
    ui.TopRow->insertSpacing(close + 1, 16);
  }

  ui.BitBtn1->setIcon(StandardIcon(QStyle::SP_DialogCloseButton));
  SetHint(ui.BitBtn1, QStringLiteral("Befejezés !"));

  On(ui.SpeedButton1, &QToolButton::clicked, [this] { Forms::ShowModal(FTop.FilterBuilder); });
  On(ui.SpeedButton2, &QToolButton::clicked, [this] { Print(); });
  On(ui.BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TOverviewForm::~TOverviewForm() = default;

QWidget& TOverviewForm::Body() const {
  return *FUi->Panel2;
}

// Looks the table up by name at each call and throws instead of returning null, so callers can use
// the result directly.
TQvlTable& TOverviewForm::Head() const {
  TQvlTable* table = DataModule2().TableByShortName(FTop.Table);
  if (!table) throw Exception("no table component " + std::string(FTop.Table));
  return *table;
}

// Null means the spec names no detail table; a name that is given but not found throws, as for the
// head.
TQvlTable* TOverviewForm::Detail() const {
  if (FTop.Detail.empty()) return nullptr;
  TQvlTable* table = DataModule2().TableByShortName(FTop.Detail);
  if (!table) throw Exception("no table component " + std::string(FTop.Detail));
  return table;
}

void TOverviewForm::FitToContents() {
  // The size hint reflects the layout as it stands, so content added after this call is not
  // counted.
  const QSize size = sizeHint();
  SetClientSize(size.width(), size.height());
}

void TOverviewForm::FormShow() {
  TDataModule2& dataModule = DataModule2();
  // The data module keeps its registrations per form id; a new data module (a new
  // database) gets them again on the next showing.
  dataModule.UnregisterViews(FFormId);
  dataModule.RegisterView(TViewEvent::FilterCount, std::string(FFormId),
                          [this](const TViewUpdate& update) {
                            if (update.Count) FCount->setText(*update.Count);
                          });
  // Must follow UnregisterViews, which would otherwise remove these registrations as well.
  RegisterViews();
  FNavigator->SetDataSource(&SourceOf(FTop.Table));
  // Refresh, move, then count: the count and the cancelled flag below are read from the renewed
  // table at its final row.
  if (FTop.RefreshOnShow) Head().Refresh();
  if (FTop.FirstOnShow) Head().First();
  WriteCounts();
  if (FCancelled) {
    FCancelled->SetDataSource(&SourceOf(FTop.Table));
    FCancelled->SetDataField(FTop.CancelledField);
    // Sets the colour for the row current at showing; the binding above supplies the text, not
    // this colour.
    ShowCancelled(Head().FieldByName(FTop.CancelledField)->AsBoolean());
  }
  ShowData();
}

void TOverviewForm::ShowCancelled(bool cancelled) {
  if (FCancelled) FCancelled->SetFontColor(cancelled ? Colors::Red : Colors::Blue);
}

void TOverviewForm::FormClose() {
  // The form may close after the data module is gone; then there are no registrations to remove.
  if (HasDataModule2()) DataModule2().UnregisterViews(FFormId);
}

void TOverviewForm::WriteCounts() {
  FCount->setText(RecordCountText(Head()));
}

// Before Refresh (every button in the invoice grid view): the head and its detail read
// again, then the counts; the navigator acts afterwards.
void TOverviewForm::NavigatorBeforeAction(int button) {
  // Unless the spec asks for a recount on every button, the moving buttons skip the reread and
  // only nbRefresh goes on.
  if (!FTop.RecountOnEveryButton && button != nbRefresh) return;
  Head().Refresh();
  if (TQvlTable* detail = Detail()) detail->Refresh();
  WriteCounts();
}
