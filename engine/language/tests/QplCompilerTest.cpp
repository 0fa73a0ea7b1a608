/*
 * Pins what the compiler makes of scalars, conditions, statement blocks, modules and report jobs,
 * against a fake environment with the tables Partner and Szamla. Short sources are compared as hex
 * bytes; longer ones go through Listing, which decodes the p-code into mnemonics with 1-based
 * addresses, so that jump targets can be checked by eye. The fixture passes successful compiles
 * through a validator before their bytes are compared, while ErrorOf turns a failed compile into a
 * message, position and code. The last tests cover symbol completion and definition lookup, which
 * work from a line and column in the source.
 */
#include "QplCompiler.h"
#include "AnsiCodePage.h"
#include "QplSystem.h"
#include "QvlNumericTypes.h"

#include "QplTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Environment has to stay declared before Compiler: members are constructed in declaration order
// and the compiler is given the environment's address. Both live for one test, so all compiles
// within a test share one compiler, including those that follow a failed one.
struct TCompilerFixture : ::testing::Test {
  TFakeEnvironment Environment;
  TQplCompiler Compiler{&Environment};

  // Compiles with no surrounding program, hence the null argument, and validates the stream as a
  // scalar before turning it into hex. The static type of the result is handed out only if the
  // caller passes a place for it.
  std::string Scalar(const std::string& source, const TQvlDataType** type = nullptr) {
    std::string tokens;
    TQvlRltnIdxSet used;
    const TQvlDataType* result =
        Compiler.CompileScalarExpression(0, source, &Environment, nullptr, tokens, used);
    if (type) *type = result;
    ValidateTokenStream(tokens, QplSystemLibrary(), TQplStreamKind::Scalar);
    return Hex(tokens);
  }
  std::string Boolean(const std::string& source) {
    TQvlRltnIdxSet used;
    const std::string tokens = Compiler.CompileBooleanExpression(0, source, &Environment, 0, used);
    ValidateTokenStream(tokens, QplSystemLibrary(), TQplStreamKind::Boolean);
    return Hex(tokens);
  }
  std::string Block(const std::string& source) {
    std::string tokens;
    TQvlRltnIdxSet used;
    Compiler.CompileBlock(0, source, &Environment, nullptr, tokens, used);
    ValidateTokenStream(tokens, QplSystemLibrary(), TQplStreamKind::Statements);
    return Hex(tokens);
  }
  // Compiles a module; the code of its procedure named `name` (to the next part).
  std::string Procedure(const std::string& source, const std::string& name, TQPlProgram& program,
                        const std::string& activeClass = {}) {
    TQplUnitList units{{"Modul1.qpl", "", activeClass, source}};
    Compiler.Compile(units, "", &Environment, &program);
    ValidateProgram(program, QplSystemLibrary());
    // The unit just compiled is taken to be the last one in the program.
    const TQplModule* module = program.GetModule(program.UnitCount() - 1);
    const int32_t index = module->FindProcedure(name);
    const int32_t start = module->GetProcedure(index)->Address();
    // A procedure's code runs up to the address of the next one, or to the end of the stream for
    // the last. Addresses count from 1, so the end of a 10-byte program is 11, and the substring
    // starts at start - 1. The name must exist in the module, as the index is used unchecked.
    const int32_t end = index + 1 < module->ProcedureCount()
                            ? module->GetProcedure(index + 1)->Address()
                            : program.Size() + 1;
    return Hex(program.TokenStream().substr(start - 1, end - start));
  }
};

} // namespace

// A compile error's class, message and position.
struct TError {
  std::string Message;
  int32_t Line = 0, Column = 0;
  int16_t Code = 0;
};

// Runs the callable and reports its outcome as a value, so tests can compare failures like any
// other result. The compiler's own exception is caught first because it alone carries a position
// and a code; any other standard exception is marked "not positioned: ". A compile that succeeds
// yields "no error", which fails a comparison with an expected message.
template <typename TCompile> TError ErrorOf(TCompile compile) {
  try {
    compile();
  } catch (const EQvlCompilerError& e) {
    return {e.what(), e.ErrorLineNo, e.ErrorCharNo, e.Code()};
  } catch (const std::exception& e) {
    return {std::string("not positioned: ") + e.what()};
  }
  return {"no error"};
}

