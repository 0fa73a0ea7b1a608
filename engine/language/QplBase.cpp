/*
 * Implements the runtime model of an object language: values travel on a typed stack, procedures
 * take their arguments from it, and objects and arrays are reached through class types that also
 * act as data types. A library holds classes and enumerations under ids that are list positions
 * plus one, and it accepts changes only until it is frozen. The database environment resolves
 * names against that library or the catalog. A context owns the objects added to it, while stack
 * slots and variables hold bare pointers to objects.
 */
#include "QplBase.h"

#include "QvlColumnAccess.h"
#include "QvlCommon.h"
#include "QvlNumericTypes.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <cstring>

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return DefaultCompareText(a, b) == 0;
}

// Null entries are skipped because removal can leave holes in the library's lists. The first match
// wins and -1 means none; the library lookups that return ids add 1, so a miss becomes 0 there.
template <typename TList> int32_t FindByName(const TList& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && SameName(list[i]->Name(), name)) return static_cast<int32_t>(i);
  return -1;
}

const TQvlDataType* LanguageInteger() {
  return TQvlDataType::GetQuorvelPLDataType(qctInt64);
}

} // namespace

// ---- value stack -----------------------------------------------------------------------

void TQplValueStack::Reset() {
  // The top is lowered before the slot is released, so slots go from the top down and the one
  // being released no longer counts as part of the stack. The chunks stay allocated for later
  // pushes.
  while (FStackTop > 0) {
    TSlot& slot = At(--FStackTop);
    Release(slot);
    slot.Type = nullptr;
  }
}

// Adds a separate chunk instead of enlarging one block, so existing slots keep their addresses and
// a reference into a slot's value survives growth.
void TQplValueStack::Grow() {
  FChunks.push_back(std::make_unique<TSlot[]>(ChunkSize));
  FCapacity += ChunkSize;
}

void TQplValueStack::RaiseUnderflow() {
  throw Exception("Stack underflow");
}

void TQplValueStack::PushEmpty() {
  Push(TQvlDataType::GetDataType(qctGuid, false, 6));
}

TQvlDataValue& TQplValueStack::ReplaceEmptyStackItem(int32_t delta, const TQvlDataType* dataType) {
  TSlot& slot = Slot(delta);
  // Released while the slot still carries its old type; setting the new type first would pair the
  // old content with a type it does not belong to.
  Release(slot);
  slot.Type = dataType;
  return slot.Value;
}

void TQplValueStack::PushInteger(int64_t value) {
  const TQvlDataType* type = LanguageInteger();
  type->SetInteger(Push(type), value);
}

// Only the pointer is pushed, typed by the object's own class. The object must not be null,
// because its class is read first, and it must outlive the slot's use.
void TQplValueStack::PushObject(TQplObject* object) {
  const TQplClass* type = object->MyClass();
  type->SetObject(Push(type), object);
}

void TQplValueStack::PushValueReference(const TQvlDataType* dataType, uint8_t* address) {
  dataType->SetReference(Push(dataType), address);
}

void TQplValueStack::PushValueReference(TQvlDataValue& dataValue, const TQvlDataType* dataType) {
  dataType->SetReference(Push(dataType), dataValue, dataType);
}

void TQplValueStack::ClearStackItem(int32_t delta) {
  Release(Slot(delta));
}

void TQplValueStack::MoveItem(int32_t from, int32_t to) {
  if (from == to) return;
  TSlot& source = Slot(from);
  TSlot& target = Slot(to);
  // The target's old content has to go before its value and type are overwritten. Afterwards the
  // source is left without storage or type, so the moved content has just one owner.
  Release(target);
  target.Value = std::move(source.Value);
  target.Type = source.Type;
  source.Value.ReleaseStorage();
  source.Type = nullptr;
}

// Drops the items under a result while keeping the result. With x, y, r on the stack and a count
// of 2, r moves from -1 to -3 over x, then two slots are popped and only r is left.
void TQplValueStack::RemoveBelowTop(int32_t count) {
  if (count <= 0) return;
  MoveItem(-1, -1 - count);
  Pop(count);
}

// ---- variables and procedures ----------------------------------------------------------

// An empty value is left alone: its type may be a class or enumeration of a library that
// is being freed.
TQplVariable::~TQplVariable() {
  if (FDataType && !TQvlDataType::IsEmpty(FDataValue)) FDataType->DoneValue(FDataValue);
  FDataValue.ReleaseStorage();
}

