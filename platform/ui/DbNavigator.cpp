/*
 * Shows a row of buttons that drive a dataset and follows its state. Each event of the data link
 * recomputes which buttons are enabled, so a click changes no button directly: it acts on the
 * dataset, and the resulting events update the row. User clicks and the Click method both end in
 * ButtonClicked, which runs BeforeAction, the action itself and then OnClick. Names, pictures,
 * visibility and enabled states are arrays indexed by TNavigateBtn, so their order has to agree
 * with that enum.
 */
#include "DbNavigator.h"

#include "UiControls.h"
#include "UiDialogs.h"
#include "UiEvents.h"
#include "UiModal.h"

#include "DataSet.h"
#include "DataSource.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <array>

// Every event of the dataset may change which buttons can act.
class TDBNavigator::TNavLink : public TDataLink {
public:
  explicit TNavLink(TDBNavigator& owner) : FOwner(owner) { SetVisualControl(true); }

protected:
  void ActiveChanged() override { FOwner.UpdateButtons(); }
  void DataSetChanged() override { FOwner.UpdateButtons(); }
  void DataSetScrolled(int) override { FOwner.UpdateButtons(); }
  void EditingChanged() override { FOwner.UpdateButtons(); }
  void RecordChanged(TField*) override { FOwner.UpdateButtons(); }

private:
  TDBNavigator& FOwner;
};

