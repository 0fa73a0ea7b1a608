// Import and export through the flat interface: round trips engine -> file -> engine for
// every column type and file kind, the files written, progress reports and stops, the
// import modes, conditions and column maps, and the failures with their messages.
#include "FieldSpecs.h"
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "DBaseFixtures.h"
#include "ExtTableTestSupport.h"
#include "FakePipeServer.h"
#include "QvlAccessor.h"
#include "QvlBaseTable.h"
#include "QvlColumnDefs.h"
#include "QvlCursor.h"
#include "QvlDBase.h"
#include "QvlIndexFile.h"
#include "QvlInterfaceFrame.h"
#include "QvlRelation.h"
#include "QvlRequests.h"
#include "QvlServices.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

namespace {

using TTexts = std::vector<std::string>;
using TTable = std::vector<TTexts>;

TQvlFieldSpec Field(const std::string& name, int16_t type, int32_t param, uint8_t options = 32,
                    const std::string& selectOrLink = "") {
  return MakeFieldSpec(name, type, param, options, selectOrLink);
}

// Columns of every type a table of the program holds values of (Link and Relation columns
// need other tables and travel as numbers and texts like LongInt and String; a Char column
// is made as a String of 1); all nullable.
std::vector<TQvlFieldSpec> AllTypes() {
  return {Field("ID", qctRecordId, 1, 0),  Field("Nev", qctString, 30),
          Field("Cim", qctWideString, 40), Field("Darab", qctInt16, 0),
          Field("Ar", qctFloat, 2),        Field("Kor", qctByte, 0),
          Field("Aktiv", qctBoolean, 0),   Field("Datum", qctDate, 0),
          Field("Megj", qctMemo, 0),       Field("Ido", qctTime, 2),
          Field("Szam", qctLongInt, 0),    Field("Rogzitve", qctDateTime, 2),
          Field("Leiras", qctWideMemo, 0), Field("Nagy", qctInt64, 0),
          Field("Kep", qctBlob, 0),        Field("Allapot", qctEnum, 0, 32, "Kész,Második"),
          Field("Azon", qctGuid, 0)};
}

// Rows as texts of the columns after ID (empty: null); the blob stays null.
const TTable& AllTypeRows() {
  static const TTable rows = {
      {"Árvíztűrő tükörfúrógép", "Őszi Űrállomás utca 1.", "12", "1234.50", "200", "True",
       "24.12.2014", "Első sor, ő és ű", "13:45", "-2147483647", "24.12.2014 13:45",
       "Hosszú leírás: ŐŰ őű", "9007199254740993", "", "Kész",
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
      {"\"idézet\"; vessző, pont", "Ár", "-32768", "-0.25", "0", "False", "01.01.1900", "; \" ,",
       "00:00", "2147483647", "31.12.2099 23:59", "ő", "-9223372036854775807", "", "Második",
       "{00000000-0000-0000-0000-000000000001}"}};
  return rows;
}

// A session on a directory database in a fresh directory.
class ImportExportTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Sess = QvlCreateSession(U(Dir).c_str());
    ASSERT_GE(Sess, 1);
    ASSERT_EQ(QvlSessOpenDb(Sess, U(Dir).c_str(), u"", u"", 0, 0), 0) << LastError();
  }
  void TearDown() override {
    if (Sess > 0) QvlSessDelete(Sess);
    OsTestDir::TearDown();
  }

  std::string LastError() {
    char16_t buffer[512] = {};
    int16_t code = 0;
    QvlSessGetLastError(Sess, &code, buffer, 511);
    return std::to_string(code) + " " + WideToUtf8(buffer);
  }
  int16_t LastErrorCode() {
    char16_t buffer[512] = {};
    int16_t code = 0;
    QvlSessGetLastError(Sess, &code, buffer, 511);
    return code;
  }
  std::string LastErrorLine() {
    char16_t buffer[512] = {};
    QvlSessGetLastErrorPos(Sess, buffer, 511);
    return WideToUtf8(buffer);
  }

  // A level-6 table made and opened, and a table handle on it.
  int16_t MakeTable(const std::string& name, const std::vector<TQvlFieldSpec>& fields) {
    TQvlTableInfo info{};
    QvlFillField(info.FileName, name);
    info.Level = 6;
    info.Capacity = 1000;
    EXPECT_EQ(QvlSessCreateTable(Sess, &info, u"", int16_t(fields.size()), fields.data(), 0,
                                 nullptr, 0, nullptr, 0, nullptr),
              0)
        << LastError();
    return OpenTable(name);
  }
  int16_t OpenTable(const std::string& name) {
    const int16_t rltn = QvlSessOpenTable(Sess, U(name).c_str(), u"", 15, true, false);
    EXPECT_GT(rltn, 0) << LastError();
    const int16_t t = QvlTableCreate(rltn, u"Test");
    EXPECT_GT(t, 0) << LastError();
    return t;
  }
  TQvlRelation& RelationOf(int16_t table) { return *RelationOfHandle(QvlTableGetRltnHdl(table)); }

  // Appends rows of texts to columns from firstColumn on (empty: null), through an accessor
  // of the test's own.
  void Fill(int16_t table, const TTable& rows, int16_t firstColumn = 2) {
    TQvlAccessor accessor(&RelationOf(table), "Fill");
    for (const TTexts& row : rows) {
      ASSERT_EQ(accessor.Append(), 0);
      for (size_t i = 0; i < row.size(); ++i)
        ASSERT_GE(accessor.SetAsStringW(int16_t(firstColumn + i), U(row[i]), row[i].empty()), 0)
            << row[i] << " " << LastError();
      ASSERT_EQ(accessor.Post(), 0) << LastError();
    }
    QvlTableRefresh(table, false);
  }
  // Every record in record-number order as texts of every column ("NULL" for null).
  TTable Rows(int16_t table, int16_t firstColumn = 1) {
    TQvlRelation& relation = RelationOf(table);
    TQvlAccessor accessor(&relation, "Read");
    TQvlRelationLock lock(&relation);
    TTable rows;
    for (int16_t r = accessor.First(); r == 0; r = accessor.Next()) {
      rows.emplace_back();
      for (int16_t c = firstColumn; c <= relation.ColumnCount(); ++c) {
        WideString text;
        // Numbers come right-aligned: compare them without their leading blanks.
        if (accessor.GetAsString(c, text) <= 0)
          rows.back().push_back("NULL");
        else
          rows.back().push_back(
              WideToUtf8(text.substr(std::min(text.find_first_not_of(u' '), text.size()))));
      }
    }
    return rows;
  }
  // A dBase file of the database's directory appended to a table through a column map.
  int32_t ImportDBase(int16_t table, const char16_t* file, TQvlCharSet charSet,
                      std::vector<int16_t> map, int32_t& problems) {
    problems = -1;
    return QvlTableImportFromDBase(table, file, tbmAppend, charSet, map.data(), int32_t(map.size()),
                                   u"", 0, false, nullptr, &problems);
  }
  std::vector<int16_t> Identity(int16_t table) {
    std::vector<int16_t> map(size_t(QvlTableGetNumFields(table)));
    for (size_t i = 0; i < map.size(); ++i)
      map[i] = int16_t(i + 1);
    return map;
  }