// Code is postfix, with two-byte little-endian instruction words. "1 + 2" gives two literals of 13
// bytes each (instruction, type, a flag byte, eight value bytes) and then 25 00, which is 37, the
// add of Listing. A minus before a number produces no instruction: "-3" is one negative literal.
// Choice pushes its selector and all alternatives first, and its operand counts them together, so
// one selector and three strings give 4.
TEST_F(TCompilerFixture, ExpressionCode) {
  // Literals, column references, arithmetic and calls, byte for byte.
  const std::pair<const char*, const char*> cases[] = {
      {"1 + 2",
       "01 00 14 00 01 01 00 00 00 00 00 00 00 01 00 14 00 01 02 00 00 00 00 00 00 00 25 00"},
      {"-3", "01 00 14 00 01 FD FF FF FF FF FF FF FF"},
      {"1.5", "01 00 03 00 01 00 00 00 00 00 00 F8 3F"},
      {"true", "01 00 05 00 01 01"},
      {"31.12.2015", "01 00 06 00 9F BF 0F 00"},
      {"12:30", "01 00 0D 00 01 40 A5 AE 02"},
      {"'ab'", "01 00 12 00 01 02 00 61 00 62 00"},
      {"NEV", "0E 00 01 00 01 00"},
      {"Partner.OSSZEG * 2", "0E 00 01 00 03 00 01 00 14 00 01 02 00 00 00 00 00 00 00 27 00"},
      {"Szamla.ERTEK - 1", "0E 00 02 00 02 00 01 00 14 00 01 01 00 00 00 00 00 00 00 26 00"},
      {"Vevo", "01 00 14 00 01 02 00 00 00 00 00 00 00"},
      {"FileType.Unicode", "01 00 14 00 01 03 00 00 00 00 00 00 00"},
      // a static member of a default class: placeholder, argument, call (class 6, member 0)
      {"Length('x')", "1C 00 01 00 12 00 01 01 00 78 00 0C 00 06 00 00 00"},
      {"Choice(2, 'a', 'b', 'c')",
       "01 00 14 00 01 02 00 00 00 00 00 00 00 01 00 12 00 01 01 00 61 00 01 00 12 00 01 01 00 "
       "62 00 01 00 12 00 01 01 00 63 00 0F 00 04 00"},
  };
  for (const auto& [source, code] : cases)
    EXPECT_EQ(Scalar(source), code) << source;

  const TQvlDataType* type = nullptr;
  Scalar("Choice(1, 'a', 'b', 'c')", &type);
  EXPECT_EQ(type, TQvlDataType::GetQuorvelPLDataType(qctWideString));
  // An enumeration member is coded as a plain integer literal, as the FileType.Unicode case shows,
  // but its static type remains the enumeration. Type checks therefore depend on the returned type
  // and cannot be made from the bytes.
  Scalar("FileType.Binary", &type);
  EXPECT_EQ(type,
            QplSystemLibrary().GetEnumeration(QplSystemLibrary().FindEnumeration("FileType")));
  Scalar("1 + 1.5", &type);
  EXPECT_EQ(type->ColumnType(), qctFloat);
  // Letter case and spacing make no difference to the comparison, but operand order does: a sum
  // with its operands swapped counts as another expression, although its value is the same.
  EXPECT_TRUE(Compiler.IsSameScalarExpression(0, &Environment, "osszeg+1", "OSSZEG  +  1"));
  EXPECT_FALSE(Compiler.IsSameScalarExpression(0, &Environment, "1 + OSSZEG", "OSSZEG + 1"));
}

// Jump distances count from the byte after the jump's operand. In the "or" case the distance is 17
// hex, 23 bytes: column 6, literal 13, equality 2 and the "or" itself 2. The jump leaves the left
// value on the stack, since it is the result when the right side is skipped. In the "not" case the
// negation follows the comparison and precedes the "and" part, so "not" binds looser than ">" and
// tighter than "and".
TEST_F(TCompilerFixture, ConditionCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"NEV = 'x'", "0E 00 01 00 01 00 01 00 12 00 01 01 00 78 00 2C 00"},
      // both parenthesised parts are conditions: left; jump-true E; right; or; E:
      {"(OSSZEG = 1) or (OSSZEG = 2)",
       "0E 00 01 00 03 00 01 00 14 00 01 01 00 00 00 00 00 00 00 2C 00 15 00 17 00 00 00 0E 00 "
       "01 00 03 00 01 00 14 00 01 02 00 00 00 00 00 00 00 2C 00 2A 00"},
      // the parenthesis starts a scalar: no condition inside it
      {"(OSSZEG + 1) * 2 = 4",
       "0E 00 01 00 03 00 01 00 14 00 01 01 00 00 00 00 00 00 00 25 00 01 00 14 00 01 02 00 00 "
       "00 00 00 00 00 27 00 01 00 14 00 01 04 00 00 00 00 00 00 00 2C 00"},
      {"not OSSZEG > 1 and NEV <> 'a'",
       "0E 00 01 00 03 00 01 00 14 00 01 01 00 00 00 00 00 00 00 2F 00 2B 00 16 00 13 00 00 00 "
       "0E 00 01 00 01 00 01 00 12 00 01 01 00 61 00 31 00 29 00"},
      {"NEV # 'a'", "0E 00 01 00 01 00 01 00 12 00 01 01 00 61 00 31 00"},
  };
  for (const auto& [source, code] : cases)
    EXPECT_EQ(Boolean(source), code) << source;
  const std::pair<const char*, uint8_t> operators[] = {
      {"1 < 2", 0x2D}, {"1 <= 2", 0x2E}, {"1 > 2", 0x2F}, {"1 >= 2", 0x30}, {"1 <> 2", 0x31}};
  // Skips both operands: two 13-byte integer literals make 26 bytes, and at three characters a
  // byte in the hex text the operator starts at 78. The expected string is built from a list of
  // two chars because the operator's second byte is zero, which a C string would end at.
  for (const auto& [source, code] : operators)
    EXPECT_EQ(Boolean(source).substr(78), Hex(std::string{char(code), 0})) << source;
}