// Returns null if the variable is not an array. The declared bounds are pushed in order on a
// temporary stack, because Redim reads its bounds from one; bounds 2 and 3 give 3 * 4 = 12
// elements. Without declared bounds the new array has no elements.
std::unique_ptr<TQplObject> TQplVariable::CreateArrayObject() const {
  const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(FDataType);
  if (!arrayClass) return nullptr;
  auto object = arrayClass->CreateObject();
  if (!FArrayBounds.empty()) {
    TQplValueStack bounds;
    for (int32_t bound : FArrayBounds)
      bounds.PushInteger(bound);
    static_cast<TQplArrayObject*>(object.get())
        ->Redim(bounds, static_cast<int32_t>(FArrayBounds.size()));
  }
  return object;
}

TQplProcedure::TQplProcedure(int16_t id, std::string name, const TQvlDataType* resultType,
                             TQplProcedureAttributes attributes, std::string description)
    : FId(id), FName(std::move(name)), FResultType(resultType), FAttributes(attributes),
      FDescription(std::move(description)) {}

TQplProcedure::~TQplProcedure() = default;

// Makes the parameters from index paramCount on optional: with four parameters and a count of 2,
// those at 2 and 3. A negative count acts as 0. Call it after the parameters are added, since it
// touches only those present, and it does not turn optional ones back into mandatory ones.
void TQplProcedure::SetMandatoryParamCount(int32_t paramCount) {
  for (int32_t i = std::max(paramCount, 0); i < ParameterCount(); ++i)
    FParameters[i]->SetOptional(true);
}

int32_t TQplProcedure::FindParameter(const std::string& name) const {
  return FindByName(FParameters, name);
}

void TQplProcedure::AddLocalVariable(std::unique_ptr<TQplVariable> variable) {
  FLocalVariables.push_back(std::move(variable));
  // Both cached answers depend on the local variables: -1 makes HasArrayLocals search again, and
  // clearing Known marks the register layout as outdated.
  FHasArrayLocals = -1;
  FRegisters.Known = false;
}

// Numbers the integer values that can live in registers, parameters first and locals after them;
// -1 marks one that cannot. A parameter passed other than by value gets none even if it is an
// integer. For a by-value integer, a var integer and one integer local, Parameter is {0, -1},
// Local is {1} and Count is 2.
void TQplProcedure::MakeRegisterLayout() const {
  static const TQvlDataType* const IntType = TQvlDataType::GetQuorvelPLDataType(qctInt64);
  TRegisterLayout layout;
  for (const auto& parameter : FParameters) {
    const bool byValue = parameter->PassType() == tppIn;
    if (!byValue) layout.VarParameters = true;
    layout.Parameter.push_back(byValue && parameter->DataType() == IntType ? layout.Count++ : -1);
  }
  for (const auto& variable : FLocalVariables) {
    const bool integer = variable->DataType() == IntType;
    layout.Local.push_back(integer ? layout.Count++ : -1);
    layout.LocalCount += integer;
  }
  // True only if each parameter and local got a register. In the example of two parameters and one
  // local, 2 is not 3, so it is false; a procedure with neither is excluded by the first test.
  layout.AllRegisters = layout.Count > 0 && layout.Count == ParameterCount() + LocalVariableCount();
  layout.Known = true;
  FRegisters = std::move(layout);
}

bool TQplProcedure::HasArrayLocals() const {
  if (FHasArrayLocals < 0) {
    FHasArrayLocals = 0;
    for (const auto& variable : FLocalVariables)
      if (dynamic_cast<const TQplArrayClass*>(variable->DataType())) FHasArrayLocals = 1;
  }
  return FHasArrayLocals == 1;
}

int32_t TQplProcedure::FindLocalVariable(const std::string& name) const {
  return FindByName(FLocalVariables, name);
}

// Gives the locals their starting values. An array variable that already refers to an object keeps
// it; otherwise a new one is made, owned by FArrayObjects, and the variable holds only the
// pointer. Other types are reset to their default.
void TQplProcedure::InitLocalVariables() {
  for (const auto& variable : FLocalVariables) {
    const TQvlDataType* type = variable->DataType();
    TQvlDataValue& value = *variable->DataValuePtr();
    if (const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(type)) {
      // The procedure keeps the array objects it made for the rest of its life.
      if (TQvlDataType::IsEmpty(value) || !arrayClass->GetObject(value)) {
        FArrayObjects.push_back(variable->CreateArrayObject());
        arrayClass->SetObject(value, FArrayObjects.back().get());
      }
    } else {
      // The default is built in a separate value first, so if that throws, the variable still has
      // its old content.
      TQvlDataValue fresh;
      type->GetDefault(fresh);
      type->DoneValue(value);
      value = std::move(fresh);
    }
  }
}

std::string TQplProcedure::Signature() const {
  std::string result;
  for (const auto& parameter : FParameters) {
    if (!result.empty()) result += "; ";
    if (parameter->PassType() != tppIn) result += "var ";
    result += parameter->Name() + ":" + parameter->DataType()->QplName();
  }
  return result;
}

