/*
 * Translates source text in one pass into the instruction stream of a TQPlProgram. An entry point
 * opens a TEntry, which sets up the shared state, then as a rule loads the scanner, reads the
 * first token and calls a parse method. The parse methods call each other by recursive descent;
 * each finds its construct at the current token and as a rule leaves the scanner on the token
 * behind it. Code is appended while reading, so forward jumps are written with target 0 and
 * patched later. Expression methods report their type in FLastDataType, where null means no value.
 * The editor services at the end reuse the same compilation.
 */
#include "QplCompiler.h"

#include "AnsiCodePage.h"
#include "QvlExpression.h"
#include "QvlNumericTypes.h"
#include "hvDateUtils.h"
#include "hvDelCompat.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <fstream>
#include <sstream>

// Sorts a literal by the marks in it before parsing: an underscore makes a date with time, two
// stops a date, a colon a time. What is left is tried as true or false, then as an integer, then
// as a floating number. So 1.2.3 has two stops and goes to the date branch, while 12.5 has one and
// becomes a float once the integer parser has refused it.
void ParseLiteralDescription(const std::string& text, TQvlDataValue& value,
                             const TQvlDataType*& dataType) {
  const auto count = [&](char c) { return std::count(text.begin(), text.end(), c); };
  const auto underscores = count('_'), colons = count(':'), stops = count('.');
  // The value is built here and handed out with its type at the very end, so the caller's
  // variables stay untouched when an error is thrown.
  TQvlDataValue result;
  const TQvlDataType* type;
  if (underscores > 0 || stops == 2 || colons > 0) {
    TQvlTimeStamp stamp;
    if (StrToLiteralTimeStamp(text, stamp) != 0) throw EQvlEngine(158, text);
    // The order of the tests decides mixed texts: an underscore wins over colons and stops, and
    // two stops win over a colon.
    if (underscores > 0) {
      type = TQvlDataType::GetQuorvelPLDataType(qctDateTime);
      type->SetTimeStamp(result, stamp);
    } else if (stops == 2) {
      type = TQvlDataType::GetQuorvelPLDataType(qctDate);
      type->SetDate(result, stamp.Date);
    } else {
      type = TQvlDataType::GetQuorvelPLDataType(qctTime);
      type->SetTime(result, MsToTicks(stamp.Time));
    }
  } else {
    // Compares without regard to ASCII case: setting bit 0x20 turns 'T' (0x54) into 't' (0x74).
    // The word passed in has to be lower case itself.
    const auto same = [&](std::string_view word) {
      return text.size() == word.size() &&
             std::equal(text.begin(), text.end(), word.begin(),
                        [](char a, char b) { return (a | 0x20) == b; });
    };
    int64_t integer;
    double number;
    if (same("true") || same("false")) {
      type = TQvlDataType::GetQuorvelPLDataType(qctBoolean);
      type->SetInteger(result, same("true") ? 1 : 0);
    } else if (stops > 2) {
      // Exactly two stops were taken as a date above, so a text with more of them is neither a
      // date nor a number.
      throw EQvlEngine(41, TQvlArgs{});
    } else if (TryTextToInt64(text, integer)) {
      type = TQvlDataType::GetQuorvelPLDataType(qctInt64);
      type->SetInteger(result, integer);
    } else if (TryStrToDoubleA(text, number)) {
      type = TQvlDataType::GetQuorvelPLDataType(qctFloat);
      type->SetDouble(result, number);
    } else {
      throw EQvlEngine(46, text);
    }
  }
  value = std::move(result);
  dataType = type;
}

// ---- the compiler ----------------------------------------------------------------------

namespace {

const TQvlDataType* LanguageType(int16_t columnType) {
  return TQvlDataType::GetQuorvelPLDataType(columnType);
}

const TQvlDataType* LanguageBoolean() {
  return LanguageType(qctBoolean);
}

bool SameText(const std::string& a, const std::string& b) {
  return DefaultCompareText(a, b) == 0;
}

// Names the pushes that Arguments turns into value pushes by subtracting 1 from the code. That
// arithmetic needs each of these codes to stand directly behind its value push in TQplPCode, so
// the list and the order of the enumeration have to change together.
bool IsReferencePush(TQplPCode code) {
  return code == pcoPushLocalRef || code == pcoPushParamRef || code == pcoPushGlobalRef;
}

// The largest source file a unit is read from.
constexpr std::streamoff MaxSourceFileSize = 64 << 20;

// Reads the file in one piece and converts it from the ANSI code page to UTF-8. Failures to open,
// measure or read it and a size over the limit all give engine error 2 with the path. A file of
// exactly 64 << 20 = 67,108,864 bytes still passes; an empty one gives an empty string.
std::string ReadSourceFile(const std::string& path) {
  // Binary mode keeps the measured size equal to the bytes read; with translated line ends the
  // read below could come up short and fail.
  std::ifstream file(path, std::ios::binary);
  if (!file) throw EQvlEngine(2, path);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // tellg returns -1 when the seek or the query failed, so the test for a negative size covers
  // both.
  if (size < 0 || size > MaxSourceFileSize) throw EQvlEngine(2, path);
  file.seekg(0);
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!file.read(bytes.data(), size)) throw EQvlEngine(2, path);
  return AnsiToUtf8(bytes);
}

} // namespace

// An entry point's frame: environment, program and class are set for the call and cleared
// when it ends, also on failure; engine errors met while compiling get the position.
class TQplCompiler::TEntry {
public:
  // Entries must not be nested: the constructor resets the counters, and the destructor sets the
  // program to null and the class to 0 instead of restoring what was there. An entry opened during
  // a running compilation would leave the outer one without its program.
  TEntry(TQplCompiler& compiler, TQplDbEnvironment* environment, TQPlProgram* program,
         int16_t classId)
      : FCompiler(compiler), FSavedEnvironment(compiler.FEnvironment) {
    compiler.FEnvironment = environment ? environment : compiler.FEnvironment;
    // Thrown before the rest of the state is changed. The destructor does not run when a
    // constructor throws, and FEnvironment is null at this point just as it was before, so nothing
    // has to be undone.
    if (!compiler.FEnvironment) throw EQvlEngine(187, {"compiling without an environment"});
    compiler.FProgram = program;
    compiler.FActiveClassId = classId;
    compiler.FLastDataType = nullptr;
    compiler.FNesting = 0;
    compiler.FTryNesting = 0;
    compiler.FInBlock = false;
    compiler.FFailedConditions.clear();
    // The set is emptied here but not in the destructor, so the relations of a compilation stay
    // readable until the next entry begins.
    ClearRltnIdxSet(compiler.FUsedRltns);
  }
  ~TEntry() {
    FCompiler.FEnvironment = FSavedEnvironment;
    FCompiler.FProgram = nullptr;
    FCompiler.FActiveClassId = 0;
    FCompiler.FInBlock = false;
    FCompiler.FFailedConditions.clear();
    // An exception can leave saved scanner states behind; they are dropped so that the next entry
    // starts without them. States a caller saved before opening the entry are lost too.
    while (FCompiler.FScanner.StateDepth() > 0)
      FCompiler.FScanner.ClearState();
  }
  // Runs the body and gives errors a place in the source. Compiler errors already have one and
  // pass unchanged; a plain engine error is rebuilt as a parser error with its message and code at
  // the scanner's current token. The parse methods can therefore throw EQvlEngine without caring
  // about positions, as long as they throw before reading on.
  template <typename TBody> void Run(TBody body) {
    try {
      body();
    } catch (const EQvlCompilerError&) {
      throw;
    } catch (const EQvlEngine& e) {
      throw FCompiler.FScanner.CreateParserError(e.Message(), e.Code());
    }
  }

private:
  TQplCompiler& FCompiler;
  TQplDbEnvironment* FSavedEnvironment; // the compiler's own, made with it
};

namespace {
// Counts the nesting of expressions and statements; beyond the limit engine error 187.
class TNestingGuard {
public:
  // Every guarded method holds one level while it runs. In "if a = b" the statement list,
  // Condition, AndTerm, Factor and Scalar make five levels. A parenthesized condition adds three
  // (Condition, AndTerm, Factor), a parenthesized scalar one. Since "or" and "and" recurse to the
  // right, a long chain of them uses up levels as well.
  TNestingGuard(int32_t& nesting, const TQPlScanner& scanner) : FNesting(nesting) {
    if (++FNesting > TQplCompiler::MaxNesting) {
      // The destructor does not run when the constructor throws, so the level is taken back here.
      // Code 187 matters to the caller: Factor passes it on instead of trying a second reading.
      --FNesting;
      throw scanner.CreateParserError(
          QvlFormatOrRaw(
              "This feature is not supported: %s",
              {"nesting deeper than " + std::to_string(TQplCompiler::MaxNesting) + " levels"}),
          187);
    }
  }
  ~TNestingGuard() { --FNesting; }

private:
  int32_t& FNesting;
};
} // namespace

TQplCompiler::TQplCompiler(TQplDbEnvironment* environment) : FEnvironment(environment) {}
TQplCompiler::~TQplCompiler() = default;

// Class id 0 stands for "no active class" and gives null, which the callers test before looking
// for members.
const TQplClass* TQplCompiler::ActiveClass() const {
  return FActiveClassId > 0 ? FEnvironment->QplLibrary()->GetClass(FActiveClassId) : nullptr;
}

// A member offered in none of the environment's languages is not found.
bool TQplCompiler::Offered(const TQplProcedure* procedure) const {
  // Languages are bit sets, so one bit in common is enough; a null procedure counts as not
  // offered.
  return procedure && (procedure->Languages() & FEnvironment->Languages()) != 0;
}

// Writes the place of the code that follows: the unit as a number from 1, since the unit being
// compiled is the last one added, and the line of the current token. In a block compiled by
// CompileBlock the scratch program has no units and the number is 0.
void TQplCompiler::LineMarker() {
  FProgram->AppendPCode(pcoLineMarker);
  FProgram->AppendWord(static_cast<uint16_t>(FProgram->UnitCount()));
  FProgram->AppendLongInt(FScanner.SourceLineNo());
}

// Does not return. Callers rely on that and go on to use the relation, column or type of the
// failed search as if it had been found.
void TQplCompiler::Unknown() const {
  throw FScanner.CreateUnexpectedTokenException(std::string("Identifier"));
}

// Reports the use of a name to the listener, if one is set. The unit is the last one added, or
// null when the program has none, as in a block or a single expression. FindSymbolDefinition is
// built on these calls.
void TQplCompiler::Referenced(int32_t position, const std::string& symbol,
                              const TQplVariable* variable, const TQplProcedure* procedure) {
  if (!FOnSymbolReferenced) return;
  const TQplUnit* unit =
      FProgram->UnitCount() > 0 ? FProgram->GetUnit(FProgram->UnitCount() - 1) : nullptr;
  FOnSymbolReferenced(unit, position, symbol, variable, procedure);
}

// ---- entry points ----------------------------------------------------------------------

void TQplCompiler::Compile(TQplUnitList& unitList, const std::string&,
                           TQplDbEnvironment* environment, TQPlProgram* program) {
  // One entry spans the whole list, so the units go into the same program and the used relations
  // add up. An error in one unit ends the compilation; the units behind it are not read.
  TEntry entry(*this, environment, program, 0);
  for (TQplUnitSpec& spec : unitList) {
    entry.Run([&] {
      // Loading the name with an empty text first makes an error from reading the file carry this
      // unit's name and not that of the unit before.
      FScanner.Initialize({}, spec.FilePath);
      const std::string source =
          spec.Source && !spec.Source->empty() ? *spec.Source : ReadSourceFile(spec.FilePath);
      const std::string path = spec.FilePath;
      // Looks for the last dot or path separator together, so that a dot in a directory name is
      // not taken for an extension: "a.b/main" ends the search at the slash and is a module,
      // "a.b/main.job" ends it at the dot and is a job.
      const size_t dot = path.find_last_of("./\\");
      spec.IsJob =
          dot != std::string::npos && path[dot] == '.' && SameText(path.substr(dot), ".job");
      FScanner.Initialize(source, spec.FilePath);
      // The noted positions belong to one source text; kept for the next unit they would forbid
      // condition readings at unrelated places.
      FFailedConditions.clear();
      if (spec.IsJob) {
        // The unit has to be added before its text is compiled: the active job, module and
        // procedure, and the unit number in line markers and calls, are taken from the program.
        program->AddUnit(std::make_unique<TQplJob>(ExtractFileTitle(path), path));
        CompileJob();
      } else {
        program->AddUnit(std::make_unique<TQplModule>(ExtractFileTitle(path), path));
        FActiveClassId =
            spec.ActiveClassName.empty() ? 0 : environment->FindClass(spec.ActiveClassName);
        CompileModule();
      }
    });
  }
}

