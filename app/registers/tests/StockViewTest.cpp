/*
 * Drives the warehouse movement views, their lists and their prints against three seeded products
 * and a handful of movements. Each test puts the shared Termek and Rakt_mozg tables where it needs
 * them, registers a handler for the modal form or message about to appear, and only then triggers
 * it. Inside the handler a FormDriver types, presses and reads labels, while previewed reports are
 * caught by a hook and compared as lists of texts. The forms work on the same table objects as the
 * tests, so cursor, filter and link state passes both ways, and some tests check that it is given
 * back.
 */
#include "AppFormFixture.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "MaskEdit.h"
#include "MessageTitles.h"
#include "QRDocument.h"
#include "QuickRep.h"
#include "QvlTable.h"
#include "StockReports.h"
#include "StockViews.h"
#include "Unit134.h"
#include "Unit135.h"
#include "Unit165.h"
#include "Unit166.h"
#include "Unit53.h"
#include "Variants.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>
#include <utility>

namespace {
// Both messages are compared with what the form shows, so a change of wording there has to be made
// here too.
const QString RangeRequired = "A kezdő és a záró időszak megadása kötelező !!!";
const QString UnknownType = "A bizonylatok alapján nem állapítható meg a mozgás típusa !!!";

// The texts of every page of a previewed report, in order.
std::vector<QString> AllTexts(const TQRDocument& document) {
  // Pages are joined without a separator, so element 0 is the first text of the first page, which
  // the tests compare with the report's title.
  std::vector<QString> texts;
  for (int page = 0; page < document.PageCount; ++page)
    for (const QString& text : document.PageTexts(page))
      texts.push_back(text);
  return texts;
}

// The texts that look like a product name or a warehouse document number, in print order:
// what tells which movements a list printed under which product.
std::vector<QString> NamesAndNumbers(const std::vector<QString>& texts) {
  // Numbers are matched by prefix, names by the whole text, and repeats are kept: a product's head
  // followed by two movement rows gives the name, then name and number twice. A product newly
  // added to the seed must be named here as well, or it drops out of the result unnoticed.
  std::vector<QString> kept;
  for (const QString& text : texts)
    if (text.startsWith("T-") || text == "Anyacsavar" || text == "Csavar" || text == "Szög")
      kept.push_back(text);
  return kept;
}

// Stands for the product record view, which lives above the registers.
class TProductViewDouble : public TOrmForm {
public:
  // Needs no controls: the inventory test only asks whether a form of this type was opened.
  TProductViewDouble() : TOrmForm(QStringLiteral("Termék adatok")) {}
};

bool Contains(const std::vector<QString>& texts, const QString& text) {
  // Whole texts are compared, not parts of them, so looking for "3" is not satisfied by
  // "T-0000003/2015".
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}
} // namespace

TEST(StockRules, DateRangeFilterComparesTrimmedDatesWithQuotesDoubled) {
  EXPECT_EQ(DateRangeFilter("2015.01.01", "2015.01.31"),
            "\"DAT\" >= '2015.01.01' and \"DAT\" <= '2015.01.31'");
  // Only the outer blanks go: " 2015.1 .  " keeps the one before its last dot. The quote inside
  // the second date is doubled, since a single one would end the literal early and break the
  // filter expression.
  EXPECT_EQ(DateRangeFilter(" 2015.1 .  ", "2015'.01.31 "),
            "\"DAT\" >= '2015.1 .' and \"DAT\" <= '2015''.01.31'");
}

TEST(StockRules, TheDocumentNumbersTellTheMovementType) {
  // One number filled in decides the type. A number of blanks only counts as empty, and two filled
  // numbers contradict each other, so both of those cases come out as Unknown.
  const struct {
    const char* In;
    const char* Out;
    TMovementType Type;
  } cases[] = {{"T-0000001/2015", "", TMovementType::GoodsIn},
               {"", " T-0000002/2015", TMovementType::GoodsOut},
               {"  ", "   ", TMovementType::Unknown},
               {"T-0000001/2015", "T-0000002/2015", TMovementType::Unknown}};
  for (const auto& c : cases)
    EXPECT_EQ(MovementTypeOf(c.In, c.Out), c.Type) << c.In << "|" << c.Out;
}