  int16_t Sess = 0;
};

// ---- round trips ---------------------------------------------------------------------------

// Every kind of file: the table's rows written and read back into a new table of the same
// columns give the same values, nulls and accented letters included. What a kind cannot
// hold is named per kind.
TEST_F(ImportExportTest, RoundTripsEveryColumnTypeThroughEveryKindOfFile) {
  const int16_t source = MakeTable("Source", AllTypes());
  Fill(source, AllTypeRows());
  const TTable original = Rows(source, 2);
  ASSERT_EQ(original.size(), 3u);
  EXPECT_EQ(original[0][0], "Árvíztűrő tükörfúrógép");
  EXPECT_EQ(original[1][0], "NULL");
  const std::vector<int16_t> map = Identity(source);
  const int32_t cols = int32_t(map.size());
  int32_t problems = -1;

  struct TKind {
    std::string Name;
    std::function<int32_t()> Export;
    std::function<int32_t(int16_t target)> Import;
    // Columns whose values the file cannot hold exactly, with what comes back.
    std::function<void(TTable&)> Adjust;
  };
  const std::string text = Path("rows.txt"), utf8 = Path("utf8.csv"), utf16 = Path("utf16.txt");
  const std::vector<TKind> kinds = {
      {"engine table",
       [&] { return QvlTableExportToQvl(source, u"Copy", map.data(), cols, u"", nullptr); },
       [&](int16_t t) {
         return QvlTableImportFromQvl(t, u"Copy", u"", 0, tbmAppend, map.data(), cols, u"", 0,
                                      false, nullptr, &problems);
       },
       nullptr},
      {"text with names",
       [&] {
         return QvlTableExportToText(source, U(text).c_str(), u'"', u';', true, tcsAnsi, map.data(),
                                     cols, u"", nullptr);
       },
       [&](int16_t t) {
         return QvlTableImportFromText(t, U(text).c_str(), tbmAppend, u'"', u';', true, tcsAnsi,
                                       map.data(), cols, u"", 0, false, nullptr, &problems);
       },
       nullptr},
      {"UTF-8 text without names",
       [&] {
         return QvlTableExportToText(source, U(utf8).c_str(), u'\'', u',', false, tcsUtf8,
                                     map.data(), cols, u"", nullptr);
       },
       [&](int16_t t) {
         return QvlTableImportFromText(t, U(utf8).c_str(), tbmAppend, u'\'', u',', false, tcsUtf8,
                                       map.data(), cols, u"", 0, false, nullptr, &problems);
       },
       nullptr},
      {"UTF-16 text",
       [&] {
         return QvlTableExportToText(source, U(utf16).c_str(), u'"', u'\t', true, tcsUtf16,
                                     map.data(), cols, u"", nullptr);
       },
       [&](int16_t t) {
         return QvlTableImportFromText(t, U(utf16).c_str(), tbmAppend, u'"', u'\t', true, tcsUtf16,
                                       map.data(), cols, u"", 0, false, nullptr, &problems);
       },
       nullptr},
      {"dBase",
       [&] {
         return QvlTableExportToDBase(source, u"rows.dbf", tcsAnsi, map.data(), cols, u"", nullptr);
       },
       [&](int16_t t) {
         return QvlTableImportFromDBase(t, u"rows.dbf", tbmAppend, tcsAnsi, map.data(), cols, u"",
                                        0, false, nullptr, &problems);
       },
       // A dBase date field holds no time of day.
       [](TTable& rows) {
         for (TTexts& row : rows)
           if (row[10] != "NULL") row[10] = row[10].substr(0, 10) + "_00:00:00.000";
       }},
  };
  for (const TKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    EXPECT_EQ(kind.Export(), 3) << LastError();
    const int16_t target = MakeTable("Target" + std::to_string(&kind - kinds.data()), AllTypes());
    problems = -1;
    EXPECT_EQ(kind.Import(target), 3) << LastError();
    EXPECT_EQ(problems, 0);
    TTable expected = original;
    if (kind.Adjust) kind.Adjust(expected);
    EXPECT_EQ(Rows(target, 2), expected);
  }
}

// A table the session has open (a form shows it) is read through an accessor of the
// import's own: the import succeeds, the open cursor stays on its record and the table stays
// open.
TEST_F(ImportExportTest, ImportReadsATableTheSessionHasOpen) {
  const int16_t source = MakeTable("Source", AllTypes());
  Fill(source, AllTypeRows());
  ASSERT_EQ(QvlTableSetRecNo(source, 2), 2) << LastError();
  const std::vector<int16_t> map = Identity(source);
  const int32_t cols = int32_t(map.size());
  const int16_t target = MakeTable("Target", AllTypes());
  int32_t problems = -1;
  EXPECT_EQ(QvlTableImportFromQvl(target, u"Source", u"", 0, tbmAppend, map.data(), cols, u"", 0,
                                  false, nullptr, &problems),
            3)
      << LastError();
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(Rows(target, 2), Rows(source, 2));
  EXPECT_EQ(QvlTableGetRecNo(source), 2);
  // The source stays open under its handle.
  ASSERT_GE(QvlTableMoveBy(source, 1), 0) << LastError();
  EXPECT_EQ(QvlTableGetRecNo(source), 3);
}

