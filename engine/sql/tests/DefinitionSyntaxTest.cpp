// The data-definition statements: tables with their options, columns, types and
// constraints, the column and check definitions made of them, ALTER TABLE's pairs, and
// the index and drop commands.
#include "ExpressionTestSupport.h"
#include "FakeCondition.h"
#include "QvlNumericTypes.h"
#include "QvlServices.h"
#include "QvlStringTypes.h"

#include <gtest/gtest.h>

namespace {

// Parses the text and hands the command over as its concrete type. The cast comes before release,
// so ownership passes once, to the returned pointer. EXPECT is used because ASSERT cannot stand in
// a function that returns a value; a statement of another type gives null and a recorded failure.
template <class T> std::unique_ptr<T> Statement(const std::string& text) {
  auto command = ParseStatementText(text);
  auto* typed = dynamic_cast<T*>(command.get());
  EXPECT_NE(typed, nullptr) << text;
  command.release();
  return std::unique_ptr<T>(typed);
}

// What the session's factories were asked for: conditions keep their syntax and source.
class TRecordedCalculation : public TQvlCalculation {
public:
  // The source goes to the base class and the syntax stays here, so a test can read back both just
  // as the factory received them.
  TRecordedCalculation(TQvlExpressionSyntax kind, std::string source)
      : TQvlCalculation(std::move(source)), FKind(kind) {}
  TQvlExpressionSyntax GetKind() const override { return FKind; }
  std::unique_ptr<TQvlCalculation> Clone() const override {
    return std::make_unique<TRecordedCalculation>(FKind, FSource);
  }
  // The tests read only the syntax and the source of a calculation, so preparing and calculating
  // do nothing.
  void Prepare(TQvlRltnIdx, uint32_t) override {}
  void Unprepare() override {}
  bool IsSame(const TQvlCalculation&) const override { return false; }
  void Calculate(TQvlDataValue&) override {}
  void Calculate(TQvlRltnIdx, uint8_t*, TQvlDataValue&) override {}

private:
  TQvlExpressionSyntax FKind;
};

// Creating column and check definitions needs services that can build expressions. These factories
// return recording objects, so the tests see the syntax and text that the command asked for
// without compiling either.
struct TServices : TQvlServices {
  TServices() : TQvlServices(1) {
    OnCreateCondition = [](TQvlExpressionSyntax kind, const std::string& source) {
      return std::unique_ptr<TQvlCondition>(new TFakeCondition(kind, source));
    };
    OnCreateCalculation = [](TQvlExpressionSyntax kind, const std::string& source) {
      return std::unique_ptr<TQvlCalculation>(new TRecordedCalculation(kind, source));
    };
  }
};

TEST(DefinitionSyntax, CreateTableWithColumnsKeysAndChecks) {
  auto table = Statement<TQvlSqlCreateTableCommand>(
      "CREATE TABLE T (ID AUTOINC UNIQUE, NAME VARCHAR(40) COLLATE English NOT NULL, "
      "PRICE DOUBLE PRECISION(2) DEFAULT 0, C INTEGER SET A + B, CONSTRAINT PK PRIMARY KEY (ID), "
      "CHECK (PRICE >= 0))");
  EXPECT_EQ(table->TableName(), "T");
  // No options are given, so these are the defaults: level 6, a capacity of 1,000,000 and the
  // default encryption method.
  EXPECT_EQ(table->Level(), 6);
  EXPECT_EQ(table->Capacity(), 1000000);
  EXPECT_EQ(table->EncryptionMethod(), temDefault);
  // The text is shortened to the statement's kind, without names or options.
  EXPECT_EQ(table->GetSqlText(), "CREATE TABLE...");
  ASSERT_EQ(table->ColumnCount(), 4);
  const TQvlSqlColumnDefinition* id = table->GetColumnDefinition(0);
  EXPECT_EQ(id->SqlType(), sqlAutoInc);
  EXPECT_TRUE(id->MayBeNull()); // the unique flag
  // For AUTOINC the precision carries its number: 1 when none is written, 7 for AUTOINC(7).
  EXPECT_EQ(id->Precision(), 1);
  const TQvlSqlColumnDefinition* name = table->GetColumnDefinition(1);
  EXPECT_EQ(name->Size(), 40);
  // One string parameter serves several types: the collation of a text, the items of an ENUM, the
  // expression of an AUTOINC or the table of a RELATION.
  EXPECT_EQ(name->StringParam(), "English");
  EXPECT_FALSE(name->MayBeNull());
  const TQvlSqlColumnDefinition* price = table->GetColumnDefinition(2);
  EXPECT_EQ(price->Precision(), 2);
  // DEFAULT and SET both fill the same expression; this flag tells them apart. Column 3 uses SET
  // and has it false.
  EXPECT_TRUE(price->ExpressionIsDefault());
  EXPECT_EQ(price->Expression()->SqlText(), "0");
  EXPECT_FALSE(table->GetColumnDefinition(3)->ExpressionIsDefault());

  TServices services;
  auto idDef = table->CreateColumnDef(0, services);
  EXPECT_EQ(idDef->ColumnType(), qctRecordId);
  // Masking with all three flags checks two absences as well: the record id is unique, but neither
  // nullable nor calculated.
  EXPECT_EQ(idDef->Options & (qcoNullable | qcoUniqueIdInfo | qcoCalcWhen), qcoUniqueIdInfo);
  auto nameDef = table->CreateColumnDef(1, services);
  const auto* text = dynamic_cast<const TQvlStringType*>(nameDef->DataType);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->MaxLength(), 40);
  EXPECT_EQ(text->CollationName(), "English");
  EXPECT_FALSE(nameDef->Nullable());
  auto priceDef = table->CreateColumnDef(2, services);
  EXPECT_TRUE(priceDef->Nullable());
  // The number in DOUBLE PRECISION(2) is kept as the precision of the syntax and becomes the scale
  // of the float type.
  EXPECT_EQ(dynamic_cast<const TQvlFloatType*>(priceDef->DataType)->Scale(), 2);
  EXPECT_EQ(priceDef->CalculationSource(), "0");
  auto calculated = table->CreateColumnDef(3, services);
  // SET makes a calculated column, which has this option, while the DEFAULT of PRICE only leaves a
  // calculation source.
  EXPECT_EQ(calculated->Options & qcoCalcWhen, qcoCalcWhen);
  EXPECT_EQ(calculated->Calculation()->Kind(), tesQuorvelSQL);
  // The source is written anew from the parsed expression, not copied: names get brackets and the
  // right operand parentheses, so A + B becomes [A] + ([B]).
  EXPECT_EQ(calculated->CalculationSource(), "[A] + ([B])");

