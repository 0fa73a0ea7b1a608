// The product forms: entry with its type and maker lists and its photo, modification with
// the rename dialog and the name-change question, deletion's empty-table guard.
#include "AppFormFixture.h"
#include "BitmapBytes.h"
#include "DbControls.h"
#include "DbFields.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "PhotoFrame.h"
#include "PictureFiles.h"
#include "QvlTable.h"
#include "TestDir.h"
#include "Unit41.h"
#include "Unit42.h"
#include "Unit43.h"
#include "Unit44.h"

#include <QComboBox>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

const QString Attention = "Figyelem:";
const QString EmptyProducts = "Üres a termék adattábla !";
const QString NameQuestion = "Megváltozott a megnevezés !  Biztosan tároljuk a módosításokat ?";

class ProductFormsTest : public AppFormFixture {
protected:
  TQvlTable& Termek() { return *DataModule->tbl_Termek; }
  std::string Field(const char* name) { return Termek().FieldByName(name)->AsString(); }
  void SeedProducts() {
    Seed("Termek", {"MEGNEV", "TIP", "GYARTO"},
         {{"Csavar", "Kötőelem", "Fém Kft"}, {"Anya", "Kötőelem", "Fém Kft"}});
    Seed("Termek_tip", {"TIP"}, {{"Kötőelem"}});
    Seed("Termek_gyarto", {"GYARTO"}, {{"Fém Kft"}});
    Termek().SetIndexName("MEGNEV");
    Termek().FindKey({Variant("Csavar")});
  }
  template <typename TForm> FormDriver& Open() {
    Driver = std::make_unique<FormDriver>(Forms::Register<TForm>());
    Driver->Show();
    return *Driver;
  }
  QStringList Items(const char* combo) {
    QStringList items;
    auto& box = Driver->Find<QComboBox>(combo);
    for (int i = 0; i < box.count(); ++i)
      items << box.itemText(i);
    return items;
  }
  // Chooses the photo popup's item caption.
  void Choose(const QString& caption) {
    for (QAction* action : Driver->Find<QMenu>("PopupMenu1").actions())
      if (action->text() == caption) return action->trigger();
    FAIL() << "no popup item " << caption.toStdString();
  }
  QStringList PopupItems() {
    QStringList items;
    for (QAction* action : Driver->Find<QMenu>("PopupMenu1").actions())
      if (!action->isSeparator() && action->isVisible()) items << action->text();
    return items;
  }
  const QImage& Photo() { return Driver->Find<TDBImage>("DBImage1").Picture(); }
  // Loads path through the popup's "Betöltés fájlból".
  void LoadPhoto(const std::string& path) {
    GuiTest::AnswerFileDialog(QString::fromStdString(path));
    Choose("Betöltés fájlból");
  }
  // A landscape picture of distinct quarters, saved as a BMP file.
  std::string LandscapeFile(const char* name) {
    QImage picture(400, 100, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 400; ++x)
        picture.setPixel(x, y, qRgb(x < 200 ? 200 : 30, y < 50 ? 60 : 180, 90));
    const std::string path = Pictures / name;
    picture.save(QString::fromStdString(path), "BMP");
    return path;
  }
  TDBNavigator& Navigator() { return Driver->Find<TDBNavigator>("DBNavigator1"); }

  TTestDir Pictures;
  std::unique_ptr<FormDriver> Driver;
};

