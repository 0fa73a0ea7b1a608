/*
 * Drives the register search forms through their real windows and checks what the user sees and
 * where the shared table ends up. Helper tables spell out the expected captions, columns and
 * colours, while the specs under test come from SearchMembers() and TForm195::Member(). Registers
 * are seeded first and the forms registered next. A script is then queued for the modal window
 * before Forms::ShowModal opens it. Form and test work on the same DataModule table, so its index
 * and current record are the state most checks read, during the showing and after it.
 */
#include "AppFormFixture.h"
#include "DbControls.h"
#include "DbGrid.h"
#include "DbNavigator.h"
#include "FormDriver.h"
#include "Schema.h"
#include "SearchMembers.h"
#include "SortOrderMembers.h"
#include "Unit195.h"

#include <QLineEdit>
#include <QSet>
#include <QTest>

namespace {

// A stand-in for a register's record view: it notes the key the shared table stands on.
class TRecordViewDouble : public TOrmForm {
public:
  // The double keeps no state of its own. Scripts read the key from the shared table while it is
  // open. One type stands for all the views, so a single OnModal<TRecordViewDouble> serves
  // whichever id a form opens.
  TRecordViewDouble() : TOrmForm("Record view") {}
};

// Several members search the same register and so name the same record view. The set lets each id
// through once, so no view is added twice.
void RegisterRecordViews() {
  QSet<QString> done;
  for (const TSearchMember& member : SearchMembers()) {
    const std::string_view id = member.Spec.Register->RecordView;
    if (done.contains(QString::fromUtf8(id.data(), qsizetype(id.size())))) continue;
    done.insert(QString::fromUtf8(id.data(), qsizetype(id.size())));
    Forms::Detail::Add(id, typeid(TRecordViewDouble), std::make_unique<TRecordViewDouble>());
  }
}

// The kind decides which values a key column is seeded with and what may be typed into the search:
// letters go into text and date searches, but a numeric key reports them.
enum class TKeyKind { Text, Date, Number };

// The key values every register is seeded with, smallest first, and what typing finds.
struct TKeyValues {
  // Exactly three values in ascending order: SeedRegisters takes indexes modulo 3, and the tests
  // read element 0 as the first record and element 2 as the last.
  std::vector<Variant> Values;
  // Must sort after the first value and not after the second. "2015.0", for example, lies between
  // 2014.11.30 and 2015.03.01, so the nearest record from there on is the middle one.
  QString Probe;         // typed: finds the middle value
  // No key is equal or greater, so this covers a search that runs past the end, where the form is
  // expected to stand on the last record.
  QString AboveEveryKey; // typed: finds the last record
};

// A column not named here counts as text. The list serves key columns and is not a full list of
// dates: TKELT, for instance, would come out as Text. A new date or number key has to be added
// here, or it is seeded with names.
TKeyKind KindOf(std::string_view column) {
  for (std::string_view date :
       {"SZLAKELET", "KELT", "BESZKELT", "HVETKELT", "FELHKELT", "KISKELT", "ERKDAT"})
    if (column == date) return TKeyKind::Date;
  return column == "SORSZ" ? TKeyKind::Number : TKeyKind::Text;
}

// The sets are function statics, so the returned reference stays valid and callers may keep it for
// a whole test.
const TKeyValues& ValuesOf(TKeyKind kind) {
  static const TKeyValues text{{"Alfa", "Béta", "Delta"}, "Bé", "Zz"};
  static const TKeyValues date{{"2014.11.30", "2015.03.01", "2016.07.15"}, "2015.0", "2017"};
  static const TKeyValues number{{5, 12, 40}, "12", "99"};
  return kind == TKeyKind::Date ? date : kind == TKeyKind::Number ? number : text;
}

// When a spec gives no key column, its index name doubles as the column name. Seeding, the
// expected columns and CurrentKey all go through here, so they agree on which field is the key.
std::string KeyColumn(const TSearchSpec& spec) {
  return std::string(spec.KeyColumn.empty() ? spec.Index : spec.KeyColumn);
}

// Three rows in every searched register; each key column gets the three values in a turn
// of its own, so that every index orders the rows differently.
void SeedRegisters(const std::function<void(const std::string&, const std::vector<std::string>&,
                                            const std::vector<std::vector<Variant>>&)>& seed) {
  // Grouped by table because several members share one: the key columns of all its members are
  // collected first, and the table is then seeded once with complete rows.
  std::map<std::string, std::vector<std::string>> keys;
  for (const TSearchMember& member : SearchMembers()) {
    auto& columns = keys[std::string(member.Spec.Register->ShortName)];
    // Two members may search by the same column. Listing it twice would give the table a duplicate
    // column and shift the turns of those after it.
    if (std::find(columns.begin(), columns.end(), KeyColumn(member.Spec)) == columns.end())
      columns.push_back(KeyColumn(member.Spec));
  }
  for (const auto& [table, columns] : keys) {
    std::vector<std::vector<Variant>> rows(3);
    // The column's position shifts its values. Column 0 gets values 0, 1, 2 down the rows and
    // column 1 gets 1, 2, 0, so row 0 is first by column 0 but second by column 1. A form left on
    // the wrong index would then stand on another record.
    for (size_t row = 0; row < 3; ++row)
      for (size_t c = 0; c < columns.size(); ++c)
        rows[row].push_back(ValuesOf(KindOf(columns[c])).Values[(row + c) % 3]);
    seed(table, columns, rows);
  }
}

// Another index of the member's table, standing for an order a sort-order window chose.
std::string OtherIndex(const TSearchSpec& spec) {
  // The result is used without a check, so the register's short name must be in the schema.
  const Schema::TTable* table = Schema::FindByShortName(spec.Register->ShortName);
  for (const Schema::TIndex& index : table->Indexes)
    if (index.Name != spec.Index) return index.Name;
  // Reached when the table has no index but the member's own. The empty name then stands for the
  // earlier order.
  return {};
}

// The window captions of the program's form list, the grid columns in order.
struct TExpectedMember {
  const char* Caption;
  const char* Columns; // "*": the key column, then the register's list without it
};

// Keyed by form id and read with at(), so a member without an entry throws instead of passing
// unchecked. Columns has three forms: "*", one field followed by " +", or the full list of fields
// in order. ExpectedColumns expands them.
const std::map<std::string_view, TExpectedMember>& ExpectedMembers() {
  static const std::map<std::string_view, TExpectedMember> expected = {
      {"TForm59", {"Partner adatok keresése /név alapján/:", "*"}},
      {"TForm60", {"Bejövő számla adatok keresése /számla szám alapján/:", "*"}},
      {"TForm61", {"Bejövő számla adatok keresése /szállító alapján/:", "*"}},
      {"TForm62", {"Bejövő számla adatok keresése /rendelés szám alapján/:", "RENDSZAM +"}},
      {"TForm63", {"Bejövő számla adatok keresése /szállítólevél szám alapján/:", "SZLEVSZ +"}},
      {"TForm64", {"Kimenő számla adatok keresése /számla szám alapján/:", "*"}},
      {"TForm65", {"Kimenő számla adatok keresése /vevő alapján/:", "*"}},
      {"TForm66", {"Kimenő számla adatok keresése /rendelés szám alapján/:", "RENDSZAM +"}},
      {"TForm67", {"Kimenő számla adatok keresése /szállítólevél szám alapján/:", "SZLEVSZ +"}},
      {"TForm68", {"Vevőkkel szembeni követelések keresése /számla szám alapján/:", "*"}},
      {"TForm69", {"Vevőkkel szembeni követelések keresése /számla kelte alapján/:", "*"}},
      {"TForm70", {"Vevőkkel szembeni követelések keresése /vevő alapján/:", "*"}},
      {"TForm71", {"Szállítókkal szembeni tartozások keresése /számla szám alapján/:", "*"}},
      {"TForm72", {"Szállítókkal szembeni tartozások keresése /számla kelte alapján/:", "*"}},
      {"TForm73",
       {"Szállítókkal szembeni tartozások keresése /szállító alapján/:",
        "SZALL SZLAKELET SZLASZ FIZHI FIZMOD SUMBR SUMAFA SUMKIEGY MEGFIZ KIEGY"}},
      {"TForm74", {"Alvállalkozói teljesítmények keresése /számla szám alapján/:", "*"}},
      {"TForm75",
       {"Alvállalkozói teljesítmények keresése /számla kelte alapján/:",
        "SZLAKELET SZLASZ PARTNER SUMBR SUMAFA SUMKIEGY MEGFIZ KIEGY"}},
      {"TForm76",
       {"Alvállalkozói teljesítmények keresése /partner alapján/:",
        "PARTNER SZLASZ SZLAKELET SZERZSZAM SUMBR SUMAFA SUMKIEGY MEGFIZ KIEGY"}},
      {"TForm77",
       {"Alvállalkozói teljesítmények keresése /szerződés szám alapján/:",
        "SZERZSZAM SZLASZ SZLAKELET PARTNER SUMBR SUMAFA SUMKIEGY MEGFIZ KIEGY"}},
      {"TForm78", {"Egyéb követelések - kötelezettségek keresése /bizonylatszám alapján/:", "*"}},
      {"TForm79", {"Egyéb követelések - kötelezettségek keresése /megnevezés alapján/:", "*"}},
      {"TForm80",
       {"Egyéb követelések - kötelezettségek keresése /címzett - kedvezményezett alapján/:", "*"}},
      {"TForm81",
       {"Egyéb követelések - kötelezettségek keresése /dátum alapján/:",
        "KELT BIZONYLAT MEGNEV CIMZ_KEDV_NEV KOVKOT ERTEK SUMKIEGY MEGFIZ KIEGY"}},
      {"TForm82", {"Szigorú számadású nyomtatványok keresése /sorszám alapján/:", "*"}},
      {"TForm83", {"Szigorú számadású nyomtatványok keresése /nyomtatvány neve alapján/:", "*"}},
      {"TForm84",
       {"Szigorú számadású nyomtatványok keresése /nyomtatvány számjele alapján/:", "*"}},
      {"TForm85", {"Szigorú számadású nyomtatványok keresése /beszerzés kelte alapján/:", "*"}},
      {"TForm86",
       {"Szigorú számadású nyomtatványok keresése /használatba vétel kelte alapján/:", "*"}},
      {"TForm87", {"Szigorú számadású nyomtatványok keresése /felhasználás kelte alapján/:", "*"}},
      {"TForm88", {"Szigorú számadású nyomtatványok keresése /kiselejtezés kelte alapján/:", "*"}},
      {"TForm89", {"Iktatás adatok keresése /iktatószám alapján/:", "*"}},
      {"TForm90", {"Iktatás adatok keresése /keresőszó alapján/:", "*"}},
      {"TForm91", {"Iktatás adatok keresése /cím alapján/:", "*"}},
      {"TForm92", {"Iktatás adatok keresése /tárgy alapján/:", "*"}},
      {"TForm93", {"Iktatás adatok keresése /érkezés dátuma alapján/:", "*"}},
      {"TForm94", {"Iktatás adatok keresése /előzmény alapján/:", "*"}},
  };
  return expected;
}

// A grid column as the user sees it.
struct TShownColumn {
  QString Field, Title;
  int Width = 0;
  bool Centred = false;
};

// "FIELD Title width" items joined by ";", a "c" after the width where the text and the
// title are centred.
std::vector<TShownColumn> ShownColumns(const QString& list) {
  std::vector<TShownColumn> columns;
  for (const QString& item : list.split(';')) {
    // Trimming drops the blank after each ";". Left in, it would make the first word empty and the
    // field name would be lost.
    QStringList words = item.trimmed().split(' ');
    TShownColumn column;
    column.Field = words.takeFirst();
    QString width = words.takeLast();
    column.Centred = width.endsWith('c');
    if (column.Centred) width.chop(1);
    column.Width = width.toInt();
    column.Title = words.join(' ');
    columns.push_back(column);
  }
  return columns;
}

// The registers' base columns in base order.
const std::map<std::string_view, std::vector<TShownColumn>>& RegisterColumns() {
  // The two invoice registers differ only in the partner column, as do the two claim registers. %1
  // marks its place and arg() fills in the field and title, while the width stays in the template.
  const QString invoice = "SZLASZ Számla szám 130; %1 200; SZLAKELET Számla kelte 80c; "
                          "TKELET Telj. kelte 80c; FIZHI Fiz.-i határidő 85c; "
                          "FIZMOD Fizetés módja 150; SUMNETT Nettó összesen 100c; "
                          "SUMAFA ÁFA összesen 100c; SUMBR Bruttó összesen 100c";
  const QString claim = "SZLASZ Számla szám 120; %1 220; SZLAKELET Számla kelte 80c; "
                        "FIZHI Fiz.-i határidő 80c; FIZMOD Fizetési mód 140; "
                        "SUMBR Bruttó össz. 80c; SUMAFA ÁFA összesen 80c; "
                        "SUMKIEGY Kiegyenlítve 80c; MEGFIZ Még fizetendő 90c; KIEGY Fizetve 90c";
  static const std::map<std::string_view, std::vector<TShownColumn>> columns = {
      {"Partner",
       ShownColumns("NEV Név 245; TIP Típus 80c; ADOSZ Adószám 90c; IRSZAM Irányító szám 85c; "
                    "TELEP Település 240; UTCA Utca 135; HAZSZ Ház szám 65c; EMAIL E-mail 160; "
                    "WWW Internet cím 228")},
      {"In_Szamla", ShownColumns(invoice.arg("SZALL Szállító"))},
      {"Out_Szamla", ShownColumns(invoice.arg("VEVO Vevő"))},
      {"Vev_sz_k", ShownColumns(claim.arg("VEVO Vevő"))},
      {"Szall_sz_t", ShownColumns(claim.arg("SZALL Szállító"))},
      {"Alv_telj",
       ShownColumns("SZLASZ Számla szám 120; PARTNER Partner 220; SZERZSZAM Szerződés szám 200; "
                    "SZLAKELET Számla kelte 90c; SUMBR Bruttó össz. 80c; SUMAFA ÁFA összesen 80c; "
                    "SUMKIEGY Kiegyenlítve 80c; MEGFIZ Még fizetendő 90c; KIEGY Fizetve 90c")},
      {"Egy_Kov_Kot",
       ShownColumns("BIZONYLAT Bizonylat szám 120; MEGNEV Megnevezés 240; KOVKOT Köv. / Köt. 70c; "
                    "CIMZ_KEDV_NEV Címzett / kedvezményezett 220; KELT Kelt 90c; ERTEK Érték 80c; "
                    "SUMKIEGY Kiegyenlítve 80c; MEGFIZ Még fizetendő 90c; KIEGY Fizetve 90c")},
      {"Szig_sz_ny",
       ShownColumns("SORSZ Sorszám 90c; NY_NEV Nyomtatvány neve 240; NY_SZAMJEL Számjel 150; "
                    "NY_SORSZ_TOL Sorsz. - tól 120c; NY_SORSZ_IG Sorsz. - ig 120c; "
                    "BESZKELT Besz. kelt 90c; BESZBIZSZ Beszerzési bizonylat 170; "
                    "HVETKELT Haszn. vét. 90c; FELHKELT Felh. kelte 90c; KISKELT Kis. kelte 90c; "
                    "STORNVA Sztornózva 70c")},
      {"Iktatas",
       ShownColumns("ISZ Iktató szám 120c; TIP Típus 150; CIM Cím 300; TARGY Tárgy 300; "
                    "KSZO Keresőszó 150; PARTNER Partner 220; IRANY Irány 120; "
                    "ERKDAT Érkezés dátuma 100c; ERKMOD Érkezés módja 140; KMEG Kapja még 220; "
                    "ELOZMENY Előirat 150; TOVMOD Továbbítás módja 150; TOVDAT Tov. dátuma 90c; "
                    "DOSSZ Dosszié 80c; STORNO Sztornózva 80c")},
  };
  return columns;
}

// Turns a member's pattern into full columns, taking titles and widths from the register's base
// list so that they are written down once.
std::vector<TShownColumn> ExpectedColumns(const TSearchSpec& spec) {
  const QString pattern = QString::fromUtf8(ExpectedMembers().at(spec.FormId).Columns);
  const std::vector<TShownColumn>& base = RegisterColumns().at(spec.Register->ShortName);
  auto column = [&](const QString& field) {
    for (const TShownColumn& c : base)
      if (c.Field == field) return c;
    // A field missing from the base list marks the test as failed but still returns a placeholder,
    // so the remaining columns are compared too.
    ADD_FAILURE() << "no base column " << field.toStdString();
    return TShownColumn{field, {}, 0, false};
  };
  std::vector<TShownColumn> columns;
  if (pattern == "*") {
    // The key moves to the front and is skipped in the loop, so it appears once. For SZALL in
    // In_Szamla the order becomes SZALL, SZLASZ, SZLAKELET and so on.
    const QString key = QString::fromStdString(KeyColumn(spec));
    columns.push_back(column(key));
    for (const TShownColumn& c : base)
      if (c.Field != key) columns.push_back(c);
  } else if (pattern.endsWith(" +")) {
    columns = ShownColumns("RENDSZAM Rendelés szám 120; SZLEVSZ Szállítólevél szám 120");
    // chopped(2) removes " +", so "SZLEVSZ +" keeps only the SZLEVSZ column. It goes before the
    // complete base list, in which neither of these two fields occurs.
    std::erase_if(columns, [&](const TShownColumn& c) { return c.Field != pattern.chopped(2); });
    columns.insert(columns.end(), base.begin(), base.end());
  } else {
    // The performance searches by date, partner and contract show two narrower columns.
    const bool narrower =
        spec.FormId == "TForm75" || spec.FormId == "TForm76" || spec.FormId == "TForm77";
    for (const QString& field : pattern.split(' ')) {
      columns.push_back(column(field));
      // The base widths are 90 for SZLAKELET and 200 for SZERZSZAM. The change is made on the copy
      // just added, so the shared base list stays as it is for other members.
      if (narrower && field == "SZLAKELET") columns.back().Width = 80;
      if (narrower && field == "SZERZSZAM") columns.back().Width = 140;
    }
  }
  return columns;
}

// Where a grid shows a column of another colour than the grid's own.
QColor ExpectedColour(const TSearchSpec& spec, const std::string& field) {
  // Tested first, so the key colour wins over the amount colours below.
  if (field == KeyColumn(spec)) return Colors::InfoBk;
  const std::string_view table = spec.Register->ShortName;
  const bool claims = table == "Vev_sz_k" || table == "Szall_sz_t" || table == "Alv_telj";
  if (field == "MEGFIZ" && (claims || table == "Egy_Kov_Kot")) return Colors::MoneyGreen;
  if ((field == "SUMBR" && claims) || (field == "ERTEK" && table == "Egy_Kov_Kot"))
    return Colors::SkyBlue;
  // An invalid QColor means the column has no colour of its own. SUMBR in In_Szamla ends here,
  // while the same field in Vev_sz_k is sky blue.
  return QColor();
}

} // namespace