// Characters the declared code page lacks become '?' in the file (never their low 8
// bits); UTF-8 keeps them.
TEST_F(ImportExportTest, CharactersOutsideTheCodePageAreReplacedVisibly) {
  const int16_t source = MakeTable("Source", {Field("Nev", qctWideString, 20)});
  Fill(source, {{"Ωμέγα ő"}}, 1);
  const int16_t map[] = {1};
  for (auto [charSet, expected] :
       {std::pair<TQvlCharSet, std::string>{tcsAnsi, "????? \xF5"}, {tcsUtf8, "Ωμέγα ő"}}) {
    ASSERT_EQ(QvlTableExportToText(source, U(Path("g.txt")).c_str(), u'"', u';', false, charSet,
                                   map, 1, u"", nullptr),
              1)
        << LastError();
    EXPECT_EQ(Get("g.txt"), "\"" + expected + "\"\r\n");
  }
}

// ---- files written -------------------------------------------------------------------------

// The files of a small table: delimited text with and without the name line, an XML data
// packet, and a dBase table with its memo file.
TEST_F(ImportExportTest, WritesTheExpectedFiles) {
  const int16_t t =
      MakeTable("Partners", {Field("ID", qctRecordId, 1, 0), Field("Nev", qctString, 20),
                             Field("Ar", qctFloat, 2), Field("Datum", qctDate, 0),
                             Field("Megj", qctMemo, 0), Field("Azon", qctGuid, 0)});
  Fill(t, {{"Kovács Ödön", "12.5", "01.02.2020", "Első", "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
           {"", "", "", "", ""}});
  const std::vector<int16_t> map = Identity(t);
  for (bool names : {true, false}) {
    const std::string file = names ? "partners_names.txt" : "partners_nonames.txt";
    ASSERT_EQ(QvlTableExportToText(t, U(Path(file)).c_str(), u'"', u';', names, tcsAnsi, map.data(),
                                   int32_t(map.size()), u"", nullptr),
              2)
        << LastError();
    ExpectGolden(file, Get(file));
  }
  ASSERT_EQ(QvlTableExportToXml(t, U(Path("partners.xml")).c_str(), map.data(), int32_t(map.size()),
                                u"", nullptr),
            2)
      << LastError();
  ExpectGolden("partners.xml", Get("partners.xml"));
  ASSERT_EQ(QvlTableExportToDBase(t, u"partners.dbf", tcsAnsi, map.data(), int32_t(map.size()), u"",
                                  nullptr),
            2)
      << LastError();
  std::string dbf = Get("partners.dbf");
  ASSERT_GT(dbf.size(), 4u);
  dbf.replace(1, 3, std::string(3, '\0')); // the date of the last change
  ExpectGolden("partners.dbf", dbf);
  ExpectGolden("partners.dbt", Get("partners.dbt"));
}

// ---- progress and stops --------------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> Calls;
int32_t StopAt = -1;
int16_t Progress(int32_t achieved, int32_t total) {
  Calls.emplace_back(achieved, total);
  return StopAt >= 0 && achieved >= StopAt ? 1 : 0;
}

TEST_F(ImportExportTest, ExportReportsProgressAndStops) {
  const int16_t t = MakeTable("Many", {Field("N", qctLongInt, 0)});
  TTable rows;
  for (int i = 1; i <= 250; ++i)
    rows.push_back({std::to_string(i)});
  Fill(t, rows, 1);
  const int16_t map[] = {1};
  Calls.clear();
  StopAt = -1;
  ASSERT_EQ(QvlTableExportToText(t, U(Path("all.txt")).c_str(), u'"', u';', false, tcsAnsi, map, 1,
                                 u"", Progress),
            250);
  std::vector<std::pair<int32_t, int32_t>> expected = {{0, 250}};
  for (int i = 2; i <= 250; i += 2)
    expected.emplace_back(i, 250);
  expected.emplace_back(250, 250);
  EXPECT_EQ(Calls, expected);

  // Stopped at 100 visited rows: the rows written stay, the last error is the stop.
  Calls.clear();
  StopAt = 100;
  EXPECT_EQ(QvlTableExportToText(t, U(Path("part.txt")).c_str(), u'"', u';', false, tcsAnsi, map, 1,
                                 u"", Progress),
            100);
  EXPECT_EQ(LastErrorCode(), -114);
  EXPECT_EQ(Calls.back(), (std::pair<int32_t, int32_t>{100, 250}));
  std::string expectedFile;
  for (int i = 1; i <= 100; ++i)
    expectedFile += "\"" + std::to_string(i) + "\"\r\n";
  EXPECT_EQ(Get("part.txt"), expectedFile);
}

TEST_F(ImportExportTest, ImportReportsProgressAndStops) {
  std::string file;
  for (int i = 1; i <= 50; ++i)
    file += std::to_string(i) + "\r\n";
  Put("n.txt", file);
  const int16_t t = MakeTable("Many", {Field("N", qctLongInt, 0)});
  const int16_t map[] = {1};
  int32_t problems = -1;
  Calls.clear();
  StopAt = -1;
  ASSERT_EQ(QvlTableImportFromText(t, U(Path("n.txt")).c_str(), tbmAppend, u'"', u';', false,
                                   tcsAnsi, map, 1, u"", 0, false, Progress, &problems),
            50);
  // (0, size), the position after each row, (100, 100).
  ASSERT_EQ(Calls.size(), 52u);
  const int32_t size = int32_t(file.size());
  EXPECT_EQ(Calls.front(), (std::pair<int32_t, int32_t>{0, size}));
  for (size_t i = 1; i <= 50; ++i) {
    EXPECT_LT(Calls[i - 1].first, Calls[i].first);
    EXPECT_EQ(Calls[i].second, size);
  }
  EXPECT_EQ(Calls[50].first, size);
  EXPECT_EQ(Calls.back(), (std::pair<int32_t, int32_t>{100, 100}));

  // A positive answer stops after the row just imported; the rows before stay.
  QvlTableEmpty(t);
  Calls.clear();
  StopAt = 6; // reached with the second row, "1\r\n2\r\n"
  EXPECT_EQ(QvlTableImportFromText(t, U(Path("n.txt")).c_str(), tbmAppend, u'"', u';', false,
                                   tcsAnsi, map, 1, u"", 0, false, Progress, &problems),
            QVL_ERR_IMPORT);
  EXPECT_EQ(LastErrorCode(), -114);
  EXPECT_EQ(Rows(t), (TTable{{"1"}, {"2"}}));
}

// ---- modes, maps and conditions ------------------------------------------------------------

class ImportModesTest : public ImportExportTest {
protected:
  // Items with a unique index on Code: (A, 1) (B, 2) (C, 3); the handle walks the index.
  int16_t Items(const std::string& name = "Items", bool unique = true) {
    const int16_t t = MakeTable(name, {Field("ID", qctRecordId, 1, 0), Field("Code", qctString, 5),
                                       Field("Qty", qctLongInt, 0)});
    EXPECT_EQ(QvlRltnCreateIndex(QvlTableGetRltnHdl(t), u"ByCode", u"Code", unique, 100, nullptr),
              0)
        << LastError();
    Fill(t, {{"A", "1"}, {"B", "2"}, {"C", "3"}});
    EXPECT_EQ(QvlTableSetIndex(t, u"ByCode", false), 0) << LastError();
    return t;
  }
  int32_t Import(int16_t t, const std::string& lines, TQvlBatchMode mode, int32_t& problems,
                 const std::vector<int16_t>& map = {0, 1, 2}, const char16_t* condition = u"",
                 bool keepIds = false) {
    Put("in.txt", lines);
    return QvlTableImportFromText(t, U(Path("in.txt")).c_str(), mode, u'"', u';', false, tcsAnsi,
                                  map.data(), int32_t(map.size()), condition, 0, keepIds, nullptr,
                                  &problems);
  }
};

TEST_F(ImportModesTest, EachModeByTheKeyOfTheCurrentIndex) {
  struct TCase {
    TQvlBatchMode Mode;
    int32_t Result;
    TTable After; // ID, Code, Qty in record-number order
  };
  const TCase cases[] = {
      {tbmAppend,
       2,
       {{"1", "A", "1"}, {"2", "B", "2"}, {"3", "C", "3"}, {"4", "B", "20"}, {"5", "D", "40"}}},
      // Only B is there: it takes the new quantity and keeps its record id.
      {tbmUpdate, 1, {{"1", "A", "1"}, {"2", "B", "20"}, {"3", "C", "3"}}},
      {tbmAppendUpdate, 2, {{"1", "A", "1"}, {"2", "B", "20"}, {"3", "C", "3"}, {"4", "D", "40"}}},
      // Emptied first: the record ids start again.
      {tbmCopy, 2, {{"1", "B", "20"}, {"2", "D", "40"}}},
      // The heap fills the freed number with the last record.
      {tbmDelete, 1, {{"1", "A", "1"}, {"3", "C", "3"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.Mode));
    const int16_t t = Items("Items" + std::to_string(c.Mode), false);
    int32_t problems = -1;
    EXPECT_EQ(Import(t, "B;20\r\nD;40\r\n", c.Mode, problems), c.Result) << LastError();
    EXPECT_EQ(problems, 0);
    TTable after = Rows(t);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.After);
  }
}

TEST_F(ImportModesTest, KeptRecordIdsMapsConditionsAndValuesThatDoNotFit) {
  const int16_t t = Items();
  int32_t problems = -1;
  // Record ids from the file with KeepIds; the next new record continues after them.
  EXPECT_EQ(Import(t, "70;E;5\r\n", tbmAppend, problems, {1, 2, 3}, u"", true), 1);
  Fill(t, {{"F", "6"}});
  // A map entry of 0 leaves the column at its default (null).
  EXPECT_EQ(Import(t, "G;7\r\n", tbmAppend, problems, {0, 1, 0}), 1) << LastError();
  // A value that does not fit is a problem and its row is left out.
  EXPECT_EQ(Import(t, "H;8\r\nI;zz\r\nJ;9\r\n", tbmAppend, problems), 2) << LastError();
  EXPECT_EQ(problems, 1);
  // A condition on the new record picks rows; it also decides on a row whose value did not
  // fit, which then keeps the values assigned before.
  EXPECT_EQ(Import(t, "K;1\r\nL;2\r\nM;zz\r\n", tbmAppend, problems, {0, 1, 2}, u"Code <> 'L'"), 2)
      << LastError();
  EXPECT_EQ(problems, 1);
  TTable after = Rows(t);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, (TTable{{"1", "A", "1"},
                           {"2", "B", "2"},
                           {"3", "C", "3"},
                           {"70", "E", "5"},
                           {"71", "F", "6"},
                           {"72", "G", "NULL"},
                           {"73", "H", "8"},
                           {"74", "J", "9"},
                           {"75", "K", "1"},
                           {"76", "M", "NULL"}}));
  // Export: the condition picks rows, a 0 entry leaves a column out.
  const int16_t map[] = {0, 2, 1};
  EXPECT_EQ(QvlTableExportToText(t, U(Path("out.txt")).c_str(), u'"', u';', true, tcsAnsi, map, 3,
                                 u"Qty >= 5 AND Qty <= 6", nullptr),
            2);
  EXPECT_EQ(Get("out.txt"), "\"Qty\";\"Code\"\r\n\"5\";\"E\"\r\n\"6\";\"F\"\r\n");
}