TEST_F(ProductFormsTest, EntryChecksTheNameAndGrowsTheTypeAndMakerLists) {
  Seed("Termek", {"MEGNEV"}, {{"Csavar"}});
  Seed("Termek_gyarto", {"GYARTO"}, {{"Fém Kft"}});
  Open<TForm41>();
  EXPECT_EQ(Driver->Label("Label2"), "1");
  EXPECT_EQ(Items("ComboBox1"), QStringList{""}) << "an empty list holds one empty item";
  EXPECT_EQ(Items("ComboBox2"), QStringList{"Fém Kft"});
  for (const char* zero : {"Edit3", "Edit4", "Edit7", "Edit5"})
    EXPECT_EQ(Driver->Text(zero), "0") << zero;

  struct TCase {
    QString Name, Type, Maker;
    QString Message; // empty: stored
  };
  const TCase cases[] = {
      {"   ", "Csavar típus", "", "Termék nevének megadása kötelező !!!"},
      {" Csavar ", "Kötőelem", "Új gyártó", "Van már felvéve ilyen nevű termék !!!"},
      {"Anya", "Kötőelem", "Fém Kft", ""},
      {"Alátét", " Kötőelem", " Fém Kft ", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    Driver->Find<QLineEdit>("Edit1").setText(c.Name);
    Driver->Find<QComboBox>("ComboBox1").setEditText(c.Type);
    Driver->Find<QComboBox>("ComboBox2").setEditText(c.Maker);
    if (!c.Message.isEmpty()) GuiTest::ExpectMessage(Attention, c.Message, mrOk);
    Driver->Press("BitBtn2");
    EXPECT_EQ(Driver->Text("Edit1"), c.Message.isEmpty() ? "" : c.Name);
  }
  // The first type replaced the empty item; a known type or maker, trimmed, added nothing.
  EXPECT_EQ(Items("ComboBox1"), QStringList{"Kötőelem"});
  EXPECT_EQ(Items("ComboBox2"), QStringList{"Fém Kft"});
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Termek_tip, "TIP"), std::vector<std::string>{"Kötőelem"});
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Termek_gyarto, "GYARTO"),
            std::vector<std::string>{"Fém Kft"});
  EXPECT_EQ(Driver->Label("Label2"), "3");

  ASSERT_TRUE(Termek().FindKey({Variant("Alátét")}));
  EXPECT_EQ(Field("TIP"), " Kötőelem") << "stored as typed";
  EXPECT_EQ(Field("GYARTO"), " Fém Kft ");
  for (const char* zero : {"BAR", "AKTK", "KERT", "RTTSZ"})
    EXPECT_EQ(Termek().FieldByName(zero)->AsInteger(), 0) << zero;
  EXPECT_EQ(Field("KERTDAT"), "");
  EXPECT_TRUE(Termek().FieldByName("FOTO")->IsNull());
}

