/*
 * Tests the object model the engine runs on: classes with numbered members, the library that finds
 * them, procedures with parameters and local variables, arrays, the value stack and the context
 * that holds objects. Integer(), Text() and Member() supply the types and procedures from which
 * the tests build small models by hand. Arrays take their bounds and subscripts from the value
 * stack, so the array tests push values, call, and pop them again themselves. Class identifiers
 * and context object numbers start at 1, while members, parameters, local variables and array
 * elements count from 0.
 */
#include "QplBase.h"
#include "QvlCommon.h"
#include "QvlNumericTypes.h"

#include <gtest/gtest.h>

namespace {

const TQvlDataType* Integer() {
  return TQvlDataType::GetQuorvelPLDataType(qctInt64);
}
const TQvlDataType* Text() {
  return TQvlDataType::GetQuorvelPLDataType(qctWideString);
}

// Each member is made with the same first argument 1, so the indexes the tests expect follow from
// the order of the AddProcedure calls.
std::unique_ptr<TQplProcedure> Member(const std::string& name,
                                      TQplProcedureAttributes attributes = 0) {
  return std::make_unique<TQplBuiltInProcedure>(1, name, nullptr, attributes, "");
}

} // namespace

TEST(QplObjectModel, MembersAreNumberedAfterTheBaseClass) {
  TQplClass base("Base", "Basis", nullptr, false);
  for (const char* name : {"A", "B", "C"})
    base.AddProcedure(Member(name));
  // The base takes indexes 0 to 2, so D gets 3 and the second B gets 4. The count of 5 includes
  // the hidden B, but a search by name returns index 1.
  TQplClass derived("Derived", "Abgeleitet", &base, false);
  derived.AddProcedure(Member("D"));
  derived.AddProcedure(Member("B")); // hidden by the base's B
  EXPECT_EQ(derived.MemberCount(), 5);
  EXPECT_EQ(derived.FindMember("b"), 1);
  EXPECT_EQ(derived.FindMember("D"), 3);
  EXPECT_EQ(derived.FindMember("none"), -1);
  EXPECT_EQ(derived.GetMember(3)->Name(), "D");
  EXPECT_EQ(derived.GetMember(5), nullptr);
}

TEST(QplObjectModel, LibraryLookUps) {
  TQplLibrary library;
  auto first = std::make_unique<TQplClass>("First", "Erste", nullptr, true);
  first->AddProcedure(Member("Shared", cmaStatic));
  // Middle is no default class. It takes identifier 2 between the two default classes, so its
  // removal below leaves a gap.
  auto middle = std::make_unique<TQplClass>("Middle", "Mitte", nullptr, false);
  auto last = std::make_unique<TQplClass>("Last", "Letzte", nullptr, true);
  last->AddProcedure(Member("Other", cmaStatic));
  last->AddProcedure(Member("shared", cmaStatic));
  EXPECT_EQ(library.AddClass(std::move(first)), 1);
  EXPECT_EQ(library.AddClass(std::move(middle)), 2);
  EXPECT_EQ(library.AddClass(std::move(last)), 3);

  // The last default class having the member wins.
  int16_t classId = 0;
  int32_t index = -1;
  // First has the member at index 0 and Last at index 1, so the pair (3, 1) can come only from
  // Last.
  ASSERT_TRUE(library.FindStaticDefaultProcedure("SHARED", classId, index));
  EXPECT_EQ(classId, 3);
  EXPECT_EQ(index, 1);

  EXPECT_EQ(library.FindClass("Letzte", QplGerman), 3);
  EXPECT_EQ(library.FindClass("Letzte", QplEnglish), 0);
  // Removing an entry from the middle only empties its slot. Last must keep identifier 3, because
  // compiled member calls name their class by number.
  library.RemoveClass("Middle");
  EXPECT_EQ(library.GetClass(2), nullptr);
  EXPECT_EQ(library.FindClass("Last", QplEnglish), 3);
  EXPECT_EQ(library.MaxClassId(), 3);
  library.RemoveClass("Last"); // the last entry goes away
  // Slot 2 has been empty since Middle left, yet it still counts towards the highest identifier.
  EXPECT_EQ(library.MaxClassId(), 2);

  // After Freeze both adding and removing throw, while look-ups go on working.
  library.Freeze();
  EXPECT_THROW(library.AddClass(std::make_unique<TQplClass>("X", "X", nullptr, false)), Exception);
  EXPECT_THROW(library.RemoveClass("First"), Exception);
  EXPECT_EQ(library.FindClass("First", QplEnglish), 1);
}

TEST(QplObjectModel, SignatureAndOptionalParameters) {
  TQplProcedure procedure(1, "P", nullptr, 0, "");
  TQplParameterList parameters;
  parameters.push_back(std::make_unique<TQplParameter>("a", Integer(), tppIn));
  parameters.push_back(std::make_unique<TQplParameter>("b", Text(), tppInOut));
  procedure.SetParameters(std::move(parameters));
  // An input parameter is written without a prefix, an in-out one with "var".
  EXPECT_EQ(procedure.Signature(), "a:Integer; var b:String");
  // With one mandatory parameter, those from index 1 on become optional.
  procedure.SetMandatoryParamCount(1);
  EXPECT_FALSE(procedure.GetParameter(0)->IsOptional());
  EXPECT_TRUE(procedure.GetParameter(1)->IsOptional());
  EXPECT_EQ(procedure.FindParameter("B"), 1);
}

