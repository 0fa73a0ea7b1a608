// The QuorvelPL object model: the prepare options; the value stack p-code works on;
// variables, parameters and procedures; classes (value types whose values hold an object)
// and their objects, arrays; the units of a program (modules and report jobs with their
// bands); the process-wide library of built-in classes, enumerations and dot procedures;
// the name-resolution context; the database environment through which the compiler finds
// tables, columns and enumeration values; the named SQL variables that statements use as
// parameters.
//
// Every name is compared with the engine's identifier comparison (`DefaultCompareText`).
// The context reaches the open relations through its accessor set and the environment
// through its catalog, both of the sessions layer; without them no column resolves.
#pragma once

#include "QvlDataTypes.h"
#include "QvlRltnIdx.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class TQvlAccessorSet;
class TQvlColumnScope;

class TQvlCatalog;
class TQvlEnumType;
class TQplLibrary;
// A library made when first asked for (the built-in one): Make answers it.
struct TQplLazyLibrary {
  const TQplLibrary& (*Make)();
};
class TQplObject;
class TQplContext;

// How a tree is prepared. Only tpoLocalFormats matters to literals; the predicate keeps
// the others for whoever reads the prepared condition.
enum TQvlPrepareOption : uint32_t {
  tpoLocalFormats = 1,    // literals in the user's date, time and number formats
  tpoCaseInsensitive = 2, // texts compared without case
  tpoUseJokers = 4,       // 'abc*' compared with = means LIKE 'abc%'
  tpoNativeJokers = 8,    // '*' and '?' as the user's wildcards
};
using TQvlPrepareOptions = uint32_t;

enum TQplLanguage : uint8_t { tlnGerman, tlnEnglish };
using TQplLanguages = uint8_t; // bit (1 << language)
constexpr TQplLanguages QplGerman = 1 << tlnGerman;
constexpr TQplLanguages QplEnglish = 1 << tlnEnglish;
constexpr TQplLanguages QplBothLanguages = QplGerman | QplEnglish;

enum TQplPassType : uint8_t { tppIn, tppOut, tppInOut };

enum TQplProcedureAttribute : uint8_t { cmaProperty = 1, cmaStatic = 2, cmaReadOnly = 4 };
using TQplProcedureAttributes = uint8_t;

enum TQplBandKind : uint8_t {
  takPrologue,
  takPageHeader,
  takGroupHeader,
  takData,
  takGroupFooter,
  takPageFooter,
  takEpilogue
};

// The column type of every class: its values hold an object reference.
constexpr int16_t qctQplObject = 99;

// ---- value stack -----------------------------------------------------------------------

// The stack p-code works on: slots of a value and the type that interprets it, addressed
// by a negative delta from the top (-1 the top item). Slots never move while they are on
// the stack, so a reference to a slot's value stays valid until it is popped.
class TQplValueStack {
public:
  TQplValueStack() { Reset(); }
  ~TQplValueStack() { Reset(); }
  TQplValueStack(const TQplValueStack&) = delete;
  TQplValueStack& operator=(const TQplValueStack&) = delete;

  // Releases every value; top 0.
  void Reset();
  int32_t Height() const { return FStackTop; }

  // A new zero-filled slot of that type; its value.
  TQvlDataValue& Push(const TQvlDataType* dataType) {
    if (FStackTop == FCapacity) Grow();
    TSlot& slot = At(FStackTop++);
    slot.Type = dataType;
    return slot.Value;
  }
  // A placeholder: an empty value typed with the non-nullable level-6 GUID type, until
  // ReplaceEmptyStackItem gives it its real type.
  void PushEmpty();
  TQvlDataValue& ReplaceEmptyStackItem(int32_t delta, const TQvlDataType* dataType);
  // The language integer (nullable 64-bit).
  void PushInteger(int64_t value);
  // A value of the object's own class holding the object.
  void PushObject(TQplObject* object);
  // A slot referring to stored bytes (a record field, an array element).
  void PushValueReference(const TQvlDataType* dataType, uint8_t* address);
  // A slot referring to another value buffer (a variable's storage).
  void PushValueReference(TQvlDataValue& dataValue, const TQvlDataType* dataType);
  // Releases and removes the top count slots; raises when fewer are there.
  void Pop(int32_t count) {
    if (count < 0 || count > FStackTop) RaiseUnderflow();
    for (; count > 0; --count) {
      TSlot& slot = At(--FStackTop);
      Release(slot);
      slot.Type = nullptr;
    }
  }

