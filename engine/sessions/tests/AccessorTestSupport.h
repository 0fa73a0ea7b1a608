// Shared pieces of the accessor, accessor-set and catalog tests: an orders table over the
// base-table fixture (heap or B+tree data file) with memo, blob and wide-memo columns,
// and the test expression language's conditions as filters.
#pragma once

#include "BaseTableTestSupport.h"
#include "QvlAccessor.h"
#include "QvlCatalog.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

// Names run backwards to the record order ("n099" for N = 1, "n088" for N = 12), so that
// the NAME index walks the records in the opposite order of their numbers.
inline std::string OrderName(int32_t n) {
  const std::string digits = std::to_string(100 - n);
  return "n" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

inline std::unique_ptr<TQvlCondition> TestCondition(const std::string& source) {
  return std::make_unique<testexpr::TTestCondition>(tesQuorvelSQL, source);
}

class AccessorTest : public BaseTableTest {
protected:
  // Orders N = 1..n on a table with a NAME index ("byname"); bplus makes a B+tree data
  // file, whose deleted records leave gaps in the record numbers.
  void MakeOrders(int n, bool bplus = false, bool longValues = false) {
    auto columns = OrderColumns(6);
    if (bplus) {
      columns[0].Name = "_XXX";
      columns[0].Specification = "_XXX";
    }
    if (longValues) {
      columns.push_back({"PIC", qctBlob, 0, 0, "", ""});
      columns.push_back({"WNOTE", qctWideMemo, 0, 0, "", ""});
    }
    Table = Create("orders", 6, columns);
    Table->SetRights(15);
    ASSERT_GE(Table->CreateIndex("byname", "NAME", true, 0, nullptr), 0)
        << Services->LastErrorMsg();
    ByName = Table->GetIndexNo("byname");
    for (int i = 1; i <= n; ++i)
      AppendOrder(i);
  }
  void AppendOrder(int32_t n) {
    std::vector<uint8_t> rec(size_t(Table->RecordSize()));
    ASSERT_EQ(Table->InitRecord(rec.data(), true), 0);
    SetOrder(*Table, rec.data(), OrderName(n), "city" + std::to_string(n % 3), n);
    ASSERT_GT(Table->AppendRecord(rec.data(), {{7, Utf8ToAnsi("note " + std::to_string(n)), u""}}),
              0)
        << Services->LastErrorMsg();
  }
  // The record number holding N = n, 0 when none.
  int32_t RecordOf(int32_t n) {
    std::vector<uint8_t> rec(size_t(Table->RecordSize()));
    for (int32_t r = Table->GetFirstRecordNo(); r >= 1; r = Table->GetNextRecordNo(r)) {
      EXPECT_EQ(Table->ReadRecord(r, rec.data()), 0);
      if (FieldText(*Table, rec.data(), 4) == std::to_string(n)) return r;
    }
    return 0;
  }
  void DeleteOrder(int32_t n) {
    const int32_t r = RecordOf(n);
    ASSERT_GT(r, 0);
    std::vector<uint8_t> rec(size_t(Table->RecordSize()));
    ASSERT_EQ(Table->ReadRecord(r, rec.data()), 0);
    ASSERT_EQ(Table->DeleteRecord(rec.data(), r), 0) << Services->LastErrorMsg();
  }
  // N of the accessor's current record.
  static int32_t N(TQvlAccessor& a) {
    AnsiString s;
    EXPECT_EQ(a.GetAsString(4, s), 1);
    return std::stoi(s);
  }
  // N along the path from First with Next, and from Last with Prior.
  static std::vector<int32_t> Forward(TQvlAccessor& a) {
    std::vector<int32_t> seen;
    for (int16_t r = a.First(); r == 0 && seen.size() < 100; r = a.Next())
      seen.push_back(N(a));
    return seen;
  }
  static std::vector<int32_t> Backward(TQvlAccessor& a) {
    std::vector<int32_t> seen;
    for (int16_t r = a.Last(); r == 0 && seen.size() < 100; r = a.Prior())
      seen.push_back(N(a));
    return seen;
  }

  std::unique_ptr<TQvlBaseTable> Table;
  TQvlIndexNo ByName = -1;
};

// A catalog over the fixture's directory; tables are made by the fixture and closed
// before the catalog opens them. The unlock thread is swept by hand with a test clock.
class CatalogTest : public AccessorTest {
protected:
  void SetUp() override {
    AccessorTest::SetUp();
    Catalog = std::make_unique<TQvlCatalog>(Services.get());
    Catalog->TickCount = [this] { return Clock; };
    Catalog->StartUnlockThread = false;
  }
  void TearDown() override {
    Catalog.reset();
    AccessorTest::TearDown();
  }
  // A closed table of orders with n records.
  void MakeTable(const std::string& title, int n = 3, int16_t level = 6) {
    auto t = Create(title, level, OrderColumns(level, false));
    t->SetRights(15);
    for (int i = 1; i <= n; ++i) {
      std::vector<uint8_t> rec(size_t(t->RecordSize()));
      ASSERT_EQ(t->InitRecord(rec.data(), true), 0);
      SetOrder(*t, rec.data(), OrderName(i), "c", i);
      ASSERT_GT(t->AppendRecord(rec.data(), {}), 0);
    }
    ASSERT_EQ(t->Close(), 0);
  }
  // The names of the files in the database directory, sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  TQvlRltnIdx Open(const std::string& name) {
    const TQvlRltnIdx r = Catalog->OpenTable(name, "", 15, true, false, false);
    if (r > 0) testexpr::Relation() = Catalog->GetRelation(r);
    return r;
  }

  uint32_t Clock = 1000;
  std::unique_ptr<TQvlCatalog> Catalog;
};

// An open catalog whose tables find each other as in a session (the parents of their
// foreign keys), with temporary tables in a private directory of the test.
class SessionCatalogTest : public CatalogTest {
protected:
  void SetUp() override {
    CatalogTest::SetUp();
    TQvlCatalog* catalog = Catalog.get();
    Services->OnFindRltnIdx = [catalog](const std::string& name) {
      return catalog->FindRltnIdx(name);
    };
    Services->OnCalcRltnHdl = [catalog](TQvlRltnIdx r) { return catalog->CalcRltnHdl(r); };
    Services->SetPrivateDir(Path("private") + "/");
    Catalog->Open();
  }
  void TearDown() override {
    Catalog->Close();
    Services->OnFindRltnIdx = nullptr;
    Services->OnCalcRltnHdl = nullptr;
    CatalogTest::TearDown();
  }
};
