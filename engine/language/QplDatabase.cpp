#include "QplDatabase.h"

TQplCursorClass::TQplCursorClass() : TQplClass("Cursor", "Kursor", nullptr, false) {
  AddProcedure(std::make_unique<TQplBuiltInProcedure>(100, "Begin", nullptr, 0, ""));
  AddProcedure(std::make_unique<TQplBuiltInProcedure>(
      101, "Next", TQvlDataType::GetQuorvelPLDataType(qctBoolean), 0, ""));
}

TQplCursorClass::TQplCursorClass(const std::string& englishName, bool isDefault,
                                 const TQplClass* baseClass, const std::string& germanName)
    : TQplClass(englishName, germanName, baseClass, isDefault) {}

std::unique_ptr<TQplObject> TQplCursorClass::CreateObject() const {
  return std::make_unique<TQplCursorObject>(this, nullptr);
}

std::unique_ptr<TQplObject> TQplDatabaseClass::CreateObject() const {
  return std::make_unique<TQplDatabaseObject>(this);
}
