// The cases of the data-aware controls, run once on the in-memory test dataset
// (DataAwareTest.cpp) and once on engine tables (platform/ui/enginetests). The including
// file defines DATA_AWARE_FIXTURE, a DataAwareFixture that makes the two tables, first.
#pragma once

#include "DataAwareFixture.h"

TEST_F(DATA_AWARE_FIXTURE, EditShowsTypesRestoresAndWritesOnExitAndPost) {
  TDataSet& items = Items(3);
  auto* edit = Host.Add<TDBEdit>("DBEdit1");
  auto* readOnly = Host.Add<TDBEdit>("DBEdit2");
  Host.Add<QLineEdit>("Edit1");
  edit->SetDataSource(&ItemsSource);
  edit->SetDataField("NEV");
  readOnly->SetDataSource(&ItemsSource);
  readOnly->SetDataField("DB");
  readOnly->SetReadOnly(true);
  FormDriver form(Host);
  form.Show();
  EXPECT_EQ(form.Text("DBEdit1"), "Tétel 1");
  EXPECT_EQ(edit->maxLength(), 35); // the field's size

  // A read-only edit refuses typing and leaves the record browsing.
  form.Type("DBEdit2", "7");
  EXPECT_EQ(form.Text("DBEdit2"), "1");
  EXPECT_EQ(items.State(), dsBrowse);

  form.Focus("DBEdit1");
  edit->end(false);
  form.TypeToFocused("X");
  EXPECT_EQ(items.State(), dsEdit);
  EXPECT_EQ(form.Text("DBEdit1"), "Tétel 1X");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(form.Text("DBEdit1"), "Tétel 1");
  EXPECT_EQ(Nev(items), "Tétel 1");
  edit->end(false);

  form.TypeToFocused("Y");
  EXPECT_EQ(Nev(items), "Tétel 1"); // not yet gathered
  form.Focus("Edit1");
  EXPECT_EQ(Nev(items), "Tétel 1Y");
  form.Focus("DBEdit1");
  edit->end(false);
  form.TypeToFocused("Z");
  items.Post(); // gathers the typed text
  EXPECT_EQ(items.State(), dsBrowse);
  items.Next();
  items.First();
  EXPECT_EQ(Nev(items), "Tétel 1YZ");

  // Without the source's automatic edit, typing changes nothing.
  ItemsSource.SetAutoEdit(false);
  form.Type("DBEdit1", "Q");
  EXPECT_EQ(form.Text("DBEdit1"), "Tétel 1YZ");
  EXPECT_EQ(items.State(), dsBrowse);
}

TEST_F(DATA_AWARE_FIXTURE, RefusedNumberNamesTheEditKeepsItsTextAndFocus) {
  TDataSet& items = Items(2);
  auto* amount = Host.Add<TDBEdit>("DBEdit5");
  Host.Add<QLineEdit>("Edit1");
  amount->SetDataSource(&ItemsSource);
  amount->SetDataField("AR");
  FormDriver form(Host);
  form.Show();
  GuiTest::CaptureExceptions caught;
  form.Focus("DBEdit5");
  amount->selectAll();
  form.TypeToFocused("12a");
  form.Focus("Edit1");
  Settle();
  ASSERT_EQ(caught.Caught().size(), 1u);
  EXPECT_EQ(caught.Caught()[0].SenderName, "DBEdit5");
  EXPECT_EQ(form.Text("DBEdit5"), "12a");
  EXPECT_EQ(form.FocusedName(), "DBEdit5");
  EXPECT_EQ(items.FieldByName("AR")->AsFloat(), 1.5);

  // A post that gathers the bad text ends silently, still editing.
  EXPECT_THROW(items.Post(), EAbort);
  ASSERT_EQ(caught.Caught().size(), 2u);
  EXPECT_EQ(caught.Caught()[1].SenderName, "DBEdit5");
  EXPECT_EQ(items.State(), dsEdit);
  amount->selectAll();
  form.TypeToFocused("12,5");
  items.Post();
  EXPECT_EQ(items.FieldByName("AR")->AsFloat(), 12.5);
}