class SearchFormTest : public AppFormFixture {
protected:
  TQvlTable& TableOf(const TSearchSpec& spec) {
    return *DataModule->TableByShortName(spec.Register->ShortName);
  }
  // Reads the shared table and not the form, so it works equally while a form is open and after it
  // has closed.
  std::string CurrentKey(const TSearchSpec& spec) {
    return TableOf(spec).FieldByName(KeyColumn(spec))->AsString();
  }
  // Brings seeded values to the form CurrentKey returns, so that a numeric key such as 12 compares
  // as text like the others.
  static std::string Text(const Variant& value) { return value.AsString(); }

  // Shows the member modally and runs script inside, then closes it by "Befejezés" or by
  // the close box.
  void ShowMember(const TSearchMember& member, bool closeBox,
                  const std::function<void(TSearchForm&, FormDriver&)>& script) {
    // The handler has to be in place before ShowModal, which does not return until the form
    // closes. The closing step after the script is what lets it return, so a script must not close
    // the form itself.
    GuiTest::OnModal<TSearchForm>([&](TSearchForm& form) {
      FormDriver driver(form);
      script(form, driver);
      if (closeBox)
        form.close();
      else
        driver.Press("BitBtn1");
    });
    Forms::ShowModal(member.Spec.FormId);
  }
};