// Compiles bare statements into a scratch program and returns their code. On an error the
// exception leaves before the assignments at the end, so tokens and usedRltns keep their old
// contents.
void TQplCompiler::CompileBlock(int16_t classId, const std::string& source,
                                TQplDbEnvironment* environment, TQPlProgram*, std::string& tokens,
                                TQvlRltnIdxSet& usedRltns) {
  TQPlProgram scratch;
  TEntry entry(*this, environment, &scratch, classId);
  entry.Run([&] {
    FScanner.Initialize(source, {});
    // Has to follow the TEntry, which clears the flag. While it is set, names are not searched
    // among parameters, locals, globals and module procedures, and "vardef" is refused.
    FInBlock = true;
    FScanner.ReadNextToken();
    CompileStatements();
    // CompileStatements also stops at words such as "end" or "else" that close an outer construct.
    // There is none here, so whatever is left over is an error.
    if (FScanner.CurrentTokenType() != tptNone)
      FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptNone);
  });
  FScanner.Clear();
  tokens = scratch.TokenStream();
  usedRltns = FUsedRltns;
}

// Compiles a complete text that has to be one condition. The check for tptNone refuses text behind
// it, which Condition itself would leave unread.
std::string TQplCompiler::CompileBooleanExpression(int16_t classId, const std::string& source,
                                                   TQplDbEnvironment* environment,
                                                   TQvlPrepareOptions options,
                                                   TQvlRltnIdxSet& usedRltns) {
  FOptions = options;
  TQPlProgram scratch;
  {
    TEntry entry(*this, environment, &scratch, classId);
    entry.Run([&] {
      FScanner.Initialize(source, {});
      FScanner.ReadNextToken();
      Condition();
      FScanner.CheckTokenType(tptNone);
    });
    usedRltns = FUsedRltns;
  }
  FScanner.Clear();
  return scratch.TokenStream();
}

// Compiles a condition in the middle of a text the caller is scanning. The scanner is not loaded
// here: its current token must already be the condition's first, and it stays on the token behind
// the condition. The code is appended to the caller's program. Scanner states the caller saved
// before the call do not survive it.
void TQplCompiler::CompileBooleanExpression(int16_t classId, TQplDbEnvironment* environment,
                                            TQPlProgram* program, TQvlRltnIdxSet& usedRltns) {
  TEntry entry(*this, environment, program, classId);
  entry.Run([&] { Condition(); });
  usedRltns = FUsedRltns;
}

// Compiles at the end of the given program, so that the expression can use the names of its active
// module and procedure, and then takes the code out again. If the program is 120 long before and
// 132 after, tokens receives the 12 from offset 120 and the program is cut back to 120.
const TQvlDataType* TQplCompiler::CompileScalarExpression(int16_t classId,
                                                          const std::string& source,
                                                          TQplDbEnvironment* environment,
                                                          TQPlProgram* program, std::string& tokens,
                                                          TQvlRltnIdxSet& usedRltns) {
  TQPlProgram scratch;
  TQPlProgram* target = program ? program : &scratch;
  const int32_t start = target->Size();
  const TQvlDataType* type = nullptr;
  {
    TEntry entry(*this, environment, target, classId);
    try {
      entry.Run([&] {
        FScanner.Initialize(source, {});
        FScanner.ReadNextToken();
        Scalar();
        FScanner.CheckTokenType(tptNone);
        // A call of a procedure without a result type leaves FLastDataType null; such an
        // expression has no value to return.
        if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
        type = FLastDataType;
      });
    } catch (...) {
      // The caller's program must not keep half an expression, so the code is cut back on failure
      // as well as on success.
      target->CutCode(start);
      FScanner.Clear();
      throw;
    }
    usedRltns = FUsedRltns;
  }
  tokens = target->TokenStream().substr(start);
  target->CutCode(start);
  FScanner.Clear();
  return type;
}

// Gives the type of a valid expression and throws for an invalid one; the code and the used
// relations are dropped.
const TQvlDataType* TQplCompiler::ValidateScalarExpression(int16_t classId,
                                                           TQplDbEnvironment* environment,
                                                           const std::string& expression) {
  std::string tokens;
  TQvlRltnIdxSet used;
  return CompileScalarExpression(classId, expression, environment, nullptr, tokens, used);
}

// Compares compiled code, not text. "(a) + b" equals "a + b" because parentheses emit nothing, but
// "b + a" differs because the operands are pushed in another order. If either text does not
// compile, the error is thrown and no answer is given.
bool TQplCompiler::IsSameScalarExpression(int16_t classId, TQplDbEnvironment* environment,
                                          const std::string& expression1,
                                          const std::string& expression2) {
  std::string tokens1, tokens2;
  TQvlRltnIdxSet used;
  CompileScalarExpression(classId, expression1, environment, nullptr, tokens1, used);
  CompileScalarExpression(classId, expression2, environment, nullptr, tokens2, used);
  return tokens1 == tokens2;
}

// Works in the environment the compiler was made with; without one the TEntry throws. Array bounds
// in the text are not part of the returned type, they stay behind in FLastArrayBounds.
const TQvlDataType* TQplCompiler::ParseDataType(const std::string& sourceCode) {
  TQPlProgram scratch;
  TEntry entry(*this, FEnvironment, &scratch, 0);
  const TQvlDataType* type = nullptr;
  entry.Run([&] {
    FScanner.Initialize(sourceCode, {});
    FScanner.ReadNextToken();
    type = ParseType();
    FScanner.CheckTokenType(tptNone);
  });
  return type;
}

// Takes the list without its parentheses. An empty text is an error, because ParseParameters needs
// at least one name.
TQplParameterList TQplCompiler::ParseParameterList(const std::string& sourceCode) {
  TQPlProgram scratch;
  TEntry entry(*this, FEnvironment, &scratch, 0);
  TQplParameterList parameters;
  entry.Run([&] {
    FScanner.Initialize(sourceCode, {});
    FScanner.ReadNextToken();
    parameters = ParseParameters();
    FScanner.CheckTokenType(tptNone);
  });
  return parameters;
}

// ---- units -----------------------------------------------------------------------------

void TQplCompiler::CompileModule() {
  // Names are resolved in a single pass, so a global variable or procedure has to stand in the
  // source before its first use.
  FScanner.ReadNextToken();
  for (;;) {
    switch (FScanner.CurrentTokenType()) {
    case tptNone:
      return;
    case tptVarDef:
      CompileVarDef(true);
      break;
    case tptProcedure:
      CompileProcedure();
      break;
    default:
      // Has to throw: nothing here moves the scanner on, so a return would repeat the same token
      // forever.
      FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptProcedure);
    }
  }
}

// name {"," name} ":" type: the names with their source positions, and the type.
std::vector<std::pair<std::string, int32_t>> TQplCompiler::ParseNames(const TQvlDataType*& type) {
  std::vector<std::pair<std::string, int32_t>> names;
  for (;;) {
    FScanner.CheckTokenType(tptIdentifier);
    // The position goes along with the name because it later becomes the declaration's address,
    // the place that FindSymbolDefinition reports.
    names.emplace_back(FScanner.CurrentTokenString(), FScanner.CurrentTokenPosition());
    FScanner.ReadNextToken();
    if (FScanner.CurrentTokenType() != tptComma) break;
    FScanner.ReadNextToken();
  }
  FScanner.SkipToken(tptColon);
  type = ParseType();
  return names;
}

// "vardef" name {"," name} ":" type ";"
void TQplCompiler::CompileVarDef(bool global) {
  // For a local declaration a missing procedure is an error, and so is a block, which has no frame
  // of its own to hold variables.
  TQplProcedure* procedure = global ? nullptr : FProgram->ActiveProcedure();
  if (!global && (FInBlock || !procedure))
    throw FScanner.CreateSyntaxError("Variables cannot be declared in a block");
  FScanner.SkipToken(tptVarDef);
  const TQvlDataType* type = nullptr;
  const auto names = ParseNames(type);
  FScanner.SkipToken(tptSemicolon);
  for (const auto& [name, position] : names) {
    auto variable = std::make_unique<TQplVariable>(name, type);
    // For a variable the address is the position of its name in the source, not a code address as
    // it is for procedures, jobs and bands.
    variable->SetAddress(position);
    // The bounds are not part of the array class, so each variable gets its own copy. They come
    // from the ParseType call inside ParseNames and would be overwritten by the next one.
    if (dynamic_cast<const TQplArrayClass*>(type)) variable->SetArrayBounds(FLastArrayBounds);
    if (global)
      FProgram->ActiveModule()->AddGlobalVariable(std::move(variable));
    else
      procedure->AddLocalVariable(std::move(variable));
  }
}

// A language type, an enumeration or a class of the library, optionally with array
// bounds: integer literals, the upper bound of each dimension (subscripts 0 .. bound),
// kept in FLastArrayBounds for the variables declared with the type.
const TQvlDataType* TQplCompiler::ParseType() {
  static constexpr std::pair<TQplTokenType, int16_t> typeNames[] = {
      {tptString, qctWideString}, {tptBoolean, qctBoolean}, {tptInteger, qctInt64},
      {tptReal, qctFloat},        {tptTime, qctTime},       {tptDate, qctDate},
      {tptDateTime, qctDateTime}};
  const TQvlDataType* type = nullptr;
  for (const auto& [token, code] : typeNames)
    if (FScanner.CurrentTokenType() == token) type = LanguageType(code);
  // An enumeration is looked for before a class, so it hides a class of the same name.
  if (FScanner.CurrentTokenType() == tptIdentifier) {
    const TQplLibrary* library = FEnvironment->QplLibrary();
    if (const int16_t e = FEnvironment->FindEnumeration(FScanner.CurrentTokenString()))
      type = library->GetEnumeration(e);
    else if (const int16_t c = FEnvironment->FindClass(FScanner.CurrentTokenString()))
      type = library->GetClass(c);
  }
  if (!type) FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptString);
  FScanner.ReadNextToken();
  // Cleared for plain types too; otherwise the bounds of an earlier array declaration would remain
  // visible behind a type that has none.
  FLastArrayBounds.clear();
  if (FScanner.CurrentTokenType() == tptLeftBracket) {
    int64_t elements = 1;
    do {
      FScanner.ReadNextToken();
      const int64_t bound = FScanner.GetCurrentInteger();
      // Counts the elements of all dimensions together: [9, 4] has (9 + 1) * (4 + 1) = 50. The
      // factor is clamped to one more than the limit, which is enough to fail the test below while
      // keeping the product from growing with an absurd bound.
      elements *= std::clamp<int64_t>(bound + 1, 0, TQplArrayObject::MaxElements + 1);
      // A bound of -1 declares a dimension without elements and passes; anything lower is refused.
      // The size test comes before the push, so 64 dimensions are the most a type can have.
      if (bound < -1 || elements > TQplArrayObject::MaxElements ||
          FLastArrayBounds.size() >= 64)
        throw FScanner.CreateParserError(
            QvlFormatOrRaw("This feature is not supported: %s", {"an array of that size"}), 187);
      FLastArrayBounds.push_back(static_cast<int32_t>(bound));
      FScanner.ReadNextToken();
    } while (FScanner.CurrentTokenType() == tptComma);
    FScanner.CheckTokenType(tptRightBracket);
    // The library may have no array class for an element type; then the brackets are refused
    // instead of being ignored.
    const TQplArrayClass* arrayClass = FEnvironment->QplLibrary()->GetArrayClass(type);
    if (!arrayClass)
      throw FScanner.CreateParserError(
          QvlFormatOrRaw("This feature is not supported: %s", {"arrays of " + type->QplName()}),
          187);
    type = arrayClass;
    FScanner.ReadNextToken();
  }
  return type;
}

