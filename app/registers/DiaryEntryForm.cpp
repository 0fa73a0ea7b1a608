/*
 * Runs the window that enters, changes or deletes one diary entry, the mode being fixed at
 * construction. Each showing calls Reset, which takes the day from TForm176 for a new entry and
 * otherwise loads the diary table's current row. Store checks the inputs before writing them,
 * while Remove deletes the current row and closes the window. Changing and deleting work on
 * whatever row the shared table stands on, so it must be on the wanted entry before the window is
 * shown and stay there.
 */
#include "DiaryEntryForm.h"
#include "Diary.h"

#include "ui_DiaryEntryForm.h"

#include "AppDates.h"
#include "DataModule2.h"
#include "DbControls.h"
#include "DbFields.h"
#include "MaskEdit.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "RegisterEntryForm.h"
#include "SysExceptions.h"
#include "TableLookups.h"
#include "UiDialogs.h"
#include "UiEvents.h"

#include <QPushButton>

namespace {

QString FieldText(TQvlTable& table, const char* field) {
  return QString::fromStdString(table.FieldByName(field)->AsString());
}

// A stored memo's CR LF line ends as the memo control's line ends.
QString MemoText(const QString& stored) {
  QString text = stored;
  // The CR LF pairs go first, so that each gives one line end; replacing lone CRs first would turn
  // "a\r\nb" into "a\n\nb".
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

void ShowAttention(const char* text) {
  MessageDlg(QString::fromUtf8(text), QString::fromUtf8(DiaryTexts::Attention), mbOK);
}

} // namespace

TQvlTable& DiaryTable() {
  return *DataModule2().tbl_HINaplo;
}

TQvlTable& NameDayTable() {
  return *DataModule2().tbl_Nevnap;
}

TDiaryEntryForm::TDiaryEntryForm(std::string_view formId, const char* caption, TDiaryEntryMode mode)
    : TOrmForm(QString::fromUtf8(caption)), FMode(mode),
      FUi(std::make_unique<Ui::TDiaryEntryFormUi>()) {
  // Drops the leading T, so "TForm176" would give "Form176". The length is passed because a
  // string_view need not end in a null.
  setObjectName(QString::fromUtf8(formId.data(), qsizetype(formId.size())).mid(1));
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(480, 300);

  // The colon is part of the text and blanks read as spaces, so an untouched field gives "  :  ",
  // which InputsValid relies on.
  FUi->MaskEdit1->SetEditMask("99:99;1; ");
  QPalette sky = FUi->Edit1->palette();
  sky.setColor(QPalette::Base, Colors::SkyBlue);
  FUi->Edit1->setPalette(sky);
  // The casts give the braced list one element type, which the range-for needs to deduce it.
  for (QWidget* input : {static_cast<QWidget*>(FUi->Edit1), static_cast<QWidget*>(FUi->MaskEdit1),
                         static_cast<QWidget*>(FUi->Edit3)})
    EnterToNextControl(input);
  SetHint(FUi->BitBtn1, QStringLiteral("Befejezés !"));
  if (mode == TDiaryEntryMode::Delete) {
    FUi->BitBtn2->setText(QStringLiteral("Töröl"));
    SetHint(FUi->BitBtn2, QStringLiteral("Törlés végrehajtása !"));
    FUi->BitBtn3->hide();
    FUi->MaskEdit1->setReadOnly(true);
    FUi->Edit3->setReadOnly(true);
    FUi->Memo1->setReadOnly(true);
    On(FUi->BitBtn2, &QPushButton::clicked, [this] { Remove(); });
  } else {
    SetHint(FUi->BitBtn2, QStringLiteral("Megadott adatok tárolása !"));
    SetHint(FUi->BitBtn3, QStringLiteral("Megadott adatok elvetése !"));
    On(FUi->BitBtn2, &QPushButton::clicked, [this] { Store(); });
    On(FUi->BitBtn3, &QPushButton::clicked, [this] { Reset(); });
  }
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

TDiaryEntryForm::~TDiaryEntryForm() = default;

void TDiaryEntryForm::FormShow() {
  Reset();
}

// A change or a deletion left unfinished gives the entry (and its lock) back.
void TDiaryEntryForm::FormClose() {
  // The data module is checked first because DiaryTable() reaches through it, and a form may close
  // after it is gone.
  if (FMode == TDiaryEntryMode::New || !HasDataModule2()) return;
  TQvlTable& diary = DiaryTable();
  if (diary.State() == dsEdit) diary.Cancel();
}

void TDiaryEntryForm::ClearInputs() {
  FUi->Edit1->clear();
  FUi->MaskEdit1->Clear();
  FUi->Edit3->clear();
  FUi->Memo1->clear();
}

void TDiaryEntryForm::Reset() {
  if (FMode == TDiaryEntryMode::New) {
    // The day comes through the interface, so this form needs no header of the maintenance window;
    // a form without IDiaryDay raises an exception before the inputs are cleared.
    auto* day = dynamic_cast<IDiaryDay*>(&Forms::ById("TForm176"));
    if (!day) throw Exception("TForm176 gives no diary day");
    ClearInputs();
    FUi->Edit1->setText(DateText(day->DiaryDay()));
    return;
  }
  TQvlTable& diary = DiaryTable();
  FUi->Edit1->setText(FieldText(diary, "DAT"));
  FUi->MaskEdit1->SetText(FieldText(diary, "TIME"));
  FUi->Edit3->setText(FieldText(diary, "SZOV"));
  FUi->Memo1->setPlainText(MemoText(FieldText(diary, "LEIR")));
}

// The time must be typed whole (four digits around the colon); hours and minutes are not
// checked against the clock, so "25:99" passes as it always has.
bool TDiaryEntryForm::InputsValid() {
  const QString time = FUi->MaskEdit1->Text();
  if (time.trimmed() == ":") {
    ShowAttention("Az időpont megadása kötelező !!!");
    return false;
  }
  // Five characters alone are not enough: "1 :30" has the right length but holds an unfilled
  // position, so a space also refuses it.
  if (time.size() != 5 || time.contains(u' ')) {
    ShowAttention("Hibás az időpont formátuma (helyes formátum: oo:pp) !!!");
    return false;
  }
  if (FUi->Edit3->text().trimmed().isEmpty()) {
    ShowAttention("A bejegyzéshez szöveg megadása kötelező !!!");
    return false;
  }
  return true;
}

// After a new entry Reset empties the inputs for the next one on the chosen day; after a change it
// reloads them from the row.
void TDiaryEntryForm::Store() {
  if (!InputsValid()) return;
  TQvlTable& diary = DiaryTable();
  auto assign = [&] {
    diary.FieldByName("DAT")->SetAsString(FUi->Edit1->text().toStdString());
    diary.FieldByName("TIME")->SetAsString(FUi->MaskEdit1->Text().toStdString());
    diary.FieldByName("SZOV")->SetAsString(FUi->Edit3->text().toStdString());
    diary.FieldByName("LEIR")->SetAsString(
        TRegisterEntryForm::InputText(FUi->Memo1, TRegisterEntryForm::TConversion::MemoLines)
            .toStdString());
  };
  if (FMode == TDiaryEntryMode::New) {
    diary.Insert();
    PostRow(diary, [&] {
      assign();
      // Set for new entries only; a change leaves the stored OK value as it is.
      diary.FieldByName("OK")->SetAsBoolean(false);
    });
    Reset();
    return;
  }
  // The row may already be in edit mode when the window opens, but a second store in the same
  // showing can find it posted, so Edit is called only when needed.
  if (diary.State() != dsEdit) diary.Edit();
  PostRow(diary, assign);
  Reset();
  ShowAttention("Adatok módosítása rendben megtörtént !!!");
}

void TDiaryEntryForm::Remove() {
  DiaryTable().Delete();
  // The inputs still show the deleted entry, so they are emptied before the message appears over
  // the window.
  ClearInputs();
  MessageDlg(QStringLiteral("A napló bejegyzés törlése megtörtént !"),
             QString::fromUtf8(DiaryTexts::Done), mbOK);
  Close();
}