// Each member is shown twice. The first showing starts from a foreign index, checks the layout and
// searches; the second checks that the form starts afresh. After both, the table must be back on
// the foreign index.
TEST_F(SearchFormTest, EveryMemberSearchesItsRegisterByItsKeyAndGivesTheOrderBack) {
  SeedRegisters([this](auto&&... args) { Seed(args...); });
  RegisterRecordViews();
  // Stops the test if the two lists differ in length. The loop runs over the members alone, so an
  // expected entry without a member would otherwise go unnoticed.
  ASSERT_EQ(SearchMembers().size(), ExpectedMembers().size());
  for (const TSearchMember& member : SearchMembers()) {
    const TSearchSpec& spec = member.Spec;
    SCOPED_TRACE(std::string(spec.FormId));
    // Registers the form under its id, which ShowModal needs. Not to be confused with
    // Spec.Register, which describes the data table.
    member.Register();
    TQvlTable& table = TableOf(spec);
    const std::string before = OtherIndex(spec);
    // Members sharing a table run one after another, so the order is set anew each time. Starting
    // on an index other than the member's own makes both the switch and the giving back visible.
    table.SetIndexName(before);
    const TKeyValues& values = ValuesOf(KindOf(KeyColumn(spec)));

    ShowMember(member, false, [&](TSearchForm& form, FormDriver& driver) {
      EXPECT_EQ(form.windowTitle(), QString::fromUtf8(ExpectedMembers().at(spec.FormId).Caption));
      EXPECT_EQ(form.size(), QSize(640, 399));
      EXPECT_EQ(driver.Label("Label1"), QString::fromUtf8(spec.Label1));
      EXPECT_EQ(driver.Label("Label2"), SearchCountCaption(spec));
      EXPECT_EQ(driver.Label("Label3"), "3");
      EXPECT_EQ(driver.Find<QLineEdit>("Edit1").maxLength(), spec.MaxLength);
      EXPECT_EQ(table.IndexName(), spec.Index);
      EXPECT_EQ(CurrentKey(spec), Text(values.Values[0]));

      const TDBGrid& grid = driver.Find<TDBGrid>("DBGrid1");
      const std::vector<TShownColumn> expected = ExpectedColumns(spec);
      QStringList fields, expectedFields;
      for (const TShownColumn& c : expected)
        expectedFields << c.Field;
      for (int i = 0; i < grid.ColumnCount(); ++i) {
        const TColumn& column = grid.Column(i);
        fields << QString::fromStdString(column.FieldName);
        EXPECT_EQ(column.Color, ExpectedColour(spec, column.FieldName)) << column.FieldName;
        // Surplus columns are not compared one by one, which would read past the expected list.
        // They still fail the test through the comparison of field names below.
        if (size_t(i) >= expected.size()) continue;
        const TShownColumn& shown = expected[size_t(i)];
        const Qt::Alignment alignment = shown.Centred ? Qt::AlignHCenter : Qt::AlignLeft;
        EXPECT_EQ(column.Title, shown.Title) << column.FieldName;
        EXPECT_EQ(column.Width, shown.Width) << column.FieldName;
        EXPECT_EQ(column.Alignment, alignment) << column.FieldName;
        EXPECT_EQ(column.TitleAlignment, alignment) << column.FieldName;
      }
      EXPECT_EQ(fields, expectedFields);
      EXPECT_TRUE(grid.ReadOnly());

      driver.Type("Edit1", values.Probe);
      EXPECT_EQ(CurrentKey(spec), Text(values.Values[1]));
      // Queued before the double click that opens the view. The key is checked inside it because
      // the view works on the same table and must find the searched record current.
      GuiTest::OnModal<TRecordViewDouble>([&](TRecordViewDouble& view) {
        EXPECT_EQ(CurrentKey(spec), Text(values.Values[1]));
        view.Close();
      });
      QTest::mouseDClick(const_cast<TDBGrid&>(grid).viewport(), Qt::LeftButton, {},
                         grid.CellCenter(grid.CurrentRow(), 0));
      // Typing adds to what the edit holds, so without clearing, the probe would stay in front of
      // the new text.
      driver.Find<QLineEdit>("Edit1").clear();
      driver.Type("Edit1", values.AboveEveryKey);
      EXPECT_EQ(CurrentKey(spec), Text(values.Values[2]));
      // The edit already holds "Zz", so MaxLength more letters exceed the limit and the surplus
      // must be dropped. Numeric keys are left out because a letter there brings up the error
      // message.
      if (KindOf(KeyColumn(spec)) != TKeyKind::Number) {
        driver.Type("Edit1", QString(spec.MaxLength, 'z'));
        EXPECT_EQ(driver.Text("Edit1").size(), spec.MaxLength);
      }
    });
    // The order is given back without moving the table: the index is the earlier one, yet the
    // record found last is still current.
    EXPECT_EQ(table.IndexName(), before);
    EXPECT_EQ(CurrentKey(spec), Text(values.Values[2])) << "the found record stays current";

    // The edit still holds the last text: the next showing empties it and starts at the
    // first key; the close box gives the order back as "Befejezés" does.
    ShowMember(member, true, [&](TSearchForm&, FormDriver& driver) {
      EXPECT_EQ(driver.Text("Edit1"), "");
      EXPECT_EQ(CurrentKey(spec), Text(values.Values[0]));
    });
    EXPECT_EQ(table.IndexName(), before);
  }
}

