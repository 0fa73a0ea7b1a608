/*
 * Checks the built-in library that QplSystemLibrary returns: its classes, their members, the
 * enumerations and the dot procedures, under English and German names. Lookups take two steps, a
 * Find call that turns a name into a number and a Get call that turns the number into the object.
 * The last test goes through the compiler instead and shows how the language set in the
 * environment decides which names an expression may use.
 */
#include "QplSystem.h"
#include "QplCompiler.h"
#include "QplDatabase.h"
#include "QvlNumericTypes.h"

#include <gtest/gtest.h>

namespace {
// Looks the class up in both languages and then the member by name alone, so German and English
// member names are found alike. An unknown class gives a null pointer, which callers must check
// before using the result.
const TQplProcedure* Member(const char* className, const char* name) {
  const TQplLibrary& library = QplSystemLibrary();
  const TQplClass* qplClass = library.GetClass(library.FindClass(className, QplBothLanguages));
  return qplClass ? qplClass->GetMember(qplClass->FindMember(name)) : nullptr;
}
} // namespace

TEST(QplSystem, ClassesInRegistrationOrder) {
  const TQplLibrary& library = QplSystemLibrary();
  const char* const names[] = {"Object",         "Cursor",      "Database",    "File",
                               "System",         "String",      "IO",          "__IntegerArray",
                               "__StringArray",  "__RealArray", "__TimeArray", "__DateArray",
                               "__DateTimeArray"};
  // Class numbers start at 1 and follow the order of registration, hence names[id - 1] below. A
  // class registered in between would shift the later numbers. The count is asserted first so that
  // the loop asks only for classes that exist.
  ASSERT_EQ(library.MaxClassId(), 13);
  for (int16_t id = 1; id <= 13; ++id) {
    EXPECT_EQ(library.GetClass(id)->EnglishName(), names[id - 1]);
    EXPECT_EQ(library.GetClass(id)->Id(), id);
  }
  // A class has one number for both languages: "Datei" finds number 4, whose English name is
  // "File".
  EXPECT_EQ(library.FindClass("Datei", QplGerman), 4);
  EXPECT_EQ(library.FindClass("Kursor", QplGerman), 2);
  EXPECT_NE(dynamic_cast<const TQplCursorClass*>(library.GetClass(2)), nullptr);
  EXPECT_NE(dynamic_cast<const TQplDatabaseClass*>(library.GetClass(3)), nullptr);
  for (int16_t id : {3, 5, 6, 7})
    EXPECT_TRUE(library.GetClass(id)->IsDefault()) << id;
  for (int16_t id : {1, 2, 4, 8})
    EXPECT_FALSE(library.GetClass(id)->IsDefault()) << id;
  EXPECT_EQ(library.GetArrayClass(TQvlDataType::GetQuorvelPLDataType(qctWideString))->Id(), 9);
  // Not each data type has an array class; for one without, the result is null.
  EXPECT_EQ(library.GetArrayClass(TQvlDataType::GetQuorvelPLDataType(qctBoolean)), nullptr);
  // Registered once, frozen afterwards.
  EXPECT_EQ(&QplSystemLibrary(), &library);
  EXPECT_TRUE(library.Frozen());
}