class StockViewTest : public AppFormFixture {
protected:
  void SetUp() override {
    // The base fixture goes first, because the seeding and the table accessors below work through
    // DataModule.
    AppFormFixture::SetUp();
    // Registered under the id TForm129 but with the double's own type, so that opening the product
    // from the inventory ends in a form this file can recognise and close.
    Forms::Detail::Add("TForm129", typeid(TProductViewDouble),
                       std::make_unique<TProductViewDouble>());
    Forms::Register<TForm165>();
    Forms::Register<TForm166>();
    Forms::Register<TForm167>();
    Forms::Register<TForm134>();
    Forms::Register<TForm135>();
    Seed("Termek", {"MEGNEV", "TIP", "GYARTO", "EGYEB", "AKTK", "BAR", "KERT", "KERTDAT", "RTTSZ"},
         {{"Csavar", "M6", "Vasipar", "horganyzott", 7, 250, 1750, "2015.02.01", 4},
          {"Anyacsavar", "M6", "Vasipar", "", 0, 0, 0, "", 0},
          {"Szög", "10 mm", "Drót Kft.", "", 1, 10, 10, "2015.01.20", 1}});
    // Csavar: a goods in, a goods in cancelled by a goods-out row, a goods out; Szög: a row
    // without document numbers.
    Seed("Rakt_mozg", {"TTSZ",  "MEGNEV", "SZALL",  "DAT",    "BIZ",     "BEVBIZ",  "KIVBIZ",
                       "BEVET", "KIVET",  "KESZLE", "KESZL",  "AR",      "EGYSAR",  "KIVOK",
                       "MEGJ",  "EA",     "EB",     "STORNO", "STORNOT", "BIZNYOMT"},
         {{1,
           "Csavar",
           "Vas Kft.",
           "2014.12.31",
           "SZ-12",
           "T-0000001/2015",
           "",
           10,
           0,
           0,
           10,
           2500,
           250,
           "",
           "Első\r\nszállítás",
           "a1",
           "b1",
           false,
           false,
           true},
          {2,     "Csavar", "Vas Kft.", "2015.01.01", "SZ-13", "T-0000002/2015",
           "",    5,        0,          10,           15,      1250,
           250,   "",       "",         "",           "",      true,
           false, true},
          {1, "Szög", "", "2015.01.20", "", "", "", 1,     0,     0,
           1, 10,     10, "",           "", "", "", false, false, false},
          {3,
           "Csavar",
           "",
           "2015.01.31",
           "",
           "",
           "T-0000003/2015",
           0,
           5,
           15,
           10,
           0,
           0,
           "Egyéb",
           "2. t. sztornózása",
           "",
           "",
           false,
           true,
           false},
          {4,
           "Csavar",
           "",
           "2015.02.01",
           "",
           "",
           "T-0000004/2015",
           0,
           3,
           10,
           7,
           0,
           0,
           "Beépítés",
           "",
           "",
           "",
           false,
           false,
           false}});
    // The products are seeded as Csavar, Anyacsavar, Szög; the index turns that into Anyacsavar,
    // Csavar, Szög. The navigator steps and the printed order expected below rest on it, and on
    // the cursor starting at the first of them.
    Products().SetIndexName("MEGNEV");
    Products().First();
  }

  // These are the live tables the forms show, not copies: moving the cursor or setting a filter
  // here changes what an open form displays.
  TQvlTable& Products() { return *DataModule->tbl_Termek; }
  TQvlTable& Movements() { return *DataModule->tbl_Rakt_mozg; }
  // Reads the rows through the table's current link and filter, so while the overview is open it
  // gives the movements of the selected product only.
  std::vector<std::string> Shown() { return ColumnOf(Movements(), "TTSZ"); }

