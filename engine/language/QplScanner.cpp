/*
 * Splits source text into tokens, one per read, in two modes that share one cursor. In program
 * mode blanks and comments separate words, numbers and symbols; in format mode the text itself is
 * the content, and only a dot at the start of a line, a "$" and line breaks stand out. Initialize
 * loads the text; a token read then notes where the last token ended, marks the new start, stores
 * type and text, and lets FinishToken work out the column. Errors take their position from this
 * state, so it must be up to date before one is thrown. SaveState, RestoreState and StepBack let a
 * caller read a stretch again, if need be in the other mode.
 */
#include "QplScanner.h"

#include "AnsiCodePage.h"
#include "QplCompiler.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <iterator>

// ---- exceptions ------------------------------------------------------------------------

EQplSyntaxError::EQplSyntaxError(const std::string& message, std::string unitName, std::string line,
                                 int32_t lineNo, int32_t charNo)
    : EQvlCompilerError(25, std::move(unitName), std::move(line), lineNo, charNo, {message}) {}

// Both texts are passed on as message arguments and also kept as fields, so a handler can read
// them without taking the message apart.
EQplUnexpectedToken::EQplUnexpectedToken(const std::string& expected, const std::string& found,
                                         std::string unitName, std::string line, int32_t lineNo,
                                         int32_t charNo)
    : EQvlCompilerError(56, std::move(unitName), std::move(line), lineNo, charNo,
                        {expected, found}),
      Expected(expected), Found(found) {}

// The static flag and the class id are not message arguments; they travel with the exception for a
// handler that needs to know where the member was looked up.
EQplMemberExpected::EQplMemberExpected(const std::string& token, const std::string& className,
                                       bool isStatic, int16_t classId, std::string unitName,
                                       std::string line, int32_t lineNo, int32_t charNo)
    : EQvlCompilerError(136, std::move(unitName), std::move(line), lineNo, charNo,
                        {token, className}),
      FStatic(isStatic), FClassId(classId) {}

// The base gets an empty argument list, and the body then sets the finished text, so the caller
// picks code and wording independently.
EQplParserError::EQplParserError(int16_t code, const std::string& message, std::string unitName,
                                 std::string line, int32_t lineNo, int32_t charNo)
    : EQvlCompilerError(code, std::move(unitName), std::move(line), lineNo, charNo, {}) {
  SetMessage(message);
}

// ---- keywords --------------------------------------------------------------------------

