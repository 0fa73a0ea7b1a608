// The query syntax objects: what the parser builds, their SQL texts and name lists, the
// join shapes, the rewrites of Optimize, and the write commands INSERT, UPDATE, DELETE.
#include "ExpressionTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Parses a text that must be a query and hands it over under its query type. A statement of
// another kind, such as an INSERT, is recorded as a failure together with its text.
std::unique_ptr<TQvlSqlQuery> Query(const std::string& text) {
  auto command = ParseStatementText(text);
  auto* query = dynamic_cast<TQvlSqlQuery*>(command.get());
  EXPECT_NE(query, nullptr) << text;
  // Both pointers refer to the same object, so the command has to give up ownership before the
  // query pointer takes it. Otherwise the object would be deleted twice.
  command.release();
  return std::unique_ptr<TQvlSqlQuery>(query);
}

// Gives the select block of a query, or null when the primitive is of another class, as for "TABLE
// T". The result belongs to the query and is valid only while the query lives. In calls such as
// Select(*Query(...))->IsDistinct() the temporary query lasts to the end of the full expression,
// which is just long enough.
TQvlSqlSelectExpression* Select(TQvlSqlQuery& query) {
  return dynamic_cast<TQvlSqlSelectExpression*>(
      query.TableExpression()->TableTerm()->TablePrimitive());
}

// Optimize changes the query in place, so the text has to be taken after it.
std::string Optimized(const std::string& text) {
  auto query = Query(text);
  query->Optimize();
  return query->SqlText();
}

// The printed text is a normal form and not an echo of the input. Column names gain brackets, AS
// disappears, JOIN becomes INNER JOIN, LEFT JOIN becomes LEFT OUTER JOIN, and an alias equal to
// its table name is left out. Blanks count too: a parenthesised query ends in a space, and the
// break before ON is "\n\r", in that order.
TEST(QuerySyntax, SelectBlocksAndTheirTexts) {
  struct TCase {
    const char* Text;
    const char* Sql;
  } cases[] = {
      {"SELECT DISTINCT A, B X FROM T Y WHERE A > 1",
       "SELECT DISTINCT [A], [B] X FROM T Y WHERE [A] > 1"},
      {"SELECT A FROM T T", "SELECT [A] FROM T"},
      {"SELECT A X, B AS Y, C FROM T", "SELECT [A] X, [B] Y, [C] FROM T"},
      {"SELECT A AS 'Total' FROM [My Table] t", "SELECT [A] Total FROM [My Table] t"},
      {"SELECT TOP 10 DISTINCT T.*, A FROM T", "SELECT TOP 10 DISTINCT T.*, [A] FROM T"},
      {"SELECT A, COUNT(*) FROM T GROUP BY A, B HAVING COUNT(*) > 1 ORDER BY 2 DESC, T.A",
       "SELECT [A], COUNT(*) FROM T GROUP BY [A], [B] HAVING COUNT(*) > 1 ORDER BY [2] DESC, "
       "[T.A]"},
      {"TABLE T", "TABLE T"},
      {"(TABLE T)", "(TABLE T) "},
      {"SELECT A FROM T UNION ALL SELECT A FROM U EXCEPT SELECT A FROM V",
       "SELECT [A] FROM T UNION ALL SELECT [A] FROM U EXCEPT SELECT [A] FROM V"},
      {"TABLE T INTERSECT CORRESPONDING BY (A, X.B) TABLE U UNION CORRESPONDING TABLE V",
       "TABLE T INTERSECT CORRESPONDING BY (A, B) TABLE U UNION CORRESPONDING TABLE V"},
      {"SELECT A FROM T1 JOIN T2 ON T1.X = T2.Y LEFT JOIN T3 ON T2.Z = T3.Z",
       "SELECT [A] FROM T1 INNER JOIN T2\n\rON ([T1.X] = [T2.Y]) LEFT OUTER JOIN T3\n\rON ([T2.Z] "
       "= "
       "[T3.Z])"},
      {"SELECT A FROM (A CROSS JOIN B) FULL JOIN C ON A.X = C.X",
       "SELECT [A] FROM (A CROSS JOIN B) FULL OUTER JOIN C\n\rON ([A.X] = [C.X])"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Query(c.Text)->SqlText(), c.Sql);
  }
  auto query = Query("SELECT TOP 10 DISTINCT A X, B AS Y, C FROM T");
  TQvlSqlSelectExpression* select = Select(*query);
  EXPECT_EQ(select->TopCount(), 10);
  EXPECT_TRUE(select->IsDistinct());
  // An element without a label still takes a place in the list as an empty string, so positions in
  // the label list match positions in the select list.
  EXPECT_EQ(select->LabelList(), (std::vector<std::string>{"X", "Y", ""}));
  EXPECT_TRUE(Select(*Query("SELECT T.*, A FROM T"))->GetSelectElement(0)->IsQualifiedAsterisk());
  EXPECT_TRUE(Select(*Query("SELECT * FROM T"))->GetSelectElement(0)->IsUnqualifiedAsterisk());
}