// group {";" group}; group = ["var"] name {"," name} ":" type
TQplParameterList TQplCompiler::ParseParameters() {
  TQplParameterList parameters;
  for (;;) {
    // Starts again as tppIn for each group: in "var a, b: Integer; c: String" the "var" covers a
    // and b, while c is passed by value.
    TQplPassType passType = tppIn;
    if (FScanner.CurrentTokenType() == tptVar) {
      passType = tppInOut;
      FScanner.ReadNextToken();
    }
    const TQvlDataType* type = nullptr;
    const auto names = ParseNames(type);
    for (const auto& [name, position] : names) {
      parameters.push_back(std::make_unique<TQplParameter>(name, type, passType));
      parameters.back()->SetAddress(position);
    }
    if (FScanner.CurrentTokenType() != tptSemicolon) break;
    FScanner.ReadNextToken();
  }
  return parameters;
}

// "procedure" name ["(" parameters ")"] [":" type] [";"] {statement} "endproc" [";"]
void TQplCompiler::CompileProcedure() {
  TQplModule* module = FProgram->ActiveModule();
  FScanner.SkipToken(tptProcedure);
  FScanner.CheckTokenType(tptIdentifier);
  const std::string name = FScanner.CurrentTokenString();
  const int32_t position = FScanner.CurrentTokenPosition();
  FScanner.ReadNextToken();
  TQplParameterList parameters;
  if (FScanner.CurrentTokenType() == tptLeftParenthesis) {
    // Once the parenthesis is open a parameter must follow; "()" is an error, and a procedure
    // without parameters is declared without parentheses.
    FScanner.ReadNextToken();
    parameters = ParseParameters();
    FScanner.SkipToken(tptRightParenthesis);
  }
  const TQvlDataType* resultType = nullptr;
  if (FScanner.CurrentTokenType() == tptColon) {
    FScanner.ReadNextToken();
    resultType = ParseType();
    // An array lives only as long as the call that made it: it cannot be a result.
    if (dynamic_cast<const TQplArrayClass*>(resultType))
      throw FScanner.CreateParserError(
          QvlFormatOrRaw("This feature is not supported: %s", {"an array as a result"}), 187);
  }
  if (FScanner.CurrentTokenType() == tptSemicolon) FScanner.ReadNextToken();
  auto procedure = std::make_unique<TQplProcedure>(
      static_cast<int16_t>(module->ProcedureCount() + 1), name, resultType, 0, "");
  procedure->SetParameters(std::move(parameters));
  // A procedure with a result type returns the value of its variable "Result".
  if (resultType) procedure->AddLocalVariable(std::make_unique<TQplVariable>("Result", resultType));
  // The body's code starts here. Nothing may be appended between this line and CompileStatements,
  // or calls would run it first.
  procedure->SetAddress(Here());
  TQplProcedure* added = procedure.get();
  // Added before the body is compiled: the program then treats it as the active procedure, so its
  // parameters and locals are found, and the body can call the procedure itself. The raw pointer
  // is kept because the move empties the unique_ptr.
  module->AddProcedure(std::move(procedure));
  Referenced(position, name, nullptr, added);
  CompileStatements();
  // CompileStatements stops at a stray "end" or "else" too, so this is where an unbalanced body is
  // noticed.
  FScanner.CheckTokenType(tptEndProcedure);
  // Ends the code even when the source has no explicit last step; without it the program would run
  // on into the next procedure.
  FProgram->AppendPCode(pcoReturn);
  FScanner.ReadNextToken();
  // The ";" after "endproc" (the language skipped whatever token stood there, which lost
  // a following "procedure" when the ";" was missing).
  if (FScanner.CurrentTokenType() == tptSemicolon) FScanner.ReadNextToken();
}

// ---- statements ------------------------------------------------------------------------

void TQplCompiler::CompileStatements() {
  // The list ends at a word that closes or divides an outer construct and leaves it unread. The
  // caller checks that it is the one it needs, which keeps this loop free of knowledge about where
  // it was called.
  TNestingGuard guard(FNesting, FScanner);
  for (;;) {
    switch (FScanner.CurrentTokenType()) {
    case tptNone:
    case tptEnd:
    case tptElse:
    case tptElseif:
    case tptNext:
    case tptUntil:
    case tptExcept:
    case tptFinally:
    case tptEndProcedure:
      return;
    default:
      CompileStatement();
    }
  }
}

void TQplCompiler::CompileStatement() {
  // Drops the type of the previous statement, so that a missing value here is not covered by an
  // old type.
  FLastDataType = nullptr;
  LineMarker();
  switch (FScanner.CurrentTokenType()) {
  case tptVarDef:
    CompileVarDef(false);
    break;
  case tptIf:
    CompileIf();
    break;
  case tptWhile:
    CompileWhile();
    break;
  case tptRepeat:
    CompileRepeat();
    break;
  case tptFor:
    CompileFor();
    break;
  case tptTry:
    CompileTry();
    break;
  case tptUpdate:
    CompileUpdate();
    break;
  case tptSelect:
    CompileSelect();
    break;
  default:
    CompileAssignmentOrExpression();
    break;
  }
}

// if: condition; pcoJumpFalsePop F; then-part; [pcoJump E; F: else-part; E:] or F:.
// "elseif c then" reads as "else if c then ... end" sharing the one "end".
void TQplCompiler::CompileIf() {
  FScanner.ReadNextToken();
  // Holds the jumps that leave finished branches. In "if a then X elseif b then Y else Z end" X
  // and Y each add one; Z falls through to the end by itself. They can be patched only when the
  // whole statement has been read.
  std::vector<int32_t> toEnd;
  for (;;) {
    Condition();
    FScanner.SkipToken(tptThen);
    const int32_t toFalse = FProgram->AppendJump(pcoJumpFalsePop, 0);
    CompileStatements();
    const TQplTokenType next = FScanner.CurrentTokenType();
    if (next == tptElse || next == tptElseif) {
      toEnd.push_back(FProgram->AppendJump(pcoJump, 0));
      // The false jump is patched after the pcoJump was appended, so it lands behind that jump, at
      // the next test or the else part.
      FProgram->UpdateJump(toFalse, Here());
      FScanner.ReadNextToken();
      // Goes round with the token behind "elseif" current, where Condition expects it. After a
      // plain "else" the loop ends, so an "elseif" following it fails at the missing "end".
      if (next == tptElseif) continue;
      CompileStatements();
    } else {
      FProgram->UpdateJump(toFalse, Here());
    }
    break;
  }
  FScanner.SkipToken(tptEnd);
  FScanner.SkipToken(tptSemicolon);
  for (int32_t jump : toEnd)
    FProgram->UpdateJump(jump, Here());
}

// "do" after a condition on the same line; none when the next token begins a new line.
void TQplCompiler::SkipDo() {
  // A "do" that begins a new line is not skipped here; it would be read as the start of the body's
  // first statement.
  if (!FScanner.CurrentIsNewLine()) FScanner.SkipIdentifier("do");
}

// L: condition; pcoJumpFalsePop E; body; pcoJump L; E:
void TQplCompiler::CompileWhile() {
  FScanner.ReadNextToken();
  // Taken before the condition, because the jump back has to evaluate it anew in each round.
  const int32_t loop = Here();
  Condition();
  SkipDo();
  const int32_t toEnd = FProgram->AppendJump(pcoJumpFalsePop, 0);
  CompileStatements();
  FProgram->AppendJump(pcoJump, loop);
  FProgram->UpdateJump(toEnd, Here());
  FScanner.SkipToken(tptEnd);
  FScanner.SkipToken(tptSemicolon);
}

// L: body; condition; pcoJumpFalsePop L
void TQplCompiler::CompileRepeat() {
  FScanner.ReadNextToken();
  // The body runs once before the first test, and a false condition jumps back to it. "until"
  // closes the statement, so no "end" follows.
  const int32_t loop = Here();
  CompileStatements();
  FScanner.SkipToken(tptUntil);
  Condition();
  FProgram->AppendJump(pcoJumpFalsePop, loop);
  FScanner.SkipToken(tptSemicolon);
}

// a; assign v; pop; L: push v; b; greater; pcoJumpTruePop E; body; push v; 1; add;
// assign v; pop; pcoJump L; E:
void TQplCompiler::CompileFor() {
  // With "for i := 1 to 3" the body runs for i = 1, 2 and 3; then i becomes 4, 4 > 3 holds and the
  // loop ends, leaving 4 in the variable. With "for i := 5 to 3" the first test already leaves the
  // loop, and i stays 5.
  FScanner.ReadNextToken();
  if (FScanner.IsIdentifier("each")) {
    CompileForEach();
    return;
  }
  const TQplProcedure* procedure = FInBlock ? nullptr : FProgram->ActiveProcedure();
  const int32_t index = FScanner.CurrentTokenType() == tptIdentifier && procedure
                            ? procedure->FindLocalVariable(FScanner.CurrentTokenString())
                            : -1;
  // Parameters and global variables do not qualify, since the step code below is written for a
  // local variable. In a block there is no procedure, the index stays -1 and the loop is refused.
  if (index < 0 ||
      !TQvlDataType::IsIntegerCode(procedure->GetLocalVariable(index)->DataType()->ColumnType()))
    throw EQvlEngine(25, "For variable must be a local integer variable.");
  Referenced(FScanner.CurrentTokenPosition(), FScanner.CurrentTokenString(),
             procedure->GetLocalVariable(index), nullptr);
  // Emits the assignment of the value on the stack to the loop variable. The last operand is the
  // number of subscripts, here 0, and pcoPop 1 takes off the value that the assignment leaves.
  const auto assign = [&] {
    FProgram->AppendPCode(pcoAssign);
    FProgram->AppendWord(qakLocal);
    FProgram->AppendWord(static_cast<uint16_t>(index));
    FProgram->AppendWord(0);
    FProgram->AppendPCode(pcoPop);
    FProgram->AppendWord(1);
  };
  const auto push = [&] {
    FProgram->AppendPCode(pcoPushLocal);
    FProgram->AppendWord(static_cast<uint16_t>(index));
    FProgram->AppendWord(0);
  };
  FScanner.ReadNextToken();
  FScanner.SkipToken(tptAssignment);
  Scalar();
  assign();
  FScanner.SkipToken(tptTo);
  // The end value's code lies inside the loop and is evaluated before each round, so a body that
  // changes a variable used in it also changes when the loop ends.
  const int32_t loop = Here();
  push();
  Scalar();
  FProgram->AppendPCode(pcoGreater);
  const int32_t toEnd = FProgram->AppendJump(pcoJumpTruePop, 0);
  SkipDo();
  CompileStatements();
  push();
  FProgram->AppendInt64Value(1);
  FProgram->AppendPCode(pcoAdd);
  assign();
  FProgram->AppendJump(pcoJump, loop);
  FProgram->UpdateJump(toEnd, Here());
  FScanner.SkipToken(tptNext);
  FScanner.SkipToken(tptSemicolon);
}

