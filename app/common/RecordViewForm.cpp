#include "RecordViewForm.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <map>

namespace {
const QString PartnerSearch = QStringLiteral("Partner keresés:");

// A box of the label and control pairs of one group, two pairs to a line; a memo takes a
// line of its own.
class TGroupGrid {
public:
  explicit TGroupGrid(QGridLayout* layout) : FLayout(layout) {}
  void Add(QLabel* label, QWidget* control, bool wide) {
    if (wide) {
      if (FColumn) NextLine();
      if (label) FLayout->addWidget(label, FLine, 0, Qt::AlignTop);
      FLayout->addWidget(control, FLine, 1, 1, 3);
      NextLine();
      return;
    }
    if (label) FLayout->addWidget(label, FLine, FColumn * 2);
    FLayout->addWidget(control, FLine, FColumn * 2 + 1, label ? 1 : 1, 1);
    if (++FColumn == 2) NextLine();
  }

private:
  void NextLine() {
    FColumn = 0;
    ++FLine;
  }
  QGridLayout* FLayout;
  int FLine = 0;
  int FColumn = 0;
};

int CharsWidth(const QWidget* control, int chars) {
  return QFontMetrics(control->font()).horizontalAdvance('0') * chars + 12;
}
} // namespace

bool FindPartnerByName(const QString& name) {
  TQvlTable& partner = *DataModule2().tbl_Partner;
  try {
    partner.SetIndexName("NEV");
    return partner.FindKey({Variant(name.toStdString())});
  } catch (const EDatabaseError&) {
    MessageDlg(QStringLiteral("Hiba történt !!!"), PartnerSearch, mbOK);
    return false;
  }
}

TRecordViewForm::TRecordViewForm(std::string_view formId, const TRecordViewParams& params)
    : TOverviewForm(formId, params.Top), FParams(params) {
  BuildControls();
  FitToContents();
}

TRecordViewForm::~TRecordViewForm() = default;

void TRecordViewForm::BuildControls() {
  auto* body = new QVBoxLayout(&Body());
  body->setContentsMargins(0, 0, 0, 0);
  std::map<std::string, TGroupGrid> grids;
  std::vector<std::pair<std::string, QWidget*>> boxes; // in order of appearance

  auto gridOf = [&](const char* group) -> TGroupGrid& {
    auto found = grids.find(group);
    if (found != grids.end()) return found->second;
    QWidget* box = *group ? new QGroupBox(QString::fromUtf8(group), &Body()) : new QWidget(&Body());
    auto* layout = new QGridLayout(box);
    layout->setHorizontalSpacing(8);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    boxes.emplace_back(group, box);
    return grids.emplace(group, TGroupGrid(layout)).first->second;
  };

  int labelNumber = 100;
  for (const TDataControl& control : FParams.Controls) {
    const QString caption = QString::fromUtf8(control.Label);
    QLabel* label = nullptr;
    if (control.Kind != TDataKind::Check) {
      label = new QLabel(caption, &Body());
      label->setObjectName(QString("Label%1").arg(labelNumber++));
    }
    QWidget* widget = nullptr;
    bool wide = false;
    switch (control.Kind) {
    case TDataKind::Edit: {
      auto* edit = new TDBEdit(&Body());
      edit->setReadOnly(true);
      edit->SetReadOnly(true);
      if (!FParams.PartnerJump || std::string_view(control.Name) != "DBEdit1")
        EnterToNextControl(edit);
      widget = edit;
      break;
    }
    case TDataKind::Lookup: {
      FLookup = new TDBLookupComboBox(&Body());
      FLookup->SetReadOnly(true);
      FLookup->SetKeyField(FParams.LookupField);
      FLookup->SetListField(FParams.LookupField);
      EnterToNextControl(FLookup);
      widget = FLookup;
      break;
    }
    case TDataKind::Check: {
      auto* check = new TDBCheckBox(&Body());
      check->setText(caption);
      check->SetReadOnly(true);
      check->setAttribute(Qt::WA_TransparentForMouseEvents);
      check->setFocusPolicy(Qt::NoFocus);
      widget = check;
      wide = true;
      break;
    }
    case TDataKind::Memo: {
      auto* memo = new TDBMemo(&Body());
      memo->setReadOnly(true);
      memo->SetReadOnly(true);
      memo->SetScrollBars(ssVertical);
      memo->setFixedHeight(90);
      widget = memo;
      wide = true;
      break;
    }
    case TDataKind::Text: {
      auto* text = new TDBText(&Body());
      text->SetFontColor(Colors::Blue);
      text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      widget = text;
      break;
    }
    case TDataKind::Address:
      FAddress = new QLineEdit(&Body());
      FAddress->setReadOnly(true);
      EnterToNextControl(FAddress);
      widget = FAddress;
      wide = true;
      break;
    }
    widget->setObjectName(QString::fromUtf8(control.Name));
    if (control.Chars)
      widget->setFixedWidth(CharsWidth(widget, control.Chars));
    else if (control.Kind != TDataKind::Check && !wide)
      widget->setMinimumWidth(150);
    if (FParams.PartnerJump && std::string_view(control.Name) == "DBEdit1") {
      FJump = widget;
      widget->setCursor(Qt::PointingHandCursor);
      widget->setStyleSheet("background: #ffffe1;");
      SetHint(widget, QStringLiteral("Partner keresés|Partner adatok keresése és megjelenítése !"));
      widget->installEventFilter(this);
    }
    gridOf(control.Group).Add(label, widget, wide);
  }

  std::vector<QWidget*> tail;
  for (auto& [group, box] : boxes) {
    if (*FParams.TailGroup && group == FParams.TailGroup)
      tail.push_back(box);
    else
      body->addWidget(box);
  }

  if (!FParams.DetailColumns.empty()) {
    FDetailGrid = new TDBGrid(&Body());
    FDetailGrid->setObjectName("DBGrid1");
    FDetailGrid->SetReadOnly(true);
    FDetailGrid->SetRowSelect(true);
    for (const TGridColumn& column : FParams.DetailColumns)
      FDetailGrid->AddColumn(TColumn(column.Field, QString::fromUtf8(column.Title), 100));
    FDetailGrid->setMinimumHeight(130);
    if (FParams.DetailInGroupBox) {
      auto* box = new QGroupBox(QString::fromUtf8(FParams.DetailGroup), &Body());
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(FDetailGrid);
      body->addWidget(box, 1);
    } else {
      auto* caption = new QLabel(QString::fromUtf8(FParams.DetailGroup), &Body());
      caption->setObjectName("Label16");
      body->addWidget(caption);
      body->addWidget(FDetailGrid, 1);
    }
  }
  if (FParams.ItemsCount) {
    auto* line = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Rögzített tételek"), &Body());
    caption->setObjectName("Label17");
    FItemsCount = new QLabel("0", &Body());
    FItemsCount->setObjectName("Label18");
    FItemsCount->setStyleSheet("color: blue; font-weight: bold;");
    line->addStretch(1);
    line->addWidget(caption);
    line->addWidget(FItemsCount);
    body->addLayout(line);
  }
  for (QWidget* box : tail)
    body->addWidget(box);
}