  const TQvlDataType* GetStackDataType(int32_t delta) const { return Slot(delta).Type; }
  void SetStackDataType(int32_t delta, const TQvlDataType* dataType) {
    Slot(delta).Type = dataType;
  }
  TQvlDataValue& GetStackDataValue(int32_t delta) { return Slot(delta).Value; }
  // Releases the value, keeps the slot.
  void ClearStackItem(int32_t delta);
  // Moves the item at from (value and type) into the slot at to, whose value is released;
  // the slot at from keeps nothing.
  void MoveItem(int32_t from, int32_t to);
  // Removes the count items under the top; the top item moves down.
  void RemoveBelowTop(int32_t count);

private:
  struct TSlot {
    TQvlDataValue Value;
    const TQvlDataType* Type = nullptr;
  };
  // Slots live in chunks that never move, so a reference into a slot stays valid while
  // the stack grows.
  static constexpr int32_t ChunkBits = 8;
  static constexpr int32_t ChunkSize = 1 << ChunkBits;
  TSlot& At(int32_t index) const { return FChunks[index >> ChunkBits][index & (ChunkSize - 1)]; }
  // Raises "Stack underflow" for a delta outside the occupied slots.
  TSlot& Slot(int32_t delta) const {
    if (delta >= 0 || -delta > FStackTop) RaiseUnderflow();
    return At(FStackTop + delta);
  }
  [[noreturn]] static void RaiseUnderflow();
  void Grow();
  // Values of the types that own heap storage are released through their type; the rest
  // are plain bytes.
  static void Release(TSlot& slot) {
    TQvlDataValue& value = slot.Value;
    if (!value.IsReference() && OwnsStorage(value.Code())) {
      if (slot.Type) slot.Type->DoneValue(value);
      value.ReleaseStorage();
    } else {
      std::memset(static_cast<void*>(&value), 0, sizeof value);
    }
  }
  static bool OwnsStorage(int16_t code) {
    return code == qctString || code == qctMemo || code == qctWideString || code == qctWideMemo ||
           code == qctBlob || code == qctFixedBytes;
  }

  std::vector<std::unique_ptr<TSlot[]>> FChunks;
  int32_t FCapacity = 0;
  int32_t FStackTop = 0;
};

// ---- variables, parameters, procedures -------------------------------------------------

class TQplVariable {
public:
  TQplVariable(std::string name, const TQvlDataType* dataType)
      : FName(std::move(name)), FDataType(dataType) {}
  virtual ~TQplVariable();
  TQplVariable(const TQplVariable&) = delete;
  TQplVariable& operator=(const TQplVariable&) = delete;

  const std::string& Name() const { return FName; }
  // The character position of the declaration in its source (go-to-definition).
  int32_t Address() const { return FAddress; }
  void SetAddress(int32_t address) { FAddress = address; }
  TQvlDataValue* DataValuePtr() { return &FDataValue; }
  const TQvlDataType* DataType() const { return FDataType; }
  // An array variable's declared upper bounds, one per dimension; none: an empty array.
  const std::vector<int32_t>& ArrayBounds() const { return FArrayBounds; }
  void SetArrayBounds(std::vector<int32_t> bounds) { FArrayBounds = std::move(bounds); }
  // A new array object of the variable's array class with the declared bounds.
  std::unique_ptr<TQplObject> CreateArrayObject() const;

private:
  std::vector<int32_t> FArrayBounds;
  std::string FName;
  int32_t FAddress = 0;
  TQvlDataValue FDataValue;
  const TQvlDataType* FDataType;
};

// During a call a parameter's value lives on the value stack, not in the variable.
class TQplParameter : public TQplVariable {
public:
  TQplParameter(std::string name, const TQvlDataType* dataType, TQplPassType passType)
      : TQplVariable(std::move(name), dataType), FPassType(passType) {}
  TQplPassType PassType() const { return FPassType; }
  bool IsOptional() const { return FOptional; }
  void SetOptional(bool optional) { FOptional = optional; }

private:
  TQplPassType FPassType;
  bool FOptional = false;
};

