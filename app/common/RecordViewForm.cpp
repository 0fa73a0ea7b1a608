/*
 * Builds a read-only record window from a parameter set and connects it to the shared tables. The
 * constructor creates the controls without data and sizes the window; FormShow binds them by
 * object name before the base's showing runs, and FormClose takes the lookup lists away again
 * unless they are live. While the window shows, the address, items count and cancelled mark can
 * also be written by the data module through the view registered in RegisterViews. FAddress,
 * FItemsCount, FJump and FDetailGrid stay null when the parameters do not ask for them.
 */
#include "RecordViewForm.h"

#include "GridViewForm.h"
#include "LabelHeight.h"

#include "DataModule2.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "TableLookups.h"
#include "UiApplication.h"
#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "Variants.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

namespace {
const QString PartnerSearch = QStringLiteral("Partner keresés:");

// A box of the label and control pairs of one group, two pairs to a line; a memo takes a
// line of its own.
class TGroupGrid {
public:
  explicit TGroupGrid(QGridLayout* layout) : FLayout(layout) {}
  // Each pair takes two grid columns: the first pair of a line stands in columns 0 and 1, the
  // second in 2 and 3, and the third starts the next line. newLine breaks a line only when it
  // already holds a pair, so no empty line arises.
  void Add(QLabel* label, QWidget* control, bool wide, bool newLine = false) {
    if (newLine && FColumn) NextLine();
    if (wide) {
      if (FColumn) NextLine();
      if (label) FLayout->addWidget(label, FLine, 0, Qt::AlignTop);
      // Spans columns 1 to 3, the rest of the line beside the label.
      FLayout->addWidget(control, FLine, 1, 1, 3);
      NextLine();
      return;
    }
    // A tall control's label stands at its top.
    const bool tall = std::max(control->sizeHint().height(), control->minimumHeight()) > 60;
    if (label) FLayout->addWidget(label, FLine, FColumn * 2, tall ? Qt::AlignTop : Qt::Alignment());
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

// The partner of that name made Partner's current record (index NEV); a database error is
// reported and counts as not found.
bool FindPartner(const QString& name) {
  return GuardedFindKey(*DataModule2().tbl_Partner, "NEV", name, PartnerSearch);
}

// With a zero 7 pixels wide, 10 characters give 7 * 10 + 12 = 82 pixels.
int CharsWidth(const QWidget* control, int chars) {
  return QFontMetrics(control->font()).horizontalAdvance('0') * chars + 12;
}
} // namespace

// The base keeps a reference to params.Top and a view of formId, so the parameter set and the id
// text must outlive the window.
TRecordViewForm::TRecordViewForm(std::string_view formId, const TRecordViewParams& params)
    : TOverviewForm(formId, params.Top), FParams(params) {
  BuildControls();
  // Live lookups bind as soon as the data module is there: at once, or, for a window the
  // program makes before its data module, once all windows are made.
  if (FParams.LiveLookups) {
    if (HasDataModule2())
      BindLookups();
    else
      QTimer::singleShot(0, this, [this] {
        // Asked again because the data module may still be missing when the timer fires; the
        // lookups are then bound at the first showing.
        if (HasDataModule2()) BindLookups();
      });
  }
  FitToContents();
  if (FParams.Scrolls) {
    // As wide as the contents, a window's height of them, the rest scrolled.
    auto* scroll = Body().findChild<QScrollArea*>("ScrollBox1");
    const QSize contents = scroll->widget()->sizeHint();
    // The difference of the two size hints is what the window needs around the body, the top panel
    // included.
    const QSize top = sizeHint() - Body().sizeHint();
    // Contents 900 high with 80 around them would need 980 and are cut to 640, so they scroll;
    // contents 400 high give a window of 480. The scroll bar's width is added so that it does not
    // cover the contents.
    SetClientSize(contents.width() + top.width() + scroll->verticalScrollBar()->sizeHint().width(),
                  std::min(contents.height() + top.height(), 640));
  }
}

TRecordViewForm::~TRecordViewForm() = default;

// Adds the parts from top to bottom: the groups in order of first appearance, the detail grid, the
// items count, then the tail group. Nothing is bound to data here, since the data module may not
// exist yet.
void TRecordViewForm::BuildControls() {
  QWidget* content = &Body();
  if (FParams.Scrolls) {
    auto* outer = new QVBoxLayout(&Body());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(&Body());
    scroll->setObjectName("ScrollBox1");
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    content = new QWidget(scroll);
    scroll->setWidget(content);
    outer->addWidget(scroll);
  }
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  // Each group's grid remembers its own fill position, so controls of one group need not follow
  // each other in the parameters. The map sorts by name, which is why the boxes are also kept in a
  // separate list.
  std::map<std::string, TGroupGrid> grids;
  std::vector<std::pair<std::string, QWidget*>> boxes; // in order of appearance

  auto gridOf = [&](const char* group) -> TGroupGrid& {
    auto found = grids.find(group);
    if (found != grids.end()) return found->second;
    // An empty group name gives a plain widget without frame or title.
    QWidget* box = *group ? new QGroupBox(QString::fromUtf8(group), content) : new QWidget(content);
    auto* layout = new QGridLayout(box);
    layout->setHorizontalSpacing(8);
    // Columns 1 and 3 hold the controls and share the spare width; the label columns keep theirs.
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    boxes.emplace_back(group, box);
    return grids.emplace(group, TGroupGrid(layout)).first->second;
  };

  // Numbering from 100 keeps these names apart from Label16, Label17 and Label18 given further
  // down. A check box takes no number, as it carries its caption itself.
  int labelNumber = 100;
  TDataKind previous = TDataKind::Edit;
  QWidget* previousWidget = nullptr;
  for (const TDataControl& control : FParams.Controls) {
    const QString caption = QString::fromUtf8(control.Label);
    QLabel* label = nullptr;
    if (control.Kind != TDataKind::Check) {
      label = new QLabel(caption, content);
      label->setObjectName(QString("Label%1").arg(labelNumber++));
      HoldInk(label);
    }
    // The string_view makes this a comparison of text; two plain char pointers would compare
    // addresses.
    const bool jump = FParams.Jump && std::string_view(control.Name) == FParams.Jump->Control;
    QWidget* widget = nullptr;
    bool wide = false;
    switch (control.Kind) {
    case TDataKind::Edit: {
      auto* edit = new TDBEdit(content);
      edit->setReadOnly(true);
      edit->SetReadOnly(true);
      if (!jump) EnterToNextControl(edit);
      widget = edit;
      break;
    }
    case TDataKind::Lookup: {
      auto* lookup = new TDBLookupComboBox(content);
      const char* listField = control.ListField ? control.ListField : FParams.LookupField;
      lookup->SetReadOnly(true);
      // Key and list field are the same column, so the box shows the very value it is matched by.
      lookup->SetKeyField(listField);
      lookup->SetListField(listField);
      EnterToNextControl(lookup);
      // The pointer leads into FParams.Controls, so that list must not change while the window
      // lives.
      FLookups.emplace_back(lookup, &control);
      widget = lookup;
      break;
    }
    case TDataKind::Image:
      widget = MakeImage(control);
      break;
    case TDataKind::Check: {
      auto* check = new TDBCheckBox(content);
      check->setText(caption);
      check->SetReadOnly(true);
      // Keeping out both mouse and focus stops the user toggling the box without greying it, as
      // disabling would.
      check->setAttribute(Qt::WA_TransparentForMouseEvents);
      check->setFocusPolicy(Qt::NoFocus);
      widget = check;
      wide = true;
      break;
    }
    case TDataKind::Memo: {
      auto* memo = new TDBMemo(content);
      memo->setReadOnly(true);
      memo->SetReadOnly(true);
      widget = memo;
      // A memo directly after an image stays narrow, so it can share the image's line, and copies
      // the height MakeImage has already fixed. Elsewhere a memo is 90 pixels high on a line of
      // its own.
      if (previous == TDataKind::Image) {
        memo->setFixedHeight(previousWidget->height());
        break;
      }
      memo->SetScrollBars(ssVertical);
      memo->setFixedHeight(90);
      wide = true;
      break;
    }
    case TDataKind::Text: {
      auto* text = new TDBText(content);
      text->SetFontColor(Colors::Blue);
      text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      widget = text;
      break;
    }
    case TDataKind::Address:
      FAddress = new QLineEdit(content);
      FAddress->setReadOnly(true);
      EnterToNextControl(FAddress);
      widget = FAddress;
      wide = true;
      break;
    }
    // BindControls finds controls by these names. For an image the widget here is the panel around
    // it, and MakeImage has already named the TDBImage inside.
    if (control.Kind != TDataKind::Image) widget->setObjectName(QString::fromUtf8(control.Name));
    // Zero means no fixed width; a narrow control then gets a minimum of 150 pixels, while a wide
    // one simply fills its line.
    if (control.Chars)
      widget->setFixedWidth(CharsWidth(widget, control.Chars));
    else if (control.Kind != TDataKind::Check && control.Kind != TDataKind::Image && !wide)
      widget->setMinimumWidth(150);
    if (jump) {
      FJump = widget;
      widget->setCursor(Qt::PointingHandCursor);
      widget->setStyleSheet("background: #ffffe1;");
      SetHint(widget, QString::fromUtf8(FParams.Jump->Hint));
      widget->installEventFilter(this);
    }
    // An image opens a new line and so stands in the left pair, which leaves the right pair for a
    // memo that follows it in the same group.
    gridOf(control.Group).Add(label, widget, wide, control.Kind == TDataKind::Image);
    previous = control.Kind;
    previousWidget = widget;
  }

  std::vector<QWidget*> tail;
  for (auto& [group, box] : boxes) {
    // The first test lets an empty TailGroup mean no tail; without it the group with the empty
    // name would match and move to the bottom. TailGroup must not be null.
    if (*FParams.TailGroup && group == FParams.TailGroup)
      tail.push_back(box);
    else
      body->addWidget(box);
  }

  if (!FParams.DetailColumns.empty()) {
    FDetailGrid = new TDBGrid(content);
    FDetailGrid->setObjectName("DBGrid1");
    FDetailGrid->SetReadOnly(true);
    FDetailGrid->SetRowSelect(true);
    // Summed for the minimum width below: columns of 120 and 180, a row header of 20, a frame of 1
    // and a scroll bar of 16 give 300 + 20 + 2 + 16 = 338.
    int columnsWidth = 0;
    for (const TGridColumn& column : FParams.DetailColumns) {
      const QString title = QString::fromUtf8(column.Title);
      const int width = ColumnWidth(*FDetailGrid, Top().Detail, column.Field, title);
      FDetailGrid->AddColumn(TColumn(column.Field, title, width));
      columnsWidth += width;
    }
    // A window of fixed height grows to hold the grid's columns, so it needs no sideways
    // scroll bar (a scrolling one, the invoices', keeps its width: its items scroll).
    if (!FParams.Scrolls)
      FDetailGrid->setMinimumWidth(
          columnsWidth + FDetailGrid->verticalHeader()->width() + 2 * FDetailGrid->frameWidth() +
          FDetailGrid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FDetailGrid));
    FDetailGrid->setMinimumHeight(130);
    if (FParams.DetailInGroupBox) {
      auto* box = new QGroupBox(QString::fromUtf8(FParams.DetailGroup), content);
      auto* layout = new QVBoxLayout(box);
      layout->addWidget(FDetailGrid);
      // The stretch of 1 hands the window's spare height to the detail box.
      body->addWidget(box, 1);
    } else {
      auto* caption = new QLabel(QString::fromUtf8(FParams.DetailGroup), content);
      caption->setObjectName("Label16");
      HoldInk(caption);
      body->addWidget(caption);
      body->addWidget(FDetailGrid, 1);
    }
  }
  if (FParams.ItemsCount) {
    auto* line = new QHBoxLayout;
    auto* caption = new QLabel(QStringLiteral("Rögzített tételek"), content);
    caption->setObjectName("Label17");
    FItemsCount = new QLabel("0", content);
    FItemsCount->setObjectName("Label18");
    FItemsCount->setStyleSheet("color: blue; font-weight: bold;");
    HoldInk(caption);
    line->addStretch(1);
    line->addWidget(caption);
    line->addWidget(FItemsCount);
    body->addLayout(line);
  }
  for (QWidget* box : tail)
    body->addWidget(box);
}

// The photo in a white lowered panel, its display chosen in its own menu: centred (set at
// start) and stretched over the frame (clear at start), the choice lasting for the run.
QWidget* TRecordViewForm::MakeImage(const TDataControl& control) {
  // Body() is only the first parent: adding the panel to its group's layout moves it into that
  // group's box.
  auto* panel = new QFrame(&Body());
  panel->setObjectName("Panel3");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setAutoFillBackground(true);
  QPalette white = panel->palette();
  white.setColor(QPalette::Window, Qt::white);
  panel->setPalette(white);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* image = new TDBImage(panel);
  image->setObjectName(QString::fromUtf8(control.Name));
  // With a frame width of 1 the panel becomes 361 + 4 + 2 = 367 wide and 161 + 4 + 2 = 167 high;
  // the 4 is the layout's margin of 2 on both sides.
  image->setFixedSize(361, 161);
  image->setFrameShape(QFrame::NoFrame);
  image->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(image);
  // The frame holds the whole picture; the memo beside it takes its height.
  panel->setFixedSize(image->size() + QSize(4, 4) +
                      2 * QSize(panel->frameWidth(), panel->frameWidth()));

  auto* menu = new QMenu(image);
  menu->setObjectName("PopupMenu1");
  menu->setToolTipsVisible(true);
  QAction* centre = menu->addAction(QStringLiteral("Igazítás középre"));
  centre->setObjectName("Igaztskzpre1");
  centre->setToolTip(QStringLiteral("Fotó igazítása a mező közepére !"));
  centre->setCheckable(true);
  centre->setChecked(true);
  QAction* fill = menu->addAction(QStringLiteral("Kitöltés"));
  fill->setObjectName("Kitlts1");
  fill->setToolTip(QStringLiteral("Fotó kitöltése az egész mezőre !"));
  fill->setCheckable(true);
  // Setting a check mark in code does not emit triggered, so the image is put by hand into the
  // state the menu shows.
  image->SetCenter(true);
  image->SetStretch(false);
  On(centre, &QAction::triggered, [image, centre] { image->SetCenter(centre->isChecked()); });
  On(fill, &QAction::triggered, [image, fill] { image->SetStretch(fill->isChecked()); });
  image->setContextMenuPolicy(Qt::CustomContextMenu);
  On(image, &QWidget::customContextMenuRequested,
     [image, menu](const QPoint& at) { menu->popup(image->mapToGlobal(at)); });
  return panel;
}

// The controls follow the shared tables only while the window shows; a lookup box,
// bound, would move its list table on every change of the name.
void TRecordViewForm::BindControls() {
  TDataSource& head = SourceOf(Top().Table);
  for (const TDataControl& control : FParams.Controls) {
    // The address box has no field of its own; LookUpPartner and the registered view write its
    // text.
    if (control.Kind == TDataKind::Address) continue;
    // A name that is not found and a widget that is no field binding both give null here and are
    // skipped.
    auto* binding = dynamic_cast<TFieldBinding*>(Body().findChild<QWidget*>(control.Name));
    if (!binding) continue;
    binding->SetDataSource(&head);
    binding->SetDataField(control.Field);
  }
  // The loop above has already set the source and field of the lookups; this call adds the list
  // source that FormClose may have taken away.
  BindLookups();
  if (FDetailGrid) FDetailGrid->SetDataSource(&SourceOf(Top().Detail));
}

void TRecordViewForm::BindLookups() {
  TDataSource& head = SourceOf(Top().Table);
  for (auto& [lookup, control] : FLookups) {
    lookup->SetDataSource(&head);
    lookup->SetDataField(control->Field);
    // A control's own list table goes before the parameter set's common one.
    lookup->SetListSource(&SourceOf(control->ListTable ? control->ListTable : FParams.LookupTable));
  }
}

// Holds the window on its record by disabling the navigator and the filter button, its own
// controls that can move or narrow the head table. A window without a filter button is left with
// the navigator alone.
void TRecordViewForm::SetRecordLocked(bool locked) {
  Navigator().setEnabled(!locked);
  if (auto* filter = findChild<QWidget*>(QString::fromUtf8(Top().FilterButton)))
    filter->setEnabled(!locked);
}

void TRecordViewForm::FormShow() {
  // Bound first, so the controls already follow the head table when the base's showing counts the
  // records and calls ShowData.
  BindControls();
  TOverviewForm::FormShow();
}

void TRecordViewForm::FormClose() {
  // Only the list source goes, which is enough to stop a closed window's boxes moving the list
  // tables. Source and field stay set, and the next showing gives the list back.
  if (!FParams.LiveLookups)
    for (auto& [lookup, control] : FLookups)
      lookup->SetListSource(nullptr);
  TOverviewForm::FormClose();
}

void TRecordViewForm::WriteCounts() {
  TOverviewForm::WriteCounts();
  // Detail() is null for a register without a detail table, so ItemsCount may be asked for only
  // where Detail names one.
  if (FItemsCount) FItemsCount->setText(RecordCountText(*Detail()));
}

void TRecordViewForm::ShowData() {
  if (FParams.PartnerField) LookUpPartner();
}

// The address of the claim's partner; a name that no partner has leaves the box as it was.
void TRecordViewForm::LookUpPartner() {
  // PartnerField needs an Address control in the same parameter set, because FAddress is written
  // below without a null test.
  const QString name = QString::fromStdString(Head().FieldByName(FParams.PartnerField)->AsString());
  // The search has to come first: it moves the shared Partner table to the record whose address is
  // then formatted.
  if (FindPartner(name)) FAddress->setText(DataModule2().FormatPartnerAddress());
}

void TRecordViewForm::RegisterViews() {
  if (!FParams.ScrollEvent) return;
  DataModule2().RegisterView(*FParams.ScrollEvent, std::string(FormIdentity()),
                             [this](const TViewUpdate& update) {
                               // Each part of an update is optional and is applied only when
                               // present, so an update carrying just a count leaves the address as
                               // it stands.
                               if (update.PartnerAddress && FAddress)
                                 FAddress->setText(*update.PartnerAddress);
                               if (update.Count && FItemsCount) FItemsCount->setText(*update.Count);
                               if (update.Cancelled) ShowCancelled(*update.Cancelled);
                             });
}

bool TRecordViewForm::eventFilter(QObject* watched, QEvent* event) {
  // Without a jump control FJump is null and matches no watched object. The event is not
  // swallowed: after the jump it still goes to the base filter, whose answer decides.
  if (watched == FJump && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    Guarded(FJump, [this] { JumpClicked(); });
  return TOverviewForm::eventFilter(watched, event);
}

QString TRecordViewForm::JumpText() const {
  // The cast is unchecked, so the parameters' Jump must name a control that is a QLineEdit.
  return FJump ? static_cast<QLineEdit*>(FJump)->text() : QString();
}

// The partner's name as shown, untrimmed: the partner's record view on that partner, or a
// message.
void TRecordViewForm::JumpClicked() {
  if (!FParams.PartnerJump) return;
  // A found partner stays current in the shared table, which is how the window opened by id knows
  // whom to show; no name is passed to it.
  if (FindPartner(JumpText()))
    Forms::ShowModal(FParams.PartnerJump);
  else
    MessageDlg(QStringLiteral("Nincs ilyen partner az adatbázisban !!!"), PartnerSearch, mbOK);
}
