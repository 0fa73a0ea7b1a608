/*
 * Shows a finished document page by page in a dialog and supplies the report's preview and print
 * calls. Paging and zooming change FPage, FZoom or FFit and then call Render, which draws the page
 * image anew and updates the label and the paging buttons. While FFit is set, Render takes the
 * zoom from the scroll area's size, so a resize also redraws. The report's calls begin with
 * Prepare; a preview hook, when set, gets the document in place of the window.
 */
#include "QRPreview.h"

#include "QuickRep.h"
#include "UiDialogs.h"
#include "UiModal.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr double ScreenDpi = 96;
constexpr double ZoomStep = 1.25;

QToolButton* Button(QWidget* parent, const QString& text, const QString& name) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setObjectName(name);
  button->setAutoRaise(true);
  return button;
}
} // namespace

// The widgets come first because FitOnScreen and Render work on them. This first fit is
// provisional, as the layout has not run yet; the resize event that comes with showing the window
// measures again.
TQRPreview::TQRPreview(TQRDocument document, const QString& title, QWidget* parent)
    : QDialog(parent), FDocument(std::move(document)), FTitle(title) {
  setWindowTitle(title.isEmpty() ? QStringLiteral("Nyomtatási kép") : title);
  setObjectName(QStringLiteral("QRPreview"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(4, 4, 4, 4);
  auto* fit = Button(this, QStringLiteral("Teljes oldal"), QStringLiteral("ZoomToFit"));
  auto* zoomIn = Button(this, QStringLiteral("Nagyítás"), QStringLiteral("ZoomIn"));
  auto* zoomOut = Button(this, QStringLiteral("Kicsinyítés"), QStringLiteral("ZoomOut"));
  FPrior = Button(this, QStringLiteral("◀"), QStringLiteral("PriorPage"));
  FNext = Button(this, QStringLiteral("▶"), QStringLiteral("NextPage"));
  FPageLabel = new QLabel(this);
  FPageLabel->setObjectName(QStringLiteral("PageLabel"));
  auto* print = Button(this, QStringLiteral("Nyomtatás"), QStringLiteral("Print"));
  auto* save = Button(this, QStringLiteral("Mentés PDF-be"), QStringLiteral("SaveAsPdf"));
  auto* close = Button(this, QStringLiteral("Bezárás"), QStringLiteral("Close"));
  for (QWidget* w : std::initializer_list<QWidget*>{fit, zoomIn, zoomOut, FPrior, FPageLabel, FNext,
                                                    print, save})
    bar->addWidget(w);
  bar->addStretch();
  bar->addWidget(close);
  layout->addLayout(bar);
  FScroll = new QScrollArea(this);
  FScroll->setAlignment(Qt::AlignCenter);
  FScroll->setBackgroundRole(QPalette::Dark);
  FPageView = new QLabel;
  FPageView->setObjectName(QStringLiteral("PageView"));
  // The scroll area takes ownership of the label. It does not resize the label to its own size, so
  // Render sets that size.
  FScroll->setWidget(FPageView);
  layout->addWidget(FScroll, 1);
  connect(fit, &QToolButton::clicked, this, [this] { ZoomToFit(); });
  connect(zoomIn, &QToolButton::clicked, this, [this] { ZoomIn(); });
  connect(zoomOut, &QToolButton::clicked, this, [this] { ZoomOut(); });
  connect(FPrior, &QToolButton::clicked, this, [this] { PriorPage(); });
  connect(FNext, &QToolButton::clicked, this, [this] { NextPage(); });
  connect(print, &QToolButton::clicked, this, [this] { PrintDocument(); });
  connect(save, &QToolButton::clicked, this, [this] { SaveAsPdf(); });
  connect(close, &QToolButton::clicked, this, &QDialog::accept);
  // Neither a click nor the Tab key moves the keyboard focus to these buttons.
  for (QToolButton* b : findChildren<QToolButton*>())
    b->setFocusPolicy(Qt::NoFocus);
  FitOnScreen();
  Render();
}

// The preview's size is 900 x 1000 where the screen has room for it, and never more than the
// screen's free area (without its panels), title bar and frame included; it stands in the
// middle of that area. Before the window shows its frame is not known: a title bar and a
// border are allowed for, and the real frame is checked once it shows.
void TQRPreview::FitOnScreen() {
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    resize(900, 1000);
    return;
  }
  const QRect area = screen->availableGeometry();
  // With 8 x 32 allowed for the frame, a free area of 1024 x 768 gives a client size of 900 x 736.
  const QSize frame = isVisible() ? frameGeometry().size() - size() : QSize(8, 32);
  const QSize client(std::min(900, area.width() - frame.width()),
                     std::min(1000, area.height() - frame.height()));
  resize(client);
  QRect placed(QPoint(0, 0), client + frame);
  placed.moveCenter(area.center());
  // move places the frame's corner, not the client area's, so the centred rectangle includes the
  // frame.
  move(placed.topLeft());
}

void TQRPreview::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QRect area = screen() ? screen()->availableGeometry() : QRect();
  // The real frame is known by now; a window that lies within the free area keeps its place and
  // size.
  if (area.isValid() && !area.contains(frameGeometry())) FitOnScreen();
}

QString TQRPreview::PageText() const {
  return QStringLiteral("%1 / %2").arg(FPage + 1).arg(std::max(FDocument.PageCount, 1));
}

