// The tokenizer half of TSqlParser: keywords, character classes, tokens, positions,
// the SQL type-name table and the parse errors.
#include "QvlSqlParser.h"

#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "QvlCommon.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace {

// One word of the key word table. Several words may share a kind (ASC and ASCENDING); TokenText
// then shows the first of them in table order.
struct TKeyword {
  const char* Text;
  TSqlTokenType Kind;
};

// Searched by the upper-cased word; "NUMERIC" reads as NULL.
constexpr TKeyword Keywords[] = {
    {"ACTION", sqltAction},
    {"ADD", sqltAdd},
    {"ALL", sqltAll},
    {"ALTER", sqltAlter},
    {"AND", sqltAnd},
    {"ANY", sqltAny},
    {"AS", sqltAs},
    {"ASC", sqltAsc},
    {"ASCENDING", sqltAsc},
    {"AT", sqltAt},
    {"BETWEEN", sqltBetween},
    {"BOTH", sqltBoth},
    {"BY", sqltBy},
    {"CASCADE", sqltCascade},
    {"CASE", sqltCase},
    {"CHECK", sqltCheck},
    {"COLLATE", sqltCollate},
    {"COLUMN", sqltColumn},
    {"CONSTRAINT", sqltConstraint},
    {"CONTAINING", sqltContaining},
    {"CONTAINS", sqltContains},
    {"CORRESPONDING", sqltCorresponding},
    {"CREATE", sqltCreate},
    {"CROSS", sqltCross},
    {"DAT", sqltDat},
    {"DEFAULT", sqltDefault},
    {"DELETE", sqltDelete},
    {"DESC", sqltDesc},
    {"DESCENDING", sqltDesc},
    {"DICTIONARY", sqltDictionary},
    {"DIV", sqltDiv},
    {"DISTINCT", sqltDistinct},
    {"DROP", sqltDrop},
    {"ENCRYPTION", sqltEncryption},
    {"ELSE", sqltElse},
    {"END", sqltEnd},
    {"ESCAPE", sqltEscape},
    {"EXCEPT", sqltExcept},
    {"EXISTS", sqltExists},
    {"FALSE", sqltFalse},
    {"FOR", sqltFor},
    {"FOREIGN", sqltForeign},
    {"FROM", sqltFrom},
    {"FULL", sqltFull},
    {"FULLTEXTINDEX", sqltFulltextIndex},
    {"GROUP", sqltGroup},
    {"HAS", sqltHas},
    {"HAVING", sqltHaving},
    {"IN", sqltIn},
    {"INDEX", sqltIndex},
    {"INNER", sqltInner},
    {"INSERT", sqltInsert},
    {"INTERSECT", sqltIntersect},
    {"INTO", sqltInto},
    {"IS", sqltIs},
    {"JOIN", sqltJoin},
    {"KEY", sqltKey},
    {"LEADING", sqltLeading},
    {"LEFT", sqltLeft},
    {"LEVEL", sqltLevel},
    {"LIKE", sqltLike},
    {"MOD", sqltMod},
    {"MODIFY", sqltModify},
    {"NO", sqltNo},
    {"NOT", sqltNot},
    {"NULL", sqltNull},
    {"NUMERIC", sqltNull},
    {"ON", sqltOn},
    {"OR", sqltOr},
    {"ORDER", sqltOrder},
    {"OUTER", sqltOuter},
    {"PASSWORD", sqltPassword},
    {"PRECISION", sqltPrecision},
    {"PRIMARY", sqltPrimary},
    {"REFERENCES", sqltReferences},
    {"RENAME", sqltRename},
    {"RIGHT", sqltRight},
    {"SELECT", sqltSelect},
    {"SET", sqltSet},
    {"SOME", sqltSome},
    {"TABLE", sqltTable},
    {"THEN", sqltThen},
    {"TO", sqltTo},
    {"TOP", sqltTop},
    {"TRAILING", sqltTrailing},
    {"TRUE", sqltTrue},
    {"UNION", sqltUnion},
    {"UNIQUE", sqltUnique},
    {"UPDATE", sqltUpdate},
    {"VALUES", sqltValues},
    {"WHEN", sqltWhen},
    {"WHERE", sqltWhere},
};
// Pins the table's length: a key word added or removed has to change this number too, or the build
// stops.
static_assert(std::size(Keywords) == 92);

