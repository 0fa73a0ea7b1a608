#include "QplCompiler.h"
#include "QplSystem.h"
#include "QvlNumericTypes.h"

#include "QplTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {


// Two open tables: Partner (relation 1: NEV String, TIP enumeration, OSSZEG Float) and
// Szamla (relation 2: SZLASZ String, ERTEK Integer); the value name "Vevo" of an
// enumeration column is 2. Partner is the available relation.
class TFakeEnvironment : public TQplDbEnvironment {
public:
  TFakeEnvironment() : TQplDbEnvironment(&QplSystemLibrary(), nullptr) {
    TQvlRltnIdxSet available;
    IncludeRltnIdx(available, 1);
    SetAvailableRltnIdxs(available);
    SetPrimaryRltnIdx(1);
  }
  bool FindCursor(const std::string& name, TQvlRltnIdx& rltnIdx) const override {
    rltnIdx = DefaultCompareText(name, "Partner") == 0  ? 1
              : DefaultCompareText(name, "Szamla") == 0 ? 2
                                                        : 0;
    return rltnIdx > 0;
  }
  bool FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name, int16_t& columnNo,
                       const TQvlDataType*& type) const override {
    static const std::map<std::pair<int, std::string>, std::pair<int16_t, int16_t>> columns = {
        {{1, "NEV"}, {1, qctWideString}},
        {{1, "TIP"}, {2, qctEnum}},
        {{1, "OSSZEG"}, {3, qctFloat}},
        {{2, "SZLASZ"}, {1, qctWideString}},
        {{2, "ERTEK"}, {2, qctInt64}}};
    for (const auto& [key, column] : columns)
      if (key.first == rltnIdx && DefaultCompareText(key.second, name) == 0) {
        columnNo = column.first;
        type = TQvlDataType::GetQuorvelPLDataType(column.second);
        return true;
      }
    return false;
  }
  bool FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx, int16_t& columnNo,
                       const TQvlDataType*& type) const override {
    rltnIdx = 1;
    return FindTableColumn(1, name, columnNo, type);
  }
  bool FindDbEnumValue(const std::string& name, int32_t& value) const override {
    value = DefaultCompareText(name, "Vevo") == 0 ? 2 : 0;
    return value > 0;
  }
};

struct TCompilerFixture : ::testing::Test {
  TFakeEnvironment Environment;
  TQplCompiler Compiler{&Environment};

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
    const TQplModule* module = program.GetModule(program.UnitCount() - 1);
    const int32_t index = module->FindProcedure(name);
    const int32_t start = module->GetProcedure(index)->Address();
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
  Scalar("FileType.Binary", &type);
  EXPECT_EQ(type,
            QplSystemLibrary().GetEnumeration(QplSystemLibrary().FindEnumeration("FileType")));
  Scalar("1 + 1.5", &type);
  EXPECT_EQ(type->ColumnType(), qctFloat);
  EXPECT_TRUE(Compiler.IsSameScalarExpression(0, &Environment, "osszeg+1", "OSSZEG  +  1"));
  EXPECT_FALSE(Compiler.IsSameScalarExpression(0, &Environment, "1 + OSSZEG", "OSSZEG + 1"));
}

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
  for (const auto& [source, code] : operators)
    EXPECT_EQ(Boolean(source).substr(78), Hex(std::string{char(code), 0})) << source;
}

TEST_F(TCompilerFixture, DeeplyNestedParenthesesStayLinear) {
  // Every level first tries a condition; remembering where that failed keeps the
  // re-reading from doubling with each level.
  std::string text = "NEV";
  for (int i = 0; i < 300; ++i)
    text = "(" + text + ")";
  EXPECT_EQ(Boolean(text + " = 'a'"), Boolean("NEV = 'a'"));
  std::string deep(2000, '(');
  const TError error = ErrorOf([&] { Boolean(deep + "1" + std::string(2000, ')') + " = 1"); });
  EXPECT_EQ(error.Code, 187);
  EXPECT_EQ(error.Message, "This feature is not supported: nesting deeper than 1000 levels");
}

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
  EXPECT_EQ(module->Name(), "Modul1");
  EXPECT_EQ(module->GetProcedure(0)->Address(), 1);
  EXPECT_EQ(module->GetProcedure(0)->LocalVariableCount(), 2);
}