  // Shows TForm165 and runs script inside it.
  void Overview(const std::function<void(TForm165&, FormDriver&)>& script) {
    // The handler must be in place before ShowModal, which it ends by closing the form. A failed
    // ASSERT inside the script returns from the script alone, so the form is still closed and the
    // test does not hang.
    GuiTest::OnModal<TForm165>([&](TForm165& form) {
      FormDriver driver(form);
      script(form, driver);
      form.Close();
    });
    Forms::ShowModal("TForm165");
  }
  static void SetRange(FormDriver& driver, const QString& from, const QString& to) {
    // Only types the two dates. Nothing is filtered until the caller presses the button that
    // applies or prints the range.
    driver.Find<TMaskEdit>("MaskEdit1").SetText(from);
    driver.Find<TMaskEdit>("MaskEdit2").SetText(to);
  }
  void ToProduct(const char* name) {
    // A failed ASSERT leaves just this helper; the caller carries on with the cursor on some other
    // product, so later failures in the same test may follow from this one.
    ASSERT_TRUE(Products().Locate("MEGNEV", Variant(std::string(name)), 0)) << name;
  }
  void ToMovement(int number) {
    // TTSZ is not unique over the table: Csavar and Szög both have a movement 1. Choose the
    // product first and call this while the overview links the movements to it, or the wrong row
    // may be found.
    ASSERT_TRUE(Movements().Locate("TTSZ", Variant(number), 0)) << number;
  }
  // Previews of the reports shown while run runs.
  std::vector<TQRDocument> Previews(const std::function<void()>& run) {
    std::vector<TQRDocument> documents;
    // The hook holds a reference to the local vector, so it has to be cleared before this function
    // returns. Clearing also drops any hook set earlier, which is not put back.
    SetQRPreviewHook(
        [&](const TQuickReport&, const TQRDocument& document) { documents.push_back(document); });
    run();
    SetQRPreviewHook({});
    return documents;
  }
};

// A product without movements shows none and 0; the grid and the count follow the
// navigator and the refresh.
TEST_F(StockViewTest, TheOverviewFollowsTheProductsThroughTheLink) {
  // Label2 holds the number of products and Label5 the number of movements of the selected one.
  // Anyacsavar comes first by name and has no movements, so the empty case is checked before any
  // navigation.
  Overview([&](TForm165&, FormDriver& driver) {
    EXPECT_EQ(driver.Label("Label2"), "3");
    EXPECT_EQ(driver.Text("DBEdit1"), "Anyacsavar");
    EXPECT_EQ(driver.Label("Label5"), "0");
    EXPECT_TRUE(Shown().empty());

    TDBNavigator& navigator = driver.Find<TDBNavigator>("DBNavigator1");
    navigator.Click(nbNext);
    EXPECT_EQ(driver.Text("DBEdit1"), "Csavar");
    EXPECT_EQ(driver.Text("DBEdit5"), "7");
    EXPECT_EQ(driver.Label("Label5"), "4");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"1", "2", "3", "4"}));
    const TDataSetModel& grid = driver.Find<TDBGrid>("DBGrid1").Model();
    // Rows count from 0, so row 1 is movement 2, the one seeded as cancelled; its true flag has to
    // show as a word.
    EXPECT_EQ(grid.data(grid.index(1, 14), Qt::DisplayRole).toString(), "Igen") << "STORNO";

    navigator.Click(nbNext);
    EXPECT_EQ(driver.Label("Label5"), "1");
    navigator.Click(nbPrior);
    // The row is written past the form, as a second user would do it. Csavar had four movements,
    // so the refresh has to bring the label to five.
    Seed("Rakt_mozg", {"TTSZ", "MEGNEV", "BEVBIZ"}, {{5, "Csavar", "T-0000005/2015"}});
    navigator.Click(nbRefresh);
    EXPECT_EQ(driver.Label("Label5"), "5") << "another user's row after the refresh";
  });
}