using TQplParameterList = std::vector<std::unique_ptr<TQplParameter>>;

class TQplProcedure {
public:
  TQplProcedure(int16_t id, std::string name, const TQvlDataType* resultType,
                TQplProcedureAttributes attributes, std::string description);
  virtual ~TQplProcedure();
  TQplProcedure(const TQplProcedure&) = delete;
  TQplProcedure& operator=(const TQplProcedure&) = delete;

  int16_t Id() const { return FId; }
  const std::string& Name() const { return FName; }
  const TQvlDataType* ResultType() const { return FResultType; }
  TQplProcedureAttributes Attributes() const { return FAttributes; }
  bool IsStatic() const { return (FAttributes & cmaStatic) != 0; }
  TQplLanguages Languages() const { return FLanguages; }
  void SetLanguages(TQplLanguages languages) { FLanguages = languages; }
  int16_t FirstLevel() const { return FFirstLevel; }
  int16_t LastLevel() const { return FLastLevel; }
  void SetLevels(int16_t first, int16_t last) {
    FFirstLevel = first;
    FLastLevel = last;
  }
  const std::string& Description() const { return FDescription; }
  // The 1-based p-code address of a user procedure's first instruction.
  int32_t Address() const { return FAddress; }
  void SetAddress(int32_t address) { FAddress = address; }

  int32_t ParameterCount() const { return static_cast<int32_t>(FParameters.size()); }
  TQplParameter* GetParameter(int32_t index) const { return FParameters.at(index).get(); }
  // Takes the list over (the old one is freed).
  void SetParameters(TQplParameterList parameters) {
    FParameters = std::move(parameters);
    FRegisters.Known = false;
  }
  // Every parameter from position paramCount (0-based) on becomes optional.
  void SetMandatoryParamCount(int32_t paramCount);
  int32_t FindParameter(const std::string& name) const;

  int32_t LocalVariableCount() const { return static_cast<int32_t>(FLocalVariables.size()); }
  TQplVariable* GetLocalVariable(int32_t index) const { return FLocalVariables.at(index).get(); }
  // Unchecked: for checked code, whose indexes exist.
  TQplVariable* LocalVariable(int32_t index) const { return FLocalVariables[index].get(); }
  void AddLocalVariable(std::unique_ptr<TQplVariable> variable);
  int32_t FindLocalVariable(const std::string& name) const;
  // Whether a local variable is an array (its value an array object of the call): known
  // once the locals are declared, asked at every call.
  bool HasArrayLocals() const;
  // The frames of this procedure on the call stacks of the running machines: with one,
  // its locals belong to that call and a new call sets them aside.
  int32_t& ActiveCalls() const { return FActiveCalls; }
  // Where a call of a user procedure keeps its integers: every local variable of the
  // language integer type and every integer parameter passed by value gets a register, a
  // slot of the call's own on the interpreter's register stack (parameters first, in
  // order, then locals); -1: the variable stays where the object model keeps it (locals
  // in the procedure's storage, parameters on the value stack). Known once the locals and
  // parameters are declared.
  struct TRegisterLayout {
    bool Known = false;
    bool VarParameters = false; // a parameter is passed by reference
    int32_t Count = 0;          // registers of a call
    int32_t LocalCount = 0;     // of them, local variables
    // Every parameter and local has one: parameter i is register i, local i register
    // parameter count + i.
    bool AllRegisters = false;
    std::vector<int32_t> Parameter; // register of each parameter, -1 none
    std::vector<int32_t> Local;     // register of each local variable, -1 none
  };
  const TRegisterLayout& RegisterLayout() const {
    if (!FRegisters.Known) MakeRegisterLayout();
    return FRegisters;
  }
  // Each local variable gets its type's default value; an array-typed one that is still
  // empty a new array object of its class.
  void InitLocalVariables();

  // The parameters joined by "; ", each "[var ]name:TypeName".
  std::string Signature() const;

private:
  int16_t FId;
  std::string FName;
  const TQvlDataType* FResultType;
  TQplProcedureAttributes FAttributes;
  TQplLanguages FLanguages = QplBothLanguages;
  int16_t FFirstLevel = 0, FLastLevel = 0;
  TQplParameterList FParameters;
  std::string FDescription;
  std::vector<std::unique_ptr<TQplVariable>> FLocalVariables;
  std::vector<std::unique_ptr<TQplObject>> FArrayObjects;
  int32_t FAddress = 0;
  mutable int8_t FHasArrayLocals = -1; // -1: not known yet
  mutable int32_t FActiveCalls = 0;
  mutable TRegisterLayout FRegisters;
  void MakeRegisterLayout() const;
};