// Without its record-number index file a table's next record id comes from the records
// themselves, and the missing file is no error left behind.
TEST_F(ImportModesTest, NextRecordIdRecalculatedFromTheRecords) {
  const int16_t t = Items(); // ids 1 to 3
  int32_t problems = -1;
  ASSERT_EQ(Import(t, "70;E;5\r\n", tbmAppend, problems, {1, 2, 3}, u"", true), 1);
  auto& table = dynamic_cast<TQvlBaseTable&>(RelationOf(t));
  ASSERT_GE(table.InrIndexNo(), 0);
  ASSERT_EQ(table.GetIndexFile(table.InrIndexNo())->Close(), 0);
  ASSERT_TRUE(std::filesystem::remove(Path("Items!sys_Inr.qvli")));
  ASSERT_EQ(table.SetNextRecordId(2), 0);
  table.Services()->ClearLastError();
  EXPECT_EQ(QvlRltnRecalcAutoInc(QvlTableGetRltnHdl(t)), 0);
  EXPECT_EQ(LastErrorCode(), 0) << LastError();
  EXPECT_EQ(table.ReadNextRecordId(), 71);
}

// A calculated column is computed for an updated record as for an edited one; an export
// into an engine table copies its values as stored ones.
TEST_F(ImportModesTest, CalculatedColumnsOfUpdatedAndExportedRecords) {
  TQvlFieldSpec twice = Field("Twice", qctInt64, 0, 32 | 1);
  QvlFillField(twice.RangeOrFormula, "Qty * 2");
  const int16_t t =
      MakeTable("Calc", {Field("Code", qctString, 5), Field("Qty", qctLongInt, 0), twice});
  ASSERT_EQ(QvlRltnCreateIndex(QvlTableGetRltnHdl(t), u"ByCode", u"Code", true, 100, nullptr), 0);
  Fill(t, {{"A", "1"}, {"B", "2"}}, 1);
  ASSERT_EQ(QvlTableSetIndex(t, u"ByCode", false), 0);
  int32_t problems = -1;
  EXPECT_EQ(Import(t, "B;20\r\n", tbmUpdate, problems, {1, 2}), 1) << LastError();
  EXPECT_EQ(Rows(t), (TTable{{"A", "1", "2"}, {"B", "20", "40"}}));
  const int16_t map[] = {1, 2, 3};
  ASSERT_EQ(QvlTableExportToQvl(t, u"CalcCopy", map, 3, u"", nullptr), 2) << LastError();
  const int16_t copy = OpenTable("CalcCopy");
  EXPECT_EQ(RelationOf(copy).GetColumnDef(3)->Calculation(), nullptr);
  EXPECT_EQ(Rows(copy), (TTable{{"A", "1", "2"}, {"B", "20", "40"}}));
}

