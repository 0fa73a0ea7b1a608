// The named variables that carry parameter values into trees, their lists and the
// context a tree is prepared in.
#include "QplBase.h"
#include "QvlExpression.h"
#include "QvlFieldCodecs.h"

#include <gtest/gtest.h>

namespace {

const TQvlDataType* Language(int16_t columnType) {
  return TQvlDataType::GetQuorvelPLDataType(columnType);
}

// Walks one variable from untyped through typed to re-typed. The steps build on each other: the 5
// set on the untyped variable is the value later read as Float and assigned to the string
// variable.
TEST(SqlVariables, TypesValuesAndConversions) {
  TQvlSqlVariable untyped("P", nullptr);
  // Without a data type the column type reads -99; the variable over GetNullType further down has
  // a type and reads -1, so the two cases stay distinguishable.
  EXPECT_EQ(untyped.ColumnType(), -99);
  EXPECT_FALSE(untyped.HasValue());
  TQvlDataValue out;
  untyped.GetValueAs(out, Language(qctInt64));
  EXPECT_TRUE(TQvlDataType::IsEmpty(out));
  untyped.SetNull(); // nothing without a type
  EXPECT_FALSE(untyped.HasValue());

  // A variable without a type takes the type of its first value.
  TQvlDataValue five;
  Language(qctInt64)->SetInteger(five, 5);
  untyped.SetValue(five, Language(qctInt64));
  EXPECT_EQ(untyped.ColumnType(), qctInt64);
  untyped.GetValueAs(out, Language(qctFloat));
  EXPECT_EQ(DataValueToString(out, Language(qctFloat)), "5");

  TQvlSqlVariable text("T", Language(qctWideString));
  // The integer 5 becomes the string "5" here, which is why the value read back is formatted with
  // the variable's own type and not with Int64.
  text.AssignValue(untyped); // explicitly converted into the variable's type
  text.GetValue(out);
  EXPECT_EQ(DataValueToString(out, text.DataType()), "5");

  // Re-typing drops the value; null is a value.
  text.SetDataType(Language(qctDate));
  EXPECT_FALSE(text.HasValue());
  text.SetNull();
  EXPECT_TRUE(text.HasValue());
  text.GetValueAs(out, Language(qctDate));
  EXPECT_EQ(DataValueToString(out, Language(qctDate)), "<null>");
  TQvlSqlVariable nullType("N", TQvlDataType::GetNullType(6));
  EXPECT_EQ(nullType.ColumnType(), -1);
}

TEST(SqlVariables, ListsFindByEngineNameAndCopyWithoutValues) {
  TQvlSqlVariableList list;
  // The list takes ownership through the unique_ptr; the raw pointer stays usable while the list
  // lives and serves below to check identity, not just equality.
  TQvlSqlVariable* added =
      list.AddVariable(std::make_unique<TQvlSqlVariable>("Müller", Language(qctInt64)));
  TQvlDataValue seven;
  Language(qctInt64)->SetInteger(seven, 7);
  added->SetValue(seven, Language(qctInt64));
  list.AddVariable(std::make_unique<TQvlSqlVariable>("B", nullptr));
  // Lookup ignores case and the umlaut, so "MULLER" and "müller" both reach "Müller"; an unknown
  // name gives null.
  EXPECT_EQ(list.FindVariable("MULLER"), added);
  EXPECT_EQ(list.FindVariable("müller"), added);
  EXPECT_EQ(list.FindVariable("C"), nullptr);
  // Cloning keeps order, names and types but drops values: the 7 set above is gone from the copy.
  auto copy = list.Clone();
  ASSERT_EQ(copy->Count(), 2);
  EXPECT_EQ(copy->GetVariable(0)->Name(), "Müller");
  EXPECT_EQ(copy->GetVariable(0)->DataType(), Language(qctInt64));
  EXPECT_FALSE(copy->GetVariable(0)->HasValue());
  EXPECT_EQ(copy->GetVariable(1)->ColumnType(), -99);
}

TEST(QplContext, ACopyKeepsLibraryAccessorsAndActiveObject) {
  // Made-up addresses that point to no objects. They may be stored, copied and compared, but any
  // dereference in the context or its Clone would be invalid.
  auto* library = reinterpret_cast<TQplLibrary*>(0x10);
  auto* accessors = reinterpret_cast<TQvlAccessorSet*>(0x20);
  auto* object = reinterpret_cast<TQplObject*>(0x30);
  TQplContext context(library, accessors);
  context.SetActiveObject(object);
  auto copy = context.Clone();
  EXPECT_EQ(copy->QplLibrary(), library);
  EXPECT_EQ(copy->AccessorSet(), accessors);
  EXPECT_EQ(copy->ActiveObject(), object);
}

} // namespace
