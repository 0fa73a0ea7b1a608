// startbench: the driver of bench/startup.sh.
//   startbench fill DIR RECEIVABLES PAYABLES DIARY [INVOICES]   makes a program database in
//       DIR with that many receivables, payables (a third of them overdue) and diary
//       entries, and INVOICES invoices (half incoming, half outgoing, two items each)
//   startbench run DIR   starts the program as ormidal does (every built instance created,
//       the main window shown on DIR), answers the reminders unseen (a reminder's list form
//       is closed once it is up), and prints the milliseconds from the start of main to
//       the end of the reminders, then the processor milliseconds used meanwhile
#include "DataDirectory.h"
#include "DataModule2.h"
#include "OsMemory.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "ProgramInstances.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "UiModal.h"
#include "Unit1.h"

#include <QDate>
#include <QDialog>
#include <QDir>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/resource.h>

namespace {
// The processor time of the process so far, all threads, user and system: on a loaded
// machine the wall time says more about the other processes than about this one.
double CpuMilliseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int Number(const char* text) {
  int value = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

std::string Day(int offset) {
  return QDate::currentDate().addDays(offset).toString("yyyy.MM.dd").toStdString();
}

void FillClaims(TQvlTable& table, const char* prefix, int count) {
  for (int i = 0; i < count; ++i) {
    table.Append();
    table.FieldByName("SZLASZ")->SetAsString(prefix + std::to_string(i));
    table.FieldByName("FIZHI")->SetAsString(Day(i % 3 == 0 ? -(i % 200) - 1 : i % 200));
    table.FieldByName("SUMKIEGY")->SetAsBoolean(i % 2 == 0);
    table.FieldByName("ERT")->SetAsBoolean(true);
    table.FieldByName("SUMBR")->SetAsFloat(1000.0 + i);
    table.Post();
  }
}

// count invoices of one direction with two items each; partnerField names the partner.
void FillInvoices(TQvlTable& heads, TQvlTable& items, const char* partnerField, const char* prefix,
                  int count) {
  for (int i = 0; i < count; ++i) {
    const std::string number = prefix + std::to_string(i);
    const std::string partner = "Partner " + std::to_string(i % 500);
    heads.Append();
    heads.FieldByName(partnerField)->SetAsString(partner);
    heads.FieldByName("SZLASZ")->SetAsString(number);
    heads.FieldByName("SZLAKELET")->SetAsString(Day(-(i % 365)));
    heads.FieldByName("FIZHI")->SetAsString(Day(30 - i % 365));
    heads.FieldByName("SUMNETT")->SetAsFloat(2000.0);
    heads.FieldByName("SUMAFA")->SetAsFloat(540.0);
    heads.FieldByName("SUMBR")->SetAsFloat(2540.0);
    heads.FieldByName("FELD")->SetAsBoolean(true);
    heads.Post();
    for (int item = 1; item <= 2; ++item) {
      items.Append();
      items.FieldByName(partnerField)->SetAsString(partner);
      items.FieldByName("SZLASZ")->SetAsString(number);
      items.FieldByName("TETSZ")->SetAsInteger(item);
      items.FieldByName("MEGNEV")->SetAsString("Tétel " + std::to_string(item));
      items.FieldByName("MENNY")->SetAsInteger(1);
      items.FieldByName("EGYSAR")->SetAsInteger(1000);
      items.FieldByName("NETTAR")->SetAsInteger(1000);
      items.FieldByName("AFASZ")->SetAsInteger(27);
      items.FieldByName("AFA")->SetAsInteger(270);
      items.FieldByName("BRAR")->SetAsInteger(1270);
      items.Post();
    }
  }
}

int Fill(const std::string& dir, int receivables, int payables, int diary, int invoices) {
  ProgramDatabase::Create(dir);
  TDataModule2 data(dir);
  data.OpenAll();
  FillClaims(*data.tbl_Vev_sz_k, "V-", receivables);
  FillClaims(*data.tbl_Szall_sz_t, "S-", payables);
  for (int i = 0; i < diary; ++i) {
    data.tbl_HINaplo->Append();
    data.tbl_HINaplo->FieldByName("DAT")->SetAsString(Day(i % 400 - 200));
    data.tbl_HINaplo->FieldByName("SZOV")->SetAsString("Feladat " + std::to_string(i));
    data.tbl_HINaplo->FieldByName("OK")->SetAsBoolean(i % 4 == 0);
    data.tbl_HINaplo->Post();
  }
  // The items are written apart from their heads' links, as the invoice store does.
  data.tbl_In_Szamla_Tet->SetMasterSource(nullptr);
  data.tbl_Out_Szamla_Tet->SetMasterSource(nullptr);
  FillInvoices(*data.tbl_In_Szamla, *data.tbl_In_Szamla_Tet, "SZALL", "BE-", invoices / 2);
  FillInvoices(*data.tbl_Out_Szamla, *data.tbl_Out_Szamla_Tet, "VEVO", "KI-",
               invoices - invoices / 2);
  data.CloseAll();
  return 0;
}
} // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  OsPreferLargeHeapPages(); // as the program does
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "fill" && (argc == 6 || argc == 7)) {
    TOrmApplication application(argc, argv);
    return Fill(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]),
                argc == 7 ? Number(argv[6]) : 0);
  }
  if (mode != "run" || argc != 3) {
    std::fprintf(stderr,
                 "usage: startbench fill DIR RECEIVABLES PAYABLES DIARY [INVOICES] | run DIR\n");
    return 2;
  }
  std::unique_ptr<TDataModule2> dataModule;
  int answered = 0;
  {
    TOrmApplication application(argc, argv);
    const std::string dir = QDir(QString::fromLocal8Bit(argv[2])).absolutePath().toStdString();
    PrepareDataDirectory(dir);
    SetMessageHook([&answered](const TMessageRequest&) { return ++answered, int(mrOk); });
    // A reminder with records shows its list form: closed as soon as it is up.
    SetModalHook([&answered](QDialog&) -> TModalScript {
      ++answered;
      return [](QDialog& dialog) { dialog.QDialog::done(mrOk); };
    });
    CreateInstances(ProgramCreators(dir, dataModule));
    Forms::Get<TForm1>().show();
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.1f ms, %.1f ms cpu, %d reminders\n",
                std::chrono::duration<double, std::milli>(end - start).count(), CpuMilliseconds(),
                answered);
    Forms::Clear();
  }
  SetDataModule2(nullptr);
  return 0;
}