// ---- failures ------------------------------------------------------------------------------

TEST_F(ImportModesTest, FailuresTellHowFarTheyCame) {
  const int16_t t = Items();
  int32_t problems = -1;
  // The unique index refuses the second "A": the import ends there, the row before stays.
  EXPECT_EQ(Import(t, "Z;1\r\nA;2\r\nY;3\r\n", tbmAppend, problems), QVL_ERR_IMPORT);
  EXPECT_EQ(problems, 1);
  EXPECT_EQ(LastErrorLine(), "Erfolgreich importiert: 1, Feld: 2");
  EXPECT_EQ(Rows(t).size(), 4u);
  // A file that is not there.
  EXPECT_EQ(QvlTableImportFromText(t, U(Path("none.txt")).c_str(), tbmAppend, u'"', u';', false,
                                   tcsAnsi, nullptr, 0, u"", 0, false, nullptr, &problems),
            QVL_ERR_IMPORT);
  EXPECT_EQ(LastErrorCode(), -1);
  EXPECT_NE(LastError().find("none.txt"), std::string::npos) << LastError();
  EXPECT_EQ(LastErrorLine(), "Erfolgreich importiert: 0, Feld: ");
  // A condition that does not compile.
  EXPECT_EQ(Import(t, "K;1\r\n", tbmAppend, problems, {0, 1, 2}, u"Code = = 1"), QVL_ERR_IMPORT);
  EXPECT_NE(LastErrorCode(), 0);
  // Export into an engine table that exists: the creation fails and nothing is written.
  const int16_t map[] = {1, 2, 3};
  ASSERT_EQ(QvlTableExportToQvl(t, u"Copy", map, 3, u"", nullptr), 4) << LastError();
  EXPECT_EQ(QvlTableExportToQvl(t, u"Copy", map, 3, u"", nullptr), QVL_ERR_EXPORT);
  EXPECT_NE(LastError().find("Could not create Quorvel table \"Copy\""), std::string::npos)
      << LastError();
  EXPECT_EQ(LastErrorLine(), "Erfolgreich exportiert: 0");
  // Characters that are not 8-bit, a character set a dBase file has not, bad handles.
  EXPECT_EQ(QvlTableExportToText(t, U(Path("x.txt")).c_str(), u'"', u'ő', false, tcsAnsi, map, 3,
                                 u"", nullptr),
            QVL_ERR_EXPORT);
  EXPECT_EQ(LastErrorCode(), -49);
  EXPECT_EQ(QvlTableExportToDBase(t, u"x.dbf", tcsUtf8, map, 3, u"", nullptr), QVL_ERR_EXPORT);
  EXPECT_EQ(LastErrorCode(), -49);
  for (int16_t bad : {int16_t(0), int16_t(-1), int16_t(200)}) {
    EXPECT_EQ(QvlTableExportToXml(bad, u"x.xml", map, 3, u"", nullptr),
              QVL_ERR_INVALID_TABLE_HANDLE);
    EXPECT_EQ(QvlTableImportFromDBase(bad, u"x.dbf", tbmAppend, tcsAnsi, map, 3, u"", 0, false,
                                      nullptr, &problems),
              QVL_ERR_INVALID_TABLE_HANDLE);
  }
}

// A table the handle may not change: error 34 and -30, nothing read.
TEST_F(ImportExportTest, ImportIntoAReadOnlyTableIsRefused) {
  const TQvlFieldSpec fields[] = {Field("N", qctLongInt, 0)};
  TQvlTableInfo info{};
  QvlFillField(info.FileName, "Ro");
  info.Level = 6;
  info.Capacity = 10;
  ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", 1, fields, 0, nullptr, 0, nullptr, 0, nullptr), 0);
  const int16_t rltn = QvlSessOpenTable(Sess, u"Ro", u"", 0, true, false);
  ASSERT_GT(rltn, 0) << LastError();
  const int16_t t = QvlTableCreate(rltn, u"RO");
  ASSERT_GT(t, 0);
  int32_t problems = -1;
  const int16_t map[] = {1};
  Put("ro.txt", "1\r\n");
  EXPECT_EQ(QvlTableImportFromText(t, U(Path("ro.txt")).c_str(), tbmAppend, u'"', u';', false,
                                   tcsAnsi, map, 1, u"", 0, false, nullptr, &problems),
            QVL_ERR_READ_ONLY);
  EXPECT_EQ(LastErrorCode(), -34);
  EXPECT_EQ(QvlRltnRecordCount(rltn), 0);
}