namespace {

struct TKeyword {
  std::u16string_view Text;
  TQplTokenType Type;
};

// Program mode, in search order: the first column of the language's table from top to
// bottom, then the second.
constexpr TKeyword ProgramKeywords[] = {
    {u"and", tptAnd},
    {u"boolean", tptBoolean},
    {u"date", tptDate},
    {u"datetime", tptDateTime},
    {u"else", tptElse},
    {u"elseif", tptElseif},
    {u"elsif", tptElseif},
    {u"end", tptEnd},
    {u"endproc", tptEndProcedure},
    {u"except", tptExcept},
    {u"false", tptFalse},
    {u"finally", tptFinally},
    {u"for", tptFor},
    {u"if", tptIf},
    {u"integer", tptInteger},
    {u"next", tptNext},
    {u"not", tptNot},
    {u"or", tptOr},
    {u"procedure", tptProcedure},
    {u"record", tptRecord},
    {u"real", tptReal},
    {u"repeat", tptRepeat},
    {u"select", tptSelect},
    {u"string", tptString},
    {u"time", tptTime},
    {u"to", tptTo},
    {u"then", tptThen},
    {u"true", tptTrue},
    {u"try", tptTry},
    {u"until", tptUntil},
    {u"update", tptUpdate},
    {u"var", tptVar},
    {u"vardef", tptVarDef},
    {u"RJust", tptRForm},
    {u"CJust", tptCForm},
    {u"LJust", tptLForm},
    {u"while", tptWhile},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this number too.
static_assert(std::size(ProgramKeywords) == 37);

// Stored without the leading dot, because ReadNextFormat steps over it before the lookup.
constexpr TKeyword FormatKeywords[] = {
    {u"data", tptData},       {u"epilogue", tptEpilogue}, {u"font", tptFont},
    {u"footer", tptFooter},   {u"header", tptHeader},     {u"prologue", tptPrologue},
    {u"setfont", tptSetFont},
};

bool IsLineBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

} // namespace

// A linear search that cannot fail: a word not in the table is an ordinary identifier. The length
// test comes first, so the text comparison runs only on candidates of equal length.
TQplTokenType TQPlScanner::FindKeyword(std::u16string_view text) {
  for (const auto& keyword : ProgramKeywords)
    if (keyword.Text.size() == text.size() && DefaultCompareText(keyword.Text, text) == 0)
      return keyword.Type;
  return tptIdentifier;
}

// Same search over the format words, but the fallback is tptDottedIdentifier, so the parser can
// still tell a dotted name from plain text.
TQplTokenType TQPlScanner::FindFormatKeyword(std::u16string_view text) {
  for (const auto& keyword : FormatKeywords)
    if (keyword.Text.size() == text.size() && DefaultCompareText(keyword.Text, text) == 0)
      return keyword.Type;
  return tptDottedIdentifier;
}

std::string TQPlScanner::ExpectedTokenText(TQplTokenType tokenType) {
  switch (tokenType) {
  case tptNone:
    return "End of input";
  case tptIdentifier:
    return "Identifier";
  case tptNumericLiteral:
    return "Number";
  case tptStringLiteral:
    return "String";
  default:
    break;
  }
  // The first row with the type wins, so tptElseif is reported as "elseif" although "elsif" yields
  // the same type. A type without a row here, such as a punctuation symbol, gives an empty string.
  for (const auto& keyword : ProgramKeywords)
    if (keyword.Type == tokenType) return WideToUtf8(keyword.Text);
  return {};
}

// ---- characters ------------------------------------------------------------------------

bool TQPlScanner::IsLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'Ä' || c == u'Ö' ||
         c == u'Ü' || c == u'ä' || c == u'ö' || c == u'ü';
}

