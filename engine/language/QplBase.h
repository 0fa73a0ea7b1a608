// The QuorvelPL object model as far as expression trees and SQL statements use it: the
// prepare options, the named SQL variables that carry parameter values into a tree, and
// the name-resolution context a tree is prepared and evaluated in.
//
// The context reaches the open relations through its accessor set, which belongs to the
// sessions layer; a context without one resolves no column.
#pragma once

#include "QvlCommon.h"
#include "QvlDataTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQvlAccessorSet;
class TQvlColumnScope;
class TQplLibrary;
class TQplObject;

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
// whose current records the code reads and writes, and the object the code runs for.
// Nothing here is owned.
class TQplContext {
public:
  TQplContext(TQplLibrary* library, TQvlAccessorSet* accessors)
      : FLibrary(library), FAccessors(accessors) {}

  // A context over the same library, accessor set and active object.
  std::unique_ptr<TQplContext> Clone() const;

  TQplLibrary* QplLibrary() const { return FLibrary; }
  TQvlAccessorSet* AccessorSet() const { return FAccessors; }
  void SetAccessors(TQvlAccessorSet* accessors) { FAccessors = accessors; }
  TQplObject* ActiveObject() const { return FActiveObject; }
  void SetActiveObject(TQplObject* object) { FActiveObject = object; }
  // Where the context's column names resolve (QvlColumnAccess.h); the accessor set's, or
  // a relation scope. Not owned.
  TQvlColumnScope* ColumnScope() const { return FColumnScope; }
  void SetColumnScope(TQvlColumnScope* scope) { FColumnScope = scope; }

private:
  TQplLibrary* FLibrary;
  TQvlAccessorSet* FAccessors;
  TQvlColumnScope* FColumnScope = nullptr;
  TQplObject* FActiveObject = nullptr;
};