// A procedure whose body is native code: the built-in library. The stack holds the
// arguments, the last on top; a call leaves exactly one item in place of the result slot
// (pushed before the arguments, or the object of a method) and its arguments.
class TQplBuiltInProcedure : public TQplProcedure {
public:
  using TQplProcedure::TQplProcedure;
  // Calls QplClass's ExecuteProcedure.
  virtual void ExecuteStatic(TQplContext* context, const class TQplClass* qplClass,
                             TQplValueStack& arguments);
  // The object is the item below the arguments: calls its ExecuteProcedure.
  virtual void ExecuteNonStatic(TQplContext* context, TQplValueStack& arguments);
  // The object is at -2, the new value on top: calls its SetObjectProperty, pops the value.
  virtual void ExecuteSetProperty(TQplContext* context, TQplValueStack& arguments);
};

// ---- classes and objects ---------------------------------------------------------------

// A class is a value type (column type 99) whose values hold a reference to an object of
// the context. Its members (methods and properties) are numbered after those of its base
// class.
class TQplClass : public TQvlDataType {
public:
  TQplClass(std::string englishName, std::string germanName, const TQplClass* baseClass,
            bool isDefault);
  ~TQplClass() override;
  using TQvlDataType::SetReference;

  int16_t Id() const { return FId; }
  void SetId(int16_t id) { FId = id; }
  const std::string& EnglishName() const { return FEnglishName; }
  const std::string& GermanName() const { return FGermanName; }
  bool IsDefault() const { return FIsDefault; }
  const TQplClass* BaseClass() const { return FBaseClass; }
  const std::string& Description() const { return FDescription; }

  void AddProcedure(std::unique_ptr<TQplProcedure> procedure);
  int32_t MemberCount() const;
  // Members of the base class come first.
  TQplProcedure* GetMember(int32_t index) const;
  // The position in that numbering, the base class searched first; -1 when none.
  int32_t FindMember(const std::string& name) const;

  virtual std::unique_ptr<TQplObject> CreateObject() const;
  virtual void ExecuteProcedure(TQplContext*, const TQplProcedure*, TQplValueStack&) const {}

  bool IsValueOfType(const TQvlDataValue& value) const override;
  int16_t GetDataSize() const override { return sizeof(void*); }
  bool GetHasNullByte() const override { return false; }
  std::string GetSqlName() const override { return FEnglishName; }
  std::string GetQplName() const override { return FEnglishName; }
  const TQvlDataType* GetNullableType(bool) const override { return this; }
  const TQvlDataType* GetLevelType(int16_t) const override { return this; }
  void GetDefault(TQvlDataValue& value) const override;
  void GetMaximum(TQvlDataValue&) const override {}
  void GetMinimum(TQvlDataValue&) const override {}
  void CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const override;
  void SetReference(TQvlDataValue& value, uint8_t* address) const override;
  void SetReference(TQvlDataValue& value, TQvlDataValue& other,
                    const TQvlDataType* otherType) const override;
  void DoneValue(TQvlDataValue& value) const override;
  void Assign(TQvlDataValue& value, const TQvlDataValue& other,
              const TQvlDataType* otherType) const override;
  bool IsNull(const TQvlDataValue& value) const override;
  void SetNull(TQvlDataValue& value) const override;
  void SetObject(TQvlDataValue& value, void* object) const override;
  void* GetObject(const TQvlDataValue& value) const override;
  bool CanConvertTo(const TQvlDataType* other, bool explicitly) const override;
  bool CanConvertFrom(const TQvlDataType* other, bool explicitly) const override;

  // Whether this class is other or derives from it.
  bool InheritsFrom(const TQplClass* other) const;

private:
  int16_t FId = 0;
  std::string FEnglishName, FGermanName;
  bool FIsDefault;
  const TQplClass* FBaseClass;
  std::vector<std::unique_ptr<TQplProcedure>> FMembers;
  std::string FDescription;
};

