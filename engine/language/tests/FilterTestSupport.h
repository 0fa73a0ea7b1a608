// Filters over real base tables: a session with the SQL expression factories, tables
// entered in the session's relation list (as the catalog enters them), the walk of an
// index's key range, and the records a filter selects by a full scan or through the index
// and bounds it chooses.
#pragma once

#include "BaseTableTestSupport.h"
#include "QplDatabase.h"
#include "QvlIndexFile.h"
#include "QvlRelationList.h"

#include <functional>
#include <set>

class FilterTableTest : public BaseTableTest {
protected:
  void SetUp() override {
    BaseTableTest::SetUp();
    // QuorvelPL texts keep going to the base-table tests' small language.
    RegisterSqlExpressionFactories(*Services);
  }
  void TearDown() override {
    for (int16_t hdl : FEntered)
      RelationList().RemoveRelation(hdl);
    BaseTableTest::TearDown();
  }

  // Enters the table in the session's relation list under the next relation index.
  TQvlRltnIdx Enter(TQvlRelation& table) {
    const TQvlRltnIdx rltnIdx = TQvlRltnIdx(FEntered.size() + 1);
    table.SetRltnIdx(rltnIdx);
    const int16_t hdl = TRelationList::CalcRltnHdl(Services->SessionHdl(), rltnIdx);
    RelationList().SetRelation(hdl, &table);
    FEntered.push_back(hdl);
    return rltnIdx;
  }

  // A condition of the filter text prepared for the table.
  std::unique_ptr<TQvlCondition> Filter(TQvlRelation& table, const std::string& text,
                                        TQvlPrepareOptions options = 0) {
    auto condition = Services->CreateCondition(tesQuorvelSQL, text);
    condition->Prepare(RltnIdxSetOf(table.RltnIdx()), table.RltnIdx(), options);
    return condition;
  }

  // The record numbers the condition selects, reading every record.
  static std::set<int32_t> FullScan(TQvlRelation& table, TQvlCondition& condition) {
    std::set<int32_t> found;
    std::vector<uint8_t> rec(size_t(table.RecordSize()));
    for (int32_t r = table.GetFirstRecordNo(); r >= 1; r = table.GetNextRecordNo(r)) {
      EXPECT_EQ(table.ReadRecord(r, rec.data()), 0);
      if (condition.Evaluate(table.RltnIdx(), rec.data())) found.insert(r);
    }
    return found;
  }

  // The record numbers the condition selects through the index and key range it chooses
  // (every record when it chooses none); indexNo and keysRead tell what was read.
  static std::set<int32_t> ThroughIndex(TQvlRelation& table, TQvlCondition& condition,
                                        int16_t& indexNo, int64_t& keysRead) {
    auto lower = std::make_unique<TQvlLongIndexInfo>();
    auto upper = std::make_unique<TQvlLongIndexInfo>();
    indexNo =
        condition.FindBestIndexAndBounds(table.RltnIdx(), reinterpret_cast<uint8_t*>(lower.get()),
                                         reinterpret_cast<uint8_t*>(upper.get()));
    if (indexNo < 0) {
      keysRead = table.RecordCount();
      return FullScan(table, condition);
    }
    std::set<int32_t> found;
    std::vector<uint8_t> rec(size_t(table.RecordSize()));
    keysRead = ForEachKeyInRange(table, TQvlIndexNo(indexNo), *lower, *upper, [&](int32_t r) {
      EXPECT_EQ(table.ReadRecord(r, rec.data()), 0);
      if (condition.Evaluate(table.RltnIdx(), rec.data())) found.insert(r);
    });
    return found;
  }

private:
  std::vector<int16_t> FEntered;
};