TEST_F(ProductFormsTest, APhotoIsFittedStoredAsABitmapAndShownByTheModificationForm) {
  Open<TForm41>();
  EXPECT_EQ(PopupItems(),
            (QStringList{"Betöltés fájlból", "Törlés", "Igazítás középre", "Kitöltés"}))
      << "no scanning form is registered";
  // 400 x 100 is too wide for the frame: 161 on the longer side, 100 x 161 / 400 = 40.
  LoadPhoto(LandscapeFile("landscape.bmp"));
  ASSERT_EQ(Photo().size(), QSize(161, 40));
  const QImage shown = Photo();

  // A damaged bitmap or an unreadable TIFF keeps the photo; another extension changes
  // nothing.
  std::ofstream(Pictures / "broken.bmp") << "BM not a bitmap";
  GuiTest::ExpectMessage("Hiba történt:", "A kép nem olvasható be: broken.bmp", mrOk);
  LoadPhoto(Pictures / "broken.bmp");
  EXPECT_EQ(Photo(), shown);
  // A file of another kind says which kinds the frame reads.
  for (const char* name : {"notes.txt", "picture.png"}) {
    std::ofstream(Pictures / name) << "text";
    GuiTest::ExpectMessage(Attention,
                           QString("A kép nem olvasható be: ") + name +
                               "\nCsak BMP, JPEG vagy TIFF kép tölthető be !",
                           mrOk);
    LoadPhoto(Pictures / name);
    EXPECT_EQ(Photo(), shown);
  }
  std::ofstream(Pictures / "notes.tif") << "text";
  GuiTest::ExpectMessage("Hiba történt:", "A kép nem olvasható be: notes.tif", mrOk);
  LoadPhoto(Pictures / "notes.tif");
  EXPECT_EQ(Photo(), shown);
  GuiTest::AnswerFileDialog(std::nullopt);
  Choose("Betöltés fájlból");
  EXPECT_EQ(Photo(), shown);

  LoadPhoto(Pictures / "landscape.bmp");
  Driver->Find<QLineEdit>("Edit1").setText("Tájkép");
  Driver->Press("BitBtn2");
  EXPECT_TRUE(Photo().isNull()) << "the store empties the frame";
  ASSERT_TRUE(Termek().FindKey({Variant("Tájkép")}));
  const auto* blob = static_cast<const TBlobField*>(Termek().FieldByName("FOTO"));
  const QImage stored = ImageFromBmpStream(blob->AsBytes());
  EXPECT_EQ(stored.convertToFormat(QImage::Format_RGB32),
            shown.convertToFormat(QImage::Format_RGB32));
  Driver->Press("BitBtn1");

  Open<TForm42>();
  EXPECT_EQ(Photo().size(), QSize(161, 40));

  // A bad TIFF, a truncated bitmap (also one with a core header declaring 4000 x 4000
  // pixels in 1,026 bytes and the first third of a run-length one) or a TIFF declaring
  // 100000 x 100000 pixels keeps the stored photo: the frame still shows it, and a post
  // stores it unchanged.
  const std::vector<std::uint8_t> storedBytes =
      static_cast<const TBlobField*>(Termek().FieldByName("FOTO"))->AsBytes();
  std::ofstream(Pictures / "short.bmp", std::ios::binary)
      << std::ifstream(Pictures / "landscape.bmp", std::ios::binary).rdbuf();
  std::filesystem::resize_file(Pictures / "short.bmp", 1024);
  {
    // A little-endian TIFF directory of two entries: width and length, 100000 each.
    std::ofstream huge(Pictures / "huge.tif", std::ios::binary);
    const char bytes[] = "II*\x00\x08\x00\x00\x00\x02\x00"
                         "\x00\x01\x04\x00\x01\x00\x00\x00\xa0\x86\x01\x00"
                         "\x01\x01\x04\x00\x01\x00\x00\x00\xa0\x86\x01\x00"
                         "\x00\x00\x00\x00";
    huge.write(bytes, sizeof bytes - 1);
  }
  std::ofstream(Pictures / "core.bmp", std::ios::binary) << BitmapBytes::DeclaredCoreBitmap();
  std::ofstream(Pictures / "rle.bmp", std::ios::binary) << BitmapBytes::FirstThirdOfRle8Bitmap();
  for (const char* name : {"notes.tif", "short.bmp", "huge.tif", "core.bmp", "rle.bmp"}) {
    SCOPED_TRACE(name);
    GuiTest::ExpectMessage("Hiba történt:", QString("A kép nem olvasható be: ") + name, mrOk);
    LoadPhoto(Pictures / name);
    EXPECT_EQ(Photo().size(), QSize(161, 40));
  }
  if (Termek().State() != dsBrowse) Navigator().Click(nbPost);
  EXPECT_EQ(static_cast<const TBlobField*>(Termek().FieldByName("FOTO"))->AsBytes(), storedBytes);
  EXPECT_EQ(Photo().size(), QSize(161, 40));

  auto& frame = Driver->Find<TDBImage>("DBImage1");
  EXPECT_TRUE(frame.Center());
  Choose("Kitöltés");
  Choose("Igazítás középre");
  EXPECT_TRUE(frame.Stretch());
  EXPECT_FALSE(frame.Center());

  // Deleting the photo puts the row into edit mode; the post stores the empty photo.
  Choose("Törlés");
  EXPECT_EQ(Termek().State(), dsEdit);
  Navigator().Click(nbPost);
  EXPECT_TRUE(Termek().FieldByName("FOTO")->IsNull());
}

