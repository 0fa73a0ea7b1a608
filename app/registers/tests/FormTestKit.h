// What the register form tests share: setting an input's text at once, and the driver of a
// form shown without a modal loop.
#pragma once

#include "AppFormFixture.h"
#include "DbControls.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "MaskEdit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <utility>
#include <vector>

using TInputs = std::vector<std::pair<QString, QString>>;

class RegisterFormTest : public AppFormFixture {
protected:
  template <typename TForm> TForm& Open() {
    TForm& form = Forms::Register<TForm>();
    Driver = std::make_unique<FormDriver>(form);
    Driver->Show();
    return form;
  }
  // Puts text into each named input as a finished entry would leave it.
  void Set(const TInputs& inputs) {
    for (const auto& [name, text] : inputs) {
      QWidget& control = Driver->Find(name);
      if (auto* mask = dynamic_cast<TMaskEdit*>(&control))
        mask->SetText(text);
      else if (auto* edit = qobject_cast<QLineEdit*>(&control))
        edit->setText(text);
      else if (auto* combo = qobject_cast<QComboBox*>(&control))
        combo->setEditText(text);
      else if (auto* memo = qobject_cast<QPlainTextEdit*>(&control))
        memo->setPlainText(text);
    }
  }
  TDBNavigator& Navigator() { return Driver->Find<TDBNavigator>("DBNavigator1"); }
  QColor FlagColour() { return Driver->Find<TDBText>("DBText1").FontColor(); }
  static QString Field(TQvlTable& table, const char* field) {
    return QString::fromStdString(table.FieldByName(field)->AsString());
  }
  int Rows(TQvlTable& table) {
    table.Refresh();
    return table.RecordCount();
  }

  std::unique_ptr<FormDriver> Driver;
};
