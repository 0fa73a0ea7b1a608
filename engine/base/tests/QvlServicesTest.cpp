/*
 * Pins down how a session object keeps its defaults, its last error and its log, and how it turns
 * stored expressions and keys into conditions and ciphers. Each test builds its own TQvlServices,
 * so no session state passes from one test to the next. Errors come back as negated codes while
 * their details stay in the session for the LastError getters. The log tests set station and
 * directory before the level, since raising the level from 0 opens the file. Conditions need a
 * registered factory; without one the session throws.
 */
#include "QvlServices.h"
#include "FakeCondition.h"
#include "QvlCommon.h"
#include "QvlIndexDefs.h"
#include "TestDir.h"
#include "hvCrypt.h"
#include "hvFileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr auto kPL = tesQuorvelPL;
constexpr auto kSQL = tesQuorvelSQL;

TEST(Services, DefaultsOfANewSession) {
  TQvlServices s(7);
  EXPECT_EQ(s.SessionHdl(), 7);
  EXPECT_EQ(s.DecimalChar, ',');
  EXPECT_TRUE(s.AutoCreateIndexes);
  EXPECT_EQ(s.AutoCreateIndexesOption(), tifoCreate);
  s.AutoCreateIndexes = false;
  EXPECT_EQ(s.AutoCreateIndexesOption(), 0);
  EXPECT_EQ(s.DefBlobBlockSize, 512);
  EXPECT_EQ(s.DefIndPageSize, 4096);
  EXPECT_EQ(s.IsolationLevel(), tilNone);
  EXPECT_EQ(s.LastErrorCode(), 0);
  EXPECT_EQ(s.CreateLastErrorExc(), nullptr);
  EXPECT_EQ(TQvlServices::MaximumStringL(3), "\x7F\x7F\x7F");
  EXPECT_EQ(TQvlServices::MaximumStringW(2, false), u"\x7F\x7F");
}

TEST(Services, LastErrorRules) {
  TQvlServices s(1);
  // The return value is the negated code, so 1 comes back as -1 while LastErrorCode stays
  // positive.
  EXPECT_EQ(s.SetLastError(1, "Partner.dat"), -1);
  EXPECT_EQ(s.LastErrorMsg(), "Cannot open file \"Partner.dat\"");
  const auto exc = s.CreateLastErrorExc();
  ASSERT_NE(exc, nullptr);
  EXPECT_EQ(exc->Code(), 1);
  EXPECT_STREQ(exc->what(), "Cannot open file \"Partner.dat\"");

  // The silent code records nothing and answers the previous error.
  EXPECT_EQ(s.SetLastError(9999, "ignored"), -1);
  EXPECT_EQ(s.SetLastError(EQvlEngine(9999, "")), -1);
  // The position variant obeys the silent code too: "expr" must not turn up as the error line.
  EXPECT_EQ(s.SetLastErrorPos(9999, "x", 3, "expr", true), -1);
  EXPECT_EQ(s.LastErrorCode(), 1);
  EXPECT_EQ(s.LastErrorLine(), "");

  // A text with more placeholders than arguments is kept raw.
  EXPECT_EQ(s.SetLastError(117, "only one"), -117);
  // Text 117 has two placeholders and got one argument, so the template stays unfilled behind a
  // prefix; the code is still recorded.
  EXPECT_EQ(s.LastErrorMsg(),
            "Invalid error message: \"%s\" uses a feature that is not supported by tables of "
            "this level: %s");
  EXPECT_EQ(s.SetLastError(117, TQvlArgs{"Tbl", "blobs"}), -117);
  EXPECT_EQ(s.LastErrorMsg(),
            "\"Tbl\" uses a feature that is not supported by tables of this level: blobs");

  EXPECT_EQ(s.SetLastError(EQvlEngine::CreateMsg(19, "Record not found")), -19);
  EXPECT_EQ(s.LastErrorCode(), 19);

  // The tab in the source line becomes one space, and the line number is cut to 16 bits: 70000 -
  // 65536 = 4464.
  EXPECT_EQ(s.SetLastError(EQvlCompilerError(7, "Unit1", "a\tb", 70000, 12, {"x"})), -7);
  EXPECT_EQ(s.LastErrorUnitName(), "Unit1");
  EXPECT_EQ(s.LastErrorLine(), "a b");
  EXPECT_EQ(s.LastErrorLineNo(), static_cast<uint16_t>(70000));
  EXPECT_EQ(s.LastErrorPos(), 12);

  EXPECT_EQ(s.SetLastErrorMsgPos(7, "ready text", 4, "x\ty"), -7);
  EXPECT_EQ(s.LastErrorMsg(), "ready text");
  EXPECT_EQ(s.LastErrorLine(), "x y");
  EXPECT_EQ(s.LastErrorPos(), 4);

  // Clearing resets code, message, line text and position, but not unit name and line number, so
  // those two mean something only while the code is not 0.
  s.ClearLastError();
  EXPECT_EQ(s.LastErrorCode(), 0);
  EXPECT_EQ(s.LastErrorMsg(), "");
  EXPECT_EQ(s.LastErrorLine(), "");
  EXPECT_EQ(s.LastErrorPos(), 0);
  EXPECT_EQ(s.LastErrorUnitName(), "Unit1") << "kept";
  EXPECT_EQ(s.LastErrorLineNo(), static_cast<uint16_t>(70000)) << "kept";
}

