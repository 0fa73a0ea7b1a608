// The recursive-descent half of TSqlParser: statements, queries, search conditions and
// scalar expressions. Every form builds its objects in owning pointers, so a form that
// raises frees what it had built.
#include "QvlSqlParser.h"

#include "AnsiCodePage.h"
#include "FormatSettings.h"
#include "QplCompiler.h"
#include "QvlDataFuncs.h"
#include "QvlIndexDefs.h"
#include "QvlSqlCommand.h"
#include "QvlSqlExpressions.h"
#include "hvStrUtils.h"

#include <algorithm>

namespace {

// Writes op only when the answer is true, so a caller may read it only then, as ParsePredicate
// does. BETWEEN, IN and IS are left out because their operands have a shape of their own, which
// ParsePredicate reads after this test fails.
bool IsComparison(TSqlTokenType kind, TQvlComparisonOperator& op) {
  switch (kind) {
  case sqltEqual:
    op = tcoEqual;
    return true;
  case sqltNotEqual:
    op = tcoUnequal;
    return true;
  case sqltLess:
    op = tcoLess;
    return true;
  case sqltEqualOrLess:
    op = tcoLessOrEqual;
    return true;
  case sqltGreater:
    op = tcoGreater;
    return true;
  case sqltEqualOrGreater:
    op = tcoGreaterOrEqual;
    return true;
  case sqltLike:
    op = tcoLike;
    return true;
  case sqltHas:
    op = tcoHas;
    return true;
  default:
    return false;
  }
}

// Only text is folded to upper case; word must already be upper case or it cannot match. "aes"
// matches "AES", while a table entry spelled "Aes" would match nothing. The sizes are compared
// first because std::equal with three iterators reads as many characters of word as text has.
bool SameAscii(const std::string& text, std::string_view word) {
  return text.size() == word.size() &&
         std::equal(text.begin(), text.end(), word.begin(),
                    [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 32 : a) == b; });
}

// The qualifier of a column reduced to its file-name part: [C:\Data\Partner.dat].NAME
// names the column Partner.NAME.
std::string FileNamePart(const std::string& qualifier) {
  // Cuts after the last backslash or colon, then drops a ".dat" ending whatever its case:
  // C:\Data\Partner.DAT becomes Partner.DAT and then Partner. The ending is compared on a
  // lower-case copy, so the name that is returned keeps its own case.
  std::string name = qualifier;
  const size_t cut = name.find_last_of("\\:");
  if (cut != std::string::npos) name = name.substr(cut + 1);
  // The size test keeps name.size() - 4 from wrapping round for names shorter than the ending.
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
    if (tail == ".dat") name.resize(name.size() - 4);
  }
  return name;
}

} // namespace

// ---- nesting and errors ----------------------------------------------------------------

TSqlParser::TNesting::TNesting(TSqlParser& parser) : FParser(parser) {
  // A constructor that throws gets no destructor call, so the level just counted has to be given
  // back here. FNestingExceeded tells ParseBooleanFactor that this error is final and must not
  // lead to a second reading of the same text.
  if (++FParser.FDepth > QvlSqlMaxNesting) {
    --FParser.FDepth;
    FParser.FNestingExceeded = true;
    FParser.RaiseAt(187, FParser.FLastTokenPos,
                    "nesting deeper than " + IntText(QvlSqlMaxNesting) + " levels");
  }
}

// While FSecretToken is set the token found is reported as asterisks, so that a wrongly written
// password does not appear as the unexpected token in the message.
void TSqlParser::RaiseUnexpectedText(const std::string& expected) const {
  throw EQvlSqlUnexpectedToken(LastTokenRow(), LastTokenColumn(), expected, CurrentStatementLine(),
                               FSecretToken ? std::string("********") : LastTokenString());
}

void TSqlParser::RaiseUnexpectedToken(TSqlTokenType expected) const {
  RaiseUnexpectedText(TokenText(expected));
}

void TSqlParser::RaiseSyntaxError() const {
  RaiseAt(25, FLastTokenPos, LastTokenString());
}

void TSqlParser::RaiseUnknownIdentifier(const std::string& name) const {
  RaiseAt(50, FLastTokenPos, name);
}

// Tests the current token without moving past it. Use this form when the token's text is still
// needed: check, read LastTokenString, then call NextToken. ExpectToken is for tokens whose kind
// says enough, since it moves on at once.
void TSqlParser::CheckToken(TSqlTokenType kind) const {
  if (FLastTokenType != kind) RaiseUnexpectedToken(kind);
}

void TSqlParser::ExpectToken(TSqlTokenType kind) {
  CheckToken(kind);
  NextToken();
}

// A quoted string also counts as a name here. IsIdentifierOrReference leaves strings out and is
// used where a string would be something else or is not wanted, such as a column label written
// without AS.
bool TSqlParser::IsName() const {
  return FLastTokenType == sqltIdentifier || FLastTokenType == sqltReference ||
         FLastTokenType == sqltString;
}

bool TSqlParser::IsIdentifierOrReference() const {
  return FLastTokenType == sqltIdentifier || FLastTokenType == sqltReference;
}

// Unlike CheckToken this moves past the token: it is ExpectName with the expected kind for the
// message already chosen.
std::string TSqlParser::CheckName() {
  return ExpectName(sqltReference);
}

// The text is copied before NextToken because LastTokenString speaks of the current token.
// expectedOnError only decides what the message asks for; identifiers, references and strings are
// accepted whatever it is.
std::string TSqlParser::ExpectName(TSqlTokenType expectedOnError) {
  if (!IsName()) RaiseUnexpectedToken(expectedOnError);
  std::string name = LastTokenString();
  NextToken();
  return name;
}

// value counts only when the answer is true, since a number outside low..high may already have
// been written to it. The token is not consumed, so the caller moves on itself.
bool TSqlParser::NumberAsInt(int64_t& value, int64_t low, int64_t high) const {
  return FLastTokenType == sqltNumber && TryTextToInt64(LastTokenString(), value) && value >= low &&
         value <= high;
}

// Raises a conversion error, not an unexpected-token error, for a token that is no integer within
// the bounds. The bounds must lie within 32 bits, otherwise the cast would cut the value. The
// caller moves past the token.
int32_t TSqlParser::IntegerOrConvertError(int64_t low, int64_t high) const {
  int64_t value;
  if (!NumberAsInt(value, low, high))
    throw EConvertError("'" + LastTokenString() + "' is not a valid integer value");
  return static_cast<int32_t>(value);
}

// ---- entry points ----------------------------------------------------------------------