TEST(QplObjectModel, ArraysRedimAndElements) {
  TQplArrayClass arrayClass("__IntegerArray", Integer());
  TQplArrayObject array(&arrayClass);
  EXPECT_EQ(array.Dimension(), 1);
  EXPECT_EQ(array.ElementCount(), 0);

  TQplValueStack stack;
  stack.PushInteger(2);
  stack.PushInteger(3);
  // Redim reads the bounds but leaves them on the stack. Bounds are inclusive and subscripts start
  // at 0, so 2 and 3 give 3 * 4 = 12 elements.
  array.Redim(stack, 2);
  EXPECT_EQ(array.Dimension(), 2);
  EXPECT_EQ(array.ElementCount(), 12);
  // The bounds still on the stack now serve as subscripts: -1 names the top slot, which holds the
  // last subscript, and 2 is the number of subscripts. The last subscript varies fastest, so (2,
  // 3) is position 11, the last element.
  EXPECT_EQ(array.ElementPosition(stack, -1, 2), 2 * 4 + 3);
  stack.Pop(2);

  // Element (1, 3) is at flat position 7.
  stack.PushInteger(1);
  stack.PushInteger(3);
  EXPECT_EQ(array.ElementPosition(stack, -1, 2), 7);
  TQvlDataValue value;
  Integer()->SetInteger(value, 42);
  array.SetElement(stack, -1, 2, value, Integer());
  TQvlDataValue read;
  array.GetElement(stack, -1, 2, read);
  EXPECT_EQ(Integer()->GetInteger(read), 42);
  stack.Pop(2);

  // Out of range: engine error 81; a subscript count that does not fit either.
  for (auto [i, j] : {std::pair{3, 0}, {0, 4}, {-1, 0}}) {
    stack.PushInteger(i);
    stack.PushInteger(j);
    try {
      array.ElementPosition(stack, -1, 2);
      FAIL();
    } catch (const EQvlEngine& e) {
      EXPECT_EQ(e.Code(), 81);
    }
    // The failed call left its subscripts in place, so they have to be popped here.
    stack.Pop(2);
  }
  stack.PushInteger(1);
  EXPECT_THROW(array.ElementPosition(stack, -1, 1), EQvlEngine);
  stack.Pop(1);

  // Shrinking to one dimension of bound 1 keeps the elements 0 and 1.
  stack.PushInteger(0);
  stack.PushInteger(1);
  Integer()->SetInteger(value, 5);
  // (0, 1) lies at flat position 0 * 4 + 1 = 1, which is still among the two elements left after
  // the Redim below.
  array.SetElement(stack, -1, 2, value, Integer());
  stack.Pop(2);
  stack.PushInteger(1);
  array.Redim(stack, 1);
  EXPECT_EQ(array.ElementCount(), 2);
  // The 1 pushed as the new bound is reused as the subscript.
  array.GetElement(stack, -1, 1, read);
  EXPECT_EQ(Integer()->GetInteger(read), 5);
  stack.Pop(1);

  // A size beyond the limit is refused before anything is allocated.
  stack.PushInteger(int64_t(1) << 40);
  EXPECT_THROW(array.Redim(stack, 1), EQvlEngine);
  stack.PushInteger(-2);
  EXPECT_THROW(array.Redim(stack, 1), EQvlEngine);
  // A refused Redim leaves the array as it was.
  EXPECT_EQ(array.ElementCount(), 2);
}

TEST(QplObjectModel, ArraysOfTextsOwnTheirElements) {
  TQplArrayClass arrayClass("__StringArray", Text());
  TQplArrayObject array(&arrayClass);
  TQplValueStack stack;
  stack.PushInteger(1);
  array.Redim(stack, 1);
  TQvlDataValue value;
  Text()->SetWideString(value, u"alpha");
  // The bound 1 is still on the stack and doubles as the subscript, so the text goes into the
  // second of two elements.
  array.SetElement(stack, -1, 1, value, Text());
  TQvlDataValue number;
  Integer()->SetInteger(number, 7);
  stack.Pop(1);
  stack.PushInteger(0);
  array.SetElement(stack, -1, 1, number, Integer()); // converted by the element type
  TQvlDataValue read;
  array.GetElement(stack, -1, 1, read);
  EXPECT_EQ(Text()->GetWideString(read), u"7");
}

