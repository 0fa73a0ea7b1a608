// The cancellation of stock movements (TForm52, TForm54): proposals, the rows written, the
// refusals, and a store that another user's lock stops writing nothing.
#include "AppDates.h"
#include "DbGrid.h"
#include "FormTestKit.h"
#include "LockHolder.h"
#include "MessageTitles.h"
#include "QuickRep.h"
#include "Unit51.h"
#include "Unit52.h"

#include <QLineEdit>

#include <algorithm>

namespace {

// Shared by the tests whose store succeeds. The form asks it before it reports success, so the
// expectations are set in that order.
const QString ReceiptQuestion = "Kíván sztornózási bizonylatot nyomtatni ?";

// The movement picker as the cancellation forms see it: the chosen product's edits and the
// movement grid.
class TPickerStandIn : public TOrmForm {
public:
  static constexpr std::string_view FormId = "TForm51";
  // The object names matter here, because the edits are looked up by name. DBGrid2 is a bare
  // QWidget with no rows behind it; the current movement comes from the table instead. The form is
  // the parent of these widgets and deletes them.
  TPickerStandIn() : TOrmForm("Raktári mozgás sztornózása:") {
    for (const char* name : {"Edit6", "Edit9", "Edit7", "Edit12"}) {
      auto* edit = new QLineEdit(this);
      edit->setObjectName(name);
    }
    (new QWidget(this))->setObjectName("DBGrid2");
  }
  // findChild gives null for an unknown name, so only the four edits created in the constructor
  // may be asked for.
  QString Text(const char* name) { return findChild<QLineEdit*>(name)->text(); }
  // Type and maker are fixed to "M6" and "Bosch" because SeedProduct writes the same values to TIP
  // and GYARTO. The picker and the product row must describe the same product.
  void Pick(const QString& name, const QString& stock) {
    findChild<QLineEdit*>("Edit6")->setText(name);
    findChild<QLineEdit*>("Edit9")->setText("M6");
    findChild<QLineEdit*>("Edit7")->setText("Bosch");
    findChild<QLineEdit*>("Edit12")->setText(stock);
  }
};

// One seeded row of Rakt_mozg. After has to equal Before + Received - Issued, which nothing here
// checks: 5 + 12 - 0 = 17. Cancelled goes to STORNO (this row has been cancelled) and Cancellation
// to STORNOT (this row cancels another). Both default to false, so an initializer may stop at
// After.
struct TMovement {
  int Serial;
  QString In, Out; // BEVBIZ, KIVBIZ
  double Received, Issued, Before, After;
  bool Cancelled = false, Cancellation = false;
};

class StockCancelTest : public RegisterFormTest {
protected:
  // The clock is fixed so that the tests can expect literal dates such as "2015.03.04" and
  // document numbers ending in "/2015".
  void SetUp() override {
    RegisterFormTest::SetUp();
    AppClock::SetNow([] { return QDateTime(QDate(2015, 3, 4), QTime(9, 0)); });
  }
  // The fixed time is not held by the fixture object, so it is taken back here; otherwise it would
  // carry over into the next test of the process.
  void TearDown() override {
    AppClock::SetNow({});
    RegisterFormTest::TearDown();
  }

  // These are the data module's own tables, which the forms use too. Moving the cursor or editing
  // through them changes what an open form works on.
  TQvlTable& Products() { return *DataModule->tbl_Termek; }
  TQvlTable& Movements() { return *DataModule->tbl_Rakt_mozg; }