void TSqlParser::InitParsing(TQvlCatalog* catalog) {
  // Expects the statement text to be set already and reads its first token. From here on the
  // parsing methods share one rule: they start with their first token as the current one and leave
  // the first token after their form as the current one.
  FCatalog = catalog;
  FStatementPos = 1;
  FDepth = 0;
  FNestingExceeded = false;
  FSecretToken = false;
  // The remembered positions belong to one text; kept for the next one, they would stop a valid
  // parenthesized condition from being tried.
  FFailedConditionAt.clear();
  NextToken();
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseFirstStatement(TQvlCatalog* catalog) {
  InitParsing(catalog);
  return ParseStatement();
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseNextStatement(TQvlCatalog* catalog) {
  // Goes on from the token at which the previous ParseStatement stopped, so nothing is reset or
  // read first. With "A; B;" the first statement comes from ParseFirstStatement, the second from
  // here, and the next call returns null because only the end is left.
  FCatalog = catalog;
  if (FLastTokenType == sqltEndOfStatement) return nullptr;
  return ParseStatement();
}

std::unique_ptr<TQvlSearchCondition> TSqlParser::ParseCondition(TQvlCatalog* catalog) {
  // Stops after the condition without looking at what follows; a caller that wants the text used
  // up calls ParseEnd afterwards.
  InitParsing(catalog);
  return ParseSearchCondition();
}

void TSqlParser::ParseEnd() {
  CheckToken(sqltEndOfStatement);
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseParameter() {
  // Reads a single factor, so an operator after it stays unread. The catalog is the one set by an
  // earlier call, passed back in because InitParsing assigns it.
  InitParsing(FCatalog);
  return ParseFactor();
}

// ---- statements ------------------------------------------------------------------------

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseStatement() {
  std::unique_ptr<TQvlSqlCommand> command;
  switch (FLastTokenType) {
  case sqltInsert:
    command = ParseInsert();
    break;
  case sqltUpdate:
    command = ParseUpdate();
    break;
  case sqltDelete:
    command = ParseDelete();
    break;
  case sqltCreate:
    command = ParseCreate();
    break;
  case sqltAlter:
    command = ParseAlterTable();
    break;
  case sqltDrop:
    command = ParseDrop();
    break;
  // Whatever starts no other statement is tried as a query, because a query may begin with SELECT,
  // TABLE or a parenthesis. For any other token ParseTablePrimitive raises the error, asking for
  // SELECT.
  default:
    command = ParseQuery();
    break;
  }
  // A semicolon is consumed so that ParseNextStatement finds the following statement or the end.
  // Without one the text must end here, which is also what catches leftovers after a complete
  // statement.
  if (FLastTokenType == sqltSemicolon)
    NextToken();
  else
    CheckToken(sqltEndOfStatement);
  return command;
}

std::string TSqlParser::ParseTableNameOf(TSqlTokenType expectedOnError) {
  return ExpectName(expectedOnError);
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseInsert() {
  NextToken();
  ExpectToken(sqltInto);
  auto command = std::make_unique<TQvlSqlInsertCommand>(FCatalog);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  // Remembered because it decides later whether the number of values can be checked, and which
  // token an error message asks for.
  const bool columnList = FLastTokenType == sqltLeftParenthesis;
  if (columnList) {
    NextToken();
    for (;;) {
      // Columns are read as expressions so that a qualified name is accepted too; IsColumnName
      // then refuses anything that is more than a column.
      auto column = ParseExpression();
      if (!column->IsColumnName()) RaiseUnexpectedToken(sqltReference);
      command->AddColumn(std::move(column));
      if (FLastTokenType == sqltComma) {
        NextToken();
        continue;
      }
      if (FLastTokenType != sqltRightParenthesis) RaiseUnexpectedToken(sqltComma);
      NextToken();
      break;
    }
  }
  if (FLastTokenType == sqltValues) {
    NextToken();
    if (FLastTokenType == sqltLeftParenthesis) {
      NextToken();
      for (;;) {
        command->AddValue(ParseExpression());
        if (FLastTokenType != sqltComma) break;
        // The check sits at the comma, before another value is read. With (A, B) VALUES (1, 2, 3)
        // the second comma finds two values for two columns and raises error 150 at that comma.
        // Without a column list there is no number to compare with here.
        if (columnList && command->ValueCount() == command->ColumnCount())
          RaiseAt(150, FLastTokenPos, LastTokenString());
        NextToken();
      }
      ExpectToken(sqltRightParenthesis);
    } else if (FLastTokenType == sqltSelect) {
      command->SetSourceQuery(ParseQuery());
    } else if (!columnList) {
      RaiseUnexpectedToken(sqltLeftParenthesis);
    }
  } else if (FLastTokenType == sqltSelect) {
    command->SetSourceQuery(ParseQuery());
  } else {
    RaiseUnexpectedToken(columnList ? sqltValues : sqltLeftParenthesis);
  }
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseUpdate() {
  NextToken();
  // INDEX or FULLTEXT INDEX in place of a table name makes this a different command.
  // ParseUpdateIndex skips that keyword itself, so it must still be the current token when the
  // call is made.
  if (FLastTokenType == sqltIndex || FLastTokenType == sqltFulltextIndex)
    return ParseUpdateIndex(FLastTokenType == sqltFulltextIndex);
  auto command = std::make_unique<TQvlSqlUpdateCommand>(FCatalog);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  ExpectToken(sqltSet);
  for (;;) {
    // Reading the target as an expression stops in front of "=", because only arithmetic operators
    // continue an expression; the "=" is then consumed as the assignment.
    auto column = ParseExpression();
    if (!column->IsColumnName()) RaiseUnexpectedToken(sqltReference);
    command->AddColumn(std::move(column));
    ExpectToken(sqltEqual);
    if (FLastTokenType == sqltLeftParenthesis) {
      // A value in parentheses is always a sub-query.
      NextToken();
      command->AddSubQuery(ParseQuery());
      ExpectToken(sqltRightParenthesis);
    } else {
      command->AddExpression(ParseExpression());
    }
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  // Without WHERE the command is given a null condition.
  command->SetSearchCondition(ParseOptionalCondition(sqltWhere));
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseDelete() {
  NextToken();
  ExpectToken(sqltFrom);
  auto command = std::make_unique<TQvlSqlDeleteCommand>(FCatalog);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  command->SetSearchCondition(ParseOptionalCondition(sqltWhere));
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseCreate() {
  NextToken();
  switch (FLastTokenType) {
  case sqltTable:
    return ParseCreateTable();
  case sqltIndex:
    return ParseCreateIndex(false);
  case sqltUnique:
    NextToken();
    // Checked but not consumed: ParseCreateIndex begins by moving past INDEX, whichever way it is
    // reached.
    CheckToken(sqltIndex);
    return ParseCreateIndex(true);
  case sqltFulltextIndex:
    return ParseCreateFulltextIndex();
  default:
    RaiseUnexpectedToken(sqltTable);
  }
}

// Reads the options in any order until a token that is none of them; an option given twice is
// simply set again. The command must offer the setters used here, which is why CREATE TABLE and
// ALTER TABLE can share the template.
template <class TCommand> void TSqlParser::ParseTableOptions(TCommand& command) {
  bool password = false;
  for (;;) {
    switch (FLastTokenType) {
    case sqltCollate:
      NextToken();
      CheckToken(sqltIdentifier);
      command.SetLanguage(LastTokenString());
      NextToken();
      continue;
    case sqltEncryption: {
      NextToken();
      if (FLastTokenType != sqltIdentifier && FLastTokenType != sqltString)
        RaiseUnexpectedToken(sqltString);
      // The names must be upper case for SameAscii. AES and RIJNDAEL select the same method.
      static const std::pair<const char*, TQvlEncryptionMethod> methods[] = {
          {"DEFAULT", temDefault}, {"NONE", temNone},        {"PROTECTION", temProtection},
          {"CLASSIC", temClassic}, {"FAST", temFastEncrypt}, {"BLOWFISH", temBlowfish},
          {"AES", temRijndael},    {"RIJNDAEL", temRijndael}};
      const std::string name = LastTokenString();
      const auto* found = std::find_if(std::begin(methods), std::end(methods),
                                       [&](const auto& m) { return SameAscii(name, m.first); });
      if (found == std::end(methods)) RaiseUnknownIdentifier(name);
      command.SetEncryptionMethod(found->second);
      NextToken();
      continue;
    }
    case sqltLevel:
      NextToken();
      CheckToken(sqltNumber);
      command.SetLevel(static_cast<int16_t>(IntegerOrConvertError(INT16_MIN, INT16_MAX)));
      NextToken();
      continue;
    case sqltPassword:
      NextToken();
      // Set before the check, so that a token that is no string is masked in the error. If the
      // check raises, the flag stays set until InitParsing clears it for the next text.
      FSecretToken = true;
      CheckToken(sqltString);
      command.SetKey(LastTokenString());
      password = true;
      FSecretToken = false;
      NextToken();
      continue;
    // This break leaves only the switch; the one below it then ends the loop. The options above
    // use continue to go round again.
    default:
      break;
    }
    break;
  }
  // Tested after the loop because PASSWORD may stand before ENCRYPTION. Both tests rely on the
  // enum's order: the methods above temNone need a password, and temNone and those below it must
  // not have one.
  if (command.EncryptionMethod() > temNone && !password) RaiseUnexpectedToken(sqltPassword);
  if (password && command.EncryptionMethod() <= temNone) RaiseUnexpectedToken(sqltEncryption);
}

std::unique_ptr<TQvlSqlColumnDefinition> TSqlParser::ParseColumnDefinition() {
  // NOT NULL is read as part of the data type, so it has to stand before DEFAULT or SET. The two
  // keywords introduce the same kind of expression and differ only in the flag, which is taken
  // before the keyword is skipped.
  auto definition = std::make_unique<TQvlSqlColumnDefinition>(CheckName(), sqlNone);
  ParseDataType(*definition);
  if (FLastTokenType == sqltDefault || FLastTokenType == sqltSet) {
    definition->SetExpressionIsDefault(FLastTokenType == sqltDefault);
    NextToken();
    definition->SetExpression(ParseExpression());
  }
  return definition;
}

// Reads the type word, its parameters and then the null or unique ending. CAST uses it too, with a
// definition that has no name, so whatever is accepted here is accepted after AS as well.
void TSqlParser::ParseDataType(TQvlSqlColumnDefinition& definition) {
  CheckToken(sqltIdentifier);
  const TQvlSqlType type = FindSqlType(LastTokenString());
  if (type == sqlNone) RaiseUnexpectedToken(sqltDataType);
  definition.SetSqlType(type);
  NextToken();
  auto number = [&](int32_t otherwise) {
    // "(" number ")": the number's integer value, or otherwise when it is no integer.
    CheckToken(sqltNumber);
    int64_t value;
    const int32_t result =
        NumberAsInt(value, INT32_MIN, INT32_MAX) ? static_cast<int32_t>(value) : otherwise;
    NextToken();
    return result;
  };
  switch (type) {
  case sqlDouble:
    // The precision is set first and replaced only when one is written: DOUBLE and DOUBLE
    // PRECISION both get 4, DOUBLE(2) gets 2.
    definition.SetPrecision(4);
    if (FLastTokenType == sqltPrecision) NextToken();
    if (FLastTokenType == sqltLeftParenthesis) {
      NextToken();
      definition.SetPrecision(number(4));
      ExpectToken(sqltRightParenthesis);
    }
    break;
  case sqlChar:
  case sqlVarChar:
  case sqlWChar:
  case sqlVarWChar:
    // The size is mandatory for the text types, whereas the other numeric parameters read here may
    // be left out. A collation may follow the size and is kept as the definition's string
    // parameter.
    ExpectToken(sqltLeftParenthesis);
    CheckToken(sqltNumber);
    definition.SetSize(IntegerOrConvertError(INT32_MIN, INT32_MAX));
    NextToken();
    ExpectToken(sqltRightParenthesis);
    if (FLastTokenType == sqltCollate) {
      NextToken();
      CheckToken(sqltIdentifier);
      definition.SetStringParam(LastTokenString());
      NextToken();
    }
    break;
  case sqlTime:
    if (FLastTokenType == sqltLeftParenthesis) {
      NextToken();
      CheckToken(sqltNumber);
      int64_t value;
      // A number that is no 32-bit integer is refused here, while the number helper would replace
      // it with its fallback.
      if (!NumberAsInt(value, INT32_MIN, INT32_MAX)) RaiseUnexpectedToken(sqltNumber);
      definition.SetPrecision(static_cast<int32_t>(value));
      NextToken();
      ExpectToken(sqltRightParenthesis);
    }
    break;
  case sqlAutoInc:
    // Three forms are read: a number alone, a string alone, and a string followed by a number.
    // AUTOINC('X', 5) keeps X as the string parameter and 5 as the precision; AUTOINC('X') leaves
    // the precision at 1.
    definition.SetPrecision(1);
    if (FLastTokenType == sqltLeftParenthesis) {
      NextToken();
      if (FLastTokenType == sqltString) {
        definition.SetStringParam(LastTokenString());
        NextToken();
        if (FLastTokenType == sqltComma) {
          NextToken();
          definition.SetPrecision(number(1));
        }
      } else {
        definition.SetPrecision(number(1));
      }
      ExpectToken(sqltRightParenthesis);
    }
    // NOT NULL is accepted here but changes nothing, since the flag of this type is set below from
    // UNIQUE alone.
    if (FLastTokenType == sqltNot) {
      NextToken();
      ExpectToken(sqltNull);
    }
    break;
  case sqlLink:
  case sqlRelation:
    ExpectToken(sqltLeftParenthesis);
    if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
    definition.SetStringParam(LastTokenString());
    NextToken();
    ExpectToken(sqltRightParenthesis);
    break;
  case sqlEnum: {
    ExpectToken(sqltLeftParenthesis);
    std::vector<std::string> names;
    while (IsIdentifierOrReference()) {
      // The names are kept as one comma text: a name is not empty and holds neither
      // separator nor quote.
      const std::string name = LastTokenString();
      if (name.empty()) RaiseUnexpectedToken(sqltIdentifier);
      const size_t bad = name.find_first_of(",\"");
      if (bad != std::string::npos) RaiseAt(45, FLastTokenPos, name.substr(bad, 1));
      names.push_back(name);
      NextToken();
      // The comma is optional, so (A, B) and (A B) give the same two names. The loop ends at the
      // first token that is no name, and the closing parenthesis is then required.
      if (FLastTokenType == sqltComma) NextToken();
    }
    ExpectToken(sqltRightParenthesis);
    definition.SetStringParam(JoinCommaText(names));
    break;
  }
  default:
    break;
  }
  // For this type MayBeNull does not come from NOT NULL: it is true when UNIQUE follows the type
  // and false otherwise. Code that reads the flag has to look at the type first.
  if (type == sqlAutoInc) {
    definition.SetMayBeNull(FLastTokenType == sqltUnique);
    if (FLastTokenType == sqltUnique) NextToken();
  } else {
    definition.SetMayBeNull(true);
    if (FLastTokenType == sqltNot) {
      NextToken();
      ExpectToken(sqltNull);
      definition.SetMayBeNull(false);
    }
  }
}

// Needs at least one name and adds to the end of names without clearing it. Quoted strings are
// refused.
void TSqlParser::ParseNameList(std::vector<std::string>& names) {
  ExpectToken(sqltLeftParenthesis);
  for (;;) {
    if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
    names.push_back(LastTokenString());
    NextToken();
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  ExpectToken(sqltRightParenthesis);
}

// The current token must be PRIMARY, UNIQUE or FOREIGN, which the callers have tested; anything
// that is not one of the first two is taken for FOREIGN and skipped unseen. An empty name stands
// for a constraint without CONSTRAINT.
std::unique_ptr<TQvlNamedDef> TSqlParser::ParseKeyConstraint(const std::string& name) {
  if (FLastTokenType == sqltPrimary || FLastTokenType == sqltUnique) {
    const bool primary = FLastTokenType == sqltPrimary;
    NextToken();
    if (primary) ExpectToken(sqltKey);
    std::vector<std::string> columns;
    ParseNameList(columns);
    auto key = std::make_unique<TQvlCandidateKeyDef>(name, primary, "");
    for (const std::string& column : columns)
      key->AddColumnName(column);
    return key;
  }
  // FOREIGN KEY (names) REFERENCES parent [(names)] {ON DELETE|UPDATE action}
  NextToken();
  ExpectToken(sqltKey);
  std::vector<std::string> columns;
  ParseNameList(columns);
  ExpectToken(sqltReferences);
  if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
  // Both actions start as traNone, so a key without ON clauses behaves as if NO ACTION had been
  // written. The parent column list may be left out, in which case no parent columns are added
  // here.
  auto key = std::make_unique<TQvlForeignKeyDef>(name, "", LastTokenString(), "", traNone, traNone);
  NextToken();
  for (const std::string& column : columns)
    key->AddColumnName(column);
  if (FLastTokenType == sqltLeftParenthesis) {
    std::vector<std::string> parents;
    ParseNameList(parents);
    for (const std::string& column : parents)
      key->AddParentColumnName(column);
  }
  while (FLastTokenType == sqltOn) {
    NextToken();
    // Kept because the tokens of the action overwrite the current one before the action is stored.
    // The clauses may come in either order, and a repeated one replaces the earlier action.
    const TSqlTokenType which = FLastTokenType;
    if (which != sqltDelete && which != sqltUpdate) RaiseUnexpectedToken(sqltDelete);
    NextToken();
    TQvlReferentialAction action;
    switch (FLastTokenType) {
    case sqltCascade:
      action = traCascade;
      NextToken();
      break;
    case sqltNo:
      NextToken();
      ExpectToken(sqltAction);
      action = traNone;
      break;
    case sqltSet:
      NextToken();
      // Neither branch consumes its token; the NextToken after the chain moves past NULL or
      // DEFAULT for both.
      if (FLastTokenType == sqltNull)
        action = traSetNull;
      else if (FLastTokenType == sqltDefault)
        action = traSetDefault;
      else
        RaiseUnexpectedToken(sqltDefault);
      NextToken();
      break;
    default:
      RaiseUnexpectedToken(sqltCascade);
    }
    if (which == sqltDelete)
      key->SetDeleteAction(action);
    else
      key->SetUpdateAction(action);
  }
  return key;
}

template <class TCommand>
void TSqlParser::ParseConstraint(TCommand& command, const std::string& name) {
  // The caller must have made sure that a constraint keyword is the current token, because
  // whatever is neither CHECK nor FOREIGN goes on as a candidate key.
  if (FLastTokenType == sqltCheck) {
    NextToken();
    ExpectToken(sqltLeftParenthesis);
    auto check = std::make_unique<TQvlSqlCheckConstraint>(FCatalog, name);
    check->SetSearchCondition(ParseSearchCondition());
    ExpectToken(sqltRightParenthesis);
    command.AddCheck(std::move(check));
  } else if (FLastTokenType == sqltForeign) {
    command.AddForeignKey(ParseKeyConstraint(name));
  } else {
    command.AddCandidateKey(ParseKeyConstraint(name));
  }
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseCreateTable() {
  NextToken();
  auto command = std::make_unique<TQvlSqlCreateTableCommand>(FCatalog);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  ParseTableOptions(*command);
  ExpectToken(sqltLeftParenthesis);
  // An empty pair of parentheses is a valid table without columns. It is handled apart because the
  // loop below insists on one element at least.
  if (FLastTokenType == sqltRightParenthesis) {
    NextToken();
    return command;
  }
  for (;;) {
    // A name starts a column, a keyword starts a constraint; the two may be mixed in any order.
    if (IsIdentifierOrReference()) {
      command->AddColumnDefinition(ParseColumnDefinition());
    } else {
      std::string name;
      const bool named = FLastTokenType == sqltConstraint;
      if (named) {
        NextToken();
        if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
        name = LastTokenString();
        NextToken();
      }
      // After CONSTRAINT and its name only a constraint can follow, so the message asks for
      // PRIMARY. Without them a column would also have been possible, so it asks for an
      // identifier.
      if (FLastTokenType != sqltCheck && FLastTokenType != sqltForeign &&
          FLastTokenType != sqltPrimary && FLastTokenType != sqltUnique)
        RaiseUnexpectedToken(named ? sqltPrimary : sqltIdentifier);
      ParseConstraint(*command, name);
    }
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  ExpectToken(sqltRightParenthesis);
  return command;
}

// Column changes reach the command as an old name and a definition. ADD passes an empty name, DROP
// a null definition, MODIFY the name together with its new definition, and RENAME the old name
// with a definition that holds just the new name and the type sqlNone. Whoever reads the
// alterations tells the four apart by these patterns.
std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseAlterTable() {
  NextToken();
  CheckToken(sqltTable);
  NextToken();
  auto command = std::make_unique<TQvlSqlAlterTableCommand>(FCatalog);
  // Any token but the end is taken as the table name, so a word that is otherwise a keyword works
  // here too.
  if (FLastTokenType == sqltEndOfStatement) RaiseUnexpectedToken(sqltIdentifier);
  command->SetTableName(LastTokenString());
  NextToken();
  ParseTableOptions(*command);
  for (;;) {
    switch (FLastTokenType) {
    case sqltAdd: {
      NextToken();
      std::string name;
      const bool named = FLastTokenType == sqltConstraint;
      if (named) {
        NextToken();
        if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
        name = LastTokenString();
        NextToken();
      }
      if (FLastTokenType == sqltColumn) NextToken();
      if (FLastTokenType == sqltCheck || FLastTokenType == sqltForeign ||
          FLastTokenType == sqltPrimary || FLastTokenType == sqltUnique)
        ParseConstraint(*command, name);
      else if (!named && IsIdentifierOrReference())
        command->AddColumnAlteration("", ParseColumnDefinition());
      else
        RaiseUnexpectedToken(sqltIdentifier);
      break;
    }
    case sqltDrop:
      NextToken();
      if (FLastTokenType == sqltConstraint) {
        NextToken();
        if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
        command->AddConstraintNameToDelete(LastTokenString());
        NextToken();
      } else {
        if (FLastTokenType == sqltColumn) NextToken();
        command->AddColumnAlteration(CheckName(), nullptr);
      }
      break;
    case sqltModify: {
      NextToken();
      if (FLastTokenType == sqltColumn) NextToken();
      auto definition = ParseColumnDefinition();
      // The name is copied in a statement of its own because the definition is moved away in the
      // same call that needs it.
      std::string name = definition->ColumnName();
      command->AddColumnAlteration(std::move(name), std::move(definition));
      break;
    }
    case sqltRename: {
      NextToken();
      if (FLastTokenType == sqltColumn) NextToken();
      // Read before the call below, since the order in which arguments are evaluated is not fixed
      // and TO has to be consumed between the two names.
      std::string oldName = CheckName();
      ExpectToken(sqltTo);
      command->AddColumnAlteration(std::move(oldName),
                                   std::make_unique<TQvlSqlColumnDefinition>(CheckName(), sqlNone));
      break;
    }
    // The list has no closing token: it ends at the first token that starts no alteration, and
    // ParseStatement then checks that the statement really ends there. Commas between the
    // alterations are optional.
    default:
      return command;
    }
    if (FLastTokenType == sqltComma) NextToken();
  }
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseCreateIndex(bool unique) {
  NextToken();
  auto command = std::make_unique<TQvlSqlCreateIndexCommand>(FCatalog);
  command->SetUnique(unique);
  command->SetIndexName(ExpectName(sqltReference));
  ExpectToken(sqltOn);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  ExpectToken(sqltLeftParenthesis);
  // Ends at the first token that is no name, where the closing parenthesis is required.
  // ParseSortItem also reads a qualifier and DESC or ASC, so each index column has its own
  // direction.
  while (IsName()) {
    command->AddSortSpecification(ParseSortItem());
    if (FLastTokenType == sqltComma) NextToken();
  }
  ExpectToken(sqltRightParenthesis);
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseCreateFulltextIndex() {
  NextToken();
  auto command = std::make_unique<TQvlSqlCreateFulltextIndexCommand>(FCatalog);
  command->SetIndexName(ExpectName(sqltReference));
  ExpectToken(sqltOn);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  ExpectToken(sqltLeftParenthesis);
  for (;;) {
    CheckToken(sqltIdentifier);
    command->AddFieldName(LastTokenString());
    NextToken();
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  ExpectToken(sqltRightParenthesis);
  ExpectToken(sqltDictionary);
  CheckToken(sqltIdentifier);
  command->SetDictionaryName(LastTokenString());
  NextToken();
  // CREATE, UPDATE and the separators are each optional, but they are recognised only in this
  // order.
  if (FLastTokenType == sqltCreate) {
    command->SetCreateDictionary(true);
    NextToken();
  }
  if (FLastTokenType == sqltUpdate) {
    command->SetUpdateDictionary(true);
    NextToken();
  }
  // "separators" has no token kind of its own, so it arrives as an ordinary identifier and is
  // recognised by its text. It can therefore still serve as a name elsewhere.
  if (FLastTokenType == sqltIdentifier &&
      DefaultCompareText(LastTokenString(), "separators") == 0) {
    NextToken();
    CheckToken(sqltString);
    command->SetSeparators(LastTokenString());
    NextToken();
  }
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseUpdateIndex(bool fullText) {
  NextToken();
  auto command = std::make_unique<TQvlSqlUpdateIndexCommand>(FCatalog);
  command->SetIsFulltext(fullText);
  command->SetTableName(ParseTableNameOf(sqltIdentifier));
  ExpectToken(sqltDot);
  // The asterisk is stored as the index name itself, so the command has to treat "*" apart from a
  // real name.
  if (FLastTokenType == sqltAsterisk) {
    command->SetIndexName("*");
    NextToken();
  } else {
    command->SetIndexName(ExpectName(sqltReference));
  }
  return command;
}

std::unique_ptr<TQvlSqlCommand> TSqlParser::ParseDrop() {
  NextToken();
  auto command = std::make_unique<TQvlSqlDropCommand>(FCatalog);
  if (FLastTokenType == sqltTable) {
    NextToken();
    command->SetTableName(ParseTableNameOf(sqltIdentifier));
  } else if (FLastTokenType == sqltIndex || FLastTokenType == sqltFulltextIndex) {
    NextToken();
    command->SetTableName(ParseTableNameOf(sqltIdentifier));
    ExpectToken(sqltDot);
    command->SetIndexName(ExpectName(sqltReference));
  } else {
    RaiseUnexpectedToken(sqltTable);
  }
  return command;
}

// ---- queries ---------------------------------------------------------------------------

std::unique_ptr<TQvlSqlQuery> TSqlParser::ParseQuery() {
  // The forms nest by binding strength: query, table expression (UNION, EXCEPT), table term
  // (INTERSECT), primitive. ORDER BY is read at the outermost level, so in A UNION B ORDER BY 1 it
  // sorts the whole union. Parentheses around a table expression go straight to
  // ParseTableExpression and cannot hold an ORDER BY.
  TNesting nesting(*this);
  auto query = std::make_unique<TQvlSqlQuery>(FCatalog, ParseTableExpression(), nullptr);
  if (FLastTokenType == sqltOrder) {
    NextToken();
    ExpectToken(sqltBy);
    for (;;) {
      query->SortOrder().Add(ParseSortItem());
      if (FLastTokenType != sqltComma) break;
      NextToken();
    }
  }
  return query;
}

template <class TLevel> void TSqlParser::ParseSetOptions(TLevel& level) {
  if (FLastTokenType == sqltAll) {
    level.SetWithDuplicates(true);
    NextToken();
  }
  if (FLastTokenType == sqltCorresponding) {
    NextToken();
    // An empty list: CORRESPONDING alone matches the columns by name.
    std::vector<std::string>& fields = level.AddCorrespondingFields();
    if (FLastTokenType == sqltBy) {
      NextToken();
      ExpectToken(sqltLeftParenthesis);
      for (;;) {
        std::string name = CheckName();
        // Only the part after the dot is kept, so T.NAME and NAME name the same field in the list.
        if (FLastTokenType == sqltDot) {
          NextToken();
          name = LastTokenString();
          NextToken();
        }
        fields.push_back(name);
        if (FLastTokenType != sqltComma) break;
        NextToken();
      }
      ExpectToken(sqltRightParenthesis);
    }
  }
}

std::unique_ptr<TQvlSqlTableExpression> TSqlParser::ParseTableExpression() {
  TNesting nesting(*this);
  // Reading a whole term first makes INTERSECT bind tighter: A UNION B INTERSECT C holds A on one
  // side and B INTERSECT C on the other. The right side is read by recursion, so a chain adds
  // nesting levels with its length and is limited like parentheses.
  auto level = std::make_unique<TQvlSqlTableExpression>(ParseTableTerm());
  if (FLastTokenType == sqltUnion || FLastTokenType == sqltExcept) {
    level->SetIsUnion(FLastTokenType == sqltUnion);
    NextToken();
    ParseSetOptions(*level);
    level->SetTableExpression(ParseTableExpression());
  }
  return level;
}

std::unique_ptr<TQvlSqlTableTerm> TSqlParser::ParseTableTerm() {
  TNesting nesting(*this);
  auto term = std::make_unique<TQvlSqlTableTerm>(ParseTablePrimitive());
  if (FLastTokenType == sqltIntersect) {
    NextToken();
    ParseSetOptions(*term);
    term->SetTableTerm(ParseTableTerm());
  }
  return term;
}

std::unique_ptr<TQvlSqlTablePrimitive> TSqlParser::ParseTablePrimitive() {
  switch (FLastTokenType) {
  case sqltLeftParenthesis: {
    NextToken();
    auto primitive = std::make_unique<TQvlSqlTableSimplePrimitive>(ParseTableExpression());
    ExpectToken(sqltRightParenthesis);
    return primitive;
  }
  case sqltTable: {
    NextToken();
    if (FLastTokenType == sqltEndOfStatement) RaiseUnexpectedToken(sqltIdentifier);
    auto primitive = std::make_unique<TQvlSqlTableSimplePrimitive>(LastTokenString());
    NextToken();
    return primitive;
  }
  case sqltSelect:
    return ParseSelectBlock();
  default:
    RaiseUnexpectedToken(sqltSelect);
  }
}

std::string TSqlParser::ParseLabel() {
  // Joins dotted parts into one text, so a label written A.B becomes the single label "A.B". Table
  // aliases are read the same way.
  std::string label = CheckName();
  while (FLastTokenType == sqltDot) {
    NextToken();
    if (!IsName()) RaiseUnexpectedToken(sqltIdentifier);
    label += "." + LastTokenString();
    NextToken();
  }
  return label;
}

std::unique_ptr<TQvlSqlSelectExpression> TSqlParser::ParseSelectBlock() {
  ExpectToken(sqltSelect);
  auto select = std::make_unique<TQvlSqlSelectExpression>(FCatalog);
  if (FLastTokenType == sqltTop) {
    NextToken();
    int64_t count;
    // The count is tested only for fitting 32 bits. TOP has to come before DISTINCT, because each
    // is looked for once, in this order.
    if (!NumberAsInt(count, INT32_MIN, INT32_MAX)) RaiseSyntaxError();
    select->SetTopCount(static_cast<int32_t>(count));
    NextToken();
  }
  if (FLastTokenType == sqltDistinct) {
    select->SetIsDistinct(true);
    NextToken();
  }
  if (FLastTokenType == sqltAsterisk) {
    // An empty table name stands for the plain asterisk, while T.* below gives the name T. After a
    // plain asterisk the list is over: a comma would fail at the FROM that is required next.
    select->AddSelectElement(std::make_unique<TQvlSqlSelectElement>(std::string()));
    NextToken();
  } else {
    for (;;) {
      std::unique_ptr<TQvlSqlSelectElement> element;
      if (IsIdentifierOrReference()) {
        // T.* : the position is given back when the three tokens do not follow.
        const TState state = SaveState();
        const std::string table = LastTokenString();
        NextToken();
        if (FLastTokenType == sqltDot) {
          NextToken();
          if (FLastTokenType == sqltAsterisk) {
            NextToken();
            element = std::make_unique<TQvlSqlSelectElement>(table);
          }
        }
        if (!element) RestoreState(state);
      }
      std::string label;
      if (!element) {
        element = std::make_unique<TQvlSqlSelectElement>(ParseExpression());
        if (FLastTokenType == sqltAs) {
          NextToken();
          label = ParseLabel();
        } else if (IsIdentifierOrReference()) {
          label = ParseLabel();
        }
      }
      // The address is taken before the element is moved into the select, which owns it
      // afterwards; the label is then tied to the element through this address. An element without
      // a label passes an empty one.
      const TQvlSqlSelectElement* added = element.get();
      select->AddSelectElement(std::move(element));
      select->AddLabelForSelectElement(label, added);
      if (FLastTokenType != sqltComma) break;
      NextToken();
    }
  }
  ExpectToken(sqltFrom);
  for (;;) {
    select->TableReferenceList().Add(ParseTableReference());
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  select->SetSearchCondition(ParseOptionalCondition(sqltWhere));
  if (FLastTokenType == sqltGroup) {
    NextToken();
    ExpectToken(sqltBy);
    for (;;) {
      select->AddGroupByExpression(ParseExpression());
      if (FLastTokenType != sqltComma) break;
      NextToken();
    }
  }
  // Looked for whether or not GROUP BY was present.
  select->SetHavingCondition(ParseOptionalCondition(sqltHaving));
  return select;
}

std::unique_ptr<TQvlSqlTableReference> TSqlParser::ParseTableReference() {
  TNesting nesting(*this);
  // Taken after nesting has counted this reference, so it is the level to return to once the joins
  // below have added theirs.
  const int32_t depth = FDepth;
  std::unique_ptr<TQvlSqlTableReference> reference;
  if (FLastTokenType == sqltLeftParenthesis) {
    NextToken();
    reference = ParseTableReference();
    ExpectToken(sqltRightParenthesis);
  } else {
    const std::string name = ExpectName(sqltIdentifier);
    reference = std::make_unique<TQvlSqlTableReference>(name);
    if (FLastTokenType == sqltAs) NextToken();
    if (IsName()) reference->SetTableAlias(ParseLabel());
  }
  // Each join nests the reference one level deeper.
  struct TRestore {
    TSqlParser& Parser;
    int32_t Depth;
    // Takes back the levels added by the loop on every way out, including a raise after the
    // increment. It must be declared after nesting: locals are destroyed in reverse order, so the
    // depth is put right before nesting is destroyed.
    ~TRestore() { Parser.FDepth = Depth; }
  } restore{*this, depth};
  for (;;) {
    TQvlJoinType type;
    switch (FLastTokenType) {
    case sqltCross:
      type = tjtCrossJoin;
      break;
    case sqltJoin:
    case sqltInner:
      type = tjtInnerJoin;
      break;
    case sqltLeft:
      type = tjtLeftOuterJoin;
      break;
    case sqltRight:
      type = tjtRightOuterJoin;
      break;
    case sqltFull:
      type = tjtFullOuterJoin;
      break;
    default:
      return reference;
    }
    if (FLastTokenType != sqltJoin) {
      NextToken();
      // OUTER is optional and accepted only after LEFT, RIGHT and FULL. INNER or CROSS must be
      // followed directly by JOIN.
      if (type != tjtCrossJoin && type != tjtInnerJoin && FLastTokenType == sqltOuter) NextToken();
      CheckToken(sqltJoin);
    }
    NextToken();
    if (++FDepth > QvlSqlMaxNesting) {
      FNestingExceeded = true;
      RaiseAt(187, FLastTokenPos, "nesting deeper than " + IntText(QvlSqlMaxNesting) + " levels");
    }
    // The right side reads its own joins until it meets a token that starts none, usually ON. A
    // JOIN B ON x JOIN C ON y becomes (A JOIN B) JOIN C, since ON ends the inner call after B. A
    // JOIN B JOIN C ON y ON x becomes A JOIN (B JOIN C), because the inner call goes on past B.
    auto right = ParseTableReference();
    auto joined =
        std::make_unique<TQvlSqlTableReference>(std::move(reference), std::move(right), type);
    // A cross join has no ON, so its right side also takes the joins that follow: A CROSS JOIN B
    // JOIN C ON y pairs A with the join of B and C.
    if (type != tjtCrossJoin) {
      ExpectToken(sqltOn);
      auto condition = ParseSearchCondition();
      // The join condition is optimized here, before it is handed over. WHERE and HAVING
      // conditions are stored as they were parsed.
      condition->Optimize();
      joined->SetJoinCondition(std::move(condition));
    }
    reference = std::move(joined);
  }
}

std::unique_ptr<TQvlSqlSortSpecification> TSqlParser::ParseSortItem() {
  // Any token but the end is taken as the item, which lets ORDER BY use column numbers as well as
  // names: 2 DESC gives the name "2" with asc false.
  if (FLastTokenType == sqltEndOfStatement) RaiseUnexpectedToken(sqltIdentifier);
  std::string name = LastTokenString();
  NextToken();
  if (FLastTokenType == sqltDot) {
    NextToken();
    if (FLastTokenType == sqltEndOfStatement) RaiseUnexpectedToken(sqltIdentifier);
    name += "." + LastTokenString();
    NextToken();
  }
  bool asc = true;
  if (FLastTokenType == sqltDesc) {
    asc = false;
    NextToken();
  }
  if (FLastTokenType == sqltAsc) NextToken();
  return std::make_unique<TQvlSqlSortSpecification>(name, asc);
}

// ---- search conditions -----------------------------------------------------------------

std::unique_ptr<TQvlSearchCondition> TSqlParser::ParseOptionalCondition(TSqlTokenType keyword) {
  // Returns null when the keyword is absent, which the callers store as "no condition". The
  // keyword is a parameter so that OR can be handled like WHERE and HAVING.
  if (FLastTokenType != keyword) return nullptr;
  NextToken();
  return ParseSearchCondition();
}

std::unique_ptr<TQvlSearchCondition> TSqlParser::ParseSearchCondition() {
  TNesting nesting(*this);
  // The term is read in a statement of its own because it must be consumed before OR is looked
  // for. AND is handled one level down and so binds tighter; A OR B OR C is held as A with the
  // rest B OR C, and the last condition has a null rest.
  auto term = ParseBooleanTerm();
  return std::make_unique<TQvlSearchCondition>(std::move(term), ParseOptionalCondition(sqltOr));
}

std::unique_ptr<TQvlBooleanTerm> TSqlParser::ParseBooleanTerm() {
  TNesting nesting(*this);
  auto factor = ParseBooleanFactor();
  std::unique_ptr<TQvlBooleanTerm> rest;
  if (FLastTokenType == sqltAnd) {
    NextToken();
    rest = ParseBooleanTerm();
  }
  return std::make_unique<TQvlBooleanTerm>(std::move(factor), std::move(rest));
}

std::unique_ptr<TQvlBooleanFactor> TSqlParser::ParseBooleanFactor() {
  bool isNot = false;
  if (FLastTokenType == sqltNot) {
    isNot = true;
    NextToken();
  }
  // "(" may open a condition, as in (A = 1 OR B = 2), or an expression, as in (A + 1) * 2 > B. The
  // condition is tried first; in the second example it fails at ")" where a comparison is
  // expected, and the text is read again as a predicate.
  if (FLastTokenType == sqltLeftParenthesis && FFailedConditionAt.count(FLastTokenPos) == 0) {
    // "(" condition ")", or else a predicate whose expression begins with "(".
    const TState state = SaveState();
    try {
      NextToken();
      auto condition = ParseSearchCondition();
      ExpectToken(sqltRightParenthesis);
      return std::make_unique<TQvlBooleanFactor>(std::move(condition), isNot);
    } catch (const Exception&) {
      // Once the nesting limit is passed, another reading would not help and could hide the real
      // error behind a different one.
      if (FNestingExceeded) throw;
      // Remembers that no condition starts at this parenthesis. When an enclosing attempt fails
      // too, the same text is read again, and with conditions nested in CASE or sub-queries the
      // work could otherwise double at each level.
      FFailedConditionAt.insert(state.LastTokenPos);
      RestoreState(state);
    }
  }
  if (FLastTokenType == sqltContains) return ParseFullTextPredicate(isNot);
  if (FLastTokenType == sqltExists) {
    NextToken();
    ExpectToken(sqltLeftParenthesis);
    // EXISTS has no left side, so the left expression of the comparison is not set.
    auto comparison = std::make_unique<TQvlSqlSubQueryComparison>();
    comparison->SetComparisonOperator(tcoExists);
    comparison->SetIsNot(isNot);
    comparison->SetSubQuery(ParseQuery());
    ExpectToken(sqltRightParenthesis);
    return comparison;
  }
  return ParsePredicate(isNot);
}

std::unique_ptr<TQvlBooleanFactor> TSqlParser::ParsePredicate(bool isNot) {
  auto left = ParseExpression();
  // A NOT in front of the predicate and one inside it cancel out: for NOT A NOT LIKE B, isNot
  // arrives true and is turned to false here.
  if (FLastTokenType == sqltNot) {
    isNot = !isNot;
    NextToken();
  }
  TQvlComparisonOperator op;
  if (IsComparison(FLastTokenType, op)) {
    NextToken();
    // SOME and ANY are the same; only ALL is recorded. The flag has to be read from the current
    // token before NextToken moves on.
    if (FLastTokenType == sqltAll || FLastTokenType == sqltAny || FLastTokenType == sqltSome) {
      auto comparison = std::make_unique<TQvlSqlSubQueryComparison>();
      comparison->SetIsAll(FLastTokenType == sqltAll);
      comparison->SetComparisonOperator(op);
      comparison->SetIsNot(isNot);
      comparison->SetExpressionLeft(std::move(left));
      NextToken();
      ExpectToken(sqltLeftParenthesis);
      comparison->SetSubQuery(ParseQuery());
      ExpectToken(sqltRightParenthesis);
      return comparison;
    }
    auto predicate = std::make_unique<TQvlBooleanFactor>();
    predicate->SetComparisonOperator(op);
    predicate->SetIsNot(isNot);
    predicate->SetExpressionLeft(std::move(left));
    predicate->SetExpressionRight(ParseExpression());
    if (op == tcoLike && FLastTokenType == sqltEscape) {
      NextToken();
      CheckToken(sqltString);
      // The length is counted in UTF-16 units, so the escape must be a single unit; an empty
      // string and a character made of a surrogate pair are both refused.
      if (FLastTokenString.size() != 1) RaiseSyntaxError();
      predicate->SetLikeEscapeChar(FLastTokenString[0]);
      NextToken();
    }
    return predicate;
  }
  switch (FLastTokenType) {
  case sqltBetween: {
    NextToken();
    auto predicate = std::make_unique<TQvlBooleanFactor>();
    predicate->SetComparisonOperator(tcoBetween);
    predicate->SetIsNot(isNot);
    predicate->SetExpressionLeft(std::move(left));
    // The lower bound goes to ExpressionRightEx and the upper one to ExpressionRight. For A
    // BETWEEN 1 AND 5 AND B = 2 these are 1 and 5: an expression stops before AND, the first AND
    // is consumed here, and the second is left to ParseBooleanTerm.
    predicate->SetExpressionRightEx(ParseExpression());
    ExpectToken(sqltAnd);
    predicate->SetExpressionRight(ParseExpression());
    return predicate;
  }
  case sqltIn: {
    NextToken();
    ExpectToken(sqltLeftParenthesis);
    // SELECT directly after the parenthesis makes it a sub-query; anything else must be a list of
    // at least one expression.
    if (FLastTokenType == sqltSelect) {
      auto comparison = std::make_unique<TQvlSqlSubQueryComparison>();
      comparison->SetComparisonOperator(tcoIn);
      comparison->SetIsNot(isNot);
      comparison->SetExpressionLeft(std::move(left));
      comparison->SetSubQuery(ParseQuery());
      ExpectToken(sqltRightParenthesis);
      return comparison;
    }
    auto set = std::make_unique<TQvlSqlValueSet>();
    for (;;) {
      set->AddExpression(ParseExpression());
      if (FLastTokenType != sqltComma) break;
      NextToken();
    }
    ExpectToken(sqltRightParenthesis);
    auto predicate = std::make_unique<TQvlBooleanFactor>();
    predicate->SetComparisonOperator(tcoIn);
    predicate->SetIsNot(isNot);
    predicate->SetExpressionLeft(std::move(left));
    predicate->SetValueSet(std::move(set));
    return predicate;
  }
  case sqltIs: {
    NextToken();
    // NOT after IS chooses another operator and leaves isNot alone, so NOT A IS NOT NULL carries
    // both tcoIsNotNull and isNot.
    TQvlComparisonOperator isOp = tcoIsNull;
    if (FLastTokenType == sqltNot) {
      isOp = tcoIsNotNull;
      NextToken();
    }
    ExpectToken(sqltNull);
    auto predicate = std::make_unique<TQvlBooleanFactor>();
    predicate->SetComparisonOperator(isOp);
    predicate->SetIsNot(isNot);
    predicate->SetExpressionLeft(std::move(left));
    return predicate;
  }
  default:
    RaiseUnexpectedToken(sqltEqual);
  }
}

std::unique_ptr<TQvlBooleanFactor> TSqlParser::ParseFullTextPredicate(bool isNot) {
  NextToken();
  ExpectToken(sqltLeftParenthesis);
  // Only the first token is tested; the search text is then read as a whole expression, so a
  // string or parameter may be followed by further operands.
  if (FLastTokenType != sqltString && FLastTokenType != sqltParameter)
    RaiseUnexpectedToken(sqltString);
  auto predicate = std::make_unique<TQvlSqlFulltextPredicate>();
  predicate->SetIsNot(isNot);
  predicate->SetExpressionLeft(ParseExpression());
  ExpectToken(sqltIn);
  for (;;) {
    // A search column is stored as table and column, with an empty text where either is open: *
    // gives two empty texts, T.* gives T and empty, T.C gives T and C, and C alone gives empty and
    // C.
    if (FLastTokenType == sqltAsterisk) {
      predicate->AddSearchColumn("", "");
      NextToken();
    } else {
      if (!IsIdentifierOrReference()) RaiseUnexpectedToken(sqltIdentifier);
      const std::string first = LastTokenString();
      NextToken();
      if (FLastTokenType == sqltDot) {
        NextToken();
        if (FLastTokenType == sqltAsterisk) {
          predicate->AddSearchColumn(first, "");
          NextToken();
        } else {
          predicate->AddSearchColumn(first, CheckName());
        }
      } else {
        predicate->AddSearchColumn("", first);
      }
    }
    if (FLastTokenType != sqltComma) break;
    NextToken();
  }
  ExpectToken(sqltRightParenthesis);
  return predicate;
}

// ---- scalar expressions ----------------------------------------------------------------

std::unique_ptr<TQvlExpression> TSqlParser::ParseExpression() {
  TNesting nesting(*this);
  auto expression = std::make_unique<TQvlExpression>(ParseTerm());
  if (FLastTokenType == sqltPlus || FLastTokenType == sqltMinus) {
    const bool minus = FLastTokenType == sqltMinus;
    NextToken();
    // The recursion takes in everything to the right, which is why a minus needs the correction
    // below. For 10 - 4 - 3 the rest arrives as 4 - 3, is turned into 4 + 3, and 10 - 7 gives 3.
    // Without it the result would be 10 - 1 = 9.
    auto rest = ParseExpression();
    // a - b + c is stored as a - (b - c): the rest's own first operator is inverted.
    if (minus) rest->InvertOperation();
    expression->SetBinaryOperator(minus ? dboMinus : dboPlus);
    expression->SetExpression(std::move(rest));
  }
  return expression;
}

std::unique_ptr<TQvlTerm> TSqlParser::ParseTerm() {
  TNesting nesting(*this);
  // Multiplicative operators are read here, one level below + and -, so 2 + 3 * 4 adds 2 to the
  // term 3 * 4. With no such operator following, the term is returned holding its factor alone.
  auto term = std::make_unique<TQvlTerm>(ParseFactor());
  TQvlDataBinaryOperator op;
  switch (FLastTokenType) {
  case sqltAsterisk:
    op = dboMultiply;
    break;
  case sqltDivisor:
    op = dboDivide;
    break;
  case sqltDiv:
    op = dboDiv;
    break;
  case sqltMod:
    op = dboMod;
    break;
  default:
    return term;
  }
  NextToken();
  term->SetOp(op);
  term->SetTerm(ParseTerm());
  return term;
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseFactor() {
  // At most one sign is read, and it belongs to the factor, not to the whole term: -A * B is (-A)
  // * B. A second sign reaches ParseOperand, which refuses it.
  TSqlFactorSign sign = sfsNone;
  if (FLastTokenType == sqltMinus) {
    sign = sfsMinus;
    NextToken();
  } else if (FLastTokenType == sqltPlus) {
    sign = sfsPlus;
    NextToken();
  }
  auto operand = ParseOperand();
  operand->SetSign(sign);
  return operand;
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseOperand() {
  switch (FLastTokenType) {
  case sqltCase:
    return ParseCase();
  case sqltLeftParenthesis: {
    TNesting nesting(*this);
    NextToken();
    auto expression = ParseExpression();
    ExpectToken(sqltRightParenthesis);
    return TQvlSimpleFactor::CreateExpression(std::move(expression));
  }
  case sqltTrue:
  case sqltFalse: {
    auto literal = std::make_unique<TQvlSimpleFactor>();
    literal->SetLiteralValue(LastTokenString(), TQvlDataType::GetQuorvelPLDataType(qctBoolean));
    NextToken();
    return literal;
  }
  case sqltNull:
  case sqltNumber:
  case sqltString: {
    auto literal = LiteralOfToken();
    NextToken();
    return literal;
  }
  case sqltIdentifier: {
    // A plain word is tried in a fixed order: date or time literal, standard function, data
    // function, and last a column. A column whose name is also one of those words is therefore
    // reached only through a reference token, which goes straight to ParseColumn.
    const std::string word = LastTokenString();
    const TQvlSqlType sqlType = FindSqlType(word);
    // These type words introduce a literal and require a string after them, as in DATE '...'; the
    // word decides the type of the literal.
    if (sqlType == sqlTime || sqlType == sqlDate || sqlType == sqlTimeStamp) {
      NextToken();
      CheckToken(sqltString);
      auto literal = std::make_unique<TQvlSimpleFactor>();
      literal->SetLiteralValue(LastTokenString(),
                               TQvlDataType::GetQuorvelPLDataType(GetQvlColumnType(sqlType)));
      NextToken();
      return literal;
    }
    const int32_t entry = FindFunctionId(word);
    if (entry >= 0) return ParseStandardFunction(entry);
    const TQvlDataFunc* dataFunc;
    if (TQvlDataFunc::FindDataFunc(word, dataFunc)) return ParseDataFunction(dataFunc);
    return ParseColumn();
  }
  case sqltReference:
    return ParseColumn();
  case sqltParameter: {
    auto parameter = std::make_unique<TQvlSimpleFactor>();
    parameter->SetParameterName(LastTokenString());
    FReadParameter = true;
    NextToken();
    return parameter;
  }
  default:
    RaiseUnexpectedToken(sqltIdentifier);
  }
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseColumn() {
  std::string name = LastTokenString();
  NextToken();
  // Only a qualifier is reduced to its file name part. A name without a dot after it is used as it
  // stands, even if it holds a backslash or a colon.
  if (FLastTokenType == sqltDot) {
    NextToken();
    name = FileNamePart(name) + "." + CheckName();
  }
  return TQvlSimpleFactor::CreateColumnReference(name);
}

std::unique_ptr<TQvlSimpleFactor> TSqlParser::LiteralOfToken() {
  // Gives null for a token that is no literal and leaves the token current, so the caller moves
  // on. ParseOperand and ScanLiteralShape both use it, which gives a literal the same value and
  // type in either. TRUE and FALSE are not handled here; ParseOperand reads them itself.
  auto literal = std::make_unique<TQvlSimpleFactor>();
  switch (FLastTokenType) {
  case sqltNull:
    literal->SetLiteralValue(LastTokenString(), TQvlDataType::GetNullType(6));
    return literal;
  case sqltNumber: {
    std::string text = LastTokenString();
    if (FAllowLocalFormats) {
      // With local formats allowed, the user's decimal separator is turned into a point before the
      // number is read: with a comma as separator, 1,5 becomes 1.5.
      const char separator = UserFormatSettings().DecimalSeparator;
      std::replace(text.begin(), text.end(), separator, '.');
    }
    TQvlDataValue value;
    const TQvlDataType* type = nullptr;
    try {
      ParseLiteralDescription(text, value, type);
    } catch (const ESqlParser&) {
      throw;
    } catch (const EQvlEngine& e) {
      RaiseAt(e.Code(), FLastTokenPos, LastTokenString());
    }
    literal->SetLiteralValue(value, type);
    return literal;
  }
  case sqltString: {
    const std::u16string& text = FLastTokenString;
    const bool ansi = std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 256; });
    std::string exact;
    const std::string utf8 = LastTokenString();
    // A text that the ANSI code page cannot hold whole is a wide text.
    const bool narrow = ansi && Utf8ToAnsiExact(utf8, exact);
    // The length given to the type counts UTF-16 units and not the bytes of the UTF-8 text: a
    // single accented letter counts as 1 although it takes two bytes in utf8.
    literal->SetLiteralValue(
        utf8, TQvlDataType::GetApproxStringType(narrow ? qctString : qctWideString, false,
                                                static_cast<int32_t>(text.size()), "", 6));
    return literal;
  }
  default:
    return nullptr;
  }
}

bool TSqlParser::ScanLiteralShape(const std::string& text, std::string& shape,
                                  std::vector<std::unique_ptr<TQvlSimpleFactor>>& literals) {
  // Builds a text that is equal for statements that differ only in their literals, and collects
  // the literals in order. It replaces the statement text and position, so it must not be called
  // in the middle of a parse. On false, shape and literals may be partly filled and are not to be
  // used.
  shape.clear();
  literals.clear();
  SetStatementText(text);
  FStatementPos = 1;
  FParameterCount = 0;
  try {
    for (NextToken(); FLastTokenType != sqltEndOfStatement; NextToken()) {
      if (auto literal = LiteralOfToken()) {
        // One marker byte stands for any literal, so the shape does not tell 1 from 'x' or NULL;
        // their types have to be compared through literals. The marker stays unambiguous only
        // while no token kind has the value 255.
        shape += char(0xFF);
        literals.push_back(std::move(literal));
        continue;
      }
      // Every other token by its kind and its text, the text's length first.
      const auto length = static_cast<uint32_t>(FLastTokenString.size());
      shape += char(FLastTokenType);
      shape.append(reinterpret_cast<const char*>(&length), sizeof length);
      shape.append(reinterpret_cast<const char*>(FLastTokenString.data()),
                   FLastTokenString.size() * sizeof(char16_t));
    }
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseDataFunction(const TQvlDataFunc* dataFunc) {
  NextToken();
  auto function = std::make_unique<TQuorvelPlFunction>(dataFunc);
  // A function that requires no parameters is written without parentheses, and none are read for
  // it. For the others the required arguments come first, then optional ones up to the maximum;
  // one argument too many leaves a comma where the closing parenthesis is expected.
  if (dataFunc->MinParams() > 0) {
    TNesting nesting(*this);
    ExpectToken(sqltLeftParenthesis);
    for (int i = 0; i < dataFunc->MinParams(); ++i) {
      if (i > 0) ExpectToken(sqltComma);
      function->AddArgument(ParseExpression());
    }
    while (function->ArgumentCount() < dataFunc->GetMaxParams() && FLastTokenType == sqltComma) {
      NextToken();
      function->AddArgument(ParseExpression());
    }
    ExpectToken(sqltRightParenthesis);
  }
  auto operand = std::make_unique<TQvlSimpleFactor>();
  operand->SetSqlFunction(std::move(function));
  return operand;
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseStandardFunction(int32_t entry) {
  // entry is a place in the function table, not the function's id. The cases below are functions
  // whose syntax uses keywords or needs checks of its own; the default reads an ordinary argument
  // list.
  const TSqlFunctionEntry& e = FunctionEntry(entry);
  TNesting nesting(*this);
  NextToken();
  std::unique_ptr<TQvlFunction> function;
  switch (e.Id) {
  case sftExtract: {
    ExpectToken(sqltLeftParenthesis);
    CheckToken(sqltIdentifier);
    static const std::pair<const char*, TFunctionId> fields[] = {
        {"YEAR", sftExtractYear},
        {"MONTH", sftExtractMonth},
        {"DAY", sftExtractDay},
        {"WEEKDAY", sftExtractWeekDay},
        {"WEEKDAYNAME", sftExtractWeekDayName},
        {"WEEK", sftExtractWeek},
        {"HOUR", sftExtractHour},
        {"MINUTE", sftExtractMinute},
        {"SECOND", sftExtractSecond},
        {"MILLISECOND", sftExtractMillisecond}};
    const std::string word = LastTokenString();
    const auto* found = std::find_if(std::begin(fields), std::end(fields),
                                     [&](const auto& f) { return SameAscii(word, f.first); });
    if (found == std::end(fields)) RaiseUnknownIdentifier(word);
    NextToken();
    ExpectToken(sqltFrom);
    // The field word is not kept as an argument: it chooses the function, so EXTRACT(YEAR FROM D)
    // becomes sftExtractYear with D as its one argument.
    function = std::make_unique<TSqlStdFunction>(found->second);
    function->AddArgument(ParseExpression());
    ExpectToken(sqltRightParenthesis);
    break;
  }
  case sftSubString: {
    ExpectToken(sqltLeftParenthesis);
    function = std::make_unique<TSqlStdFunction>(sftSubString);
    function->AddArgument(ParseExpression());
    ExpectToken(sqltFrom);
    function->AddArgument(ParseExpression());
    // FOR is optional, so the function has two or three arguments; a missing third means that no
    // length was written.
    if (FLastTokenType == sqltFor) {
      NextToken();
      function->AddArgument(ParseExpression());
    } else if (FLastTokenType != sqltRightParenthesis) {
      RaiseUnexpectedToken(sqltFor);
    }
    ExpectToken(sqltRightParenthesis);
    break;
  }
  case sftTrim: {
    ExpectToken(sqltLeftParenthesis);
    TFunctionId id = sftTrimBoth;
    bool word = true;
    switch (FLastTokenType) {
    case sqltBoth:
      break;
    case sqltLeading:
      id = sftTrimLeading;
      break;
    case sqltTrailing:
      id = sftTrimTrailing;
      break;
    default:
      word = false;
      break;
    }
    if (word) NextToken();
    std::unique_ptr<TQvlExpression> characters, text;
    // Only a string can be the characters to trim, because a column here is already the text. The
    // expression stops before FROM, which then tells the two uses apart.
    if (FLastTokenType == sqltString) {
      auto first = ParseExpression();
      // Without BOTH, LEADING or TRAILING a string is the characters only when FROM
      // follows: TRIM('x' FROM N) and TRIM('  a  ') both read.
      if (word || FLastTokenType == sqltFrom)
        characters = std::move(first);
      else
        text = std::move(first);
    }
    // FROM is required as soon as a keyword or the characters came first: TRIM(LEADING FROM N) and
    // TRIM('x' FROM N) pass through it, while TRIM(N) goes straight to the text.
    if (!text) {
      if (word || characters) ExpectToken(sqltFrom);
      text = ParseExpression();
    }
    ExpectToken(sqltRightParenthesis);
    function = std::make_unique<TSqlStdFunction>(id);
    // The text is the first argument and the characters the second, the reverse of the written
    // order. When no characters are given, a single blank is used.
    function->AddArgument(std::move(text));
    function->AddArgument(characters ? std::move(characters)
                                     : TQvlExpression::CreateLiteral(" ", qctWideString));
    break;
  }
  case sftCast: {
    ExpectToken(sqltLeftParenthesis);
    auto argument = ParseExpression();
    ExpectToken(sqltAs);
    auto target = std::make_unique<TQvlSqlColumnDefinition>("", sqlNone);
    ParseDataType(*target);
    ExpectToken(sqltRightParenthesis);
    function = std::make_unique<TSqlCastFunction>(std::move(target));
    function->AddArgument(std::move(argument));
    break;
  }
  case sftCurrentRecordId: {
    ExpectToken(sqltLeftParenthesis);
    auto argument = ParseExpression();
    // A bare table name has the form of a column name, so it is read as an expression and then
    // tested to be nothing more than a name.
    if (!argument->IsColumnName())
      throw EParserError("Argument to CurrentRecordId must be a table name literal");
    ExpectToken(sqltRightParenthesis);
    function = std::make_unique<TSqlCurrentRecordIdFunction>();
    function->AddArgument(std::move(argument));
    break;
  }
  default: {
    function = std::make_unique<TSqlStdFunction>(e.Id);
    // A function that takes no arguments leaves a following parenthesis unread, and one that may
    // take some is also accepted without the parentheses.
    if (e.MaxArgs == 0 || FLastTokenType != sqltLeftParenthesis) break;
    NextToken();
    if (e.Id == sftCount && FLastTokenType == sqltAsterisk) {
      NextToken();
      ExpectToken(sqltRightParenthesis);
      // COUNT(*) is stored as COUNT of the literal 1. The literal is never null, so each row is
      // counted.
      TQvlDataValue one;
      const TQvlDataType* longInt = TQvlDataType::GetDataType(qctLongInt, false, 6);
      longInt->SetInteger(one, 1);
      function->AddArgument(TQvlExpression::CreateLiteral(one, longInt));
      break;
    }
    // COUNT(DISTINCT a), SUM(DISTINCT a) ...: each distinct value once.
    if (FLastTokenType == sqltDistinct && function->GetIsAggregation()) {
      // The cast is valid because this case created the function as a TSqlStdFunction a few lines
      // above. In a function that is no aggregate, DISTINCT is left for ParseExpression, which
      // refuses it.
      static_cast<TSqlStdFunction*>(function.get())->SetDistinctAggregate(true);
      NextToken();
    }
    for (;;) {
      function->AddArgument(ParseExpression());
      if (FLastTokenType == sqltComma) {
        // The maximum is tested when a comma follows. With MaxArgs 2, the comma after the second
        // argument is skipped and the error, asking for the closing parenthesis, is reported at
        // the token behind it.
        if (function->ArgumentCount() == e.MaxArgs) {
          NextToken();
          RaiseUnexpectedToken(sqltRightParenthesis);
        }
        NextToken();
        continue;
      }
      // With too few arguments even a closing parenthesis is an error, and the message then asks
      // for the comma that would continue the list.
      if (FLastTokenType != sqltRightParenthesis || function->ArgumentCount() < e.MinArgs)
        RaiseUnexpectedToken(function->ArgumentCount() < e.MinArgs ? sqltComma
                                                                   : sqltRightParenthesis);
      NextToken();
      break;
    }
    break;
  }
  }
  auto operand = std::make_unique<TQvlSimpleFactor>();
  operand->SetSqlFunction(std::move(function));
  return operand;
}

std::unique_ptr<TQvlFactor> TSqlParser::ParseCase() {
  TNesting nesting(*this);
  NextToken();
  auto operation = std::make_unique<TQvlSqlCaseOperation>();
  std::unique_ptr<TQvlExpression> caseOperand;
  // An expression before the first WHEN makes this the simple form, in which each WHEN gives a
  // value to compare; without it each WHEN holds a full condition.
  if (FLastTokenType != sqltWhen) caseOperand = ParseExpression();
  do {
    ExpectToken(sqltWhen);
    if (caseOperand) {
      // CASE a WHEN v THEN ... is CASE WHEN a = v THEN ...
      auto predicate = std::make_unique<TQvlBooleanFactor>();
      predicate->SetComparisonOperator(tcoEqual);
      // Each predicate owns its left side, so every WHEN gets a copy of its own: CASE A WHEN 1 ...
      // WHEN 2 ... holds A = 1 and A = 2 as separate conditions.
      predicate->SetExpressionLeft(caseOperand->Clone());
      predicate->SetExpressionRight(ParseExpression());
      operation->AddWhenCondition(TQvlSearchCondition::CreateSimple(std::move(predicate)));
    } else {
      operation->AddWhenCondition(ParseSearchCondition());
    }
    ExpectToken(sqltThen);
    operation->AddThenExpression(ParseExpression());
  } while (FLastTokenType == sqltWhen);
  // ELSE is added as one more THEN expression without a condition. One THEN expression more than
  // there are conditions is thus the sign that an ELSE was given.
  if (FLastTokenType == sqltElse) {
    NextToken();
    operation->AddThenExpression(ParseExpression());
  }
  ExpectToken(sqltEnd);
  return operation;
}