  ASSERT_EQ(table->CandidateKeyCount(), 1);
  const auto* key = dynamic_cast<const TQvlCandidateKeyDef*>(table->CandidateKeys().GetItem(0));
  EXPECT_EQ(key->Name(), "PK");
  EXPECT_TRUE(key->IsPrimaryKey());
  EXPECT_EQ(key->ColumnNamesStr(), "ID");
  ASSERT_EQ(table->CheckCount(), 1);
  // A CHECK without CONSTRAINT has an empty name.
  EXPECT_EQ(table->GetCheck(0)->Name(), "");
  auto check = table->CreateCheckDef(0, services);
  EXPECT_EQ(check->Condition()->Syntax(), tesQuorvelSQL);
  EXPECT_EQ(check->Condition()->Source(), "[PRICE] >= 0");
}

TEST(DefinitionSyntax, ChecksOfOldTableLevelsAreQuorvelPLConditions) {
  TServices services;
  auto old =
      Statement<TQvlSqlCreateTableCommand>("CREATE TABLE T LEVEL 4 (A INTEGER, CHECK (A > 0))");
  // The level decides the language of the check. At level 4 the column is written as ${A}; at
  // level 6 it would be [A].
  EXPECT_EQ(old->Level(), 4);
  auto check = old->CreateCheckDef(0, services);
  EXPECT_EQ(check->Condition()->Syntax(), tesQuorvelPL);
  EXPECT_EQ(check->Condition()->Source(), "${A} > 0");
  auto alter = Statement<TQvlSqlAlterTableCommand>("ALTER TABLE T ADD CONSTRAINT C CHECK (A > 0)");
  // ALTER TABLE need not name a level, so the caller passes the table's. The same parsed check
  // gives a QuorvelPL condition for level 3 and a QuorvelSQL one for level 6.
  EXPECT_EQ(alter->CreateCheckDef(0, 3, services)->Condition()->Syntax(), tesQuorvelPL);
  EXPECT_EQ(alter->CreateCheckDef(0, 6, services)->Condition()->Syntax(), tesQuorvelSQL);
  // An empty column list is valid syntax; refusing it is left to the execution of the command.
  EXPECT_EQ(Statement<TQvlSqlCreateTableCommand>("CREATE TABLE T ()")->ColumnCount(), 0);
}