// The texts of the registers that are not the member's own parameters.
TEST_F(SearchFormTest, RegisterTextsAndTheNarrowerColumnsOfThePerformanceSearches) {
  struct TCase {
    // A position in SearchMembers(), whose first entry is TForm59: 73 - 59 = 14 picks TForm73. The
    // sums hold only while the members stay in form number order without gaps.
    size_t Member; // from TForm59
    const char* CountCaption;
    const char* ErrorTitle;
    const char* Field;
    int Width;
    bool Centred;
  };
  // Covers the registers' texts and, for the performance searches, both sides of the width rule:
  // SZLAKELET is 90 wide in TForm74 but 80 in TForm75. Texts are compared exactly, including the
  // case of the first letter.
  const TCase cases[] = {
      {60 - 59, "Tárolt számlák száma", "Számla keresés:", "SZLASZ", 130, false},
      {62 - 59, "Tárolt számlák száma", "Számla keresés:", "RENDSZAM", 120, false},
      {73 - 59, "Tárolt tartozások száma", "Követelés keresés:", "SZALL", 220, false},
      {74 - 59, "Tárolt teljesítmények sz.", "Alvállalkozói teljesítmény keresés:", "SZLAKELET", 90,
       true},
      {75 - 59, "Tárolt tartozások száma", "alvállalkozói teljesítmény keresés:", "SZLAKELET", 80,
       true},
      {76 - 59, "Tárolt tartozások száma", "alvállalkozói teljesítmény keresés:", "SZERZSZAM", 140,
       false},
      {77 - 59, "Tárolt tartozások száma", "Alvállalkozói teljesítmény keresés:", "SZERZSZAM", 140,
       false},
      {78 - 59, "Tárolt köv. - köt.-ek sz.", "Követelés / kötelezettség keresés:", "BIZONYLAT", 120,
       false},
      {82 - 59, "Tárolt nyomtatványok sz.", "Nyomtatvány keresés:", "SORSZ", 90, true},
      {93 - 59, "Tárolt iktatások száma", "Iktatás keresés:", "ERKDAT", 100, true},
  };
  for (const TCase& test : cases) {
    const TSearchSpec& spec = SearchMembers().at(test.Member).Spec;
    SCOPED_TRACE(std::string(spec.FormId));
    EXPECT_EQ(SearchCountCaption(spec), QString::fromUtf8(test.CountCaption));
    EXPECT_EQ(SearchErrorTitle(spec), QString::fromUtf8(test.ErrorTitle));
    // Without this flag a column missing from the list would skip the checks in the loop and the
    // case would pass.
    bool found = false;
    for (const TColumn& column : SearchColumns(spec))
      if (column.FieldName == test.Field) {
        found = true;
        EXPECT_EQ(column.Width, test.Width);
        EXPECT_EQ(column.Alignment, test.Centred ? Qt::AlignHCenter : Qt::AlignLeft);
      }
    EXPECT_TRUE(found) << test.Field;
  }
}

