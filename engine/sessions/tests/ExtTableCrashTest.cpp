// Exports killed at every changing call of the file system, and exports whose writes
// fail from some call on: what is left reads back as the rows posted before (one more at
// most, when the kill came after its write), never as a wrong row; a failed write is
// always reported.
#include "ExtTableTestSupport.h"
#include "FaultFileSystem.h"
#include "KillHarness.h"
#include "QvlDBase.h"
#include "QvlTextTable.h"
#include "QvlXmlTable.h"
#include "TestDir.h"
#include "hvFileSystem.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

enum class TKind { Text, Xml, DBase };

struct TKindCase {
  const char* Name;
  TKind Kind;
  std::string File;
  std::vector<int32_t> TornBytes; // 0: the killed write stores nothing
};

const TKindCase Kinds[] = {
    {"text", TKind::Text, "out.txt", {0}},
    {"xml", TKind::Xml, "out.xml", {0}},
    {"dbase", TKind::DBase, "out.dbf", {0, 3}},
};

std::unique_ptr<TExternalTable> NewTable(TKind kind, ThvFileSystem& fs, const std::string& name) {
  std::unique_ptr<TExternalTable> table;
  if (kind == TKind::Text) {
    auto text = std::make_unique<TPlainTextTable>(&fs);
    text->SetColumnRow(true);
    text->SetSeparator(';');
    table = std::move(text);
  } else if (kind == TKind::Xml) {
    table = std::make_unique<TXmlTable>(&fs);
  } else {
    table = std::make_unique<TDBaseTable>(fs);
  }
  table->SetTableName(name);
  return table;
}

// Six rows: the sample rows twice (memos, nulls, edge values).
TRows ManyRows() {
  TRows rows;
  for (int i = 0; i < 2; ++i)
    rows.insert(rows.end(), SampleRows().begin(), SampleRows().end());
  return rows;
}

// The export loop: open, then Append/Post per row, marking 0 after Open and k after the
// k-th Post; on a failure the table is closed (which may fail too) and the failure
// raised again.
void Export(TKind kind, ThvFileSystem& fs, const std::string& name, const TRows& rows,
            const TKillLog* log, int* posted = nullptr) {
  auto table = NewTable(kind, fs, name);
  DeclareColumns(*table);
  table->SetWriting(true);
  try {
    table->Open();
    if (log) log->Mark(0);
    for (size_t k = 0; k < rows.size(); ++k) {
      table->Append();
      for (size_t i = 0; i < rows[k].size(); ++i)
        table->SetFieldString(static_cast<int32_t>(i), rows[k][i]);
      table->Post();
      if (posted) *posted = static_cast<int>(k + 1);
      if (log) log->Mark(static_cast<int64_t>(k + 1));
    }
    table->Close();
  } catch (...) {
    try {
      table->Close();
    } catch (...) {
    }
    throw;
  }
}

class ExtTableCrashTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Fs.SetBaseDirectory(Dir);
    Rows = ManyRows();
  }

  // The complete file and its rows, from a run without faults; the number of changing
  // calls it makes.
  int64_t Reference(const TKindCase& c) {
    TFaultFileSystem counting(Fs);
    Export(c.Kind, counting, "full" + c.File.substr(3), Rows, nullptr);
    Full = Get("full" + c.File.substr(3));
    if (c.Kind != TKind::Xml) {
      auto table = NewTable(c.Kind, Fs, "full" + c.File.substr(3));
      FullRows = ReadRows(*table);
      EXPECT_EQ(FullRows.size(), Rows.size());
    }
    return counting.Changes();
  }

  // What a stopped export left: a prefix of the complete export, which reads as the first
  // rows; at least the rows posted (when Open had finished), at most one more.
  void CheckLeftOver(const TKindCase& c, int64_t posted, const std::string& where) {
    if (c.Kind == TKind::Xml) {
      const std::string left = Get(c.File);
      EXPECT_EQ(Full.compare(0, left.size(), left), 0) << where << ": not a prefix";
      EXPECT_TRUE(left.empty() || left.ends_with("\r\n")) << where << ": a cut line";
      return;
    }
    TRows rows;
    try {
      auto table = NewTable(c.Kind, Fs, c.File);
      rows = ReadRows(*table);
    } catch (const std::exception& e) {
      // Only a table whose creation never finished may be unreadable.
      EXPECT_LT(posted, 0) << where << ": " << e.what();
      return;
    }
    ASSERT_LE(rows.size(), FullRows.size()) << where;
    EXPECT_GE(static_cast<int64_t>(rows.size()), posted) << where;
    EXPECT_LE(static_cast<int64_t>(rows.size()), std::max<int64_t>(posted, 0) + 1) << where;
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), FullRows.begin())) << where << ": a wrong row";
  }

  void RemoveOutput(const TKindCase& c) {
    Fs.DeleteFile(c.File);
    Fs.DeleteFile("out.dbt");
  }

  ThvOSFileSystem Fs;
  TRows Rows;
  std::string Full;
  TRows FullRows;
};

TEST_F(ExtTableCrashTest, KilledExportsLeaveReadablePrefixes) {
  TKillLog log(Path("progress"));
  for (const auto& c : Kinds) {
    const int64_t changes = Reference(c);
    ASSERT_GT(changes, static_cast<int64_t>(Rows.size())) << c.Name;
    // Every call in long runs; else every call untorn and a spread of torn ones.
    for (const int32_t torn : c.TornBytes) {
      const int64_t step = torn == 0 || LongTestsWanted() ? 1 : 5;
      for (int64_t n = 0; n < changes; n += step) {
        log.Reset();
        RemoveOutput(c);
        const TKillOutcome outcome = RunUntilKilled([&] {
          ThvOSFileSystem fs(Dir);
          TFaultFileSystem faulty(fs);
          faulty.KillAt(n, torn);
          Export(c.Kind, faulty, c.File, Rows, &log);
          return 0;
        });
        const std::string where = std::string(c.Name) + " killed at call " + std::to_string(n) +
                                  " torn " + std::to_string(torn);
        ASSERT_TRUE(outcome.Killed) << where;
        CheckLeftOver(c, log.Last(), where);
      }
    }
  }
}

TEST_F(ExtTableCrashTest, FailedWritesAreReportedAndLeaveReadablePrefixes) {
  for (const auto& c : Kinds) {
    const int64_t changes = Reference(c);
    for (int64_t n = 0; n < changes; ++n) {
      RemoveOutput(c);
      TFaultFileSystem faulty(Fs);
      faulty.FailFrom(n);
      int posted = -1;
      bool failed = false;
      try {
        Export(c.Kind, faulty, c.File, Rows, nullptr, &posted);
      } catch (const std::exception&) {
        failed = true;
      }
      const std::string where = std::string(c.Name) + " failing from call " + std::to_string(n);
      EXPECT_TRUE(failed) << where << ": the failure was not reported";
      EXPECT_GT(faulty.Failures(), 0) << where;
      CheckLeftOver(c, posted, where);
    }
  }
}

} // namespace
