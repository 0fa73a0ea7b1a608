/*
 * Compiles small QuorvelPL sources and runs them on the real interpreter, checking library
 * functions, report printing, file access and the routines that jobs call. Expressions go from
 * source text to a token string and then to a typed value, while report jobs and procedures are
 * compiled into a program first. The printing and file fixtures build on the expression fixture
 * and share its environment, compiler, context and interpreter. Settings such as the language, the
 * printing callbacks and the file base directory must therefore be in place before a source that
 * depends on them is compiled or run.
 */
#include "QplCompiler.h"
#include "AnsiCodePage.h"
#include "QplInterpreter.h"
#include "QplSystem.h"
#include "QvlJobs.h"

#include "QplTestSupport.h"
#include "TestDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

struct TLibraryFixture : ::testing::Test {
  // Declared before the compiler, which is constructed with its address.
  TFakeEnvironment Environment;
  TQplCompiler Compiler{&Environment};
  TQplContext Context{&QplSystemLibrary(), nullptr};
  TQplInterpreter Interpreter;

  // The expression's value as text ("<null>" for null).
  std::string Value(const std::string& source) {
    std::string tokens;
    TQvlRltnIdxSet used;
    Compiler.CompileScalarExpression(0, source, &Environment, nullptr, tokens, used);
    TQvlDataValue value;
    // No result type is asked for, so the interpreter answers with the expression's own type, and
    // the value is tested for null, converted and released through that type.
    const TQvlDataType* type =
        Interpreter.EvaluateScalarExpression(0, tokens, &Context, value, nullptr);
    if (type->IsNull(value)) return "<null>";
    std::string text = WideToUtf8(type->ConvertToString(value));
    type->DoneValue(value);
    return text;
  }
};

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// reads as an empty string.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST_F(TLibraryFixture, DocumentedExamples) {
  // Some results show the rule behind them. Round takes a half to the even neighbour, so 2.5 gives
  // 2 but 3.5 gives 4. Floor goes down, so -1.5 gives -2. FillStr repeats its filler and cuts it
  // at the wanted length: 'ab' filled with 'xy' to 7 is ab, xy, xy, x.
  const std::pair<const char*, const char*> cases[] = {
      {"Round(2.5, 0)", "2"},
      {"Round(3.5, 0)", "4"},
      {"Round(1.2345, 2)", "1.23"},
      {"Str(3)", "3"},
      {"Str(-12)", "-12"},
      {"Abs(-2.5)", "2.5"},
      {"Int(2.75)", "2"},
      {"Frac(2.75)", "0.75"},
      {"Floor(-1.5)", "-2"},
      {"Ceil(1.2)", "2"},
      {"Sqrt(16)", "4"},
      {"Log(0)", "<null>"},
      {"Length('abcd')", "4"},
      {"Upper('abc')", "ABC"},
      {"Lower('ÁBC')", "ábc"},
      {"Exchange('a-b-c', '-', '+')", "a+b+c"},
      {"FillStr('ab', 'xy', 7)", "abxyxyx"},
      {"HexStr(255, 4)", "00FF"},
      {"LTrim('  x ')", "x "},
      {"RightStr('abcdef', 2)", "ef"},
      {"Month(2015.08.09)", "8"},
  };
  for (const auto& [source, expected] : cases) {
    SCOPED_TRACE(source);
    // The comparison runs inside Raised, so an engine error is reported as the message of this one
    // case and the loop goes on with the next.
    EXPECT_EQ(Raised([&] { EXPECT_EQ(Value(source), expected); }).first, "nothing");
  }
  // Str answers the integer part.
  EXPECT_EQ(Value("Str(3.7)"), "3");
  // Truncated toward zero; rounding down would give -4.
  EXPECT_EQ(Value("Str(-3.7)"), "-3");
  EXPECT_EQ(Raised([&] { Value("Sqrt(-1)"); }).second, 43);
  // The date changes from day to day, so only its not being null can be checked.
  EXPECT_EQ(Value("Today") == "<null>", false);
}