class TQplArrayClass : public TQplClass {
public:
  TQplArrayClass(const std::string& name, const TQvlDataType* elementType)
      : TQplClass(name, name, nullptr, false), FElementType(elementType) {}
  const TQvlDataType* ElementType() const { return FElementType; }
  std::unique_ptr<TQplObject> CreateObject() const override;

private:
  const TQvlDataType* FElementType;
};

class TQplObject {
public:
  explicit TQplObject(const TQplClass* myClass) : FMyClass(myClass) {}
  virtual ~TQplObject();
  TQplObject(const TQplObject&) = delete;
  TQplObject& operator=(const TQplObject&) = delete;

  const TQplClass* MyClass() const { return FMyClass; }
  virtual void SetObjectProperty(const TQplProcedure*, TQplValueStack&) {}
  virtual void ExecuteProcedure(const TQplProcedure*, TQplValueStack&) {}

private:
  const TQplClass* FMyClass;
};

// Elements in the in-record form of the element type, in row-major order (the last
// subscript varies fastest). A new array has one dimension with the upper bound -1.
class TQplArrayObject : public TQplObject {
public:
  explicit TQplArrayObject(const TQplArrayClass* arrayClass);
  ~TQplArrayObject() override;

  int32_t Dimension() const { return static_cast<int32_t>(FRanks.size()); }
  int64_t ElementCount() const;
  int32_t UpperBound(int32_t dimension) const { return FRanks.at(dimension); }
  // The indexCount top items of the stack are the new upper bounds (the deepest the first
  // dimension); elements beyond the new count are dropped, new ones zero-filled. A bound
  // below -1 or a size beyond the limit raises engine error 81.
  void Redim(TQplValueStack& arguments, int32_t indexCount);
  // The flat position of the indexCount subscripts ending at stackOffset (the last
  // nearest the top); outside the elements engine error 81.
  int64_t ElementPosition(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount) const;
  void GetElement(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount,
                  TQvlDataValue& value);
  uint8_t* GetElementPtr(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount);
  void SetElement(TQplValueStack& arguments, int32_t stackOffset, int32_t indexCount,
                  const TQvlDataValue& value, const TQvlDataType* dataType);
  // The element at a flat position (below ElementCount), assigned like SetElement.
  void SetElementAt(int64_t position, const TQvlDataValue& value, const TQvlDataType* dataType);

  // At most this many elements (and bytes of storage) in one array.
  static constexpr int64_t MaxElements = 1 << 24;
  static constexpr int64_t MaxBytes = 1 << 28;

private:
  const TQvlDataType* ElementType() const;
  std::vector<int32_t> FRanks;
  std::vector<uint8_t> FMemory;
};

// ---- units of a program ----------------------------------------------------------------

class TQplUnit {
public:
  TQplUnit(std::string name, std::string filePath)
      : FName(std::move(name)), FFilePath(std::move(filePath)) {}
  virtual ~TQplUnit();
  const std::string& Name() const { return FName; }
  const std::string& FilePath() const { return FFilePath; }

private:
  std::string FName, FFilePath;
};

class TQplModule : public TQplUnit {
public:
  using TQplUnit::TQplUnit;
  void AddGlobalVariable(std::unique_ptr<TQplVariable> variable);
  void AddProcedure(std::unique_ptr<TQplProcedure> procedure);
  int32_t FindGlobalVariable(const std::string& name) const;
  int32_t FindProcedure(const std::string& name) const;
  TQplVariable* GetVariable(int32_t index) const { return FGlobalVariables.at(index).get(); }
  TQplProcedure* GetProcedure(int32_t index) const { return FProcedures.at(index).get(); }
  int32_t GlobalVariableCount() const { return static_cast<int32_t>(FGlobalVariables.size()); }
  int32_t ProcedureCount() const { return static_cast<int32_t>(FProcedures.size()); }

private:
  std::vector<std::unique_ptr<TQplVariable>> FGlobalVariables;
  std::vector<std::unique_ptr<TQplProcedure>> FProcedures;
};

class TQplBand {
public:
  explicit TQplBand(TQplBandKind kind) : FAreaKind(kind) {}
  TQplBandKind AreaKind() const { return FAreaKind; }
  int32_t Address() const { return FAddress; }
  void SetAddress(int32_t address) { FAddress = address; }

private:
  TQplBandKind FAreaKind;
  int32_t FAddress = 0;
};

