// The QuorvelPL scanner: source text into tokens for the compiler.
//
// Two reading modes: program mode (`ReadNextToken`) for modules, statements and
// expressions, and format mode (`ReadNextFormat`) for the text lines of report jobs.
// The source is held as UTF-16; positions, lines and columns count UTF-16 characters
// from 1. Token texts are handed out as engine text (UTF-8).
//
// Every error is an exception derived from EQvlCompilerError carrying the unit name, the
// text of the source line, the line number and the column of the current token; the
// scanner stays where the error was found.
#pragma once

#include "QvlCommon.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TQvlDataType;

enum TQplTokenType : uint8_t {
  tptNone,
  tptBreakingSymbol,
  tptLeftParenthesis,
  tptRightParenthesis,
  tptLeftBracket,
  tptRightBracket,
  tptDot,
  tptComma,
  tptSemicolon,
  tptColon,
  tptPlus,
  tptMinus,
  tptAsterisk,
  tptSlash,
  tptOr,
  tptAnd,
  tptNot,
  tptEqual,
  tptLessThan,
  tptLessOrEqual,
  tptGreaterThan,
  tptGreaterOrEqual,
  tptNotEqual,
  tptIdentifier,
  tptUserIdent,
  tptString,
  tptBoolean,
  tptInteger,
  tptReal,
  tptTime,
  tptDate,
  tptDateTime,
  tptTrue,
  tptFalse,
  tptNumericLiteral,
  tptStringLiteral,
  tptConstant,
  tptAssignment,
  tptDllProcedure,
  tptProcedure,
  tptEndProcedure,
  tptVarDef,
  tptVar,
  tptRecord,
  tptEnd,
  tptIf,
  tptThen,
  tptElse,
  tptElseif,
  tptWhile,
  tptRepeat,
  tptUntil,
  tptFor,
  tptTo,
  tptNext,
  tptTry,
  tptExcept,
  tptFinally,
  tptUpdate,
  tptSelect,
  tptDottedIdentifier,
  tptOutputFormat,
  tptNewLine,
  tptText,
  tptRForm,
  tptLForm,
  tptCForm,
  tptPrologue,
  tptHeader,
  tptGroupHeader,
  tptData,
  tptGroupFooter,
  tptFooter,
  tptEpilogue,
  tptFont,
  tptSetFont,
};
constexpr int QplTokenTypeCount = tptSetFont + 1;

// "Syntax error in expression "%s"" (code 25); the argument is the formatted message.
class EQplSyntaxError : public EQvlCompilerError {
public:
  EQplSyntaxError(const std::string& message, std::string unitName, std::string line,
                  int32_t lineNo, int32_t charNo);
};

// ""%s" expected but "%s" found" (code 56).
class EQplUnexpectedToken : public EQvlCompilerError {
public:
  EQplUnexpectedToken(const std::string& expected, const std::string& found, std::string unitName,
                      std::string line, int32_t lineNo, int32_t charNo);
  std::string Expected;
  std::string Found;
};

// ""%s" is not a method or property of class "%s"" (code 136): where a member of a class
// (or a static procedure) was expected. Code completion reads what the position offers.
class EQplMemberExpected : public EQvlCompilerError {
public:
  EQplMemberExpected(const std::string& token, const std::string& className, bool isStatic,
                     int16_t classId, std::string unitName, std::string line, int32_t lineNo,
                     int32_t charNo);
  bool IsStatic() const { return FStatic; }
  int16_t ClassId() const { return FClassId; }
  const TQvlDataType* ExpectedDataType() const { return FExpectedDataType; }
  void SetExpectedDataType(const TQvlDataType* type) { FExpectedDataType = type; }

private:
  bool FStatic;
  int16_t FClassId;
  const TQvlDataType* FExpectedDataType = nullptr;
};

// A compile error whose message is a fixed text of the language ("Unterminated string",
// "Assignment expected", "Not enough parameters", ...), or an engine error raised while
// compiling, given the position where it happened. The code is the engine error's, 25 for
// the fixed texts.
class EQplParserError : public EQvlCompilerError {
public:
  EQplParserError(int16_t code, const std::string& message, std::string unitName, std::string line,
                  int32_t lineNo, int32_t charNo);
};

class TQPlScanner {
public:
  TQPlScanner() = default;

  // Sets the source (engine text) and the unit name of error messages; position 1, line 1.
  void Initialize(std::string_view sourceCode, std::string unitName);
  void Clear() { Initialize({}, {}); }

  // Reads the next program-mode token. With lineBreakIsToken a line break ends the
  // skipping of blanks and is read as tptNewLine.
  void ReadNextToken(bool lineBreakIsToken = false);
  // Reads the next format-mode token (report-job text lines; lines are not counted).
  void ReadNextFormat();
  // tptText: everything up to (not including) ch, a line break or the end; the position
  // stays on ch.
  void ReadToChar(char16_t ch);
  // Skips the rest of the line and every line break (blank lines included) after it.
  void ReadToNewLine();
  // Reads tokens up to one of tokenType or the end; the texts of those before it, each
  // followed by one blank.
  std::string ReadToToken(TQplTokenType tokenType);