// The table as a hash, built on the first call and kept for the program's life. Both lookups
// upper-case their word first, so an entry with a lower-case letter would never be found.
const std::unordered_map<std::string, TSqlTokenType>& KeywordMap() {
  static const auto map = [] {
    std::unordered_map<std::string, TSqlTokenType> m;
    for (const TKeyword& k : Keywords)
      m.emplace(k.Text, k.Kind);
    return m;
  }();
  return map;
}

// The key word a name is, or sqltIdentifier. Key words are short and of ASCII letters: a
// longer name, or one with another character, is none, and the upper-case form of the others
// is made without converting the name (this runs for every name of every statement).
constexpr size_t LongestKeyword = 24;
// KeywordKind turns away a name longer than its buffer before any lookup, so a longer key word
// would never be recognised. The build stops instead, and the constant has to grow with the table.
static_assert(std::all_of(std::begin(Keywords), std::end(Keywords), [](const TKeyword& k) {
  return std::string_view(k.Text).size() <= LongestKeyword;
}));
TSqlTokenType KeywordKind(std::u16string_view name) {
  char upper[LongestKeyword];
  if (name.size() > sizeof upper) return sqltIdentifier;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t c = name[i];
    // Turned away before the narrowing cast below, which could otherwise make a key word's letter
    // out of a wide character.
    if (c >= 128) return sqltIdentifier;
    upper[i] = c >= u'a' && c <= u'z' ? static_cast<char>(c - 32) : static_cast<char>(c);
  }
  const auto& map = KeywordMap();
  const auto found = map.find(std::string(upper, name.size()));
  return found != map.end() ? found->second : sqltIdentifier;
}

// A type name with its SQL type and column type number. DECIMAL, DOUBLE, FLOAT and REAL share
// sqlDouble, so a lookup by type depends on the order of the entries.
struct TTypeName {
  const char* Name;
  TQvlSqlType SqlType;
  int16_t ColumnType;
};

constexpr TTypeName TypeNames[] = {
    {"AUTOINC", sqlAutoInc, 9},
    {"BIGINT", sqlBigInt, 20},
    {"BOOLEAN", sqlBoolean, 5},
    {"BYTE", sqlByte, 4},
    {"CHAR", sqlChar, 1},
    {"DATE", sqlDate, 6},
    {"DECIMAL", sqlDouble, 3},
    {"DOUBLE", sqlDouble, 3},
    {"ENUM", sqlEnum, 8},
    {"FLOAT", sqlDouble, 3},
    {"GUID", sqlGuid, 21},
    {"INTEGER", sqlInteger, 16},
    {"LINK", sqlLink, 10},
    {"LONGVARBINARY", sqlLongVarBinary, 11},
    {"LONGVARCHAR", sqlLongVarChar, 7},
    {"LONGVARWCHAR", sqlLongVarWChar, 19},
    {"REAL", sqlDouble, 3},
    {"RELATION", sqlRelation, 12},
    {"SMALLINT", sqlSmallInt, 2},
    {"TIME", sqlTime, 13},
    {"TIMESTAMP", sqlTimeStamp, 17},
    {"VARCHAR", sqlVarChar, 1},
    {"VARWCHAR", sqlVarWChar, 18},
    {"WCHAR", sqlWChar, 18},
};

// ---- character classes ----
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
// The ASCII letters and the six German umlauts, upper and lower case. Any other letter can stand
// only in a quoted or bracketed name.
bool IsNameStart(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == 0xC4 || c == 0xD6 ||
         c == 0xDC || c == 0xE4 || c == 0xF6 || c == 0xFC;
}
// The sharp s, digits, hyphen and underscore may follow but not begin a name. With the hyphen
// among them, a-b is one identifier, while a - b is three tokens.
bool IsNameChar(char16_t c) {
  return IsNameStart(c) || c == 0xDF || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
}
bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
// Underscore and colon count as well as the point, so 12:30 is read as one number token.
bool IsNumberChar(char16_t c) {
  return IsDigit(c) || c == u'_' || c == u'.' || c == u':';
}

std::string Utf8(const std::u16string& s) {
  return WideToUtf8(s);
}

} // namespace

// Upper-cases A-Z only; umlauts stay as they are.
std::string UpperAscii(std::string_view text) {
  // Works on the bytes of UTF-8 text: those of a character beyond ASCII all lie above 'z', so none
  // is mistaken for a letter.
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper;
}

// ---- errors ----------------------------------------------------------------------------