class TQplJob : public TQplUnit {
public:
  using TQplUnit::TQplUnit;
  // Where the job's own statements begin (1-based).
  int32_t Address() const { return FAddress; }
  void SetAddress(int32_t address) { FAddress = address; }
  void AddBand(std::unique_ptr<TQplBand> band) { FBands.push_back(std::move(band)); }
  int32_t BandCount() const { return static_cast<int32_t>(FBands.size()); }
  TQplBand* GetBand(int32_t index) const { return FBands.at(index).get(); }
  // The first band of that kind in source order; none when there is none.
  TQplBand* GetFirstBand(TQplBandKind kind) const;

private:
  int32_t FAddress = 0;
  std::vector<std::unique_ptr<TQplBand>> FBands;
};

// ---- the library -----------------------------------------------------------------------

// The built-in classes, enumerations and dot procedures. One library serves the process:
// it is filled once at start-up (`QplSystemLibrary`) and frozen; every change afterwards
// raises, so no registration can race a compilation in another session.
class TQplLibrary {
public:
  TQplLibrary();
  ~TQplLibrary();
  TQplLibrary(const TQplLibrary&) = delete;
  TQplLibrary& operator=(const TQplLibrary&) = delete;

  // Appends the class; its id (the new count) is returned.
  int16_t AddClass(std::unique_ptr<TQplClass> qplClass);
  void AddEnumeration(std::unique_ptr<TQvlEnumType> enumeration);
  void AddDotProcedure(std::unique_ptr<TQplBuiltInProcedure> procedure);
  // Not the last entry: its slot is emptied, so later ids keep their value.
  void RemoveClass(const std::string& englishName);
  void RemoveEnumeration(const std::string& name);
  void Clear();
  // Refuses every later change (a plain exception "The library cannot be changed").
  void Freeze() { FFrozen = true; }
  bool Frozen() const { return FFrozen; }

  int16_t MaxClassId() const { return static_cast<int16_t>(FClasses.size()); }
  // The lowest id whose English (tlnEnglish in languages) or German name matches; 0.
  int16_t FindClass(const std::string& name, TQplLanguages languages) const;
  // 1-based or 0.
  int16_t FindEnumeration(const std::string& name) const;
  int32_t FindDotProcedure(const std::string& name) const;
  // Every default class in id order; the last with a member of that name wins.
  bool FindStaticDefaultProcedure(const std::string& name, int16_t& classId,
                                  int32_t& procedureIdx) const;
  // None for an id out of range or an emptied slot.
  TQplClass* GetClass(int16_t classId) const;
  TQvlEnumType* GetEnumeration(int16_t id) const;
  int32_t EnumerationCount() const { return static_cast<int32_t>(FEnumerations.size()); }
  int32_t DotProcedureCount() const { return static_cast<int32_t>(FDotProcedures.size()); }
  // 0-based.
  TQplBuiltInProcedure* GetDotProcedure(int32_t index) const;
  TQplProcedure* GetStaticProcedure(int16_t classId, int32_t procedureIdx) const;
  // The first array class whose element type is that very type object.
  const TQplArrayClass* GetArrayClass(const TQvlDataType* elementType) const;

private:
  void CheckChangeable() const;
  std::vector<std::unique_ptr<TQplClass>> FClasses;
  std::vector<std::unique_ptr<TQvlEnumType>> FEnumerations;
  std::vector<std::unique_ptr<TQplBuiltInProcedure>> FDotProcedures;
  bool FFrozen = false;
};

// A named value that statements and calculations hand into a tree: a parameter of a
// statement, or the value of an enclosing query's column that a correlated sub-query
// reads. The value is typed by the variable's type; it may have no type yet.
class TQvlSqlVariable {
public:
  TQvlSqlVariable(std::string name, const TQvlDataType* dataType)
      : FName(std::move(name)), FDataType(dataType) {}
  TQvlSqlVariable(const TQvlSqlVariable&) = delete;
  TQvlSqlVariable& operator=(const TQvlSqlVariable&) = delete;

  // The same name and type, no value.
  std::unique_ptr<TQvlSqlVariable> Clone() const;

