// The data-aware controls on the in-memory test dataset.
#include "DataAwareFixture.h"
#include "MemDataSet.h"

#include <memory>

namespace {

// Counts the questions for its record count: the grid must ask none.
class TCountingMemDataSet : public TMemDataSet {
public:
  int CountCalls = 0;

protected:
  int GetRecordCount() override {
    ++CountCalls;
    return TMemDataSet::GetRecordCount();
  }
};

} // namespace

class MemDataAware : public DataAwareFixture {
protected:
  // Destroys the dataset of an earlier call, so a reference returned before becomes invalid and
  // the count starts again from 0.
  TDataSet& NewItems() override {
    FItems = std::make_unique<TCountingMemDataSet>();
    FItems->DefineField("NEV", ftString, 35);
    FItems->DefineField("DB", ftInteger);
    FItems->DefineField("AR", ftFloat);
    FItems->DefineField("AKTIV", ftBoolean);
    FItems->DefineField("DAT", ftString, 10);
    FItems->DefineField("ORSZ", ftString, 30);
    FItems->DefineField("LEIRAS", ftMemo);
    FItems->DefineField("FOTO", ftBlob);
    FItems->Open();
    return *FItems;
  }
  TDataSet& NewCountries() override {
    FCountries = std::make_unique<TMemDataSet>();
    FCountries->DefineField("MEGNEV", ftString, 30);
    FCountries->Open();
    for (const char* name : Countries)
      FCountries->AddRow({Variant(name)});
    // Leaves the first country current, whichever row the additions ended on.
    FCountries->First();
    return *FCountries;
  }
  // Answers 0 while NewItems has not yet made a dataset.
  int RecordCountCalls() override { return FItems ? FItems->CountCalls : 0; }

  // Held as the counting class so that RecordCountCalls can read CountCalls; the fixture owns both
  // datasets and hands out references only.
  std::unique_ptr<TCountingMemDataSet> FItems;
  std::unique_ptr<TMemDataSet> FCountries;
};

// Must stand before the include, whose shared cases take their fixture from this name.
#define DATA_AWARE_FIXTURE MemDataAware
#include "DataAwareCases.h"
