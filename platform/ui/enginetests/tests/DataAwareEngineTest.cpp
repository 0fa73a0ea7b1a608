// The data-aware controls on engine tables, and the grid over a large filtered table.
#include "DataAwareFixture.h"
#include "EngineTables.h"

#include "QvlTable.h"
#include "TestDir.h"

#include <memory>

// Counts the questions for its record count: the grid must ask none.
class TCountingTable : public TQvlTable {
public:
  int CountCalls = 0;

protected:
  int GetRecordCount() override {
    ++CountCalls;
    return TQvlTable::GetRecordCount();
  }
};

class EngineDataAware : public DataAwareFixture {
protected:
  TDataSet& NewItems() override {
    FItems = std::make_unique<TCountingTable>();
    FTables.CreateItems(*FItems);
    return *FItems;
  }
  TDataSet& NewCountries() override {
    FCountries = std::make_unique<TQvlTable>();
    FTables.CreateCountries(*FCountries, {std::begin(Countries), std::end(Countries)});
    return *FCountries;
  }
  int RecordCountCalls() override { return FItems ? FItems->CountCalls : 0; }

  TTestDir FDir;
  TEngineTables FTables{FDir.Path()};
  std::unique_ptr<TCountingTable> FItems;
  std::unique_ptr<TQvlTable> FCountries;
};

#define DATA_AWARE_FIXTURE EngineDataAware
#include "DataAwareCases.h"

// 20,000 rows under a filter that lets every second through: the grid opens on the first
// rows, End reaches the last row the filter passes, and no count is asked for.
TEST_F(EngineDataAware, GridOverALargeFilteredTableNeverCounts) {
  FItems = std::make_unique<TCountingTable>();
  FTables.CreateItems(*FItems);
  constexpr int Rows = 20000;
  for (int i = 1; i <= Rows; ++i)
    FItems->AppendRecord(
        {Variant("Tétel " + std::to_string(i)), Variant(i), Variant(i * 1.5), Variant(i % 2 == 0)});
  FItems->SetFilter("AKTIV = 'true'");
  FItems->SetFiltered(true);
  ItemsSource.SetDataSet(FItems.get());
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  const int lines = grid->VisibleRowCount();
  EXPECT_EQ(grid->Model().rowCount(), lines);
  EXPECT_EQ(grid->Model().index(0, 0).data().toString(), "Tétel 2");
  EXPECT_EQ(grid->Model().index(1, 0).data().toString(), "Tétel 4");
  grid->setFocus();
  form.Key("DBGrid1", Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Nev(*FItems), "Tétel 20000");
  EXPECT_EQ(grid->Model().index(lines - 1, 0).data().toString(), "Tétel 20000");
  EXPECT_EQ(grid->Model().index(lines - 2, 0).data().toString(), "Tétel 19998");
  form.Key("DBGrid1", Qt::Key_PageUp);
  EXPECT_EQ(Nev(*FItems), "Tétel " + std::to_string(Rows - 2 * lines));
  EXPECT_EQ(FItems->CountCalls, 0);
}
