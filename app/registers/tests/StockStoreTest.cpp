// The warehouse store: the price proposal and stock value arithmetic, and the store that
// writes product and movement together or not at all (a refusal at a retry question, a
// stock value beyond 32 bits, a kill between the two posts).
#include "StockStore.h"
#include "AppDates.h"
#include "AppFormFixture.h"
#include "KillHarness.h"
#include "LockHolder.h"
#include "StockUser.h"

#include <QCoreApplication>

namespace {

TEST(StockArithmeticTest, ProposedPriceIsTheWholeProductInTenPlaces) {
  struct TCase {
    int64_t Qty, Unit;
    std::optional<QString> Price;
  };
  const TCase cases[] = {
      {12, 250, "      3000"},
      {0, 5, "         0"},
      {99999, 99999, "9999800001"},
      {99999999, 99999999, std::nullopt}, // more than ten digits: no proposal
      {100000, 100000, std::nullopt},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ProposePrice(c.Qty, c.Unit), c.Price) << c.Qty << " x " << c.Unit;
}

TEST(StockArithmeticTest, StockValueMustFitThirtyTwoBits) {
  EXPECT_EQ(StockValue(17, 250), 4250);
  EXPECT_EQ(StockValue(0, 99999999), 0);
  EXPECT_EQ(StockValue(1, 2147483647), 2147483647);
  EXPECT_EQ(StockValue(2, 1073741824), std::nullopt);
  EXPECT_EQ(StockValue(99999999, 99999999), std::nullopt);
  EXPECT_EQ(StockValue(-1, 2147483647), -2147483647);
}

class StockStoreTest : public AppFormFixture {
protected:
  void SetUp() override {
    AppFormFixture::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 3, 4), QTime(10, 0)); });
    Seed("Termek", {"MEGNEV", "TIP", "GYARTO", "AKTK", "BAR", "KERT", "RTTSZ"},
         {{"Csavar", "M6", "Acme", 5, 200, 1000, 0}});
    Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "BEVBIZ", "BEVET", "STORNO", "STORNOT", "BIZNYOMT"},
         {{0, "Csavar", "T-0000000/2015", 5.0, false, false, false}});
  }
  void TearDown() override {
    AppClock::SetNow({});
    AppFormFixture::TearDown();
  }
  TQvlTable& Product() { return *DataModule->tbl_Termek; }
  TQvlTable& Movements() { return *DataModule->tbl_Rakt_mozg; }

  // The product's stock fields and every movement row, as stored.
  struct TState {
    std::string Product;
    std::vector<std::string> Movements;
    bool operator==(const TState&) const = default;
  };
  TState Stored() {
    TState state;
    Product().Refresh();
    Product().First();
    for (const char* field : {"AKTK", "BAR", "KERT", "RTTSZ", "KERTDAT"})
      state.Product += Product().FieldByName(field)->AsString() + ";";
    Movements().Refresh();
    for (Movements().First(); !Movements().Eof(); Movements().Next()) {
      std::string row;
      for (const char* field :
           {"TTSZ",  "MEGNEV", "SZALL",  "DAT",    "BIZ",     "BEVBIZ",  "KIVBIZ",
            "BEVET", "KIVET",  "KESZLE", "KESZL",  "AR",      "EGYSAR",  "KIVOK",
            "MEGJ",  "EA",     "EB",     "STORNO", "STORNOT", "BIZNYOMT"})
        row += Movements().FieldByName(field)->AsString() + ";";
      state.Movements.push_back(row);
    }
    return state;
  }
  double Counter() {
    DataModule->tbl_Config->Refresh();
    return DataModule->tbl_Config->Locate("A", Variant(std::string("TERMTTSZ")), 0)
               ? DataModule->tbl_Config->FieldByName("C")->AsFloat()
               : 0;
  }
};