class ServicesLog : public OsTestDir {};

TEST_F(ServicesLog, GenerationsRotateAndLinesAreWritten) {
  TQvlServices s(1);
  s.StationId = 42;
  s.SetPrivateDir(Dir);
  EXPECT_EQ(s.PrivateDir(), Dir + "/");
  EXPECT_EQ(s.LogFileName(3), Dir + "/QvlLog42_03.txt");
  for (int n = 1; n <= 5; ++n)
    Put("QvlLog42_0" + std::to_string(n) + ".txt", "g" + std::to_string(n));

  // Opening the log shifts each generation up by one: g1 moves from 01 to 02, g4 from 04 to 05,
  // and the old g5 is dropped. File 01 is then free for the new log.
  ASSERT_EQ(s.SetLogLevel(2), 0);
  for (int n = 2; n <= 5; ++n)
    EXPECT_EQ(Get("QvlLog42_0" + std::to_string(n) + ".txt"), "g" + std::to_string(n - 1));
  struct stat st;
  ASSERT_EQ(stat(s.LogFileName(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  s.SetLastError(19, "");           // not logged
  s.SetLastError(1, "Partner.dat"); // logged at level 2
  s.LogMessage(3, "Tables", "above the level");
  // Levels are clamped to 0..4, so 7 becomes 4 and -1 becomes 0. Going from 2 to 4 keeps the open
  // file, as the single "opened" line below shows; reaching 0 closes it.
  EXPECT_EQ(s.SetLogLevel(7), 0);
  EXPECT_EQ(s.LogLevel(), 4);
  s.LogMessage(3, "Tables", "now logged");
  EXPECT_EQ(s.SetLogLevel(-1), 0);
  EXPECT_EQ(s.LogLevel(), 0);
  s.LogMessage(1, "Tables", "after closing");

  const std::string log = Get("QvlLog42_01.txt");
  std::vector<std::string> lines;
  // Only text ended by CR LF counts as a line; an unfinished rest would be left out and the count
  // of 4 would fail.
  for (size_t p = 0, e; (e = log.find("\r\n", p)) != std::string::npos; p = e + 2)
    lines.push_back(log.substr(p, e - p));
  ASSERT_EQ(lines.size(), 4u) << log;
  // Only line ends are compared because the lines begin with the time. The source name is
  // right-aligned to 20 columns: 12 blanks + "Services", 13 + "Error 1", 14 + "Tables".
  const std::pair<std::string, std::string> tails[] = {
      {" 1", std::string(12, ' ') + "ServicesQuorvel log file opened"},
      {" 2", std::string(13, ' ') + "Error 1Cannot open file \"Partner.dat\""},
      {" 3", std::string(14, ' ') + "Tablesnow logged"},
      {" 1", std::string(12, ' ') + "ServicesQuorvel log file closed"},
  };
  for (size_t i = 0; i < 4; ++i) {
    const std::string expected = tails[i].first + tails[i].second;
    ASSERT_GE(lines[i].size(), expected.size());
    EXPECT_EQ(lines[i].substr(lines[i].size() - expected.size()), expected) << lines[i];
    EXPECT_EQ(lines[i].substr(4, 1), ".") << "yyyy.MM.dd";
  }
}

TEST_F(ServicesLog, AFailedCreationIsTheLastError) {
  TQvlServices s(1);
  s.SetPrivateDir(Path("missing"));
  // The failed open returns the negated error 3 and leaves the level at 0, so the session does not
  // count as logging.
  EXPECT_EQ(s.SetLogLevel(1), -3);
  EXPECT_EQ(s.LastErrorCode(), 3);
  EXPECT_NE(s.LastErrorMsg().find("QvlLog0_01.txt"), std::string::npos);
  EXPECT_EQ(s.LogLevel(), 0);
}

TEST(Services, LanguageOfAnExpressionByTableLevel) {
  struct TCase {
    std::string Stored;
    int16_t Level;
    TQvlExpressionSyntax Kind;
    std::string Source;
  };
  // At levels 3 and 4 the text is PL and passes unchanged, even with a leading "@". At level 6 the
  // "@" marks PL and is stripped from the source, while text without it is SQL.
  const TCase cases[] = {
      {"@Preis > 10", 4, kPL, "@Preis > 10"},
      {"Preis > 10", 3, kPL, "Preis > 10"},
      {"@Preis > 10", 6, kPL, "Preis > 10"},
      {"Preis > 10", 6, kSQL, "Preis > 10"},
      {"", 5, kSQL, ""},
  };
  for (const auto& c : cases) {
    std::string source;
    EXPECT_EQ(ExpressionSyntaxOf(c.Stored, c.Level, source), c.Kind) << c.Stored << c.Level;
    EXPECT_EQ(source, c.Source);
    // Converting back must restore the marker exactly, or rewriting a table definition would
    // change the language of its expression.
    EXPECT_EQ(ExpressionDefOf(c.Kind, source, c.Level), c.Stored) << "the stored form returns";
  }
}

TEST(Services, RegisteredFactoryMakesConditionsInTheLanguageOfTheLevel) {
  TQvlServices s(1);
  s.OnCreateCondition = [](TQvlExpressionSyntax kind, const std::string& source) {
    return std::make_unique<TFakeCondition>(kind, source);
  };
  const auto sql = s.CreateCondition("Preis > 10", 6);
  EXPECT_EQ(sql->Syntax(), kSQL);
  EXPECT_EQ(sql->Source(), "Preis > 10");
  const auto pl = s.CreateCondition("@a = 1", 6);
  EXPECT_EQ(pl->Syntax(), kPL);
  EXPECT_EQ(pl->Source(), "a = 1");
  // The same PL condition gets its "@" at level 6 but not at level 2, where the marker is not
  // needed to tell the languages apart.
  EXPECT_EQ(TQvlServices::GetConditionDef(*pl, 6), "@a = 1");
  EXPECT_EQ(TQvlServices::GetConditionDef(*pl, 2), "a = 1");
  EXPECT_THROW(s.CreateCalculation("x + 1", 6), EQvlEngine) << "no calculation factory";
}

TEST(Services, WithoutARegisteredCompilerExpressionsAreRefused) {
  TQvlServices s(1);
  try {
    s.CheckConditionFactory("Preis > 10");
    // FAIL records the failure and returns from the test; it throws nothing the handler below
    // could catch.
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 52);
    EXPECT_NE(std::string(e.what()).find("Preis > 10"), std::string::npos);
  }
  EXPECT_THROW(s.CheckCalculationFactory("x"), EQvlEngine);
}

TEST(Services, CipherFactoryByPublicMethod) {
  TQvlServices s(1);
  struct TCase {
    TQvlEncryptionMethod Method;
    std::string Key;
    int16_t Level;
    bool MakesCipher;
  };
  // temNone yields a cipher object even without a key, so null means refusal, not "no encryption".
  // The classic method takes a plain key at level 4, but at level 3 needs one with a ';'.
  const TCase cases[] = {
      {temNone, "", 6, true},         {temProtection, "", 6, false},
      {temProtection, "pw", 6, true}, {temClassic, "pw", 4, true},
      {temClassic, "pw", 3, false},   {temClassic, "pw;code", 3, true},
      {temFastEncrypt, "k", 1, true}, {temBlowfish, "k", 6, true},
      {temRijndael, "k", 6, true},    {temDefault, "k", 6, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(s.CreateEncryption(c.Method, c.Key, c.Level) != nullptr, c.MakesCipher)
        << int(c.Method) << " " << c.Key << " " << c.Level;
  // Below level 4 the classic cipher is keyed by the code after the last ';'.
  ThvCryptor cryptor;
  cryptor.SetEncryptionMethod(emClassic5);
  cryptor.SetKey("pw;code");
  ASSERT_TRUE(cryptor.Initialize());
  // "other;code" matches "pw;code" at level 3 because only "code" counts there; at level 4 even
  // the identical key string gives a different cipher.
  EXPECT_TRUE(cryptor.IsCorrectEncryption(s.CreateEncryption(temClassic, "other;code", 3).get()));
  EXPECT_FALSE(cryptor.IsCorrectEncryption(s.CreateEncryption(temClassic, "pw;code", 4).get()));
}

TEST(Services, FileSystemsAndPrivateDir) {
  TQvlServices s(1);
  ThvOSFileSystem os;
  s.SetOSFileSystem(&os);
  auto data = std::make_unique<ThvOSFileSystem>("/db");
  // The raw pointer is taken before the move, which leaves data null; it serves only to compare
  // identities below.
  ThvFileSystem* dataFs = data.get();
  s.SetDataFileSystem(std::move(data));
  s.SetLockFileSystem(std::make_unique<ThvOSFileSystem>("/db"));
  s.SetDatabaseType(dbtSingleFile);
  EXPECT_EQ(s.DatabaseType(), dbtSingleFile);
  // An empty path and "/" both lead to the data file system, while a real directory such as
  // "/tmp/" goes to the operating system's.
  EXPECT_EQ(s.DetermineFileSystem(""), dataFs);
  EXPECT_EQ(s.DetermineFileSystem("/"), dataFs);
  EXPECT_EQ(s.DetermineFileSystem("/tmp/"), &os);
  // A directory that already ends in a slash gets no second one.
  s.SetPrivateDir("/some/dir/");
  EXPECT_EQ(s.PrivateDir(), "/some/dir/");
}

} // namespace