// A camera's picture of 25 megapixels (5000 x 5000) loads through the popup as a square
// of 161 and "Tárol" stores it.
TEST_F(ProductFormsTest, ACameraPictureOfTwentyFiveMegapixelsIsLoadedAndStored) {
  {
    QImage picture(5000, 5000, QImage::Format_RGB32);
    picture.fill(QColor(30, 90, 200));
    ASSERT_TRUE(picture.save(QString::fromStdString(Pictures / "camera.jpg"), "JPEG", 60));
  }
  Open<TForm41>();
  LoadPhoto(Pictures / "camera.jpg");
  ASSERT_EQ(Photo().size(), QSize(161, 161));
  Driver->Type("Edit1", "Lámpa");
  Driver->Press("BitBtn2");
  ASSERT_TRUE(Termek().FindKey({Variant("Lámpa")}));
  const QImage stored =
      ImageFromBmpStream(static_cast<const TBlobField*>(Termek().FieldByName("FOTO"))->AsBytes());
  ASSERT_EQ(stored.size(), QSize(161, 161));
  const QColor middle = stored.pixel(80, 80);
  EXPECT_LE(std::abs(middle.blue() - 200), 12);
  EXPECT_LE(std::abs(middle.red() - 30), 12);
}

// An A4 page scanned at 600 dpi (4961 x 7016, 35 megapixels) saved as a grey bitmap loads
// through the popup fitted to the frame: 7016 x 161 / 4961 = 113.8, so 114 x 161. A
// picture beyond 65,535 pixels a side is refused as too large, with its size and the
// limits, one within them that its file stores too costly to read with its size alone;
// the photo stays.
TEST_F(ProductFormsTest, AScannedPageLoadsAndAPictureBeyondTheLimitIsTooLarge) {
  std::vector<QRgb> grey;
  for (int i = 0; i < 256; ++i)
    grey.push_back(qRgb(i, i, i));
  // White paper with a dark band across its upper half.
  ASSERT_TRUE(BitmapBytes::WriteBitmap(Pictures / "scan.bmp", 4961, 7016, grey,
                                       [](int, int y) { return y < 3508 ? 40 : 250; }));
  Open<TForm41>();
  LoadPhoto(Pictures / "scan.bmp");
  ASSERT_EQ(Photo().size(), QSize(114, 161));
  EXPECT_EQ(QColor(Photo().pixel(57, 20)), QColor(40, 40, 40));
  EXPECT_EQ(QColor(Photo().pixel(57, 140)), QColor(250, 250, 250));
  const QImage shown = Photo();

  std::ofstream(Pictures / "panorama.tif", std::ios::binary)
      << BitmapBytes::DeclaredGreyTiff(70000, 100);
  GuiTest::ExpectMessage("Hiba történt:",
                         "A kép túl nagy: panorama.tif\n70000 × 100 képpont (legfeljebb "
                         "65535 × 65535 képpont, 1000 megapixel).",
                         mrOk);
  LoadPhoto(Pictures / "panorama.tif");
  EXPECT_EQ(Photo(), shown);

  // Within the limits, but of 512 samples a pixel: too large for the way it is stored.
  std::ofstream(Pictures / "samples.tif", std::ios::binary)
      << BitmapBytes::DeclaredGreyTiff(8000, 500, 512);
  GuiTest::ExpectMessage("Hiba történt:",
                         "A kép túl nagy: samples.tif\n8000 × 500 képpont, de a fájl tárolási "
                         "módja miatt túl sok memóriát igényelne.",
                         mrOk);
  LoadPhoto(Pictures / "samples.tif");
  EXPECT_EQ(Photo(), shown);
}