void TQplBuiltInProcedure::ExecuteStatic(TQplContext* context, const TQplClass* qplClass,
                                         TQplValueStack& arguments) {
  qplClass->ExecuteProcedure(context, this, arguments);
}

void TQplBuiltInProcedure::ExecuteNonStatic(TQplContext*, TQplValueStack& arguments) {
  // The object lies below its arguments: with two parameters they are at -2 and -1 and the object
  // at -3.
  const int32_t delta = -(ParameterCount() + 1);
  auto* object = static_cast<TQplObject*>(
      arguments.GetStackDataType(delta)->GetObject(arguments.GetStackDataValue(delta)));
  if (!object) throw EQvlEngine(44, {"nil->" + std::string(Name())});
  // The body removes the arguments and leaves its result in the object's slot.
  object->ExecuteProcedure(this, arguments);
}

// Expects the object at -2, one slot below the top. A null object raises the same error as a
// method call on nil, before the property is touched.
void TQplBuiltInProcedure::ExecuteSetProperty(TQplContext*, TQplValueStack& arguments) {
  auto* object = static_cast<TQplObject*>(
      arguments.GetStackDataType(-2)->GetObject(arguments.GetStackDataValue(-2)));
  if (!object) throw EQvlEngine(44, {"nil->" + std::string(Name())});
  object->SetObjectProperty(this, arguments);
  arguments.Pop(1);
}

// ---- classes ---------------------------------------------------------------------------

TQplClass::TQplClass(std::string englishName, std::string germanName, const TQplClass* baseClass,
                     bool isDefault)
    : TQvlDataType(qctQplObject, 6, true), FEnglishName(std::move(englishName)),
      FGermanName(std::move(germanName)), FIsDefault(isDefault), FBaseClass(baseClass) {}

TQplClass::~TQplClass() = default;

void TQplClass::AddProcedure(std::unique_ptr<TQplProcedure> procedure) {
  FMembers.push_back(std::move(procedure));
}

int32_t TQplClass::MemberCount() const {
  return static_cast<int32_t>(FMembers.size()) + (FBaseClass ? FBaseClass->MemberCount() : 0);
}

// Indexes run through the base class first. If the base has 3 members, index 1 is passed on to it
// and index 3 is this class's own member 0. Adding a member to a base class therefore shifts the
// indexes of members in derived classes. Out of range gives null.
TQplProcedure* TQplClass::GetMember(int32_t index) const {
  const int32_t inherited = FBaseClass ? FBaseClass->MemberCount() : 0;
  if (index < 0 || index >= MemberCount()) return nullptr;
  if (index < inherited) return FBaseClass->GetMember(index);
  return FMembers[index - inherited].get();
}

// The base class is searched first, so a member with the same name in a derived class is not found
// by name. The index returned fits GetMember.
int32_t TQplClass::FindMember(const std::string& name) const {
  const int32_t inherited = FBaseClass ? FBaseClass->MemberCount() : 0;
  if (FBaseClass) {
    const int32_t found = FBaseClass->FindMember(name);
    if (found >= 0) return found;
  }
  const int32_t own = FindByName(FMembers, name);
  return own < 0 ? -1 : inherited + own;
}

bool TQplClass::InheritsFrom(const TQplClass* other) const {
  for (const TQplClass* c = this; c; c = c->FBaseClass)
    if (c == other) return true;
  return false;
}

std::unique_ptr<TQplObject> TQplClass::CreateObject() const {
  return std::make_unique<TQplObject>(this);
}

bool TQplClass::IsValueOfType(const TQvlDataValue& value) const {
  return value.ColumnType == qctQplObject;
}

void TQplClass::GetDefault(TQvlDataValue& value) const {
  value.ReleaseStorage();
  value.ColumnType = qctQplObject;
  value.ObjectRef = nullptr;
}

// Copies the pointer, not the object; both values then refer to the same object and neither owns
// it.
void TQplClass::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  SetObject(target, GetObject(value));
}

void TQplClass::SetReference(TQvlDataValue& value, uint8_t* address) const {
  value.ReleaseStorage();
  value.ColumnType = static_cast<int16_t>(qctQplObject | QvlReferenceFlag);
  value.Data = address;
}

// A reference to a reference is flattened to the address it already holds. For a plain value the
// address of its own bytes is taken, so that value must stay in place as long as the reference is
// used.
void TQplClass::SetReference(TQvlDataValue& value, TQvlDataValue& other,
                             const TQvlDataType*) const {
  SetReference(value, other.IsReference() ? other.Data : other.Bytes);
}

