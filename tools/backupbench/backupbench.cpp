// backupbench: the driver of bench/backup.sh.
//   backupbench fill DIR INVOICES ITEMS   makes a program database in DIR with that many
//       issued invoices and invoice items (spread evenly over the invoices)
//   backupbench run DIR ARCHIVE   backs the database up into ARCHIVE and restores it from
//       there as the maintenance forms do (the database held exclusively during each), and
//       prints the seconds of each and the archive's size in bytes
#include "DatabaseArchive.h"
#include "ExclusiveHold.h"
#include "ProgramDatabase.h"
#include "QvlDatabase.h"
#include "QvlTable.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace {
// Digits are read up to the first other character, so "12x" gives 12. Text with no leading number,
// or one too large for an int, leaves value at 0.
int Number(const char* text) {
  int value = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

// The tables are created first, then filled through a connected database component that both table
// components find by its name. Invoices and their items are written together, each item carrying
// its invoice's SZLASZ and VEVO.
int Fill(const std::string& dir, int invoices, int items) {
  ProgramDatabase::Create(dir);
  TQvlDatabase database;
  database.SetDatabaseName("BackupBench");
  database.SetLocation(dir);
  database.SetConnected(true);
  TQvlTable head, item;
  for (TQvlTable* table : {&head, &item})
    table->SetDatabaseName("BackupBench");
  head.SetTableName("Out_Szamla");
  item.SetTableName("Out_Szamla_Tet");
  head.Open();
  item.Open();
  // Rounded up so that no item is left over: 10 items on 4 invoices give 3 each, written as 3, 3,
  // 3 and 1. Without invoices the division is skipped.
  const int perInvoice = invoices > 0 ? (items + invoices - 1) / invoices : 0;
  int written = 0;
  for (int i = 0; i < invoices; ++i) {
    // Starting at 100000 keeps the numbers six digits wide for the first 900000 invoices.
    const std::string number = "K-2026-" + std::to_string(100000 + i);
    // Buyers repeat after 5000 invoices, so invoice 5000 gets the same buyer as invoice 0.
    const std::string buyer = "Vevő " + std::to_string(i % 5000) + " Kft.";
    head.Append();
    head.FieldByName("SZLASZ")->SetAsString(number);
    head.FieldByName("VEVO")->SetAsString(buyer);
    head.FieldByName("TELEP")->SetAsString("Budapest");
    head.FieldByName("SZLAKELET")->SetAsString("2026.03.04");
    head.FieldByName("SUMBR")->SetAsFloat(12700.0 + i);
    head.Post();
    // written runs on across the invoices and stops the filling at exactly items rows; k restarts
    // with each invoice.
    for (int k = 0; k < perInvoice && written < items; ++k, ++written) {
      item.Append();
      item.FieldByName("SZLASZ")->SetAsString(number);
      item.FieldByName("VEVO")->SetAsString(buyer);
      item.FieldByName("TETSZ")->SetAsInteger(written);
      item.FieldByName("CIKKSZ")->SetAsString("C" + std::to_string(written % 20000));
      item.FieldByName("MEGNEV")->SetAsString("Termék " + std::to_string(written % 20000));
      item.FieldByName("MENNY")->SetAsInteger(1 + k);
      // Prices cycle from 1000 to 1976.
      item.FieldByName("EGYSAR")->SetAsInteger(1000 + written % 977);
      item.Post();
    }
  }
  head.Close();
  item.Close();
  database.SetConnected(false);
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Returns 1 when the database cannot be held exclusively; exceptions are left to main.
int Run(const std::string& dir, const std::string& archive) {
  auto start = std::chrono::steady_clock::now();
  // The result is not kept, so the hold ends with this statement and only the cost of taking and
  // leaving it is measured.
  TExclusiveHold::Take(dir);
  const double hold = Seconds(start);
  start = std::chrono::steady_clock::now();
  {
    // This hold must end with its block, before the restore takes its own. Both timings therefore
    // include taking and leaving it.
    auto hold = TExclusiveHold::Take(dir);
    if (!hold) return 1;
    DatabaseArchive::WriteBackup(dir, archive, {});
  }
  const double backup = Seconds(start);
  start = std::chrono::steady_clock::now();
  {
    auto hold = TExclusiveHold::Take(dir);
    if (!hold) return 1;
    DatabaseArchive::Restore(dir, archive);
  }
  const double restore = Seconds(start);
  std::printf("backup %.2f s   restore %.2f s   (taking and leaving the database alone: "
              "%.2f s of each)   archive %llu bytes   database %llu bytes\n",
              backup, restore, hold,
              static_cast<unsigned long long>(std::filesystem::file_size(archive)), [&] {
                // Summed after the restore, so it measures the restored files.
                unsigned long long total = 0;
                for (const std::string& name : DatabaseArchive::FileNames())
                  total += std::filesystem::file_size(dir + "/" + name);
                return total;
              }());
  return 0;
}
} // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  try {
    // A known mode with the wrong number of arguments falls through to the usage text and status
    // 2.
    if (mode == "fill" && argc == 5) return Fill(argv[2], Number(argv[3]), Number(argv[4]));
    if (mode == "run" && argc == 4) return Run(argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "backupbench: %s\n", error.what());
    return 1;
  }
  std::fprintf(stderr, "usage: backupbench fill DIR INVOICES ITEMS | run DIR ARCHIVE\n");
  return 2;
}
