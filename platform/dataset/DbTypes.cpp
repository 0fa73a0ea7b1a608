/*
 * Names and classifies field types, splits name lists, and raises or reports the framework's
 * errors. The raising helpers end in DatabaseError, or in EAbort for a silent stop. Errors that
 * cannot propagate go to one handler shared by the whole program, with standard error as the
 * fallback.
 */
#include "DbTypes.h"

#include "Classes.h"
#include "DbConsts.h"

#include <cstdio>

std::string FieldTypeName(TFieldType type) {
  // Indexed by the enumeration's value, so the order must follow TFieldType exactly.
  static const char* const names[] = {
      "Unknown",    "String",     "SmallInt",      "Integer",     "Word",      "Boolean",
      "Float",      "Currency",   "BCD",           "Date",        "Time",      "DateTime",
      "Bytes",      "VarBytes",   "AutoInc",       "Blob",        "Memo",      "Graphic",
      "FmtMemo",    "ParadoxOle", "dBaseOle",      "TypedBinary", "Cursor",    "FixedChar",
      "WideString", "LargeInt",   "ADT",           "Array",       "Reference", "DataSet",
      "OraBlob",    "OraClob",    "Variant",       "Interface",   "IDispatch", "Guid",
      "TimeStamp",  "FMTBcd",     "FixedWideChar", "WideMemo"};
  const auto index = static_cast<size_t>(type);
  return index < std::size(names) ? names[index] : "Unknown";
}

bool IsBlobType(TFieldType type) {
  switch (type) {
  case ftBlob:
  case ftMemo:
  case ftGraphic:
  case ftFmtMemo:
  case ftParadoxOle:
  case ftDBaseOle:
  case ftTypedBinary:
  case ftOraBlob:
  case ftOraClob:
  case ftWideMemo:
    return true;
  default:
    return false;
  }
}

std::vector<std::string> SplitFieldNames(std::string_view names) {
  std::vector<std::string> list;
  std::string name;
  bool quoted = false;
  auto take = [&] {
    // Trimming happens after the quotes are gone, so blanks at the ends of a quoted name are
    // dropped too. The list 'a; "b;c";' gives "a" and "b;c".
    name = Trim(name);
    if (!name.empty()) list.push_back(name);
    name.clear();
  };
  for (const char c : names) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ';' && !quoted)
      take();
    else
      name += c;
  }
  // The last name has no ';' behind it and is taken here.
  take();
  return list;
}

void DatabaseError(const std::string& message, const TComponent* component) {
  if (component && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<TFormatArg> args,
                      const TComponent* component) {
  DatabaseError(Format(format, args), component);
}

void Abort() {
  throw EAbort(SOperationAborted);
}

namespace {

TApplicationExceptionHandler& ExceptionHandler() {
  // Created on first use, so a handler can be installed even while other static objects are being
  // initialized.
  static TApplicationExceptionHandler handler;
  return handler;
}

} // namespace

void SetApplicationExceptionHandler(TApplicationExceptionHandler handler) {
  ExceptionHandler() = std::move(handler);
}

void ApplicationHandleException(std::exception_ptr error) {
  if (!error) return;
  if (ExceptionHandler()) {
    ExceptionHandler()(error);
    return;
  }
  try {
    // An exception_ptr gives no access to its exception; rethrowing it is the way to reach the
    // message. A null pointer must not get here, hence the check at the top.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Unknown exception\n");
  }
}