void TQplClass::DoneValue(TQvlDataValue& value) const {
  value.ReleaseStorage();
}

void TQplClass::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                       const TQvlDataType* otherType) const {
  void* object = nullptr;
  // Anything that is not an object, or comes without a type, is assigned as a null object rather
  // than rejected.
  if (otherType && other.Code() == qctQplObject) object = otherType->GetObject(other);
  SetObject(value, object);
}

bool TQplClass::IsNull(const TQvlDataValue& value) const {
  return GetObject(value) == nullptr;
}

void TQplClass::SetNull(TQvlDataValue& value) const {
  SetObject(value, nullptr);
}

// A value with column type 0 becomes an object value first. If the value is a reference, the
// pointer is written to the address behind it, so the referenced variable changes and the
// reference itself stays as it is.
void TQplClass::SetObject(TQvlDataValue& value, void* object) const {
  if (value.ColumnType == 0) value.ColumnType = qctQplObject;
  if (value.IsReference())
    std::memcpy(value.Data, &object, sizeof object);
  else
    value.ObjectRef = object;
}

void* TQplClass::GetObject(const TQvlDataValue& value) const {
  if (value.Code() != qctQplObject) return nullptr;
  if (!value.IsReference()) return value.ObjectRef;
  void* object;
  std::memcpy(&object, value.Data, sizeof object);
  return object;
}

// An object converts to its own class and to the classes it derives from.
bool TQplClass::CanConvertTo(const TQvlDataType* other, bool) const {
  const auto* otherClass = dynamic_cast<const TQplClass*>(other);
  return otherClass && InheritsFrom(otherClass);
}

// The mirror image of CanConvertTo: the source must be this class or derive from it. The null type
// fits any class, as a class value can hold no object.
bool TQplClass::CanConvertFrom(const TQvlDataType* other, bool) const {
  if (other->ColumnType() == qctNull) return true;
  const auto* otherClass = dynamic_cast<const TQplClass*>(other);
  return otherClass && otherClass->InheritsFrom(this);
}

std::unique_ptr<TQplObject> TQplArrayClass::CreateObject() const {
  return std::make_unique<TQplArrayObject>(this);
}

TQplObject::~TQplObject() = default;

// ---- arrays ----------------------------------------------------------------------------

TQplArrayObject::TQplArrayObject(const TQplArrayClass* arrayClass)
    : TQplObject(arrayClass), FRanks{-1} {}

// Goes through the class to learn the element type and size, so the array class must still exist
// when its arrays are destroyed.
TQplArrayObject::~TQplArrayObject() {
  // Elements of owning types (texts) release what they own.
  const TQvlDataType* type = ElementType();
  const int32_t size = type->DataSize();
  const int64_t count = ElementCount();
  for (int64_t i = 0; i < count; ++i) {
    TQvlDataValue reference;
    type->SetReference(reference, FMemory.data() + i * size);
    type->DoneValue(reference);
  }
}

const TQvlDataType* TQplArrayObject::ElementType() const {
  return static_cast<const TQplArrayClass*>(MyClass())->ElementType();
}

// Bounds are the highest subscripts, so each dimension has bound + 1 elements: bounds 2 and 3 give
// 12. The initial bound of -1 gives 0, which is how a new array is empty.
int64_t TQplArrayObject::ElementCount() const {
  int64_t count = 1;
  for (int32_t bound : FRanks)
    count *= int64_t(bound) + 1;
  return count;
}

// Reads indexCount bounds from the top of the stack, the first one deepest, and leaves them there.
// They are gathered in a local vector, so a rejected bound leaves the array unchanged. A bound of
// -1 is allowed and makes the array empty.
void TQplArrayObject::Redim(TQplValueStack& arguments, int32_t indexCount) {
  std::vector<int32_t> ranks;
  int64_t count = 1;
  for (int32_t i = indexCount; i >= 1; --i) {
    const int64_t bound =
        arguments.GetStackDataType(-i)->GetInteger(arguments.GetStackDataValue(-i));
    count *= bound + 1;
    if (bound < -1 || count > MaxElements || count * ElementType()->DataSize() > MaxBytes)
      throw EQvlEngine(81, {std::to_string(bound), "Integer", "-1", std::to_string(MaxElements)});
    ranks.push_back(static_cast<int32_t>(bound));
  }
  const int32_t size = ElementType()->DataSize();
  // The old count must be taken before FRanks is replaced, because ElementCount computes from
  // FRanks; the difference tells which elements are dropped.
  const int64_t oldCount = ElementCount();
  FRanks = std::move(ranks);
  const int64_t newCount = ElementCount();
  // Drops what the discarded elements own; new elements are zero-filled.
  for (int64_t i = newCount; i < oldCount; ++i) {
    TQvlDataValue reference;
    ElementType()->SetReference(reference, FMemory.data() + i * size);
    ElementType()->DoneValue(reference);
  }
  // Must follow the loop above, which still needs the dropped elements' bytes. Resizing can move
  // the memory, so pointers from GetElementPtr do not hold across a Redim. Surviving elements keep
  // their linear position.
  FMemory.resize(static_cast<size_t>(newCount * size), 0);
}