TEST_F(TCompilerFixture, DeeplyNestedParenthesesStayLinear) {
  // Every level first tries a condition; remembering where that failed keeps the
  // re-reading from doubling with each level.
  std::string text = "NEV";
  for (int i = 0; i < 300; ++i)
    text = "(" + text + ")";
  // Parentheses leave no trace in the code, so 300 levels around NEV must give the same bytes as
  // none.
  EXPECT_EQ(Boolean(text + " = 'a'"), Boolean("NEV = 'a'"));
  // Twice the permitted depth of 1000, so the compile has to stop with a regular positioned error
  // instead of recursing through all levels.
  std::string deep(2000, '(');
  const TError error = ErrorOf([&] { Boolean(deep + "1" + std::string(2000, ')') + " = 1"); });
  EXPECT_EQ(error.Code, 187);
  EXPECT_EQ(error.Message, "This feature is not supported: nesting deeper than 1000 levels");
}

// Shows the frame of a procedure: a line marker before each statement, and a closing return. The
// jump over the if body has distance 21 hex, 33 bytes: line marker 8, literal 13, assignment 8 and
// pop 4, which lands exactly on the return. Locals are numbered from 0, so b is local 1.
TEST_F(TCompilerFixture, ProcedureCode) {
  TQPlProgram program;
  // line marker (vardef), line marker, push a, 1, greater, jump-false-pop E, line marker,
  // 2, assign local 1, pop 1, E: return
  EXPECT_EQ(Procedure("procedure P;\r\nvardef a, b: integer;\r\nif a > 1 then b := 2; end;\r\n"
                      "endproc;",
                      "P", program),
            "EF EF 01 00 02 00 00 00 EF EF 01 00 03 00 00 00 03 00 00 00 00 00 01 00 14 00 01 "
            "01 00 00 00 00 00 00 00 2F 00 14 00 21 00 00 00 EF EF 01 00 03 00 00 00 01 00 14 00 "
            "01 02 00 00 00 00 00 00 00 0A 00 02 00 01 00 00 00 1B 00 01 00 10 00");
  const TQplModule* module = program.GetModule(0);
  // The module's name is its unit name without the extension.
  EXPECT_EQ(module->Name(), "Modul1");
  EXPECT_EQ(module->GetProcedure(0)->Address(), 1);
  EXPECT_EQ(module->GetProcedure(0)->LocalVariableCount(), 2);
}

