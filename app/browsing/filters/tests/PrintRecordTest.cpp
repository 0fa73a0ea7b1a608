// The print of the current record by a key filter: during the preview the table shows that
// record alone; afterwards its filter text, flag and current record are as before, whatever
// filter was in force and also when the preview raises.
#include "PrintRecord.h"
#include "AppFixture.h"
#include "QuickRep.h"
#include "SysExceptions.h"

namespace {

class PrintRecordTest : public AppFixture {};

TEST_F(PrintRecordTest, KeyFilterDuringThePreviewAndTheTableAsBeforeAfterIt) {
  const struct {
    const char* Name;
    std::string Filter;
    bool Filtered;
    bool PreviewRaises;
  } cases[] = {
      {"no filter", "", false, false},
      {"builder's filter on", "SZLASZ <> 'C3'", true, false},
      {"refused text stored while off", "SZLASZ = 'A' And", false, false},
      {"preview raises", "SZLASZ <> 'C3'", true, true},
      {"preview raises without filter", "", false, true},
  };
  Seed("Vev_sz_k", {"SZLASZ", "VEVO"},
       {{"B2", "Béta Bt."}, {"A'1", "O'Brien Ltd."}, {"C3", "Gamma Kft."}});
  TQvlTable& table = *DataModule->tbl_Vev_sz_k;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    table.SetFiltered(false);
    table.SetFilter(c.Filter);
    table.SetFiltered(c.Filtered);
    ASSERT_TRUE(table.Locate("SZLASZ", Variant("A'1"), 0));

    std::string filterInPreview;
    std::vector<std::string> recordsInPreview;
    SetQRPreviewHook([&](const TQuickReport&, const TQRDocument&) {
      filterInPreview = table.Filter();
      EXPECT_TRUE(table.Filtered());
      recordsInPreview = ColumnOf(table, "SZLASZ");
      if (c.PreviewRaises) throw Exception("preview failed");
    });
    TQuickReport report("TQuickReport106");
    bool filled = false;
    auto fill = [&](TQuickReport& shown) { filled = &shown == &report; };
    if (c.PreviewRaises)
      EXPECT_THROW(PrintCurrentRecord(table, "SZLASZ", report, fill), Exception);
    else
      PrintCurrentRecord(table, "SZLASZ", report, fill);
    SetQRPreviewHook({});
    EXPECT_TRUE(filled);

    EXPECT_EQ(filterInPreview, "SZLASZ = 'A''1'");
    EXPECT_EQ(recordsInPreview, std::vector<std::string>{"A'1"});
    EXPECT_EQ(table.Filter(), c.Filter);
    EXPECT_EQ(table.Filtered(), c.Filtered);
    // Putting the filter back moved to the first record (B2); the print locates A'1 again.
    EXPECT_EQ(table.FieldByName("SZLASZ")->AsString(), "A'1");
  }
}

} // namespace
