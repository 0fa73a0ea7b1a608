// The QuorvelSQL reader: one hand-written class, TSqlParser, whose tokenizer half turns the
// statement text into tokens with their positions, and whose recursive-descent half
// builds the syntax objects of statements, search conditions and scalar expressions.
//
// Texts: the statement text is read as UTF-16 so that columns count characters; every
// name, string and message handed out is UTF-8.
//
// Hostile input: the parser recurses once per nested form (parentheses, chain steps,
// sub-queries, joins, CASE); nesting deeper than QvlSqlMaxNesting is refused with a parse
// error instead of exhausting the stack. A form that fails frees everything it built.
#pragma once

#include "QvlCommon.h"
#include "QvlExpression.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

class TQvlCatalog;
class TQvlSqlCommand;
class TQvlSqlQuery;
class TQvlSqlTableExpression;
class TQvlSqlTableTerm;
class TQvlSqlTablePrimitive;
class TQvlSqlSelectExpression;
class TQvlSqlTableReference;
class TQvlSqlSortSpecification;
class TQvlSqlColumnDefinition;
class TQvlSqlCreateTableCommand;
class TQvlSqlAlterTableCommand;
class TQvlNamedDef;

// Token kinds, in this order (0 to 112).
enum TSqlTokenType : uint8_t {
  sqltAction,
  sqltAdd,
  sqltAll,
  sqltAlter,
  sqltAnd,
  sqltAny,
  sqltAs,
  sqltAsc,
  sqltAsterisk,
  sqltAt,
  sqltBetween,
  sqltBoth,
  sqltBy,
  sqltCascade,
  sqltCase,
  sqltCheck,
  sqltCollate,
  sqltColumn,
  sqltComma,
  sqltConstraint,
  sqltContains,
  sqltContaining,
  sqltCorresponding,
  sqltCreate,
  sqltCross,
  sqltDat,
  sqltDataType,
  sqltDefault,
  sqltDelete,
  sqltDesc,
  sqltDictionary,
  sqltDistinct,
  sqltDiv,
  sqltDivisor,
  sqltDot,
  sqltDrop,
  sqltElse,
  sqltEncryption,
  sqltEnd,
  sqltEndOfStatement,
  sqltEqual,
  sqltEqualOrGreater,
  sqltEqualOrLess,
  sqltEscape,
  sqltExcept,
  sqltExclamationMark,
  sqltExists,
  sqltFalse,
  sqltFor,
  sqltForeign,
  sqltFrom,
  sqltFull,
  sqltFulltextIndex,
  sqltGroup,
  sqltGreater,
  sqltHas,
  sqltHaving,
  sqltIdentifier,
  sqltIn,
  sqltIndex,
  sqltInner,
  sqltInsert,
  sqltIntersect,
  sqltInto,
  sqltIs,
  sqltJoin,
  sqltKey,
  sqltLeading,
  sqltLeftParenthesis,
  sqltLeft,
  sqltLess,
  sqltLevel,
  sqltLike,
  sqltMinus,
  sqltMod,
  sqltModify,
  sqltNo,
  sqltNot,
  sqltNotEqual,
  sqltNull,
  sqltNumber,
  sqltOn,
  sqltOr,
  sqltOrder,
  sqltOuter,
  sqltParameter,
  sqltPassword,
  sqltPipe,
  sqltPlus,
  sqltPrecision,
  sqltPrimary,
  sqltReference,
  sqltReferences,
  sqltRename,
  sqltRight,
  sqltRightParenthesis,
  sqltSelect,
  sqltSemicolon,
  sqltSet,
  sqltSome,
  sqltString,
  sqltTable,
  sqltThen,
  sqltTo,
  sqltTop,
  sqltTrailing,
  sqltTrue,
  sqltUnion,
  sqltUnique,
  sqltUpdate,
  sqltValues,
  sqltWhen,
  sqltWhere
};

