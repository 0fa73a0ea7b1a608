// The data module's post retry question over a small form whose edit shows a record of a
// fresh program database: another connection of the process holds the table against
// writes, so the post is refused as by another user and the question appears.
#include "ShotCatalog.h"

#include "DataModule2.h"
#include "DbFields.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"
#include "UiForms.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

namespace {

class TFormLockRetry : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TFormLockRetry";

  TFormLockRetry() : TOrmForm("Irány adatok módosítása:") {
    setObjectName("FormLockRetry");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Irány", this), 0, 0);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("DBEdit1");
    Edit1->setMinimumWidth(220);
    grid->addWidget(Edit1, 0, 1);
    SetClientSize(320, 60);
  }

  // The edit stands for a data-aware edit bound to IRANY of tbl_T_I_irany.
  void ShowField() {
    Edit1->setText(QString::fromStdString(Data->tbl_T_I_irany->FieldByName("IRANY")->AsString()));
  }

  QLineEdit* Edit1;
  QTemporaryDir Dir;
  std::unique_ptr<TDataModule2> Data;
  std::unique_ptr<TQvlDatabase> OtherDatabase;
  std::unique_ptr<TQvlTable> OtherTable;
};

void PostWhileLocked(QWidget& widget) {
  auto& form = static_cast<TFormLockRetry&>(widget);
  const std::string dir = form.Dir.path().toStdString() + "/data";
  ProgramDatabase::Create(dir);
  form.Data = std::make_unique<TDataModule2>(dir);
  form.Data->OpenAll();
  TQvlTable& table = *form.Data->tbl_T_I_irany;
  table.AppendRecord({Variant("Bejövő")});
  form.OtherDatabase = std::make_unique<TQvlDatabase>();
  form.OtherDatabase->SetDatabaseName("Other");
  form.OtherDatabase->SetLocation(dir);
  form.OtherDatabase->LockingTimeout = 5000; // waits through the deferred unlock
  form.OtherDatabase->SetConnected(true);
  form.OtherTable = std::make_unique<TQvlTable>();
  form.OtherTable->SetDatabaseName("Other");
  form.OtherTable->SetTableName("T_I_irany");
  form.OtherTable->Open();
  form.OtherTable->LockTable(tltWriteLock);
  table.Edit();
  table.FieldByName("IRANY")->SetAsString("Bejövő levél");
  form.ShowField();
  try {
    table.Post(); // the question is shot and answered No
  } catch (const EAbort&) {
  }
}

const bool LockRetryShotAdded =
    AddShotForm("TFormLockRetry", {[]() -> QWidget& { return Forms::Register<TFormLockRetry>(); },
                                   {{"post-locked", &PostWhileLocked}}});

} // namespace
