#include "QplBase.h"

#include "hvStrUtils.h"

// ---- variables -------------------------------------------------------------------------

std::unique_ptr<TQvlSqlVariable> TQvlSqlVariable::Clone() const {
  return std::make_unique<TQvlSqlVariable>(FName, FDataType);
}

int8_t TQvlSqlVariable::ColumnType() const {
  if (!FDataType) return -99;
  return static_cast<int8_t>(static_cast<uint16_t>(FDataType->ColumnType()) & 0xFF);
}

void TQvlSqlVariable::SetDataType(const TQvlDataType* dataType) {
  Clear();
  FDataType = dataType;
}

void TQvlSqlVariable::SetNull() {
  if (FDataType) FDataType->SetNull(FValue);
}

void TQvlSqlVariable::Clear() {
  if (FDataType)
    FDataType->DoneValue(FValue);
  else
    FValue.ReleaseStorage();
}

void TQvlSqlVariable::SetValue(const TQvlDataValue& value, const TQvlDataType* dataType) {
  if (!FDataType) FDataType = dataType;
  FDataType->Assign(FValue, value, dataType);
}

// Values are produced into a fresh buffer: the caller's buffer may hold a value of
// another type, which a type must never take for one of its own.
void TQvlSqlVariable::GetValue(TQvlDataValue& value) const {
  GetValueAs(value, FDataType);
}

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

void TQvlSqlVariable::AssignValue(const TQvlSqlVariable& other) {
  if (!other.FDataType || !other.HasValue()) {
    Clear();
    return;
  }
  if (!FDataType) FDataType = other.FDataType;
  TQvlDataValue converted;
  TQvlDataType::Convert(other.FValue, converted, other.FDataType, FDataType, true);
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

std::unique_ptr<TQplContext> TQplContext::Clone() const {
  auto copy = std::make_unique<TQplContext>(FLibrary, FAccessors);
  copy->FActiveObject = FActiveObject;
  copy->FColumnScope = FColumnScope;
  return copy;
}
