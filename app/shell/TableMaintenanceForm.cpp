/*
 * Runs one maintenance operation over a fixed list of tables and reports its progress into a memo.
 * The base form holds the window, the loop and the report, while the two derived forms hand its
 * constructor a step list and a callable that does the work on one table. A click on BitBtn2
 * starts the loop, which finds the step's table through the schema and the data module, then calls
 * the operation once per listed index, or once with an empty index. A std::exception from the
 * operation becomes report lines and one more counted failure. The tables are the data module's
 * own components, so a step that changes a table's mode or index has to put them back.
 */
#include "TableMaintenanceForm.h"

#include "ui_TableMaintenanceForm.h"

#include "DataModule2.h"
#include "ProgramData.h"
#include "QvlTable.h"
#include "Schema.h"
#include "UiApplication.h"
#include "UiEvents.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

#include <stdexcept>

namespace {

// Finds the component in two hops: the schema turns the name into a definition, whose ShortName
// the data module turns into a component. A miss in either hop throws, so the caller gets a
// reference and needs no null test. A name in the step lists therefore has to match the schema.
TQvlTable& StepTable(const char* name) {
  const Schema::TTable* table = Schema::FindTable(name);
  // The schema result is tested before ShortName is read, so an unknown name ends in the exception
  // below and not in a null dereference.
  TQvlTable* component = table ? DataModule2().TableByShortName(table->ShortName) : nullptr;
  if (!component) throw std::logic_error(std::string("no table component for ") + name);
  return *component;
}

// The re-index steps: the tables with indexes, each index in the order rebuilt.
std::vector<TMaintenanceStep> ReindexSteps() {
  // Run takes the rows from top to bottom and a row's indexes from left to right. For example,
  // Irsz gives two calls, with "IRSZ" and then "TELEP", but a single start line, "Irányítószám
  // adatok újraindexelése...", and a single success line. The fifth field is left out in these
  // rows and so is null, which makes the success line reuse the start line's subject.
  return {
      {"Config", {"A"}, "Konfigurációs adatok", "a konfigurációs adatok"},
      {"Cimtar", {"NEV"}, "Címtár adatok", "a címtár adatok"},
      {"T_Ctip", {"CIMTTIP"}, "Címtár típus adatok", "a címtár típus adatok"},
      {"Irsz", {"IRSZ", "TELEP"}, "Irányítószám adatok", "az irányítószám adatok"},
      {"Orsz", {"MEGNEV", "KOD"}, "Ország adatok", "az ország adatok"},
      {"Hinapl", {"DAT", "SZOV"}, "Határidő napló adatok", "a határidő napló adatok"},
      {"Nevn", {"NEV", "DAT"}, "Névnap adatok", "a névnap adatok"},
      {"M_naplo", {"DAT"}, "Mentés adatok", "a mentés adatok"},
      {"Partner", {"NEV"}, "Partner adatok", "a partner adatok"},
      {"Termek", {"MEGNEV", "GYARTO"}, "Termék adatok", "a termék adatok"},
      {"Termek_tip", {"TIP"}, "Termék típus adatok", "a termék típus adatok"},
      {"Termek_gyarto", {"GYARTO"}, "Termék gyártó adatok", "a termék gyártó adatok"},
      {"Szig_sz_ny",
       {"SORSZ", "NY_NEV", "NY_SZAMJEL", "BESZKELT", "HVETKELT", "FELHKELT", "KISKELT"},
       "Szigorú számadású nyomtatvány adatok",
       "a szigorú számadású nyomtatvány adatok"},
      {"Rakt_mozg",
       {"KIVBIZ", "BEVBIZ", "BIZ", "TTSZ", "DAT", "SZALL", "MEGNEV"},
       "Raktár mozgás adattábla",
       "a raktár mozgás adattábla"},
      {"In_Szamla",
       {"SZLEVSZ", "RENDSZAM", "SZLASZ", "SZALL"},
       "Bejövő számla adattábla",
       "a bejövő számla adattábla"},
      {"In_Szamla_Tet",
       {"MEGNEV", "CIKKSZ", "TETSZ", "SZALL", "SZLASZ"},
       "Bejövő számla tétel adattábla",
       "a bejövő számla tétel adattábla"},
      {"Out_Szamla",
       {"SZLEVSZ", "RENDSZAM", "SZLASZ", "VEVO"},
       "Kimenő számla adattábla",
       "a kimenő számla adattábla"},
      {"Out_Szamla_Tet",
       {"MEGNEV", "CIKKSZ", "TETSZ", "VEVO", "SZLASZ"},
       "Kimenő számla tétel adattábla",
       "a kimenő számla tétel adattábla"},
      {"Vev_sz_k",
       {"SZLASZ", "VEVO", "SZLAKELET"},
       "Vevőkkel szembeni követelés adattábla",
       "a vevőkkel szembeni követelés adattábla"},
      {"Vev_sz_k_tet",
       {"SZLASZ"},
       "Vevőkkel szembeni követelés tétel adattábla",
       "a vevőkkel szembeni követelés tétel adattábla"},
      {"Szall_sz_t",
       {"SZLASZ", "SZALL", "SZLAKELET"},
       "Szállítókkal szembeni tartozás adattábla",
       "a szállítókkal szembeni tartozás adattábla"},
      {"Szall_sz_t_tet",
       {"SZLASZ"},
       "Szállítókkal szembeni tartozás tétel adattábla",
       "a szállítókkal szembeni tartozás tétel adattábla"},
      {"Alv_telj",
       {"SZLASZ", "PARTNER", "SZLAKELET", "SZERZSZAM"},
       "Alvállalkozói teljesítmények adattábla",
       "az alvállalkozói teljesítmények adattábla"},
      {"Alv_telj_tet",
       {"SZLASZ"},
       "Alvállalkozói teljesítmények tétel adattábla",
       "az alvállalkozói teljesítmények tétel adattábla"},
      {"Egy_Kov_Kot",
       {"BIZONYLAT", "MEGNEV", "NEV", "KELT"},
       "Egyéb követelések, kötelezettségek adattábla",
       "az egyéb követelések, kötelezettségek adattábla"},
      {"Egy_Kov_Kot_tet",
       {"BIZONYLAT"},
       "Egyéb követelések, kötelezettségek tétel adattábla",
       "az egyéb követelések, kötelezettségek tétel adattábla"},
      // KSZO is rebuilt too, last: every index of the table is sound after a run.
      {"Iktatas",
       {"CIM", "ISZ", "ERKDAT", "TARGY", "ELOZMENY", "KSZO"},
       "Iktatás adattábla",
       "az iktatás adattábla"},
      {"T_I_erkmod", {"ERKMOD"}, "Érkezési mód adattábla", "az érkezési mód adattábla"},
      {"T_I_irany", {"IRANY"}, "Irány adattábla", "az irány adattábla"},
      {"T_I_partner", {"PARTNER"}, "Iktatás partner adattábla", "az iktatás partner adattábla"},
      {"T_I_tip", {"TIP"}, "Iktatás típus adattábla", "az iktatás típus adattábla"},
      {"TE_kisert",
       {"SORSZ", "LELTSZ", "MEGNEV"},
       "Kisértékű tárgyi eszköz adattábla",
       "a kisértékű tárgyi eszköz adattábla"},
      {"TE_kisert_felhh",
       {"FELHH"},
       "Kisértékű tárgyi eszköz felhasználási hely adattábla",
       "a kisértékű tárgyi eszköz felhasználási hely adattábla"},
      {"TE_kisert_tip",
       {"TIP"},
       "Kisértékű tárgyi eszköz típus adattábla",
       "a kisértékű tárgyi eszköz típus adattábla"},
      {"MNB_Arfolyam", {"DAT"}, "MNB árfolyam adattábla", "az MNB árfolyam adattábla"},
      {"Tmp", {"NUMA", "CARA"}, "Segéd adattábla 1", "a segéd adattábla 1"},
      {"Stat_tmp", {"SZOV"}, "Segéd adattábla 2", "a segéd adattábla 2"},
  };
}

// The repair steps: all 45 tables.
std::vector<TMaintenanceStep> RepairSteps() {
  // The empty index list makes Run call the operation once per table, with an empty index name. A
  // fifth string, as in the Out_Szamla_Tet row, takes the subject's place in the success line.
  // Eight of these tables, such as AZ_tmp and Cimtar_Tmp, do not occur among the re-index steps.
  return {
      {"Config", {}, "Konfigurációs adatállomány", "a konfigurációs adatállomány"},
      {"M_naplo", {}, "Mentési napló", "a mentési napló"},
      {"Rakt_mozg", {}, "Raktár mozgás adattábla", "a raktár mozgás adattábla"},
      {"In_Szamla", {}, "Bejövő számla adattábla", "a bejövő számla adattábla"},
      {"In_Szamla_Tet", {}, "Bejövő számla tétel adattábla", "a bejövő számla tétel adattábla"},
      {"Out_Szamla", {}, "Kimenő számla adattábla", "a kimenő számla adattábla"},
      {"Out_Szamla_Tet",
       {},
       "kimenő számla tétel adattábla",
       "a kimenő számla tétel adattábla",
       "kiemnő számla tétel adattábla"},
      {"Vev_sz_k",
       {},
       "Vevőkkel szembeni követelés adattábla",
       "a vevőkkel szembeni követelés adattábla"},
      {"Vev_sz_k_tet",
       {},
       "Vevőkkel szembeni követelés tétel adattábla",
       "a vevőkkel szembeni követelés tétel adattábla"},
      {"Szall_sz_t",
       {},
       "Szállítókkal szembeni tartozás adattábla",
       "a szállítókkal szembeni tartozás adattábla"},
      {"Szall_sz_t_tet",
       {},
       "Szállítókkal szembeni tartozás tétel adattábla",
       "a szállítókkal szembeni tartozás tétel adattábla"},
      {"Alv_telj",
       {},
       "Alvállalkozói teljesítmények adattábla",
       "a alvállalkozói teljesítmények adattábla"},
      {"Alv_telj_tet",
       {},
       "Alvállalkozói teljesítmények tétel adattábla",
       "az alvállalkozói teljesítmények tétel adattábla"},
      {"Egy_Kov_Kot",
       {},
       "Egyéb követelésk, kötelezettségek adattábla",
       "az egyéb követelésk, kötelezettségek adattábla"},
      {"Egy_Kov_Kot_tet",
       {},
       "Egyéb követelésk, kötelezettségek tétel adattábla",
       "az egyéb követelésk, kötelezettségek tétel adattábla"},
      {"Partner", {}, "Partner adattábla", "a partner adattábla"},
      {"Szig_sz_ny",
       {},
       "Szigorú számadású nyomtatvány adattábla",
       "a szigorú számadású nyomtatvány adattábla"},
      {"Termek", {}, "Termék adattábla", "a termék adattábla"},
      {"Termek_tip", {}, "Termék típus adattábla", "a termék típus adattábla"},
      {"Termek_gyarto", {}, "Termék gyártó adattábla", "a termék gyártó adattábla"},
      {"Iktatas", {}, "Iktatás adattábla", "az iktatás adattábla"},
      {"T_I_erkmod", {}, "Érkezési mód adattábla", "az érkezési mód adattábla"},
      {"T_I_irany", {}, "Irány adattábla", "az irány adattábla"},
      {"T_I_partner", {}, "Iktatás partner adattábla", "az iktatás partner adattábla"},
      {"T_I_tip", {}, "Iktatás típus adattábla", "az iktatás típus adattábla"},
      {"Cimtar", {}, "Címtár adattábla", "a címtár adattábla"},
      {"T_Ctip", {}, "Címtár típus adattábla", "a címtár típus adattábla"},
      {"Orsz", {}, "Ország adattábla", "az ország adattábla"},
      {"Irsz", {}, "Irányítószám adattábla", "az Irányítószám adattábla"},
      {"Hinapl", {}, "Határidő napló adattábla", "a határidő napló adattábla"},
      {"Nevn", {}, "Névnap adattábla", "a névnap adattábla"},
      {"TE_kisert", {}, "Kisértékű tárgyi eszköz adattábla", "a kisértékű tárgyi eszköz adattábla"},
      {"TE_kisert_felhh",
       {},
       "Kisértékű tárgyi eszköz felhasználási hely adattábla",
       "a kisértékű tárgyi eszköz felhasználási hely adattábla"},
      {"TE_kisert_tip",
       {},
       "Kisértékű tárgyi eszköz típus adattábla",
       "a kisértékű tárgyi eszköz típus adattábla"},
      {"MNB_Arfolyam", {}, "MNB árfolyam adattábla", "az MNB árfolyam adattábla"},
      {"AZ_tmp", {}, "1. segéd adattábla", "az 1. segéd adattábla"},
      {"Cimtar_Tmp", {}, "2. segéd adattábla", "a 2. segéd adattábla"},
      {"In_Szamla_Tet_Tmp", {}, "3. segéd adattábla", "a 3. segéd adattábla"},
      {"Tmp", {}, "4. segéd adattábla", "a 4. segéd adattábla"},
      {"Out_Szamla_Tet_Tmp", {}, "5. segéd adattábla", "a 5. segéd adattábla"},
      {"Vev_sz_k_tet_tmp", {}, "6. segéd adattábla", "a 6. segéd adattábla"},
      {"Szall_sz_t_tet_tmp", {}, "7. segéd adattábla", "a 7. segéd adattábla"},
      {"Alv_telj_tet_tmp", {}, "8. segéd adattábla", "a 8. segéd adattábla"},
      {"Egy_Kov_Kot_tet_tmp", {}, "9. segéd adattábla", "a 9. segéd adattábla"},
      {"Stat_tmp", {}, "10. segéd adattábla", "a 10. segéd adattábla"},
  };
}

} // namespace

