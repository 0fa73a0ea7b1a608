// A minimal table component for the dataset tests: a TQvlDataSet whose cursor is a table
// handle on one table of its database component, opened by name.
#pragma once

#include "DatasetTestSupport.h"
#include "QvlDatabase.h"
#include "QvlDataSet.h"
#include "QvlDbErrors.h"

class TTestTable : public TQvlDataSet {
public:
  explicit TTestTable(TComponent* owner = nullptr) : TQvlDataSet(owner) {}
  ~TTestTable() override {
    Destroying();
    Close();
  }
  std::string TableName;

  using TQvlDataSet::GetRecord;
  using TQvlDataSet::TempBuffer;

protected:
  void OpenHandle() override {
    TQvlDatabase* database = Database();
    const uint16_t flags = database->TableOpenFlags(false, QvlAllAccessRights, tfmDefault);
    const int16_t relation = database->OpenRelation(TableName, "", flags, false);
    CheckDataSetResult(relation, "Opening table %s", {TableName});
    const int16_t handle = QvlTableCreate(relation, u"");
    CheckDataSetResult(handle, "Opening table %s", {TableName});
    SetTableHandle(handle);
  }
};
