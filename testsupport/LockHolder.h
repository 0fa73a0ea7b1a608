// The second user of the multi-process tests: the test program run again as
//   <test program> --hold DIR DATABASE TABLE HOW
// opens TABLE of the program database in DIR through a database component named DATABASE
// and takes hold: HOW "edit" holds its first record (in the table's natural order) in edit
// mode with a changed first column, "edit2" its second record, "lock" the table against
// writes (tltWriteLock), "alone" the table opened exclusively. It writes "held" and waits for a
// line on its input, then lets go, writes "free" and ends with 0 (1 on any failure).
// HOW "posts" holds nothing: it writes "held" at once, and for each line "post" on its
// input stores a new text in the first column of its first record and writes "posted"
// right after the post (the engine keeps the table a few milliseconds longer, for its
// deferred unlock); any other line lets go as above.
#pragma once

#include "QvlDatabase.h"
#include "QvlTable.h"

#include "ChildProcess.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

inline int RunLockHolder(int argc, char** argv) {
  if (argc != 6) return 2;
  try {
    TQvlDatabase database;
    database.SetDatabaseName(argv[3]);
    database.SetLocation(argv[2]);
    database.LockingTimeout = 10;
    database.SetConnected(true);
    TQvlTable table;
    table.SetDatabaseName(argv[3]);
    table.SetTableName(argv[4]);
    const std::string how = argv[5];
    table.SetExclusive(how == "alone");
    table.Open();
    if (how == "posts") {
      std::cout << "held" << std::endl;
      std::string line;
      for (int posts = 1; std::getline(std::cin, line) && line == "post"; ++posts) {
        table.First();
        table.Edit();
        table.Fields().Fields(0)->SetAsString("posted " + std::to_string(posts));
        table.Post();
        std::cout << "posted" << std::endl;
      }
      table.Close();
      database.SetConnected(false);
      std::cout << "free" << std::endl;
      return 0;
    }
    const bool edit = how == "edit" || how == "edit2";
    if (edit) {
      table.First();
      if (how == "edit2") table.Next();
      table.Edit();
      TField* first = table.Fields().Fields(0);
      first->SetAsString(first->AsString() + "*");
    } else if (how == "lock") {
      table.LockTable(tltWriteLock);
    } else if (how == "alone") {
      std::cout << "held" << std::endl;
      std::string line;
      std::getline(std::cin, line);
      table.Close();
      database.SetConnected(false);
      std::cout << "free" << std::endl;
      return 0;
    } else {
      return 2;
    }
    // The table locks taken on the way are given back late, by the engine's unlock thread; the
    // test must meet only the lock held here, so it hears "held" once the lock file shows no
    // table lock but this one (none for a record held in edit mode; for "lock" the lock that
    // keeps writers out, which the lock file counts among the read locks). Locks that stay
    // longer than 10 s end the holder with 1.
    const int readLocks = edit ? 0 : 1;
    auto usage = std::make_unique<TQvlDbTableUsage>();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      table.GetUsage(*usage);
      if (usage->ReadCount == readLocks && usage->UpgradeCount == 0 && usage->WriteCount == 0)
        break;
      if (std::chrono::steady_clock::now() > deadline) {
        std::cerr << "lock holder: the locks taken on the way stay: read " << usage->ReadCount
                  << " upgrade " << usage->UpgradeCount << " write " << usage->WriteCount
                  << " users " << usage->UserCount << std::endl;
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::cout << "held" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    if (edit)
      table.Cancel();
    else
      table.UnlockTable(tltWriteLock);
    table.Close();
    database.SetConnected(false);
    std::cout << "free" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "lock holder: " << e.what() << std::endl;
    return 1;
  }
}

// The second user, seen from the test: it holds from its start and lets go on Free.
class TOtherUser {
public:
  TOtherUser(const std::string& dir, const std::string& table, const std::string& how)
      : FProcess({"--hold", QString::fromStdString(dir), "Other", QString::fromStdString(table),
                  QString::fromStdString(how)}) {
    Held = FProcess.ReadLine() == "held";
  }
  // "posts": one post of the other user, answered once it is stored.
  bool Post() {
    FProcess.WriteLine("post");
    return FProcess.ReadLine() == "posted";
  }
  // Lets go and waits until the process has ended.
  bool Free() {
    FProcess.WriteLast("go");
    const bool freed = FProcess.ReadLine() == "free";
    return FProcess.EndedWell() && freed;
  }
  bool Held = false;

private:
  TChildProcess FProcess;
};