// The dumps show the tree itself, which the SQL text alone would not prove. J2 is an inner join
// and J3 a left outer join, each followed by its left side, its right side and its condition.
// Joins written one after another nest to the left.
TEST(QuerySyntax, JoinsNestAsWritten) {
  auto left = Query("SELECT A FROM A JOIN B ON A.X = B.Y LEFT JOIN C ON B.Z = C.Z");
  EXPECT_EQ(DumpReference(Select(*left)->TableReferenceList().GetItem(0)),
            "J3(J2(R(A/A), R(B/B), [P3(C:A.X, C:B.Y, ~)]), R(C/C), [P3(C:B.Z, C:C.Z, ~)])");
  // Two ON clauses after two joins close from the inside out: the first ON belongs to B JOIN C and
  // the second joins A to that result, so the tree nests to the right.
  auto right = Query("SELECT A FROM A JOIN B JOIN C ON B.X = C.X ON A.Y = B.Y");
  EXPECT_EQ(DumpReference(Select(*right)->TableReferenceList().GetItem(0)),
            "J2(R(A/A), J2(R(B/B), R(C/C), [P3(C:B.X, C:C.X, ~)]), [P3(C:A.Y, C:B.Y, ~)])");
  // ON conditions are normalised as they are read.
  auto normalised = Query("SELECT A FROM A JOIN B ON (A.X = B.X)");
  // The parentheses are gone although Optimize was never called. Those around an ON condition in a
  // full SQL text are added when the join is printed and are not part of the condition.
  EXPECT_EQ(Select(*normalised)->TableReferenceList().GetItem(0)->JoinCondition()->SqlText(),
            "[A.X] = [B.X]");
}