TEST_F(TLibraryFixture, GermanNamesReachTheSameBodies) {
  // Function names are looked up in the environment's languages when the text is compiled, so the
  // language has to be set before Value is called.
  Environment.SetLanguages(QplGerman);
  EXPECT_EQ(Value("Länge('abc')"), "3");
  EXPECT_EQ(Value("Groß('abc')"), "ABC");
  Environment.SetLanguages(QplEnglish);
  EXPECT_NE(Raised([&] { Value("Länge('abc')"); }).second, -1);
}

TEST_F(TLibraryFixture, PrintingNeedsAPrintRun) {
  Environment.SetLanguages(QplGerman);
  // No print run is active, so there is no page number to answer with, although the German name
  // itself is known.
  EXPECT_EQ(Raised([&] { Value("Seite"); }).first, "A report job needs a print context");
  TQPlProgram program;
  TQplUnitList units{{"Liste.job", "", "", std::string(".prologue\r\nHallo\r\n")},
                     {"Modul1.qpl", "", "", std::string("procedure P;\r\nendproc;\r\n")}};
  Compiler.Compile(units, "", &Environment, &program);
  // A job is named without its file extension. A name the program lacks and a unit that is there
  // but is an ordinary module are told apart by their messages, and neither case needs printing
  // callbacks.
  EXPECT_EQ(Raised([&] { Interpreter.PrintJob("Nope", &program); }).first, "Job not found");
  EXPECT_EQ(Raised([&] { Interpreter.PrintJob("Modul1", &program); }).first, "Not a job");
}

// A print run with fake callbacks: every UTF-16 unit 10 wide, lines 12 high, a sheet of
// 200 x 120. What each page shows is collected line by line (texts at one height joined).
struct TPrintJobFixture : TLibraryFixture {
  std::map<int, std::map<int, std::string>> Pages; // page -> y -> text
  std::vector<std::string> Fonts;
  // Advanced by the new-page callback, so text drawn afterwards is filed under the next page.
  int Page = 1;

  void SetUp() override {
    Environment.SetLanguages(QplGerman);
    // The callbacks draw text, measure text, start a page, give the sheet size and set the font.
    // Measuring ignores the font, so the breaks expected below follow from character and line
    // counts alone.
    Interpreter.SetPrintingCallbacks(
        [this](int32_t, int32_t y, const std::u16string& s) { Pages[Page][y] += WideToUtf8(s); },
        [](const std::u16string&, int32_t, int32_t count, int32_t& w, int32_t& h) {
          w = 10 * count;
          h = 12;
        },
        [this] { ++Page; },
        [](int32_t& w, int32_t& h) {
          w = 200;
          h = 120;
        },
        [this](const std::string& face, int16_t size, bool bold, bool, bool) {
          // Kept as face, size and an optional b for bold. The default font arrives with an empty
          // face and size 0 and is recorded as " 0"; a font declared without a size arrives as 10.
          Fonts.push_back(face + " " + std::to_string(size) + (bold ? " b" : ""));
        });
  }
  // The program lives only for this call, while the interpreter and the collected pages stay for
  // the next one.
  void Print(const std::string& source) {
    TQPlProgram program;
    TQplUnitList units{{"Liste.job", "", "", source}};
    Compiler.Compile(units, "", &Environment, &program);
    Interpreter.PrintJob("Liste", &program, &Context);
  }
};