// ---- dBase files of other programs ---------------------------------------------------------

// A dBase III table with its ".DBT" memo file in other letter cases, a deleted record and
// no end mark, and a FoxPro table with its ".fpt" memo file: the live records arrive.
TEST_F(ImportExportTest, ImportsDBaseTablesOfOtherPrograms) {
  const std::vector<TFixtureField> people = {{"NAME", 'C', 10, 0},
                                             {"AMOUNT", 'N', 8, 2},
                                             {"BORN", 'D', 8, 0},
                                             {"OK", 'L', 1, 0},
                                             {"NOTE", 'M', 10, 0}};
  Put("PEOPLE.DBF", DbfFile(0x83, 3, people,
                            {Rec(' ', people, {"M\xFCller", "123.45", "19991231", "J", "1"}),
                             Rec('*', people, {"Deleted", "1.00", "20000101", "T", "0"}),
                             Rec(' ', people, {"\xD5rs", "-0.50", "", "n", "2"})},
                            ""));
  Put("People.Dbt", Dbt3File({"Els\xF5 megjegyz\xE9s", "M\xE1sodik"}));
  const int16_t t = MakeTable("People", {Field("Name", qctString, 10), Field("Amount", qctFloat, 2),
                                         Field("Born", qctDate, 0), Field("Ok", qctBoolean, 0),
                                         Field("Note", qctMemo, 0)});
  const int16_t map[] = {1, 2, 3, 4, 5};
  int32_t problems = -1;
  EXPECT_EQ(QvlTableImportFromDBase(t, u"people.dbf", tbmAppend, tcsAnsi, map, 5, u"", 0, false,
                                    nullptr, &problems),
            2)
      << LastError();
  EXPECT_EQ(Rows(t), (TTable{{"Müller", "123.45", "31.12.1999", "True", "Első megjegyzés"},
                             {"Őrs", "-0.5", "NULL", "False", "Második"}}));

  const std::vector<TFixtureField> fox = {{"ID", 'N', 5, 0}, {"MEMO", 'M', 10, 0}};
  Put("FOX.DBF", DbfFile(0xF5, 2, fox, {Rec(' ', fox, {"1", "8"}), Rec(' ', fox, {"2", "0"})}));
  Put("fox.FPT", FptFile(64, {"FoxPro memo"}));
  const int16_t f = MakeTable("Fox", {Field("Id", qctLongInt, 0), Field("Memo", qctMemo, 0)});
  EXPECT_EQ(QvlTableImportFromDBase(f, u"FOX.DBF", tbmAppend, tcsAnsi, map, 2, u"", 0, false,
                                    nullptr, &problems),
            2)
      << LastError();
  EXPECT_EQ(Rows(f), (TTable{{"1", "FoxPro memo"}, {"2", "NULL"}}));
}

// Float sums of 10^12 and more: the field widens to the widest value (with the scale's
// decimals, up to 20 characters) and every row arrives. A value that does not fit even
// there ends the export before anything is written, naming its row.
TEST_F(ImportExportTest, DBaseExportWidensFloatFieldsToTheirValues) {
  const int16_t t = MakeTable("Sums", {Field("Nev", qctString, 10), Field("Osszeg", qctFloat, 2)});
  Fill(t, {{"a", "1000000000000"}, {"b", "-9200000000000000"}, {"c", "0.5"}}, 1);
  const int16_t map[] = {1, 2};
  ASSERT_EQ(QvlTableExportToDBase(t, u"sums.dbf", tcsAnsi, map, 2, u"", nullptr), 3) << LastError();
  EXPECT_EQ(Get("sums.dbf").substr(80, 2), "\x14\x02") << "N 20 2";
  const int16_t back =
      MakeTable("Back", {Field("Nev", qctString, 10), Field("Osszeg", qctFloat, 2)});
  int32_t problems = -1;
  ASSERT_EQ(ImportDBase(back, u"sums.dbf", tcsAnsi, {1, 2}, problems), 3) << LastError();
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(Rows(back), Rows(t));

  Fill(t, {{"d", "1e19"}}, 1);
  ASSERT_EQ(QvlTableExportToDBase(t, u"big.dbf", tcsAnsi, map, 2, u"", nullptr), QVL_ERR_EXPORT);
  EXPECT_EQ(LastErrorCode(), -dbfBadValue);
  EXPECT_NE(LastError().find("Row 4, column \"Osszeg\": \"1"), std::string::npos) << LastError();
  EXPECT_EQ(LastErrorLine(), "Erfolgreich exportiert: 0");
  EXPECT_FALSE(std::ifstream(Path("big.dbf")).good());
}