// SQL type names.
enum TQvlSqlType : uint8_t {
  sqlNone,
  sqlInteger,
  sqlSmallInt,
  sqlByte,
  sqlDouble,
  sqlChar,
  sqlVarChar,
  sqlTime,
  sqlDate,
  sqlTimeStamp,
  sqlBoolean,
  sqlAutoInc,
  sqlLongVarChar,
  sqlLongVarBinary,
  sqlWChar,
  sqlVarWChar,
  sqlLongVarWChar,
  sqlBigInt,
  sqlLink,
  sqlRelation,
  sqlEnum,
  sqlGuid
};

// Deeper nesting of the parser's recursive forms is refused.
constexpr int QvlSqlMaxNesting = 1000;

// A parse error: an engine code, the row and column (from 1) of the offending token and
// its source line. The unit name is "SQL command".
class ESqlParser : public EQvlCompilerError {
public:
  ESqlParser(int16_t code, int32_t row, int32_t column, const std::string& desc,
             const std::string& line);
  ESqlParser(int16_t code, int32_t row, int32_t column, const std::string& line,
             const TQvlArgs& args);
  // The description inserted into the message.
  const std::string& Desc() const { return FDesc; }

private:
  std::string FDesc;
};

// The SQL text with the literal after each PASSWORD replaced by a mask (its line ends
// kept): error lines, messages and logs never show a password.
std::u16string MaskSqlPasswords(const std::u16string& text);

// """%s" expected but "%s" found" (code 56).
class EQvlSqlUnexpectedToken : public ESqlParser {
public:
  EQvlSqlUnexpectedToken(int32_t row, int32_t column, const std::string& tokenExpected,
                         const std::string& line, const std::string& tokenFound);
  const std::string& TokenExpected() const { return FTokenExpected; }
  const std::string& TokenFound() const { return FTokenFound; }

private:
  std::string FTokenExpected;
  std::string FTokenFound;
};

// A parse failure outside the engine's codes.
class EParserError : public Exception {
public:
  using Exception::Exception;
};

// Raised while syntax objects are prepared.
class ESqlCommand : public EQvlEngine {
public:
  using EQvlEngine::EQvlEngine;
};

// The error text of a token kind: a symbol, a description such as "<identifier>", or the
// first keyword of that kind.
std::string TokenText(TSqlTokenType kind);
// The first type name of an SQL type (sqlDouble gives "DECIMAL"); empty for none.
std::string GetSqlTypeName(TQvlSqlType sqlType);
// The engine column type of an SQL type (255 for sqlNone).
int16_t GetQvlColumnType(TQvlSqlType sqlType);
// Upper-cases A-Z only; the bytes of accented letters stay as they are.
std::string UpperAscii(std::string_view text);
// The SQL type of a type name (any case); sqlNone when the name is none.
TQvlSqlType FindSqlType(const std::string& name);
// Whether a word (any case) is a keyword.
bool IsSqlKeyword(const std::string& word);
// A table name, alias or label in SQL text: plain when it reads back as the same plain
// name (an identifier that is no keyword), else bracketed.
std::string SqlName(const std::string& name);

class TSqlParser {
public:
  TSqlParser() = default;
  TSqlParser(const TSqlParser&) = delete;
  TSqlParser& operator=(const TSqlParser&) = delete;

  bool IsOdbcCompatible() const { return FIsOdbcCompatible; }
  void SetIsOdbcCompatible(bool value) { FIsOdbcCompatible = value; }
  bool AllowLocalFormats() const { return FAllowLocalFormats; }
  void SetAllowLocalFormats(bool value) { FAllowLocalFormats = value; }
  std::string StatementText() const;
  void SetStatementText(const std::string& text);
  void SetStatementText(const std::u16string& text) { FStatementText = text; }