// pcoForEachBegin r, relations, condition; L: pcoForEachNext; pcoJump E; body; pcoJump L; E:
void TQplCompiler::CompileForEach() {
  FScanner.ReadNextToken();
  FScanner.SkipIdentifier("from");
  // Kept in source order, because the indices are written behind pcoForEachBegin in this order;
  // the compiler-wide set FUsedRltns does not keep one.
  std::vector<TQvlRltnIdx> relations;
  for (;;) {
    TQvlRltnIdx rltnIdx = 0;
    if (FScanner.CurrentTokenType() != tptIdentifier ||
        !FEnvironment->FindCursor(FScanner.CurrentTokenString(), rltnIdx))
      throw EQvlEngine(25, "Table name expected");
    // Each table is read through one accessor of the loop.
    if (std::find(relations.begin(), relations.end(), rltnIdx) != relations.end())
      throw EQvlEngine(187, {"a table named twice in a for-each loop"});
    relations.push_back(rltnIdx);
    IncludeRltnIdx(FUsedRltns, rltnIdx);
    FScanner.ReadNextToken();
    if (FScanner.CurrentTokenType() != tptComma) break;
    FScanner.ReadNextToken();
  }
  if (relations.size() > QvlMaxRltnIdx) throw EQvlEngine(25, "Table name expected");
  FProgram->AppendPCode(pcoForEachBegin);
  // The count comes first so that a reader knows where the relation indices end. Without "where"
  // nothing stands between them and pcoForEachNext.
  FProgram->AppendWord(static_cast<uint16_t>(relations.size()));
  for (TQvlRltnIdx rltnIdx : relations)
    FProgram->AppendWord(static_cast<uint16_t>(rltnIdx));
  if (FScanner.IsIdentifier("where")) {
    FScanner.ReadNextToken();
    // Marks the start of the condition's code, so that CheckTreeCode examines exactly this part.
    const int32_t from = Here();
    Condition();
    CheckTreeCode(from, false, "for each");
  }
  // Required here even on a new line, unlike in the other loops, which use SkipDo.
  FScanner.SkipIdentifier("do");
  const int32_t loop = Here();
  FProgram->AppendPCode(pcoForEachNext);
  // This jump leaves the loop. The body behind it is reached only when pcoForEachNext steps over
  // the jump, so the two instructions have to stay next to each other.
  const int32_t toEnd = FProgram->AppendJump(pcoJump, 0);
  CompileStatements();
  FProgram->AppendJump(pcoJump, loop);
  FProgram->UpdateJump(toEnd, Here());
  FScanner.SkipToken(tptNext);
  FScanner.SkipToken(tptSemicolon);
}

// The conditions of for-each loops and the parts of select statements run as SQL trees,
// which know literals, columns, variables without subscripts, arithmetic, comparisons,
// "and", "or" and "not": calls, subscripts and the rest are refused here instead of
// failing when they run.
void TQplCompiler::CheckTreeCode(int32_t from, bool scalar, const char* what) {
  // Reads the code from the given address as a tree and ignores the items. What counts is how far
  // the reader gets: if it does not end exactly at the current end of the code, something in
  // between cannot be part of a tree. The flag scalar tells whether a value or a condition is
  // read.
  int32_t failAddress = 0;
  if (ReadTreeCode(*FProgram, from, Here(), scalar, false, failAddress,
                   [](const TQplTreeItem&) {}) != Here())
    throw EQvlEngine(187, {std::string("calls, subscripts and objects in ") + what});
}

// pcoEnterTry X C; protected; pcoLeaveTry; [pcoJump E; X: except-part; E:] finally-part; C:
// try ... [except ...] [finally ...] end;
//   outer:  pcoEnterTry F -C           (with both parts; else pcoJump +0, pcoPop 0)
//   inner:  pcoEnterTry X C            (X = F, continue -C for a finally part alone)
//           protected part; pcoLeaveTry
//   [       pcoJump E; X: except part; E: ]
//   [       pcoLeaveTry (the outer entry, with both parts)
//        F: finally part; pcoEndFinally ]
//        C:
// An error in the protected part goes to the except part, else to the finally part; an
// error in the except part still runs the finally part. The finally part raises an error
// that entered it again at its end.
void TQplCompiler::CompileTry() {
  if (FTryNesting >= MaxTryNesting)
    throw FScanner.CreateParserError(
        QvlFormatOrRaw("This feature is not supported: %s",
                       {"try statements nested deeper than " + std::to_string(MaxTryNesting) +
                        " levels"}),
        187);
  ++FTryNesting;
  // Takes the level back on every way out of the method, including an error thrown while a part is
  // compiled.
  struct TLeave {
    int32_t& Nesting;
    ~TLeave() { --Nesting; }
  } leave{FTryNesting};
  FScanner.ReadNextToken();
  const int32_t outer = Here();
  // Holds the place of the outer entry, since it is not yet known whether both parts will follow.
  // Jump and pop together must be exactly as long as a pcoEnterTry with its two operands. If
  // neither is replaced they run without effect: a jump to the next instruction and a pop of
  // nothing.
  FProgram->AppendJump(pcoJump, 0);
  FProgram->AppendPCode(pcoPop);
  FProgram->AppendWord(0);
  FProgram->AppendPCode(pcoEnterTry);
  // Place of the inner entry's operands, filled in once the parts are known. With outer = 100 the
  // placeholder takes 100 to 109, the inner pcoEnterTry 110 and 111, its operands start at 112 and
  // 116, and the protected part begins at 120.
  const int32_t operands = Here();
  FProgram->AppendLongInt(0);
  FProgram->AppendLongInt(0);
  CompileStatements();
  FProgram->AppendPCode(pcoLeaveTry);
  bool hasExcept = false;
  if (FScanner.CurrentTokenType() == tptExcept) {
    hasExcept = true;
    FScanner.ReadNextToken();
    const int32_t toEnd = FProgram->AppendJump(pcoJump, 0);
    // The handler address is set behind the jump that a protected part without errors takes around
    // the except part.
    FProgram->SetLongInt(operands, Here());
    CompileStatements();
    FProgram->UpdateJump(toEnd, Here());
  }
  if (FScanner.CurrentTokenType() == tptFinally) {
    FScanner.ReadNextToken();
    // Both ways into the finally part pass this instruction, the protected part through its jump
    // and the except part by falling through, so the outer entry is removed exactly once before
    // the finally code.
    if (hasExcept) FProgram->AppendPCode(pcoLeaveTry);
    const int32_t finallyStart = Here();
    CompileStatements();
    FProgram->AppendPCode(pcoEndFinally);
    const int32_t end = Here();
    if (hasExcept) {
      // Turns the placeholder into the outer pcoEnterTry: the code is 2 long, so its operands lie
      // at outer + 2 and outer + 6. The continue address is negative to mark a finally handler;
      // the inner entry, which leads to the except part, keeps a positive one.
      FProgram->ReplacePCode(outer, pcoEnterTry);
      FProgram->SetLongInt(outer + 2, finallyStart);
      FProgram->SetLongInt(outer + 6, -end);
      FProgram->SetLongInt(operands + 4, end);
    } else {
      // With a finally part alone the inner entry does the work itself, and the placeholder before
      // it stays without effect.
      FProgram->SetLongInt(operands, finallyStart);
      FProgram->SetLongInt(operands + 4, -end);
    }
  } else {
    // A try with neither part has no handler address to enter and is refused.
    if (!hasExcept) FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptExcept);
    FProgram->SetLongInt(operands + 4, Here());
  }
  FScanner.SkipToken(tptEnd);
  FScanner.SkipToken(tptSemicolon);
}

// "update" table "set" column "=" expression {"," ...} ["where" condition] ";": the
// statement's own text runs as SQL; the parts are compiled for their errors only.
void TQplCompiler::CompileUpdate() {
  // Remembered before anything is read, because the SQL text has to begin with the word "update"
  // itself.
  const int32_t start = FScanner.CurrentTokenPosition();
  FScanner.ReadNextToken();
  TQvlRltnIdx rltnIdx = 0;
  if (FScanner.CurrentTokenType() != tptIdentifier ||
      !FEnvironment->FindCursor(FScanner.CurrentTokenString(), rltnIdx))
    Unknown();
  FScanner.ReadNextToken();
  FScanner.SkipIdentifier("set");
  // The assignments and the condition are compiled to find unknown columns and faulty expressions.
  // Their code is thrown away by RestoreState below, so that pcoSqlUpdate with the text is all
  // that remains.
  FProgram->SaveState();
  for (;;) {
    int16_t columnNo = 0;
    const TQvlDataType* type = nullptr;
    // The column is looked up in the updated table alone, so a column of another available
    // relation does not count as a target.
    if (FScanner.CurrentTokenType() != tptIdentifier ||
        !FEnvironment->FindTableColumn(rltnIdx, FScanner.CurrentTokenString(), columnNo, type))
      Unknown();
    FScanner.ReadNextToken();
    FScanner.SkipToken(tptEqual);
    Scalar();
    if (FScanner.CurrentTokenType() != tptComma) break;
    FScanner.ReadNextToken();
  }
  if (FScanner.IsIdentifier("where")) {
    FScanner.ReadNextToken();
    Condition();
  }
  // Checked but not skipped: the text below is cut at the scanner's position, which must still be
  // at the semicolon.
  FScanner.CheckTokenType(tptSemicolon);
  FProgram->RestoreState();
  FProgram->AppendPCode(pcoSqlUpdate);
  // Positions count from 1 and offsets into the source text from 0, hence the subtraction.
  FProgram->AppendString(FScanner.SourceText(start - 1, FScanner.SourcePos() - 1));
  FScanner.ReadNextToken();
}

// "select" local ":=" expression "from" table ["where" condition] ";": pcoSqlSelect, the
// assignment's code, the relation index, the condition's code. One assignment: the
// instruction carries one.
void TQplCompiler::CompileSelect() {
  FScanner.ReadNextToken();
  // Written before the assignment, whose code has to follow it directly; CompileAssignment appends
  // its own code in the right order.
  FProgram->AppendPCode(pcoSqlSelect);
  CompileAssignment(true);
  // Tested apart from the check for "from" so that a list of assignments gets a message of its
  // own.
  if (FScanner.CurrentTokenType() == tptComma)
    throw EQvlEngine(187, {"several assignments in a select statement"});
  if (!FScanner.IsIdentifier("from")) Unknown();
  FScanner.ReadNextToken();
  TQvlRltnIdx rltnIdx = 0;
  if (FScanner.CurrentTokenType() != tptIdentifier ||
      !FEnvironment->FindCursor(FScanner.CurrentTokenString(), rltnIdx))
    throw FScanner.CreateUnexpectedTokenException(std::string("Table"));
  IncludeRltnIdx(FUsedRltns, rltnIdx);
  FProgram->AppendWord(static_cast<uint16_t>(rltnIdx));
  FScanner.ReadNextToken();
  if (FScanner.IsIdentifier("where")) {
    FScanner.ReadNextToken();
    // The condition is checked right after it is compiled, while the end of the code is still the
    // end of the condition.
    const int32_t from = Here();
    Condition();
    CheckTreeCode(from, false, "select");
  } else {
    // Every row: 1 = 1. The condition is never empty, so the code of what follows (the
    // condition of "until") cannot be read as the select's.
    FProgram->AppendInt64Value(1);
    FProgram->AppendInt64Value(1);
    FProgram->AppendPCode(pcoEqual);
  }
  FScanner.SkipToken(tptSemicolon);
}