// The steps and the operation are taken by value and moved into the form, so it keeps its own
// copies and the caller need not hold on to them. The verb is decoded from UTF-8 once here,
// because it goes into the start, success and error lines alike.
TTableMaintenanceForm::TTableMaintenanceForm(const QString& caption, const QString& startHint,
                                             const char* verb, std::vector<TMaintenanceStep> steps,
                                             TMaintenanceOperation operation)
    : TOrmForm(caption), FUi(std::make_unique<Ui::TTableMaintenanceUi>()),
      FVerb(QString::fromUtf8(verb)), FSteps(std::move(steps)), FOperation(std::move(operation)) {
  // The form is the parent of this widget, so Qt deletes it and the controls on it together with
  // the form; FUi merely points to them.
  auto* content = new QWidget(this);
  FUi->setupUi(content);
  SetClientSize(560, 400);
  SetHint(FUi->BitBtn2, startHint);
  SetHint(FUi->BitBtn1, QString::fromUtf8("Befejezés !"));
  On(FUi->BitBtn2, &QPushButton::clicked, [this] { Run(); });
  On(FUi->BitBtn1, &QPushButton::clicked, [this] { Close(); });
}

// Defaulted here and not in the header, because destroying FUi needs the complete Ui class, which
// the header only declares.
TTableMaintenanceForm::~TTableMaintenanceForm() = default;