  // One product "Csavar" (BAR 250 unless given, the given stock, RTTSZ the last serial) with its
  // movements; the counter stands at 41. The picker shows the product chosen, in edit mode
  // as the picker leaves it, and the movement of serial current.
  void Given(int stock, const std::vector<TMovement>& movements, int serial, int bar = 250) {
    // Seeding comes first because the later steps need rows: First and Edit act on the seeded
    // product, and Locate picks the movement that the form will read when it opens.
    SeedProduct(stock, movements, bar);
    Picker = &Forms::Register<TPickerStandIn>();
    Picker->Pick("Csavar", QString::number(stock));
    Products().First();
    Products().Edit();
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would go
    // on with the wrong movement current.
    ASSERT_TRUE(Movements().Locate("TTSZ", Variant(serial), {}));
  }
  // RTTSZ is set to the number of movements, so their serials must run 1, 2, 3 without a gap. With
  // two movements the next row written gets serial 3.
  void SeedProduct(int stock, const std::vector<TMovement>& movements, int bar = 250) {
    // The counter holds the last number drawn: from 41, the first store gets T-0000042/2015 and
    // leaves 42 here.
    Seed("Config", {"A", "C"}, {{"TERMTTSZ", 41.0}});
    // KERT is price times stock, 250 * 17 = 4250, but only for the usual price. For the test with
    // a price of 300,000,000 it is seeded as 0, since 300,000,000 * 12 would already overflow int.
    Seed("Termek", {"MEGNEV", "TIP", "GYARTO", "EGYEB", "BAR", "AKTK", "KERT", "RTTSZ"},
         {{"Csavar", "M6", "Bosch", "horganyzott", bar, stock, bar == 250 ? bar * stock : 0,
           int(movements.size())}});
    std::vector<std::vector<Variant>> rows;
    // The values pair with the column names below by position only, so a column must be added or
    // moved in both lists. Prices use a fixed 250 whatever bar is: a receipt of 12 gets AR 3000
    // and EGYSAR 250, an issue gets 0 in both.
    for (const TMovement& m : movements)
      rows.push_back({m.Serial,
                      "Csavar",
                      "Vas Kft",
                      "2015.01.02",
                      "SZ-7",
                      m.In.toStdString(),
                      m.Out.toStdString(),
                      m.Received,
                      m.Issued,
                      m.Before,
                      m.After,
                      m.Received * 250,
                      m.Received ? 250.0 : 0.0,
                      m.Out.isEmpty() ? "" : "Beépítés",
                      "első sor\r\nmásodik",
                      "ea",
                      "eb",
                      m.Cancelled,
                      m.Cancellation,
                      true});
    Seed("Rakt_mozg", {"TTSZ",  "MEGNEV", "SZALL",  "DAT",    "BIZ",     "BEVBIZ",  "KIVBIZ",
                       "BEVET", "KIVET",  "KESZLE", "KESZL",  "AR",      "EGYSAR",  "KIVOK",
                       "MEGJ",  "EA",     "EB",     "STORNO", "STORNOT", "BIZNYOMT"},
         rows);
  }

  // The stored row of serial, as text per field.
  QString Stored(int serial, const char* field) {
    // Reads the table again to see what was really stored, and leaves the cursor on the row asked
    // for. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a miss the text comes from whichever row is current.
    Movements().Refresh();
    EXPECT_TRUE(Movements().Locate("TTSZ", Variant(serial), {})) << serial;
    return Field(Movements(), field);
  }
  // No Locate is needed, because the tests seed a single product.
  QString Product(const char* field) {
    Products().Refresh();
    return Field(Products(), field);
  }
  // Relies on the seeding: RTTSZ equals the number of rows and the serials run from 1. It suits
  // only tests in which no seeded movement is marked as cancelled.
  void ExpectUnchanged(int stock, int rows) {
    EXPECT_EQ(Product("AKTK"), QString::number(stock));
    EXPECT_EQ(Product("RTTSZ"), QString::number(rows));
    EXPECT_EQ(Rows(Movements()), rows);
    for (int serial = 1; serial <= rows; ++serial)
      EXPECT_EQ(Stored(serial, "STORNO"), "False") << serial;
  }

  // Stores with the receipt wanted; answers the texts of its first page.
  std::vector<QString> StoreWithReceipt() {
    // The preview hook fills this local by reference while the button press runs, so the hook must
    // be removed before the function returns.
    std::vector<QString> texts;
    SetQRPreviewHook(
        [&](const TQuickReport&, const TQRDocument& document) { texts = document.PageTexts(0); });
    // Both answers are set up before the press, because the boxes open while Press is still
    // running.
    GuiTest::ExpectMessage("Figyelem:", ReceiptQuestion, mrYes);
    GuiTest::ExpectMessage("Eljárás végrehajtva:", "Sztornózás rendben megtörtént !!!", mrOk);
    Driver->Press("BitBtn2");
    SetQRPreviewHook({});
    return texts;
  }
  // Other texts may stand between the expected ones. The search resumes at the last hit itself, so
  // two equal neighbours in the expected list would be satisfied by one text on the page.
  static void ExpectInOrder(const std::vector<QString>& texts,
                            const std::vector<QString>& expected) {
    auto at = texts.begin();
    for (const QString& text : expected) {
      at = std::find(at, texts.end(), text);
      ASSERT_NE(at, texts.end()) << text.toStdString() << " in order";
    }
  }