TEST_F(ProductFormsTest, RenamingKeepsNamesUniqueAndThePostAsksBeforeStoringANewName) {
  SeedProducts();
  Seed("Rakt_mozg", {"TTSZ", "MEGNEV"}, {{1, "Csavar"}});
  Open<TForm42>();
  EXPECT_EQ(Driver->Text("DBEdit1"), "Csavar");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit1").ReadOnly());
  Forms::Register<TForm43>();
  for (const QString typed : {"Csavar", "Anya", "Fa csavar"}) {
    SCOPED_TRACE(typed.toStdString());
    const bool taken = typed != "Fa csavar";
    GuiTest::OnModal<TForm43>([&](TForm43& dialog) {
      FormDriver rename(dialog);
      EXPECT_EQ(rename.Text("Edit1"), "Csavar");
      rename.Find<QLineEdit>("Edit1").setText(typed);
      if (taken)
        GuiTest::ExpectMessage(
            "Hiba történt:", "Már szerepel ilyen nevű termék az adatállományban !!!", mrOk);
      rename.Press("BitBtn2");
      rename.Press("BitBtn1");
    });
    Driver->Press("SpeedButton1");
    EXPECT_EQ(Field("MEGNEV"), taken ? "Csavar" : "Fa csavar");
    EXPECT_EQ(Field("GYARTO"), "Fém Kft");
  }
  // Set in edit mode, not stored: the post asks; No keeps the row in edit mode.
  EXPECT_EQ(Termek().State(), dsEdit);
  GuiTest::ExpectMessage(Attention, NameQuestion, mrNo);
  Navigator().Click(nbPost);
  EXPECT_EQ(Termek().State(), dsEdit);
  GuiTest::ExpectMessage(Attention, NameQuestion, mrYes);
  Navigator().Click(nbPost);
  EXPECT_EQ(Termek().State(), dsBrowse);
  Termek().Refresh();
  EXPECT_TRUE(Termek().FindKey({Variant("Fa csavar")}));
  EXPECT_FALSE(Termek().FindKey({Variant("Csavar")}));
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Rakt_mozg, "MEGNEV"), std::vector<std::string>{"Csavar"});

  // A change of the free fields alone is posted without the question.
  Termek().FindKey({Variant("Anya")});
  Driver->Type("DBEdit2", "M8");
  Navigator().Click(nbPost);
  Termek().Refresh();
  Termek().FindKey({Variant("Anya")});
  EXPECT_EQ(Field("EGYEB"), "M8");
}

// Closing stores a pending change through the post's own rules and leaves no row in edit
// mode: a new name asks first, and No keeps the form open, still editing; a type chosen and
// undone by Escape is not stored.
TEST_F(ProductFormsTest, ClosingStoresThePendingChangeAsThePostDoesAndHoldsNoRow) {
  SeedProducts();
  Seed("Termek_tip", {"TIP"}, {{"Szerszám"}});
  auto& form = Open<TForm42>();
  auto& window = Forms::Get<TForm42>();
  Forms::Register<TForm43>();
  GuiTest::OnModal<TForm43>([&](TForm43& dialog) {
    FormDriver rename(dialog);
    rename.Find<QLineEdit>("Edit1").setText("Fa csavar");
    rename.Press("BitBtn2");
    rename.Press("BitBtn1");
  });
  form.Press("SpeedButton1");
  form.Type("DBEdit2", "M6");
  GuiTest::ExpectMessage(Attention, NameQuestion, mrNo);
  form.Press("BitBtn1");
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Termek().State(), dsEdit);
  GuiTest::ExpectMessage(Attention, NameQuestion, mrYes);
  form.Press("BitBtn1");
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Termek().State(), dsBrowse);
  Termek().Refresh();
  ASSERT_TRUE(Termek().FindKey({Variant("Fa csavar")}));
  EXPECT_EQ(Field("EGYEB"), "M6");

  form.Show();
  form.Find<TDBLookupComboBox>("DBLookupComboBox1").Items();
  form.Focus("DBLookupComboBox1");
  form.Choose("DBLookupComboBox1", "Szerszám");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(Field("TIP"), "Kötőelem");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(Termek().State(), dsBrowse);
  Termek().Refresh();
  ASSERT_TRUE(Termek().FindKey({Variant("Fa csavar")}));
  EXPECT_EQ(Field("TIP"), "Kötőelem");
}