namespace {

// Become the buttons' object names, by which a widget can be found.
const char* const ButtonNames[NavigateButtonCount] = {"nbFirst",  "nbPrior",  "nbNext", "nbLast",
                                                      "nbInsert", "nbDelete", "nbEdit", "nbPost",
                                                      "nbCancel", "nbRefresh"};

// The buttons' pictures, drawn on a 16 x 16 grid: arrows, plus, minus, the edit triangle,
// the check mark, the cross and the circular arrow of the toolkit's navigator.
QIcon DrawGlyph(TNavigateBtn button) {
  QPixmap picture(16, 16);
  // A new QPixmap has undefined contents, so it is cleared before drawing.
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(0x20, 0x20, 0x20);
  p.setPen(Qt::NoPen);
  p.setBrush(ink);
  auto triangle = [&](QPointF a, QPointF b, QPointF c) { p.drawPolygon(QPolygonF{a, b, c}); };
  switch (button) {
  case nbFirst:
    p.drawRect(QRectF(3, 3, 2, 10));
    triangle({12, 3}, {12, 13}, {6, 8});
    break;
  case nbPrior:
    triangle({11, 3}, {11, 13}, {5, 8});
    break;
  case nbNext:
    triangle({5, 3}, {5, 13}, {11, 8});
    break;
  case nbLast:
    triangle({4, 3}, {4, 13}, {10, 8});
    p.drawRect(QRectF(11, 3, 2, 10));
    break;
  case nbInsert:
    p.drawRect(QRectF(3, 7, 10, 2));
    p.drawRect(QRectF(7, 3, 2, 10));
    break;
  case nbDelete:
    p.drawRect(QRectF(3, 7, 10, 2));
    break;
  case nbEdit:
    triangle({3, 12}, {13, 12}, {8, 4});
    break;
  case nbPost:
    // The check mark, the cross and the arc are strokes, so they need a pen, which the filled
    // shapes do without.
    p.setPen(QPen(QColor(0x00, 0x70, 0x00), 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{QPointF(3, 8), QPointF(6.5, 12), QPointF(13, 4)});
    break;
  case nbCancel:
    p.setPen(QPen(QColor(0xB0, 0x00, 0x00), 2.2));
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    break;
  case nbRefresh: {
    p.setPen(QPen(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: the arc
    // starts at 100 degrees, spans 280 and ends at 20, leaving a gap at the upper right for the
    // arrowhead.
    p.drawArc(QRectF(3.5, 3.5, 9, 9), 100 * 16, 280 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    triangle({8, 1}, {8, 7}, {11.5, 4});
    break;
  }
  }
  return QIcon(picture);
}

// Every navigator shows the same ten pictures: they are drawn once per process and shared
// (a QIcon is implicitly shared), not painted again for each of the hundreds of forms.
const QIcon& Glyph(TNavigateBtn button) {
  // Never destroyed: no picture outlives the application object's teardown.
  static const auto* const glyphs = [] {
    // Runs at the first call, not at program start, because a QPixmap needs an existing
    // application object.
    auto* drawn = new std::array<QIcon, NavigateButtonCount>;
    for (int i = 0; i < NavigateButtonCount; ++i)
      (*drawn)[i] = DrawGlyph(static_cast<TNavigateBtn>(i));
    return drawn;
  }();
  return (*glyphs)[button];
}

} // namespace

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent), FDataLink(std::make_unique<TNavLink>(*this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int i = 0; i < NavigateButtonCount; ++i) {
    const auto button = static_cast<TNavigateBtn>(i);
    auto* control = new QToolButton(this);
    control->setObjectName(ButtonNames[i]);
    control->setIcon(Glyph(button));
    control->setIconSize(QSize(16, 16));
    // A click leaves the keyboard focus in the control where the user is working.
    control->setFocusPolicy(Qt::NoFocus);
    control->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    control->setMinimumSize(22, 22);
    row->addWidget(control);
    FButtons[i] = control;
    FVisible[i] = true;
    On(control, &QToolButton::clicked, [this, button] { ButtonClicked(button); });
  }
  // Without a source nothing is active, so all buttons start disabled.
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() {
  // Detached here, while the button widgets still exist: an event raised by leaving the source
  // runs UpdateButtons, which touches each of them.
  FDataLink->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const {
  return FDataLink->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source) {
  FDataLink->SetDataSource(source);
  // Refreshes the buttons even if attaching the source raised no event.
  UpdateButtons();
}

void TDBNavigator::SetVisibleButtons(std::initializer_list<TNavigateBtn> buttons) {
  // The argument is the complete set: buttons not listed are hidden. Its order does not matter, as
  // the layout keeps the order of construction.
  FVisible.fill(false);
  for (TNavigateBtn button : buttons)
    FVisible[button] = true;
  for (int i = 0; i < NavigateButtonCount; ++i)
    FButtons[i]->setVisible(FVisible[i]);
}

// The global function is called with a leading :: because this member of the same name hides it.
void TDBNavigator::SetHint(TNavigateBtn button, const QString& hint) {
  ::SetHint(FButtons[button], hint);
}

bool TDBNavigator::IsEnabled(TNavigateBtn button) const {
  return FButtons[button]->isEnabled();
}

void TDBNavigator::Click(TNavigateBtn button) {
  // Tests FVisible, not the widget's isVisible, which is also false while the parent window is
  // hidden. A hidden or disabled button ignores the call.
  if (FVisible[button] && IsEnabled(button))
    Guarded(FButtons[button], [&] { ButtonClicked(button); });
}

void TDBNavigator::UpdateButtons() {
  TDataSet* dataSet = FDataLink->DataSource() ? FDataLink->DataSet() : nullptr;
  // Each later condition starts with this value, so the dataset is not dereferenced when it is
  // null. Disabling the whole navigator makes it false as well.
  const bool active = isEnabled() && FDataLink->Active() && dataSet;
  const bool up = active && !dataSet->Bof();
  const bool down = active && !dataSet->Eof();
  const bool canModify = active && dataSet->CanModify();
  const bool editing = active && FDataLink->Editing();
  // In the middle of a modifiable dataset that is not being edited, all but post and cancel are
  // on. An empty one is at both ends at once, so delete is off while insert stays on.
  const bool enabled[NavigateButtonCount] = {
      up,                                               // first
      up,                                               // prior
      down,                                             // next
      down,                                             // last
      canModify,                                        // insert
      canModify && !(dataSet->Bof() && dataSet->Eof()), // delete: not on an empty dataset
      canModify && !editing,                            // edit
      canModify && editing,                             // post
      canModify && editing,                             // cancel
      active,                                           // refresh
  };
  for (int i = 0; i < NavigateButtonCount; ++i)
    FButtons[i]->setEnabled(enabled[i]);
}

void TDBNavigator::ButtonClicked(TNavigateBtn button) {
  if (!FDataLink->Active()) return;
  // An exception from BeforeAction prevents the action, and one from the action prevents OnClick.
  // OnClick does run after a delete that the user declined, since Act then returns normally.
  if (BeforeAction) BeforeAction(button);
  Act(button);
  if (OnClick) OnClick(button);
}

void TDBNavigator::Act(TNavigateBtn button) {
  // Relies on the Active check in ButtonClicked; the pointer is dereferenced without a test of its
  // own.
  TDataSet& dataSet = *FDataLink->DataSet();
  switch (button) {
  case nbFirst:
    dataSet.First();
    break;
  case nbPrior:
    dataSet.Prior();
    break;
  case nbNext:
    dataSet.Next();
    break;
  case nbLast:
    dataSet.Last();
    break;
  case nbInsert:
    dataSet.Insert();
    break;
  case nbDelete:
    // With FConfirmDelete off the question is skipped and the record is deleted at once; otherwise
    // any answer but yes keeps it.
    if (!FConfirmDelete || MessageDlg(QStringLiteral("Törli a rekordot ?"),
                                      QStringLiteral("Megerősítés:"), mbYesNo) == mrYes)
      dataSet.Delete();
    break;
  case nbEdit:
    dataSet.Edit();
    break;
  case nbPost:
    dataSet.Post();
    break;
  case nbCancel:
    dataSet.Cancel();
    break;
  case nbRefresh:
    dataSet.Refresh();
    break;
  }
}