// Sequence numbers start at 0 and count the single tables from left to right, through joins and
// commas alike. The list here has two items, a join and T3, but three numbers: T1 is 0, T2 is 1
// and T3 is 2. A number past the end gives null.
TEST(QuerySyntax, NameListsSequenceNumbersAndSwap) {
  auto query = Query("SELECT A FROM T1 X JOIN T2 ON X.A = T2.A, T3");
  EXPECT_EQ(query->TableList(), "\"T1\",\"T2\",\"T3\"");
  EXPECT_EQ(query->AliasList(), "\"X\",\"T2\",\"T3\"");
  TQvlSqlTableReferenceList& list = Select(*query)->TableReferenceList();
  EXPECT_EQ(list.FindTableReferenceBySequenceNo(0)->TableName(), "T1");
  EXPECT_EQ(list.FindTableReferenceBySequenceNo(2)->TableName(), "T3");
  EXPECT_EQ(list.FindTableReferenceBySequenceNo(3), nullptr);
  // Once set, the internal name takes the place of the table name in the name lists, while the
  // other tables keep theirs.
  list.FindTableReferenceBySequenceNo(0)->SetInternalName("R_1");
  EXPECT_EQ(query->TableList(), "\"R_1\",\"T2\",\"T3\"");
  EXPECT_EQ(list.GetInternalNameList(), "\"R_1\",\"T2\",\"T3\"");
  // The match ignores case and accepts the alias or the internal name as well as a plain table
  // name: "x" finds the alias X and "r_1" finds R_1.
  EXPECT_TRUE(query->UsesTable("x"));
  EXPECT_TRUE(query->UsesTable("r_1"));
  EXPECT_TRUE(query->UsesTable("T3"));
  EXPECT_FALSE(query->UsesTable("T9"));
  // For a union the answer is false even though T is one of its tables, so this result cannot be
  // read as "T does not occur in the query".
  EXPECT_FALSE(Query("TABLE T UNION TABLE U")->UsesTable("T"));

  auto plain = Query("TABLE T");
  EXPECT_EQ(plain->TableList(), "\"T\"");
  EXPECT_EQ(plain->AliasList(), "\"T\"");
  EXPECT_EQ(Query("(TABLE T)")->TableList(), "");

  auto join = Query("SELECT A FROM A LEFT JOIN B ON A.X = B.X, C FULL JOIN D ON C.X = D.X");
  TQvlSqlTableReference* leftJoin = Select(*join)->TableReferenceList().GetItem(0);
  // Swapping the sides of a left join must also turn it into a right join, or other rows would be
  // preserved: A LEFT JOIN B and B RIGHT JOIN A give the same rows. A full join preserves both
  // sides, so below only the operands change places.
  leftJoin->Swap();
  EXPECT_EQ(leftJoin->JoinType(), tjtRightOuterJoin);
  EXPECT_EQ(leftJoin->TableReferenceLeft()->TableName(), "B");
  TQvlSqlTableReference* fullJoin = Select(*join)->TableReferenceList().GetItem(1);
  fullJoin->Swap();
  EXPECT_EQ(fullJoin->JoinType(), tjtFullOuterJoin);
  EXPECT_EQ(fullJoin->TableReferenceLeft()->TableName(), "D");
}

// The second sort item guards against careless prefix matching: XT.NAME ends in "T.NAME" but has
// another qualifier and must survive the replacement of T. The third shows that the qualifier is
// matched without regard to case.
TEST(QuerySyntax, SortItemsAndTheirAliases) {
  auto query = Query("SELECT A FROM T ORDER BY T.NAME DESC, XT.NAME, t.Code ASCENDING, 2");
  const TQvlSqlSortSpecificationList& order = query->SortOrder();
  EXPECT_EQ(order.GetItem(0)->SqlText(), "[T.NAME] DESC");
  EXPECT_EQ(order.GetItem(0)->EasyText(), "-${T.NAME}");
  // A leading minus marks a descending item and an ascending one has no mark, written out or not.
  // The text is checked before the loop because ReplaceAlias changes the items in place.
  EXPECT_EQ(order.GetQvlText(), "-${T.NAME}, ${XT.NAME}, ${t.Code}, ${2}");
  for (int32_t i = 0; i < order.Count(); ++i)
    order.GetItem(i)->ReplaceAlias("T", "R");
  EXPECT_EQ(order.GetSqlText(), "[R.NAME] DESC, [XT.NAME], [R.Code], [2]");
}