TEST_F(TPrintJobFixture, HeaderAndFooterFrameEveryPage) {
  // The body is 16 lines: the title and 15 numbered ones. The header and footer stand after the
  // body in the source, yet the footer must already appear on page 1.
  std::string source = ".font F1 = Tahoma, 12, b\r\n.font F2 = Arial\r\n.prologue\r\n.MT 20\r\n"
                       ".setfont F1\r\nTitle\r\n.setfont F2\r\n";
  for (int i = 1; i <= 15; ++i)
    source += "line " + std::to_string(i) + "\r\n";
  source += ".header\r\nKopf $Seite\r\n.footer\r\nSeite $Seite\r\n";
  Print(source);
  // Room from the top margin 20 down to the footer at 108: seven lines a page.
  ASSERT_EQ(Pages.size(), 3u);
  std::map<int, std::string> first = {{20, "Title"}, {108, "Seite 1"}};
  for (int i = 1; i <= 6; ++i)
    first[20 + 12 * i] = "line " + std::to_string(i);
  EXPECT_EQ(Pages[1], first);
  std::map<int, std::string> second = {{20, "Kopf 2"}, {108, "Seite 2"}};
  for (int i = 7; i <= 12; ++i)
    second[20 + 12 * (i - 6)] = "line " + std::to_string(i);
  EXPECT_EQ(Pages[2], second);
  EXPECT_EQ(
      Pages[3],
      (std::map<int, std::string>{
          {20, "Kopf 3"}, {32, "line 13"}, {44, "line 14"}, {56, "line 15"}, {108, "Seite 3"}}));
  // Each footer prints in the default font it was measured in, then the body's comes back.
  EXPECT_EQ(Fonts, (std::vector<std::string>{"Tahoma 12 b", "Arial 10", " 0", "Arial 10", " 0",
                                             "Arial 10", " 0", "Arial 10"}));
  // The run is over: the page number has no printout again.
  EXPECT_EQ(CurrentPrintout(), nullptr);
  EXPECT_EQ(Raised([&] { Value("Seite"); }).first, "A report job needs a print context");
}

TEST_F(TPrintJobFixture, LineNumbersAndMargins) {
  // The usable width is 200 - 30 - 50 = 120. "ein zwei drei" has 13 characters and needs 130, so
  // the text breaks at the space before "drei". The draw callback drops the x position, so the
  // left offset shows only through this width.
  Print(".prologue\r\n.PO 30, MR 50\r\nA $Zeile\r\nB $Zeile\r\n"
        "ein zwei drei vier\r\n");
  // The right margin leaves 120: twelve characters a line. A band's values are taken when
  // it runs, before its lines are laid out: both lines show the band's first line.
  EXPECT_EQ(Pages[1], (std::map<int, std::string>{
                          {0, "A 1"}, {12, "B 1"}, {24, "ein zwei"}, {36, "drei vier"}}));
}

TEST_F(TPrintJobFixture, ABandThatNeverFitsIsAnError) {
  // Eleven footer lines of height 12 need 132, more than the whole sheet of 120, so no page could
  // ever hold the band.
  std::string source = ".prologue\r\nText\r\n.footer\r\n";
  for (int i = 0; i < 11; ++i)
    source += "footer line\r\n";
  const auto [message, code] = Raised([&] { Print(source); });
  EXPECT_EQ(code, 79);
  // The message has to name the band, so that the writer of a report can find it.
  EXPECT_NE(message.find("\"footer\""), std::string::npos) << message;
  // The job selects font G but declares only F.
  EXPECT_EQ(Raised([&] { Print(".font F = Arial\r\n.prologue\r\n.setfont G\r\n"); }).second, 50);
  // The current printout has to be reset on the error path too, or later expressions would still
  // see a print run.
  EXPECT_EQ(CurrentPrintout(), nullptr);
  // The interpreter serves the next run.
  Pages.clear();
  // The failed runs may have drawn text or started pages, so both records start again before the
  // next job is checked.
  Page = 1;
  Print(".prologue\r\nok\r\n");
  EXPECT_EQ(Pages[1], (std::map<int, std::string>{{0, "ok"}}));
}

// ---- file objects ----

struct TFileFixture : TLibraryFixture {
  // The base directory is a subdirectory of the test directory, which leaves room beside it for
  // files that scripts must not reach.
  TTestDir Dir;
  TQPlProgram Program;
  void SetUp() override { Interpreter.SetFileBaseDirectory(Dir.Path() + "/base"); }
  // Wraps the statements in a Main procedure with the globals f, t, b and c, then compiles and
  // runs it. Errors of either step reach the caller.
  void Run(const std::string& body, const std::string& globals = "") {
    std::filesystem::create_directories(Dir.Path() + "/base");
    // Each run starts with fresh globals, so Text and Flag have to be read before the next Run.
    Program.Clear();
    TQplUnitList units{{"Modul1.qpl", "", "",
                        "vardef f: File;\r\nvardef t: string;\r\nvardef b, c: boolean;\r\n" +
                            globals + "procedure Main;\r\n" + body + "\r\nendproc;\r\n"}};
    Compiler.Compile(units, "", &Environment, &Program);
    Interpreter.StartProcedure("Main", &Context, &Program, "Modul1");
    Interpreter.Run(tdmRun);
  }
  std::string Text() {
    TQplModule* module = Program.GetModule(0);
    TQplVariable* v = module->GetVariable(module->FindGlobalVariable("t"));
    return WideToUtf8(v->DataType()->ConvertToString(*v->DataValuePtr()));
  }
  bool Flag(const char* name) {
    TQplModule* module = Program.GetModule(0);
    TQplVariable* v = module->GetVariable(module->FindGlobalVariable(name));
    return v->DataType()->GetInteger(*v->DataValuePtr()) != 0;
  }
};

