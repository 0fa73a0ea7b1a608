// A stand-in for the engine's dataset components in the database component's tests: an
// empty cursor that records what the database component and the callbacks ask of it.
#pragma once

#include "DataSet.h"
#include "QvlDatabase.h"
#include "QvlDbUtils.h"

#include <cstring>
#include <utility>
#include <vector>

// Gives tests a dataset that opens and closes but has no rows. InternalOpen looks up the database
// component by Name, registers with it as a client and marks the cursor open; InternalClose undoes
// this. RecordMoved and RefreshFromEngine only log into public fields, so a test sets Name before
// opening and reads Moves and Refreshes afterwards. A record buffer is 8 bytes: the bookmark takes
// the first four and its flag the fifth.
class TStubQvlDataSet : public TDataSet, public TQvlDataSetHooks {
public:
  explicit TStubQvlDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~TStubQvlDataSet() override {
    // Closing has to happen here: once the base destructor runs, a virtual call no longer reaches
    // this class's InternalClose.
    Destroying();
    Close();
  }

  // Opening registers with the database component of DatabaseName (found or created),
  // closing leaves it, as the engine's datasets do.
  TQvlDatabase* Database = nullptr;
  int16_t Table = 0;
  TQvlProgressEvent Progress;
  std::vector<std::pair<int, int>> Moves;
  int Refreshes = 0;
  std::string Name;

  int16_t TableHandle() const override { return Table; }
  const TQvlProgressEvent& ProgressHandler() const override { return Progress; }
  void RecordMoved(int32_t a, int32_t b) override { Moves.emplace_back(a, b); }
  void RefreshFromEngine() override { ++Refreshes; }
  const std::string& DatabaseName() const override { return Name; }
  void SetDatabaseName(const std::string& name) override { Name = name; }

  bool GetFieldData(TField*, void*) override { return false; }
  void SetFieldData(TField*, const void*) override {}

protected:
  TRecordBuffer AllocRecordBuffer() override { return new uint8_t[8]{}; }
  void FreeRecordBuffer(TRecordBuffer& buffer) override {
    delete[] buffer;
    buffer = nullptr;
  }
  // With no rows, stepping back reports the start and any other mode reports the end.
  TGetResult GetRecord(TRecordBuffer, TGetMode mode, bool) override {
    return mode == gmPrior ? grBOF : grEOF;
  }
  void InternalInitRecord(TRecordBuffer buffer) override { std::memset(buffer, 0, 8); }
  void GetBookmarkData(TRecordBuffer buffer, void* data) override { std::memcpy(data, buffer, 4); }
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override {
    std::memcpy(buffer, data, 4);
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return TBookmarkFlag(buffer[4]); }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    buffer[4] = uint8_t(flag);
  }
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalGotoBookmark(const void*) override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  void InternalOpen() override {
    Database = FindOrCreateDatabase(Name);
    Database->RegisterClient(this);
    FOpen = true;
    FieldDefs().Update();
    SetBookmarkSize(4);
  }
  void InternalClose() override {
    FOpen = false;
    if (Database) {
      TQvlDatabase* database = Database;
      // Cleared before unregistering, so code that runs inside UnRegisterClient already finds no
      // Database here, and a repeated close skips this block.
      Database = nullptr;
      database->UnRegisterClient(this);
    }
  }
  void InternalInitFieldDefs() override {}
  bool IsCursorOpen() const override { return FOpen; }
  void InternalPost() override {}
  void InternalDelete() override {}

private:
  bool FOpen = false;
};
