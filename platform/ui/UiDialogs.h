// The one message box of the program and its file dialogs, each answerable by tests.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

enum TMsgButtons { mbOK, mbYesNo, mbOKCancel };

// Shows text in a modal box titled title with the given buttons ("OK", "Igen"/"Nem",
// "OK"/"Mégse": set here, never taken from a translation) and answers mrOk, mrYes, mrNo
// or mrCancel. The first button is the default; Escape and the close button answer the
// last one. The box has no icon.
int MessageDlg(const QString& text, const QString& title, TMsgButtons buttons);

// The box MessageDlg shows, for tests of its looks; MessageDlg runs it through ExecModal.
std::unique_ptr<QMessageBox> CreateMessageBox(const QString& text, const QString& title,
                                              TMsgButtons buttons);

// Test seam: while set, MessageDlg shows nothing and answers what the hook answers.
struct TMessageRequest {
  QString Text;
  QString Title;
  TMsgButtons Buttons;
};
using TMessageHook = std::function<int(const TMessageRequest& request)>;
void SetMessageHook(TMessageHook hook);

// File dialogs (Qt's own, so that they speak Hungarian): the chosen path, or nothing when
// the user cancels. filter is in Qt's form ("Képek (*.bmp *.jpg)").
struct TFileDialogRequest {
  bool Save;
  QString Title;
  QString Directory;
  QString Filter;
};
std::optional<QString> OpenFileDialog(QWidget* parent, const QString& title,
                                      const QString& directory, const QString& filter);
std::optional<QString> SaveFileDialog(QWidget* parent, const QString& title,
                                      const QString& directory, const QString& filter);

// Test seam: while set, the file dialogs show nothing and answer what the hook answers.
using TFileDialogHook = std::function<std::optional<QString>(const TFileDialogRequest& request)>;
void SetFileDialogHook(TFileDialogHook hook);

// The colour dialog (Qt's own), opened with initial: the colour chosen with OK, or nothing
// on a cancel. It runs through ExecModal, so tests answer it as a modal QColorDialog.
class QColor;
std::optional<QColor> ColorDialog(QWidget* parent, const QColor& initial);