// Turns subscripts into a linear position with the last subscript running fastest. With bounds 2
// and 3 the extents are 3 and 4, so subscripts 1 and 2 give 1 * 4 + 2 = 6. A wrong number of
// subscripts or one outside its own dimension raises the range error.
int64_t TQplArrayObject::ElementPosition(TQplValueStack& arguments, int32_t stackOffset,
                                         int32_t indexCount) const {
  int64_t position = 0;
  bool inRange = indexCount == Dimension();
  for (int32_t k = 0; k < indexCount && inRange; ++k) {
    // stackOffset is the place of the last subscript. For two subscripts and an offset of -1, the
    // first is read at -2 and the second at -1.
    const int32_t delta = stackOffset - (indexCount - 1 - k);
    const int64_t subscript =
        arguments.GetStackDataType(delta)->GetInteger(arguments.GetStackDataValue(delta));
    const int64_t extent = int64_t(FRanks[k]) + 1;
    inRange = subscript >= 0 && subscript < extent;
    // The loop ends after the first bad subscript, so the position named in the error covers only
    // the subscripts read so far.
    position = position * extent + subscript;
  }
  if (!inRange || position >= ElementCount())
    throw EQvlEngine(
        81, {std::to_string(position), "Integer", "0", std::to_string(ElementCount() - 1)});
  return position;
}

uint8_t* TQplArrayObject::GetElementPtr(TQplValueStack& arguments, int32_t stackOffset,
                                        int32_t indexCount) {
  return FMemory.data() +
         ElementPosition(arguments, stackOffset, indexCount) * ElementType()->DataSize();
}

// The element is copied into a local value before the caller's is replaced, so a bad subscript
// leaves the caller's value untouched and the result does not point into the array's memory as a
// reference.
void TQplArrayObject::GetElement(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount,
                                 TQvlDataValue& value) {
  TQvlDataValue reference, result;
  ElementType()->SetReference(reference, GetElementPtr(arguments, stackOffset, indexCount));
  ElementType()->Assign(result, reference, ElementType());
  value = std::move(result);
}

void TQplArrayObject::SetElement(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount,
                                 const TQvlDataValue& value, const TQvlDataType* dataType) {
  SetElementAt(ElementPosition(arguments, stackOffset, indexCount), value, dataType);
}

void TQplArrayObject::SetElementAt(int64_t position, const TQvlDataValue& value,
                                   const TQvlDataType* dataType) {
  if (position < 0 || position >= ElementCount()) throw EQvlEngine(81, {"array element"});
  const TQvlDataType* type = ElementType();
  TQvlDataValue reference;
  type->SetReference(reference, FMemory.data() + position * type->DataSize());
  // Types are compared by address: the same type object assigns directly, while any other goes
  // through a conversion first.
  if (dataType == type) {
    type->Assign(reference, value, type);
  } else {
    // Converted by the element type, as an assignment converts into its target.
    TQvlDataValue converted;
    TQvlDataType::Convert(value, converted, dataType, type, true);
    type->Assign(reference, converted, type);
  }
}

// ---- units -----------------------------------------------------------------------------

TQplUnit::~TQplUnit() = default;

void TQplModule::AddGlobalVariable(std::unique_ptr<TQplVariable> variable) {
  FGlobalVariables.push_back(std::move(variable));
}

void TQplModule::AddProcedure(std::unique_ptr<TQplProcedure> procedure) {
  FProcedures.push_back(std::move(procedure));
}

int32_t TQplModule::FindGlobalVariable(const std::string& name) const {
  return FindByName(FGlobalVariables, name);
}

int32_t TQplModule::FindProcedure(const std::string& name) const {
  return FindByName(FProcedures, name);
}

TQplBand* TQplJob::GetFirstBand(TQplBandKind kind) const {
  for (const auto& band : FBands)
    if (band->AreaKind() == kind) return band.get();
  return nullptr;
}

// ---- library ---------------------------------------------------------------------------

TQplLibrary::TQplLibrary() = default;

// Later entries refer to earlier ones (a member's parameter of class Cursor, of the
// enumeration FileType): they go first.
TQplLibrary::~TQplLibrary() {
  FDotProcedures.clear();
  // Popping from the back fixes the order as last added first, which clear() does not promise for
  // a vector.
  while (!FClasses.empty())
    FClasses.pop_back();
  FEnumerations.clear();
}