// A statement is an assignment when ":=" follows a designator (a look-ahead); a dotted
// target is refused.
void TQplCompiler::CompileAssignmentOrExpression() {
  bool assignment = false, dotted = false;
  if (FScanner.CurrentTokenType() == tptIdentifier) {
    // The look-ahead only moves the scanner and compiles nothing, so restoring the scanner is
    // enough to read the statement from its start.
    FScanner.SaveState();
    FScanner.ReadNextToken();
    for (;;) {
      if (FScanner.CurrentTokenType() == tptLeftBracket) {
        // Skips subscripts by counting brackets. In "a[b[1], 2] := 3" the depth goes 1, 2, back to
        // 1 after the inner bracket and to 0 after the outer one, which leaves ":=" as the current
        // token. An unclosed bracket ends at tptNone.
        int32_t depth = 0;
        do {
          if (FScanner.CurrentTokenType() == tptLeftBracket) ++depth;
          if (FScanner.CurrentTokenType() == tptRightBracket) --depth;
          FScanner.ReadNextToken();
        } while (depth > 0 && FScanner.CurrentTokenType() != tptNone);
      } else if (FScanner.CurrentTokenType() == tptDot) {
        dotted = true;
        FScanner.ReadNextToken();
        if (FScanner.CurrentTokenType() != tptIdentifier) break;
        FScanner.ReadNextToken();
      } else {
        break;
      }
    }
    assignment = FScanner.CurrentTokenType() == tptAssignment;
    FScanner.RestoreState();
  }
  if (assignment) {
    // The look-ahead accepts dots so that "a.b := 1" is reported as a bad assignment and not as a
    // strange expression.
    if (dotted) throw FScanner.CreateParserError("Assignment expected");
    CompileAssignment(false);
    FScanner.SkipToken(tptSemicolon);
    return;
  }
  Scalar();
  // The value is not needed and is taken off the stack. FLastDataType is not tested, so a
  // procedure without a result can be called as a statement, while using it as a value is an
  // error.
  FProgram->AppendPCode(pcoPop);
  FProgram->AppendWord(1);
  FScanner.SkipToken(tptSemicolon);
}

// target [subscripts] ":=" expression: value code, pcoAssign kind index count|column,
// pcoPop 1. Targets: a local variable, a parameter, a writable property of the active
// class, a global variable, a table column; anything else is an unknown name.
void TQplCompiler::CompileAssignment(bool forSelect) {
  // The code order is fixed by what the instruction finds on the stack: "x[2, 3] := 7" pushes 2, 3
  // and 7, then pcoAssign with the kind, the index of x and the subscript count 2, then pcoPop 1.
  if (FScanner.CurrentTokenType() != tptIdentifier) Unknown();
  const std::string name = FScanner.CurrentTokenString();
  const int32_t position = FScanner.CurrentTokenPosition();
  const TQplProcedure* procedure = FInBlock ? nullptr : FProgram->ActiveProcedure();
  const TQplModule* module = FInBlock ? nullptr : FProgram->ActiveModule();
  // The meaning of the last operand depends on the kind: a subscript count for variables, the
  // column number for a table column, 0 for a property.
  uint16_t kind = 0, index = 0, last = 0;
  const TQvlDataType* targetType = nullptr;
  const TQplVariable* variable = nullptr;
  int32_t found;
  if (procedure && (found = procedure->FindLocalVariable(name)) >= 0) {
    kind = qakLocal;
    variable = procedure->GetLocalVariable(found);
    index = static_cast<uint16_t>(found);
  } else if (procedure && (found = procedure->FindParameter(name)) >= 0) {
    kind = qakParameter;
    variable = procedure->GetParameter(found);
    index = static_cast<uint16_t>(found);
  } else if (const TQplClass* active = ActiveClass();
             active && (found = active->FindMember(name)) >= 0 &&
             (active->GetMember(found)->Attributes() & cmaProperty) &&
             !(active->GetMember(found)->Attributes() & cmaReadOnly) &&
             Offered(active->GetMember(found))) {
    kind = qakProperty;
    index = static_cast<uint16_t>(found);
    targetType = active->GetMember(found)->ResultType();
  } else if (module && (found = module->FindGlobalVariable(name)) >= 0) {
    kind = qakGlobal;
    variable = module->GetVariable(found);
    index = static_cast<uint16_t>(found);
  } else {
    TQvlRltnIdx rltnIdx = 0;
    int16_t columnNo = 0;
    // The last chance to resolve the name. The call also fills targetType, and the relation is
    // noted as used because the code now depends on it.
    if (!FEnvironment->FindTableColumn(name, rltnIdx, columnNo, targetType)) Unknown();
    kind = qakColumn;
    index = static_cast<uint16_t>(rltnIdx);
    last = static_cast<uint16_t>(columnNo);
    IncludeRltnIdx(FUsedRltns, rltnIdx);
  }
  // Refused whatever the name was resolved to, because the code of a select carries a local
  // variable as its target.
  if (forSelect && kind != qakLocal)
    throw EQvlEngine(187, {"a select target that is no local variable"});
  if (variable) {
    targetType = variable->DataType();
    Referenced(position, name, variable, nullptr);
  }
  FScanner.ReadNextToken();
  if (FScanner.CurrentTokenType() == tptLeftBracket) {
    const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(targetType);
    // Only a variable of an array class can take subscripts; properties, columns and select
    // targets cannot.
    if (!variable || !arrayClass || forSelect) Unknown();
    last = static_cast<uint16_t>(Subscripts());
    targetType = arrayClass->ElementType();
  }
  if (FScanner.CurrentTokenType() != tptAssignment)
    throw FScanner.CreateParserError("Assignment expected");
  FScanner.ReadNextToken();
  // The object has to lie beneath the value on the stack, so it is pushed before the expression is
  // compiled.
  if (kind == qakProperty) FProgram->AppendPCode(pcoPushActiveObject);
  const int32_t valueFrom = Here();
  Scalar();
  if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
  if (forSelect) CheckTreeCode(valueFrom, true, "select");
  FProgram->AppendPCode(pcoAssign);
  FProgram->AppendWord(kind);
  FProgram->AppendWord(index);
  FProgram->AppendWord(last);
  FProgram->AppendPCode(pcoPop);
  FProgram->AppendWord(1);
  // An assignment has no value; clearing the type keeps it from being used as one.
  FLastDataType = nullptr;
}

// ---- expressions -----------------------------------------------------------------------

// and-term ["or" condition]: left; pcoJumpTrue E; right; pcoOr; E:
void TQplCompiler::Condition() {
  // Evaluation stops early: pcoJumpTrue leaves the left value on the stack, and when it is true
  // that value is the result. Otherwise the right side is computed and pcoOr combines the two. "a
  // or b or c" is read as "a or (b or c)". Unlike the jumps with Pop in their name, this one must
  // not remove the value.
  TNestingGuard guard(FNesting, FScanner);
  AndTerm();
  if (FScanner.CurrentTokenType() == tptOr) {
    FScanner.ReadNextToken();
    const int32_t toEnd = FProgram->AppendJump(pcoJumpTrue, 0);
    Condition();
    FProgram->AppendPCode(pcoOr);
    FProgram->UpdateJump(toEnd, Here());
  }
  FLastDataType = LanguageBoolean();
}

// factor ["and" and-term]: left; pcoJumpFalse E; right; pcoAnd; E:
void TQplCompiler::AndTerm() {
  // The counterpart of Condition one level down, which makes "and" bind tighter than "or". A false
  // left side is kept as the result and the right side is skipped.
  TNestingGuard guard(FNesting, FScanner);
  Factor();
  if (FScanner.CurrentTokenType() == tptAnd) {
    FScanner.ReadNextToken();
    const int32_t toEnd = FProgram->AppendJump(pcoJumpFalse, 0);
    AndTerm();
    FProgram->AppendPCode(pcoAnd);
    FProgram->UpdateJump(toEnd, Here());
  }
}

// ["not"] ("(" condition ")" | scalar comparison scalar); after "(" a condition is tried
// first, and when it fails the factor is read again as a comparison whose left operand
// starts with the parenthesis.
void TQplCompiler::Factor() {
  TNestingGuard guard(FNesting, FScanner);
  // Binds to one factor: "not a = b and c = d" negates the first comparison only. A second "not"
  // directly behind the first is not accepted.
  const bool negated = FScanner.CurrentTokenType() == tptNot;
  if (negated) FScanner.ReadNextToken();
  bool done = false;
  // For "(a + b) * 2 = c" the trial reads a + b, meets ")" where a comparison should stand and
  // fails; the text is then read again from "(" as a scalar. For "(a = 1 or b = 2)" the trial
  // succeeds. A position noted as failed is not tried as a condition again.
  if (FScanner.CurrentTokenType() == tptLeftParenthesis &&
      !FFailedConditions.contains(FScanner.CurrentTokenPosition())) {
    const int32_t position = FScanner.CurrentTokenPosition();
    FScanner.SaveState();
    FProgram->SaveState();
    // Scanner, code and used relations have to go back together when the trial fails; otherwise
    // the second reading would add its code behind the rest of the first, or report relations that
    // were only seen in the trial.
    const TQvlRltnIdxSet used = FUsedRltns;
    try {
      FScanner.ReadNextToken();
      Condition();
      FScanner.SkipToken(tptRightParenthesis);
      // ClearState drops the saved state and keeps the progress, RestoreState returns to it. Every
      // way out of the trial has to do one of them for both the scanner and the program, or later
      // restores would meet the wrong state.
      FScanner.ClearState();
      FProgram->ClearState();
      done = true;
    } catch (const EQplMemberExpected&) {
      FScanner.ClearState();
      FProgram->ClearState();
      throw; // code completion: the position is what matters
    } catch (const EQplParserError& e) {
      if (e.Code() == 187) { // too deep: reading it again would only fail again, slower
        FScanner.ClearState();
        FProgram->ClearState();
        throw;
      }
      FScanner.RestoreState();
      FProgram->RestoreState();
      FUsedRltns = used;
      FFailedConditions.insert(position);
    } catch (const Exception&) {
      FScanner.RestoreState();
      FProgram->RestoreState();
      FUsedRltns = used;
      FFailedConditions.insert(position);
    }
  }
  if (!done) {
    Scalar();
    // The comparison is remembered here and appended after the right operand, because it works on
    // two values already on the stack.
    TQplPCode code;
    switch (FScanner.CurrentTokenType()) {
    case tptEqual:
      code = pcoEqual;
      break;
    case tptLessThan:
      code = pcoLess;
      break;
    case tptLessOrEqual:
      code = pcoLessOrEqual;
      break;
    case tptGreaterThan:
      code = pcoGreater;
      break;
    case tptGreaterOrEqual:
      code = pcoGreaterOrEqual;
      break;
    case tptNotEqual:
      code = pcoNotEqual;
      break;
    default:
      FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptEqual);
    }
    // A comparison needs a value on both sides. The left type must be tested before the right
    // operand replaces it in FLastDataType.
    if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
    FScanner.ReadNextToken();
    Scalar();
    if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
    FProgram->AppendPCode(code);
  }
  if (negated) FProgram->AppendPCode(pcoNot);
  FLastDataType = LanguageBoolean();
}

// The left operand's type combined with the right one's (FLastDataType); the operator.
void TQplCompiler::AppendBinary(const TQvlDataType* left, TQvlDataBinaryOperator op,
                                TQplPCode code) {
  // A null type on either side comes from a call without a result. A pair for which the operator
  // has no result type is reported with both type names.
  if (!left || !FLastDataType) throw EQvlEngine(161, TQvlArgs{});
  const TQvlDataType* result = TQvlDataType::GetResultDataType(op, left, FLastDataType);
  if (!result) throw EQvlEngine(44, {left->QplName() + "->" + FLastDataType->QplName()});
  FProgram->AppendPCode(code);
  FLastDataType = result;
}

// term {("+" | "-") term}, left to right.
void TQplCompiler::Scalar() {
  TNestingGuard guard(FNesting, FScanner);
  Chain(true);
}

// primary {("*" | "/") primary}, left to right.
void TQplCompiler::Term() {
  // Takes no nesting level of its own: parentheses lead back through Scalar, which does.
  Chain(false);
}