ESqlParser::ESqlParser(int16_t code, int32_t row, int32_t column, const std::string& desc,
                       const std::string& line)
    : EQvlCompilerError(code, "SQL command", line, row, column, {desc}), FDesc(desc) {}

// For messages with other arguments than one description: the first argument serves as the
// description, which is empty when there are none.
ESqlParser::ESqlParser(int16_t code, int32_t row, int32_t column, const std::string& line,
                       const TQvlArgs& args)
    : EQvlCompilerError(code, "SQL command", line, row, column, args),
      FDesc(args.empty() ? std::string() : args.front().AsText()) {}

// The expected token is the first argument, so it also becomes the exception's description.
EQvlSqlUnexpectedToken::EQvlSqlUnexpectedToken(int32_t row, int32_t column,
                                               const std::string& tokenExpected,
                                               const std::string& line,
                                               const std::string& tokenFound)
    : ESqlParser(56, row, column, line, {tokenExpected, tokenFound}), FTokenExpected(tokenExpected),
      FTokenFound(tokenFound) {}

// ---- tables ----------------------------------------------------------------------------

std::string TokenText(TSqlTokenType kind) {
  // The text of a token kind for messages: a placeholder in angle brackets where the token's
  // content varies, otherwise the symbol or key word itself.
  switch (kind) {
  case sqltDataType:
    return "<data type>";
  case sqltEndOfStatement:
    return "<end of statement>";
  case sqltIdentifier:
    return "<identifier>";
  case sqltReference:
    return "<name of table, index, column etc.>";
  case sqltString:
    return "<string>";
  case sqltNumber:
    return "<number>";
  case sqltLeftParenthesis:
    return "(";
  case sqltRightParenthesis:
    return ")";
  case sqltComma:
    return ",";
  case sqltSemicolon:
    return ";";
  case sqltAsterisk:
    return "*";
  case sqltDot:
    return ".";
  case sqltEqual:
    return "=";
  case sqltNotEqual:
    return "!=";
  case sqltPlus:
    return "+";
  case sqltMinus:
    return "-";
  case sqltDivisor:
    return "/";
  // Both the % sign and the key word MOD have this kind; as this case comes before the table
  // search, messages show % for either.
  case sqltMod:
    return "%";
  case sqltExclamationMark:
    return "!";
  case sqltGreater:
    return ">";
  case sqltEqualOrGreater:
    return ">=";
  case sqltLess:
    return "<";
  case sqltEqualOrLess:
    return "<=";
  case sqltPipe:
    return "|";
  case sqltParameter:
    return ":";
  default:
    // The first entry of a kind wins, so sqltDesc gives DESC and sqltNull gives NULL. A kind that
    // is neither listed above nor in the table gives an empty text.
    for (const TKeyword& k : Keywords)
      if (k.Kind == kind) return k.Text;
    return {};
  }
}

std::string GetSqlTypeName(TQvlSqlType sqlType) {
  // The first entry with the type gives the name: sqlDouble comes back as DECIMAL, whichever of
  // its four names the statement used.
  for (const TTypeName& t : TypeNames)
    if (t.SqlType == sqlType) return t.Name;
  return {};
}

int16_t GetQvlColumnType(TQvlSqlType sqlType) {
  for (const TTypeName& t : TypeNames)
    if (t.SqlType == sqlType) return t.ColumnType;
  // Stands for a type that has no entry in the table, sqlNone for instance.
  return 255;
}

TQvlSqlType FindSqlType(const std::string& name) {
  // Asked for every identifier the parser reads as an operand: a hash of the names (the
  // first entry of a name wins).
  static const std::unordered_map<std::string_view, TQvlSqlType> byName = [] {
    // The keys only view the table's literals, which live as long as the program, so no name is
    // copied.
    std::unordered_map<std::string_view, TQvlSqlType> names;
    for (const TTypeName& t : TypeNames)
      names.emplace(t.Name, t.SqlType);
    return names;
  }();
  // The upper-cased temporary lives to the end of this statement, long enough for the lookup
  // through a view of it.
  const auto found = byName.find(UpperAscii(name));
  return found == byName.end() ? sqlNone : found->second;
}

bool IsSqlKeyword(const std::string& word) {
  return KeywordMap().count(UpperAscii(word)) != 0;
}