TEST(QuerySyntax, EqualityJoinsInTheLinkNotation) {
  auto link = [](const std::string& from) {
    auto query = Query("SELECT A FROM " + from);
    return Select(*query)->TableReferenceList().GetItem(0)->EasyText();
  };
  EXPECT_EQ(link("A INNER JOIN B ON A.X = B.Y"), "A,IA[${A.X}]=IB[${B.Y}]");
  // The sides follow the order of the tables and not the order in the condition, so B.Y = A.X
  // gives the same text as the line above.
  EXPECT_EQ(link("A INNER JOIN B ON B.Y = A.X"), "A,IA[${A.X}]=IB[${B.Y}]");
  EXPECT_EQ(link("A LEFT JOIN B ON A.X + 1 = B.Y"), "A,LA[(${A.X} + (1))]=LB[${B.Y}]");
  // A chain of joins becomes one flat list: the first table is named once and each further join
  // adds one linked pair after a comma.
  EXPECT_EQ(link("A JOIN B ON A.X = B.X RIGHT JOIN C ON B.Z = C.Z"),
            "A,IA[${A.X}]=IB[${B.X}],RB[${B.Z}]=RC[${C.Z}]");
  ExpectMessage<ESqlCommand>([&] { link("A JOIN B ON A.X < B.Y"); },
                             "\"=\" expected but \"<\" found");
  // A constant refers to no table, so the right side has nothing to link to and the condition is
  // refused although it is an equality.
  ExpectMessage<ESqlCommand>([&] { link("A JOIN B ON A.X = 1"); },
                             "Equate join has exactly one table on each side of the =");
}

// A select becomes the shorter TABLE form only if nothing would be lost: a bare asterisk, one
// table, and no DISTINCT, TOP, WHERE or join. Even T.* keeps it a select. Parentheses around a
// whole union are dropped, also in front of ORDER BY, but they stay when an INTERSECT follows,
// where removing them would change which operation is done first.
TEST(QuerySyntax, OptimizeRewritesTrivialSelectsAndParenthesisedLevels) {
  struct TCase {
    const char* Text;
    const char* Optimized;
  } cases[] = {
      {"SELECT * FROM T", "TABLE T"},
      {"SELECT * FROM T X", "TABLE T"},
      {"SELECT DISTINCT * FROM T", "SELECT DISTINCT * FROM T"},
      {"SELECT TOP 5 * FROM T", "SELECT TOP 5 * FROM T"},
      {"SELECT * FROM T WHERE A = 1", "SELECT * FROM T WHERE [A] = 1"},
      {"SELECT * FROM T1, T2", "SELECT * FROM T1, T2"},
      {"SELECT T.* FROM T", "SELECT T.* FROM T"},
      {"SELECT * FROM T JOIN U ON T.A = U.A", "SELECT * FROM T INNER JOIN U\n\rON ([T.A] = [U.A])"},
      {"(SELECT A FROM T UNION SELECT B FROM U)", "SELECT [A] FROM T UNION SELECT [B] FROM U"},
      {"(SELECT A FROM T UNION ALL SELECT B FROM U) ORDER BY 1",
       "SELECT [A] FROM T UNION ALL SELECT [B] FROM U ORDER BY [1]"},
      {"(SELECT A FROM T UNION SELECT B FROM U) INTERSECT SELECT C FROM V",
       "(SELECT [A] FROM T UNION SELECT [B] FROM U)  INTERSECT SELECT [C] FROM V"},
      {"((SELECT * FROM T))", "(TABLE T) "},
      {"SELECT A FROM T WHERE ((A = 1)) HAVING NOT (NOT B > 2)",
       "SELECT [A] FROM T WHERE [A] = 1 HAVING [B] > 2"},
      {"SELECT A FROM T WHERE A = ANY (SELECT B FROM U ORDER BY C)",
       "SELECT [A] FROM T WHERE [A] IN (SELECT [B] FROM U ORDER BY [1]) "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Optimized(c.Text), c.Optimized);
  }
  // The text "TABLE T" no longer shows the alias, so the node is examined directly: the rewritten
  // primitive must still know it was called X.
  auto aliased = Query("SELECT * FROM T X");
  aliased->Optimize();
  // The cast also proves that the select block was really replaced by an object of another class
  // and does not merely print differently.
  auto* plain = dynamic_cast<TQvlSqlTableSimplePrimitive*>(
      aliased->TableExpression()->TableTerm()->TablePrimitive());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->AliasName(), "X");
  EXPECT_EQ(aliased->AliasList(), "\"X\"");
}