// Goods in and a cancellation marking the earlier row: product, the earlier row and the
// new row as one store writes them; the numbers continue across stores.
TEST_F(StockStoreTest, AStoreWritesProductAndMovementTogether) {
  const TState before = Stored();
  Product().First();
  std::vector<QString> shown;
  TStockStore in = GoodsInOf12At250(5);
  in.Movement.SZALL = "Szállító Kft";
  in.Movement.MEGJ = "első\nmásodik";
  in.ShowNumber = [&shown](const QString& number) { shown.push_back(number); };
  const std::optional<TStoredMovement> stored = StoreStockMovement(in);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->Number, "T-0000001/2015");
  EXPECT_EQ(shown, std::vector<QString>{"T-0000001/2015"});
  TState after = Stored();
  EXPECT_EQ(after.Product, "17;250;4250;1;2015.03.04;");
  ASSERT_EQ(after.Movements.size(), 2u);
  EXPECT_EQ(after.Movements[0], before.Movements[0]);
  EXPECT_EQ(after.Movements[1], "1;Csavar;Szállító Kft;2015.03.04;;T-0000001/2015;;12;0;5;17;"
                                "3000;250;;első\r\nmásodik;;;False;False;False;");

  MarkReceiptPrinted(*stored);
  EXPECT_TRUE(Stored().Movements[1].ends_with("False;False;True;"));

  // A cancellation of the first row: its STORNO with the new row, the product's BAR kept.
  Product().First();
  ASSERT_TRUE(Movements().Locate("TTSZ", Variant(0), 0));
  TStockStore cancel;
  cancel.NewStock = 12;
  cancel.NumberField = TNumberField::KIVBIZ;
  cancel.MarkCurrentCancelled = true;
  cancel.CheckCounterLock = false;
  cancel.Movement.KIVET = 5;
  cancel.Movement.KESZLE = 17;
  cancel.Movement.KESZL = 12;
  cancel.Movement.EA = "0. t. sztornózása";
  cancel.Movement.STORNOT = true;
  ASSERT_TRUE(StoreStockMovement(cancel));
  after = Stored();
  EXPECT_EQ(after.Product, "12;250;3000;2;2015.03.04;");
  ASSERT_EQ(after.Movements.size(), 3u);
  EXPECT_TRUE(after.Movements[0].ends_with("True;False;False;")) << after.Movements[0];
  EXPECT_EQ(after.Movements[2], "2;Csavar;;2015.03.04;;;T-0000002/2015;0;5;17;12;0;0;;;"
                                "0. t. sztornózása;;False;True;False;");
}

// A stock value beyond 32 bits is refused before a number is drawn.
TEST_F(StockStoreTest, AStockValueBeyondThirtyTwoBitsIsRefusedBeforeTheCounter) {
  const TState before = Stored();
  Product().First();
  TStockStore in = GoodsInOf12At250(5);
  in.NewStock = 99999999;
  in.UnitPrice = 99999999;
  GuiTest::ExpectMessage("Hiba történt:", "A készlet érték nem tárolható (túl nagy érték) !!!",
                         mrOk);
  EXPECT_FALSE(StoreStockMovement(in));
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Counter(), 0);
}

// Another user holds the movement table: No at the retry question rolls the product row
// and the earlier row's STORNO back with the new row; the drawn number stays spent.
TEST_F(StockStoreTest, ANoAtTheRetryQuestionLeavesEverythingAsItWas) {
  const TState before = Stored();
  SettleLocks(Movements());
  TOtherUser other(DataDir, "Rakt_mozg", "lock");
  ASSERT_TRUE(other.Held);
  Product().First();
  Product().Edit(); // the chosen product
  ASSERT_TRUE(Movements().Locate("TTSZ", Variant(0), 0));
  TStockStore cancel = GoodsInOf12At250(5);
  cancel.MarkCurrentCancelled = true;
  SetMessageHook([](const TMessageRequest& request) {
    EXPECT_TRUE(request.Text.endsWith("Megpróbáljuk újra ?")) << request.Text.toStdString();
    return int(mrNo);
  });
  EXPECT_FALSE(StoreStockMovement(cancel));
  SetMessageHook({});
  EXPECT_EQ(Product().State(), dsBrowse);
  ASSERT_TRUE(other.Free());
  EXPECT_EQ(Stored(), before);
  EXPECT_EQ(Counter(), 1);
  SettleLocks(Movements());
  Product().First();
  const std::optional<TStoredMovement> again = StoreStockMovement(GoodsInOf12At250(5));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Number, "T-0000002/2015");
}

// A user killed after the product row or the movement row was posted, before the store
// ended, leaves neither; one that is not killed leaves both.
TEST_F(StockStoreTest, AKilledStoreLeavesProductAndMovementsAsTheyWere) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  const TState before = Stored();
  DataModule->CloseAll();
  for (int killAt : {1, 2}) {
    SCOPED_TRACE(killAt);
    const std::string kill = std::to_string(killAt);
    const TKillOutcome outcome = RunUntilKilled([&] {
      const char* arguments[] = {program.c_str(), "--stock", DataDir.c_str(), kill.c_str(),
                                 nullptr};
      ::execv(program.c_str(), const_cast<char* const*>(arguments));
      return 97;
    });
    ASSERT_TRUE(outcome.Killed) << outcome.ExitCode;
    DataModule->OpenAll();
    EXPECT_EQ(Stored(), before);
    DataModule->CloseAll();
  }
  TChildProcess whole({"--stock", QString::fromStdString(DataDir), "0"});
  EXPECT_TRUE(whole.EndedWell());
  DataModule->OpenAll();
  const TState after = Stored();
  EXPECT_EQ(after.Product.substr(0, 11), "17;250;4250");
  EXPECT_EQ(after.Movements.size(), 2u);
}

} // namespace