// The controls follow the shared tables only while the window shows; the lookup box,
// bound, would move its list table on every change of the name.
void TRecordViewForm::BindControls() {
  TDataSource& head = SourceOf(Top().Table);
  for (const TDataControl& control : FParams.Controls) {
    if (control.Kind == TDataKind::Address) continue;
    auto* binding = dynamic_cast<TFieldBinding*>(Body().findChild<QWidget*>(control.Name));
    if (!binding) continue;
    binding->SetDataSource(&head);
    binding->SetDataField(control.Field);
  }
  if (FLookup) FLookup->SetListSource(&SourceOf(FParams.LookupTable));
  if (FDetailGrid) FDetailGrid->SetDataSource(&SourceOf(Top().Detail));
}

void TRecordViewForm::FormShow() {
  BindControls();
  TOverviewForm::FormShow();
}

void TRecordViewForm::FormClose() {
  if (FLookup) FLookup->SetListSource(nullptr);
  TOverviewForm::FormClose();
}

void TRecordViewForm::WriteCounts() {
  TOverviewForm::WriteCounts();
  if (FItemsCount) FItemsCount->setText(RecordCountText(*Detail()));
}

void TRecordViewForm::ShowData() {
  if (FParams.PartnerField) LookUpPartner();
}

// The address of the claim's partner; a name that no partner has leaves the box as it was.
void TRecordViewForm::LookUpPartner() {
  const QString name = QString::fromStdString(Head().FieldByName(FParams.PartnerField)->AsString());
  if (FindPartnerByName(name)) FAddress->setText(DataModule2().FormatPartnerAddress());
}

void TRecordViewForm::RegisterViews() {
  if (!FParams.ScrollEvent) return;
  DataModule2().RegisterView(*FParams.ScrollEvent, std::string(FormIdentity()),
                             [this](const TViewUpdate& update) {
                               if (update.PartnerAddress && FAddress)
                                 FAddress->setText(*update.PartnerAddress);
                               if (update.Count && FItemsCount) FItemsCount->setText(*update.Count);
                             });
}

bool TRecordViewForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FJump && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    Guarded(FJump, [this] { JumpToPartner(); });
  return TOverviewForm::eventFilter(watched, event);
}

// The supplier's name: the partner's record view on that partner, or a message.
void TRecordViewForm::JumpToPartner() {
  const QString name = static_cast<QLineEdit*>(FJump)->text();
  if (FindPartnerByName(name))
    Forms::ShowModal(FParams.PartnerJump);
  else
    MessageDlg(QStringLiteral("Nincs ilyen partner az adatbázisban !!!"), PartnerSearch, mbOK);
}