TEST(QuerySyntax, KindsOfQueries) {
  EXPECT_TRUE(Query("SELECT A FROM T")->IsPrimitiveQuery());
  EXPECT_TRUE(Query("SELECT A FROM T")->IsSelect());
  EXPECT_FALSE(Query("TABLE T UNION TABLE U")->IsPrimitiveQuery());
  EXPECT_FALSE(Query("TABLE T INTERSECT TABLE U")->IsPrimitiveQuery());
  EXPECT_FALSE(Query("TABLE T")->IsSelect());
  // Either an aggregate function in the select list or a GROUP BY alone is enough to make a block
  // aggregated.
  EXPECT_FALSE(Select(*Query("SELECT A FROM T"))->IsAggregated());
  EXPECT_TRUE(Select(*Query("SELECT A, COUNT(*) FROM T"))->IsAggregated());
  EXPECT_TRUE(Select(*Query("SELECT A FROM T GROUP BY A"))->IsAggregated());

  auto query = Query("SELECT A FROM T WHERE B = C");
  EXPECT_FALSE(query->IsCorrelated());
  // Goes down to the right side of B = C and turns only C into an outer reference. That alone
  // makes the query correlated, so the answer depends on the present state of the tree.
  Select(*query)
      ->SearchCondition()
      ->BooleanTerm()
      ->BooleanFactor()
      ->ExpressionRight()
      ->ConvertColumnsToOuterRefs();
  EXPECT_TRUE(query->IsCorrelated());
  int recalculated = 0;
  query->SetOnRecalc([&] { ++recalculated; });
  // Marks the result as outdated. Recalc then clears the mark, and across the two calls the
  // callback must have run exactly once.
  query->OuterReferenceModified();
  EXPECT_TRUE(query->MustRecalc());
  query->Recalc();
  EXPECT_EQ(recalculated, 1);
  EXPECT_FALSE(query->MustRecalc());
}

// The query uses nearly every clause at once, so a part forgotten in copying shows up as a
// difference in the text.
TEST(QuerySyntax, CopiesAreDeep) {
  auto query = Query("SELECT TOP 3 DISTINCT A X FROM T Y JOIN U ON Y.A = U.A WHERE A > 1 "
                     "GROUP BY A HAVING COUNT(*) > 1 UNION ALL TABLE V ORDER BY 1 DESC");
  auto copy = query->Clone();
  const std::string text = query->SqlText();
  // The original is destroyed before the copy is read. If the two shared a node, the copy would
  // now point to freed memory. The expected text was saved beforehand for the same reason.
  query.reset();
  EXPECT_EQ(copy->SqlText(), text);
}

// Collects the column names of the operands a walk visits, in order.
class TColumnWalk : public TQvlSyntaxNodeVisitor {
public:
  // Each name is followed by a blank, including the last, so the expected strings end in one too.
  std::string Names;
  bool PerformOperation(TQvlSyntaxNode& node) override {
    // Only simple factors that are column names count. Literals are simple factors as well and
    // would otherwise end up in the list.
    if (auto* f = dynamic_cast<TQvlSimpleFactor*>(&node); f && f->IsColumnName())
      Names += f->ColumnNameOrLiteral() + " ";
    return true;
  }
};

TEST(QuerySyntax, TheWalkVisitsElementsJoinsConditionsButNotGroupBy) {
  auto query =
      Query("SELECT A, T.* FROM T JOIN U ON T.X = U.X WHERE B = 1 GROUP BY C HAVING D = 1");
  TColumnWalk walk;
  query->TraverseDepthFirst(walk);
  // The order is select list, join condition, WHERE, HAVING. C is missing because it occurs only
  // in GROUP BY, and T.* adds nothing because it names no single column.
  EXPECT_EQ(walk.Names, "A T.X U.X B D ");
  auto update = ParseStatementText("UPDATE T SET A = B + 1, C = (SELECT E FROM U) WHERE D = 1");
  TColumnWalk updateWalk;
  update->TraverseDepthFirst(updateWalk);
  // The assigned columns A and C are not visited, only the values. E comes last although its
  // sub-query is written before the WHERE, so sub-queries are walked after the condition.
  EXPECT_EQ(updateWalk.Names, "B D E ");
}