// The hyphen belongs to names: "a-b" is one identifier, while "a - b" is three tokens. Digits,
// "-", "_" and "ß" may continue a name but not begin one, since IsLetter rejects them.
bool TQPlScanner::IsIdentChar(char16_t c) {
  return IsLetter(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'ß';
}

// ---- state -----------------------------------------------------------------------------

void TQPlScanner::Initialize(std::string_view sourceCode, std::string unitName) {
  // From here on positions are zero-based indexes into the UTF-16 text, not byte offsets into the
  // UTF-8 argument; line and character numbers count from 1.
  FSource = Utf8ToWide(sourceCode);
  FSourceUnitName = std::move(unitName);
  FSourcePos = FTokenStart = FPrevEnd = 0;
  FSourceLineNo = FPrevEndLineNo = 1;
  FLineStart = FPrevEndLineStart = FTokenLineStart = FPrevLineStart = 0;
  FSourceCharNo = 1;
  FCurrentTokenString.clear();
  // No token has been read yet: the state looks like end of input until the caller makes the first
  // read in the mode it wants. The breaking position is not reset here and stays in force.
  FCurrentTokenType = tptNone;
  FCurrentIsNewLine = false;
  FStateStack.clear();
}

// States form a stack, so attempts may nest. Each call needs exactly one matching RestoreState (go
// back) or ClearState (keep the progress).
void TQPlScanner::SaveState() {
  FStateStack.push_back({FSourcePos, FTokenStart, FPrevEnd, FSourceLineNo, FLineStart,
                         FPrevEndLineNo, FPrevEndLineStart, FTokenLineStart, FCurrentTokenType,
                         FCurrentTokenString});
}

// Line and column are restored with the position: a back-tracked reading may have crossed
// line breaks, and error positions after it must still be right.
void TQPlScanner::RestoreState() {
  // A reference into the stack, so the entry may be popped only after its last field has been
  // taken. The stack must not be empty.
  TState& state = FStateStack.back();
  FSourcePos = state.Pos;
  FTokenStart = state.TokenStart;
  FPrevEnd = state.PrevEnd;
  FSourceLineNo = state.LineNo;
  FLineStart = state.LineStart;
  FPrevEndLineNo = state.PrevEndLineNo;
  FPrevEndLineStart = state.PrevEndLineStart;
  FCurrentTokenType = state.Type;
  FCurrentTokenString = std::move(state.Text);
  FTokenLineStart = state.TokenLineStart;
  FStateStack.pop_back();
  // The column is not stored; it follows from the token start and the start of its line, both
  // restored above.
  FSourceCharNo = FTokenStart - FTokenLineStart + 1;
}

// Drops the newest saved state without touching the cursor, for an attempt that succeeded. Needs a
// preceding SaveState.
void TQPlScanner::ClearState() {
  FStateStack.pop_back();
}

// Takes a line and column counted from 1; a line number of 0 or less switches the check in
// FinishToken off.
void TQPlScanner::SetBreakingSymbol(int32_t lineNo, int32_t charNo) {
  FBreakingSymbolLineNo = lineNo;
  FBreakingSymbolCharNo = charNo;
}

// Call it after the cursor has passed the break, with the index of the first character of the new
// line. The old line start is kept because a line break token still belongs to the line it ends.
void TQPlScanner::NewLineAt(int32_t nextPos) {
  ++FSourceLineNo;
  FPrevLineStart = FLineStart;
  FLineStart = nextPos;
}

// Must run before blanks are skipped: the position noted here is the one StepBack returns to, and
// from there the blanks and line breaks are read and counted again.
void TQPlScanner::BeginToken() {
  FPrevEnd = FSourcePos;
  FPrevEndLineNo = FSourceLineNo;
  FPrevEndLineStart = FLineStart;
}

// Starts the token at the position; at the end of the source it is tptNone.
bool TQPlScanner::EndOfSource() {
  // Set even when the result is false, so callers rely on this call to mark the token start and
  // must make it after skipping whatever precedes the token.
  FTokenStart = FSourcePos;
  if (!AtEnd()) return false;
  SetToken(tptNone, {});
  FinishToken();
  return true;
}

// Expects a CR or LF at the position and does not check for it; anything but CR LF counts as
// length 1.
int32_t TQPlScanner::LineBreakLength(int32_t pos) const {
  return (At(pos) == u'\r' && At(pos + 1) == u'\n') ? 2 : 1;
}

void TQPlScanner::SetToken(TQplTokenType type, std::u16string_view text) {
  FCurrentTokenType = type;
  FCurrentTokenString = WideToUtf8(text);
}

// Column of the token's start; the code-completion position turns the first token that
// ends beyond it (on its line, or on any later line) into tptBreakingSymbol.
void TQPlScanner::FinishToken() {
  // A line break token ends the line before the one it opened.
  FTokenLineStart = FTokenStart < FLineStart ? FPrevLineStart : FLineStart;
  // For text "abcde" followed by LF, the break token starts at 5 while the new line starts at 6,
  // so the previous line start 0 is used and the column is 6.
  FSourceCharNo = FTokenStart - FTokenLineStart + 1;
  // The end of input is never converted, so loops that wait for tptNone still finish. Only the
  // type changes; the token text stays available.
  if (FBreakingSymbolLineNo > 0 && FCurrentTokenType != tptNone) {
    // Column just behind the token. A token in columns 3 to 5 gives 6, so a breaking column of 5
    // converts it and a column of 6 does not.
    const int32_t endCol = FSourcePos - FTokenLineStart + 1;
    if (FSourceLineNo > FBreakingSymbolLineNo ||
        (FSourceLineNo == FBreakingSymbolLineNo && endCol > FBreakingSymbolCharNo))
      FCurrentTokenType = tptBreakingSymbol;
  }
}

// Finds the line around the token start rather than the cursor, so a line break token yields the
// line it ends. The break characters are left out.
std::string TQPlScanner::CurrentLine() const {
  int32_t from = std::min(FTokenStart, SourceLength());
  while (from > 0 && !IsLineBreak(FSource[from - 1]))
    --from;
  int32_t to = std::min(FTokenStart, SourceLength());
  while (to < SourceLength() && !IsLineBreak(FSource[to]))
    ++to;
  return SourceText(from, to);
}

std::string TQPlScanner::SourceText(int32_t from, int32_t to) const {
  // The start is clamped first and then serves as lower bound for the end, so a reversed range
  // gives an empty string instead of a huge length in substr.
  from = std::clamp(from, 0, SourceLength());
  to = std::clamp(to, from, SourceLength());
  return WideToUtf8(std::u16string_view(FSource).substr(from, to - from));
}

// ---- errors ----------------------------------------------------------------------------

void TQPlScanner::UnexpectedToken(const std::string& found, TQplTokenType expected) const {
  throw CreateUnexpectedTokenException(found, expected);
}

EQplUnexpectedToken TQPlScanner::CreateUnexpectedTokenException(const std::string& found,
                                                                TQplTokenType expected) const {
  return EQplUnexpectedToken(ExpectedTokenText(expected), found, FSourceUnitName, CurrentLine(),
                             FSourceLineNo, FSourceCharNo);
}

// This overload names the current token as the one found; the other lets the caller supply that
// text, for input that never became a token.
EQplUnexpectedToken
TQPlScanner::CreateUnexpectedTokenException(const std::string& expectedIdentifier) const {
  return EQplUnexpectedToken(expectedIdentifier, FCurrentTokenString, FSourceUnitName,
                             CurrentLine(), FSourceLineNo, FSourceCharNo);
}

EQplSyntaxError TQPlScanner::CreateSyntaxError(std::string_view message,
                                               const TQvlArgs& args) const {
  return EQplSyntaxError(QvlFormatOrRaw(message, args), FSourceUnitName, CurrentLine(),
                         FSourceLineNo, FSourceCharNo);
}

EQplMemberExpected TQPlScanner::MemberExpected(const std::string& className, bool isStatic,
                                               int16_t classId) const {
  return EQplMemberExpected(FCurrentTokenString, className, isStatic, classId, FSourceUnitName,
                            CurrentLine(), FSourceLineNo, FSourceCharNo);
}

EQplParserError TQPlScanner::CreateParserError(const std::string& message, int16_t code) const {
  return EQplParserError(code, message, FSourceUnitName, CurrentLine(), FSourceLineNo,
                         FSourceCharNo);
}

// Throws with the cursor unmoved, so the error describes the offending token itself.
void TQPlScanner::CheckTokenType(TQplTokenType tokenType) const {
  if (FCurrentTokenType != tokenType) UnexpectedToken(FCurrentTokenString, tokenType);
}

// Moves on only after the check, and reads the following token in program mode, with line breaks
// treated as blanks. SkipFormat does the same in format mode, so choosing between them decides how
// the next token is cut.
void TQPlScanner::SkipToken(TQplTokenType tokenType) {
  CheckTokenType(tokenType);
  ReadNextToken(false);
}

void TQPlScanner::SkipFormat(TQplTokenType tokenType) {
  CheckTokenType(tokenType);
  ReadNextFormat();
}

bool TQPlScanner::IsIdentifier(std::string_view identifier) const {
  return FCurrentTokenType == tptIdentifier &&
         DefaultCompareText(FCurrentTokenString, identifier) == 0;
}

void TQPlScanner::SkipIdentifier(std::string_view identifier) {
  if (!IsIdentifier(identifier)) throw CreateUnexpectedTokenException(std::string("Identifier"));
  ReadNextToken(false);
}

// The token type is not enough, since numeric literals also cover dates and times. The text is
// parsed, and only a result of column type qctInt64 is accepted. The token is not consumed.
int64_t TQPlScanner::GetCurrentInteger() const {
  if (FCurrentTokenType == tptNumericLiteral) {
    TQvlDataValue value;
    const TQvlDataType* type = nullptr;
    try {
      ParseLiteralDescription(FCurrentTokenString, value, type);
    } catch (const EQvlEngine&) {
      // A literal that cannot be parsed ends in the same "Integer" expected error as one of
      // another type.
      type = nullptr;
    }
    if (type && type->ColumnType() == qctInt64) return type->GetInteger(value);
  }
  throw CreateUnexpectedTokenException(std::string("Integer"));
}

// Goes back to the end of the previous token, so the next read cuts the same text again, possibly
// in the other mode. Type and text of the current token stay as they are, and a second call in a
// row goes back no further.
void TQPlScanner::StepBack() {
  FSourcePos = FPrevEnd;
  FSourceLineNo = FPrevEndLineNo;
  FLineStart = FPrevEndLineStart;
}

// Presents the cursor position as end of input without consuming anything; a later read carries on
// from the same place.
void TQPlScanner::StopHere() {
  BeginToken();
  FTokenStart = FSourcePos;
  SetToken(tptNone, {});
  FinishToken();
}

// ---- program mode ----------------------------------------------------------------------

std::u16string TQPlScanner::ReadIdentifierText() {
  if (At(FSourcePos) == u'{') {
    const int32_t start = FSourcePos + 1;
    int32_t end = start;
    while (end < SourceLength() && FSource[end] != u'}')
      ++end;
    // Without a closing brace the search ran to the end of the source. FinishToken comes before
    // the throw, since the column would otherwise still be that of the previous token.
    if (end >= SourceLength()) {
      FSourcePos = end;
      FinishToken();
      UnexpectedToken("EOL", tptIdentifier);
    }
    FSourcePos = end + 1;
    return FSource.substr(start, end - start);
  }
  // Also the place where a character that begins no known token ends up: ReadNextToken sends it
  // here by default, and it is reported as the text found.
  if (AtEnd() || !IsLetter(FSource[FSourcePos])) {
    std::u16string found(1, At(FSourcePos));
    if (AtEnd()) found.clear();
    FinishToken();
    UnexpectedToken(WideToUtf8(found), tptIdentifier);
  }
  const int32_t start = FSourcePos++;
  while (FSourcePos < SourceLength() && IsIdentChar(FSource[FSourcePos]))
    ++FSourcePos;
  return FSource.substr(start, FSourcePos - start);
}

void TQPlScanner::ReadNextToken(bool lineBreakIsToken) {
  FCurrentIsNewLine = false;
  BeginToken();
  // Blanks, control characters, ".." comments to the line end, and line breaks.
  while (!AtEnd()) {
    const char16_t c = FSource[FSourcePos];
    // Tested before the blanks below, because CR and LF are also smaller than a space and would be
    // skipped there without being counted.
    if (c == u'\r' || c == u'\n') {
      if (lineBreakIsToken) break;
      FSourcePos += LineBreakLength(FSourcePos);
      NewLineAt(FSourcePos);
      // Tells the parser that the coming token was preceded by a line break, even though the break
      // itself gave no token.
      FCurrentIsNewLine = true;
    } else if (c <= u' ') {
      ++FSourcePos;
    } else if (c == u'.' && At(FSourcePos + 1) == u'.') {
      // Stops in front of the line break, so a comment does not swallow a tptNewLine the caller
      // asked for.
      while (!AtEnd() && !IsLineBreak(FSource[FSourcePos]))
        ++FSourcePos;
    } else {
      break;
    }
  }
  if (EndOfSource()) return;
  const char16_t c = FSource[FSourcePos];
  const char16_t next = At(FSourcePos + 1);
  const auto symbol = [&](TQplTokenType type, int32_t length) {
    SetToken(type, std::u16string_view(FSource).substr(FSourcePos, length));
    FSourcePos += length;
  };
  switch (c) {
  case u'\r':
  case u'\n': {
    // Only reached with lineBreakIsToken; CR LF is one break.
    const int32_t length = LineBreakLength(FSourcePos);
    symbol(tptNewLine, length);
    NewLineAt(FSourcePos);
    break;
  }
  case u'"':
  case u'\'': {
    std::u16string text;
    int32_t p = FSourcePos + 1;
    for (;;) {
      if (p >= SourceLength() || IsLineBreak(FSource[p])) {
        FSourcePos = p;
        FinishToken();
        throw CreateParserError("Unterminated string");
      }
      // A doubled quote stands for one: in 'it''s' the first of the two middle quotes is skipped
      // and the second is stored, giving it's. The other kind of quote needs no doubling.
      if (FSource[p] == c) {
        if (At(p + 1) != c) break;
        ++p;
      }
      text.push_back(FSource[p++]);
    }
    FSourcePos = p + 1;
    SetToken(tptStringLiteral, text);
    break;
  }
  case u'#':
    symbol(tptNotEqual, 1);
    break;
  case u'<':
    if (next == u'>')
      symbol(tptNotEqual, 2);
    else if (next == u'=')
      symbol(tptLessOrEqual, 2);
    else
      symbol(tptLessThan, 1);
    break;
  case u'>':
    if (next == u'=')
      symbol(tptGreaterOrEqual, 2);
    else
      symbol(tptGreaterThan, 1);
    break;
  case u'=':
    symbol(tptEqual, 1);
    break;
  case u':':
    if (next == u'=')
      symbol(tptAssignment, 2);
    else
      symbol(tptColon, 1);
    break;
  case u';':
    symbol(tptSemicolon, 1);
    break;
  case u',':
    symbol(tptComma, 1);
    break;
  case u'.':
    symbol(tptDot, 1);
    break;
  case u'(':
    symbol(tptLeftParenthesis, 1);
    break;
  case u')':
    symbol(tptRightParenthesis, 1);
    break;
  case u'[':
    symbol(tptLeftBracket, 1);
    break;
  case u']':
    symbol(tptRightBracket, 1);
    break;
  case u'+':
    symbol(tptPlus, 1);
    break;
  case u'-':
    symbol(tptMinus, 1);
    break;
  case u'*':
    symbol(tptAsterisk, 1);
    break;
  case u'/':
    symbol(tptSlash, 1);
    break;
  default:
    // Only the extent is decided here; whether the characters form a valid value is left to later
    // parsing. A leading minus is a token of its own.
    if (c >= u'0' && c <= u'9') {
      // Numbers, dates (31.12.2015) and times (12:30) alike.
      int32_t p = FSourcePos + 1;
      while (p < SourceLength() && ((FSource[p] >= u'0' && FSource[p] <= u'9') ||
                                    FSource[p] == u'.' || FSource[p] == u':'))
        ++p;
      symbol(tptNumericLiteral, p - FSourcePos);
    } else {
      // The "$" is left out of the token text, but the token start still points at it, which
      // ReplaceIdentifier relies on. Braces switch off the keyword lookup, so {end} is an
      // identifier while end is a keyword.
      if (c == u'$') ++FSourcePos;
      const bool braced = At(FSourcePos) == u'{';
      const std::u16string text = ReadIdentifierText();
      SetToken(braced ? tptIdentifier : FindKeyword(text), text);
    }
    break;
  }
  FinishToken();
}

// ---- format mode -----------------------------------------------------------------------

// Lines are counted here too (the language counted them in program mode only), so that
// errors and line markers in report jobs name the right line. A lone CR or LF is a line
// break like CR LF.
void TQPlScanner::ReadNextFormat() {
  FCurrentIsNewLine = false;
  BeginToken();
  if (EndOfSource()) return;
  const char16_t c = FSource[FSourcePos];
  // A dot counts only as the first character of a line or of the source; anywhere else it is plain
  // text. Blanks are not skipped in this mode, so an indented dot is text too.
  if (c == u'.' && (FSourcePos == 0 || IsLineBreak(FSource[FSourcePos - 1]))) {
    ++FSourcePos;
    const bool braced = At(FSourcePos) == u'{';
    const std::u16string name = ReadIdentifierText();
    SetToken(braced ? tptDottedIdentifier : FindFormatKeyword(name), name);
  } else if (c == u'$' && At(FSourcePos + 1) != u'$') {
    // Only the "$" is consumed; what follows is left for the caller to read in the mode it needs.
    ++FSourcePos;
    SetToken(tptOutputFormat, u"$");
  } else if (IsLineBreak(c)) {
    const int32_t length = LineBreakLength(FSourcePos);
    SetToken(tptNewLine, std::u16string_view(FSource).substr(FSourcePos, length));
    FSourcePos += length;
    NewLineAt(FSourcePos);
  } else {
    std::u16string text;
    // Collects text up to a line break or a single "$", with "$$" standing for one "$". "Sum $$5
    // $x" gives the text "Sum $5 " and stops before "$x". The branches above leave at least one
    // character to take, so each call moves forward.
    while (!AtEnd() && !IsLineBreak(FSource[FSourcePos])) {
      if (FSource[FSourcePos] == u'$') {
        if (At(FSourcePos + 1) != u'$') break;
        ++FSourcePos;
      }
      text.push_back(FSource[FSourcePos++]);
    }
    SetToken(tptText, text);
  }
  FinishToken();
}

// Stops before the given character or a line break and consumes neither. The text token may
// therefore be empty, and the caller must step over the stopping character itself.
void TQPlScanner::ReadToChar(char16_t ch) {
  BeginToken();
  FTokenStart = FSourcePos;
  int32_t p = FSourcePos;
  while (p < SourceLength() && FSource[p] != ch && !IsLineBreak(FSource[p]))
    ++p;
  SetToken(tptText, std::u16string_view(FSource).substr(FSourcePos, p - FSourcePos));
  FSourcePos = p;
  FinishToken();
}

void TQPlScanner::ReadToNewLine() {
  while (!AtEnd() && !IsLineBreak(FSource[FSourcePos]))
    ++FSourcePos;
  // Takes the whole run of line breaks, so empty lines directly below are skipped as well. The
  // current token is not updated; the caller has to read the next one.
  while (!AtEnd() && IsLineBreak(FSource[FSourcePos])) {
    FSourcePos += LineBreakLength(FSourcePos);
    NewLineAt(FSourcePos);
  }
}

// Starts with the token after the current one and leaves the terminator as current token, or
// tptNone if it never came. The result is built from token texts, each followed by a space, so
// comments, quotes and original spacing are lost.
std::string TQPlScanner::ReadToToken(TQplTokenType tokenType) {
  std::string result;
  ReadNextToken(false);
  while (FCurrentTokenType != tokenType && FCurrentTokenType != tptNone) {
    result += FCurrentTokenString;
    result += ' ';
    ReadNextToken(false);
  }
  return result;
}

// ---- identifier services ---------------------------------------------------------------

bool TQPlScanner::IsValidIdentifier(std::string_view text) {
  const std::u16string wide = Utf8ToWide(text);
  // The limit of 40 counts UTF-16 units after the conversion, so an umlaut counts once although it
  // takes two bytes in UTF-8.
  if (wide.empty() || wide.size() > 40 || !IsLetter(wide[0])) return false;
  for (char16_t c : wide)
    if (!IsIdentChar(c)) return false;
  return true;
}

std::string TQPlScanner::MakeValidIdentifier(std::string_view text) {
  const std::u16string wide = Utf8ToWide(text);
  std::u16string result;
  for (size_t i = 0; i < wide.size(); ++i) {
    // A first character that is no letter is kept behind a prefix, and later unsuitable ones
    // become "_": "1 a" turns into "I_1_a". Empty input stays empty.
    if (i == 0 && !IsLetter(wide[0])) result += u"I_";
    result.push_back(i == 0 || IsIdentChar(wide[i]) ? wide[i] : u'_');
  }
  return WideToUtf8(result);
}

// Replaces at token positions only: the spans of the matching identifier tokens are
// rewritten and every other character of the text stays, so string literals keep their
// quotes, comments stay, and a "$" before a name is kept.
std::string TQPlScanner::ReplaceIdentifier(std::string_view text, std::string_view ident1,
                                           std::string_view ident2) {
  TQPlScanner scanner;
  scanner.Initialize(text, {});
  // A new name that is not a valid plain identifier is put in braces so that it reads back as one
  // token.
  const std::u16string replacement =
      Utf8ToWide(IsValidIdentifier(ident2) ? std::string(ident2) : "{" + std::string(ident2) + "}");
  std::u16string result;
  int32_t copied = 0;
  for (scanner.ReadNextToken(false); scanner.FCurrentTokenType != tptNone;
       scanner.ReadNextToken(false)) {
    if (scanner.FCurrentTokenType != tptIdentifier ||
        DefaultCompareText(scanner.FCurrentTokenString, ident1) != 0)
      continue;
    // The span of a braced name includes its braces, so they are replaced with it. Replacing a by
    // "b c" in "$a + a" gives "${b c} + {b c}".
    int32_t start = scanner.FTokenStart;
    if (scanner.FSource[start] == u'$') ++start;
    result.append(scanner.FSource, copied, start - copied);
    result += replacement;
    copied = scanner.FSourcePos;
  }
  // Adds what follows the last match; without a match this is the whole text unchanged.
  result.append(scanner.FSource, copied, std::u16string::npos);
  return WideToUtf8(result);
}
