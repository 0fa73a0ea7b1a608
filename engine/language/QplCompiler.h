// The QuorvelPL compiler: source text into p-code, in one pass with recursive descent and
// limited back-tracking. It compiles a list of units (modules with global variables and
// procedures, report jobs with bands) into a program, a block of statements into a token
// stream, and single expressions (conditions, calculations) into token streams. Names are
// resolved against the active procedure and module, the built-in library and the open
// tables of the catalog through the database environment.
//
// Every error is raised with the position where it was found: the scanner's errors
// (EQplUnexpectedToken, EQplSyntaxError, EQplMemberExpected) and EQplParserError for the
// language's fixed texts ("Assignment expected", "Not enough parameters", ...) and for the
// engine errors met while compiling (type mismatch 44, no value 161, bad numbers 41, 46,
// 158), which keep their code and message.
#pragma once

#include "QplProgram.h"
#include "QplScanner.h"
#include "QvlDataTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Fills a value and the language type that interprets it from the text of a literal, the
// type decided by its characters alone:
//   an underscore          a time stamp (2015.08.09_12:30:00)
//   exactly two full stops a date (09.08.2015, or 2015.08.09 in the user's fixed form)
//   a colon                a time (12:30)
//   "true" or "false"      a Boolean (any case)
//   otherwise              a 64-bit integer, else a float
// Raises EQvlEngine 158 (no valid date, time or time stamp), 41 (more than two full stops)
// or 46 (no number) with the text.
void ParseLiteralDescription(const std::string& text, TQvlDataValue& value,
                             const TQvlDataType*& dataType);

// One unit to compile.
struct TQplUnitSpec {
  std::string FilePath;              // its name is the unit's name; ".job" makes it a report job
  std::string PrimaryTable;          // not used by the compiler
  std::string ActiveClassName;       // the class whose members the module may name bare
  std::optional<std::string> Source; // engine text; none or empty: the file is read
  bool IsJob = false;                // set by the compiler
};
using TQplUnitList = std::vector<TQplUnitSpec>;

// A reference to a variable or procedure met while compiling: the unit, the 1-based
// position of the name in its source, the name, the variable or the procedure.
using TQplSymbolReferencedProc =
    std::function<void(const TQplUnit* unit, int32_t position, const std::string& symbol,
                       const TQplVariable* variable, const TQplProcedure* procedure)>;

// What code completion offers at a position.
struct TQplSymbol {
  std::string Name;
  const TQplProcedure* Procedure = nullptr;
  const TQvlEnumType* Enumeration = nullptr; // the expected type's values
};

class TQplCompiler {
public:
  explicit TQplCompiler(TQplDbEnvironment* environment = nullptr);
  ~TQplCompiler();
  TQplCompiler(const TQplCompiler&) = delete;
  TQplCompiler& operator=(const TQplCompiler&) = delete;

  // Appends every unit of the list to the program, in order (the caller clears it first).
  // A failure leaves what was added so far.
  void Compile(TQplUnitList& unitList, const std::string& searchPath,
               TQplDbEnvironment* environment, TQPlProgram* program);
  // Statements up to the end of the source, compiled on their own: their token stream.
  // The given program is not used.
  void CompileBlock(int16_t classId, const std::string& source, TQplDbEnvironment* environment,
                    TQPlProgram* program, std::string& tokens, TQvlRltnIdxSet& usedRltns);
  // A condition using up the whole source: its token stream.
  std::string CompileBooleanExpression(int16_t classId, const std::string& source,
                                       TQplDbEnvironment* environment, TQvlPrepareOptions options,
                                       TQvlRltnIdxSet& usedRltns);
  // A condition from the scanner's current token into the given program.
  void CompileBooleanExpression(int16_t classId, TQplDbEnvironment* environment,
                                TQPlProgram* program, TQvlRltnIdxSet& usedRltns);
  // One expression using up the whole source, into the program (a scratch program when
  // none is given); tokens receives exactly the code appended, which is then cut off the
  // program again. Answers the expression's type.
  const TQvlDataType* CompileScalarExpression(int16_t classId, const std::string& source,
                                              TQplDbEnvironment* environment, TQPlProgram* program,
                                              std::string& tokens, TQvlRltnIdxSet& usedRltns);
  // The type of the expression; the code is discarded.
  const TQvlDataType* ValidateScalarExpression(int16_t classId, TQplDbEnvironment* environment,
                                               const std::string& expression);
  // Both expressions compile to the same code.
  bool IsSameScalarExpression(int16_t classId, TQplDbEnvironment* environment,
                              const std::string& expression1, const std::string& expression2);
  // A type name ("string", "integer", an enumeration, a class, with "[n, ...]" an array).
  const TQvlDataType* ParseDataType(const std::string& sourceCode);
  // "[var] name {, name}: type {; ...}".
  TQplParameterList ParseParameterList(const std::string& sourceCode);
  // When the scanner stands on a table column reference, consumes it.
  bool TryParseTableColumn(TQvlRltnIdx& rltnIdx, int16_t& columnNo);