void TQplLibrary::CheckChangeable() const {
  if (FFrozen) throw Exception("The library cannot be changed");
}

// The id is the list size after adding, so the first class gets 1 and GetClass subtracts 1 again.
// That leaves 0 free to mean not found.
int16_t TQplLibrary::AddClass(std::unique_ptr<TQplClass> qplClass) {
  CheckChangeable();
  FClasses.push_back(std::move(qplClass));
  const auto id = static_cast<int16_t>(FClasses.size());
  FClasses.back()->SetId(id);
  return id;
}

void TQplLibrary::AddEnumeration(std::unique_ptr<TQvlEnumType> enumeration) {
  CheckChangeable();
  FEnumerations.push_back(std::move(enumeration));
}

void TQplLibrary::AddDotProcedure(std::unique_ptr<TQplBuiltInProcedure> procedure) {
  CheckChangeable();
  FDotProcedures.push_back(std::move(procedure));
}

namespace {
// Ids are positions, so an entry in the middle is only emptied and later ones keep their ids. Of
// three entries, removing the second leaves a hole at id 2; removing the third shortens the list,
// and the next one added gets id 3 again. Only the first match is removed, and no match is not an
// error.
template <typename TList, typename TMatch> void RemoveSlot(TList& list, TMatch matches) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && matches(*list[i])) {
      if (i + 1 == list.size())
        list.pop_back();
      else
        list[i].reset();
      return;
    }
}
} // namespace

void TQplLibrary::RemoveClass(const std::string& englishName) {
  CheckChangeable();
  RemoveSlot(FClasses, [&](const TQplClass& c) { return SameName(c.EnglishName(), englishName); });
}

void TQplLibrary::RemoveEnumeration(const std::string& name) {
  CheckChangeable();
  RemoveSlot(FEnumerations, [&](const TQvlEnumType& e) { return SameName(e.Name(), name); });
}

void TQplLibrary::Clear() {
  CheckChangeable();
  FDotProcedures.clear();
  FClasses.clear();
}

// The language flags choose which names count, and both may be set. Holes are passed over without
// shifting the ids; 0 means not found.
int16_t TQplLibrary::FindClass(const std::string& name, TQplLanguages languages) const {
  for (size_t i = 0; i < FClasses.size(); ++i) {
    const TQplClass* c = FClasses[i].get();
    if (!c) continue;
    if (((languages & QplEnglish) && SameName(c->EnglishName(), name)) ||
        ((languages & QplGerman) && SameName(c->GermanName(), name)))
      return static_cast<int16_t>(i + 1);
  }
  return 0;
}

int16_t TQplLibrary::FindEnumeration(const std::string& name) const {
  return static_cast<int16_t>(FindByName(FEnumerations, name) + 1);
}

// Gives the position plus one, with 0 for not found, whereas GetDotProcedure counts from 0.
int32_t TQplLibrary::FindDotProcedure(const std::string& name) const {
  return FindByName(FDotProcedures, name) + 1;
}

// The search does not stop at a match, so among default classes the one added last wins. Without a
// match, classId and procedureIdx keep what the caller put there.
bool TQplLibrary::FindStaticDefaultProcedure(const std::string& name, int16_t& classId,
                                             int32_t& procedureIdx) const {
  bool found = false;
  for (size_t i = 0; i < FClasses.size(); ++i) {
    const TQplClass* c = FClasses[i].get();
    if (!c || !c->IsDefault()) continue;
    const int32_t member = c->FindMember(name);
    if (member >= 0) {
      classId = static_cast<int16_t>(i + 1);
      procedureIdx = member;
      found = true;
    }
  }
  return found;
}

TQplClass* TQplLibrary::GetClass(int16_t classId) const {
  if (classId < 1 || classId > MaxClassId()) return nullptr;
  return FClasses[classId - 1].get();
}

TQvlEnumType* TQplLibrary::GetEnumeration(int16_t id) const {
  if (id < 1 || id > EnumerationCount()) return nullptr;
  return FEnumerations[id - 1].get();
}

TQplBuiltInProcedure* TQplLibrary::GetDotProcedure(int32_t index) const {
  if (index < 0 || index >= DotProcedureCount()) return nullptr;
  return FDotProcedures[index].get();
}

TQplProcedure* TQplLibrary::GetStaticProcedure(int16_t classId, int32_t procedureIdx) const {
  const TQplClass* c = GetClass(classId);
  return c ? c->GetMember(procedureIdx) : nullptr;
}