// The language driver byte of the code page used is written, and a file of another
// program is read in the code page its byte names. A character that the target lacks is
// counted as a problem: a value the export's code page cannot hold ends the export before
// anything is written; on import, a value a column cannot hold skips its row.
TEST_F(ImportExportTest, DBaseCodePagesTravelWithTheFile) {
  const int16_t t =
      MakeTable("Names", {Field("Nev", qctString, 20), Field("Cim", qctWideString, 20)});
  Fill(t, {{"Árvíztűrő", "Ärvíz"}}, 1);
  const int16_t map[] = {1, 2};
  ASSERT_EQ(QvlTableExportToDBase(t, u"ansi.dbf", tcsAnsi, map, 2, u"", nullptr), 1) << LastError();
  EXPECT_EQ(Get("ansi.dbf")[29], '\xC8');
  const int16_t back =
      MakeTable("Back", {Field("Nev", qctString, 20), Field("Cim", qctWideString, 20)});
  int32_t problems = -1;
  ASSERT_EQ(ImportDBase(back, u"ansi.dbf", tcsOem, {1, 2}, problems), 1) << LastError();
  EXPECT_EQ(Rows(back), Rows(t));

  EXPECT_EQ(QvlTableExportToDBase(t, u"oem.dbf", tcsOem, map, 2, u"", nullptr), QVL_ERR_EXPORT);
  EXPECT_NE(LastError().find("Row 1, column \"Nev\": \"Árvíztűrő\" holds \"ű\", which code page "
                             "850 of the dBase file lacks."),
            std::string::npos)
      << LastError();
  EXPECT_FALSE(std::ifstream(Path("oem.dbf")).good());

  // A Windows-1252 file: "España" has a letter the process code page (1250) lacks.
  const std::vector<TFixtureField> f = {{"NEV", 'C', 10, 0}};
  std::string file = DbfFile(0x03, 2, f,
                             {Rec(' ', f,
                                  {"Espa\xF1"
                                   "a"}),
                              Rec(' ', f,
                                  {"Kov\xE1"
                                   "cs"})});
  file[29] = '\x03';
  Put("es.dbf", file);
  const int16_t es =
      MakeTable("Es", {Field("Nev", qctString, 20), Field("Cim", qctWideString, 20)});
  EXPECT_EQ(ImportDBase(es, u"es.dbf", tcsAnsi, {1, 1}, problems), 1) << LastError();
  EXPECT_EQ(problems, 1);
  EXPECT_EQ(Rows(es), (TTable{{"Kovács", "Kovács"}}));
  EXPECT_EQ(ImportDBase(es, u"es.dbf", tcsAnsi, {0, 1}, problems), 2) << LastError();
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(Rows(es).at(1), (TTexts{"NULL", "España"}));
}

// A refused or damaged dBase file keeps the import's codes (1 when it cannot be opened, 2
// when reading fails) and says why.
TEST_F(ImportExportTest, RefusedDBaseFilesSayWhy) {
  const std::vector<TFixtureField> one = {{"NEV", 'C', 3, 0}};
  const std::vector<TFixtureField> memo = {{"NEV", 'C', 3, 0}, {"MEGJ", 'M', 10, 0}};
  std::string shifted = DbfFile(0x03, 1, one, {" abc"});
  PutLE(shifted, 8, 64, 2);
  struct TCase {
    const char* File;
    std::string Dbf;
    std::string Dbt;
    int16_t Code;
    std::string Text;
  };
  // Two text fields, two records; the header size moved on by a few bytes and by a whole
  // record, and a record whose first byte is no deletion flag.
  const std::vector<TFixtureField> two = {{"NEV", 'C', 10, 0}, {"VAROS", 'C', 10, 0}};
  const std::string people = DbfFile(
      0x03, 2, two, {Rec(' ', two, {"Alpha", "Budapest"}), Rec(' ', two, {"Beta", "Pecs"})});
  std::string nudged = people;
  PutLE(nudged, 8, 97 + 1, 2);
  std::string skipped = people;
  PutLE(skipped, 8, 97 + 21, 2);
  const std::string flagged = DbfFile(
      0x03, 2, two, {Rec('X', two, {"Alpha", "Budapest"}), Rec(' ', two, {"Beta", "Pecs"})});
  const TCase cases[] = {
      {"nudged.dbf", nudged, "", -1,
       "Damaged dBase file \"nudged.dbf\": its header size (98 bytes) does not match the end of "
       "its field descriptors (97 bytes)."},
      {"skipped.dbf", skipped, "", -1,
       "Damaged dBase file \"skipped.dbf\": its header size (118 bytes) does not match the end "
       "of its field descriptors (97 bytes)."},
      {"flagged.dbf", flagged, "", -2,
       "Damaged dBase file \"flagged.dbf\": record 1 begins with the byte 0x58, neither a blank "
       "nor the deletion mark \"*\"."},
      {"vfp.dbf", DbfFile(0x30, 1, one, {" abc"}), "", -1,
       "Cannot open file \"vfp.dbf\": \"vfp.dbf\" is a Visual FoxPro table (version byte 0x30); "
       "only dBase III, dBase IV and FoxPro 2 tables are read. Save it in one of these formats "
       "and import it again."},
      {"d7.dbf", DbfFile(0x8C, 1, one, {" abc"}), "", -1,
       "\"d7.dbf\" is a dBase 7 table (version byte 0x8C)"},
      {"shifted.dbf", shifted, "", -1,
       "Damaged dBase file \"shifted.dbf\": its header size (64 bytes) ends inside the field "
       "descriptors."},
      {"nomemo.dbf", DbfFile(0x83, 1, memo, {" abc" + MemoRef(1)}), "", -2,
       "Error while reading from file \"nomemo.dbf\": The memo file of dBase table "
       "\"nomemo.dbf\" is missing: neither \"nomemo.dbt\" nor \"nomemo.fpt\" can be opened."},
      {"far.dbf", DbfFile(0x83, 1, memo, {" abc" + MemoRef(9)}), Dbt3File({"x"}), -2,
       "Error while reading from file \"far.dbf\": Damaged memo file \"far.dbt\": block 9 lies "
       "beyond its end."},
  };
  const int16_t t = MakeTable("Imp", {Field("Nev", qctString, 3), Field("Megj", qctMemo, 0)});
  for (const TCase& c : cases) {
    Put(c.File, c.Dbf);
    if (!c.Dbt.empty()) Put(std::string(c.File).replace(strlen(c.File) - 3, 3, "dbt"), c.Dbt);
    int32_t problems = -1;
    EXPECT_EQ(ImportDBase(t, U(c.File).c_str(), tcsAnsi, {1, 2}, problems), QVL_ERR_IMPORT)
        << c.File;
    EXPECT_EQ(LastErrorCode(), c.Code) << c.File;
    EXPECT_NE(LastError().find(c.Text), std::string::npos) << LastError();
  }
  EXPECT_EQ(Rows(t).size(), 0u);
}