TEST_F(SearchFormTest, ATextTheNumericKeyCannotTakeIsReportedAndTypingGoesOn) {
  Seed("Szig_sz_ny", {"SORSZ"}, {{5}, {12}, {40}});
  const TSearchMember& member = SearchMembers().at(82 - 59);
  member.Register();
  ShowMember(member, false, [&](TSearchForm&, FormDriver& driver) {
    driver.Type("Edit1", "12");
    // Expected before the key is typed, since the message appears during the typing and has to be
    // answered there.
    GuiTest::ExpectMessage("Nyomtatvány keresés:", "Hiba történt !!!", mrOk);
    driver.Type("Edit1", "a");
    EXPECT_EQ(driver.Text("Edit1"), "12a");
    // The failed search leaves the text as typed and the table where the last valid text, "12",
    // put it.
    EXPECT_EQ(DataModule->tbl_Szig_sz_ny->FieldByName("SORSZ")->AsInteger(), 12);
    // Two backspaces leave "1", and the "3" makes it "13". No record has that number, so the
    // search goes on to the next higher one, 40, which shows that the form still searches after
    // the error.
    driver.Key("Edit1", Qt::Key_Backspace);
    driver.Key("Edit1", Qt::Key_Backspace);
    driver.Type("Edit1", "3");
    EXPECT_EQ(DataModule->tbl_Szig_sz_ny->FieldByName("SORSZ")->AsInteger(), 40);
  });
}