TEST(DefinitionSyntax, TableOptions) {
  // The cases vary the order of the two clauses, quoted and bare method names, and two names, AES
  // and rijndael, for one method. None and Default are accepted without a password.
  struct TCase {
    const char* Options;
    TQvlEncryptionMethod Method;
  } cases[] = {{"ENCRYPTION Blowfish PASSWORD 'k'", temBlowfish},
               {"PASSWORD 'k' ENCRYPTION 'AES'", temRijndael},
               {"ENCRYPTION rijndael PASSWORD 'k'", temRijndael},
               {"ENCRYPTION Fast PASSWORD 'k'", temFastEncrypt},
               {"ENCRYPTION None", temNone},
               {"ENCRYPTION 'Default'", temDefault}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Options);
    // COLLATE and LEVEL follow the encryption clauses here, so each case also shows that reading
    // goes on correctly after them.
    auto table = Statement<TQvlSqlCreateTableCommand>(std::string("CREATE TABLE T ") + c.Options +
                                                      " COLLATE German LEVEL 5 (A INTEGER)");
    EXPECT_EQ(table->EncryptionMethod(), c.Method);
    EXPECT_EQ(table->Language(), "German");
    EXPECT_EQ(table->Level(), 5);
  }
  // The key is the text of the password without its quotes, also when PASSWORD comes before
  // ENCRYPTION.
  EXPECT_EQ(
      Statement<TQvlSqlCreateTableCommand>("CREATE TABLE T PASSWORD 'x' ENCRYPTION Classic ()")
          ->Key(),
      "x");
}

TEST(DefinitionSyntax, ColumnTypes) {
  auto table = Statement<TQvlSqlCreateTableCommand>(
      "CREATE TABLE T (E ENUM(Red, Green Blue), I AUTOINC('[NAME]', 100), J AUTOINC(7), "
      "L LINK(Partner), R RELATION([Order Items]), W WCHAR(5), M LONGVARWCHAR, "
      "TM TIME(3), TS TIMESTAMP NOT NULL, G GUID, F FLOAT, B BOOLEAN)");
  ASSERT_EQ(table->ColumnCount(), 12);
  // ENUM items may be separated by a comma or only by a space; the parameter joins them with
  // commas and no spaces.
  EXPECT_EQ(table->GetColumnDefinition(0)->StringParam(), "Red,Green,Blue");
  EXPECT_EQ(table->GetColumnDefinition(1)->StringParam(), "[NAME]");
  EXPECT_EQ(table->GetColumnDefinition(1)->Precision(), 100);
  // For AUTOINC this flag means UNIQUE, not nullable, and the column does not say UNIQUE.
  EXPECT_FALSE(table->GetColumnDefinition(1)->MayBeNull());
  EXPECT_EQ(table->GetColumnDefinition(2)->Precision(), 7);
  // The brackets only delimit the name and are not stored.
  EXPECT_EQ(table->GetColumnDefinition(4)->StringParam(), "Order Items");
  EXPECT_EQ(table->GetColumnDefinition(7)->Precision(), 3);
  EXPECT_FALSE(table->GetColumnDefinition(8)->MayBeNull());
  // FLOAT without a number gets precision 4.
  EXPECT_EQ(table->GetColumnDefinition(10)->Precision(), 4);

  TServices services;
  auto enumDef = table->CreateColumnDef(0, services);
  EXPECT_EQ(dynamic_cast<const TQvlEnumType*>(enumDef->DataType)->ItemCount(), 3);
  auto idDef = table->CreateColumnDef(1, services);
  // The bracketed name of the SQL text is turned into the braces that index expressions use.
  EXPECT_EQ(dynamic_cast<TQvlRecordIdColumnDef*>(idDef.get())->IndexSpec, "{NAME}");
  auto linkDef = table->CreateColumnDef(3, services);
  EXPECT_EQ(dynamic_cast<TQvlAdlColumnDef*>(linkDef.get())->LinkedTable, "Partner");
  // Maps a column's position, counted from 0, to its stored type. Positions 0, 1 and 3 are left
  // out because their definitions are checked above through their own classes.
  const struct {
    int Index;
    int16_t ColumnType;
  } types[] = {{2, qctRecordId}, {4, qctRelation}, {5, qctWideString},
               {6, qctWideMemo}, {7, qctTime},     {8, qctDateTime},
               {9, qctGuid},     {10, qctFloat},   {11, qctBoolean}};
  for (const auto& t : types) {
    SCOPED_TRACE(t.Index);
    EXPECT_EQ(table->CreateColumnDef(t.Index, services)->ColumnType(), t.ColumnType);
  }
  // The type texts read back as the same types.
  EXPECT_EQ(table->GetColumnDefinition(0)->TypeText(), "ENUM(Red, Green, Blue)");
  EXPECT_EQ(table->GetColumnDefinition(1)->TypeText(), "AUTOINC('[NAME]', 100)");
  EXPECT_EQ(table->GetColumnDefinition(4)->TypeText(), "RELATION([Order Items])");
  EXPECT_EQ(table->GetColumnDefinition(8)->TypeText(), "TIMESTAMP NOT NULL");
}