  // ---- entry points (every returned object is new and owned by the caller) ----
  // Stores the catalog, goes to the first character and reads the first token.
  void InitParsing(TQvlCatalog* catalog);
  std::unique_ptr<TQvlSqlCommand> ParseFirstStatement(TQvlCatalog* catalog);
  // None at the end of the text.
  std::unique_ptr<TQvlSqlCommand> ParseNextStatement(TQvlCatalog* catalog);
  // One search condition; the end of the text is not required.
  std::unique_ptr<TQvlSearchCondition> ParseCondition(TQvlCatalog* catalog);
  // One scalar expression from the current token.
  std::unique_ptr<TQvlExpression> ParseExpression();
  // Requires the end of the text.
  void ParseEnd();
  // From the first character: one operand.
  std::unique_ptr<TQvlFactor> ParseParameter();
  // Whether a parameter (":name" or "?") was read since the parser was made: without one
  // the parsed commands name no parameters to declare.
  bool ReadParameter() const { return FReadParameter; }

  // A text cut into its literals (numbers, texts and NULLs, in order, each made as an
  // operand makes it) and its shape: every other token, by kind and text, with a mark
  // where a literal stands. Two texts of one shape read alike but for their literals'
  // values. False for a text that does not cut into tokens.
  bool ScanLiteralShape(const std::string& text, std::string& shape,
                        std::vector<std::unique_ptr<TQvlSimpleFactor>>& literals);

  // ---- tokenizer ----
  void NextToken();
  struct TState {
    int32_t StatementPos;
    TSqlTokenType LastTokenType;
    std::u16string LastTokenString;
    int32_t LastTokenPos;
    int32_t ParameterCount;
  };
  TState SaveState() const;
  void RestoreState(const TState& state);

  TSqlTokenType LastTokenType() const { return FLastTokenType; }
  // The current token's text (UTF-8).
  std::string LastTokenString() const;
  int32_t LastTokenPos() const { return FLastTokenPos; }
  int32_t LastTokenRow() const;
  int32_t LastTokenColumn() const;
  std::string CurrentStatementLine() const;

private:
  // ---- errors ----
  [[noreturn]] void RaiseUnexpectedToken(TSqlTokenType expected) const;
  [[noreturn]] void RaiseUnexpectedText(const std::string& expected) const;
  [[noreturn]] void RaiseSyntaxError() const;
  [[noreturn]] void RaiseUnknownIdentifier(const std::string& name) const;
  [[noreturn]] void RaiseAt(int16_t code, int32_t pos, const std::string& desc) const;
  [[noreturn]] void RaiseCharNotAllowed(char16_t c) const;
  void CheckToken(TSqlTokenType kind) const;
  void ExpectToken(TSqlTokenType kind);
  // An identifier, a reference or a string; answers its text and moves on.
  std::string CheckName();
  std::string ExpectName(TSqlTokenType expectedOnError);
  bool IsName() const;
  bool IsIdentifierOrReference() const;
  // The current number token's integer value (32-bit); false when it is none.
  bool NumberAsInt(int64_t& value, int64_t low, int64_t high) const;
  int32_t IntegerOrConvertError(int64_t low, int64_t high) const;

  // ---- nesting ----
  struct TNesting {
    explicit TNesting(TSqlParser& parser);
    ~TNesting() { --FParser.FDepth; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;
    TSqlParser& FParser;
  };
  friend struct TNesting;

  // ---- tokenizer helpers ----
  void ReadQuoted(char16_t open);
  // The literal the current token is (a number, a text or NULL), else none; stays on it.
  std::unique_ptr<TQvlSimpleFactor> LiteralOfToken();
  void ReadNumber();
  void RowColumnOf(int32_t pos, int32_t& row, int32_t& column) const;
  std::string LineOf(int32_t pos) const;

