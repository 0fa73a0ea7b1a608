#include "UiDialogs.h"

#include "UiModal.h"

#include <QColorDialog>
#include <QFileDialog>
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

std::optional<QString> RunFileDialog(QWidget* parent, const TFileDialogRequest& request) {
  if (FileDialogHook()) return FileDialogHook()(request);
  QFileDialog dialog(parent, request.Title, request.Directory, request.Filter);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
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
  return box;
}

int MessageDlg(const QString& text, const QString& title, TMsgButtons buttons) {
  if (MessageHook()) return MessageHook()({text, title, buttons});
  std::unique_ptr<QMessageBox> box = CreateMessageBox(text, title, buttons);
  ExecModal(*box);
  QAbstractButton* clicked = box->clickedButton();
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