// A number beyond the range of its column is a problem of its row, as SQL refuses it: never
// wrapped or clamped into another value.
TEST_F(ImportExportTest, DBaseNumbersBeyondTheColumnRangeAreProblems) {
  const std::vector<TFixtureField> f = {
      {"NEV", 'C', 6, 0}, {"B", 'N', 10, 0}, {"S", 'N', 10, 0}, {"I", 'N', 12, 0}};
  Put("nums.dbf",
      DbfFile(0x03, 7, f,
              {Rec(' ', f, {"fits", "255", "-32768", "2147483647"}),
               Rec(' ', f, {"byte", "99999", "1", "1"}), Rec(' ', f, {"small", "1", "99999", "1"}),
               Rec(' ', f, {"int", "1", "1", "9999999999"}), Rec(' ', f, {"neg", "-1", "1", "1"}),
               Rec(' ', f, {"least", "0", "32767", "-2147483648"}),
               Rec(' ', f, {"below", "1", "-32769", "-2147483649"})}));
  const int16_t t = MakeTable("Nums", {Field("Nev", qctString, 6), Field("B", qctByte, 0),
                                       Field("S", qctInt16, 0), Field("I", qctLongInt, 0)});
  int32_t problems = -1;
  EXPECT_EQ(ImportDBase(t, u"nums.dbf", tcsAnsi, {1, 2, 3, 4}, problems), 2) << LastError();
  EXPECT_EQ(problems, 5);
  EXPECT_EQ(Rows(t), (TTable{{"fits", "255", "-32768", "2147483647"},
                             {"least", "0", "32767", "-2147483648"}}));
}

// ---- copying into another table's accessor -------------------------------------------------

// The cursor's visible rows into another relation: mode 1 appends, each destination column
// taking the text of its source column (record ids excepted; null stays null); other modes
// write nothing.
TEST_F(ImportExportTest, ACursorCopiesItsVisibleRowsIntoAnotherTable) {
  const int16_t source =
      MakeTable("Src", {Field("ID", qctRecordId, 1, 0), Field("Nev", qctString, 20),
                        Field("Qty", qctLongInt, 0)});
  Fill(source, {{"Ödön", "1"}, {"Űr", ""}, {"skip", "3"}});
  ASSERT_EQ(QvlTableSetSQLFilter(source, u"Nev <> 'skip'", 1, false), 0) << LastError();
  const int16_t dest =
      MakeTable("Dst", {Field("ID", qctRecordId, 1, 0), Field("Cim", qctWideString, 20),
                        Field("Qty", qctLongInt, 0), Field("Nev", qctString, 20)});
  TQvlAccessor destination(&RelationOf(dest), "Dest");
  TQvlCursor& cursor = *CursorOfHandle(source);
  Calls.clear();
  StopAt = -1;
  EXPECT_EQ(cursor.ExportInto(destination, nullptr, {1, 2, 3, 2}, 2, false, Progress), 0);
  EXPECT_EQ(QvlRltnRecordCount(QvlTableGetRltnHdl(dest)), 0);
  Calls.clear();
  EXPECT_EQ(cursor.ExportInto(destination, nullptr, {1, 2, 3, 2}, 1, false, Progress), 2)
      << LastError();
  EXPECT_EQ(Rows(dest), (TTable{{"1", "Ödön", "1", "Ödön"}, {"2", "Űr", "NULL", "Űr"}}));
  EXPECT_EQ(Calls, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {100, 100}}));
}

// ---- a table on a server ------------------------------------------------------------------

// The export into an engine table runs on the server (request 3043: the path, the count,
// the map as length-prefixed data, the condition); the other routines read or write files
// of the client and answer "not supported" without sending anything.
TEST(ImportExportRemote, OnlyTheExportIntoAnEngineTableGoesToTheServer) {
  TTestDir dir;
  TFakePipeServer server(dir.Path());
  ASSERT_TRUE(server.Listening());
  auto answer16 = [](int16_t no, int16_t result) {
    return Answer({Reply(no, [=](TQvlFormatter& f) { f.WriteInt16(result); })});
  };
  server.Run(
      {answer16(1, 3), answer16(QvlRequest::SessOpenDb, 0), answer16(QvlRequest::SessOpenTable, 3),
       answer16(QvlRequest::TableCreate, 7),
       Answer({Reply(QvlRequest::TableExportToQvl, [](TQvlFormatter& f) { f.WriteInt32(12); })}),
       answer16(QvlRequest::SessDelete, 0)});
  const int16_t sess = QvlCreateSession(u"C:/data/firm@dbhost");
  ASSERT_GT(sess, 0);
  ASSERT_EQ(QvlSessOpenDb(sess, u"C:/data/firm@dbhost", u"", u"", 0, 0), 0);
  const int16_t table =
      QvlTableCreate(QvlSessOpenTable(sess, u"Partner", u"", 15, false, false), u"Browse");
  const int16_t map[] = {1, 2};
  EXPECT_EQ(QvlTableExportToQvl(table, u"Cp", map, 2, u"", nullptr), 12);
  int32_t problems = -1;
  EXPECT_EQ(QvlTableExportToText(table, u"x.txt", u'"', u';', true, tcsAnsi, map, 2, u"", nullptr),
            QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlTableExportToDBase(table, u"x.dbf", tcsAnsi, map, 2, u"", nullptr),
            QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlTableExportToXml(table, u"x.xml", map, 2, u"", nullptr), QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlTableImportFromQvl(table, u"Cp", u"", 0, tbmAppend, map, 2, u"", 0, false, nullptr,
                                  &problems),
            QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(problems, 0);
  EXPECT_EQ(QvlTableImportFromText(table, u"x.txt", tbmAppend, u'"', u';', true, tcsAnsi, map, 2,
                                   u"", 0, false, nullptr, &problems),
            QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlTableImportFromDBase(table, u"x.dbf", tbmAppend, tcsAnsi, map, 2, u"", 0, false,
                                    nullptr, &problems),
            QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  const std::vector<TBytes> requests = server.Join();
  ASSERT_EQ(requests.size(), 6u);
  // The server's table 7, "Cp", two entries in 4 bytes, the empty condition.
  const TBytes body = {7, 0, 'C', 0, 'p', 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 2, 0, 0, 0};
  const TBytes& request = requests[4];
  ASSERT_GE(request.size(), body.size());
  EXPECT_EQ(int16_t(request[2] | (request[3] << 8)), QvlRequest::TableExportToQvl);
  EXPECT_EQ(TBytes(request.end() - std::ptrdiff_t(body.size()), request.end()), body);
  EXPECT_FALSE(server.ExtraBytes());
}

} // namespace