// An edit of an amount shows it grouped with a decimal comma at the right; while it is
// typed into it shows the plain number, and what a user types or pastes for an amount
// (grouped, with a comma or a point) is stored as that amount. A number that is no amount
// stays plain.
TEST_F(DATA_AWARE_FIXTURE, AmountEditShowsGroupedAndStoresWhatIsTyped) {
  TDataSet& items = Items(2);
  auto* price = dynamic_cast<TNumericField*>(items.FieldByName("AR"));
  auto* pieces = dynamic_cast<TNumericField*>(items.FieldByName("DB"));
  ASSERT_TRUE(price && pieces);
  price->SetAmountFormat(true);
  auto* amount = Host.Add<TDBEdit>("DBEdit5");
  auto* count = Host.Add<TDBEdit>("DBEdit6");
  Host.Add<QLineEdit>("Edit1");
  amount->SetDataSource(&ItemsSource);
  amount->SetDataField("AR");
  count->SetDataSource(&ItemsSource);
  count->SetDataField("DB");
  FormDriver form(Host);
  form.Show();
  EXPECT_EQ(amount->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(count->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  form.Focus("Edit1");

  const struct {
    double Value;
    const char* Shown;
    const char* Plain;
  } shown[] = {{154000, "154 000", "154000"},
               {397.15, "397,15", "397,15"},
               {-1234.5, "-1 234,5", "-1234,5"},
               {105588000, "105 588 000", "105588000"},
               {0, "0", "0"}};
  for (const auto& c : shown) {
    items.Edit();
    price->SetAsFloat(c.Value);
    items.Post();
    EXPECT_EQ(form.Text("DBEdit5"), c.Shown) << c.Value;
    form.Focus("DBEdit5");
    EXPECT_EQ(form.Text("DBEdit5"), c.Plain) << c.Value;
    form.Focus("Edit1");
    EXPECT_EQ(form.Text("DBEdit5"), c.Shown) << c.Value;
    EXPECT_EQ(price->AsFloat(), c.Value);
  }

  const struct {
    const char* Typed;
    double Stored;
    const char* Shown;
  } typed[] = {{"1234,5", 1234.5, "1 234,5"},  {"1234.5", 1234.5, "1 234,5"},
               {"1 234,5", 1234.5, "1 234,5"}, {"-2 197 100", -2197100, "-2 197 100"},
               {"36225", 36225, "36 225"},     {"328 251 688", 328251688, "328 251 688"},
               {"0.25", 0.25, "0,25"}};
  for (const auto& c : typed) {
    form.Focus("DBEdit5");
    amount->selectAll();
    form.TypeToFocused(c.Typed);
    form.Focus("Edit1");
    EXPECT_EQ(form.Text("DBEdit5"), c.Shown) << c.Typed;
    items.Post();
    EXPECT_EQ(price->AsFloat(), c.Stored) << c.Typed;
  }

  // A grouped text posted straight from the edit is stored as well.
  form.Focus("DBEdit5");
  amount->selectAll();
  form.TypeToFocused("154 000");
  items.Post();
  EXPECT_EQ(price->AsFloat(), 154000);
  form.Focus("Edit1");
  EXPECT_EQ(form.Text("DBEdit5"), "154 000");

  // A count stays plain however large.
  items.Edit();
  pieces->SetAsInteger(12345);
  items.Post();
  EXPECT_EQ(form.Text("DBEdit6"), "12345");

  // An amount in whole units reads a grouped text and refuses a fraction.
  pieces->SetAmountFormat(true);
  EXPECT_EQ(form.Text("DBEdit6"), "12 345");
  GuiTest::CaptureExceptions caught;
  form.Focus("DBEdit6");
  count->selectAll();
  form.TypeToFocused("2 197 100");
  form.Focus("Edit1");
  items.Post();
  EXPECT_EQ(pieces->AsInteger(), 2197100);
  form.Focus("DBEdit6");
  count->selectAll();
  form.TypeToFocused("1234,5");
  form.Focus("Edit1");
  Settle();
  ASSERT_EQ(caught.Caught().size(), 1u);
  EXPECT_EQ(caught.Caught()[0].SenderName, "DBEdit6");
  EXPECT_EQ(form.Text("DBEdit6"), "1234,5");
  EXPECT_EQ(pieces->AsInteger(), 2197100);
  items.Cancel(); // the edit keeps the focus and shows the stored value to type over
  EXPECT_EQ(form.Text("DBEdit6"), "2197100");
  form.Focus("Edit1");
  EXPECT_EQ(form.Text("DBEdit6"), "2 197 100");
}

TEST_F(DATA_AWARE_FIXTURE, MemoTextColourAndCheckBox) {
  TDataSet& items = Items(3);
  auto* memo = Host.Add<TDBMemo>("DBMemo1");
  auto* mark = Host.Add<TDBText>("DBText1");
  auto* active = Host.Add<TDBCheckBox>("DBCheckBox1");
  Host.Add<QLineEdit>("Edit1");
  memo->SetDataSource(&ItemsSource);
  memo->SetDataField("LEIRAS");
  mark->SetDataSource(&ItemsSource);
  mark->SetDataField("NEV");
  active->SetDataSource(&ItemsSource);
  active->SetDataField("AKTIV");
  // As the data module's scroll handler colours a cancellation mark.
  items.AfterScroll = [&](TDataSet& ds) {
    mark->SetFontColor(ds.FieldByName("AKTIV")->AsBoolean() ? Colors::Red : Colors::Blue);
  };
  items.First();
  FormDriver form(Host);
  form.Show();

  form.Focus("DBMemo1");
  form.TypeToFocused("első");
  form.KeyToFocused(Qt::Key_Return);
  form.TypeToFocused("második");
  form.Focus("Edit1");
  items.Post();
  EXPECT_EQ(items.FieldByName("LEIRAS")->AsString(), "első\r\nmásodik");

  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(mark->text().toStdString(), "Tétel " + std::to_string(row));
    EXPECT_EQ(mark->FontColor(), row % 2 == 0 ? Colors::Red : Colors::Blue) << row;
    EXPECT_EQ(active->isChecked(), row % 2 == 0);
    items.Next();
  }
  items.First();
  active->click();
  EXPECT_EQ(items.State(), dsEdit);
  EXPECT_TRUE(items.FieldByName("AKTIV")->AsBoolean());
  items.Post();
  active->click();
  items.Post();
  EXPECT_FALSE(items.FieldByName("AKTIV")->AsBoolean());
  EXPECT_FALSE(items.FieldByName("AKTIV")->IsNull());
}

TEST_F(DATA_AWARE_FIXTURE, ImageCentresAPictureAndShowsUnreadableBytesAsAnEmptyFrame) {
  TDataSet& items = Items(2);
  items.Edit();
  static_cast<TBlobField*>(items.FieldByName("FOTO"))->SetAsBytes(Bmp(400, 100, Qt::red));
  items.Post();
  items.Next();
  std::mt19937 random(47);
  std::vector<uint8_t> noise(3000);
  for (uint8_t& byte : noise)
    byte = static_cast<uint8_t>(random());
  noise[0] = 'B'; // looks like a bitmap's signature, is none
  noise[1] = 'M';
  items.Edit();
  static_cast<TBlobField*>(items.FieldByName("FOTO"))->SetAsBytes(noise);
  items.Post();
  items.First();

  auto* photo = Host.Add<TDBImage>("DBImage1");
  photo->setFixedSize(361, 161);
  photo->SetDataSource(&ItemsSource);
  photo->SetDataField("FOTO");
  FormDriver form(Host);
  form.Show();
  const auto red = [&](int x, int y) {
    return photo->grab().toImage().pixelColor(x, y) == QColor(Qt::red);
  };
  EXPECT_EQ(photo->Picture().size(), QSize(400, 100));
  EXPECT_TRUE(red(180, 80));  // the middle
  EXPECT_FALSE(red(180, 20)); // above the centred picture
  EXPECT_TRUE(red(180, 40));
  photo->SetStretch(true);
  EXPECT_TRUE(red(180, 5));
  photo->SetStretch(false);

  items.Next();
  EXPECT_TRUE(photo->Picture().isNull());
  EXPECT_FALSE(red(180, 80));
}

TEST_F(DATA_AWARE_FIXTURE, LookupComboLocatesShowsChoosesAndHonoursTheListFilter) {
  TDataSet& items = Items(3); // ORSZ of row 1: Magyarország
  TDataSet& countries = CountriesTable();
  auto* free = Host.Add<TDBLookupComboBox>("DBLookupComboBox1");
  auto* bound = Host.Add<TDBLookupComboBox>("DBLookupComboBox2");
  free->SetListSource(&CountriesSource);
  free->SetKeyField("MEGNEV");
  free->SetListField("MEGNEV");
  FormDriver form(Host);
  form.Show();

  free->SetKeyValue(Variant("Magyarország"));
  EXPECT_EQ(countries.FieldByName("MEGNEV")->AsString(), "Magyarország");
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "Magyarország");
  free->SetKeyValue(Variant(""));
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "");
  EXPECT_EQ(countries.FieldByName("MEGNEV")->AsString(), "Magyarország"); // stays
  free->SetKeyValue(Variant("Atlantisz"));
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "");
  // A key set while the list is closed shows its row once the list opens.
  countries.Close();
  free->SetKeyValue(Variant("Szlovákia"));
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "");
  countries.Open();
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "Szlovákia");
  free->SetKeyValue(Variant("Magyarország"));

  bound->SetListSource(&CountriesSource);
  bound->SetKeyField("MEGNEV");
  bound->SetDataSource(&ItemsSource);
  bound->SetDataField("ORSZ");
  EXPECT_EQ(form.Text("DBLookupComboBox2"), "Magyarország");
  EXPECT_EQ(bound->Items(), QStringList({"Ausztria", "Magyarország", "Németország", "Szlovákia"}));
  // Reading the list walked the countries and came back.
  EXPECT_EQ(countries.FieldByName("MEGNEV")->AsString(), "Magyarország");
  form.Choose("DBLookupComboBox2", "Ausztria");
  EXPECT_EQ(items.State(), dsEdit);
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Ausztria");
  EXPECT_EQ(countries.FieldByName("MEGNEV")->AsString(), "Ausztria");
  form.Type("DBLookupComboBox2", "Né");
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Németország");
  items.Post();
  items.Next(); // the key follows the record
  EXPECT_EQ(form.Text("DBLookupComboBox2"), "Németország");

  countries.SetOnFilterRecord([](TDataSet& ds, bool& accept) {
    accept = ds.FieldByName("MEGNEV")->AsString() != "Ausztria";
  });
  countries.SetFiltered(true);
  EXPECT_EQ(bound->Items(), QStringList({"Magyarország", "Németország", "Szlovákia"}));
}