  // ---- statements ----
  std::unique_ptr<TQvlSqlCommand> ParseStatement();
  std::unique_ptr<TQvlSqlCommand> ParseInsert();
  std::unique_ptr<TQvlSqlCommand> ParseUpdate();
  std::unique_ptr<TQvlSqlCommand> ParseDelete();
  std::unique_ptr<TQvlSqlCommand> ParseCreate();
  std::unique_ptr<TQvlSqlCommand> ParseCreateTable();
  std::unique_ptr<TQvlSqlCommand> ParseCreateIndex(bool unique);
  std::unique_ptr<TQvlSqlCommand> ParseCreateFulltextIndex();
  std::unique_ptr<TQvlSqlCommand> ParseAlterTable();
  std::unique_ptr<TQvlSqlCommand> ParseUpdateIndex(bool fullText);
  std::unique_ptr<TQvlSqlCommand> ParseDrop();
  template <class TCommand> void ParseTableOptions(TCommand& command);
  template <class TCommand> void ParseConstraint(TCommand& command, const std::string& name);
  std::unique_ptr<TQvlSqlColumnDefinition> ParseColumnDefinition();
  void ParseDataType(TQvlSqlColumnDefinition& definition);
  std::unique_ptr<TQvlNamedDef> ParseKeyConstraint(const std::string& name);
  void ParseNameList(std::vector<std::string>& names);
  std::string ParseTableNameOf(TSqlTokenType expectedOnError);

  // ---- queries ----
  std::unique_ptr<TQvlSqlQuery> ParseQuery();
  std::unique_ptr<TQvlSqlTableExpression> ParseTableExpression();
  std::unique_ptr<TQvlSqlTableTerm> ParseTableTerm();
  std::unique_ptr<TQvlSqlTablePrimitive> ParseTablePrimitive();
  std::unique_ptr<TQvlSqlSelectExpression> ParseSelectBlock();
  std::unique_ptr<TQvlSqlTableReference> ParseTableReference();
  std::unique_ptr<TQvlSqlSortSpecification> ParseSortItem();
  std::string ParseLabel();
  template <class TLevel> void ParseSetOptions(TLevel& level);

  // ---- conditions and expressions ----
  std::unique_ptr<TQvlSearchCondition> ParseSearchCondition();
  // The condition after keyword (WHERE, HAVING); none when keyword does not follow.
  std::unique_ptr<TQvlSearchCondition> ParseOptionalCondition(TSqlTokenType keyword);
  std::unique_ptr<TQvlBooleanTerm> ParseBooleanTerm();
  std::unique_ptr<TQvlBooleanFactor> ParseBooleanFactor();
  std::unique_ptr<TQvlBooleanFactor> ParsePredicate(bool isNot);
  std::unique_ptr<TQvlBooleanFactor> ParseFullTextPredicate(bool isNot);
  std::unique_ptr<TQvlTerm> ParseTerm();
  std::unique_ptr<TQvlFactor> ParseFactor();
  std::unique_ptr<TQvlFactor> ParseOperand();
  std::unique_ptr<TQvlFactor> ParseCase();
  std::unique_ptr<TQvlFactor> ParseStandardFunction(int32_t entry);
  std::unique_ptr<TQvlFactor> ParseDataFunction(const TQvlDataFunc* dataFunc);
  std::unique_ptr<TQvlFactor> ParseColumn();

  TQvlCatalog* FCatalog = nullptr;
  bool FIsOdbcCompatible = false;
  bool FAllowLocalFormats = false;
  std::u16string FStatementText;
  int32_t FParameterCount = 0;
  bool FReadParameter = false;
  int32_t FStatementPos = 1;
  std::u16string FLastTokenString;
  int32_t FLastTokenPos = 1;
  TSqlTokenType FLastTokenType = sqltEndOfStatement;
  // The current token is a password: errors show it masked.
  bool FSecretToken = false;
  int32_t FDepth = 0;
  bool FNestingExceeded = false;
  // Positions of "(" where reading a nested search condition failed once: reading them
  // again gives the same failure, and trying only once keeps backtracking linear.
  std::set<int32_t> FFailedConditionAt;
};