TEST_F(TFileFixture, WriteReadAndEraseInsideTheBaseDirectory) {
  // Scripts may write paths with backslashes; the same file is opened further down with forward
  // slashes.
  Run("CreateDirectory('sub\\deeper');\r\n"
      "f := CreateFile('sub\\deeper\\a.txt', FileType.Ansi); f.WriteLine('abc'); f.Close;\r\n"
      "f := CreateFile('u.txt', FileType.Unicode); f.WriteLine('é'); f.Close;\r\n"
      "f := CreateFile('o.txt', FileType.Oem); f.WriteString('é'); f.Close;\r\n"
      "f := CreateFile('last.txt', FileType.Ansi); f.WriteString('x' + 'y'); f.Close;\r\n");
  const std::string base = Dir.Path() + "/base/";
  EXPECT_EQ(FileBytes(base + "sub/deeper/a.txt"), "abc\r\n");
  // Two bytes a character, low byte first and with no byte order mark: é, CR, LF. The length is
  // given because the text contains zero bytes.
  EXPECT_EQ(FileBytes(base + "u.txt"), std::string("\xE9\0\r\0\n\0", 6));
  EXPECT_EQ(FileBytes(base + "o.txt"), "\x82");

  Run("f := OpenFile('sub/deeper/a.txt', FileType.Ansi, FileAccess.Read); t := f.ReadLine; b := f.IsEndOfFile;");
  EXPECT_EQ(Text(), "abc");
  // ReadLine takes the line end along with the text, so the file is at its end after its only
  // line.
  EXPECT_TRUE(Flag("b"));
  Run("f := OpenFile('o.txt', FileType.Oem, FileAccess.Read); t := f.ReadChar;");
  EXPECT_EQ(Text(), "é");
  // A last line without a terminator.
  Run("f := OpenFile('last.txt', FileType.Ansi, FileAccess.ReadWrite); t := f.ReadLine;");
  EXPECT_EQ(Text(), "xy");

  // Both questions are asked before the erasing statements of the same run. The true lets
  // EraseDirectory remove sub although it still contains deeper and its file.
  Run("b := FileExists('u.txt'); c := DirectoryExists('sub');\r\n"
      "EraseFile('u.txt'); EraseDirectory('sub', true);");
  EXPECT_TRUE(Flag("b"));
  EXPECT_TRUE(Flag("c"));
  EXPECT_FALSE(std::filesystem::exists(base + "u.txt"));
  EXPECT_FALSE(std::filesystem::exists(base + "sub"));
}