// Escape undoes the choices made since the record entered edit state, as an edit's Escape
// drops its typed text; with nothing to undo it goes on to the window (whose "Befejezés" it
// would press), also after a post or cancel ended the choice.
TEST_F(DATA_AWARE_FIXTURE, LookupComboEscapeUndoesTheChoiceThenGoesToTheWindow) {
  TDataSet& items = Items(3); // ORSZ of row 1: Magyarország
  CountriesTable();
  auto* bound = Host.Add<TDBLookupComboBox>("DBLookupComboBox1");
  bound->SetListSource(&CountriesSource);
  bound->SetKeyField("MEGNEV");
  bound->SetDataSource(&ItemsSource);
  bound->SetDataField("ORSZ");
  FormDriver form(Host);
  form.Show();
  int reachedWindow = 0;
  TEventWatch watch(Host, [&](QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      ++reachedWindow;
  });

  const auto choose = [&](const char* country) {
    bound->Items(); // the list read anew after a change of the dataset
    form.Choose("DBLookupComboBox1", country);
  };
  choose("Ausztria");
  form.Type("DBLookupComboBox1", "Né"); // a second choice: Németország
  ASSERT_EQ(items.FieldByName("ORSZ")->AsString(), "Németország");
  form.Focus("DBLookupComboBox1");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(reachedWindow, 0);
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Magyarország");
  EXPECT_EQ(form.Text("DBLookupComboBox1"), "Magyarország");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(reachedWindow, 1);
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Magyarország");

  // A stored choice is no longer undone.
  choose("Szlovákia");
  items.Post();
  form.Focus("DBLookupComboBox1");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(reachedWindow, 2);
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Szlovákia");
  // A cancelled one neither, and the next choice undoes to the stored value.
  choose("Ausztria");
  items.Cancel();
  choose("Németország");
  form.Focus("DBLookupComboBox1");
  form.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(items.FieldByName("ORSZ")->AsString(), "Szlovákia");
  EXPECT_EQ(reachedWindow, 2);
}