TEST(QuerySyntax, WriteCommands) {
  auto insert = ParseStatementText("INSERT INTO T (A, B) VALUES (1, 2)");
  auto* i = dynamic_cast<TQvlSqlInsertCommand*>(insert.get());
  ASSERT_NE(i, nullptr);
  // The blanks are part of the expected text: two before VALUES when there is a column list, one
  // without it, and one at the end.
  EXPECT_EQ(i->SqlText(), "INSERT INTO T (A, B)  VALUES(1, 2) ");
  EXPECT_EQ(i->ColumnCount(), 2);
  EXPECT_EQ(i->GetColumnName(1), "B");
  EXPECT_EQ(i->ValueCount(), 2);
  EXPECT_EQ(i->TableList(), "\"T\"");
  EXPECT_EQ(ParseStatementText("INSERT INTO T VALUES (1, 2, 3)")->SqlText(),
            "INSERT INTO T VALUES(1, 2, 3) ");

  auto fromQuery = ParseStatementText("INSERT INTO T (A) VALUES SELECT B FROM U");
  auto* q = dynamic_cast<TQvlSqlInsertCommand*>(fromQuery.get());
  // VALUES in front of a SELECT is accepted on reading and does not appear in the printed text.
  // The table list names the target first and then the tables of the source.
  EXPECT_EQ(q->SqlText(), "INSERT INTO T (A)  SELECT [B] FROM U");
  EXPECT_EQ(q->TableList(), "\"T\",\"U\"");
  // Puts "TABLE SplitQuery" in place of the source and hands the former query to the caller, who
  // owns it from then on.
  std::unique_ptr<TQvlSqlQuery> taken = q->ReplaceSourceQuery("SplitQuery");
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(q->SqlText(), "INSERT INTO T (A)  TABLE SplitQuery");
  EXPECT_EQ(ParseStatementText("INSERT INTO T (A) VALUES")->SqlText(), "INSERT INTO T (A)  VALUES");
  auto selected = ParseStatementText("INSERT INTO T SELECT * FROM U");
  selected->Optimize();
  // Optimize reaches into the source query, where the trivial select is shortened just as it is on
  // its own.
  EXPECT_EQ(selected->SqlText(), "INSERT INTO T TABLE U");

  auto update =
      ParseStatementText("UPDATE T SET A = A + 1, B = (SELECT MAX(C) FROM U) WHERE D = 1");
  auto* u = dynamic_cast<TQvlSqlUpdateCommand*>(update.get());
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->SqlText(),
            "UPDATE T SET [A] = [A] + (1), [B] = (SELECT MAX([C]) FROM U) WHERE [D] = 1");
  EXPECT_TRUE(u->HasSubQueries());
  // Each assignment holds either an expression or a sub-query, and asking for the other kind gives
  // null. Here index 0 is the expression and index 1 the sub-query.
  EXPECT_EQ(u->GetExpression(1), nullptr);
  EXPECT_EQ(u->GetSubQuery(0), nullptr);
  // Passing null takes the sub-query out and leaves assignment 1 without a value, so the literal
  // is put in before the text is printed again.
  std::unique_ptr<TQvlSqlQuery> sub = u->ReplaceSubquery(1, nullptr);
  ASSERT_NE(sub, nullptr);
  u->ReplaceExpression(1, TQvlExpression::CreateLiteral("7", qctLongInt));
  EXPECT_FALSE(u->HasSubQueries());
  EXPECT_EQ(u->SqlText(), "UPDATE T SET [A] = [A] + (1), [B] = 7 WHERE [D] = 1");

  EXPECT_EQ(ParseStatementText("DELETE FROM T")->SqlText(), "DELETE FROM T");
  EXPECT_EQ(ParseStatementText("DELETE FROM T WHERE A > 1")->SqlText(),
            "DELETE FROM T WHERE [A] > 1");
  EXPECT_EQ(ParseStatementText("DELETE FROM 'My Table'")->SqlText(), "DELETE FROM [My Table]");
}