std::string SqlName(const std::string& name) {
  const std::u16string wide = Utf8ToWide(name);
  // A name goes out bare only if the tokenizer would read it back as the same identifier. The
  // comparison after converting back catches bytes that do not survive the conversion; an empty
  // name is not plain either.
  bool plain = !wide.empty() && IsNameStart(wide[0]) && Utf8(wide) == name;
  for (char16_t c : wide)
    plain = plain && IsNameChar(c);
  // A key word has only name characters but would be read as its own kind: a column called Order
  // has to be written in brackets.
  if (plain && !IsSqlKeyword(name)) return name;
  return SqlBracketedName(name);
}

// ---- the text --------------------------------------------------------------------------

std::string TSqlParser::StatementText() const {
  return Utf8(FStatementText);
}

void TSqlParser::SetStatementText(const std::string& text) {
  // Kept as wide characters, so that positions, rows and columns count UTF-16 units and not UTF-8
  // bytes. Only the text is replaced here; the reading position and the parameter count stay as
  // they are.
  FStatementText = Utf8ToWide(text);
}

std::string TSqlParser::LastTokenString() const {
  return Utf8(FLastTokenString);
}

TSqlParser::TState TSqlParser::SaveState() const {
  // Everything that reading a token changes, so the parser can read ahead and come back. The text
  // is not part of it: a state is of use only with the text it was taken from.
  return {FStatementPos, FLastTokenType, FLastTokenString, FLastTokenPos, FParameterCount};
}

void TSqlParser::RestoreState(const TState& state) {
  FStatementPos = state.StatementPos;
  FLastTokenType = state.LastTokenType;
  FLastTokenString = state.LastTokenString;
  FLastTokenPos = state.LastTokenPos;
  // Without this, a ? read a second time after going back would get the next number, Param2 in
  // place of Param1.
  FParameterCount = state.ParameterCount;
}

// ---- positions -------------------------------------------------------------------------

void TSqlParser::RowColumnOf(int32_t pos, int32_t& row, int32_t& column) const {
  // Positions count from 1. In "ab\ncd" position 5 is the d: the line feed at index 2 makes row 2
  // with its line start at position 4, so the column is 5 - 4 + 1 = 2.
  row = 1;
  int32_t lineStart = 1;
  // Only line feeds before the position count, so one standing at the position itself still
  // belongs to the row it ends. A position past the text is cut to its length for the search.
  const int32_t end = std::min<int32_t>(pos - 1, static_cast<int32_t>(FStatementText.size()));
  for (int32_t i = 0; i < end; ++i)
    if (FStatementText[static_cast<size_t>(i)] == u'\n') {
      ++row;
      // Index i counts from 0 and positions from 1, so the character after the line feed has
      // position i + 2.
      lineStart = i + 2;
    }
  column = pos - lineStart + 1;
}