namespace {
// A mnemonic listing of p-code, to show the layout of statements (the bytes of every
// instruction are pinned above and in the program's tests).
std::string Listing(std::string_view tokens) {
  const TQPlProgram program(tokens);
  static const std::map<int, const char*> names = {
      {1, "lit"},       {2, "local"},     {3, "localref"},  {4, "param"},   {5, "paramref"},
      {6, "global"},    {7, "globalref"}, {10, "assign"},   {11, "call"},   {12, "member"},
      {13, "dot"},      {14, "column"},   {15, "choice"},   {16, "return"}, {18, "jump"},
      {19, "jtp"},      {20, "jfp"},      {21, "jt"},       {22, "jf"},     {23, "foreach"},
      {24, "fnext"},    {25, "try"},      {26, "leavetry"}, {27, "pop"},    {28, "empty"},
      {29, "asobject"}, {30, "font"},     {31, "setfont"},  {32, "update"}, {33, "select"},
      {34, "print"},    {35, "br"},       {36, "self"},     {37, "add"},    {38, "sub"},
      {39, "mul"},      {40, "div"},      {41, "and"},      {42, "or"},     {43, "not"},
      {44, "eq"},       {45, "lt"},       {46, "le"},       {47, "gt"},     {48, "ge"},
      {49, "ne"},       {50, "endfinally"}, {61423, "line"}};
  std::string out;
  int32_t p = 1;
  while (p <= program.Size()) {
    const int32_t at = p;
    const uint16_t code = program.ExtractPCode(p);
    // Uses the saved start address, as p already stands behind the instruction word. A code
    // missing from the table makes at() throw, so an unknown instruction ends the listing instead
    // of being skipped.
    std::string item = std::to_string(at) + ":" + names.at(code);
    const auto word = [&] { item += " " + std::to_string(program.ExtractWord(p)); };
    const auto jump = [&] {
      // The distance is read in a statement of its own because reading moves p, and the target
      // counts from the position after the operand. A jump at 31 occupies 6 bytes, so with a
      // distance of 47 it is listed as going to 37 + 47 = 84.
      const int32_t d = program.ExtractLongInt(p);
      item += " ->" + std::to_string(p + d);
    };
    switch (code) {
    case 1: {
      // The literal carries its own type, and that type is also what formats the value; an empty
      // string therefore shows as "lit" followed by nothing.
      const TQvlDataType* type;
      TQvlDataValue value;
      program.ExtractLiteral(p, type, value);
      item += " " + WideToUtf8(type->ConvertToString(value));
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 11:
    case 12:
    case 14:
      word();
      word();
      break;
    // Three words: the kind of target, then two that locate it. The kind matches the instruction
    // number for such a target: 2 for a local, 4 for a parameter, 14 for a column.
    case 10:
      word();
      word();
      word();
      break;
    case 13:
    case 15:
    case 27:
    case 34:
      word();
      break;
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
      jump();
      break;
    case 23: {
      // The operand list has a variable length: a count, then one word for each relation.
      const uint16_t n = program.ExtractWord(p);
      item += " " + std::to_string(n);
      for (uint16_t i = 0; i < n; ++i)
        word();
      break;
    }
    case 25:
      // Two absolute addresses, not distances, so they are printed as read. The sign of the second
      // matters: it is negative for a finally handler and positive for an except handler.
      item += " " + std::to_string(program.ExtractLongInt(p));
      item += " " + std::to_string(program.ExtractLongInt(p));
      break;
    case 31:
    case 32:
      item += " '" + program.ExtractString(p) + "'";
      break;
    case 33: // the select's parts: shown as bytes
      item += " " + Hex(tokens.substr(p - 1));
      // Ends the walk, because the select's parts are not decoded here and everything up to the
      // end of the stream has just been printed. Statements after a select would thus appear only
      // as bytes, so a test should put its select last.
      p = program.Size() + 1;
      break;
    case 61423:
      // A line marker names the unit first, then the source line. Code compiled outside a module
      // has unit 0.
      word();
      item += " " + std::to_string(program.ExtractLongInt(p));
      break;
    default:
      break;
    }
    out += (out.empty() ? "" : "; ") + item;
  }
  return out;
}
} // namespace

TEST_F(TCompilerFixture, StatementLayouts) {
  TQPlProgram program;
  const std::string source = "procedure P(a: integer; var s: string);\r\n"
                             "vardef i: integer;\r\n"
                             "while i < a do i := i + 1; end;\r\n"
                             "repeat i := i - 1; until i = 0;\r\n"
                             "for i := 1 to a do s := s; next;\r\n"
                             "for each from Partner where OSSZEG > 1 do OSSZEG := 0; next;\r\n"
                             "try i := 1; except i := 2; finally i := 3; end;\r\n"
                             "endproc;\r\n";
  // The returned hex is not needed; the call is made to fill and validate the program, whose whole
  // stream is then listed.
  Procedure(source, "P", program);
  const std::string listing = Listing(program.TokenStream());
  // The back jumps show what is evaluated again on each pass. "while" and "for" return to the
  // condition, so the upper bound a is read anew each time; with a = 3 the body runs for 1, 2 and
  // 3 and i ends at 4. "repeat" jumps back only while its condition is false, after at least one
  // pass. In "for each" the unconditional jump after fnext leaves the loop, so fnext must step
  // over it when there is a row. In "try" the finally frame is entered first and left last, which
  // makes the finally part run after the except part too.
  EXPECT_EQ(
      listing,
      // vardef
      "1:line 1 2; "
      // while: L: condition; jfp E; body; jump L; E:
      "9:line 1 3; 17:localref 0 0; 23:paramref 0 0; 29:lt; 31:jfp ->84; 37:line 1 3; "
      "45:localref 0 0; 51:lit 1; 64:add; 66:assign 2 0 0; 74:pop 1; 78:jump ->17; "
      // repeat: L: body; condition; jfp L
      "84:line 1 4; 92:line 1 4; 100:localref 0 0; 106:lit 1; 119:sub; 121:assign 2 0 0; "
      "129:pop 1; 133:localref 0 0; 139:lit 0; 152:eq; 154:jfp ->92; "
      // for: a; assign v; pop; L: v; b; gt; jtp E; body; v; 1; add; assign v; pop; jump L; E:
      "160:line 1 5; 168:lit 1; 181:assign 2 0 0; 189:pop 1; 193:local 0 0; 199:paramref 0 0; "
      "205:gt; 207:jtp ->278; 213:line 1 5; 221:paramref 1 0; 227:assign 4 1 0; 235:pop 1; "
      "239:local 0 0; 245:lit 1; 258:add; 260:assign 2 0 0; 268:pop 1; 272:jump ->193; "
      // for each: begin, relations, condition; L: next; jump E; body; jump L; E:
      "278:line 1 6; 286:foreach 1 1; 292:column 1 3; 298:lit 1; 311:gt; 313:fnext; "
      "315:jump ->360; 321:line 1 6; 329:lit 0; 342:assign 14 1 3; 350:pop 1; 354:jump ->313; "
      // try: enter F -C; enter X C; protected; leave; jump E; X: except; E: leave;
      // F: finally; end of finally; C:
      "360:line 1 7; 368:try 464 -499; 378:try 429 499; 388:line 1 7; 396:lit 1; "
      "409:assign 2 0 0; 417:pop 1; 421:leavetry; 423:jump ->462; 429:line 1 7; 437:lit 2; "
      "450:assign 2 0 0; 458:pop 1; 462:leavetry; 464:line 1 7; 472:lit 3; 485:assign 2 0 0; "
      "493:pop 1; 497:endfinally; 499:return");
}

// Each case states which entry point compiles the source, then the exact message, line and column.
// Both count from 1 and normally give the start of the offending token. At the end of input the
// column is one past the last character: "1 +" has three characters and reports column 4. A
// carriage return with line feed counts as one line break. An unsuitable assignment target such as
// NEV.x is reported at the start of the statement, not at the x.
TEST_F(TCompilerFixture, ErrorTextsAndPositions) {
  enum TKind { kScalar, kBoolean, kBlock, kModule };
  const std::tuple<TKind, const char*, const char*, int32_t, int32_t> cases[] = {
      // unknown names and stray tokens
      {kScalar, "1 + x", "\"Identifier\" expected but \"x\" found", 1, 5},
      {kScalar, "1 2", "\"End of input\" expected but \"2\" found", 1, 3},
      {kScalar, "FileType.Nope", "\"Identifier\" expected but \"Nope\" found", 1, 10},
      {kScalar, "1 +", "\"\" is not a method or property of class \"[Unknown]\"", 1, 4},
      {kScalar, "-x", "\"Number\" expected but \"x\" found", 1, 2},
      {kScalar, "'abc", "Unterminated string", 1, 1},
      // arguments
      {kScalar, "Length(1)", "Type mismatch: Integer->String", 1, 9},
      {kScalar, "Length()", "Not enough parameters", 1, 8},
      {kScalar, "Length('a', 'b')", "\"\" expected but \",\" found", 1, 11},
      {kScalar, "Today + Length", "\"\" expected but \"\" found", 1, 15},
      {kScalar, "Choice('a', 1)", "Type mismatch: Integer", 1, 11},
      {kScalar, "Choice(1, 'a', 2)", "Type mismatch: Choice", 1, 17},
      {kScalar, "NEV.Close", "Type mismatch: VARWCHAR(16382)->class", 1, 4},
      {kScalar, "'a' * 2", "Type mismatch: String->Integer", 1, 8},
      {kScalar, "Heute", "\"Identifier\" expected but \"Heute\" found", 1, 1},
      // literals
      {kScalar, "1.2.3.4", "Expression not complete", 1, 1},
      {kScalar, "99:99", "\"99:99\" is not a valid timestamp", 1, 1},
      // conditions
      {kBoolean, "NEV", "\"\" expected but \"\" found", 1, 4},
      {kBoolean, "NEV = 'a' or", "\"\" is not a method or property of class \"[Unknown]\"", 1, 13},
      // statements
      {kBlock, "x := 1;", "\"Identifier\" expected but \"x\" found", 1, 1},
      {kBlock, "\r\n  NEV.x := 1;", "Assignment expected", 2, 3},
      {kBlock, "for each from Nope do next;", "Syntax error in expression \"Table name expected\"",
       1, 15},
      {kBlock, "for i := 1 to 2 do next;",
       "Syntax error in expression \"For variable must be a local integer variable.\"", 1, 5},
      {kBlock, "vardef a: integer;",
       "Syntax error in expression \"Variables cannot be declared in a block\"", 1, 1},
      {kBlock, "select NEV := 1 from Partner;",
       "This feature is not supported: a select target that is no local variable", 1, 8},
      {kModule, "procedure P;\r\n  vardef n: integer;\r\n  select n := 1 from Nope;\r\nendproc;",
       "\"Table\" expected but \"Nope\" found", 3, 22},
      {kModule,
       "procedure P;\r\n  vardef n: integer;\r\n  select n := Length(NEV) from Partner;\r\nendproc;",
       "This feature is not supported: calls, subscripts and objects in select", 3, 27},
      {kBlock, "update Nope set NEV = 1;", "\"Identifier\" expected but \"Nope\" found", 1, 8},
      {kBlock, "update Partner NEV = 1;", "\"Identifier\" expected but \"NEV\" found", 1, 16},
      {kBlock, "for each from Partner where Length(NEV) = 1 and OSSZEG > 1 do next;",
       "This feature is not supported: calls, subscripts and objects in for each", 1, 60},
      {kBlock, "if NEV = 'a' then NEV := 'b';", "\"end\" expected but \"\" found", 1, 30},
      {kBlock, "try NEV := 'b'; end;", "\"except\" expected but \"end\" found", 1, 17},
      {kBlock, "Length('a') + ;", "\";\" is not a method or property of class \"[Unknown]\"", 1,
       15},
      // modules
      {kModule, "x", "\"procedure\" expected but \"x\" found", 1, 1},
      {kModule, "procedure P;\r\n  vardef a: nothing;\r\nendproc;",
       "\"string\" expected but \"nothing\" found", 2, 13},
      {kModule, "procedure P;\r\n  vardef a: boolean[2];\r\nendproc;",
       "This feature is not supported: arrays of Integer", 2, 22},
      {kModule, "procedure P;\r\n  vardef a: string;\r\n  a := Length(a;\r\nendproc;",
       "\"\" expected but \";\" found", 3, 16},
  };
  for (const auto& [kind, source, message, line, column] : cases) {
    // The bindings are copied into named captures because before C++20 a lambda cannot capture
    // structured bindings directly. The same compiler serves every case, so a failed compile must
    // leave nothing behind that changes the next result.
    const TError error = ErrorOf([&, kind = kind, source = source] {
      switch (kind) {
      case kScalar:
        Scalar(source);
        break;
      case kBoolean:
        Boolean(source);
        break;
      case kBlock:
        Block(source);
        break;
      // A module is compiled directly and not through the Procedure helper, since no code is left
      // to look up when the compile fails. The braces give the local program its own scope inside
      // the switch.
      case kModule: {
        TQPlProgram program;
        TQplUnitList units{{"Modul1.qpl", "", "", std::string(source)}};
        Compiler.Compile(units, "", &Environment, &program);
      }
      }
    });
    EXPECT_EQ(error.Message, message) << source;
    EXPECT_EQ(error.Line, line) << source;
    EXPECT_EQ(error.Column, column) << source;
  }
  // The error carries the unit's name and the line's text.
  TQPlProgram program;
  TQplUnitList units{{"dir/Modul2.qpl", "", "", "procedure P;\r\n  y := 1;\r\nendproc;"}};
  try {
    Compiler.Compile(units, "", &Environment, &program);
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test as well, so the error's exact class is part of what is checked.
    FAIL();
  } catch (const EQplUnexpectedToken& e) {
    // The unit name comes back as it was passed in, with directory and extension, unlike the
    // module name, and the line's text keeps its indentation but not its line break.
    EXPECT_EQ(e.ErrorUnitName, "dir/Modul2.qpl");
    EXPECT_EQ(e.ErrorLine, "  y := 1;");
  }
}

TEST_F(TCompilerFixture, CallsArgumentsAndDefaults) {
  // A library of its own: the built-ins and a default class Form with a writable property
  // P, a read-only property R and a static member Two with two optional parameters.
  TQplLibrary library;
  // The built-ins have to be registered before the class is set up, as one parameter of Two takes
  // its type from the FileType enumeration found in this library.
  RegisterQplSystem(library);
  auto form = std::make_unique<TQplClass>("Form", "Formular", nullptr, false);
  const TQvlDataType* integer = TQvlDataType::GetQuorvelPLDataType(qctInt64);
  form->AddProcedure(std::make_unique<TQplBuiltInProcedure>(1, "P", integer, cmaProperty, ""));
  form->AddProcedure(
      std::make_unique<TQplBuiltInProcedure>(2, "R", integer, cmaProperty | cmaReadOnly, ""));
  auto two = std::make_unique<TQplBuiltInProcedure>(3, "Two", integer, cmaStatic, "");
  TQplParameterList parameters;
  parameters.push_back(std::make_unique<TQplParameter>("a", integer, tppIn));
  parameters.push_back(std::make_unique<TQplParameter>(
      "b", TQvlDataType::GetQuorvelPLDataType(qctWideString), tppIn));
  parameters.push_back(std::make_unique<TQplParameter>(
      "c", library.GetEnumeration(library.FindEnumeration("FileType")), tppIn));
  two->SetParameters(std::move(parameters));
  // One mandatory parameter leaves b and c optional. The call Two(v) must then still push three
  // arguments: v, an empty string for b and 1 for the enumeration c.
  two->SetMandatoryParamCount(1);
  // The procedure is moved into the class, so parameters and the mandatory count have to be set
  // before this line. The code addresses members by the order in which they were added, from 0,
  // not by the number given to the constructor: Two was created with 3 but is called as member 2.
  form->AddProcedure(std::move(two));
  const int16_t formId = library.AddClass(std::move(form));
  // Everything is added before the library is frozen and before the environment and compiler that
  // use it are created.
  library.Freeze();
  TQplDbEnvironment environment(&library, nullptr);
  TQplCompiler compiler(&environment);

  TQPlProgram program;
  // The third field makes Form the active class of the unit, which is why the source can use P and
  // Two without naming an object or class.
  TQplUnitList units{{"Form1.qpl", "", "Form",
                      "procedure Q(v: integer; var w: integer);\r\n"
                      "  P := 5;\r\n"
                      "  w := Two(v) + P;\r\n"
                      "  Q(w, w);\r\n"
                      "endproc;\r\n"}};
  compiler.Compile(units, "", &environment, &program);
  ValidateProgram(program, library);
  // The class number is assigned by AddClass and so is put into the expected text at run time
  // instead of being written out.
  const std::string member = " " + std::to_string(formId) + " ";
  EXPECT_EQ(Listing(program.TokenStream()),
            // a writable property: the active object before the value, kind 8
            "1:line 1 2; 9:self; 11:lit 5; 24:assign 8 0 0; 32:pop 1; "
            // an In argument pushes the value; missing optional arguments get defaults
            "36:line 1 3; 44:empty; 46:param 0 0; 52:lit ; 59:lit 1; 72:member" +
                member + "2; 78:self; 80:asobject; 82:member" + member +
                "0; 88:add; "
                "90:assign 4 1 0; 98:pop 1; "
                // a user procedure: the unit number and the procedure's index; a var
                // parameter keeps its reference
                "102:line 1 4; 110:param 1 0; 116:paramref 1 0; 122:call 1 0; 128:pop 1; "
                "132:return");
  // A read-only property is no assignment target; a class without it knows no P.
  for (const char* source : {"procedure Q; R := 1; endproc;", "procedure Q; X := 1; endproc;"}) {
    TQPlProgram other;
    TQplUnitList list{{"Form2.qpl", "", "Form", source}};
    // Both sources are compiled with Form as active class: R is found but is read-only, X is no
    // member at all, and the two end in the same exception class.
    EXPECT_THROW(compiler.Compile(list, "", &environment, &other), EQplUnexpectedToken) << source;
  }
}

// The two statements are stored quite differently. An update goes into the code as its source
// text, including the semicolon, while a select is compiled into instructions for value, target
// and condition. The select is the last statement because Listing prints everything from there on
// as bytes; hence the procedure's own return, 10 00, closes the expected string.
TEST_F(TCompilerFixture, UpdateAndSelectStatements) {
  TQPlProgram program;
  Procedure("procedure P;\r\n  vardef n: integer;\r\n"
            "  update Partner set NEV = 'x', OSSZEG = OSSZEG + 1 where NEV = 'y';\r\n"
            "  select n := OSSZEG * 2 from Partner where NEV = 'z';\r\n"
            "endproc;",
            "P", program);
  const std::string listing = Listing(program.TokenStream());
  EXPECT_NE(listing.find("update 'update Partner set NEV = 'x', OSSZEG = OSSZEG + 1 where NEV = "
                         "'y';'"),
            std::string::npos)
      << listing;
  // select; value; assign local; pop 1; relation; condition; (the procedure's return)
  EXPECT_NE(listing.find("select 0E 00 01 00 03 00 01 00 14 00 01 02 00 00 00 00 00 00 00 27 00 "
                         "0A 00 02 00 00 00 00 00 1B 00 01 00 01 00 0E 00 01 00 01 00 01 00 12 "
                         "00 01 01 00 7A 00 2C 00 10 00"),
            std::string::npos)
      << listing;
}

TEST_F(TCompilerFixture, BlocksAndUsedRelations) {
  std::string tokens;
  TQvlRltnIdxSet used;
  // The first statement reads and writes Partner, the second only reads Szamla and drops its value
  // with a pop. Both relations have to appear in the used set, including one whose value goes
  // nowhere.
  Compiler.CompileBlock(0, "NEV := Upper(NEV);\r\nSzamla.ERTEK;", &Environment, nullptr, tokens,
                        used);
  EXPECT_EQ(Listing(tokens), "1:line 0 1; 9:empty; 11:column 1 1; 17:member 6 2; "
                             "23:assign 14 1 1; 31:pop 1; 35:line 0 2; 43:column 2 2; 49:pop 1");
  EXPECT_TRUE(RltnIdxInSet(used, 1));
  EXPECT_TRUE(RltnIdxInSet(used, 2));
  EXPECT_FALSE(RltnIdxInSet(used, 3));
  // A scalar compiled into a given program leaves it as it was.
  TQPlProgram program;
  // Puts two bytes into the program beforehand, so the check can tell an untouched program from
  // one that was cleared or extended. The expression's own tokens come back separately, replacing
  // the block's, with addresses starting at 1 again.
  program.AppendPCode(pcoLineBreak);
  Compiler.CompileScalarExpression(0, "OSSZEG * 2", &Environment, &program, tokens, used);
  EXPECT_EQ(program.Size(), 2);
  EXPECT_EQ(Listing(tokens), "1:column 1 3; 7:lit 2; 20:mul");
  // An expression without a value.
  TQplLibrary library;
  RegisterQplSystem(library);
  TQplDbEnvironment environment(&library, nullptr);
  EXPECT_EQ(ErrorOf([&] { Compiler.ValidateScalarExpression(0, &environment, "Nope"); }).Message,
            "\"Identifier\" expected but \"Nope\" found");
  const TError error = ErrorOf([&] {
    // P has no return type, so calling it as a statement would be fine, but as an operand of "+"
    // it has nothing to supply.
    TQplUnitList units{{"M.qpl", "", "", "procedure P; endproc;\r\nprocedure Q; P + 1; endproc;"}};
    TQPlProgram other;
    Compiler.Compile(units, "", &environment, &other);
  });
  EXPECT_EQ(error.Message, "The expression does not evaluate to a value");
  EXPECT_EQ(error.Code, 161);
}

// Follows one job from text to bands. Code before the first band, here the font and the title,
// forms a part of its own, and each part ends with its own return. Words after ".prologue" on the
// same line leave no code. In a text line "$Today" ends at the apostrophe, the rest is printed as
// plain text, "$$" yields a single dollar sign, and the line's end becomes a br.
TEST_F(TCompilerFixture, ReportJobs) {
  TQPlProgram program;
  TQplUnitList units{{"Lista.job", "", "",
                      ".font F1 = Times New Roman, 14, b, u\r\n"
                      "Title\r\n"
                      ".prologue rest of the line\r\n"
                      ".ML 10, MT 5\r\n"
                      "$(OSSZEG RJust 12)$Today's $$\r\n"
                      ".data\r\n"
                      ".setfont F1\r\n"
                      ".footer\r\n"}};
  Compiler.Compile(units, "", &Environment, &program);
  ValidateProgram(program, QplSystemLibrary());
  // Compile marks the unit in the caller's list as a job; the initialiser above does not set this
  // field.
  EXPECT_TRUE(units[0].IsJob);
  const auto* job = dynamic_cast<const TQplJob*>(program.GetUnit(0));
  // Stops the test when the unit is no job, as the pointer is used right after; the band count is
  // asserted for the same reason before bands are fetched by index.
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->Name(), "Lista");
  ASSERT_EQ(job->BandCount(), 3);
  EXPECT_EQ(job->GetBand(0)->AreaKind(), takPrologue);
  EXPECT_EQ(job->GetBand(1)->AreaKind(), takData);
  EXPECT_EQ(job->GetBand(2)->AreaKind(), takPageFooter);
  EXPECT_EQ(Listing(program.TokenStream()),
            // the job's own part: the font (name, face, size, bold, italic, underline), a text
            "1:lit F1; 12:lit Times New Roman; 49:lit 14; 62:lit 1; 75:lit 0; 88:lit 1; 101:font; "
            "103:lit Title; 120:lit 0; 133:print 0; 137:br; 139:return; "
            // the prologue: dot procedures, a formatted item, a name (Today: System's member
            // 5), the rest of the line as text
            "141:lit 10; 154:dot 2; 158:lit 5; 171:dot 3; 175:column 1 3; 181:lit 12; 194:print 3; "
            "198:empty; 200:member 5 5; 206:lit 0; 219:print 0; 223:lit 's $; 238:lit 0; "
            "251:print 0; 255:br; 257:return; "
            // data and footer
            "259:setfont 'F1'; 269:return; 271:return");
  // An empty band still has an address and consists of its return alone, so the footer points at
  // the last instruction of the stream.
  EXPECT_EQ(job->GetBand(2)->Address(), 271);