// The read-only stock figures have one look: light blue on the entry, modification and
// delete forms alike.
TEST_F(ProductFormsTest, ReadOnlyStockFiguresAreLightBlueOnEveryProductForm) {
  SeedProducts();
  const auto base = [](const QWidget& edit) { return edit.palette().color(QPalette::Base); };
  Open<TForm41>();
  for (const char* name : {"Edit3", "Edit4", "Edit7", "Edit5", "Edit6"})
    EXPECT_EQ(base(Driver->Find<QLineEdit>(name)), Colors::SkyBlue) << name;
  Driver->Find<QWidget>("Edit1").window()->hide();
  Open<TForm42>();
  for (const char* name : {"DBEdit3", "DBEdit4", "DBEdit5", "DBEdit6", "DBEdit7"})
    EXPECT_EQ(base(Driver->Find<TDBEdit>(name)), Colors::SkyBlue) << name;
  Driver->Find<QWidget>("DBEdit3").window()->hide();
}

// The price and the stock value are amounts: grouped, at the right; the stock in pieces and
// the movement number stay plain.
TEST_F(ProductFormsTest, StockFiguresShowAmountsGroupedAndCountsPlain) {
  Seed("Termek", {"MEGNEV", "BAR", "AKTK", "RTTSZ", "KERT", "KERTDAT"},
       {{"Csavar", 154000, 12500, 10234, 1925000000, "2026.03.01"}});
  for (bool deleting : {false, true}) {
    SCOPED_TRACE(deleting ? "TForm44" : "TForm42");
    Termek().First();
    if (deleting)
      Open<TForm44>();
    else
      Open<TForm42>();
    const struct {
      const char* Edit;
      const char* Shown;
    } figures[] = {{"DBEdit3", "154 000"},
                   {"DBEdit4", "12500"},
                   {"DBEdit5", "10234"},
                   {"DBEdit6", "1 925 000 000"},
                   {"DBEdit7", "2026.03.01"}};
    for (const auto& figure : figures) {
      auto& edit = Driver->Find<TDBEdit>(figure.Edit);
      edit.setFocus();
      EXPECT_EQ(edit.text(), figure.Shown) << figure.Edit;
      const bool number = std::string(figure.Edit) != "DBEdit7";
      EXPECT_EQ(edit.alignment() & Qt::AlignHorizontal_Mask,
                number ? Qt::AlignRight : Qt::AlignLeft)
          << figure.Edit;
    }
    Driver->Find<QWidget>("DBEdit3").window()->hide();
    Forms::Clear();
  }
}

TEST_F(ProductFormsTest, TheEmptyTableGuardsOfTheModificationAndDeleteForms) {
  Open<TForm42>();
  EXPECT_EQ(Driver->Label("Label2"), "0");
  GuiTest::ExpectMessage(Attention, EmptyProducts, mrOk);
  Navigator().Click(nbRefresh);
  EXPECT_FALSE(Driver->Find<QWidget>("SpeedButton1").isEnabled());
  Driver->Press("BitBtn1");

  SeedProducts();
  Seed("Rakt_mozg", {"TTSZ", "MEGNEV"}, {{1, "Csavar"}});
  Open<TForm44>();
  EXPECT_EQ(PopupItems(), (QStringList{"Igazítás középre", "Kitöltés"}));
  EXPECT_EQ(Driver->Label("Label2"), "2");
  EXPECT_TRUE(Driver->Find<TDBEdit>("DBEdit2").ReadOnly());
  GuiTest::ExpectMessage(Attention, "Biztosan töröljük ?", mrYes);
  Navigator().Click(nbDelete);
  EXPECT_EQ(Driver->Label("Label2"), "1");
  EXPECT_EQ(ColumnOf(*DataModule->tbl_Rakt_mozg, "MEGNEV"), std::vector<std::string>{"Csavar"});

  // Emptied elsewhere: a delete asks nothing (an unexpected box fails the test).
  Termek().EmptyTable();
  Navigator().Click(nbDelete);
  Navigator().Click(nbRefresh);
  EXPECT_EQ(Driver->Label("Label2"), "0");
}

} // namespace