// One level of binary operators, each applied to what stands left of it.
void TQplCompiler::Chain(bool additive) {
  // Applies operators in a loop, not by recursion, so long sums do not use up nesting levels and
  // group to the left: "1 - 2 - 3" pushes 1 and 2, subtracts, pushes 3 and subtracts again, giving
  // -4. The additive level takes Term as its operand and the other one Primary, which puts "*" and
  // "/" first.
  struct TOperator {
    TQplTokenType Token;
    TQvlDataBinaryOperator Op;
    TQplPCode Code;
  };
  static constexpr TOperator additives[] = {{tptPlus, dboPlus, pcoAdd},
                                            {tptMinus, dboMinus, pcoSubtract}};
  static constexpr TOperator multiplicatives[] = {{tptAsterisk, dboMultiply, pcoMultiply},
                                                  {tptSlash, dboDivide, pcoDivide}};
  const TOperator* operators = additive ? additives : multiplicatives;
  const auto operand = [&] {
    if (additive)
      Term();
    else
      Primary();
  };
  operand();
  for (;;) {
    const TOperator* found = nullptr;
    // Both tables hold two operators; the fixed count has to change if one of them grows.
    for (int i = 0; i < 2; ++i)
      if (operators[i].Token == FScanner.CurrentTokenType()) found = &operators[i];
    if (!found) return;
    // Saved before the right operand is compiled, because that overwrites FLastDataType.
    const TQvlDataType* left = FLastDataType;
    FScanner.ReadNextToken();
    operand();
    AppendBinary(left, found->Op, found->Code);
  }
}

// "(" scalar ")" | ("+" | "-") number | designator | "true" | "false" | number | string
void TQplCompiler::Primary() {
  switch (FScanner.CurrentTokenType()) {
  case tptLeftParenthesis:
    FScanner.ReadNextToken();
    Scalar();
    FScanner.SkipToken(tptRightParenthesis);
    return;
  case tptPlus:
  case tptMinus:
  case tptNumericLiteral: {
    std::string text;
    // A sign is accepted in front of a numeric literal and becomes part of its text: "-5" is one
    // literal. "-a" and "-(5)" are errors, since a numeric literal has to follow.
    if (FScanner.CurrentTokenType() != tptNumericLiteral) {
      text = FScanner.CurrentTokenString();
      FScanner.ReadNextToken();
      FScanner.CheckTokenType(tptNumericLiteral);
    }
    text += FScanner.CurrentTokenString();
    TQvlDataValue value;
    const TQvlDataType* type = nullptr;
    // The scanner has one token for numbers, dates and times; the type is decided here from the
    // text.
    ParseLiteralDescription(text, value, type);
    FProgram->AppendLiteralValue(type, value);
    FLastDataType = type;
    FScanner.ReadNextToken();
    return;
  }
  case tptTrue:
  case tptFalse: {
    TQvlDataValue value;
    LanguageBoolean()->SetInteger(value, FScanner.CurrentTokenType() == tptTrue ? 1 : 0);
    FProgram->AppendLiteralValue(LanguageBoolean(), value);
    FLastDataType = LanguageBoolean();
    FScanner.ReadNextToken();
    return;
  }
  case tptStringLiteral:
    FProgram->AppendStringLiteral(FScanner.CurrentTokenString());
    FLastDataType = LanguageType(qctWideString);
    FScanner.ReadNextToken();
    return;
  case tptIdentifier:
    Designator();
    return;
  default: {
    // No expression can begin with this token. The error carries the active class and the static
    // flag, from which RetrievePotentialSymbols builds its list of names.
    const TQplClass* active = ActiveClass();
    throw FScanner.MemberExpected(active ? active->EnglishName() : "[Unknown]", true,
                                  active ? FActiveClassId : 0);
  }
  }
}

// name-use {"." member [arguments]}
void TQplCompiler::Designator() {
  if (!NameUse(false)) Unknown();
  while (FScanner.CurrentTokenType() == tptDot) {
    // A dot needs an object in front of it. The cast gives null for other types and also when the
    // part before had no result.
    const auto* qplClass = dynamic_cast<const TQplClass*>(FLastDataType);
    if (!qplClass)
      throw EQvlEngine(44,
                       {(FLastDataType ? FLastDataType->SqlName() : std::string()) + "->class"});
    FScanner.ReadNextToken();
    const int32_t member = FScanner.CurrentTokenType() == tptIdentifier
                               ? qplClass->FindMember(FScanner.CurrentTokenString())
                               : -1;
    // Something that is no identifier, an unknown name and a member not offered all give the same
    // error, with the class whose members would have been possible here.
    if (member < 0 || !Offered(qplClass->GetMember(member)))
      throw FScanner.MemberExpected(qplClass->EnglishName(), false, qplClass->Id());
    FProgram->AppendPCode(pcoAsObjectClass);
    // The member's name has to be passed first, because Arguments expects the opening parenthesis
    // as the current token.
    FScanner.ReadNextToken();
    MemberCall(qplClass, member);
  }
}

// Arguments, pcoCallMember; the type is the member's result type.
void TQplCompiler::MemberCall(const TQplClass* qplClass, int32_t memberIdx) {
  // The object, or pcoPushEmpty for a static member, is already on the stack; the arguments are
  // pushed above it before the call. A member without a result type leaves FLastDataType null,
  // which later users of the value refuse.
  const TQplProcedure* member = qplClass->GetMember(memberIdx);
  Arguments(member);
  FProgram->AppendPCode(pcoCallMember);
  FProgram->AppendWord(static_cast<uint16_t>(qplClass->Id()));
  FProgram->AppendWord(static_cast<uint16_t>(memberIdx));
  FLastDataType = member->ResultType();
}

// "[" integer expression {"," ...} "]": their code; the count.
int32_t TQplCompiler::Subscripts() {
  // Expects the opening bracket as the current token and pushes one value per subscript, left to
  // right. The count is returned because it becomes an operand of the push or assignment that uses
  // the values.
  int32_t count = 0;
  FScanner.ReadNextToken();
  for (;;) {
    Scalar();
    if (!FLastDataType || !TQvlDataType::IsIntegerCode(FLastDataType->ColumnType()))
      throw EQvlEngine(44, {"Integer"});
    ++count;
    if (FScanner.CurrentTokenType() != tptComma) break;
    FScanner.ReadNextToken();
  }
  FScanner.SkipToken(tptRightBracket);
  return count;
}

// Resolves the identifier under the scanner; the first match wins (see the language's
// name rules). In a report job only variables, procedures and static procedures count.
bool TQplCompiler::NameUse(bool inJob) {
  // The order of the steps is part of the language: a variable called Choice hides the built-in
  // one, and a member of the active class hides a global variable. Returning false means that
  // nothing matched and that no code was written, so the caller can report the name.
  const std::string name = FScanner.CurrentTokenString();
  const int32_t position = FScanner.CurrentTokenPosition();
  const TQplLibrary* library = FEnvironment->QplLibrary();
  const TQplProcedure* procedure = FInBlock ? nullptr : FProgram->ActiveProcedure();
  const TQplModule* module = FInBlock ? nullptr : FProgram->ActiveModule();
  // Shared by the variable kinds. Subscript code comes first and the push instruction last, with
  // the subscript count as its second operand.
  const auto variablePush = [&](TQplPCode code, const TQplVariable* variable, int32_t index) {
    Referenced(position, name, variable, nullptr);
    NextAfterName();
    const TQvlDataType* type = variable->DataType();
    int32_t subscripts = 0;
    if (FScanner.CurrentTokenType() == tptLeftBracket) {
      const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(type);
      if (!arrayClass) throw EQvlEngine(44, {type->QplName() + "->array"});
      subscripts = Subscripts();
      type = arrayClass->ElementType();
    }
    // The place and end of this push are noted after the subscripts, so they frame the instruction
    // itself. Arguments uses them to see whether an argument consists of a variable and to change
    // its push.
    FLastVariablePush = Here();
    FProgram->AppendPCode(code);
    FProgram->AppendWord(static_cast<uint16_t>(index));
    FProgram->AppendWord(static_cast<uint16_t>(subscripts));
    FLastVariablePushEnd = Here();
    FLastDataType = type;
    return true;
  };
  int32_t found;
  // 1. a parameter, then a local variable of the active procedure
  if (procedure && (found = procedure->FindParameter(name)) >= 0)
    return variablePush(pcoPushParamRef, procedure->GetParameter(found), found);
  if (procedure && (found = procedure->FindLocalVariable(name)) >= 0)
    return variablePush(pcoPushLocalRef, procedure->GetLocalVariable(found), found);
  // 2. a non-static member of the active class
  if (!inJob) {
    if (const TQplClass* active = ActiveClass();
        active && FEnvironment->FindMember(FActiveClassId, name, found) &&
        Offered(active->GetMember(found))) {
      FProgram->AppendPCode(pcoPushActiveObject);
      FProgram->AppendPCode(pcoAsObjectClass);
      FScanner.ReadNextToken();
      MemberCall(active, found);
      return true;
    }
  }
  // 3. a global variable of the active module
  if (module && (found = module->FindGlobalVariable(name)) >= 0)
    return variablePush(pcoPushGlobal, module->GetVariable(found), found);
  // 4. a procedure of the active module
  if (module && (found = module->FindProcedure(name)) >= 0) {
    // The arguments are compiled before the call instruction. The unit operand counts from 1, so
    // the number of units names the unit being compiled. Inside its own body a procedure is found
    // here as well, because it was added before the body was read.
    const TQplProcedure* called = module->GetProcedure(found);
    Referenced(position, name, nullptr, called);
    NextAfterName();
    Arguments(called);
    FProgram->AppendPCode(pcoCallProcedure);
    FProgram->AppendWord(static_cast<uint16_t>(FProgram->UnitCount()));
    FProgram->AppendWord(static_cast<uint16_t>(found));
    FLastDataType = called->ResultType();
    return true;
  }
  // 5. a static member of the active class, else of a default class
  {
    int16_t classId = FActiveClassId;
    found = classId > 0 ? FEnvironment->FindStaticProcedure(classId, name) : -1;
    // The search in the default classes replaces classId along with the index, so the member below
    // is taken from the class where it was found.
    if (found < 0 && !FEnvironment->FindStaticDefaultProcedure(name, classId, found)) found = -1;
    const TQplClass* qplClass = found >= 0 ? library->GetClass(classId) : nullptr;
    if (qplClass && Offered(qplClass->GetMember(found))) {
      NextAfterName();
      // Takes the place of the object, which keeps the stack the same for static and other member
      // calls.
      FProgram->AppendPCode(pcoPushEmpty);
      MemberCall(qplClass, found);
      return true;
    }
  }
  if (inJob) return false;
  // 6. Choice
  if (SameText(name, "Choice")) {
    FScanner.ReadNextToken();
    Choice();
    return true;
  }
  // 7. a table column: table "." column, or a column of the available relations
  {
    TQvlRltnIdx rltnIdx = 0;
    int16_t columnNo = 0;
    const TQvlDataType* type = nullptr;
    // On failure this puts the scanner back on the name, so the steps that follow can still try
    // it.
    if (TryParseTableColumn(rltnIdx, columnNo)) return true;
    if (FEnvironment->FindTableColumn(name, rltnIdx, columnNo, type)) {
      FScanner.ReadNextToken();
      TableColumn(rltnIdx, columnNo, type);
      return true;
    }
  }
  // 8. a value of an enumeration column of the available relations
  if (int32_t value = 0; FEnvironment->FindDbEnumValue(name, value)) {
    FScanner.ReadNextToken();
    // The value is pushed as an integer and typed as one; unlike in the next step, the enumeration
    // it came from is not kept.
    FProgram->AppendInt64Value(value);
    FLastDataType = LanguageType(qctInt64);
    return true;
  }
  // 9. a library enumeration "." value
  if (const int16_t e = FEnvironment->FindEnumeration(name)) {
    const TQvlEnumType* enumeration = library->GetEnumeration(e);
    FScanner.ReadNextToken();
    // This is the last step, so a missing dot or an unknown value is an error and not a reason to
    // go on searching.
    FScanner.SkipToken(tptDot);
    int32_t value = 0;
    if (FScanner.CurrentTokenType() != tptIdentifier ||
        !enumeration->TryFindEnumValue(FScanner.CurrentTokenString(), value))
      Unknown();
    FScanner.ReadNextToken();
    FProgram->AppendInt64Value(value);
    FLastDataType = enumeration;
    return true;
  }
  return false;
}