// The range includes both bounds; an untyped date is refused with the filter unchanged;
// unchecking shows every movement again.
TEST_F(StockViewTest, TheDateRangeLimitsTheMovementsShown) {
  // The overview opens on the table's current record, so the product is chosen before the form is
  // shown.
  ToProduct("Csavar");
  Overview([&](TForm165&, FormDriver& driver) {
    EXPECT_FALSE(driver.Find<TMaskEdit>("MaskEdit1").isEnabled());
    driver.Find<QCheckBox>("CheckBox1").click();
    EXPECT_TRUE(driver.Find<TMaskEdit>("MaskEdit1").isEnabled());

    // One bound alone is not enough. The table must stay unfiltered and the count at 4, which
    // shows that the check comes before the filter is touched.
    SetRange(driver, "2015.01.01", "");
    GuiTest::ExpectMessage(Attention, RangeRequired, mrOk);
    driver.Press("SpeedButton2");
    EXPECT_FALSE(Movements().Filtered());
    EXPECT_EQ(driver.Label("Label5"), "4");

    // The seed puts movements 2 and 3 exactly on the two bounds and movements 1 and 4 one day
    // outside them, 2014.12.31 and 2015.02.01, so a bound wrongly left out or a day too many
    // changes the list.
    SetRange(driver, "2015.01.01", "2015.01.31");
    driver.Press("SpeedButton2");
    EXPECT_EQ(Movements().Filter(), "\"DAT\" >= '2015.01.01' and \"DAT\" <= '2015.01.31'");
    EXPECT_EQ(Shown(), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(driver.Label("Label5"), "2");
    driver.Find<TDBNavigator>("DBNavigator1").Click(nbNext);
    EXPECT_EQ(driver.Label("Label5"), "1") << "Szög's movement of 2015.01.20";

    // Unchecking has to clear the table's filter flag by itself, without the apply button; going
    // back to Csavar then counts all four rows again.
    driver.Find<QCheckBox>("CheckBox1").click();
    EXPECT_FALSE(Movements().Filtered());
    EXPECT_FALSE(driver.Find<TMaskEdit>("MaskEdit2").isEnabled());
    driver.Find<TDBNavigator>("DBNavigator1").Click(nbPrior);
    EXPECT_EQ(driver.Label("Label5"), "4");
  });
}

// Whatever the form did, closing gives Rakt_mozg back unlinked with its index, filter
// text and flag.
TEST_F(StockViewTest, ClosingTheViewsRestoresTheMovementTable) {
  // A filter in force, no filter at all, and a filter text that is set but switched off. The last
  // case catches a form that restores the text and takes the flag to follow from it.
  const struct {
    std::string Filter;
    bool Filtered;
  } cases[] = {{"\"TTSZ\" >= 2", true}, {"", false}, {"\"TTSZ\" >= 2", false}};
  for (const auto& c : cases) {
    // Index, filter text and flag get known values before the views open, so that each can be
    // compared once they have closed.
    Movements().SetIndexName("BIZ");
    Movements().SetFilter(c.Filter);
    Movements().SetFiltered(c.Filtered);
    ToProduct("Csavar");
    Overview([&](TForm165&, FormDriver& driver) {
      // A filter in force stays on while the view shows, until the range box switches it
      // off (the box left checked by the last showing does so at once).
      EXPECT_EQ(driver.Label("Label5"), c.Filtered ? "3" : "4") << c.Filter;
      driver.Find<QCheckBox>("CheckBox1").click();
      // The year 2015 leaves out movement 1 of 2014.12.31, so three of Csavar's four rows remain,
      // whatever filter the case started with.
      SetRange(driver, "2015.01.01", "2015.12.31");
      driver.Press("SpeedButton2");
      EXPECT_EQ(driver.Label("Label5"), "3");
    });
    // The list form works on the same movement table, so it is run in the same round with a range
    // of its own. The state is compared only after both forms have closed; a failure therefore
    // does not tell which of them left it behind.
    GuiTest::OnModal<TForm134>([&](TForm134& form) {
      FormDriver driver(form);
      driver.Find<QCheckBox>("CheckBox1").click();
      SetRange(driver, "2015.01.01", "2015.01.01");
      Previews([&] { driver.Press("BitBtn2"); });
      form.Close();
    });
    Forms::ShowModal("TForm134");
    for (TQvlTable* table : {&Movements()}) {
      EXPECT_EQ(table->IndexName(), "BIZ");
      EXPECT_EQ(table->Filter(), c.Filter);
      EXPECT_EQ(table->Filtered(), c.Filtered);
      EXPECT_EQ(table->MasterSource(), nullptr);
      EXPECT_EQ(table->MasterFields(), "");
    }
    // With the filter off, all five seeded rows must be reachable. A link left in place would
    // narrow them to one product, for instance to four for Csavar.
    Movements().SetFiltered(false);
    Movements().First();
    EXPECT_EQ(ColumnOf(Movements(), "TTSZ").size(), 5u) << "every product's movements";
  }
}

// A movement opens in the view of its type, the flags as "Igen"/"Nem"; a row whose type
// the document numbers do not tell opens nothing.
TEST_F(StockViewTest, AMovementOpensInTheViewOfItsType) {
  // Number is the TTSZ within the product. Movement 1 of Csavar has only a BEVBIZ number and
  // belongs in TForm166, movement 3 only a KIVBIZ number and belongs in TForm167. The three stock
  // inputs must agree with the row: 0 before, 10 in, 10 after, and 15 before, 5 out, 10 after.
  const struct {
    const char* Product;
    int Number;
    const char* Form; // none: the type is not told
    std::vector<std::pair<const char*, QString>> Inputs;
  } cases[] = {{"Csavar",
                1,
                "TForm166",
                {{"Edit6", "Csavar"},
                 {"Edit9", "M6"},
                 {"Edit7", "Vasipar"},
                 {"Edit12", "7"},
                 {"Edit1", "1"},
                 {"Edit11", "2014.12.31"},
                 {"Edit2", "SZ-12"},
                 {"Edit3", "T-0000001/2015"},
                 {"Edit4", "Vas Kft."},
                 {"Edit13", "0"},
                 {"Edit18", "10"},
                 {"Edit14", "10"},
                 {"MaskEdit5", "250"},
                 {"MaskEdit6", "2500"},
                 {"Edit5", "a1"},
                 {"Edit10", "b1"},
                 {"Edit16", "Nem"},
                 {"Edit17", "Nem"}}},
               {"Csavar",
                3,
                "TForm167",
                {{"Edit3", "T-0000003/2015"},
                 {"Edit4", "Egyéb"},
                 {"Edit13", "15"},
                 {"Edit18", "5"},
                 {"Edit14", "10"},
                 {"Edit16", "Nem"},
                 {"Edit17", "Igen"}}},
               {"Szög", 1, nullptr, {}}};
  for (const auto& c : cases) {
    ToProduct(c.Product);
    Overview([&](TForm165& form, FormDriver& driver) {
      ToMovement(c.Number);
      if (!c.Form) {
        // The refusal is tried through a double click on the grid and the other cases through the
        // button, so both ways of opening a movement are exercised.
        GuiTest::ExpectMessage("Hiba történt:", UnknownType, mrOk);
        emit form.MovementGrid().DblClick();
        return;
      }
      // The expectations in the handler run only if a form opens. Without this flag a button that
      // did nothing would pass.
      bool shown = false;
      GuiTest::OnModal<TStockItemForm>([&](TStockItemForm& item) {
        shown = true;
        // The handler waits for the common base class, so either view reaches it; comparing
        // addresses with the registered form then tells whether the right one opened.
        EXPECT_EQ(&item, &Forms::ById(c.Form));
        for (const auto& [name, text] : c.Inputs)
          EXPECT_EQ(item.Input(name).text(), text) << c.Form << " " << name;
        item.Close();
      });
      driver.Press("BitBtn4");
      EXPECT_TRUE(shown) << c.Form;
    });
  }
  // Shown from elsewhere, the view keeps what it showed.
  GuiTest::OnModal<TForm167>([](TForm167& item) {
    // The last goods-out movement opened was number 3, and the Szög case opened no view, so its
    // flag and note must still stand when the form is shown without a movement being chosen.
    EXPECT_EQ(item.Input("Edit17").text(), "Igen");
    EXPECT_EQ(item.findChild<QPlainTextEdit*>("Memo2")->toPlainText(), "2. t. sztornózása");
    item.Close();
  });
  Forms::ShowModal("TForm167");
}

// The item prints take the edits as they stand; a goods-out print has no prices.
TEST_F(StockViewTest, TheItemPrintsShowTheMovementsValues) {
  ToProduct("Csavar");
  std::vector<TQRDocument> documents;
  Overview([&](TForm165&, FormDriver& driver) {
    for (int number : {1, 4}) {
      ToMovement(number);
      GuiTest::OnModal<TStockItemForm>([&](TStockItemForm& item) {
        // The print is taken while the item form is open, since it is made from the form's edits.
        // Each round replaces the documents of the one before, hence exactly one is expected.
        documents = Previews([&] { FormDriver(item).Press("BitBtn2"); });
        item.Close();
      });
      driver.Press("BitBtn4");
      ASSERT_EQ(documents.size(), 1u);
      const std::vector<QString> texts = AllTexts(documents[0]);
      EXPECT_TRUE(Contains(texts, "Akt. készl. a rakt.-ban::"));
      if (number == 1) {
        EXPECT_EQ(texts[0], "Tárolt Raktári Bevételezési Tétel");
        // The note was seeded with a line break, "Első\r\nszállítás", and prints as two texts, so
        // each line is looked for by itself.
        for (const char* text : {"Csavar", "Egység ár:", "250", "2500", "T-0000001/2015",
                                 "Szállító:", "Vas Kft.", "Első", "szállítás"})
          EXPECT_TRUE(Contains(texts, text)) << text;
        EXPECT_FALSE(Contains(texts, "Bevételezte")) << "no signature lines";
      } else {
        EXPECT_EQ(texts[0], "Tárolt Raktári Kivételezési Tétel");
        for (const char* text : {"Kivételezés oka:", "Beépítés", "Kivételezendő menny.:", "3"})
          EXPECT_TRUE(Contains(texts, text)) << text;
        // A goods-out print carries neither price, document number nor supplier. "Első" comes from
        // the note of movement 1, printed in the round before, and would show up if old values
        // were carried over.
        for (const char* text : {"Egység ár:", "T-0000004/2015", "Szállító:", "Első"})
          EXPECT_FALSE(Contains(texts, text)) << text;
      }
    }
  });
}

// The movement print lists the grid's rows under its print title and is then left without
// data under its designed title.
TEST_F(StockViewTest, TheMovementPrintListsTheRowsShown) {
  ToProduct("Csavar");
  const TQuickReport* printed = nullptr;
  std::vector<QString> texts;
  Overview([&](TForm165&, FormDriver& driver) {
    driver.Find<QCheckBox>("CheckBox1").click();
    SetRange(driver, "2015.01.01", "2015.01.31");
    driver.Press("SpeedButton2");
    // Set directly instead of through Previews, because the report itself is needed too: its state
    // after printing is examined once the form has closed. The texts are copied out here, while
    // the document is at hand.
    SetQRPreviewHook([&](const TQuickReport& report, const TQRDocument& document) {
      printed = &report;
      texts = AllTexts(document);
    });
    driver.Press("SpeedButton1");
    SetQRPreviewHook({});
  });
  ASSERT_NE(printed, nullptr);
  EXPECT_EQ(texts[0], "Raktári Mozgás Adatok");
  EXPECT_EQ(NamesAndNumbers(texts),
            (std::vector<QString>{"Csavar", "T-0000002/2015", "Csavar", "T-0000003/2015"}));
  EXPECT_TRUE(Contains(texts, "Igen"));
  // The title read from the document and the caption read afterwards differ on purpose: the print
  // title is only in force during the print. The data links are cleared as well, so the report
  // keeps no pointer to the movement table.
  EXPECT_EQ(printed->FindItem("QRLabel1")->Caption, "Raktári Mozgás Tételek");
  EXPECT_EQ(printed->FindItem("QRDBText1")->DataSet, nullptr);
  EXPECT_EQ(printed->FindBand(TQRBandType::Detail)->DataSet, nullptr);
}

// The movement list prints every product with its movements: all of them, or those of the
// range; a product without movements prints its head only.
TEST_F(StockViewTest, TheMovementListPrintsEachProductWithItsMovements) {
  // A name is printed once as the product's head and once more in each movement row. Anyacsavar
  // therefore appears once, and Szög twice with no number after it, as its only movement has none.
  // That movement is of 2015.01.20 and so stays in the January list.
  const struct {
    bool Range;
    std::vector<QString> Printed;
  } cases[] = {{false,
                {"Anyacsavar", "Csavar", "Csavar", "T-0000001/2015", "Csavar", "T-0000002/2015",
                 "Csavar", "T-0000003/2015", "Csavar", "T-0000004/2015", "Szög", "Szög"}},
               {true,
                {"Anyacsavar", "Csavar", "Csavar", "T-0000002/2015", "Csavar", "T-0000003/2015",
                 "Szög", "Szög"}}};
  for (const auto& c : cases) {
    std::vector<TQRDocument> documents;
    GuiTest::OnModal<TForm134>([&](TForm134& form) {
      FormDriver driver(form);
      if (c.Range) {
        // Checking the box with no dates typed must make the print refuse. This press happens
        // outside Previews, so only the later one, with the range filled in, adds to the documents
        // counted below.
        driver.Find<QCheckBox>("CheckBox1").click();
        GuiTest::ExpectMessage(Attention, RangeRequired, mrOk);
        driver.Press("BitBtn2");
        SetRange(driver, "2015.01.01", "2015.01.31");
      }
      documents = Previews([&] { driver.Press("BitBtn2"); });
      form.Close();
    });
    Forms::ShowModal("TForm134");
    ASSERT_EQ(documents.size(), 1u);
    const std::vector<QString> texts = AllTexts(documents[0]);
    EXPECT_EQ(texts[0], "Termékek Raktári Mozgásainak Listája");
    EXPECT_EQ(NamesAndNumbers(texts), c.Printed) << c.Range;
    // Csavar's stored value, 7 pieces at 250 making 1750, printed with its thousands set apart. It
    // belongs to the product and not to its movements, so it is the same with and without a range.
    EXPECT_TRUE(Contains(texts, "1 750")) << "the stock value as an amount";
  }
}

TEST_F(StockViewTest, TheInventoryOpensTheProductItsMovementsAndItsList) {
  GuiTest::OnModal<TForm135>([&](TForm135& form) {
    FormDriver driver(form);
    EXPECT_EQ(driver.Label("Label2"), "3");
    // The form opens on Anyacsavar, which has no movements, so the button answers with a message.
    // The same button pressed on Csavar opens the overview.
    GuiTest::ExpectMessage(Attention, "Nincs az aktuális terméknek raktári mozgás tétele !!!",
                           mrOk);
    driver.Press("BitBtn4");

    ToProduct("Csavar");
    GuiTest::OnModal<TForm165>([](TForm165& movements) {
      EXPECT_EQ(FormDriver(movements).Label("Label5"), "4");
      movements.Close();
    });
    driver.Press("BitBtn4");
    // The overview has closed but the inventory is still open; the movement table must already be
    // free of the link to the product.
    EXPECT_EQ(Movements().MasterSource(), nullptr);

    bool product = false;
    GuiTest::OnModal<TProductViewDouble>([&](TProductViewDouble& view) {
      product = true;
      view.Close();
    });
    driver.Press("BitBtn3");
    EXPECT_TRUE(product);

    const std::vector<TQRDocument> documents = Previews([&] { driver.Press("BitBtn2"); });
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_GT(documents[0].PageSize.width(), documents[0].PageSize.height()) << "landscape";
    const std::vector<QString> texts = AllTexts(documents[0]);
    EXPECT_EQ(texts[0], "Termékek Leltár Listája");
    for (const char* text : {"Anyacsavar", "Csavar", "Szög", "1 750", "2015.02.01",
                             "Készlet érték utolsó beszerzési áron"})
      EXPECT_TRUE(Contains(texts, text)) << text;
    form.Close();
  });
  Forms::ShowModal("TForm135");
}

// Every warehouse print, the receipts and item prints as well as the lists, portrait and
// landscape, ends each page in the same footer: a rule, the print date and time at the
// left margin, "N. oldal" at the right one, and the program and its publisher in two lines
// centred on the page; none of them runs off the page or into another.
TEST_F(StockViewTest, EveryWarehousePrintEndsInTheTwoLineFooter) {
  // Pairs each report's factory function with the orientation its pages must have. A new warehouse
  // report is covered by adding a row here.
  const struct {
    std::unique_ptr<TQuickReport> (*Make)();
    bool Landscape;
  } cases[] = {
      {MakeQuickReport48, false},  {MakeQuickReport50, false},  {MakeQuickReport53, false},
      {MakeQuickReport55, false},  {MakeQuickReport168, false}, {MakeQuickReport169, false},
      {MakeQuickReport170, false}, {MakeQuickReport171, false}, {MakeQuickReport172, true}};
  const QString lines[] = {"Ormidal ügyviteli rendszer", "Ormidal Szoftver"};
  for (const auto& c : cases) {
    std::unique_ptr<TQuickReport> report = c.Make();
    const std::string name = report->Name();
    // The movement print is given its rows from outside, so it gets the table here; the others are
    // prepared just as their factory returns them.
    if (name == "TQuickReport168") SetMovementData(*report, &Movements());
    const TQRDocument document = report->Prepare();
    EXPECT_EQ(document.PageSize.width() > document.PageSize.height(), c.Landscape) << name;
    // Positions are in millimetres from the page's top left corner, and the footer must keep 10
    // clear at the left, right and bottom.
    const double left = 10;
    const double right = document.PageSize.width() - 10;
    ASSERT_GE(document.PageCount, 1) << name;
    for (int page = 0; page < document.PageCount; ++page) {
      // The footer: the texts under the page's lowest rule, which is the footer's own.
      double rule = 0;
      for (const TQRDisplayItem* item : document.PageItems(page))
        if (item->Kind == TQRDisplayItem::TKind::Rule) rule = std::max(rule, item->Rect.top());
      // Guards the search above: with no rule found the value stays 0, and with only a rule near
      // the head it would be small. Either way the body's texts would be taken for the footer.
      EXPECT_GT(rule, document.PageSize.height() / 2) << name;
      std::vector<const TQRDisplayItem*> footer;
      for (const TQRDisplayItem* item : document.PageItems(page))
        if (item->Kind == TQRDisplayItem::TKind::Text && item->Rect.top() > rule)
          footer.push_back(item);
      // Looks for the exact text among the footer items and gives null when it is missing, so the
      // ASSERT below must come before any of the four pointers is used.
      const auto find = [&](const QString& text) -> const TQRDisplayItem* {
        for (const TQRDisplayItem* item : footer)
          if (item->Text == text) return item;
        return nullptr;
      };
      const TQRDisplayItem* date = find(report->PrintDateTime());
      const TQRDisplayItem* number = find(QString::number(page + 1) + ". oldal");
      const TQRDisplayItem* first = find(lines[0]);
      const TQRDisplayItem* second = find(lines[1]);
      ASSERT_TRUE(date && number && first && second) << name << " page " << page + 1;
      // Exactly these four: anything else printed below the rule, such as a detail row running
      // into the footer, fails here.
      EXPECT_EQ(footer.size(), 4u) << name;
      EXPECT_DOUBLE_EQ(date->Rect.left(), left) << name;
      EXPECT_EQ(date->Alignment, TQRAlignment::Left) << name;
      EXPECT_DOUBLE_EQ(number->Rect.right(), right) << name;
      EXPECT_EQ(number->Alignment, TQRAlignment::Right) << name;
      for (const TQRDisplayItem* line : {first, second}) {
        EXPECT_EQ(line->Alignment, TQRAlignment::Center) << name;
        EXPECT_NEAR(line->Rect.center().x(), document.PageSize.width() / 2, 0.01) << name;
      }
      EXPECT_GE(second->Rect.top(), first->Rect.bottom()) << name << ": one under the other";
      EXPECT_LE(second->Rect.bottom(), document.PageSize.height() - 10) << name;
      // The printed extent of each text inside its box and the page, and apart from the
      // others on the same line.
      const auto ink = [](const TQRDisplayItem& item) {
        const double width = QRTextWidthMM(item.Font, item.Text);
        EXPECT_LE(width, item.Rect.width()) << item.Text.toStdString();
        // A box may be wider than its text, so the printed span follows from the alignment. A text
        // 30 wide in a box from 10 to 110 covers 10 to 40 when left aligned, 80 to 110 when right
        // aligned and 45 to 75 when centred.
        const double from = item.Alignment == TQRAlignment::Left ? item.Rect.left()
                            : item.Alignment == TQRAlignment::Right
                                ? item.Rect.right() - width
                                : item.Rect.center().x() - width / 2;
        return std::pair(from, from + width);
      };
      for (const TQRDisplayItem* a : footer) {
        const auto [from, to] = ink(*a);
        EXPECT_GE(from, left) << name;
        EXPECT_LE(to, right) << name;
        for (const TQRDisplayItem* b : footer)
          if (a != b && a->Rect.top() < b->Rect.bottom() && b->Rect.top() < a->Rect.bottom()) {
            // Reached only for two texts whose boxes overlap in height; boxes that merely touch,
            // as the two centred lines may, count as separate lines. The printed spans must then
            // lie side by side, and meeting at an edge is allowed.
            const auto [otherFrom, otherTo] = ink(*b);
            EXPECT_TRUE(to <= otherFrom || otherTo <= from)
                << name << ": " << a->Text.toStdString() << " / " << b->Text.toStdString();
          }
      }
    }
  }
}