// The limits let NextPage on the last page and PriorPage on the first stay where they are. An
// empty document stays at page 0.
void TQRPreview::SetPage(int page) {
  FPage = std::clamp(page, 0, std::max(FDocument.PageCount - 1, 0));
  Render();
}

// Zoom 1 shows 210 x 297 mm as 793.7 x 1122.5 pixels. With 900 x 900 pixels of room the ratios are
// 1.13 and 0.80, and the smaller one lets both sides fit. The lower limit keeps the zoom positive
// when the area is smaller than the allowance for its frame.
double TQRPreview::FitZoom() const {
  // The scroll area's own size: its viewport follows it only once the window shows.
  const int frame = 2 * FScroll->frameWidth() + 16;
  const QSize room = FScroll->size() - QSize(frame, frame);
  const double w = FDocument.PageSize.width() / 25.4 * ScreenDpi;
  const double h = FDocument.PageSize.height() / 25.4 * ScreenDpi;
  return std::max(0.05, std::min(room.width() / w, room.height() / h));
}

void TQRPreview::ZoomToFit() {
  FFit = true;
  Render();
}

void TQRPreview::ZoomIn() {
  // A step starts from the zoom on the screen: from a fit of 0.8 it goes to 1.0. FFit is cleared
  // before Render, which would otherwise put the fit back.
  FZoom = std::min((FFit ? FitZoom() : FZoom) * ZoomStep, 8.0);
  FFit = false;
  Render();
}

void TQRPreview::ZoomOut() {
  FZoom = std::max((FFit ? FitZoom() : FZoom) / ZoomStep, 0.1);
  FFit = false;
  Render();
}

void TQRPreview::Render() {
  if (FFit) FZoom = FitZoom();
  // On a screen with pixel ratio 2, zoom 1 draws at 192 dpi; marking the image with the same ratio
  // shows it at its 96 dpi size with the full detail.
  const double dpi = ScreenDpi * FZoom * devicePixelRatioF();
  QImage image = FDocument.PageImage(FPage, dpi);
  image.setDevicePixelRatio(devicePixelRatioF());
  FPageView->setPixmap(QPixmap::fromImage(image));
  // The label follows the new pixmap's size, from which the scroll area takes its scrolling range.
  FPageView->resize(FPageView->sizeHint());
  FPageLabel->setText(PageText());
  FPrior->setEnabled(FPage > 0);
  FNext->setEnabled(FPage + 1 < FDocument.PageCount);
}

// The fit is measured on the scroll area's new size: the layout is brought up to the
// window's size first (it would follow only after this event).
void TQRPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (layout()) layout()->activate();
  // A zoom chosen by hand does not depend on the window's size, so its image is kept.
  if (FFit) Render();
}

void TQRPreview::SaveAsPdf() {
  const std::optional<QString> chosen =
      SaveFileDialog(this, QStringLiteral("Mentés PDF-be"),
                     FTitle.isEmpty() ? QString() : FTitle + ".pdf", QStringLiteral("PDF (*.pdf)"));
  // Without a chosen name nothing is written and no message appears.
  if (!chosen || chosen->isEmpty()) return;
  QString fileName = *chosen;
  // The ending is compared without regard to case, so "A.PDF" stays as it is and "A" becomes
  // "A.pdf".
  if (!fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) fileName += ".pdf";
  if (!FDocument.SaveToPdf(fileName, FTitle))
    MessageDlg(QStringLiteral("A fájl nem írható: %1").arg(fileName), windowTitle(), mbOK);
}

void TQRPreview::PrintDocument() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(FTitle);
  // The dialog starts with the whole document as its range, at least page 1. It works on this same
  // printer object, from which PrintTo then reads the chosen range.
  printer.setFromTo(1, std::max(FDocument.PageCount, 1));
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(FDocument.PageCount, 1));
  if (ExecModal(dialog) != QDialog::Accepted) return;
  if (!FDocument.PrintTo(printer))
    MessageDlg(QStringLiteral("A nyomtató nem érhető el."), windowTitle(), mbOK);
}

// ---- the report's back-ends --------------------------------------------------------------

void TQuickReport::PreviewModal() {
  // Returns only after the window has closed, so the preview can live on the stack.
  TQRDocument document = Prepare();
  if (QRPreviewHook()) return QRPreviewHook()(*this, document);
  TQRPreview preview(std::move(document), Title);
  ExecModal(preview);
}

// Returns while the window is still open, so the preview lives on the heap and deletes itself when
// closed. It holds its own document and title and does not go back to the report for them.
void TQuickReport::Preview() {
  TQRDocument document = Prepare();
  if (QRPreviewHook()) return QRPreviewHook()(*this, document);
  auto* preview = new TQRPreview(std::move(document), Title);
  preview->setAttribute(Qt::WA_DeleteOnClose);
  preview->setModal(false);
  preview->show();
}

// False means either that the dialog was cancelled or that PrintTo failed; the caller cannot tell
// them apart.
bool TQuickReport::Print() {
  const TQRDocument document = Prepare();
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(Title);
  QPrintDialog dialog(&printer);
  dialog.setMinMax(1, std::max(document.PageCount, 1));
  if (ExecModal(dialog) != QDialog::Accepted) return false;
  return document.PrintTo(printer);
}