// Every column pushed in an expression goes through here, which is what makes FUsedRltns complete
// for the relations that are read.
void TQplCompiler::TableColumn(TQvlRltnIdx rltnIdx, int16_t columnNo, const TQvlDataType* type) {
  FProgram->AppendPCode(pcoPushColumn);
  FProgram->AppendWord(static_cast<uint16_t>(rltnIdx));
  FProgram->AppendWord(static_cast<uint16_t>(columnNo));
  IncludeRltnIdx(FUsedRltns, rltnIdx);
  FLastDataType = type;
}

bool TQplCompiler::TryParseTableColumn(TQvlRltnIdx& rltnIdx, int16_t& columnNo) {
  if (FScanner.CurrentTokenType() != tptIdentifier) return false;
  if (!FEnvironment->FindCursor(FScanner.CurrentTokenString(), rltnIdx)) return false;
  // Saved only after the table is known. Both outcomes have to settle the state: success clears it
  // and moves on, failure restores it so the name can be read in another sense.
  FScanner.SaveState();
  FScanner.ReadNextToken();
  const TQvlDataType* type = nullptr;
  if (FScanner.CurrentTokenType() == tptDot) {
    FScanner.ReadNextToken();
    if (FScanner.CurrentTokenType() == tptIdentifier &&
        FEnvironment->FindTableColumn(rltnIdx, FScanner.CurrentTokenString(), columnNo, type)) {
      FScanner.ClearState();
      FScanner.ReadNextToken();
      TableColumn(rltnIdx, columnNo, type);
      return true;
    }
  }
  FScanner.RestoreState();
  return false;
}

// "Choice" "(" selector "," alternative {"," alternative} ")"
void TQplCompiler::Choice() {
  FScanner.SkipToken(tptLeftParenthesis);
  Scalar();
  if (!FLastDataType || !TQvlDataType::IsIntegerCode(FLastDataType->ColumnType()))
    throw EQvlEngine(44, {"Integer"});
  // Starts at 1 because the selector is counted with the alternatives: "Choice(n, 10, 20)" writes
  // 3. The code of each alternative is emitted one after the other without jumps, so all of them
  // are evaluated before one is picked.
  int32_t count = 1;
  const TQvlDataType* result = nullptr;
  do {
    FScanner.SkipToken(tptComma);
    Scalar();
    if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
    // The result type begins with the first alternative. A later one that converts to it changes
    // nothing; if instead the type so far converts to the later one, that becomes the result; if
    // neither converts, the alternatives do not fit together.
    if (!result || TQvlDataType::CanConvert(FLastDataType, result, false)) {
      if (!result) result = FLastDataType;
    } else if (TQvlDataType::CanConvert(result, FLastDataType, false)) {
      result = FLastDataType;
    } else {
      throw EQvlEngine(44, {"Choice"});
    }
    // The count is written as a 16-bit word and must not wrap around.
    if (++count > 0xFFFF) throw EQvlEngine(44, {"Choice"});
  } while (FScanner.CurrentTokenType() == tptComma);
  FScanner.SkipToken(tptRightParenthesis);
  FProgram->AppendPCode(pcoChoice);
  FProgram->AppendWord(static_cast<uint16_t>(count));
  FLastDataType = result;
}

// A literal of the type's default value, in the language type of its column type.
void TQplCompiler::AppendDefaultLiteral(const TQvlDataType* type) {
  TQvlDataValue value;
  type->GetDefault(value);
  // An enumeration is pushed as its integer, with 0 for a null default.
  if (dynamic_cast<const TQvlEnumType*>(type)) {
    FProgram->AppendInt64Value(type->IsNull(value) ? 0 : type->GetInteger(value));
    return;
  }
  const TQvlDataType* language = LanguageType(type->ColumnType());
  // Objects and column types without a language type have no literal form; an empty value stands
  // in for them.
  if (!language || type->ColumnType() == qctQplObject) {
    FProgram->AppendPCode(pcoPushEmpty);
    return;
  }
  TQvlDataValue converted;
  // Converted to the language type so that the default looks to the called procedure like a
  // literal written in the source.
  TQvlDataType::Convert(value, converted, type, language, true);
  FProgram->AppendLiteralValue(language, converted);
}

// "(" argument {"," argument} ")" for a procedure with parameters: each converts to its
// parameter's type; an In parameter's reference push becomes a value push; missing
// optional parameters get their default literal.
void TQplCompiler::Arguments(const TQplProcedure* procedure) {
  const int32_t count = procedure->ParameterCount();
  // Returns without touching the scanner: a procedure without parameters is called without
  // parentheses, and a "(" behind it is left for the caller.
  if (count == 0) return;
  FScanner.SkipToken(tptLeftParenthesis);
  int32_t given = 0;
  for (; given < count; ++given) {
    if (given > 0) {
      if (FScanner.CurrentTokenType() != tptComma) break;
      FScanner.ReadNextToken();
    } else if (FScanner.CurrentTokenType() == tptRightParenthesis) {
      break;
    }
    const TQplParameter* parameter = procedure->GetParameter(given);
    const int32_t start = Here();
    try {
      Scalar();
    } catch (EQplMemberExpected& e) {
      e.SetExpectedDataType(parameter->DataType());
      throw;
    }
    // Subtracting 1 gives the matching value push, which has the same operands, so the code can be
    // changed in place. The instruction examined is the one at the argument's start.
    if (parameter->PassType() == tppIn && FProgram->Size() >= start + 1 &&
        IsReferencePush(FProgram->PeekPCode(start)))
      FProgram->ReplacePCode(start, static_cast<TQplPCode>(FProgram->PeekPCode(start) - 1));
    // A var argument that is a global variable (read by value elsewhere) is pushed as a
    // reference, so the call writes it back.
    if (parameter->PassType() != tppIn && FLastVariablePushEnd == Here() &&
        FLastVariablePush >= start && FProgram->PeekPCode(FLastVariablePush) == pcoPushGlobal)
      FProgram->ReplacePCode(FLastVariablePush, pcoPushGlobalRef);
    if (!FLastDataType) throw EQvlEngine(161, TQvlArgs{});
    if (!TQvlDataType::CanConvert(FLastDataType, parameter->DataType(), false))
      throw EQvlEngine(44, {FLastDataType->QplName() + "->" + parameter->DataType()->QplName()});
  }
  // Parameters left out are filled up to the declared count, so the called procedure finds the
  // same number of values in every call.
  for (int32_t i = given; i < count; ++i) {
    const TQplParameter* parameter = procedure->GetParameter(i);
    if (!parameter->IsOptional()) throw FScanner.CreateParserError("Not enough parameters");
    AppendDefaultLiteral(parameter->DataType());
  }
  // The loop stops at the declared count, so an argument too many shows up here as a comma in
  // place of the parenthesis.
  FScanner.CheckTokenType(tptRightParenthesis);
  NextAfterName();
}

// In a job the name in "$name" is followed by plain text to print. Reading the next token would
// swallow some of it, so the scanner stops behind the name unless an argument list or subscripts
// begin directly there.
void TQplCompiler::NextAfterName() {
  if (FJobName && !FScanner.NextCharIs(u'(') && !FScanner.NextCharIs(u'['))
    FScanner.StopHere();
  else
    FScanner.ReadNextToken();
}

// ---- report jobs -----------------------------------------------------------------------

namespace {
// The bands in the order they may follow each other.
constexpr std::pair<TQplTokenType, TQplBandKind> BandOrder[] = {{tptPrologue, takPrologue},
                                                                {tptHeader, takPageHeader},
                                                                {tptData, takData},
                                                                {tptFooter, takPageFooter},
                                                                {tptEpilogue, takEpilogue}};

// Gives the rank of a band in the required order, or -1 for a token that starts no band.
int BandIndex(TQplTokenType token) {
  for (size_t i = 0; i < std::size(BandOrder); ++i)
    if (BandOrder[i].first == token) return static_cast<int>(i);
  return -1;
}
} // namespace

// The job's own part, then its bands (prologue, header, data, footer, epilogue, each
// optional, in that order); each part ends with pcoReturn.
void TQplCompiler::CompileJob() {
  TQplJob* job = FProgram->ActiveJob();
  job->SetAddress(Here());
  FScanner.ReadNextFormat();
  CompileJobPart();
  FProgram->AppendPCode(pcoReturn);
  int next = 0;
  while (FScanner.CurrentTokenType() != tptNone) {
    // CompileJobPart returns only at the end or at a band word, so the index is not negative here.
    const int index = BandIndex(FScanner.CurrentTokenType());
    // Bands may be left out but not repeated or moved back. After the header (1) next is 2: an
    // epilogue (4) passes, a second header fails. The message names the next possible band, or the
    // end once the epilogue has been read.
    if (index < next)
      FScanner.UnexpectedToken(FScanner.CurrentTokenString(),
                               next < static_cast<int>(std::size(BandOrder)) ? BandOrder[next].first
                                                                             : tptNone);
    next = index + 1;
    auto band = std::make_unique<TQplBand>(BandOrder[index].second);
    // Whatever follows the band's word on its line is passed over.
    FScanner.ReadToNewLine();
    band->SetAddress(Here());
    // Added before its part is compiled, since CompileJobPart asks for the active area to know
    // that it is inside a band.
    job->AddBand(std::move(band));
    FScanner.ReadNextFormat();
    CompileJobPart();
    FProgram->AppendPCode(pcoReturn);
  }
}

// The rest of a command line of a job: nothing but its line break (or the end).
void TQplCompiler::CompileJobLineEnd() {
  if (FScanner.CurrentTokenType() != tptNewLine) FScanner.CheckTokenType(tptNone);
  FScanner.ReadNextFormat();
}