TEST_F(DATA_AWARE_FIXTURE, NavigatorButtonsFollowTheDataSet) {
  TDataSet& items = Items(3);
  auto* nav = Host.Add<TDBNavigator>("DBNavigator1");
  nav->SetDataSource(&ItemsSource);
  FormDriver form(Host);
  form.Show();
  const auto enabled = [&] {
    std::string marks;
    for (int b = 0; b < NavigateButtonCount; ++b)
      marks += nav->IsEnabled(static_cast<TNavigateBtn>(b)) ? 'x' : '.';
    return marks;
  };
  struct TCase {
    const char* State;
    std::function<void()> Bring;
    const char* Enabled; // first prior next last insert delete edit post cancel refresh
  };
  const TCase cases[] = {
      {"at the first record", [&] { items.First(); }, "..xxxxx..x"},
      {"between", [&] { items.Next(); }, "xxxxxxx..x"},
      {"at the last record", [&] { items.Last(); }, "xx..xxx..x"},
      {"editing", [&] { items.Edit(); }, "xx..xx.xxx"},
      {"inserting", [&] { items.Insert(); }, "xxxxxx.xxx"},
      {"closed", [&] { items.Close(); }, ".........."},
  };
  for (const TCase& c : cases) {
    c.Bring();
    EXPECT_EQ(enabled(), c.Enabled) << c.State;
  }
  items.Open();
  nav->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast, nbRefresh});
  EXPECT_TRUE(nav->Button(nbRefresh)->isVisibleTo(&Host));
  EXPECT_FALSE(nav->Button(nbPost)->isVisibleTo(&Host));
  nav->SetHint(nbFirst, "Első rekord|Első rekord !");
  EXPECT_EQ(nav->Button(nbFirst)->toolTip(), "Első rekord");
  EXPECT_EQ(nav->Button(nbFirst)->statusTip(), "Első rekord !");
}