  // The unexpected-token error unless the current token has that type.
  void CheckTokenType(TQplTokenType tokenType) const;
  void SkipToken(TQplTokenType tokenType);
  void SkipFormat(TQplTokenType tokenType);
  // The current token is an identifier equal to the text (identifier comparison).
  bool IsIdentifier(std::string_view identifier) const;
  // The unexpected-token error (expected "Identifier") unless IsIdentifier; reads on.
  void SkipIdentifier(std::string_view identifier);
  // The current numeric literal as a 64-bit integer; otherwise the unexpected-token error
  // with the expected text "Integer".
  int64_t GetCurrentInteger() const;
  // Moves back to the end of the previous token, so that the current token (and the
  // blanks before it) is read again, possibly in the other mode.
  void StepBack();
  // Whether the next character to read is c.
  bool NextCharIs(char16_t c) const { return At(FSourcePos) == c; }
  // Makes the current token an empty tptNone at the position, reading nothing.
  void StopHere();

  void SaveState();
  void RestoreState();
  void ClearState();
  int32_t StateDepth() const { return static_cast<int32_t>(FStateStack.size()); }

  // The code-completion position; (0, 0) clears it. The first token that ends beyond it
  // reads as tptBreakingSymbol.
  void SetBreakingSymbol(int32_t lineNo, int32_t charNo);

  // Errors at the current token.
  [[noreturn]] void UnexpectedToken(const std::string& found, TQplTokenType expected) const;
  EQplUnexpectedToken CreateUnexpectedTokenException(const std::string& found,
                                                     TQplTokenType expected) const;
  // Expected the given text, found the current token.
  EQplUnexpectedToken CreateUnexpectedTokenException(const std::string& expectedIdentifier) const;
  EQplSyntaxError CreateSyntaxError(std::string_view message, const TQvlArgs& args = {}) const;
  EQplMemberExpected MemberExpected(const std::string& className, bool isStatic,
                                    int16_t classId) const;
  EQplParserError CreateParserError(const std::string& message, int16_t code = 25) const;

  TQplTokenType CurrentTokenType() const { return FCurrentTokenType; }
  const std::string& CurrentTokenString() const { return FCurrentTokenString; }
  bool CurrentIsNewLine() const { return FCurrentIsNewLine; }
  // 1-based start of the current token in the whole source.
  int32_t CurrentTokenPosition() const { return FTokenStart + 1; }
  // 1-based position of the next character to read.
  int32_t SourcePos() const { return FSourcePos + 1; }
  int32_t SourceLineNo() const { return FSourceLineNo; }
  int32_t SourceCharNo() const { return FSourceCharNo; }
  const std::string& SourceUnitName() const { return FSourceUnitName; }
  // The source line holding the current token, as engine text.
  std::string CurrentLine() const;
  // The source between two 0-based positions, as engine text.
  std::string SourceText(int32_t from, int32_t to) const;
  int32_t SourceLength() const { return static_cast<int32_t>(FSource.size()); }

  // The text of an expected token type in the unexpected-token error.
  static std::string ExpectedTokenText(TQplTokenType tokenType);

  // 1 to 40 characters, a letter first, identifier characters after it.
  static bool IsValidIdentifier(std::string_view text);
  // The first character when it is a letter, else "I_" and it; then every identifier
  // character as it is and any other as "_".
  static std::string MakeValidIdentifier(std::string_view text);
  // The text with every identifier token equal to ident1 replaced by ident2 (braced when
  // ident2 is no plain identifier); everything else (literals, comments, spacing) is kept
  // as it stands. Raises the scanner's errors for a text that does not scan.
  static std::string ReplaceIdentifier(std::string_view text, std::string_view ident1,
                                       std::string_view ident2);

  static bool IsLetter(char16_t c);
  static bool IsIdentChar(char16_t c);

private:
  struct TState {
    int32_t Pos, TokenStart, PrevEnd, LineNo, LineStart, PrevEndLineNo, PrevEndLineStart,
        TokenLineStart;
    TQplTokenType Type;
    std::string Text;
  };

  char16_t At(int32_t pos) const { return pos < SourceLength() ? FSource[pos] : u'\0'; }
  bool AtEnd() const { return FSourcePos >= SourceLength(); }
  void BeginToken();
  bool EndOfSource();
  int32_t LineBreakLength(int32_t pos) const;
  void SetToken(TQplTokenType type, std::u16string_view text);
  void FinishToken();
  // Reads a plain or braced identifier at FSourcePos into its text.
  std::u16string ReadIdentifierText();
  void NewLineAt(int32_t nextPos);
  static TQplTokenType FindKeyword(std::u16string_view text);
  static TQplTokenType FindFormatKeyword(std::u16string_view text);

  std::u16string FSource;
  std::string FSourceUnitName;
  int32_t FSourcePos = 0;  // 0-based index of the next character
  int32_t FTokenStart = 0; // 0-based start of the current token
  int32_t FPrevEnd = 0;    // 0-based end of the previous token
  int32_t FSourceLineNo = 1;
  int32_t FLineStart = 0; // 0-based start of the line FSourcePos is on
  int32_t FPrevLineStart = 0;
  int32_t FPrevEndLineNo = 1, FPrevEndLineStart = 0;
  int32_t FSourceCharNo = 1;
  int32_t FTokenLineStart = 0; // start of the current token's line
  std::string FCurrentTokenString;
  TQplTokenType FCurrentTokenType = tptNone;
  bool FCurrentIsNewLine = false;
  int32_t FBreakingSymbolLineNo = 0, FBreakingSymbolCharNo = 0;
  std::vector<TState> FStateStack;
};
