// The language's classes that stand for the database and its cursors: a cursor object
// reads and writes the current record of one accessor; a database object lists cursors.
// Their bodies run with the interpreter; here they are declared and registered.
#pragma once

#include "QplBase.h"

class TQvlAccessor;

class TQplCursorClass : public TQplClass {
public:
  // "Cursor" / "Kursor" with the members Begin (100) and Next (101, Boolean).
  TQplCursorClass();
  // A cursor class without members.
  TQplCursorClass(const std::string& englishName, bool isDefault, const TQplClass* baseClass,
                  const std::string& germanName);
  std::unique_ptr<TQplObject> CreateObject() const override;
};

class TQplCursorObject : public TQplObject {
public:
  TQplCursorObject(const TQplClass* myClass, TQvlAccessor* accessor)
      : TQplObject(myClass), FAccessor(accessor) {}
  TQvlAccessor* Accessor() const { return FAccessor; }

private:
  TQvlAccessor* FAccessor; // not owned
};

class TQplDatabaseClass : public TQplClass {
public:
  using TQplClass::TQplClass;
  std::unique_ptr<TQplObject> CreateObject() const override;
};

class TQplDatabaseObject : public TQplObject {
public:
  using TQplObject::TQplObject;
  void AddCursorObject(TQplCursorObject* cursor) { FCursors.push_back(cursor); }
  int32_t CursorCount() const { return static_cast<int32_t>(FCursors.size()); }

private:
  std::vector<TQplCursorObject*> FCursors; // not owned
};