// The element type is matched by address, so the caller must pass the same type object the array
// class was made with.
const TQplArrayClass* TQplLibrary::GetArrayClass(const TQvlDataType* elementType) const {
  for (const auto& c : FClasses)
    if (const auto* arrayClass = dynamic_cast<const TQplArrayClass*>(c.get()))
      if (arrayClass->ElementType() == elementType) return arrayClass;
  return nullptr;
}

// ---- variables -------------------------------------------------------------------------

std::unique_ptr<TQvlSqlVariable> TQvlSqlVariable::Clone() const {
  // Takes over name and type but not the value; the clone starts empty, and so do the variables of
  // a cloned list.
  return std::make_unique<TQvlSqlVariable>(FName, FDataType);
}

int8_t TQvlSqlVariable::ColumnType() const {
  if (!FDataType) return -99;
  return static_cast<int8_t>(static_cast<uint16_t>(FDataType->ColumnType()) & 0xFF);
}

// The old value must be cleared while the old type is still set, since that type releases it.
// Clear counts a change too, so FChanges rises by two here; compare it for difference, not for a
// step of one.
void TQvlSqlVariable::SetDataType(const TQvlDataType* dataType) {
  Clear();
  ++FChanges;
  FDataType = dataType;
}

void TQvlSqlVariable::SetNull() {
  ++FChanges;
  if (FDataType) FDataType->SetNull(FValue);
}

void TQvlSqlVariable::Clear() {
  ++FChanges;
  if (FDataType)
    FDataType->DoneValue(FValue);
  else
    FValue.ReleaseStorage();
}

// A variable without a type takes the type of its first value and keeps it; later values are
// assigned into that type.
void TQvlSqlVariable::SetValue(const TQvlDataValue& value, const TQvlDataType* dataType) {
  if (!FDataType) FDataType = dataType;
  ++FChanges;
  FDataType->Assign(FValue, value, dataType);
}

// Values are produced into a fresh buffer: the caller's buffer may hold a value of
// another type, which a type must never take for one of its own.
void TQvlSqlVariable::GetValue(TQvlDataValue& value) const {
  GetValueAs(value, FDataType);
}

// Without a type or a value the caller gets an empty value. A null dataType means the variable's
// own type, which needs no conversion.
void TQvlSqlVariable::GetValueAs(TQvlDataValue& value, const TQvlDataType* dataType) const {
  TQvlDataValue result;
  if (FDataType && HasValue()) {
    if (dataType == FDataType || !dataType)
      FDataType->Assign(result, FValue, FDataType);
    else
      TQvlDataType::Convert(FValue, result, FDataType, dataType, false);
  }
  value = std::move(result);
}

// An empty source clears this variable but leaves its type alone. An untyped target takes the
// source's type; otherwise the value is converted to the target's.
void TQvlSqlVariable::AssignValue(const TQvlSqlVariable& other) {
  if (!other.FDataType || !other.HasValue()) {
    Clear();
    return;
  }
  if (!FDataType) FDataType = other.FDataType;
  TQvlDataValue converted;
  // Converted into a separate value first, so a failing conversion leaves the old value and the
  // change count as they were.
  TQvlDataType::Convert(other.FValue, converted, other.FDataType, FDataType, true);
  ++FChanges;
  FValue = std::move(converted);
}

// ---- variable lists --------------------------------------------------------------------

std::unique_ptr<TQvlSqlVariableList> TQvlSqlVariableList::Clone() const {
  auto copy = std::make_unique<TQvlSqlVariableList>();
  for (const auto& variable : FVariables)
    copy->AddVariable(variable->Clone());
  return copy;
}

TQvlSqlVariable* TQvlSqlVariableList::AddVariable(std::unique_ptr<TQvlSqlVariable> variable) {
  FVariables.push_back(std::move(variable));
  return FVariables.back().get();
}

TQvlSqlVariable* TQvlSqlVariableList::FindVariable(const std::string& name) const {
  for (const auto& variable : FVariables)
    if (DefaultCompareText(variable->Name(), name) == 0) return variable.get();
  return nullptr;
}

// ---- context ---------------------------------------------------------------------------

TQplContext::~TQplContext() = default;

std::unique_ptr<TQplContext> TQplContext::Clone() const {
  // If the library has not been made yet but can be, the copy receives the means to make it;
  // otherwise both share the same library pointer. The list of objects is not copied.
  auto copy = FLibrary || !FMakeLibrary
                  ? std::make_unique<TQplContext>(FLibrary, FAccessors)
                  : std::make_unique<TQplContext>(TQplLazyLibrary{FMakeLibrary}, FAccessors);
  // Only the pointer is copied, so the object's owner must keep it alive while the copy uses it.
  copy->FActiveObject = FActiveObject;
  copy->FColumnScope = FColumnScope;
  return copy;
}