  const std::string& Name() const { return FName; }
  const TQvlDataType* DataType() const { return FDataType; }
  // The low byte of the type's column type as a signed number; -99 without a type.
  int8_t ColumnType() const;
  const TQvlDataValue& Value() const { return FValue; }
  // True once a value (null included) has been given.
  bool HasValue() const { return !TQvlDataType::IsEmpty(FValue); }
  // Counts the changes of the value and type, so that what was derived from them can
  // tell whether it still holds.
  uint64_t Changes() const { return FChanges; }

  // Drops the value and takes the type.
  void SetDataType(const TQvlDataType* dataType);
  // Null through the type; nothing without a type.
  void SetNull();
  // Drops the value.
  void Clear();
  // The variable's type assigns the value; a variable without a type takes dataType.
  void SetValue(const TQvlDataValue& value, const TQvlDataType* dataType);
  // The variable's value as its own type; empty when there is none.
  void GetValue(TQvlDataValue& value) const;
  // The value converted into dataType (implicitly); empty when there is none.
  void GetValueAs(TQvlDataValue& value, const TQvlDataType* dataType) const;
  // The other variable's value converted explicitly into this variable's type.
  void AssignValue(const TQvlSqlVariable& other);

private:
  std::string FName;
  const TQvlDataType* FDataType;
  TQvlDataValue FValue;
  uint64_t FChanges = 0;
};

// An owning list of variables, found by name under the engine's identifier comparison.
class TQvlSqlVariableList {
public:
  TQvlSqlVariableList() = default;
  TQvlSqlVariableList(const TQvlSqlVariableList&) = delete;
  TQvlSqlVariableList& operator=(const TQvlSqlVariableList&) = delete;

  // Every variable cloned: names and types, no values.
  std::unique_ptr<TQvlSqlVariableList> Clone() const;

  // Takes the variable over; answers it.
  TQvlSqlVariable* AddVariable(std::unique_ptr<TQvlSqlVariable> variable);
  TQvlSqlVariable* FindVariable(const std::string& name) const;
  TQvlSqlVariable* GetVariable(int32_t index) const { return FVariables.at(index).get(); }
  int32_t Count() const { return static_cast<int32_t>(FVariables.size()); }

private:
  std::vector<std::unique_ptr<TQvlSqlVariable>> FVariables;
};

// The name-resolution context of prepared code: the language library, the accessor set
// whose current records the code reads and writes, the object the code runs for, and the
// objects the code may name by id (owned). Library, accessor set and active object are
// not owned.
class TQplContext {
public:
  TQplContext(const TQplLibrary* library, TQvlAccessorSet* accessors)
      : FLibrary(library), FAccessors(accessors) {}
  // Over a library made when first needed: a session whose
  // statements never reach the language does not build it.
  TQplContext(TQplLazyLibrary library, TQvlAccessorSet* accessors)
      : FLibrary(nullptr), FMakeLibrary(library.Make), FAccessors(accessors) {}
  ~TQplContext();

  // A context over the same library, accessor set and active object, with no objects.
  std::unique_ptr<TQplContext> Clone() const;

  // Takes the object over; its 1-based id.
  int16_t AddObject(std::unique_ptr<TQplObject> object);
  // None for an id out of range or an emptied slot.
  TQplObject* GetObject(int32_t objectId) const;
  // Empties the slot and hands the object back; none when there was nothing.
  std::unique_ptr<TQplObject> RemoveObject(int32_t objectId);

  const TQplLibrary* QplLibrary() const {
    return FLibrary || !FMakeLibrary ? FLibrary : &FMakeLibrary();
  }
  TQvlAccessorSet* AccessorSet() const { return FAccessors; }
  void SetAccessors(TQvlAccessorSet* accessors) { FAccessors = accessors; }
  TQplObject* ActiveObject() const { return FActiveObject; }
  void SetActiveObject(TQplObject* object) { FActiveObject = object; }
  // Where the context's column names resolve (QvlColumnAccess.h); the accessor set's, or
  // a relation scope. Not owned.
  TQvlColumnScope* ColumnScope() const { return FColumnScope; }
  void SetColumnScope(TQvlColumnScope* scope) { FColumnScope = scope; }
  // The directory below which the code now running may create, open and erase files;
  // none (the default, and always in conditions, calculations and stored expressions):
  // no file access at all. Set by the interpreter for procedures a user runs.
  const std::string* FileBaseDirectory() const { return FFileBaseDirectory; }
  void SetFileBaseDirectory(const std::string* directory) { FFileBaseDirectory = directory; }

private:
  const std::string* FFileBaseDirectory = nullptr;
  const TQplLibrary* FLibrary;
  const TQplLibrary& (*FMakeLibrary)() = nullptr;
  TQvlAccessorSet* FAccessors;
  TQvlColumnScope* FColumnScope = nullptr;
  TQplObject* FActiveObject = nullptr;
  std::vector<std::unique_ptr<TQplObject>> FObjects;
};