TEST_F(DATA_AWARE_FIXTURE, NavigatorActsRefusesAndConfirmsDeletes) {
  TDataSet& items = Items(3);
  auto* nav = Host.Add<TDBNavigator>("DBNavigator1");
  nav->SetDataSource(&ItemsSource);
  FormDriver form(Host);
  form.Show();
  int refreshes = 0;
  items.BeforeRefresh = [&](TDataSet&) { ++refreshes; };
  std::vector<TNavigateBtn> asked;
  nav->BeforeAction = [&](TNavigateBtn button) {
    asked.push_back(button);
    if (button == nbRefresh) Abort();
  };
  form.Press("nbRefresh");
  EXPECT_EQ(refreshes, 0); // refused silently: no message box either
  form.Press("nbNext");
  EXPECT_EQ(Nev(items), "Tétel 2");
  EXPECT_EQ(asked, (std::vector<TNavigateBtn>{nbRefresh, nbNext}));
  nav->BeforeAction = nullptr;

  form.Press("nbEdit");
  items.FieldByName("NEV")->SetAsString("Módosított");
  form.Press("nbPost");
  EXPECT_EQ(items.State(), dsBrowse);
  EXPECT_EQ(Nev(items), "Módosított");
  form.Press("nbEdit");
  items.FieldByName("NEV")->SetAsString("Elvetett");
  form.Press("nbCancel");
  EXPECT_EQ(items.State(), dsBrowse);
  EXPECT_EQ(Nev(items), "Módosított");

  // Its own confirmation on: No keeps the record; then the dataset's own question.
  int datasetQuestions = 0;
  items.BeforeDelete = [&](TDataSet&) { ++datasetQuestions; };
  GuiTest::ExpectMessage("Megerősítés:", "Törli a rekordot ?", mrNo);
  form.Press("nbDelete");
  EXPECT_EQ(datasetQuestions, 0);
  GuiTest::ExpectMessage("Megerősítés:", "Törli a rekordot ?", mrYes);
  form.Press("nbDelete");
  EXPECT_EQ(datasetQuestions, 1);
  EXPECT_EQ(RowCount(items), 2);
  nav->SetConfirmDelete(false);
  form.Press("nbDelete"); // at once
  EXPECT_EQ(RowCount(items), 1);
}