TEST_F(TFileFixture, PathsOutsideTheBaseDirectoryAreRefused) {
  // A sibling of the base directory, reachable from it only by leaving it or through one of the
  // links made below.
  const std::string outside = Dir.Path() + "/outside";
  std::filesystem::create_directories(outside + "/keep");
  { std::ofstream(outside + "/secret.txt") << "secret"; }
  std::filesystem::create_directories(Dir.Path() + "/base/victim");
  std::filesystem::create_directory_symlink(outside, Dir.Path() + "/base/link");
  std::filesystem::create_directory_symlink(outside, Dir.Path() + "/base/victim/link");
  std::filesystem::create_symlink(outside + "/secret.txt", Dir.Path() + "/base/file-link");

  // Two kinds of refusal. Paths that leave the base by their wording (absolute, with a drive, or
  // climbing with ..) give 187; 'sub/../../outside' goes down one level and up two. Paths that
  // look harmless but pass through a symbolic link fail as a file that cannot be opened, 1, or a
  // directory that cannot be created, 3.
  const std::pair<std::string, int> cases[] = {
      {"f := CreateFile('" + outside + "/x.txt', FileType.Ansi);", 187},
      {"f := CreateFile('..\\outside\\x.txt', FileType.Ansi);", 187},
      {"f := CreateFile('sub/../../outside/x.txt', FileType.Ansi);", 187},
      {"f := CreateFile('C:\\x.txt', FileType.Ansi);", 187},
      {"f := OpenFile('link/secret.txt', FileType.Ansi, FileAccess.Read);", 1},
      {"f := OpenFile('file-link', FileType.Ansi, FileAccess.Read);", 1},
      {"CreateDirectory('link/new');", 3},
  };
  for (const auto& [statement, code] : cases) {
    SCOPED_TRACE(statement);
    EXPECT_EQ(Raised([&] { Run(statement); }).second, code);
  }
  // The refused calls must leave no trace outside either, not merely report an error.
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.txt"));
  EXPECT_FALSE(std::filesystem::exists(outside + "/new"));
  // A recursive erase removes the links inside, never what they lead to.
  Run("b := FileExists('file-link'); EraseDirectory('victim', true); EraseFile('file-link');");
  // A link does not count as an existing file, even though its target is there.
  EXPECT_FALSE(Flag("b"));
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() + "/base/victim"));
  EXPECT_EQ(FileBytes(outside + "/secret.txt"), "secret");
  EXPECT_TRUE(std::filesystem::exists(outside + "/keep"));

  // Without a base directory nothing is reached.
  Interpreter.SetFileBaseDirectory("");
  EXPECT_EQ(Raised([&] { Run("b := FileExists('x');"); }).second, 187);
}

TEST_F(TFileFixture, OnlyRegularFilesAreOpenedAndNothingElseWaitsOrIsEmptied) {
  const std::string base = Dir.Path() + "/base/";
  std::filesystem::create_directories(base);
  // Made before the first Run, so the directory has to be created here as well.
  ASSERT_EQ(::mkfifo((base + "fifo").c_str(), 0600), 0);
  std::filesystem::create_directories(base + "adir");
  // A FIFO without a peer would block an open for reading or writing; a directory is no file.
  const std::string refused[] = {
      "f := CreateFile('fifo', FileType.Ansi);",
      "f := OpenFile('fifo', FileType.Ansi, FileAccess.Read);",
      "f := OpenFile('fifo', FileType.Ansi, FileAccess.Write);",
      "f := OpenFile('fifo', FileType.Ansi, FileAccess.ReadWrite);",
      "f := CreateFile('adir', FileType.Ansi);",
  };
  for (const std::string& statement : refused) {
    SCOPED_TRACE(statement);
    // A blocking open would show as a hanging test rather than a wrong code.
    EXPECT_EQ(Raised([&] { Run(statement); }).second, 1);
  }
  // A regular file is still emptied by CreateFile, and kept by OpenFile for writing.
  { std::ofstream(base + "a.txt") << "a long first text"; }
  Run("f := OpenFile('a.txt', FileType.Ansi, FileAccess.Write); f.WriteString('A'); f.Close;");
  // Writing starts at the beginning without emptying the file, so only the first letter changes.
  EXPECT_EQ(FileBytes(base + "a.txt"), "A long first text");
  Run("f := CreateFile('a.txt', FileType.Ansi); f.WriteString('new'); f.Close;");
  // Nothing of the longer old text may remain behind the three new characters.
  EXPECT_EQ(FileBytes(base + "a.txt"), "new");
}

TEST_F(TFileFixture, ConditionsNeverReachFiles) {
  std::filesystem::create_directories(Dir.Path() + "/base");
  { std::ofstream(Dir.Path() + "/base/a.txt") << "a"; }
  TQvlRltnIdxSet used;
  const std::string condition =
      Compiler.CompileBooleanExpression(0, "FileExists('a.txt') = true", &Environment, 0, used);
  // The file exists and the base directory is set, so the refusal comes from evaluating a
  // condition. Compiling it is allowed and stands outside Raised.
  EXPECT_EQ(Raised([&] { Interpreter.EvaluateBooleanExpression(0, condition, &Context); }).second,
            187);
}