std::u16string MaskSqlPasswords(const std::u16string& text) {
  // One length for every secret, so the output does not tell how long it was: PASSWORD 'abc'
  // becomes PASSWORD '********'.
  static const std::u16string mask = u"********";
  std::u16string out;
  out.reserve(text.size());
  const size_t size = text.size();
  // Wider than the tokenizer's name characters, in that everything from 0x80 up counts, and
  // narrower in that the hyphen does not: a-b is two words with punctuation between them here.
  auto isWordChar = [](char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c >= 0x80;
  };
  // The end of a quoted token starting at i (past its closing character, or the text's end).
  auto quotedEnd = [&](size_t i) {
    const char16_t close = text[i] == u'[' ? u']' : text[i];
    for (size_t j = i + 1; j < size; ++j) {
      if (text[j] != close) continue;
      // A doubled quote stands for one quote inside the token and does not end it: 'a''b' is a
      // single token. Brackets have no such doubling for the closing character.
      if (close != u']' && j + 1 < size && text[j + 1] == close) {
        ++j;
        continue;
      }
      return j + 1;
    }
    return size;
  };
  // Set while the last token was the word PASSWORD. Blanks and comments leave it set, so a literal
  // is still masked when a comment or a line break stands before it.
  bool secretNext = false;
  size_t i = 0;
  while (i < size) {
    const char16_t c = text[i];
    size_t end = i + 1;
    bool token = true;
    if (c == u'\'' || c == u'"' || c == u'[') {
      end = quotedEnd(i);
    } else if ((c == u'-' || c == u'/') && i + 1 < size && text[i + 1] == c) {
      // Stops before the line feed, which the next round copies as a blank.
      while (end < size && text[end] != u'\n')
        ++end;
      token = false;
    } else if (c == u'/' && i + 1 < size && text[i + 1] == u'*') {
      const size_t close = text.find(u"*/", i + 2);
      // A comment that is never closed runs to the end of the text, as it does in NextToken.
      end = close == std::u16string::npos ? size : close + 2;
      token = false;
    } else if (isWordChar(c)) {
      while (end < size && isWordChar(text[end]))
        ++end;
    } else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n') {
      token = false;
    } else {
      // Punctuation: what follows PASSWORD is no secret then.
      secretNext = false;
      token = false;
    }
    if (token && secretNext) {
      // The secret goes; its line ends stay, so that rows keep their numbers.
      const bool quoted = c == u'\'' || c == u'"' || c == u'[';
      if (quoted) out += c;
      out += mask;
      for (size_t k = i; k < end; ++k)
        if (text[k] == u'\n') out += u'\n';
      // The closing character is written only if the token has one. With an unterminated 'abc the
      // output ends after the mask; the length check keeps a lone opening quote from being taken
      // for its own closing one.
      if (quoted && end > i + 1 && end <= size && text[end - 1] == (c == u'[' ? u']' : c))
        out += text[end - 1];
      secretNext = false;
    } else {
      out.append(text, i, end - i);
      if (token) {
        // The token is compared with its quotes or brackets still on, so only the bare word, in
        // any case, announces a secret; a string 'PASSWORD' does not.
        std::u16string word = text.substr(i, end - i);
        for (char16_t& w : word)
          if (w >= u'a' && w <= u'z') w = char16_t(w - 32);
        secretNext = word == u"PASSWORD";
      }
    }
    i = end;
  }
  return out;
}

std::string TSqlParser::LineOf(int32_t pos) const {
  // The row is counted in the original text, to which the position belongs. Masking may change
  // lengths, so the position means nothing in the masked text; the line is found there by its
  // number, which masking keeps.
  const auto size = static_cast<int32_t>(FStatementText.size());
  int32_t row = 0;
  for (int32_t i = 0; i < std::min(pos - 1, size); ++i)
    if (FStatementText[static_cast<size_t>(i)] == u'\n') ++row;
  // Error lines are shown and logged: a PASSWORD literal appears masked.
  const std::u16string text = MaskSqlPasswords(FStatementText);
  size_t start = 0;
  for (int32_t r = 0; r < row && start != std::u16string::npos; ++r) {
    start = text.find(u'\n', start);
    if (start != std::u16string::npos) ++start;
  }
  // A position on or behind a final line feed has no line text to show.
  if (start == std::u16string::npos || start >= text.size()) return {};
  size_t end = start + 1; // the line's first character always belongs to it
  // Stopping at the carriage return too keeps it out of the message when lines end in CR LF.
  while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
    ++end;
  return Utf8(text.substr(start, end - start));
}

int32_t TSqlParser::LastTokenRow() const {
  int32_t row, column;
  RowColumnOf(FLastTokenPos, row, column);
  return row;
}

int32_t TSqlParser::LastTokenColumn() const {
  int32_t row, column;
  RowColumnOf(FLastTokenPos, row, column);
  return column;
}

std::string TSqlParser::CurrentStatementLine() const {
  return LineOf(FLastTokenPos);
}

void TSqlParser::RaiseAt(int16_t code, int32_t pos, const std::string& desc) const {
  int32_t row, column;
  // Row, column and line all come from the same position, so the message shows the line in which
  // the column counts.
  RowColumnOf(pos, row, column);
  throw ESqlParser(code, row, column, desc, LineOf(pos));
}

void TSqlParser::RaiseCharNotAllowed(char16_t c) const {
  // Reported at the start of the token being read, which NextToken sets before it looks at the
  // characters; for a character further inside a token that is still the token's first position.
  RaiseAt(45, FLastTokenPos, Utf8(std::u16string(1, c)));
}

// ---- reading one token -----------------------------------------------------------------