// Walks over every statement ask a node its kind through SyntaxNodeAs; it must answer as
// dynamic_cast does for every node of every shape, or a walk would miss (or misread) one.
class TKindChecker : public TQvlSyntaxNodeVisitor {
public:
  // Counts the node and compares both ways of asking for each listed class, not only for the one
  // the node belongs to, so a wrong yes is caught as well as a wrong no.
  bool PerformOperation(TQvlSyntaxNode& node) override {
    ++Nodes;
    Check<TQvlFactor>(node, "factor");
    Check<TQvlSimpleFactor>(node, "simple factor");
    Check<TQvlTerm>(node, "term");
    Check<TQvlExpression>(node, "expression");
    Check<TQvlBooleanFactor>(node, "predicate");
    Check<TQvlBooleanTerm>(node, "boolean term");
    Check<TQvlSearchCondition>(node, "condition");
    Check<TSqlStdFunction>(node, "function");
    Check<TQvlSqlSubQueryComparison>(node, "sub-query comparison");
    Check<TQvlSqlFulltextPredicate>(node, "full-text predicate");
    Check<TQvlSqlSelectExpression>(node, "select block");
    // The sub-query of a comparison is walked from here with the same visitor, so its nodes are
    // checked and counted too.
    if (auto* comparison = dynamic_cast<TQvlSqlSubQueryComparison*>(&node))
      if (comparison->SubQuery()) comparison->SubQuery()->TraverseDepthFirst(*this);
    return true;
  }
  template <class T> void Check(TQvlSyntaxNode& node, const char* kind) {
    // Pointers are compared, so the two must agree on null as well as on the address. The type
    // name in the message is that of the actual object, because typeid looks through the reference
    // to a polymorphic class.
    EXPECT_EQ(SyntaxNodeAs<T>(&node), dynamic_cast<T*>(&node))
        << kind << " " << typeid(node).name();
    // The const form of SyntaxNodeAs is asked separately, since a correct answer for a changeable
    // node does not prove it for a const one.
    const TQvlSyntaxNode& constNode = node;
    EXPECT_EQ(SyntaxNodeAs<T>(&constNode), dynamic_cast<const T*>(&constNode)) << kind;
  }
  int Nodes = 0;
};

// The statements are chosen for variety: arithmetic, CASE, CAST, aggregates, parameters, lists,
// quantified and correlated sub-queries, and write commands. A new node class needs a statement
// here that produces it and a Check line in the visitor.
TEST(QuerySyntax, NodeKindsAnswerAsTheirClasses) {
  const char* statements[] = {
      "SELECT A, -B * 2 + C, 'x' || D FROM T WHERE A = 1 AND (B > 2 OR NOT C IS NULL)",
      "SELECT CASE WHEN A > 1 THEN UPPER(B) ELSE CAST(C AS VARCHAR(5)) END FROM T",
      "SELECT COUNT(*), SUM(A) FROM T GROUP BY B HAVING MAX(A) BETWEEN 1 AND :P",
      "SELECT A FROM T WHERE A IN (1, 2, 3) AND B LIKE 'x%' AND C NOT IN (SELECT C FROM U)",
      "SELECT A FROM T WHERE EXISTS (SELECT * FROM U WHERE U.K = T.K) OR A > ALL (SELECT B FROM V)",
      "SELECT A FROM T WHERE NOT A > ANY (SELECT MAX(B) FROM U WHERE U.C = T.C)",
      "UPDATE T SET A = A + 1, B = ABS(C) WHERE D <> 2",
      "DELETE FROM T WHERE A IN (SELECT A FROM U WHERE B = 3)",
  };
  for (const char* text : statements) {
    SCOPED_TRACE(text);
    auto command = ParseStatementText(text);
    ASSERT_NE(command, nullptr);
    TKindChecker checker;
    command->TraverseDepthFirst(checker);
    // Without this, a walk that visited nothing would pass, as no comparison would ever have been
    // made.
    EXPECT_GT(checker.Nodes, 3);
  }
}

} // namespace