TEST(QplObjectModel, ValueStack) {
  TQplValueStack stack;
  stack.PushInteger(1);
  stack.PushEmpty();
  EXPECT_EQ(stack.Height(), 2);
  // An empty slot reports the type qctGuid until ReplaceEmptyStackItem gives it a real type in
  // place.
  EXPECT_EQ(stack.GetStackDataType(-1)->ColumnType(), qctGuid);
  Text()->SetWideString(stack.ReplaceEmptyStackItem(-1, Text()), u"x");
  EXPECT_EQ(Text()->GetWideString(stack.GetStackDataValue(-1)), u"x");
  // A reference to a slot stays valid while more slots are pushed.
  TQvlDataValue& bottom = stack.GetStackDataValue(-2);
  for (int i = 0; i < 500; ++i)
    stack.PushInteger(i);
  EXPECT_EQ(Integer()->GetInteger(bottom), 1);
  stack.Pop(500);
  // Two slots are left, so asking for a third must throw instead of reaching below the bottom.
  EXPECT_THROW(stack.Pop(3), Exception);
  EXPECT_THROW(stack.GetStackDataValue(-3), Exception);

  TQplClass objectClass("Object", "Objekt", nullptr, false);
  TQplObject object(&objectClass);
  stack.PushObject(&object);
  EXPECT_EQ(objectClass.GetObject(stack.GetStackDataValue(-1)), &object);
  stack.Reset();
  EXPECT_EQ(stack.Height(), 0);
}

TEST(QplObjectModel, ClassValuesHoldObjectReferences) {
  TQplClass objectClass("Object", "Objekt", nullptr, false);
  TQplClass derived("File", "Datei", &objectClass, false);
  TQplObject object(&derived);
  TQvlDataValue value;
  derived.SetObject(value, &object);
  EXPECT_EQ(value.ColumnType, qctQplObject);
  EXPECT_TRUE(derived.IsValueOfType(value));
  TQvlDataValue reference;
  // The reference is typed by the base class although the value was stored through the derived
  // one.
  objectClass.SetReference(reference, value, &derived);
  // The number is above 32767, so the column type has to be compared as unsigned 16 bits.
  EXPECT_EQ(static_cast<uint16_t>(reference.ColumnType), 32867);
  EXPECT_EQ(objectClass.GetObject(reference), &object);
  objectClass.SetNull(reference); // stores through the reference
  EXPECT_TRUE(derived.IsNull(value));
  EXPECT_TRUE(TQvlDataType::CanConvert(&derived, &objectClass, false));
  EXPECT_FALSE(TQvlDataType::CanConvert(&objectClass, &derived, false));
  EXPECT_FALSE(TQvlDataType::CanConvert(Integer(), &objectClass, false));
}

TEST(QplObjectModel, ContextObjects) {
  TQplLibrary library;
  TQplContext context(&library, nullptr);
  TQplClass objectClass("Object", "Objekt", nullptr, false);
  EXPECT_EQ(context.AddObject(objectClass.CreateObject()), 1);
  EXPECT_EQ(context.AddObject(objectClass.CreateObject()), 2);
  context.SetActiveObject(context.GetObject(1));
  // RemoveObject hands the object back to the caller. It was also the active object, so the
  // context has to forget it there too.
  auto removed = context.RemoveObject(1);
  EXPECT_NE(removed, nullptr);
  EXPECT_EQ(context.GetObject(1), nullptr);
  EXPECT_EQ(context.ActiveObject(), nullptr);
  EXPECT_EQ(context.RemoveObject(1), nullptr);
  EXPECT_NE(context.GetObject(2), nullptr);
  EXPECT_EQ(context.GetObject(3), nullptr);
  // A clone starts without the objects of the context it was made from.
  EXPECT_EQ(context.Clone()->GetObject(2), nullptr);
}

TEST(QplObjectModel, ProcedureLocalVariables) {
  TQplLibrary library;
  TQplArrayClass arrayClass("__IntegerArray", Integer());
  TQplProcedure procedure(1, "P", nullptr, 0, "");
  procedure.AddLocalVariable(std::make_unique<TQplVariable>("n", Integer()));
  procedure.AddLocalVariable(std::make_unique<TQplVariable>("s", Text()));
  procedure.AddLocalVariable(std::make_unique<TQplVariable>("list", &arrayClass));
  // A value other than 0 is planted so that the reset by InitLocalVariables shows.
  Integer()->SetInteger(*procedure.GetLocalVariable(0)->DataValuePtr(), 9);
  procedure.InitLocalVariables();
  EXPECT_EQ(Integer()->GetInteger(*procedure.GetLocalVariable(0)->DataValuePtr()), 0);
  EXPECT_EQ(Text()->GetWideString(*procedure.GetLocalVariable(1)->DataValuePtr()), u"");
  void* array = arrayClass.GetObject(*procedure.GetLocalVariable(2)->DataValuePtr());
  // Without this check, the comparison after the second call would also hold if no array object
  // were ever made.
  ASSERT_NE(array, nullptr);
  procedure.InitLocalVariables(); // an array keeps its object
  EXPECT_EQ(arrayClass.GetObject(*procedure.GetLocalVariable(2)->DataValuePtr()), array);
  EXPECT_EQ(procedure.FindLocalVariable("LIST"), 2);
}