// ---- the database environment ----------------------------------------------------------

// The compile-time view of a catalog: which tables, columns and enumeration values a
// program or expression may name. The look-ups reach the catalog through the column
// access seam; the sessions layer may also derive its own environment.
class TQplDbEnvironment {
public:
  TQplDbEnvironment(const TQplLibrary* library, TQvlCatalog* catalog)
      : FLibrary(library), FCatalog(catalog) {}
  // Over a library made when first needed.
  TQplDbEnvironment(TQplLazyLibrary library, TQvlCatalog* catalog)
      : FLibrary(nullptr), FMakeLibrary(library.Make), FCatalog(catalog) {}
  virtual ~TQplDbEnvironment();

  const TQplLibrary* QplLibrary() const {
    return FLibrary || !FMakeLibrary ? FLibrary : &FMakeLibrary();
  }
  TQvlCatalog* Catalog() const { return FCatalog; }
  TQvlRltnIdx PrimaryRltnIdx() const { return FPrimaryRltnIdx; }
  void SetPrimaryRltnIdx(TQvlRltnIdx idx) { FPrimaryRltnIdx = idx; }
  const TQvlRltnIdxSet& AvailableRltnIdxs() const { return FAvailableRltnIdxs; }
  void SetAvailableRltnIdxs(const TQvlRltnIdxSet& set) { FAvailableRltnIdxs = set; }
  TQplLanguages Languages() const { return FLanguages; }
  void SetLanguages(TQplLanguages languages) { FLanguages = languages; }
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive) { FCaseSensitive = caseSensitive; }

  void Init() {}
  // No primary relation, no available relations.
  void Done();

  int16_t FindClass(const std::string& name) const;
  int16_t FindEnumeration(const std::string& name) const;
  int32_t FindDotProcedure(const std::string& name) const;
  virtual bool FindStaticDefaultProcedure(const std::string& name, int16_t& classId,
                                          int32_t& procedureIdx) const;
  // The member's position when the class has a static member of that name; -1.
  int32_t FindStaticProcedure(int16_t classId, const std::string& name) const;
  // True for a non-static member of that name; procedureIdx gets the search result.
  virtual bool FindMember(int16_t classId, const std::string& name, int32_t& procedureIdx) const;
  // The relation index of an open table of that name.
  virtual bool FindCursor(const std::string& name, TQvlRltnIdx& rltnIdx) const;
  // A column of the relation: its number (from 1) and type.
  virtual bool FindTableColumn(TQvlRltnIdx rltnIdx, const std::string& name, int16_t& columnNo,
                               const TQvlDataType*& resultType) const;
  // A column found among the available relations.
  virtual bool FindTableColumn(const std::string& name, TQvlRltnIdx& rltnIdx, int16_t& columnNo,
                               const TQvlDataType*& resultType) const;
  // The ordinal of a value name of the enumeration columns of the available relations.
  virtual bool FindDbEnumValue(const std::string& name, int32_t& enumValue) const;
  // None for class id 1 and for ids 2001 to 9999.
  virtual TQplProcedure* GetStaticProcedure(int16_t classId, int32_t procedureId) const;

private:
  const TQplLibrary* FLibrary;
  const TQplLibrary& (*FMakeLibrary)() = nullptr;
  TQvlRltnIdx FPrimaryRltnIdx = 0;
  bool FCaseSensitive = false;
  TQplLanguages FLanguages = QplEnglish;
  TQvlCatalog* FCatalog;
  TQvlRltnIdxSet FAvailableRltnIdxs;
};