// The count is taken at showing and on the navigator's refresh, exact also for a
// filtered view the engine does not count.
TEST_F(SearchFormTest, TheCountIsExactOverALargeFilteredViewAndRefreshRecountsIt) {
  TQvlTable& table = *DataModule->tbl_In_Szamla;
  table.DisableControls();
  // Numbers run from 2015/10000 to 2015/20009, all with five digits, so text order equals number
  // order and the later "<" filter works. Even and odd rows share the 10,010 records equally, 5005
  // each.
  for (int i = 0; i < 10010; ++i) {
    table.Append();
    table.FieldByName("SZLASZ")->SetAsString("2015/" + std::to_string(10000 + i));
    table.FieldByName("SZALL")->SetAsString(i % 2 ? "Páratlan" : "Páros");
    table.Post();
  }
  table.EnableControls();
  SettleLocks(table);
  // Tested record by record while moving, such a filter leaves a view of more than 10,000
  // records uncounted by the engine.
  table.SetFilterMethod(tfeIncremental);
  table.SetFilter("SZALL='Páros'");
  table.SetFiltered(true);
  // Makes sure the engine really gives no count here. Otherwise the label could be right without
  // the form having counted for itself.
  ASSERT_EQ(table.RecordCount(), -1);
  const TSearchMember& member = SearchMembers().at(60 - 59);
  member.Register();
  ShowMember(member, false, [&](TSearchForm&, FormDriver& driver) {
    EXPECT_EQ(driver.Label("Label3"), "5005");
    // Of the ten numbers below 2015/10010, the odd ones 10001, 10003, 10005, 10007 and 10009
    // remain, hence 5. The label must keep 5005 until refresh is clicked.
    table.SetFilter("SZALL='Páratlan' and SZLASZ<'2015/10010'");
    EXPECT_EQ(driver.Label("Label3"), "5005") << "no live count";
    driver.Find<TDBNavigator>("DBNavigator1").Click(nbRefresh);
    EXPECT_EQ(driver.Label("Label3"), "5");
  });
}