// Puts the form back to its starting state at a showing, so that a form shown again can run again
// with an empty report.
void TTableMaintenanceForm::FormShow() {
  // The table count shown is always 44, whatever the steps.
  FUi->Label2->setText(QStringLiteral("44"));
  // Run switches this button off and does not switch it on again, so this line is what permits the
  // next run.
  FUi->BitBtn2->setEnabled(true);
  FUi->Memo1->clear();
}

// Appends the line, scrolls to the end and then lets waiting events be handled. Run keeps the
// thread busy in its loop, so without the last call the report would not be painted as it grows.
// Events can therefore arrive in the middle of a run, which is why Run disables the start button
// before it adds its first line.
void TTableMaintenanceForm::AddLine(const QString& line) {
  FUi->Memo1->appendPlainText(line);
  FUi->Memo1->verticalScrollBar()->setValue(FUi->Memo1->verticalScrollBar()->maximum());
  ProcessMessages();
}

// Goes through the steps in order and writes a start line, then either a success line or two error
// lines, for a step. Failures are counted per step and not per index: if the second of three
// indexes fails, the first has been rebuilt, the third is not tried and the count rises by one.
void TTableMaintenanceForm::Run() {
  // One run per showing of the form.
  FUi->BitBtn2->setEnabled(false);
  // Lives until the function returns, by whichever way, so the cursor does not need to be put back
  // by hand.
  HourglassCursor hourglass;
  int failed = 0;
  for (const TMaintenanceStep& step : FSteps) {
    const QString subject = QString::fromUtf8(step.Subject);
    AddLine(subject + " " + FVerb + "...");
    // Looked up outside the try block: a wrong table name in the step list is a programming error,
    // and its exception leaves Run instead of being counted as a failed table.
    TQvlTable& table = StepTable(step.Table);
    bool ok = true;
    // The try block encloses the whole index loop and not a single call. If MEGNEV of Termek
    // fails, GYARTO is skipped and the run continues with Termek_tip.
    try {
      if (step.Indexes.empty())
        FOperation(table, std::string());
      else
        for (const char* index : step.Indexes)
          FOperation(table, index);
    } catch (const std::exception& e) {
      // The failure is the report's: its line, what went wrong (a repair names the values
      // it had to empty, their file and why) and the count say it; the run goes on.
      ok = false;
      ++failed;
      AddLine("Hiba történt " + QString::fromUtf8(step.ErrorSubject) + " " + FVerb + " közben !");
      AddLine(QString::fromUtf8(e.what()));
    }
    // Done after a failed step as well, since the operation may have changed the table before it
    // threw. The test is needed because a table can be closed at this point: the repair leaves it
    // so when it cannot be opened again.
    if (table.Active()) table.Refresh();
    if (ok)
      AddLine((step.SuccessSubject ? QString::fromUtf8(step.SuccessSubject) : subject) + " " +
              FVerb + " rendben megtörtént.");
  }
  // Two blank lines set the total apart from the steps. The total is written even if nothing
  // failed, and then ends in 0.
  AddLine(QString());
  AddLine(QString());
  AddLine("Fellépett hibák száma: " + QString::number(failed));
}

