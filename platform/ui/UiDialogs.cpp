/*
 * Builds the modal message, file and colour dialogs and turns their outcome into plain values.
 * Message and file requests first go to a process-wide hook, when one is set, and no dialog is
 * made then; otherwise the dialog runs through ExecModal. For message boxes, CreateMessageBox
 * stores each button's modal result on the button itself, and MessageDlg reads it back from the
 * one that ended the box. Cancelled file and colour dialogs give an empty optional.
 */
#include "UiDialogs.h"

#include "UiModal.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {
TMessageHook& MessageHook() {
  static TMessageHook hook;
  return hook;
}

TFileDialogHook& FileDialogHook() {
  static TFileDialogHook hook;
  return hook;
}

struct TButtonSpec {
  const char* Text;
  int Result;
  QMessageBox::ButtonRole Role;
};

// The order matters: CreateMessageBox makes the first entry the default and the last the Escape
// answer, so a refusing button belongs last.
std::vector<TButtonSpec> ButtonsOf(TMsgButtons buttons) {
  switch (buttons) {
  case mbYesNo:
    return {{"Igen", mrYes, QMessageBox::YesRole}, {"Nem", mrNo, QMessageBox::NoRole}};
  case mbOKCancel:
    return {{"OK", mrOk, QMessageBox::AcceptRole}, {"Mégse", mrCancel, QMessageBox::RejectRole}};
  case mbOK:
    break;
  }
  return {{"OK", mrOk, QMessageBox::AcceptRole}};
}

const char* const ResultProperty = "ormidalModalResult";
// The title bar's own parts beside the title: the window icon, minimise, maximise and close
// buttons of a common window manager, and the margins.
constexpr int TitleBarAllowance = 4 * 24 + 16;

std::optional<QString> RunFileDialog(QWidget* parent, const TFileDialogRequest& request) {
  if (FileDialogHook()) return FileDialogHook()(request);
  QFileDialog dialog(parent, request.Title, request.Directory, request.Filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Saving may name a file that does not exist yet; opening may not.
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // An accepted dialog without a file counts as cancelled.
  if (ExecModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().constFirst();
}
} // namespace

void SetMessageHook(TMessageHook hook) {
  MessageHook() = std::move(hook);
}
void SetFileDialogHook(TFileDialogHook hook) {
  FileDialogHook() = std::move(hook);
}

std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, const QString& title,
                                              TMsgButtons buttons) {
  auto box = std::make_unique<QMessageBox>();
  box->setIcon(QMessageBox::NoIcon);
  box->setWindowTitle(title);
  box->setText(text);
  // Markup in the text is shown as typed; Qt would otherwise guess whether it is rich text.
  box->setTextFormat(Qt::PlainText);
  QPushButton* first = nullptr;
  QPushButton* last = nullptr;
  for (const TButtonSpec& spec : ButtonsOf(buttons)) {
    last = box->addButton(QString::fromUtf8(spec.Text), spec.Role);
    last->setProperty(ResultProperty, spec.Result);
    if (!first) first = last;
  }
  box->setDefaultButton(first);
  box->setEscapeButton(last);
  // A short text makes a narrow box, whose title bar would cut the title ("Hi… t:"): the box
  // is at least as wide as the title in a bold face plus room for the title bar's icon and
  // its three buttons.
  if (auto* layout = qobject_cast<QGridLayout*>(box->layout())) {
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // A title 150 pixels wide asks for 150 + 4 * 24 + 16 = 262 pixels.
    const int width = QFontMetrics(titleFont).horizontalAdvance(title) + TitleBarAllowance;
    // An empty spacer of no height, in a new row below the rest and across all columns, forces the
    // width through the layout, from which QMessageBox takes its size. The layout owns it.
    layout->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                    layout->rowCount(), 0, 1, layout->columnCount());
  }
  return box;
}

int MessageDlg(const QString& text, const QString& title, TMsgButtons buttons) {
  if (MessageHook()) return MessageHook()({text, title, buttons});
  std::unique_ptr<QMessageBox> box = CreateMessageBox(text, title, buttons);
  ExecModal(*box);
  QAbstractButton* clicked = box->clickedButton();
  // A box ended without a click counts as its last button, so mbYesNo answers mrNo.
  if (!clicked) clicked = box->escapeButton();
  return clicked->property(ResultProperty).toInt();
}

std::optional<QString> OpenFileDialog(QWidget* parent, const QString& title,
                                      const QString& directory, const QString& filter) {
  return RunFileDialog(parent, {false, title, directory, filter});
}

std::optional<QString> SaveFileDialog(QWidget* parent, const QString& title,
                                      const QString& directory, const QString& filter) {
  return RunFileDialog(parent, {true, title, directory, filter});
}

std::optional<QColor> ColorDialog(QWidget* parent, const QColor& initial) {
  QColorDialog dialog(initial, parent);
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  if (ExecModal(dialog) != QDialog::Accepted) return std::nullopt;
  return dialog.selectedColor();
}