TEST(QplSystem, MembersWithTheirNamesSignaturesAndTypes) {
  // One row holds the expected data of one member. A member with different names in the two
  // languages takes two rows, with the same Id but its own parameter names.
  struct TCase {
    const char* Class;
    const char* Name;
    int16_t Id;
    TQplLanguages Languages;
    bool Static;
    const char* Signature;
    const char* Result; // "" none
  };
  // Ids are unique neither across classes nor within one: ReadRec and IsEndOfFile both have 1, and
  // Length and Länge share 201. Similar meaning does not imply a pair either: Heute returns a
  // String under id 11, Today a Date under id 19.
  const TCase cases[] = {
      {"Database", "ReadRec", 1, QplEnglish, true, "Cur:Cursor; RecNo:Integer", ""},
      {"File", "IsEndOfFile", 1, QplEnglish, false, "", "Integer"},
      {"File", "IstDateiEnde", 1, QplGerman, false, "", "Integer"},
      {"File", "ZeileSchreiben", 5, QplGerman, false, "Zeile:String", ""},
      {"File", "Schließen", 6, QplGerman, false, "", ""},
      {"System", "Str", 18, QplBothLanguages, true, "Value:Real", "String"},
      {"System", "Heute", 11, QplGerman, true, "", "String"},
      {"System", "Today", 19, QplBothLanguages, true, "", "Date"},
      {"System", "Now", 15, QplBothLanguages, true, "", "Time"},
      {"System", "CombineDateTime", 23, QplEnglish, true, "ADate:Date; ATime:Time", "DateTime"},
      {"System", "Round", 22, QplBothLanguages, true, "Value:Real; Digits:Integer", "Real"},
      {"System", "DB", 50, QplBothLanguages, true, "", "Database"},
      {"String", "Length", 201, QplEnglish, true, "Str:String", "Integer"},
      {"String", "Länge", 201, QplGerman, true, "Str:String", "Integer"},
      {"String", "Exchange", 203, QplEnglish, true, "S:String; Old:String; New:String", "String"},
      {"String", "FillStr", 204, QplEnglish, true, "Str:String; FillStr:String; Length:Integer",
       "String"},
      {"IO", "OpenFile", 101, QplEnglish, true,
       "FilePath:String; Type:<enumeration>; Access:<enumeration>", "File"},
      {"IO", "DateiÖffnen", 101, QplGerman, true,
       "DateiPfad:String; Typ:<enumeration>; Zugriff:<enumeration>", "File"},
      {"IO", "FileExists", 105, QplEnglish, true, "FilePath:String", "Integer"},
      {"IO", "VerzeichnisLöschen", 108, QplGerman, true,
       "VerzeichnisPfad:String; MitInhalt:Integer", ""},
      {"__StringArray", "Clear", 1, QplBothLanguages, false, "", ""},
  };
  for (const TCase& c : cases) {
    const TQplProcedure* member = Member(c.Class, c.Name);
    // The checks below dereference the member, so a missing one has to end the test.
    ASSERT_NE(member, nullptr) << c.Name;
    EXPECT_EQ(member->Id(), c.Id) << c.Name;
    EXPECT_EQ(member->Languages(), c.Languages) << c.Name;
    EXPECT_EQ(member->IsStatic(), c.Static) << c.Name;
    EXPECT_EQ(member->Signature(), c.Signature) << c.Name;
    // A member without a result has no result type, which the table writes as an empty string.
    EXPECT_EQ(member->ResultType() ? member->ResultType()->QplName() : "", c.Result) << c.Name;
    EXPECT_EQ(member->FirstLevel(), 1);
    EXPECT_EQ(member->LastLevel(), 9999);
  }
  // The name of the result type does not tell everything: FileExists shows "Integer" in the table,
  // but its column type is boolean.
  EXPECT_EQ(Member("IO", "FileExists")->ResultType()->ColumnType(), qctBoolean);
  EXPECT_EQ(Member("System", "Str")->Description(), "Converts the number to a string.");
  EXPECT_EQ(Member("Cursor", "Next")->Id(), 101);
  EXPECT_EQ(Member("Cursor", "Begin")->Id(), 100);
}

TEST(QplSystem, EnumerationsAndDotProcedures) {
  const TQplLibrary& library = QplSystemLibrary();
  // The two languages have separate enumerations with equal values. Binary and Binär both mean 4,
  // but neither enumeration has to know the other's names, as the HasEnumName check shows.
  const TQvlEnumType* english = library.GetEnumeration(library.FindEnumeration("FileType"));
  const TQvlEnumType* german = library.GetEnumeration(library.FindEnumeration("DateiTyp"));
  ASSERT_TRUE(english && german);
  EXPECT_EQ(english->FindEnumValue("Binary"), 4);
  EXPECT_EQ(german->FindEnumValue("Binär"), 4);
  EXPECT_FALSE(english->HasEnumName("Binär"));
  const TQvlEnumType* access = library.GetEnumeration(library.FindEnumeration("DateiZugriff"));
  EXPECT_EQ(access->FindEnumValue("LesenSchreiben"), 2);

  const std::pair<const char*, int16_t> dots[] = {
      {"PO", 1}, {"ML", 1}, {"MT", 2}, {"MR", 3}, {"MB", 4}};
  for (const auto& [name, id] : dots) {
    const int32_t number = library.FindDotProcedure(name);
    // FindDotProcedure counts from 1 and GetDotProcedure from 0, so a result of zero would become
    // index -1 below. PO and ML share id 1, so an id alone does not identify a dot procedure.
    ASSERT_GT(number, 0) << name;
    EXPECT_EQ(library.GetDotProcedure(number - 1)->Id(), id);
    EXPECT_EQ(library.GetDotProcedure(number - 1)->ParameterCount(), 1);
  }
}

TEST(QplSystem, NamesAreOfferedInTheirLanguages) {
  TQplDbEnvironment environment(&QplSystemLibrary(), nullptr);
  TQplCompiler compiler(&environment);
  std::string tokens, germanTokens;
  TQvlRltnIdxSet used;
  // Length belongs to class String, one of the default classes, and is called here without a class
  // name.
  compiler.CompileScalarExpression(0, "Length('abc')", &environment, nullptr, tokens, used);
  EXPECT_THROW(
      compiler.CompileScalarExpression(0, "Länge('abc')", &environment, nullptr, tokens, used),
      EQplUnexpectedToken);
  // The compiler works on this environment through a pointer, so the new language applies to the
  // next compilation without building another compiler.
  environment.SetLanguages(QplGerman);
  compiler.CompileScalarExpression(0, "Länge('abc')", &environment, nullptr, germanTokens, used);
  // Both names reach member 201, registered as two members of class String.
  EXPECT_NE(tokens, germanTokens);
  EXPECT_EQ(tokens.size(), germanTokens.size());
}