void TQplCompiler::CompileJobPart() {
  // Holds for the whole part: a part ends where the next band begins.
  const bool inBand = FProgram->ActiveArea() != nullptr;
  for (;;) {
    switch (FScanner.CurrentTokenType()) {
    case tptNone:
    case tptPrologue:
    case tptHeader:
    case tptData:
    case tptFooter:
    case tptEpilogue:
      return;
    case tptText:
      // The print instruction takes the value and a width from the stack and the justification as
      // an operand. Width 0 is used wherever the source gives none.
      FProgram->AppendStringLiteral(FScanner.CurrentTokenString());
      FProgram->AppendInt64Value(0);
      FProgram->AppendPCode(pcoPrintText);
      FProgram->AppendWord(tjuDefault);
      FScanner.ReadNextFormat();
      break;
    case tptNewLine:
      FProgram->AppendPCode(pcoLineBreak);
      FScanner.ReadNextFormat();
      break;
    case tptOutputFormat:
      FScanner.ReadNextToken();
      if (FScanner.CurrentTokenType() == tptLeftParenthesis) {
        // "$(" item {item} ")": item = expression [(":" | LJust | CJust | RJust) width]
        FScanner.ReadNextToken();
        do {
          Scalar();
          uint16_t justification = tjuDefault;
          int64_t width = 0;
          const TQplTokenType token = FScanner.CurrentTokenType();
          if (token == tptColon || token == tptLForm || token == tptCForm || token == tptRForm) {
            justification = token == tptLForm   ? tjuLeft
                            : token == tptCForm ? tjuCenter
                            : token == tptRForm ? tjuRight
                                                : tjuDefault;
            FScanner.ReadNextToken();
            // The width has to be a number in the source, not an expression; the scanner's error
            // is replaced by the message for a wrong type.
            try {
              width = FScanner.GetCurrentInteger();
            } catch (const EQplUnexpectedToken&) {
              throw FScanner.CreateParserError("WrongType");
            }
            FScanner.ReadNextToken();
          }
          FProgram->AppendInt64Value(width);
          FProgram->AppendPCode(pcoPrintText);
          FProgram->AppendWord(justification);
        } while (FScanner.CurrentTokenType() != tptRightParenthesis &&
                 FScanner.CurrentTokenType() != tptNone);
        FScanner.CheckTokenType(tptRightParenthesis);
      } else {
        // "$" name: a variable, a procedure of the module, a static procedure.
        if (FScanner.CurrentTokenType() != tptIdentifier) Unknown();
        // Tells NextAfterName that text follows the name. It has to be cleared on an error too,
        // because TEntry does not reset it and the compiler is used again.
        FJobName = true;
        try {
          if (!NameUse(true)) Unknown();
        } catch (...) {
          FJobName = false;
          throw;
        }
        FJobName = false;
        FScanner.StepBack();
        FProgram->AppendInt64Value(0);
        FProgram->AppendPCode(pcoPrintText);
        FProgram->AppendWord(tjuDefault);
      }
      FScanner.ReadNextFormat();
      break;
    case tptDottedIdentifier: {
      // ".name" number {"," name number}
      for (;;) {
        // The first name arrives as a dotted identifier, those behind a comma as plain ones; both
        // are looked up the same way, and numbers from 1 count as found.
        const int32_t number = FEnvironment->FindDotProcedure(FScanner.CurrentTokenString());
        if (number <= 0) Unknown();
        FScanner.ReadNextToken(true);
        FProgram->AppendInt64Value(FScanner.GetCurrentInteger());
        FProgram->AppendPCode(pcoCallDotProcedure);
        FProgram->AppendWord(static_cast<uint16_t>(number));
        FScanner.ReadNextToken(true);
        if (FScanner.CurrentTokenType() != tptComma) break;
        FScanner.ReadNextToken(true);
        FScanner.CheckTokenType(tptIdentifier);
      }
      CompileJobLineEnd();
      break;
    }
    case tptFont: {
      // "font" name "=" face-name ["," size {"," style}]
      if (inBand) throw FScanner.CreateParserError("Font muss vor dem Prolog kommen.");
      FScanner.ReadNextToken(true);
      FScanner.CheckTokenType(tptIdentifier);
      const std::string name = FScanner.CurrentTokenString();
      FScanner.ReadNextToken(true);
      FScanner.CheckTokenType(tptEqual);
      // Reads up to the comma as one piece, because a face name can contain spaces; the blanks
      // around it are cut off next.
      FScanner.ReadToChar(u',');
      std::string face = FScanner.CurrentTokenString();
      // Also right for a name of blanks only: nothing is found, the first erase empties the
      // string, and in the second npos + 1 is 0, which erases nothing more.
      face.erase(0, face.find_first_not_of(' '));
      face.erase(face.find_last_not_of(' ') + 1);
      // Size 10 without any style applies when the line ends after the face name.
      int64_t size = 10, bold = 0, italic = 0, underline = 0;
      FScanner.ReadNextToken(true);
      if (FScanner.CurrentTokenType() == tptComma) {
        FScanner.ReadNextToken(true);
        size = FScanner.GetCurrentInteger();
        FScanner.ReadNextToken(true);
        while (FScanner.CurrentTokenType() == tptComma) {
          FScanner.ReadNextToken(true);
          FScanner.CheckTokenType(tptIdentifier);
          // Styles can come in any order and several names mean the same one; a word that matches
          // none is passed over without an error.
          const std::string style = FScanner.CurrentTokenString();
          if (SameText(style, "u") || SameText(style, "underline")) underline = 1;
          if (SameText(style, "k") || SameText(style, "i") || SameText(style, "italic")) italic = 1;
          if (SameText(style, "f") || SameText(style, "b") || SameText(style, "bold")) bold = 1;
          FScanner.ReadNextToken(true);
        }
      }
      FProgram->AppendStringLiteral(name);
      FProgram->AppendStringLiteral(face);
      // The order on the stack is fixed: name, face, size, bold, italic, underline. A line ending
      // in "12, b, u" pushes 12, 1, 0 and 1 behind the two names.
      for (int64_t value : {size, bold, italic, underline})
        FProgram->AppendInt64Value(value);
      FProgram->AppendPCode(pcoDefineFont);
      CompileJobLineEnd();
      break;
    }
    case tptSetFont:
      FScanner.ReadNextToken(true);
      FScanner.CheckTokenType(tptIdentifier);
      FProgram->AppendPCode(pcoSetFont);
      // The name is part of the instruction here, not a value on the stack as it is in a font
      // definition.
      FProgram->AppendString(FScanner.CurrentTokenString());
      FScanner.ReadNextToken(true);
      CompileJobLineEnd();
      break;
    default:
      FScanner.UnexpectedToken(FScanner.CurrentTokenString(), tptNone);
    }
  }
}

// ---- editor services -------------------------------------------------------------------

void TQplCompiler::RetrievePotentialSymbols(int32_t lineNo, int32_t charNo, TQplLanguages languages,
                                            std::vector<TQplSymbol>& symbols,
                                            TQplDbEnvironment* environment, TQPlProgram* program) {
  // The text and name are copied from the scanner before it is initialized again, so the scanner
  // must still hold the unit the editor is asking about.
  const std::string source = FScanner.SourceText(0, FScanner.SourceLength());
  const std::string unitName = FScanner.SourceUnitName();
  // Removes the breaking symbol on every way out; left in place it would stop the next compilation
  // at this position.
  struct TClear {
    TQPlScanner& Scanner;
    ~TClear() { Scanner.SetBreakingSymbol(0, 0); }
  } clear{FScanner};
  try {
    // The entry lives inside the try block and has ended when a handler runs. The compiler's
    // program is null again by then, so the handlers work with the parameters.
    TEntry entry(*this, environment, program, FActiveClassId);
    FScanner.Initialize(source, unitName);
    FScanner.SetBreakingSymbol(lineNo, charNo);
    entry.Run([&] {
      program->AddUnit(std::make_unique<TQplModule>(unitName, unitName));
      // Runs until the breaking position makes a parse method fail. If it ends without an error,
      // no symbols are added. Other errors, such as a mistake in front of the position, go to the
      // caller.
      CompileModule();
    });
  } catch (const EQplUnexpectedToken&) {
    throw EQvlEngine(25, "An dieser Stelle wird keine Elementauswahl angeboten.");
  } catch (const EQplMemberExpected& e) {
    const TQplLibrary* library = environment->QplLibrary();
    // Adds the members of one class that match the static flag and the requested languages; a null
    // class adds nothing.
    const auto addMembers = [&](const TQplClass* qplClass, bool statics) {
      for (int32_t i = 0; qplClass && i < qplClass->MemberCount(); ++i) {
        const TQplProcedure* member = qplClass->GetMember(i);
        if (member->IsStatic() == statics && (member->Languages() & languages))
          symbols.push_back({member->Name(), member, nullptr});
      }
    };
    // The static flag means that an expression was expected and nothing stood before it. The list
    // then holds the enumeration expected as an argument, the procedures compiled so far, the
    // static members of the active class and those of the default classes.
    if (e.IsStatic()) {
      if (const auto* enumeration = dynamic_cast<const TQvlEnumType*>(e.ExpectedDataType()))
        symbols.push_back({enumeration->Name(), nullptr, enumeration});
      for (int32_t u = 0; u < program->UnitCount(); ++u)
        if (const TQplModule* module = program->GetModule(u))
          for (int32_t i = 0; i < module->ProcedureCount(); ++i)
            symbols.push_back({module->GetProcedure(i)->Name(), module->GetProcedure(i), nullptr});
      if (e.ClassId() > 0) addMembers(library->GetClass(e.ClassId()), true);
      for (int16_t id = 1; id <= library->MaxClassId(); ++id)
        if (const TQplClass* qplClass = library->GetClass(id); qplClass && qplClass->IsDefault())
          addMembers(qplClass, true);
    } else {
      // Behind a dot only the members of the object's class that are not static make sense.
      addMembers(library->GetClass(e.ClassId()), false);
    }
  }
}

namespace {
// Line and column (from 1) of a 1-based UTF-16 position of a text, and back; CR, LF and
// CR LF end lines.
void LineColumnOf(std::u16string_view text, int32_t position, int32_t& line, int32_t& column) {
  line = column = 1;
  for (int32_t i = 0; i + 1 < position && i < static_cast<int32_t>(text.size()); ++i) {
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= static_cast<int32_t>(text.size()) ||
                                                  text[i + 1] != u'\n'))) {
      ++line;
      column = 1;
    } else if (text[i] != u'\r') {
      ++column;
    }
  }
}

// The inverse of LineColumnOf, with the same rules for line ends. The place directly behind the
// last character is valid, so column 3 of "ab" gives position 3; a column beyond the end of its
// line gives -1.
int32_t PositionOf(std::u16string_view text, int32_t line, int32_t column) {
  int32_t l = 1, c = 1;
  for (int32_t i = 0; i <= static_cast<int32_t>(text.size()); ++i) {
    if (l == line && c == column) return i + 1;
    if (l > line || i == static_cast<int32_t>(text.size())) break;
    if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= static_cast<int32_t>(text.size()) ||
                                                  text[i + 1] != u'\n'))) {
      ++l;
      c = 1;
    } else if (text[i] != u'\r') {
      ++c;
    }
  }
  return -1;
}
} // namespace

// Go-to-definition: the references met while compiling the list into a scratch program
// are compared with the wanted position; the variable or parameter whose name covers it
// gives its declaration's position.
bool TQplCompiler::FindSymbolDefinition(TQplUnitList& unitList, const std::string& searchPath,
                                        TQplDbEnvironment* environment,
                                        const std::string& symbolUnitName, int32_t symbolLineNo,
                                        int32_t symbolCharNo, std::string& defUnitName,
                                        int32_t& defLineNo, int32_t& defCharNo) {
  // Stays -1 if the unit is not in the list, has no text in memory or lacks the line and column;
  // the listener then ignores every reference.
  int32_t wanted = -1;
  for (const TQplUnitSpec& spec : unitList)
    if (SameText(ExtractFileTitle(spec.FilePath), symbolUnitName) && spec.Source)
      wanted = PositionOf(Utf8ToWide(*spec.Source), symbolLineNo, symbolCharNo);
  std::string definitionUnit;
  int32_t definitionAddress = 0;
  // The caller's listener is replaced during the compilation and has to come back on success and
  // on failure, since the new one refers to local variables of this method.
  const TQplSymbolReferencedProc saved = FOnSymbolReferenced;
  FOnSymbolReferenced = [&](const TQplUnit* unit, int32_t position, const std::string& symbol,
                            const TQplVariable* variable, const TQplProcedure*) {
    // References to procedures carry no variable and are ignored, so a procedure name gives no
    // definition.
    if (!unit || !variable || !SameText(unit->Name(), symbolUnitName) || wanted < 0) return;
    // Measured in UTF-16 units like the positions. A name of 5 units at position 40 covers 40 to
    // 44; 45 is already outside.
    const int32_t length = static_cast<int32_t>(Utf8ToWide(symbol).size());
    if (wanted < position || wanted >= position + length) return;
    definitionAddress = variable->Address();
    definitionUnit = unit->Name();
  };
  TQPlProgram scratch;
  try {
    // The list has to compile to its end: an error behind the wanted name still reaches the
    // caller, even if the definition was already found.
    Compile(unitList, searchPath, environment, &scratch);
  } catch (...) {
    FOnSymbolReferenced = saved;
    throw;
  }
  FOnSymbolReferenced = saved;
  defUnitName = definitionUnit;
  if (definitionUnit.empty()) return false;
  for (const TQplUnitSpec& spec : unitList)
    if (SameText(ExtractFileTitle(spec.FilePath), definitionUnit) && spec.Source) {
      // The declaration's address is a position in the unit's text, so that text is needed again
      // to turn it into a line and column.
      LineColumnOf(Utf8ToWide(*spec.Source), definitionAddress, defLineNo, defCharNo);
      return true;
    }
  return false;
}