TEST_F(TFileFixture, UnclosedFilesAreFlushedWhenTheirContextGoes) {
  {
    // A context of its own, ending with this block. The program is a fixture member and outlives
    // it, so the flush has to come from the context.
    TQplContext context(&QplSystemLibrary(), nullptr);
    std::filesystem::create_directories(Dir.Path() + "/base");
    TQplUnitList units{{"Modul1.qpl", "", "",
                        std::string("vardef f: File;\r\nprocedure Main;\r\n"
                                    "  f := CreateFile('kept.txt', FileType.Ansi); f.WriteLine('kept');\r\n"
                                    "endproc;\r\n")}};
    Compiler.Compile(units, "", &Environment, &Program);
    Interpreter.StartProcedure("Main", &context, &Program, "Modul1");
    Interpreter.Run(tdmRun);
  }
  EXPECT_EQ(FileBytes(Dir.Path() + "/base/kept.txt"), "kept\r\n");
}

// ---- jobs routines ----

TEST_F(TLibraryFixture, EvaluateExpressionIntoACallersBuffer) {
  std::string tokens;
  TQvlRltnIdxSet used;
  Compiler.CompileScalarExpression(0, "Length('abc') * 2", &Environment, nullptr, tokens, used);
  uint8_t buffer[16] = {};
  // Nine bytes are just enough: a leading byte and the eight of the integer.
  EXPECT_EQ(QplEvaluateExpressionInto(Interpreter, &Context, 0, qctInt64, tokens, buffer, 9),
            qctInt64);
  EXPECT_EQ(buffer[0], 1);
  // Length 3 times 2 is 6, found in the value's first byte because the low byte is stored first.
  EXPECT_EQ(buffer[1], 6);
  // A buffer too small for the stored result: -103 and nothing written.
  uint8_t small[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(QplEvaluateExpressionInto(Interpreter, &Context, 0, qctInt64, tokens, small, 4), -103);
  // The fill pattern shows that the buffer was left untouched.
  EXPECT_EQ(small[0], 0xAA);
  // Eleven UTF-16 characters take 22 bytes, more than the 16 offered.
  Compiler.CompileScalarExpression(0, "'a long text'", &Environment, nullptr, tokens, used);
  EXPECT_EQ(QplEvaluateExpressionInto(Interpreter, &Context, 0, qctWideString, tokens, buffer, 16),
            -103);
  // Damaged p-code is an engine error, not a crash.
  EXPECT_EQ(Raised([&] {
              QplEvaluateExpressionInto(Interpreter, &Context, 0, qctInt64, "\x01\x00\x14", buffer,
                                        16);
            }).second,
            7);
}

TEST_F(TLibraryFixture, ExecuteProcedureModes) {
  TQPlProgram program;
  TQplUnitList units{{"Modul1.qpl", "", "",
                      std::string("vardef n: integer;\r\nprocedure Main;\r\n  n := n + 1;\r\n"
                                  "  n := n + 1;\r\nendproc;\r\n")}};
  Compiler.Compile(units, "", &Environment, &program);
  EXPECT_EQ(QplExecuteProcedure(Interpreter, &Context, &program, 0, "Modul1", "Main", 1), 0);
  EXPECT_EQ(QplExecuteProcedure(Interpreter, &Context, &program, 0, "Modul1", "Main", 3), 0);
  // Mode 2 answers 1 instead of 0, and the Run after it carries the procedure to its end.
  EXPECT_EQ(QplExecuteProcedure(Interpreter, &Context, &program, 0, "Modul1", "Main", 2), 1);
  Interpreter.Run(tdmRun);
  TQplVariable* n = program.GetModule(0)->GetVariable(0);
  // The program keeps its globals between calls, so three complete runs adding 2 each give 6.
  EXPECT_EQ(n->DataType()->GetInteger(*n->DataValuePtr()), 6);
}