  // Code completion at a line and column of the source the scanner holds.
  void RetrievePotentialSymbols(int32_t lineNo, int32_t charNo, TQplLanguages languages,
                                std::vector<TQplSymbol>& symbols, TQplDbEnvironment* environment,
                                TQPlProgram* program);
  // Go-to-definition: the unit, line and column where the name at a position of a unit is
  // declared. The session's program is not touched.
  bool FindSymbolDefinition(TQplUnitList& unitList, const std::string& searchPath,
                            TQplDbEnvironment* environment, const std::string& symbolUnitName,
                            int32_t symbolLineNo, int32_t symbolCharNo, std::string& defUnitName,
                            int32_t& defLineNo, int32_t& defCharNo);

  TQPlScanner& Scanner() { return FScanner; }
  void SetOnSymbolReferenced(TQplSymbolReferencedProc proc) {
    FOnSymbolReferenced = std::move(proc);
  }
  TQvlPrepareOptions Options() const { return FOptions; }

  // Nesting of expressions and statements beyond this is refused with engine error 187.
  static constexpr int32_t MaxNesting = 1000;
  // Try statements nest at most this deep (each holds up to two try entries).
  static constexpr int32_t MaxTryNesting = 32;

private:
  class TEntry;
  friend class TEntry;

  // ---- units ----
  void CompileModule();
  void CompileJob();
  void CompileJobPart();
  void CompileVarDef(bool global);
  const TQvlDataType* ParseType();
  std::vector<std::pair<std::string, int32_t>> ParseNames(const TQvlDataType*& type);
  TQplParameterList ParseParameters();
  void CompileProcedure();

  // ---- statements ----
  void CompileStatements();
  void CompileStatement();
  void CompileIf();
  void CompileWhile();
  void CompileRepeat();
  void CompileFor();
  void CompileForEach();
  void CompileTry();
  void CompileUpdate();
  void CompileSelect();
  void CompileAssignmentOrExpression();
  void CompileAssignment(bool forSelect);
  void SkipDo();

  // ---- expressions ----
  void Condition();
  void AndTerm();
  void Factor();
  void Scalar();
  void Term();
  void Chain(bool additive);
  void Primary();
  void Designator();
  // A name-use: answers false when the name is none of the forms (nothing consumed).
  bool NameUse(bool inJob);
  void MemberCall(const TQplClass* qplClass, int32_t memberIdx);
  void Arguments(const TQplProcedure* procedure);
  int32_t Subscripts();
  void Choice();
  void TableColumn(TQvlRltnIdx rltnIdx, int16_t columnNo, const TQvlDataType* type);
  void AppendDefaultLiteral(const TQvlDataType* type);
  void AppendBinary(const TQvlDataType* left, TQvlDataBinaryOperator op, TQplPCode code);
  // After a name or a call's ")": the next token, but in a report job's "$name" only when
  // "(" or "[" follows (the text after the name is read in format mode again).
  void NextAfterName();
  void CompileJobLineEnd();
  // The code from `from` to the end is what the interpreter rebuilds into a tree.
  void CheckTreeCode(int32_t from, bool scalar, const char* what);

  // ---- helpers ----
  const TQplClass* ActiveClass() const;
  bool Offered(const TQplProcedure* procedure) const;
  void LineMarker();
  [[noreturn]] void Unknown() const;
  void Referenced(int32_t position, const std::string& symbol, const TQplVariable* variable,
                  const TQplProcedure* procedure);
  int32_t Here() const { return FProgram->Size() + 1; }

  TQPlScanner FScanner;
  TQPlProgram* FProgram = nullptr;
  TQvlPrepareOptions FOptions = 0;
  int16_t FActiveClassId = 0;
  TQplDbEnvironment* FEnvironment = nullptr;
  TQvlRltnIdxSet FUsedRltns;
  const TQvlDataType* FLastDataType = nullptr;
  int32_t FNesting = 0;
  int32_t FTryNesting = 0;
  std::vector<int32_t> FLastArrayBounds;
  // Where the last variable push began and ended (var arguments).
  int32_t FLastVariablePush = 0, FLastVariablePushEnd = 0;
  bool FInBlock = false; // statements without a procedure
  bool FJobName = false; // reading a "$name" of a report job
  // Positions of "(" where a parenthesised condition failed: the re-reading as a
  // comparison is done once per position, never again (no exponential back-tracking).
  std::set<int32_t> FFailedConditions;
  TQplSymbolReferencedProc FOnSymbolReferenced;
};