void TSqlParser::NextToken() {
  const auto size = static_cast<int32_t>(FStatementText.size());
  // Takes positions from 1 and gives a zero character outside the text, so looking one character
  // ahead needs no bounds check.
  auto at = [&](int32_t pos) -> char16_t {
    return pos >= 1 && pos <= size ? FStatementText[static_cast<size_t>(pos - 1)] : u'\0';
  };
  // Each round skips blanks and then either reads one token and returns, or skips a comment and
  // starts again, since blanks or another comment may follow.
  for (;;) {
    while (FStatementPos <= size && IsBlank(at(FStatementPos)))
      ++FStatementPos;
    FLastTokenPos = FStatementPos;
    // The position stays behind the text, so further calls give the end of the statement again.
    if (FStatementPos > size) {
      FLastTokenType = sqltEndOfStatement;
      FLastTokenString = u"<end of statement>";
      return;
    }
    const char16_t c = at(FStatementPos);
    const char16_t next = at(FStatementPos + 1);
    // The name characters from position from on, as a token of that kind.
    auto nameToken = [&](TSqlTokenType kind, int32_t from) {
      int32_t end = from;
      while (end <= size && IsNameChar(at(end)))
        ++end;
      FLastTokenType = kind;
      FLastTokenString =
          FStatementText.substr(static_cast<size_t>(from - 1), static_cast<size_t>(end - from));
      FStatementPos = end;
    };
    auto symbol = [&](TSqlTokenType kind, int32_t length) {
      FLastTokenType = kind;
      FLastTokenString = FStatementText.substr(static_cast<size_t>(FStatementPos - 1),
                                               static_cast<size_t>(length));
      FStatementPos += length;
    };
    // Comments: "--" and "//" to the line end, "/*" to the first "*/".
    if ((c == u'-' && next == u'-') || (c == u'/' && next == u'/')) {
      while (FStatementPos <= size && at(FStatementPos) != u'\n')
        ++FStatementPos;
      continue;
    }
    if (c == u'/' && next == u'*') {
      FStatementPos += 2;
      while (FStatementPos <= size && !(at(FStatementPos) == u'*' && at(FStatementPos + 1) == u'/'))
        ++FStatementPos;
      FStatementPos = std::min(FStatementPos + 2, size + 1);
      continue;
    }
    switch (c) {
    case u'!':
      if (next == u'=')
        symbol(sqltNotEqual, 2);
      else
        symbol(sqltExclamationMark, 1);
      return;
    case u'"':
    case u'\'':
    case u'[':
      ReadQuoted(c);
      return;
    case u'$':
      // The dollar sign is left out of the token text, and the name is not looked up as a key
      // word: $ORDER is a reference named ORDER.
      nameToken(sqltReference, FStatementPos + 1);
      return;
    case u'%':
      symbol(sqltMod, 1);
      return;
    case u'(':
      symbol(sqltLeftParenthesis, 1);
      return;
    case u')':
      symbol(sqltRightParenthesis, 1);
      return;
    case u'*':
      symbol(sqltAsterisk, 1);
      return;
    case u'+':
      symbol(sqltPlus, 1);
      return;
    case u',':
      symbol(sqltComma, 1);
      return;
    case u'-':
      symbol(sqltMinus, 1);
      return;
    case u'.':
      symbol(sqltDot, 1);
      return;
    case u'/':
      symbol(sqltDivisor, 1);
      return;
    case u';':
      symbol(sqltSemicolon, 1);
      return;
    case u'<':
      // Both "<>" and "!=" give sqltNotEqual, which messages show as "!=".
      if (next == u'=')
        symbol(sqltEqualOrLess, 2);
      else if (next == u'>')
        symbol(sqltNotEqual, 2);
      else
        symbol(sqltLess, 1);
      return;
    case u'=':
      symbol(sqltEqual, 1);
      return;
    case u'>':
      if (next == u'=')
        symbol(sqltEqualOrGreater, 2);
      else
        symbol(sqltGreater, 1);
      return;
    case u'|':
      // Concatenation is written "||" and read as addition; a single bar is no token.
      if (next != u'|') RaiseCharNotAllowed(c);
      symbol(sqltPlus, 2);
      return;
    case u':': {
      // The two parameter styles exclude each other: :Name only without ODBC compatibility, ? only
      // with it.
      if (FIsOdbcCompatible) RaiseCharNotAllowed(c);
      if (!IsNameStart(next)) {
        // A colon as the last character is itself reported; otherwise it is the character after it
        // that cannot begin a parameter name.
        if (FStatementPos + 1 > size) RaiseCharNotAllowed(c);
        RaiseCharNotAllowed(next);
      }
      nameToken(sqltParameter, FStatementPos + 1);
      return;
    }
    case u'?': {
      if (!FIsOdbcCompatible) RaiseCharNotAllowed(c);
      // Unnamed parameters get names in reading order: the first ? becomes Param1, the second
      // Param2.
      ++FParameterCount;
      FLastTokenType = sqltParameter;
      FLastTokenString = Utf8ToWide("Param" + IntText(FParameterCount));
      ++FStatementPos;
      return;
    }
    default:
      break;
    }
    if (IsDigit(c)) {
      ReadNumber();
      return;
    }
    if (IsNameStart(c)) {
      // Read as an identifier first, then given the key word's kind if it is one. The token text
      // keeps its spelling, so order and ORDER have the same kind but different texts.
      nameToken(sqltIdentifier, FStatementPos);
      FLastTokenType = KeywordKind(FLastTokenString);
      return;
    }
    RaiseCharNotAllowed(c);
  }
}