// Passes the re-index steps along with an operation that rebuilds the one index it is given. It
// relies on each of these steps listing at least one index, for a step without any would reach
// UpdateIndex with an empty name.
TForm302::TForm302()
    : TTableMaintenanceForm(
          QString::fromUtf8("Adatállományok újraindexelése:"),
          QString::fromUtf8("Újraindexelési eljárás elindítása !"), "újraindexelése",
          ReindexSteps(),
          [](TQvlTable& table, const std::string& index) { table.UpdateIndex(index); }) {
  setObjectName("Form302");
}

// Passes the repair steps along with an operation that leaves its index argument unnamed, since
// these steps list no index. A table that is already open is repaired as it stands. A closed one
// is opened specially first, and its index name and open mode are put back whether the repair
// succeeds or throws.
TForm303::TForm303()
    : TTableMaintenanceForm(QString::fromUtf8("Adatállományok helyreállítása:"),
                            QString::fromUtf8("Újraindexelési eljárás elindítása !"),
                            "helyreállítása", RepairSteps(),
                            [](TQvlTable& table, const std::string&) {
                              // A table whose open failed at start-up (a damaged index, a
                              // data file cut inside its records) is opened for the repair by
                              // force and without its index, and takes the index and its
                              // open mode again once it is rebuilt.
                              if (table.Active()) return table.RepairTable();
                              // Both values are read before the lines below overwrite them;
                              // afterwards these copies are the only record of how the table is
                              // normally opened.
                              const std::string index = table.IndexName();
                              const TQvlTableOpenMode mode = table.OpenMode;
                              table.SetIndexName(std::string());
                              table.OpenMode = tomForce;
                              // Covers the opening as well as the repair, so a table that cannot
                              // even be forced open gets its settings back too.
                              try {
                                table.Open();
                                table.RepairTable();
                              } catch (...) {
                                // A repair that replaced the table and reports what it lost
                                // leaves a sound table, which opens again as usual; one that
                                // failed leaves the table closed.
                                table.Close();
                                // The settings go back before the next attempt to open, so that
                                // the attempt is an ordinary one, with the index and without
                                // force.
                                table.OpenMode = mode;
                                table.SetIndexName(index);
                                // An error of this second opening is swallowed on purpose: the
                                // report should carry the repair's own error, and the table simply
                                // stays closed.
                                try {
                                  table.Open();
                                } catch (...) {
                                  table.Close();
                                }
                                // Rethrows the first error, from the forced opening or the repair,
                                // even when the table has opened again. Run thus counts the step
                                // as failed and prints that error's text.
                                throw;
                              }
                              // On success the settings are put back with no Close or second Open
                              // here, unlike in the handler above.
                              table.OpenMode = mode;
                              table.SetIndexName(index);
                            }) {
  setObjectName("Form303");
}
