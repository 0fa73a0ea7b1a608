// The built-in library of the language: the enumerations FileType and FileAccess, the
// classes Object, Cursor, Database, File, System, String, IO and the array classes, their
// members with names, parameters and result types in English and German, and the report
// dot procedures.
//
// The library is registered once, at its first use, and frozen: nothing changes it
// afterwards, so compilations in several sessions read it without locks. Every member has
// its result type from the start (FileExists, DirectoryExists and DB included).
// The native bodies run with the interpreter.
#pragma once

#include "QplBase.h"

// The process-wide library, registered at its first use (thread-safe) and frozen.
const TQplLibrary& QplSystemLibrary();

// Registers the built-ins into an empty library (the process's, or a test's own).
void RegisterQplSystem(TQplLibrary& library);

// The members of System, String and IO and the array classes; the member id selects the
// native body.
class TQplSystemProcedure : public TQplBuiltInProcedure {
public:
  using TQplBuiltInProcedure::TQplBuiltInProcedure;
  void ExecuteStatic(TQplContext* context, const TQplClass* qplClass,
                     TQplValueStack& arguments) override;
};

// A report formatting command (margins): one integer argument, no result.
class TQplDotProcedure : public TQplBuiltInProcedure {
public:
  TQplDotProcedure(int16_t id, std::string description, std::string name);
  void ExecuteStatic(TQplContext* context, const TQplClass* qplClass,
                     TQplValueStack& arguments) override;
};

// The methods of File objects.
class TQplFileProcedure : public TQplBuiltInProcedure {
public:
  using TQplBuiltInProcedure::TQplBuiltInProcedure;
  void ExecuteNonStatic(TQplContext* context, TQplValueStack& arguments) override;
};