void TSqlParser::ReadQuoted(char16_t open) {
  const auto size = static_cast<int32_t>(FStatementText.size());
  // Only the square bracket closes with another character than it opens with.
  const char16_t close = open == u'[' ? u']' : open;
  std::u16string text;
  int32_t pos = FStatementPos + 1;
  for (;;) {
    if (pos > size) {
      // The unterminated token is reported at the text's last character.
      int32_t row, column;
      RowColumnOf(size, row, column);
      throw EQvlSqlUnexpectedToken(row, column, Utf8(std::u16string(1, close)), LineOf(size),
                                   "<end of statement>");
    }
    const char16_t c = FStatementText[static_cast<size_t>(pos - 1)];
    // A zero character at the end of the text differs from every closing character, so a quote in
    // last place closes the token.
    const char16_t next = pos < size ? FStatementText[static_cast<size_t>(pos)] : u'\0';
    if (open == u'[') {
      if (c == u']') {
        ++pos;
        break;
      }
      if (c == u'[') {
        // The bracket is not consumed and begins the next token: [a[b] gives the references a and
        // b, while [a[[b] is the one name a[b.
        if (next != u'[') break; // a single opening bracket ends the name before it
        text += u'[';
        pos += 2;
        continue;
      }
    } else if (c == close) {
      if (next != close) {
        ++pos;
        break;
      }
      // A doubled quote adds one to the text: 'it''s' is read as it's.
      text += close;
      pos += 2;
      continue;
    }
    text += c;
    ++pos;
  }
  // Single quotes make a string; double quotes and brackets make a name, which is never looked up
  // as a key word, so "Order" can name a table.
  FLastTokenType = open == u'\'' ? sqltString : sqltReference;
  FLastTokenString = std::move(text);
  // Moved only once the token is complete; when the closing character is missing, the exception
  // leaves the reading position at the opening one.
  FStatementPos = pos;
}

void TSqlParser::ReadNumber() {
  const auto size = static_cast<int32_t>(FStatementText.size());
  auto at = [&](int32_t pos) -> char16_t {
    return pos >= 1 && pos <= size ? FStatementText[static_cast<size_t>(pos - 1)] : u'\0';
  };
  // The decimal separator of the user's settings, accepted besides the point only while local
  // formats are allowed.
  const char16_t local =
      static_cast<char16_t>(static_cast<unsigned char>(UserFormatSettings().DecimalSeparator));
  int32_t end = FStatementPos;
  while (end <= size && (IsNumberChar(at(end)) || (FAllowLocalFormats && at(end) == local)))
    ++end;
  // A trailing local comma belongs to the list, not to the number: IN (1, 2).
  if (at(end - 1) == u',') --end;
  // An exponent with an optional sign: in 2.5E-3 the loop above stops after 2.5, and the E, the
  // minus and the 3 are added here, so the minus is not read as an operator.
  if (at(end) == u'E' || at(end) == u'e') {
    ++end;
    if (at(end) == u'+' || at(end) == u'-') ++end;
    while (end <= size && IsDigit(at(end)))
      ++end;
  }
  FLastTokenType = sqltNumber;
  FLastTokenString = FStatementText.substr(static_cast<size_t>(FStatementPos - 1),
                                           static_cast<size_t>(end - FStatementPos));
  FStatementPos = end;
  // A number has to end before a name begins: 12abc is refused for its a, not read as 12 followed
  // by a name. The check comes after the token is stored, but the exception keeps it from being
  // used as a normal result.
  if (end <= size && IsNameChar(at(end))) RaiseCharNotAllowed(at(end));
}
