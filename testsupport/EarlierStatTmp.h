// The previous version's Stat_tmp, made anew in a database: its sums BAR, AR and ERT held
// in 32-bit integers (the current schema holds them in 64 bits), SZOV its index, and one
// row a run left behind.
#pragma once

#include "QvlTable.h"
#include "Schema.h"

#include <string>

// Replaces Stat_tmp of the connected database component named databaseName.
inline void MakeEarlierStatTmp(const std::string& databaseName) {
  TQvlTable table;
  table.SetDatabaseName(databaseName);
  table.SetTableName("Stat_tmp");
  table.DeleteTable();
  for (const std::string name : {"SZOV", "TAR", "BAR", "AR", "ERT", "SZUR"})
    table.FieldDefsQvl().Add(name, name == "SZOV" ? dtString : dtInteger, name == "SZOV" ? 30 : 0,
                             name == "SZOV" ? Schema::TextCollation : "", false);
  table.IndexDefs().Add("SZOV", "SZOV", 0);
  table.CreateTable();
  table.Open();
  table.AppendRecord(
      {Variant(std::string("a - b")), Variant(1), Variant(2), Variant(3), Variant(4), Variant(5)});
  table.Close();
}