  // Order matters in a job: a font definition must come before the prologue, and a prologue is no
  // longer accepted once data and footer have begun.
  const std::pair<const char*, const char*> errors[] = {
      {".prologue\r\n.font F = Arial\r\n", "Font muss vor dem Prolog kommen."},
      {".data\r\n.footer\r\n.prologue\r\n", "\"\" expected but \"prologue\" found"},
      {"$(OSSZEG : x)\r\n", "WrongType"},
      {"$Nope\r\n", "\"Identifier\" expected but \"Nope\" found"},
      {".XY 1\r\n", "\"Identifier\" expected but \"XY\" found"},
  };
  for (const auto& [source, message] : errors) {
    TQPlProgram other;
    TQplUnitList list{{"Bad.job", "", "", source}};
    EXPECT_EQ(ErrorOf([&] { Compiler.Compile(list, "", &Environment, &other); }).Message, message)
        << source;
  }
}

TEST_F(TCompilerFixture, CodeCompletionAndDefinitions) {
  std::vector<TQplSymbol> symbols;
  TQPlProgram program;
  Compiler.Scanner().Initialize("procedure P;\r\n  vardef f: File;\r\n  f.Close;\r\nendproc;", "M");
  Compiler.RetrievePotentialSymbols(3, 5, QplEnglish, symbols, &Environment, &program);
  std::vector<std::string> names;
  for (const TQplSymbol& symbol : symbols)
    names.push_back(symbol.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"IsEndOfFile", "ReadLine", "ReadChar", "WriteLine",
                                             "WriteString", "Close"}));
  // At the start of a statement: procedures and static members of the default classes.
  symbols.clear();
  TQPlProgram second;
  Compiler.Scanner().Initialize("procedure P;\r\n  Le\r\nendproc;", "M");
  // Column 3 is where "Le" begins. P is offered as well, so those letters do not filter the list.
  // The language selects which names appear: German gives "Länge" and leaves out "Length".
  Compiler.RetrievePotentialSymbols(2, 3, QplGerman, symbols, &Environment, &second);
  names.clear();
  for (const TQplSymbol& symbol : symbols)
    names.push_back(symbol.Name);
  EXPECT_NE(std::find(names.begin(), names.end(), "P"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "Länge"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "Length"), names.end());
  EXPECT_EQ(ErrorOf([&] {
              TQPlProgram third;
              Compiler.Scanner().Initialize("procedure P;\r\n  if 1 = 1 th\r\nendproc;", "M");
              // Column 13 lies inside the unfinished "th", where only a keyword could follow. The
              // refusal is not a compiler error with a position, so ErrorOf adds its "not
              // positioned: " prefix.
              Compiler.RetrievePotentialSymbols(2, 13, QplEnglish, symbols, &Environment, &third);
            }).Message,
            "not positioned: Syntax error in expression \"An dieser Stelle wird keine "
            "Elementauswahl angeboten.\"");

  TQplUnitList units{{"M.qpl", "", "",
                      "vardef g: integer;\r\nprocedure P(a: integer);\r\n  vardef x: integer;\r\n"
                      "  x := a + g;\r\nendproc;"}};
  std::string unit;
  int32_t line = 0, column = 0;
  ASSERT_TRUE(
      Compiler.FindSymbolDefinition(units, "", &Environment, "M", 4, 12, unit, line, column));
  EXPECT_EQ(unit, "M");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(column, 8);
  ASSERT_TRUE(
      Compiler.FindSymbolDefinition(units, "", &Environment, "M", 4, 3, unit, line, column));
  EXPECT_EQ(line, 3);
  EXPECT_EQ(column, 10);
  // Column 6 falls within ":=", which is no name, so the lookup answers false and does not throw.
  EXPECT_FALSE(
      Compiler.FindSymbolDefinition(units, "", &Environment, "M", 4, 6, unit, line, column));
}