TEST(DefinitionSyntax, ForeignKeysAndTheirActions) {
  auto table = Statement<TQvlSqlCreateTableCommand>(
      "CREATE TABLE T (P INTEGER, Q INTEGER, CONSTRAINT FK FOREIGN KEY (P, Q) REFERENCES PARENT "
      "(ID, ID2) ON DELETE CASCADE ON UPDATE SET NULL, FOREIGN KEY (Q) REFERENCES [Other One] "
      "ON UPDATE NO ACTION ON DELETE SET DEFAULT, UNIQUE (P))");
  ASSERT_EQ(table->ForeignKeyCount(), 2);
  const auto* fk = dynamic_cast<const TQvlForeignKeyDef*>(table->ForeignKeys().GetItem(0));
  EXPECT_EQ(fk->Name(), "FK");
  // Several column names are joined with a comma and no space, in the order written, so P pairs
  // with ID and Q with ID2.
  EXPECT_EQ(fk->ColumnNamesQvl(), "P,Q");
  EXPECT_EQ(fk->ParentTableName(), "PARENT");
  EXPECT_EQ(fk->ParentColumnNamesQvl(), "ID,ID2");
  EXPECT_EQ(fk->DeleteAction(), traCascade);
  EXPECT_EQ(fk->UpdateAction(), traSetNull);
  // The second key has no name and no parent columns, and it gives ON UPDATE before ON DELETE:
  // either order is accepted.
  const auto* second = dynamic_cast<const TQvlForeignKeyDef*>(table->ForeignKeys().GetItem(1));
  EXPECT_EQ(second->ParentTableName(), "Other One");
  EXPECT_EQ(second->UpdateAction(), traNone);
  EXPECT_EQ(second->DeleteAction(), traSetDefault);
  const auto* unique = dynamic_cast<const TQvlCandidateKeyDef*>(table->CandidateKeys().GetItem(0));
  // UNIQUE and PRIMARY KEY go into the same list of candidate keys, and this flag is what
  // separates them.
  EXPECT_FALSE(unique->IsPrimaryKey());
}