// The address book's search fits the family by its flags: a "Megtekint" button, the
// navigator's refresh alone, no count, and no work on showing or closing, so the text and
// the order stay between showings.
TEST_F(SearchFormTest, AVariantKeepsItsTextAndOrderAndOffersAViewButton) {
  // This spec is not among SearchMembers(), so the form is built from it and added by hand. The
  // view its button opens is added as a double under its own id, TForm192.
  const TSearchSpec& spec = TForm195::Member();
  Seed("Cimtar", {"NEV"}, {{"Alfa"}, {"Béta"}, {"Delta"}});
  Forms::Detail::Add("TForm195", typeid(TSearchForm), std::make_unique<TSearchForm>(spec));
  Forms::Detail::Add("TForm192", typeid(TRecordViewDouble), std::make_unique<TRecordViewDouble>());
  TQvlTable& table = *DataModule->tbl_Cimtar;
  auto name = [&] { return table.FieldByName("NEV")->AsString(); };

  GuiTest::OnModal<TSearchForm>([&](TSearchForm& form) {
    FormDriver driver(form);
    EXPECT_EQ(form.windowTitle(), " Címtár adat keresés:");
    // isVisibleTo asks whether the label itself is hidden, whatever the state of the window around
    // it.
    EXPECT_FALSE(driver.Find<QLabel>("Label2").isVisibleTo(&form));
    const TDBNavigator& navigator = driver.Find<TDBNavigator>("DBNavigator1");
    EXPECT_FALSE(navigator.IsVisible(nbFirst));
    EXPECT_TRUE(navigator.IsVisible(nbRefresh));
    driver.Type("Edit1", "Bé");
    GuiTest::OnModal<TRecordViewDouble>([&](TRecordViewDouble& view) {
      EXPECT_EQ(name(), "Béta");
      view.Close();
    });
    driver.Press("BitBtn3");
    driver.Press("BitBtn1");
  });
  Forms::ShowModal("TForm195");
  // Puts the table in a state the form would disturb if it did any work on showing: no index and
  // the first record, although "Bé" is still in the edit. The second showing must neither set an
  // index nor search again for "Béta".
  table.SetIndexName("");
  table.First();
  GuiTest::OnModal<TSearchForm>([&](TSearchForm& form) {
    FormDriver driver(form);
    EXPECT_EQ(driver.Text("Edit1"), "Bé");
    EXPECT_EQ(table.IndexName(), "");
    EXPECT_EQ(name(), "Alfa");
    form.close();
  });
  Forms::ShowModal("TForm195");
  // Closing must not set an index either, as this variant has no earlier order to give back.
  EXPECT_EQ(table.IndexName(), "");
}