// Ids are positions plus one and must fit in 16 bits, hence the limit of 32767. Removed objects
// leave their slot behind, so they still count towards it.
int16_t TQplContext::AddObject(std::unique_ptr<TQplObject> object) {
  if (FObjects.size() >= 32767) throw EQvlEngine(99, TQvlArgs{});
  FObjects.push_back(std::move(object));
  return static_cast<int16_t>(FObjects.size());
}

TQplObject* TQplContext::GetObject(int32_t objectId) const {
  if (objectId < 1 || objectId > static_cast<int32_t>(FObjects.size())) return nullptr;
  return FObjects[objectId - 1].get();
}

std::unique_ptr<TQplObject> TQplContext::RemoveObject(int32_t objectId) {
  if (objectId < 1 || objectId > static_cast<int32_t>(FObjects.size())) return nullptr;
  // Compared before the move, because the slot is null afterwards. The emptied slot stays in the
  // list, which keeps the ids of the other objects valid, and GetObject then returns null for this
  // one.
  if (FActiveObject == FObjects[objectId - 1].get()) FActiveObject = nullptr;
  return std::move(FObjects[objectId - 1]);
}

// ---- database environment --------------------------------------------------------------

TQplDbEnvironment::~TQplDbEnvironment() = default;

void TQplDbEnvironment::Done() {
  FPrimaryRltnIdx = 0;
  ClearRltnIdxSet(FAvailableRltnIdxs);
}

int16_t TQplDbEnvironment::FindClass(const std::string& name) const {
  return QplLibrary()->FindClass(name, FLanguages);
}

int16_t TQplDbEnvironment::FindEnumeration(const std::string& name) const {
  return QplLibrary()->FindEnumeration(name);
}

int32_t TQplDbEnvironment::FindDotProcedure(const std::string& name) const {
  return QplLibrary()->FindDotProcedure(name);
}

bool TQplDbEnvironment::FindStaticDefaultProcedure(const std::string& name, int16_t& classId,
                                                   int32_t& procedureIdx) const {
  return QplLibrary()->FindStaticDefaultProcedure(name, classId, procedureIdx);
}

// Returns a member index, or -1 if the class is unknown, the name is missing or the member is not
// static.
int32_t TQplDbEnvironment::FindStaticProcedure(int16_t classId, const std::string& name) const {
  const TQplClass* c = QplLibrary()->GetClass(classId);
  if (!c) return -1;
  const int32_t index = c->FindMember(name);
  return index >= 0 && c->GetMember(index)->IsStatic() ? index : -1;
}

// The counterpart for members that are not static. For a static member it returns false although
// procedureIdx holds its index, so callers have to go by the result.
bool TQplDbEnvironment::FindMember(int16_t classId, const std::string& name,
                                   int32_t& procedureIdx) const {
  const TQplClass* c = QplLibrary()->GetClass(classId);
  procedureIdx = c ? c->FindMember(name) : -1;
  return procedureIdx >= 0 && !c->GetMember(procedureIdx)->IsStatic();
}

bool TQplDbEnvironment::FindCursor(const std::string& name, TQvlRltnIdx& rltnIdx) const {
  rltnIdx = CatalogFindRltnIdx(FCatalog, name);
  return rltnIdx >= 1;
}

bool TQplDbEnvironment::FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name,
                                        int16_t& columnNo, const TQvlDataType*& resultType) const {
  columnNo = CatalogFindColumn(FCatalog, rltnIdx, name, FCaseSensitive, resultType);
  return columnNo >= 1;
}

bool TQplDbEnvironment::FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx,
                                        int16_t& columnNo, const TQvlDataType*& resultType) const {
  if (!CatalogFindField(FCatalog, name, FAvailableRltnIdxs, FCaseSensitive, columnNo, rltnIdx))
    return false;
  // The catalog search takes the full name, but the column lookup needs the bare one: "Orders.Id"
  // becomes "Id". The second lookup sets columnNo again and adds the result type.
  const size_t at = name.rfind('.');
  return FindTableColumn(rltnIdx, at == std::string::npos ? name : name.substr(at + 1), columnNo,
                         resultType);
}

// Only values above 0 count as found; enumValue is overwritten in either case.
bool TQplDbEnvironment::FindDbEnumValue(const std::string& name, int32_t& enumValue) const {
  enumValue = CatalogGetEnumValue(FCatalog, name, FAvailableRltnIdxs, FPrimaryRltnIdx);
  return enumValue > 0;
}

TQplProcedure* TQplDbEnvironment::GetStaticProcedure(int16_t classId, int32_t procedureId) const {
  if (classId == 1 || (classId >= 2001 && classId <= 9999)) return nullptr;
  return QplLibrary()->GetStaticProcedure(classId, procedureId);
}
