// The dataset framework's enumerations, record buffer and bookmark types, and its
// exception EDatabaseError with the helpers that raise it.
#pragma once

#include "SysConvert.h"
#include "SysExceptions.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

class TComponent;

// The states of a dataset.
enum TDataSetState {
  dsInactive,   // closed
  dsBrowse,     // open, moving between records
  dsEdit,       // the active record is being changed
  dsInsert,     // a new record is being entered
  dsSetKey,     // key or range values are being entered into a key buffer
  dsCalcFields, // calculated fields of a buffer are being computed
  dsFilter,     // a filter handler looks at a record
  dsNewValue,   // values of a pending change are being read
  dsOldValue,
  dsCurValue,
  dsBlockRead,    // records are read in a block; controls are not told of each move
  dsInternalCalc, // internally calculated fields are being computed
  dsOpening,
};

// The states in which field values may be written.
inline bool IsEditMode(TDataSetState state) {
  return state == dsEdit || state == dsInsert || state == dsSetKey;
}

// Field types, in the toolkit's order.
enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
  ftFixedWideChar,
  ftWideMemo,
};

// The type's name as the toolkit prints it in messages ("String", "Integer", ...).
std::string FieldTypeName(TFieldType type);
// Memo, blob and graphic types, whose contents travel through blob streams.
bool IsBlobType(TFieldType type);

// Events a dataset sends to its data sources and links. The argument is a field for
// deFieldChange and deFocusControl (the address of a field pointer), the shift of the
// buffer indexes for deDataSetScroll, else 0.
enum TDataEvent {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl,
  deParentScroll,
  deConnectChange,
  deReconcileError,
  deDisabledStateChange,
};

// Where a buffered record stands: on a record, before the first, after the last, or a
// record being inserted.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };

// Resync: rmExact fails when the current record is gone; rmCenter puts it in the middle
// of the buffers.
enum : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;

// What an error event answers: raise the error, end silently (EAbort), or try again.
enum TDataAction { daFail, daAbort, daRetry };

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;

enum : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

// Attributes of a field definition.
enum : uint8_t {
  faHiddenCol = 0x01,
  faReadonly = 0x02,
  faRequired = 0x04,
  faLink = 0x08,
  faUnNamed = 0x10,
  faFixed = 0x20,
};
using TFieldAttributes = uint8_t;

// Options of an index definition.
enum : uint8_t {
  ixPrimary = 0x01,
  ixUnique = 0x02,
  ixDescending = 0x04,
  ixCaseInsensitive = 0x08,
  ixExpression = 0x10,
  ixNonMaintained = 0x20,
};
using TIndexOptions = uint8_t;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

// A record buffer: memory laid out by the dataset that allocated it.
using TRecordBuffer = uint8_t*;
// A bookmark: the bytes a dataset needs to find a record again; empty when there is none.
using TBookmark = std::vector<uint8_t>;

// The framework's error: state and argument refusals, and the engine's errors that the
// components raise. Error events of a dataset see it and may retry or abort.
class EDatabaseError : public Exception {
public:
  using Exception::Exception;
};

// The names of a ';'-separated list of fields or parameters: blanks around a name are
// dropped, double quotes group a name holding ';', empty names are skipped.
std::vector<std::string> SplitFieldNames(std::string_view names);

// Raises EDatabaseError; with a named component the text is "<name>: <message>".
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<TFormatArg> args,
                                   const TComponent* component = nullptr);
// Raises the silent EAbort ("Operation aborted").
[[noreturn]] void Abort();

// The program-wide handler of exceptions that cannot propagate (raised in a destructor,
// such as a blob stream's change event); the user interface installs it at start-up.
// Without one the message goes to standard error.
using TApplicationExceptionHandler = std::function<void(std::exception_ptr error)>;
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
void ApplicationHandleException(std::exception_ptr error);