// A grid of 30 items showing 8 lines: NEV, DB, AR, AKTIV.
class TGridSetup {
public:
  TGridSetup(TDataAwareHost& host, TDataSource& source) {
    Grid = host.Add<TDBGrid>("DBGrid1");
    Grid->AddColumn({"NEV", "Név", 110});
    Grid->AddColumn({"DB", "Darab", 60, Qt::AlignRight, Qt::AlignRight, Colors::InfoBk});
    Grid->AddColumn({"AR", "Ár", 60, Qt::AlignRight, Qt::AlignRight, Colors::MoneyGreen});
    Grid->AddColumn({"AKTIV", "Aktív", 50, Qt::AlignHCenter, Qt::AlignHCenter});
    const int line = Grid->verticalHeader()->defaultSectionSize();
    Grid->setFixedHeight(Grid->horizontalHeader()->height() + 8 * line + 2 * Grid->frameWidth() +
                         Grid->horizontalScrollBar()->sizeHint().height());
    Grid->SetDataSource(&source);
  }
  TDBGrid* Grid;
};

TEST_F(DATA_AWARE_FIXTURE, GridShowsAWindowFollowsAndMovesTheCurrentRecord) {
  TDataSet& items = Items(30);
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  const int lines = grid->VisibleRowCount();
  ASSERT_GE(lines, 6);
  EXPECT_EQ(grid->Model().rowCount(), lines);
  EXPECT_EQ(grid->Model().index(0, 0).data().toString(), "Tétel 1");
  EXPECT_EQ(grid->Model().index(1, 1).data().toString(), "2");
  EXPECT_EQ(grid->Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Darab");
  EXPECT_TRUE(grid->Model().headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(grid->Model().headerData(0, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
            Colors::Navy);
  EXPECT_EQ(grid->Model().index(0, 1).data(Qt::BackgroundRole).value<QColor>(), Colors::InfoBk);

  int scrolls = 0;
  items.AfterScroll = [&](TDataSet&) { ++scrolls; };
  grid->grab(); // painting moves nothing
  EXPECT_EQ(scrolls, 0);

  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellCenter(4, 0));
  EXPECT_EQ(Nev(items), "Tétel 5");
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(grid->currentIndex().row(), 4);
  EXPECT_EQ(grid->Model().Indicator(4), riCurrent);
  { // the indicator shows at the current row only
    const QImage header = grid->verticalHeader()->grab().toImage();
    const int line = grid->verticalHeader()->defaultSectionSize();
    auto dark = [&](int row) {
      int n = 0;
      for (int y = row * line; y < (row + 1) * line; ++y)
        for (int x = 0; x < header.width(); ++x)
          if (qGray(header.pixel(x, y)) < 80) ++n;
      return n;
    };
    EXPECT_GT(dark(4), 0);
    EXPECT_EQ(dark(3), 0);
  }

  int doubleClicks = 0;
  QObject::connect(grid, &TDBGrid::DblClick, [&] { ++doubleClicks; });
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellCenter(4, 1));
  EXPECT_EQ(doubleClicks, 1);
  EXPECT_EQ(scrolls, 1);

  // More lines fetch more records, still without moving the cursor.
  grid->setFixedHeight(grid->height() + 3 * grid->verticalHeader()->defaultSectionSize());
  Settle();
  EXPECT_EQ(grid->Model().rowCount(), lines + 3);
  EXPECT_EQ(grid->Model().index(lines + 2, 0).data().toString(),
            QString::fromStdString("Tétel " + std::to_string(lines + 3)));
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(Nev(items), "Tétel 5");

  ASSERT_TRUE(items.Locate("NEV", Variant("Tétel 8"), 0));
  EXPECT_EQ(grid->CurrentRow(), grid->currentIndex().row());
  EXPECT_EQ(grid->Model().index(grid->CurrentRow(), 0).data().toString(), "Tétel 8");

  grid->setFocus();
  form.Key("DBGrid1", Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Nev(items), "Tétel 30");
  EXPECT_EQ(grid->Model().index(grid->CurrentRow(), 0).data().toString(), "Tétel 30");
  EXPECT_EQ(grid->CurrentRow(), lines + 2);
  form.Key("DBGrid1", Qt::Key_PageUp);
  EXPECT_EQ(Nev(items), "Tétel " + std::to_string(30 - lines - 3));
  form.Key("DBGrid1", Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(Nev(items), "Tétel 1");
  EXPECT_EQ(grid->CurrentRow(), 0);
  form.Key("DBGrid1", Qt::Key_Down);
  EXPECT_EQ(Nev(items), "Tétel 2");

  // A filter change reloads the window.
  items.SetOnFilterRecord(
      [](TDataSet& ds, bool& accept) { accept = ds.FieldByName("DB")->AsInteger() > 20; });
  items.SetFiltered(true);
  EXPECT_EQ(grid->Model().index(0, 0).data().toString(), "Tétel 21");
  EXPECT_EQ(grid->Model().rowCount(), 10);
  EXPECT_EQ(RecordCountCalls(), 0);
}

// The scroll bar's handle: at the top, between or at the bottom of a table longer than the
// window; records that all fit leave nothing to scroll, wherever the current one is.
TEST_F(DATA_AWARE_FIXTURE, GridScrollHandleShowsWhereTheWindowStands) {
  TDataSet& items = Items(1);
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  const QScrollBar& bar = *grid->verticalScrollBar();
  EXPECT_EQ(bar.maximum(), bar.minimum()) << "one row: nothing to scroll";
  ASSERT_TRUE(items.Locate("NEV", Variant("Tétel 1"), 0));
  items.Refresh();
  Settle();
  EXPECT_EQ(bar.maximum(), bar.minimum());
}

TEST_F(DATA_AWARE_FIXTURE, GridScrollHandleFollowsALongTable) {
  Items(30);
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  const QScrollBar& bar = *grid->verticalScrollBar();
  EXPECT_GT(bar.maximum(), bar.minimum());
  EXPECT_EQ(bar.value(), bar.minimum()) << "at the first record";
  grid->setFocus();
  form.Key("DBGrid1", Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar.value(), bar.maximum()) << "at the last record";
}

// Amounts read alike everywhere: the price (a floating-point field) and the right-aligned
// quantity show their thousands grouped by a blank and a decimal comma.
TEST_F(DATA_AWARE_FIXTURE, GridShowsAmountsGroupedWithADecimalComma) {
  TDataSet& items = Items(2);
  items.Edit();
  items.FieldByName("DB")->SetAsInteger(12345);
  items.FieldByName("AR")->SetAsFloat(105588000);
  items.Post();
  items.Next();
  items.Edit();
  items.FieldByName("AR")->SetAsFloat(1234.5);
  items.Post();
  items.First();
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  const TDataSetModel& model = grid->Model();
  EXPECT_EQ(model.index(0, 1).data().toString(), "12 345");
  EXPECT_EQ(model.index(0, 2).data().toString(), "105 588 000");
  EXPECT_EQ(model.index(1, 2).data().toString(), "1 234,5");
  EXPECT_EQ(model.index(1, 0).data().toString(), "Tétel 2");

  // Columns given no alignment put numbers at the right and texts at the left; a given
  // alignment holds.
  auto* plain = Host.Add<TDBGrid>("DBGrid2");
  plain->AddColumn({"NEV", "Név", 110});
  plain->AddColumn({"DB", "Darab", 60});
  plain->AddColumn({"AR", "Ár", 60});
  plain->AddColumn({"AR", "Ár", 60, Qt::AlignHCenter, Qt::AlignHCenter});
  plain->SetDataSource(&ItemsSource);
  Settle();
  const auto alignment = [&](int column) {
    return plain->Model().index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
           Qt::AlignHorizontal_Mask;
  };
  EXPECT_EQ(alignment(0), Qt::AlignLeft);
  EXPECT_EQ(alignment(1), Qt::AlignRight);
  EXPECT_EQ(alignment(2), Qt::AlignRight);
  EXPECT_EQ(alignment(3), Qt::AlignHCenter);
  EXPECT_EQ(plain->Model().index(0, 2).data().toString(), "105 588 000");
  // A number that is no amount stays plain at the right (a serial number, a count).
  EXPECT_EQ(plain->Model().index(0, 1).data().toString(), "12345");
}

TEST_F(DATA_AWARE_FIXTURE, GridPopupHidesAndShowsColumnsAcrossSeparators) {
  Items(5);
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  TColumnPopup popup(*grid, {"Név", "-", "Darab", "Egységár", "-", ""});
  EXPECT_EQ(popup.actions().size(), 6);
  EXPECT_EQ(popup.Item(5)->text(), "Aktív"); // an empty caption takes the column's title
  EXPECT_TRUE(popup.Item(1)->isSeparator());
  popup.Item(2)->trigger(); // "Darab": the second column
  EXPECT_FALSE(popup.Item(2)->isChecked());
  EXPECT_TRUE(grid->isColumnHidden(1));
  EXPECT_FALSE(grid->isColumnHidden(2));
  popup.Item(3)->trigger();
  EXPECT_TRUE(grid->isColumnHidden(2));
  popup.Item(2)->trigger();
  EXPECT_FALSE(grid->isColumnHidden(1));
  EXPECT_TRUE(grid->ColumnVisible(1));
  // The hidden column stays hidden when the dataset reopens.
  ItemsSource.DataSet()->Close();
  ItemsSource.DataSet()->Open();
  EXPECT_TRUE(grid->isColumnHidden(2));
}

TEST_F(DATA_AWARE_FIXTURE, EditableGridPostsATypedCellAndAReadOnlyGridRefusesTyping) {
  TDataSet& items = Items(5);
  TDBGrid* grid = TGridSetup(Host, ItemsSource).Grid;
  FormDriver form(Host);
  form.Show();
  Settle();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellCenter(2, 0));
  EXPECT_EQ(Nev(items), "Tétel 3");
  ASSERT_EQ(form.FocusedName(), "DBGrid1");
  form.TypeToFocused("Ú");
  ASSERT_NE(form.FocusedName(), "DBGrid1"); // the cell's editor took the key
  form.TypeToFocused("j");
  form.KeyToFocused(Qt::Key_Return);
  Settle(); // the cell closes once Enter was handled
  EXPECT_EQ(items.State(), dsEdit);
  EXPECT_EQ(grid->Model().Indicator(2), riEdit);
  grid->setFocus();
  form.Key("DBGrid1", Qt::Key_Down); // leaving the row posts it
  EXPECT_EQ(items.State(), dsBrowse);
  ASSERT_TRUE(items.Locate("NEV", Variant("Új"), 0));
  EXPECT_EQ(items.FieldByName("DB")->AsInteger(), 3);

  grid->SetReadOnly(true);
  items.First();
  grid->setFocus();
  form.TypeToFocused("Z");
  form.KeyToFocused(Qt::Key_Return);
  EXPECT_EQ(items.State(), dsBrowse);
  EXPECT_EQ(Nev(items), "Tétel 1");
  EXPECT_FALSE(grid->Model().flags(grid->Model().index(0, 0)) & Qt::ItemIsEditable);
}