  // Set by Given and not owned here. It stays null in a test that calls SeedProduct alone.
  TPickerStandIn* Picker = nullptr;
};

// The two movements form a chain: stock 5 receives 12 and becomes 17, then issues 5 and becomes
// 12. A test seeding both therefore starts from a stock of 12.
const TMovement GoodsIn12{1, "T-0000003/2015", "", 12, 0, 5, 17};
const TMovement GoodsOut5{2, "", "T-0000004/2015", 0, 5, 17, 12};

// A goods in cancelled: the proposals, the product, the marked row and the new row field by
// field; the picker shows the new stock and the form closes.
TEST_F(StockCancelTest, AGoodsInIsCancelledByAnIssueOfItsWholeQuantity) {
  Given(17, {GoodsIn12}, 1);
  Open<TForm52>();
  // The derived proposals are the price 12 * 250 = 3000, the stock afterwards 17 - 12 = 5, and the
  // remark built from serial 1.
  const TInputs shown = {{"Edit6", "Csavar"},
                         {"Edit12", "17"},
                         {"Edit1", "1"},
                         {"Edit2", "SZ-7"},
                         {"Edit18", "12"},
                         {"MaskEdit5", "250"},
                         {"MaskEdit6", "3000"},
                         {"Edit3", "T-0000003/2015"},
                         {"Edit4", "Vas Kft"},
                         {"Edit5", "ea"},
                         {"Edit19", "12"},
                         {"Edit14", "Vas Kft"},
                         {"Edit15", "1. t. sztornózása"},
                         {"Edit16", "5"},
                         {"Edit11", ""},
                         {"Edit13", ""}};
  // Trimmed, so that blanks around a shown value do not matter.
  for (const auto& [name, text] : shown)
    EXPECT_EQ(Driver->Text(name).trimmed(), text) << name.toStdString();
  EXPECT_EQ(Driver->Label("Label2"), "1");
  // The blanks around "saját" and the bare line feed are deliberate: the stored row must hold the
  // text trimmed and the line break as CR LF.
  Set({{"Edit17", " saját "}, {"Memo1", "visszáru\nhibás"}});

  // Declining the receipt is what leaves BIZNYOMT "False" on the new row below.
  GuiTest::ExpectMessage("Figyelem:", ReceiptQuestion, mrNo);
  GuiTest::ExpectMessage("Eljárás végrehajtva:", "Sztornózás rendben megtörtént !!!", mrOk);
  Driver->Press("BitBtn2");

  EXPECT_FALSE(Driver->Find("BitBtn2").window()->isVisible());
  EXPECT_EQ(Picker->Text("Edit12"), "5");
  // Stock 17 - 12 = 5, value 5 * 250 = 1250, last serial 1 + 1 = 2, and the value's date from the
  // fixed clock.
  const std::vector<std::pair<const char*, QString>> product = {
      {"AKTK", "5"}, {"KERT", "1250"}, {"BAR", "250"}, {"RTTSZ", "2"}, {"KERTDAT", "2015.03.04"}};
  for (const auto& [field, value] : product)
    EXPECT_EQ(Product(field), value) << field;
  // The two flags must not be mixed up: the old row gets STORNO and only the new row gets STORNOT.
  EXPECT_EQ(Stored(1, "STORNO"), "True");
  EXPECT_EQ(Stored(1, "STORNOT"), "False");
  const std::vector<std::pair<const char*, QString>> row = {{"MEGNEV", "Csavar"},
                                                            {"SZALL", "Vas Kft"},
                                                            {"DAT", "2015.03.04"},
                                                            {"BIZ", ""},
                                                            {"BEVBIZ", ""},
                                                            {"KIVBIZ", "T-0000042/2015"},
                                                            {"BEVET", "0"},
                                                            {"KIVET", "12"},
                                                            {"KESZLE", "17"},
                                                            {"KESZL", "5"},
                                                            {"AR", "0"},
                                                            {"EGYSAR", "0"},
                                                            {"KIVOK", ""},
                                                            {"MEGJ", "visszáru\r\nhibás"},
                                                            {"EA", "1. t. sztornózása"},
                                                            {"EB", "saját"},
                                                            {"STORNO", "False"},
                                                            {"STORNOT", "True"},
                                                            {"BIZNYOMT", "False"}};
  for (const auto& [field, value] : row)
    EXPECT_EQ(Stored(2, field), value) << field;
  EXPECT_EQ(Rows(Movements()), 2);
  // The counter moved from 41 to 42, the number that the new row carries in KIVBIZ.
  DataModule->tbl_Config->Refresh();
  EXPECT_EQ(DataModule->tbl_Config->FieldByName("C")->AsFloat(), 42);
}

// A goods out cancelled: the stock taken at the store, the new row receives.
TEST_F(StockCancelTest, AGoodsOutIsCancelledByAReceiptOfItsWholeQuantity) {
  Given(12, {GoodsIn12, GoodsOut5}, 2);
  Open<TForm54>();
  // The movement issued 5 from a present stock of 12, so cancelling it proposes 12 + 5 = 17. The
  // reason for the issue takes the place that the supplier has for a goods in.
  const TInputs shown = {
      {"Edit18", "5"},        {"Edit3", "T-0000004/2015"},     {"Edit20", "Beépítés"},
      {"Edit14", "Beépítés"}, {"Edit15", "2. t. sztornózása"}, {"Edit16", "17"}};
  for (const auto& [name, text] : shown)
    EXPECT_EQ(Driver->Text(name), text) << name.toStdString();
  EXPECT_FALSE(Driver->Find("Edit4").isVisible());
  EXPECT_FALSE(Driver->Find("MaskEdit5").isVisible());
  // Overwrites the proposed remark, to show that the typed text reaches both the receipt and EA.
  Set({{"Edit15", "javítva"}});

  const std::vector<QString> receipt = StoreWithReceipt();
  ExpectInOrder(receipt, {"Termék Sztornózási Bizonylat",
                          "T-0000042/2015",
                          "Megnevezés:",
                          "Csavar",
                          "Egyéb:",
                          "horganyzott",
                          "- Eredeti mozgás adatok",
                          "Tétel szám:",
                          "2",
                          "Kivételezendő menny.:",
                          "5",
                          "Kivételezési bizonylat:",
                          "T-0000004/2015",
                          "Kivételezés oka:",
                          "Beépítés",
                          "- Sztornózás adatai",
                          "Tétel szám:",
                          "3",
                          "Sztornózandó menny.:",
                          "5",
                          "Sztornózási bizonylat:",
                          "T-0000042/2015",
                          "Rakt.-i készl. a műv. után:",
                          "17",
                          "Egyéb - A:",
                          "javítva"});
  // Counting covers what the ordered search cannot: that a text appears exactly once, or, like the
  // unit price on a goods-out receipt, not at all.
  const std::pair<QString, long> once[] = {
      {"Sztornózta", 1}, {"Ellenőrizte", 1}, {"P.H", 1}, {"Egység ár:", 0}};
  for (const auto& [text, times] : once)
    EXPECT_EQ(std::count(receipt.begin(), receipt.end(), text), times) << text.toStdString();

  EXPECT_EQ(Picker->Text("Edit12"), "17");
  EXPECT_EQ(Product("AKTK"), "17");
  // The value follows the new stock: 17 * 250 = 4250.
  EXPECT_EQ(Product("KERT"), "4250");
  EXPECT_EQ(Product("RTTSZ"), "3");
  EXPECT_EQ(Stored(2, "STORNO"), "True");
  EXPECT_EQ(Stored(1, "STORNO"), "False");
  // The mirror image of a cancelled goods in: the number stands in BEVBIZ, the quantity in BEVET,
  // and the stock goes from 12 to 17.
  const std::vector<std::pair<const char*, QString>> row = {
      {"TTSZ", "3"},     {"SZALL", ""},      {"BEVBIZ", "T-0000042/2015"},
      {"KIVBIZ", ""},    {"BEVET", "5"},     {"KIVET", "0"},
      {"KESZLE", "12"},  {"KESZL", "17"},    {"KIVOK", ""},
      {"EA", "javítva"}, {"STORNOT", "True"}};
  for (const auto& [field, value] : row)
    EXPECT_EQ(Stored(3, field), value) << field;
}

// The goods-in receipt also shows the cancelled row's unit price and price.
TEST_F(StockCancelTest, TheGoodsInCancellationReceiptShowsBothRowsAndMarksTheRowPrinted) {
  Given(17, {GoodsIn12}, 1);
  Open<TForm52>();
  Set({{"Memo1", "visszáru"}});
  ExpectInOrder(StoreWithReceipt(), {"Termék Sztornózási Bizonylat",
                                     "T-0000042/2015",
                                     "- Eredeti mozgás adatok",
                                     "Bevételezendő menny.:",
                                     "12",
                                     "Egység ár:",
                                     "250",
                                     "Ár:",
                                     "3000",
                                     "Bevételezési bizonylat:",
                                     "T-0000003/2015",
                                     "Szállító:",
                                     "Vas Kft",
                                     "- Sztornózás adatai",
                                     "Rakt.-i készl. a műv. után:",
                                     "5",
                                     "Szállító:",
                                     "Vas Kft",
                                     "Egyéb - A:",
                                     "1. t. sztornózása",
                                     "Megjegyzések a mozgáshoz:",
                                     "visszáru"});
  // Answering Yes marks the new row as printed; the goods-in test above answers No and finds
  // "False".
  EXPECT_EQ(Stored(2, "BIZNYOMT"), "True");
  EXPECT_EQ(Stored(1, "BIZNYOMT"), "True") << "as seeded";
}

// Part of the received quantity has been issued: the proposal is negative and the store is
// refused before anything is drawn or written.
TEST_F(StockCancelTest, AGoodsInCancellationThatWouldLeaveANegativeStockIsRefused) {
  // The product has only 5 left although the movement ended at 17, so taking back 12 gives 5 - 12
  // = -7.
  Given(5, {GoodsIn12}, 1);
  Open<TForm52>();
  EXPECT_EQ(Driver->Text("Edit16"), "-7");
  GuiTest::ExpectMessage(ErrorTitle,
                         "Sztornózás nem hajtható végre, mert a művelet utáni készlet negatív "
                         "előjelű lenne !!!",
                         mrOk);
  Driver->Press("BitBtn2");
  EXPECT_TRUE(Driver->Find("BitBtn2").window()->isVisible());
  ExpectUnchanged(5, 1);
  // A counter still at 41 shows that the refusal came before a document number was used up.
  DataModule->tbl_Config->Refresh();
  EXPECT_EQ(DataModule->tbl_Config->FieldByName("C")->AsFloat(), 41);
}

// A stock value beyond the 32-bit field is refused before a number is drawn.
TEST_F(StockCancelTest, AStockValueTooLargeToStoreIsRefused) {
  // The new stock would be 12 + 5 = 17, worth 17 * 300,000,000 = 5,100,000,000, while a signed
  // 32-bit field ends at 2,147,483,647.
  Given(12, {GoodsIn12, GoodsOut5}, 2, 300'000'000);
  Open<TForm54>();
  GuiTest::ExpectMessage(ErrorTitle, "A készlet érték nem tárolható (túl nagy érték) !!!", mrOk);
  Driver->Press("BitBtn2");
  ExpectUnchanged(12, 2);
  DataModule->tbl_Config->Refresh();
  EXPECT_EQ(DataModule->tbl_Config->FieldByName("C")->AsFloat(), 41);
}

// "Elvet" proposes EA again and empties what the user typed; nothing is written.
TEST_F(StockCancelTest, DiscardProposesAgainAndWritesNothing) {
  Given(17, {GoodsIn12}, 1);
  Open<TForm52>();
  // Edit15 has a proposal to return to, while Edit17 and Memo1 start empty, so the two kinds of
  // reset are both covered.
  Set({{"Edit15", "más"}, {"Edit17", "b"}, {"Memo1", "megjegyzés"}});
  Driver->Press("BitBtn3");
  EXPECT_EQ(Driver->Text("Edit15"), "1. t. sztornózása");
  EXPECT_EQ(Driver->Text("Edit17"), "");
  EXPECT_TRUE(Driver->Find<QPlainTextEdit>("Memo1").toPlainText().isEmpty());
  EXPECT_EQ(Driver->Text("Edit19"), "12");
  ExpectUnchanged(17, 1);
}

// A row that another user has cancelled meanwhile, or a cancellation row, is not cancelled
// (again): the store is refused and product and rows stay as they were.
TEST_F(StockCancelTest, ARowCancelledMeanwhileOrACancellationRowIsRefused) {
  // With 29 in stock, cancelling either receipt would leave 17, so the negative-stock refusal
  // cannot be what stops the store.
  Given(29, {GoodsIn12, {2, "T-0000005/2015", "", 12, 0, 17, 29}}, 1);
  Open<TForm52>();
  for (const auto& [serial, flag] : {std::pair{1, "STORNO"}, {2, "STORNOT"}}) {
    SCOPED_TRACE(flag);
    // The first pass uses the form as opened on row 1. For the second, row 2 is made current
    // before the form is shown again.
    if (serial != 1) {
      ASSERT_TRUE(Movements().Locate("TTSZ", Variant(serial), {}));
      Driver->Show();
    }
    // The flag is set after the form has been shown, so the refusal must come from the row's state
    // at the time of the store.
    Movements().Edit();
    Movements().FieldByName(flag)->SetAsBoolean(true);
    Movements().Post();
    Movements().First();
    GuiTest::ExpectMessage(ErrorTitle, "Sztornózott vagy sztornó tétel nem sztornózható !!!", mrOk);
    Driver->Press("BitBtn2");
    // ExpectUnchanged does not fit here, since it wants STORNO "False" on each row and this test
    // has set it on row 1.
    EXPECT_EQ(Product("AKTK"), "29");
    EXPECT_EQ(Product("RTTSZ"), "2");
    EXPECT_EQ(Rows(Movements()), 2);
    Driver->Press("BitBtn1");
  }
}

// Another user holds Rakt_mozg: the question answered No ends the store silently, and the
// product row posted before is rolled back with the rest.
TEST_F(StockCancelTest, AStoreStoppedByAnotherUsersLockChangesNothing) {
  Given(17, {GoodsIn12}, 1);
  Open<TForm52>();
  // The lock is taken only after the rows are seeded and the form is open, so that it meets the
  // store and not the preparation.
  TOtherUser other(DataDir, "Rakt_mozg", "lock");
  ASSERT_TRUE(other.Held);
  GuiTest::ExpectMessage(
      "Figyelem:",
      "Adatok kiírása nem sikerült (másik felhasználó zárolta a táblát) ! Megpróbáljuk újra ?",
      mrNo);
  Driver->Press("BitBtn2");
  // Freed before the tables are read back, so that the checks below do not run against the lock.
  ASSERT_TRUE(other.Free());
  EXPECT_TRUE(Driver->Find("BitBtn2").window()->isVisible());
  // The seeded 17 * 250. Had the posted product row survived, this would be 1250.
  EXPECT_EQ(Product("KERT"), "4250");
  ExpectUnchanged(17, 1);
  EXPECT_EQ(Picker->Text("Edit12"), "17");
}

// Through the picker itself: two movements of one product cancelled one after the other in
// one choice of the product, the picker's stock following each.
TEST_F(StockCancelTest, ThePickerCancelsOneMovementAfterAnother) {
  SeedProduct(12, {GoodsIn12, GoodsOut5});
  Forms::Register<TForm52>();
  Forms::Register<TForm54>();
  Open<TForm51>();
  Driver->Type("Edit1", "Csavar");
  Driver->Press("BitBtn4");
  ASSERT_EQ(Driver->Text("Edit12"), "12");
  // The issue goes first: 12 + 5 = 17, then the receipt: 17 - 12 = 5. The second cancellation has
  // to start from the stock left by the first.
  for (const auto& [serial, stock] : {std::pair{2, "17"}, {1, "5"}}) {
    SCOPED_TRACE(serial);
    ASSERT_TRUE(Movements().Locate("TTSZ", Variant(serial), {}));
    // The script is set before the double-click, because the cancellation form runs modally inside
    // the signal. TStockCancelForm serves for both kinds, so one script handles either form.
    GuiTest::OnModal<TStockCancelForm>([](TStockCancelForm& form) {
      GuiTest::ExpectMessage("Figyelem:", ReceiptQuestion, mrNo);
      GuiTest::ExpectMessage("Eljárás végrehajtva:", "Sztornózás rendben megtörtént !!!", mrOk);
      FormDriver(form).Press("BitBtn2");
    });
    emit Driver->Find<TDBGrid>("DBGrid2").DblClick();
    EXPECT_EQ(Driver->Text("Edit12"), stock);
  }
  // Two stores add two rows, serials 3 and 4, with numbers 42 and 43. Row 4 begins at 17, where
  // row 3 ended.
  EXPECT_EQ(Product("AKTK"), "5");
  EXPECT_EQ(Product("RTTSZ"), "4");
  EXPECT_EQ(Stored(3, "BEVBIZ"), "T-0000042/2015");
  EXPECT_EQ(Stored(3, "KESZL"), "17");
  EXPECT_EQ(Stored(4, "KIVBIZ"), "T-0000043/2015");
  EXPECT_EQ(Stored(4, "KESZLE"), "17");
  EXPECT_EQ(Stored(4, "KESZL"), "5");
  for (int serial : {1, 2})
    EXPECT_EQ(Stored(serial, "STORNO"), "True") << serial;
}

} // namespace
