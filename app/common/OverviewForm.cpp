#include "OverviewForm.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbNavigator.h"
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

namespace {
QToolButton* SpeedButton(QWidget* parent, const char* name, const char* hint,
                         QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setIconSize(QSize(20, 20));
  button->setAutoRaise(true);
  SetHint(button, QString::fromUtf8(hint));
  return button;
}
} // namespace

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
    : TOrmForm(QString::fromUtf8(top.Caption)), FFormId(formId), FTop(top) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->setSpacing(6);

  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(8, 4, 8, 4);

  auto* counts = new QVBoxLayout;
  auto* caption = new QLabel(QString::fromUtf8(top.CountCaption), panel);
  caption->setObjectName(QString::fromUtf8(top.CountCaptionName));
  caption->setStyleSheet("color: navy;");
  caption->setAlignment(Qt::AlignCenter);
  FCount = new QLabel("0", panel);
  FCount->setObjectName(QString::fromUtf8(top.CountName));
  FCount->setStyleSheet("color: blue; font-weight: bold;");
  FCount->setAlignment(Qt::AlignCenter);
  counts->addWidget(caption);
  counts->addWidget(FCount);
  row->addLayout(counts);
  row->addSpacing(16);

  FNavigator = new TDBNavigator(panel);
  FNavigator->setObjectName("DBNavigator1");
  if (top.RefreshButton)
    FNavigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  else
    FNavigator->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  FNavigator->SetHint(nbFirst, QStringLiteral("Első rekord|Első rekord !"));
  FNavigator->SetHint(nbPrior, QStringLiteral("Előző rekord|Előző rekord !"));
  FNavigator->SetHint(nbNext, QStringLiteral("Következő rekord|Következő rekord !"));
  FNavigator->SetHint(nbLast, QStringLiteral("Utolsó rekord|Utolsó rekord !"));
  FNavigator->SetHint(nbRefresh, QStringLiteral("Frissítés|Frissítés !"));
  FNavigator->BeforeAction = [this](TNavigateBtn button) { NavigatorBeforeAction(button); };
  row->addWidget(FNavigator);
  row->addSpacing(16);

  QToolButton* filter =
      SpeedButton(panel, top.FilterButton, top.FilterHint, QStyle::SP_FileDialogContentsView);
  QToolButton* print =
      SpeedButton(panel, top.PrintButton, top.PrintHint, QStyle::SP_DialogSaveButton);
  filter->setVisible(!top.FilterBuilder.empty());
  row->addWidget(filter);
  row->addWidget(print);
  row->addStretch(1);
  if (top.CancelledField) {
    auto* indicator = new QVBoxLayout;
    auto* cancelledCaption = new QLabel(QStringLiteral("Sztornózva"), panel);
    cancelledCaption->setObjectName("Label3");
    cancelledCaption->setStyleSheet("color: navy;");
    cancelledCaption->setAlignment(Qt::AlignCenter);
    FCancelled = new TDBText(panel);
    FCancelled->setObjectName("DBText1");
    FCancelled->SetBooleanTexts(FlagText(true), FlagText(false));
    FCancelled->setAlignment(Qt::AlignCenter);
    QFont bold = FCancelled->font();
    bold.setBold(true);
    FCancelled->setFont(bold);
    indicator->addWidget(cancelledCaption);
    indicator->addWidget(FCancelled);
    row->addLayout(indicator);
    row->addSpacing(16);
  }

  auto* close = new QPushButton(QStringLiteral("Befejezés"), panel);
  close->setObjectName("BitBtn1");
  close->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  SetHint(close, QStringLiteral("Befejezés !"));
  row->addWidget(close);
  layout->addWidget(panel);

  FBody = new QWidget(this);
  FBody->setObjectName("Panel2");
  layout->addWidget(FBody, 1);

  On(filter, &QToolButton::clicked, [this] { Forms::ShowModal(FTop.FilterBuilder); });
  On(print, &QToolButton::clicked, [this] { Print(); });
  On(close, &QPushButton::clicked, [this] { Close(); });
}

TOverviewForm::~TOverviewForm() = default;

TQvlTable& TOverviewForm::Head() const {
  TQvlTable* table = DataModule2().TableByShortName(FTop.Table);
  if (!table) throw Exception("no table component " + std::string(FTop.Table));
  return *table;
}

TQvlTable* TOverviewForm::Detail() const {
  if (FTop.Detail.empty()) return nullptr;
  TQvlTable* table = DataModule2().TableByShortName(FTop.Detail);
  if (!table) throw Exception("no table component " + std::string(FTop.Detail));
  return table;
}

void TOverviewForm::FitToContents() {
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
  RegisterViews();
  FNavigator->SetDataSource(&SourceOf(FTop.Table));
  if (FTop.RefreshOnShow) Head().Refresh();
  if (FTop.FirstOnShow) Head().First();
  WriteCounts();
  if (FCancelled) {
    FCancelled->SetDataSource(&SourceOf(FTop.Table));
    FCancelled->SetDataField(FTop.CancelledField);
    ShowCancelled(Head().FieldByName(FTop.CancelledField)->AsBoolean());
  }
  ShowData();
}

void TOverviewForm::ShowCancelled(bool cancelled) {
  if (FCancelled) FCancelled->SetFontColor(cancelled ? Colors::Red : Colors::Blue);
}

void TOverviewForm::FormClose() {
  if (HasDataModule2()) DataModule2().UnregisterViews(FFormId);
}

void TOverviewForm::WriteCounts() {
  FCount->setText(RecordCountText(Head()));
}

// Before Refresh (every button in the invoice grid view): the head and its detail read
// again, then the counts; the navigator acts afterwards.
void TOverviewForm::NavigatorBeforeAction(int button) {
  if (!FTop.RecountOnEveryButton && button != nbRefresh) return;
  Head().Refresh();
  if (TQvlTable* detail = Detail()) detail->Refresh();
  WriteCounts();
}
