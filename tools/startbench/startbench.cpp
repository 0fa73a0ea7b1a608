// startbench: the driver of bench/startup.sh.
//   startbench fill DIR RECEIVABLES PAYABLES DIARY   makes a program database in DIR with
//       that many receivables, payables (a third of them overdue) and diary entries
//   startbench run DIR   starts the program as ormidal does (every built instance created,
//       the main window shown on DIR), answers the reminders unseen, and prints the
//       milliseconds from the start of main to the end of the reminders
#include "DataDirectory.h"
#include "DataModule2.h"
#include "ProgramData.h"
#include "ProgramDatabase.h"
#include "ProgramInstances.h"
#include "QvlTable.h"
#include "UiApplication.h"
#include "UiDialogs.h"
#include "Unit1.h"

#include <QDate>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {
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

int Fill(const std::string& dir, int receivables, int payables, int diary) {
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
  data.CloseAll();
  return 0;
}
} // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "fill" && argc == 6) {
    TOrmApplication application(argc, argv);
    return Fill(argv[2], Number(argv[3]), Number(argv[4]), Number(argv[5]));
  }
  if (mode != "run" || argc != 3) {
    std::fprintf(stderr, "usage: startbench fill DIR RECEIVABLES PAYABLES DIARY | run DIR\n");
    return 2;
  }
  std::unique_ptr<TDataModule2> dataModule;
  int answered = 0;
  {
    TOrmApplication application(argc, argv);
    PrepareDataDirectory(argv[2]);
    SetMessageHook([&answered](const TMessageRequest&) { return ++answered, int(mrOk); });
    CreateInstances(ProgramCreators(argv[2], dataModule));
    Forms::Get<TForm1>().show();
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.1f ms, %d reminders\n",
                std::chrono::duration<double, std::milli>(end - start).count(), answered);
    Forms::Clear();
  }
  SetDataModule2(nullptr);
  return 0;
}