TEST(DefinitionSyntax, AlterTableGivesPairsOfOldAndNewColumns) {
  auto alter = Statement<TQvlSqlAlterTableCommand>(
      "ALTER TABLE T LEVEL 6 ADD X INTEGER, DROP Y, MODIFY Z VARCHAR(10), RENAME W TO V "
      "ADD COLUMN U DATE DROP CONSTRAINT C1, ADD PRIMARY KEY (X) DROP COLUMN 'Q R'");
  EXPECT_EQ(alter->Level(), 6);
  // Without an ENCRYPTION clause ALTER TABLE reports temNone, where CREATE TABLE reports
  // temDefault. Code that runs the command must not take this value alone as a wish to remove the
  // encryption.
  EXPECT_EQ(alter->EncryptionMethod(), temNone);
  EXPECT_EQ(alter->GetSqlText(), "ALTER TABLE...");
  // Only column actions make pairs. DROP CONSTRAINT and ADD PRIMARY KEY are counted elsewhere,
  // which leaves six of the eight actions. The commas between actions are optional.
  ASSERT_EQ(alter->GetColumnDefinitionCount(), 6);
  // The pair tells the action: an empty old name adds, an empty new name drops, equal names modify
  // and two different names rename. Drops and renames carry no type.
  const struct {
    const char* Old;
    const char* New;
    TQvlSqlType Type;
  } pairs[] = {{"", "X", sqlInteger}, {"Y", "", sqlNone}, {"Z", "Z", sqlVarChar},
               {"W", "V", sqlNone},   {"", "U", sqlDate}, {"Q R", "", sqlNone}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(alter->GetOldColumnName(i), pairs[i].Old);
    EXPECT_EQ(alter->GetNewColumnName(i), pairs[i].New);
    EXPECT_EQ(alter->GetNewColumnType(i), pairs[i].Type);
  }
  // Pair 1 drops Y, so it has no column definition; callers have to expect null here.
  EXPECT_EQ(alter->GetColumnDefinition(1), nullptr);
  ASSERT_EQ(alter->GetDeletedConstraintCount(), 1);
  EXPECT_EQ(alter->GetDeletedConstraintName(0), "C1");
  EXPECT_EQ(alter->CandidateKeyCount(), 1);
  TServices services;
  EXPECT_EQ(alter->CreateColumnDef(3, services), nullptr); // a rename has no type
}

TEST(DefinitionSyntax, IndexAndDropCommands) {
  auto index = Statement<TQvlSqlCreateIndexCommand>("CREATE INDEX IX ON T (NAME, DATE DESC, T.C)");
  EXPECT_EQ(index->IndexName(), "IX");
  EXPECT_FALSE(index->Unique());
  // The expression puts each name in braces and a minus before a descending one. DATE is read as a
  // column name although it is also a type, and T.C keeps its table prefix.
  EXPECT_EQ(index->GetQvlIndexExpression(), "{NAME},-{DATE},{T.C}");
  EXPECT_TRUE(Statement<TQvlSqlCreateIndexCommand>("CREATE UNIQUE INDEX 'I X' ON T (A)")->Unique());

  auto fullText = Statement<TQvlSqlCreateFulltextIndexCommand>(
      "CREATE FULLTEXTINDEX FT ON T (A, B) DICTIONARY D CREATE UPDATE Separators ' ,.'");
  // The columns keep the order in which they were written.
  EXPECT_EQ(fullText->FieldNames(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(fullText->DictionaryName(), "D");
  // CREATE and UPDATE after the dictionary's name are two independent flags, and both are given
  // here.
  EXPECT_TRUE(fullText->CreateDictionary());
  EXPECT_TRUE(fullText->UpdateDictionary());
  // The leading space is kept, since a space can itself be a separator.
  EXPECT_EQ(fullText->Separators(), " ,.");

  auto all = Statement<TQvlSqlUpdateIndexCommand>("UPDATE INDEX T.*");
  // The star for all indexes is passed on as the index name, so the code that runs the command has
  // to treat it specially.
  EXPECT_EQ(all->IndexName(), "*");
  EXPECT_FALSE(all->IsFulltext());
  EXPECT_TRUE(Statement<TQvlSqlUpdateIndexCommand>("UPDATE FULLTEXTINDEX T.FT")->IsFulltext());
  EXPECT_FALSE(Statement<TQvlSqlDropCommand>("DROP TABLE T")->ForIndex());
  auto dropIndex = Statement<TQvlSqlDropCommand>("DROP INDEX T.IX");
  auto dropFullText = Statement<TQvlSqlDropCommand>("DROP FULLTEXTINDEX T.IX");
  EXPECT_TRUE(dropIndex->ForIndex());
  // Both drop forms yield the same command class and split T.IX into table and index in the same
  // way.
  EXPECT_EQ(dropFullText->IndexName(), dropIndex->IndexName());
  EXPECT_EQ(dropFullText->TableName(), "T");
}

} // namespace
