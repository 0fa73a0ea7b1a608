/* The engine's public flat interface: plain routines over small integer handles.
 *
 * This header compiles as C (C11) and as C++. Every routine has C linkage, never lets a
 * C++ exception out, and answers a signed result code (the QVL_* constants below; 0 or a
 * positive value is success, often a handle). Texts are zero-terminated UTF-16
 * (char16_t); booleans are one byte (C's bool from <stdbool.h>, C++'s bool).
 *
 * Handles are signed 16-bit numbers; 0 and negative values are never handles.
 *   session   1..100
 *   relation  (session handle - 1) * 256 + relation index (1..254)
 *   table     1..255 for a local session, 256 or more for a remote one
 *   statement 1..255 for a local session, 256 or more for a remote one
 *
 * Buffers: a routine that copies a text into a caller's buffer of MaxLen characters writes
 * at most MaxLen characters and a zero after them, so the buffer must hold MaxLen + 1
 * units. A routine that fills a caller's byte buffer of a given size never writes past it
 * and answers QVL_ERR_BUFFER_TOO_SMALL instead.
 *
 * Sessions: a location with "@" (database path, "@", server name) makes a session on a
 * server; any other location a local session in this process. A local session does not
 * check the user name given to QvlSessOpenDb: there is no login for a local database,
 * only the database's key (its password).
 *
 * The interface records have fixed layouts (offsets and sizes are checked below): they are
 * exchanged with outside programs and, for some, sent as raw bytes to a server. */
#ifndef QVLINTERFACE_H
#define QVLINTERFACE_H

#include "QvlTypes.h"

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#define QVL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#include <stdbool.h>
#include <uchar.h>
#define QVL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

QVL_STATIC_ASSERT(sizeof(bool) == 1, "interface booleans are one byte");
QVL_STATIC_ASSERT(sizeof(char16_t) == 2, "interface texts are UTF-16");

/* ---- result codes ---- */
enum {
  QVL_ERR_UNKNOWN = 1,
  QVL_NO_ERROR = 0,
  QVL_ERR_CANNOT_OPEN_TABLE = -1,
  QVL_ERR_OUT_OF_MEMORY = -2,
  QVL_ERR_CANNOT_OPEN_MODULE = -3,
  QVL_ERR_INVALID_RECORD = -5,
  QVL_ERR_INVALID_EXPRESSION = -7,
  QVL_ERR_UNKNOWN_COLUMN = -10,
  QVL_ERR_RECORD_NOT_FOUND = -11,
  QVL_ERR_WRONG_PASSWORD = -12,
  QVL_ERR_CREATE_TABLE = -14,
  QVL_ERR_INVALID_ACCESS = -15,
  QVL_ERR_NO_INDEX = -16,
  QVL_ERR_INVALID_RELATION_HANDLE = -17,
  QVL_ERR_INVALID_INDEX_DEF = -18,
  QVL_ERR_WRONG_CONTEXT = -19,
  QVL_ERR_DELETE_RECORD = -20,
  QVL_ERR_RESTRUCTURE = -21,
  QVL_ERR_NO_RECORD_ID = -22,
  QVL_ERR_WRONG_COLUMN_TYPE = -23,
  QVL_ERR_WRITE_RECORD = -25,
  QVL_ERR_UNIQUE = -26,
  QVL_ERR_INDEX_IN_USE = -27,
  QVL_ERR_READ_ONLY = -30,
  QVL_ERR_TABLE_ACCESS = -31,
  QVL_ERR_INDEX_NOT_AVAILABLE = -32,
  QVL_ERR_RECORD_NULL = -33,
  QVL_ERR_RECORD_UNCHANGED = -38,
  QVL_ERR_NO_PROCEDURE = -40,
  QVL_ERR_NO_MODULE = -41,
  QVL_ERR_PROCEDURE_EXISTS = -42,
  QVL_ERR_INVALID_IDENTIFIER = -43,
  QVL_ERR_INVALID_SEARCH_CONDITION = -44,
  QVL_ERR_RELATION_OPEN = -45,
  QVL_ERR_SQL_EXECUTION = -46,
  QVL_ERR_TABLE_LOCKED = -47,
  QVL_ERR_DELETE_INDEX = -48,
  QVL_ERR_CLOSE_RELATION = -49,
  QVL_ERR_INVALID_EQUATE_JOIN = -50,
  QVL_ERR_DELETE_TABLE = -51,
  QVL_ERR_NO_RELATION_TABLE = -52,
  QVL_ERR_CREATE_SESSION = -53,
  QVL_ERR_FILE_ACCESS = -54,
  QVL_ERR_TRANSFER_ACTIVE = -55,
  QVL_ERR_NO_TRANSFER = -56,
  QVL_ERR_NOT_EDITING = -57,
  QVL_ERR_DATABASE_NOT_FOUND = -58,
  QVL_ERR_SQL_SYNTAX = -59, /* text keeps "%d" for row and column */
  QVL_ERR_SQL_CANNOT_EXECUTE = -60,
  QVL_ERR_COMPILER = -61,
  QVL_ERR_PROGRAM = -62,
  QVL_ERR_TRANSACTION = -63,
  QVL_ERR_SQL_PREPARE = -64,
  QVL_ERR_ENGINE = -100,
  QVL_ERR_INVALID_TABLE_HANDLE = -101,
  QVL_ERR_EXCEPTION = -102,
  QVL_ERR_BUFFER_TOO_SMALL = -103,
  QVL_ERR_INVALID_STATEMENT_HANDLE = -104,
  QVL_ERR_INVALID_SESSION_HANDLE = -105,
  QVL_ERR_TIMEOUT = -106,
  QVL_ERR_NOT_SUPPORTED = -107,
  QVL_ERR_COMMUNICATION = -108,
  QVL_ERR_READ_TABLE = -201,
  QVL_ERR_VERSION_MISMATCH = -202,
  QVL_ERR_UNSPECIFIED = -203,
  QVL_ERR_EXPORT = -204,
  QVL_ERR_IMPORT = -205
};

enum { QVL_ENGINE_VERSION = 8102, QVL_TABLE_LEVEL = 6, QVL_MAX_SESSIONS = 100 };

/* Open flags of QvlSessOpenDb. */
enum {
  QVL_OPEN_READ_ONLY = 1,
  QVL_OPEN_EXCLUSIVE = 2,
  QVL_OPEN_DEEP_FLUSH = 4,
  QVL_OPEN_SHARED_READ_ONLY = 8,
  /* Every flush is forced to the device, so that what was written survives a power cut
     (deep flush implies it). */
  QVL_OPEN_DURABLE_FLUSH = 16
};
/* Table rights of QvlSessOpenTable: 15 is every right, 256 asks for exclusive use. */
enum { QVL_RIGHTS_ALL = 15, QVL_RIGHTS_EXCLUSIVE = 256 };

/* ---- one-byte enumerations ----
 * The engine's C++ units declare these as scoped-size enums of their own; C callers get
 * the same values here. Record fields and arguments carry them as uint8_t. */
#ifndef __cplusplus
typedef uint8_t TQvlEncryptionMethod;
enum {
  temDefault = 0,
  temNone = 1,
  temProtection = 2,
  temClassic = 3,
  temFastEncrypt = 4,
  temBlowfish = 5,
  temRijndael = 6
};
typedef uint8_t TQvlManagementLevel;
enum { tmlUnmanaged = 0, tmlManaged = 1 };
typedef uint8_t TQvlDatabaseType;
enum { dbtDbDirectory = 0, dbtSingleFile = 1 };
typedef uint8_t TQvlIsolationLevel;
enum { tilNone = 0, tilDirtyRead = 1, tilReadCommited = 2, tilRepeatableRead = 3 };
typedef uint8_t TQvlBlobFormat;
enum { tbfUnknown, tbfBMP, tbfPCX, tbfWAV, tbfWMF, tbfGIF, tbfJPG, tbfPNG };
#endif

typedef int8_t TQvlIndexNo; /* -1 (none) to 50 */
typedef int16_t TQvlSortNo; /* -1 to 199 */

/* ---- callbacks ---- */
typedef int16_t (*TQvlProgressFunc)(int32_t Achieved, int32_t Total);
typedef int16_t (*TQvlProgressFunc2)(int32_t Achieved, int32_t Total, void* Param);
/* Asked for the key of an encrypted table: fills Key (at most 255 characters and a zero)
 * and answers non-zero when it gave one. In C++ the engine's own TQvlPasswordCallback is
 * a different type, so the interface's is named TQvlPasswordCallbackFunc there. */
typedef int16_t (*TQvlPasswordCallbackFunc)(int16_t SessHdl, const char16_t* TableName,
                                            char16_t* Key);
#ifndef __cplusplus
typedef TQvlPasswordCallbackFunc TQvlPasswordCallback;
#endif
typedef void (*TQvlTableCallback)(int16_t SessHdl, int16_t TableHdl, int32_t TRecNo1,
                                  int32_t RecNo2);

/* ---- interface records ---- */

/* One column. FldType is the column-type code; Options bit 5 (32) makes it nullable. */
typedef struct TQvlFieldSpec {
  int16_t No;        /* column number, from 1; 0 or less: a new column */
  char16_t Name[41]; /* 40 characters */
  uint8_t Options;   /* column options */
  uint8_t Reserved1;
  char16_t RangeOrFormula[256]; /* calculation; "@" before a QuorvelPL one from level 5 */
  char16_t SelectOrLink[2001];  /* collation, enum values, record-id index or linked table */
  int16_t FldType;
  uint8_t Reserved2[2];
  int32_t Param;            /* maximum length, scale or precision; 1 for RecordId */
  int16_t InternalPosition; /* filled by the engine */
  int16_t InternalSize;     /* filled by the engine */
} TQvlFieldSpec;

/* A candidate key. */
typedef struct TQvlKeySpec {
  bool IsPrimaryKey;
  uint8_t Reserved1;
  char16_t Name[41];
  char16_t Fields[256]; /* the key's column list */
} TQvlKeySpec;

/* A check constraint. ConstraintType is carried but not used by the engine. */
typedef struct TQvlCheckSpec {
  int16_t ConstraintType;
  char16_t Name[41];
  char16_t SearchCondition[256];
} TQvlCheckSpec;

/* A foreign key; the actions are referential action codes. */
typedef struct TQvlIntegrityRuleSpec {
  char16_t Name[41];
  char16_t MasterTable[45];
  char16_t MasterIndexSpec[256]; /* the parent's columns */
  char16_t IndexSpec[256];       /* the child's columns */
  int16_t InsertAction;
  int16_t UpdateAction;
  int16_t DeleteAction;
} TQvlIntegrityRuleSpec;

/* A table's storage parameters. */
typedef struct TQvlTableInfo {
  char16_t FileName[256];
  int16_t Level;
  char16_t Language[41];    /* the collation name */
  uint8_t EncryptionMethod; /* TQvlEncryptionMethod */
  uint8_t Repair; /* restructure: 1 empties the memos and blobs whose chains cannot be read */
  uint8_t Reserved1[2];
  int32_t Capacity; /* the expected number of records */
} TQvlTableInfo;

typedef struct TQvlDatabaseInfo {
  int16_t ManagementLevel;
  int16_t EncryptionMethod;
} TQvlDatabaseInfo;

typedef struct TQvlRltnInfo {
  int32_t nRecs;
  uint16_t nFields;
  uint16_t RecSize;
  int32_t FSize;
  int32_t TotalSize;
  bool MemoOkay;
  bool BlobOkay;
  uint8_t Reserved1[2];
} TQvlRltnInfo;

typedef struct TQvlIndexInfoBlock {
  char16_t Name[45];
  uint16_t KeySize;
  uint16_t Order;
  uint16_t Height;
  int64_t Cap;
  int32_t PageSize;
  uint8_t Reserved1[4];
} TQvlIndexInfoBlock;

typedef struct TQvlNetParams {
  char16_t NetDirs[256];
  char16_t PrivateDir[256];
  uint32_t StationNo;
  char16_t StationName[41];
  char16_t ReadOnlyDirs[257]; /* the engine reads at most 256 units */
  int32_t ServerTimeout;      /* milliseconds */
} TQvlNetParams;

typedef struct TQvlFullTextDefinition {
  char16_t IndexTable[45];
  char16_t Relation[41];
  char16_t FieldList[256];
  char16_t ExtendedCharSet[256];
  char16_t ContraIndex[256];
  bool ContraIndexIsAnsi;
  uint8_t Reserved1;
  char16_t MaskField[41];
  int32_t MaxReference;
  int32_t WorkStep;
  bool UseExistingIndexTable;
  bool IncludeNewWords;
  bool ScanHtml;
  bool ScanRTF;
  bool MinimalMode;
  uint8_t Reserved2[3];
  int32_t RecordsRead;      /* written back by the engine */
  int32_t SizeOfIndexTable; /* written back by the engine */
  int32_t SizeOfRelTable;   /* written back by the engine */
} TQvlFullTextDefinition;

typedef struct TQvlFullTextIndexSpec {
  char16_t Name[41];
  char16_t Fields[1024];
  char16_t Separators[1024];
  char16_t Dictionary[41];
} TQvlFullTextIndexSpec;

typedef struct TQvlFullTextSearch {
  char16_t IndexTable[45];
  char16_t RelationList[256];
  char16_t Expression[256];
  char16_t ExtendedCharSet[256];
  char16_t Operators[4];
  int16_t Mask;
} TQvlFullTextSearch;

/* One session slot of a table's lock file. */
typedef struct TQvlTableUsageEntry {
  uint8_t SessionName[256]; /* length byte, then the 8-bit characters */
  uint32_t SessionId;       /* the low 32 bits of the session's id */
  bool InUse;
  uint8_t Reserved1[3];
  int32_t TableLock; /* 0 none, 1 read, 2 upgrade, -1 write */
  int32_t Reserved2; /* always 0 */
  int32_t EditRecNo; /* the record number that the session edits */
} TQvlTableUsageEntry;

/* A table's lock state as its lock file shows it. */
typedef struct TQvlTableUsageRecord {
  int32_t ItemCount; /* filled UserInfo entries */
  int32_t UserCount;
  int32_t ReadCount;
  int32_t UpgradeCount;
  int32_t WriteCount;
  int32_t WaitCount;
  int32_t WaitWriteCount;
  int32_t UpdateCount;
  TQvlTableUsageEntry UserInfo[1000];
} TQvlTableUsageRecord;

/* One unit of a QuorvelPL program. Source is a pointer: 4 bytes at 676 in the 32-bit
 * layout (684 bytes in all); in this 64-bit build it is aligned to 680, IsJob follows at
 * 688 and the record is 696 bytes. The record never crosses a process boundary raw. */
typedef struct TQplUnitRecord {
  char16_t FilePath[256];
  char16_t PrimaryTable[41];
  char16_t ActiveClassName[41];
  const char16_t* Source;
  bool IsJob;
} TQplUnitRecord;

/* The engine's C++ units have types of their own named TQvlTableUsage and TQplUnit (and
 * TQvlPasswordCallback, above); C callers get the interface's records under those names. */
#ifndef __cplusplus
typedef TQvlTableUsageRecord TQvlTableUsage;
typedef TQplUnitRecord TQplUnit;
#endif

typedef int16_t TColumnList;      /* arrays of column numbers: first element and a count */
typedef int16_t TQvlTableHdlList; /* arrays of table handles: first element and a count */

#define QVL_CHECK_RECORD(type, size)                                                               \
  QVL_STATIC_ASSERT(sizeof(type) == (size), #type " has its fixed size")
#define QVL_CHECK_FIELD(type, field, offset)                                                       \
  QVL_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " at its offset")

QVL_CHECK_RECORD(TQvlFieldSpec, 4612);
QVL_CHECK_FIELD(TQvlFieldSpec, No, 0);
QVL_CHECK_FIELD(TQvlFieldSpec, Name, 2);
QVL_CHECK_FIELD(TQvlFieldSpec, Options, 84);
QVL_CHECK_FIELD(TQvlFieldSpec, RangeOrFormula, 86);
QVL_CHECK_FIELD(TQvlFieldSpec, SelectOrLink, 598);
QVL_CHECK_FIELD(TQvlFieldSpec, FldType, 4600);
QVL_CHECK_FIELD(TQvlFieldSpec, Param, 4604);
QVL_CHECK_FIELD(TQvlFieldSpec, InternalPosition, 4608);
QVL_CHECK_FIELD(TQvlFieldSpec, InternalSize, 4610);

QVL_CHECK_RECORD(TQvlKeySpec, 596);
QVL_CHECK_FIELD(TQvlKeySpec, IsPrimaryKey, 0);
QVL_CHECK_FIELD(TQvlKeySpec, Name, 2);
QVL_CHECK_FIELD(TQvlKeySpec, Fields, 84);

QVL_CHECK_RECORD(TQvlCheckSpec, 596);
QVL_CHECK_FIELD(TQvlCheckSpec, ConstraintType, 0);
QVL_CHECK_FIELD(TQvlCheckSpec, Name, 2);
QVL_CHECK_FIELD(TQvlCheckSpec, SearchCondition, 84);

QVL_CHECK_RECORD(TQvlIntegrityRuleSpec, 1202);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, Name, 0);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, MasterTable, 82);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, MasterIndexSpec, 172);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, IndexSpec, 684);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, InsertAction, 1196);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, UpdateAction, 1198);
QVL_CHECK_FIELD(TQvlIntegrityRuleSpec, DeleteAction, 1200);

QVL_CHECK_RECORD(TQvlTableInfo, 604);
QVL_CHECK_FIELD(TQvlTableInfo, FileName, 0);
QVL_CHECK_FIELD(TQvlTableInfo, Level, 512);
QVL_CHECK_FIELD(TQvlTableInfo, Language, 514);
QVL_CHECK_FIELD(TQvlTableInfo, EncryptionMethod, 596);
QVL_CHECK_FIELD(TQvlTableInfo, Capacity, 600);

QVL_CHECK_RECORD(TQvlDatabaseInfo, 4);
QVL_CHECK_FIELD(TQvlDatabaseInfo, ManagementLevel, 0);
QVL_CHECK_FIELD(TQvlDatabaseInfo, EncryptionMethod, 2);

QVL_CHECK_RECORD(TQvlRltnInfo, 20);
QVL_CHECK_FIELD(TQvlRltnInfo, nRecs, 0);
QVL_CHECK_FIELD(TQvlRltnInfo, nFields, 4);
QVL_CHECK_FIELD(TQvlRltnInfo, RecSize, 6);
QVL_CHECK_FIELD(TQvlRltnInfo, FSize, 8);
QVL_CHECK_FIELD(TQvlRltnInfo, TotalSize, 12);
QVL_CHECK_FIELD(TQvlRltnInfo, MemoOkay, 16);
QVL_CHECK_FIELD(TQvlRltnInfo, BlobOkay, 17);

QVL_CHECK_RECORD(TQvlIndexInfoBlock, 112);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, Name, 0);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, KeySize, 90);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, Order, 92);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, Height, 94);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, Cap, 96);
QVL_CHECK_FIELD(TQvlIndexInfoBlock, PageSize, 104);

QVL_CHECK_RECORD(TQvlNetParams, 1628);
QVL_CHECK_FIELD(TQvlNetParams, NetDirs, 0);
QVL_CHECK_FIELD(TQvlNetParams, PrivateDir, 512);
QVL_CHECK_FIELD(TQvlNetParams, StationNo, 1024);
QVL_CHECK_FIELD(TQvlNetParams, StationName, 1028);
QVL_CHECK_FIELD(TQvlNetParams, ReadOnlyDirs, 1110);
QVL_CHECK_FIELD(TQvlNetParams, ServerTimeout, 1624);

QVL_CHECK_RECORD(TQvlFullTextDefinition, 1820);
QVL_CHECK_FIELD(TQvlFullTextDefinition, IndexTable, 0);
QVL_CHECK_FIELD(TQvlFullTextDefinition, Relation, 90);
QVL_CHECK_FIELD(TQvlFullTextDefinition, FieldList, 172);
QVL_CHECK_FIELD(TQvlFullTextDefinition, ExtendedCharSet, 684);
QVL_CHECK_FIELD(TQvlFullTextDefinition, ContraIndex, 1196);
QVL_CHECK_FIELD(TQvlFullTextDefinition, ContraIndexIsAnsi, 1708);
QVL_CHECK_FIELD(TQvlFullTextDefinition, MaskField, 1710);
QVL_CHECK_FIELD(TQvlFullTextDefinition, MaxReference, 1792);
QVL_CHECK_FIELD(TQvlFullTextDefinition, WorkStep, 1796);
QVL_CHECK_FIELD(TQvlFullTextDefinition, UseExistingIndexTable, 1800);
QVL_CHECK_FIELD(TQvlFullTextDefinition, IncludeNewWords, 1801);
QVL_CHECK_FIELD(TQvlFullTextDefinition, ScanHtml, 1802);
QVL_CHECK_FIELD(TQvlFullTextDefinition, ScanRTF, 1803);
QVL_CHECK_FIELD(TQvlFullTextDefinition, MinimalMode, 1804);
QVL_CHECK_FIELD(TQvlFullTextDefinition, RecordsRead, 1808);
QVL_CHECK_FIELD(TQvlFullTextDefinition, SizeOfIndexTable, 1812);
QVL_CHECK_FIELD(TQvlFullTextDefinition, SizeOfRelTable, 1816);

QVL_CHECK_RECORD(TQvlFullTextIndexSpec, 4260);
QVL_CHECK_FIELD(TQvlFullTextIndexSpec, Name, 0);
QVL_CHECK_FIELD(TQvlFullTextIndexSpec, Fields, 82);
QVL_CHECK_FIELD(TQvlFullTextIndexSpec, Separators, 2130);
QVL_CHECK_FIELD(TQvlFullTextIndexSpec, Dictionary, 4178);

QVL_CHECK_RECORD(TQvlFullTextSearch, 1636);
QVL_CHECK_FIELD(TQvlFullTextSearch, IndexTable, 0);
QVL_CHECK_FIELD(TQvlFullTextSearch, RelationList, 90);
QVL_CHECK_FIELD(TQvlFullTextSearch, Expression, 602);
QVL_CHECK_FIELD(TQvlFullTextSearch, ExtendedCharSet, 1114);
QVL_CHECK_FIELD(TQvlFullTextSearch, Operators, 1626);
QVL_CHECK_FIELD(TQvlFullTextSearch, Mask, 1634);

QVL_CHECK_RECORD(TQvlTableUsageEntry, 276);
QVL_CHECK_FIELD(TQvlTableUsageEntry, SessionId, 256);
QVL_CHECK_FIELD(TQvlTableUsageEntry, InUse, 260);
QVL_CHECK_FIELD(TQvlTableUsageEntry, TableLock, 264);
QVL_CHECK_FIELD(TQvlTableUsageEntry, Reserved2, 268);
QVL_CHECK_FIELD(TQvlTableUsageEntry, EditRecNo, 272);
QVL_CHECK_RECORD(TQvlTableUsageRecord, 276032);
QVL_CHECK_FIELD(TQvlTableUsageRecord, UpdateCount, 28);
QVL_CHECK_FIELD(TQvlTableUsageRecord, UserInfo, 32);

QVL_CHECK_FIELD(TQplUnitRecord, FilePath, 0);
QVL_CHECK_FIELD(TQplUnitRecord, PrimaryTable, 512);
QVL_CHECK_FIELD(TQplUnitRecord, ActiveClassName, 594);
#if UINTPTR_MAX == 0xFFFFFFFFu
QVL_CHECK_FIELD(TQplUnitRecord, Source, 676);
QVL_CHECK_FIELD(TQplUnitRecord, IsJob, 680);
QVL_CHECK_RECORD(TQplUnitRecord, 684);
#else
QVL_CHECK_FIELD(TQplUnitRecord, Source, 680);
QVL_CHECK_FIELD(TQplUnitRecord, IsJob, 688);
QVL_CHECK_RECORD(TQplUnitRecord, 696);
#endif

/* ---- routines outside the families ---- */

/* Copies the text of the result code whose low 16 bits are Code's into Buffer (at most
 * MaxLen characters and a zero); a code without a text gives "Unknown error". Returns 0. */
int16_t QvlGetErrorMessage(int32_t Code, char16_t* Buffer, int16_t MaxLen);
/* The table level that new tables get (6). */
int16_t QvlGetTableLevel(void);
/* The engine's version number (8102). */
int16_t QvlGetEngineVersion(void);
/* A new session for Location (a database path, or path "@" server for a server): its
 * handle, or a negative code (QVL_ERR_CREATE_SESSION when 100 sessions exist). */
int16_t QvlCreateSession(const char16_t* Location);

/* ---- session and database routines ---- */

int16_t QvlSessOpenDb(int16_t SessHdl, const char16_t* Location, const char16_t* UserName,
                      const char16_t* Password, int32_t CacheSize, uint16_t Flags);
int16_t QvlSessOpenTable(int16_t SessHdl, const char16_t* TableName, const char16_t* Key,
                         uint16_t Rights, bool WithRelTables, bool Force);
int16_t QvlSessAddTable(int16_t SessHdl, const char16_t* TablePath);
int16_t QvlSessCloseUnneededTables(int16_t SessHdl);
int16_t QvlSessCheckTable(int16_t SessHdl, int16_t RltnHdl, TQvlProgressFunc ProgFun);
int16_t QvlSessCompressDatabase(int16_t SessHdl);
int16_t QvlSessBackupDatabase(int16_t SessHdl, uint8_t DbType, const char16_t* BackupPath);
int16_t QvlSessBeginTransaction(int16_t SessHdl);
int16_t QvlSessCancelTransaction(int16_t SessHdl);
int16_t QvlSessEndTransaction(int16_t SessHdl);
int16_t QvlSessCloseDb(int16_t SessHdl);
int16_t QvlSessCreateDatabase(int16_t SessHdl, uint8_t DbType, const char16_t* DbName,
                              uint8_t ManagementLevel, uint8_t SecurityLevel, const char16_t* Key);
int16_t QvlSessCreateStatement(int16_t SessHdl);
int16_t QvlSessCreateTable(int16_t SessHdl, const TQvlTableInfo* TableInfo,
                           const char16_t* Password, int16_t AFieldCount,
                           const TQvlFieldSpec* AFieldSpecs, int16_t AKeyCount,
                           const TQvlKeySpec* AKeySpecs, int16_t ACheckCount,
                           const TQvlCheckSpec* ACheckSpecs, int16_t AIntegrityRuleCount,
                           const TQvlIntegrityRuleSpec* AIntegrityRuleSpecs);
int16_t QvlSessDelete(int16_t SessHdl);
int16_t QvlSessDeleteDatabase(int16_t SessHdl, const char16_t* DbName, const char16_t* Key);
int16_t QvlSessDeleteTable(int16_t SessHdl, const char16_t* APathName, const char16_t* AKey);
int16_t QvlSessExistsTable(int16_t SessHdl, const char16_t* TableName);
int16_t QvlSessGetDbInfo(int16_t SessHdl, TQvlDatabaseInfo* DbInfo);
int16_t QvlSessGetLastError(int16_t SessHdl, int16_t* ErrCode, char16_t* ErrMsg, int16_t MaxLen);
/* The last error's source line in ErrMsg; the result is its position in that line. */
int16_t QvlSessGetLastErrorPos(int16_t SessHdl, char16_t* ErrMsg, int16_t MaxLen);
int16_t QvlSessGetIsolationLevel(int16_t SessHdl);
int16_t QvlSessFindRltnHdl(int16_t SessHdl, const char16_t* Name);
/* The length of the whole list; at most MaxLen characters of it (";"-separated) copied. */
int32_t QvlSessGetTableNames(int16_t SessHdl, char16_t* TableNames, int32_t MaxLen);
int16_t QvlSessIsSingleFile(int16_t SessHdl);
int16_t QvlSessRegisterModifications(int16_t SessHdl);
int16_t QvlSessRemoveTable(int16_t SessHdl, const char16_t* TableName);
int16_t QvlSessRenameTable(int16_t SessHdl, const char16_t* OldTableName,
                           const char16_t* NewTableName, const char16_t* Key);
int16_t QvlSessSetSystemSettings(int16_t SessHdl, int32_t IndPageSize, int32_t BlobBlockSize);
int16_t QvlSessSetLogLevel(int16_t SessHdl, int16_t Level);
int16_t QvlSessSetNetParams(int16_t SessHdl, const TQvlNetParams* NetParams);
int16_t QvlSessGetDefaultNetParams(int16_t SessHdl, TQvlNetParams* NetParams);
int16_t QvlSessSetPasswordCallback(int16_t SessHdl, TQvlPasswordCallbackFunc Callback);
int16_t QvlSessSetSettings(int16_t SessHdl, bool CaseSensitive, bool CaretSwitch,
                           bool AutoCreateIndexes, int32_t LockingTimeout);
/* Tokens receives a 32-bit length and the token bytes; Size is Tokens' size in bytes. */
int16_t QvlSessTokenize(int16_t SessHdl, int32_t ContextClassId, const TQvlTableHdlList* TableHdls,
                        int16_t TableHdlCount, uint8_t* Tokens, const char16_t* Source,
                        int32_t Size);
int16_t QvlSessTokenizeSelection(int16_t SessHdl, const TQvlTableHdlList* TableHdls,
                                 int16_t TableHdlCount, int32_t ContextClassId, uint8_t* Tokens,
                                 const char16_t* Source, int32_t BufferSize);
/* Evaluates compiled p-code (Tokens: a 32-bit byte count, then the bytes) into ResultBuffer
 * in the stored form of ResultColumnType; *ResultSize is the buffer's size in bytes. Answers
 * the result's column type, QVL_ERR_BUFFER_TOO_SMALL when the result does not fit (nothing
 * is written) or QVL_ERR_INVALID_EXPRESSION on an engine error. */
int16_t QvlSessEvaluateExpression(int16_t SessHdl, int32_t ObjectId,
                                  const TQvlTableHdlList* TableHdls, int16_t ResultColumnType,
                                  const uint8_t* Tokens, void* ResultBuffer,
                                  const int32_t* ResultSize);
/* Runs the procedure ProcedureName of the session's loaded program, searched in the units
 * named in AccessibleUnits (comma-separated; empty: those of QvlSessUseModule), with the session's object ObjectId as the
 * active object. Mode 1 runs under the debugger, 2 traces into, anything else runs without.
 * Answers 0 when the procedure ended, 1 when it stopped at a break, 2 when halted, -203 when
 * still running; QVL_ERR_INVALID_TABLE_HANDLE without a table-handle list (its entries are
 * not used); an engine error is recorded as the session's last error. */
int16_t QvlSessExecuteProcedure(int16_t SessHdl, int32_t ObjectId,
                                const TQvlTableHdlList* TableHdls,
                                const char16_t* AccessibleUnits, const char16_t* ProcedureName,
                                int16_t Mode);
/* Clears the session's program and compiles the Count units into it, in order, with every
 * table open in the session's database available to their code; a unit whose Source is null
 * or empty is read from its FilePath. IsJob is set for each unit. Answers 0;
 * QVL_ERR_COMPILER with the compiler's error (and its position) as the session's last
 * error; QVL_ERR_CANNOT_OPEN_MODULE for a negative count or no units array;
 * QVL_ERR_INVALID_SESSION_HANDLE when no database is open. SearchPath is not consulted. */
int16_t QvlSessCompileProgram(int16_t SessHdl, TQplUnitRecord* Units, int16_t Count,
                              const char16_t* SearchPath);
/* Compiles the program ProgramName into the session: one unit file, or several separated by
 * ";", each a module (or a ".job" report job) named after its file; a relative path lies in
 * the database's directory. Answers as QvlSessCompileProgram; an empty name answers
 * QVL_ERR_CANNOT_OPEN_MODULE. A server session answers QVL_ERR_NOT_SUPPORTED. */
int16_t QvlSessLoadProgram(int16_t SessHdl, const char16_t* ProgramName);
/* The units (comma-separated names) whose procedures QvlSessExecuteProcedure searches when
 * its AccessibleUnits text is empty. Answers 0 or QVL_ERR_INVALID_SESSION_HANDLE. */
int16_t QvlSessUseModule(int16_t SessHdl, const char16_t* ModuleName);
void QvlSessPrepareEvaluation(int16_t SessHdl, int16_t TableCount);
/* Evaluating a compiled condition through the flat interface is not supported: answers
 * -187 and changes nothing. */
int16_t QvlSessEvaluateCondition(int16_t SessHdl, int32_t ObjectId,
                                 const TQvlTableHdlList* TableHdls, const uint8_t* Tokens);

/* ---- relation routines ---- */

int16_t QvlRltnRestructure(int16_t RltnHdl, const TQvlTableInfo* TableInfo, const char16_t* NewKey,
                           int16_t AFieldCount, const TQvlFieldSpec* AFieldSpecs, int16_t AKeyCount,
                           const TQvlKeySpec* AKeySpecs, int16_t ACheckCount,
                           const TQvlCheckSpec* ACheckSpecs, int16_t AIntegrityRuleCount,
                           const TQvlIntegrityRuleSpec* AIntegrityRuleSpecs,
                           TQvlProgressFunc ProgFun);
int16_t QvlRltnCreateFullTextIndex(int16_t RltnHdl, TQvlFullTextDefinition* FullTextDefinition,
                                   TQvlProgressFunc Progress);
int16_t QvlRltnGetParentRltn(int16_t RltnHdl, char16_t* ParentFields, char16_t* ChildFields,
                             int16_t ParentMaxLen, int16_t ChildMaxLen);
int16_t QvlRltnGetMasterLink(int16_t RltnHdl, int16_t MasterRltnHdl, char16_t* ParentIndexDesc,
                             char16_t* ChildIndexDesc, int16_t ParentMaxLen, int16_t ChildMaxLen);
int16_t QvlRltnActivateEditLocks(int16_t RltnHdl, bool Value);
int16_t QvlRltnDeleteFulltextIndex(int16_t RltnHdl, const char16_t* IndexName);
int16_t QvlRltnGetCheckCount(int16_t RltnHdl);
int16_t QvlRltnGetCheckSpec(int16_t RltnHdl, int16_t Index, TQvlCheckSpec* CheckSpec);
int16_t QvlRltnGetFullTextIndexCount(int16_t RltnHdl);
int16_t QvlRltnGetFulltextIndexSpec(int16_t RltnHdl, int16_t IndexNo,
                                    TQvlFullTextIndexSpec* FulltextSpec);
int16_t QvlRltnGetIntegrityRuleCount(int16_t RltnHdl);
int16_t QvlRltnGetIntegrityRuleSpec(int16_t RltnHdl, int16_t Index,
                                    TQvlIntegrityRuleSpec* IntegrityRuleSpec);
int16_t QvlRltnGetRealIndexName(int16_t RltnHdl, const char16_t* IndexName, char16_t* RealIndexName,
                                int16_t MaxLen);
int16_t QvlRltnGetRelationTableName(int16_t RltnHdl, const char16_t* FieldName, char16_t* TableName,
                                    int16_t MaxLen);
int16_t QvlRltnGetTableInfo(int16_t RltnHdl, TQvlTableInfo* TableInfo);
int16_t QvlRltnClose(int16_t RltnHdl);
int16_t QvlRltnGetIndexNames(int16_t RltnHdl, char16_t* Names, int16_t MaxLen);
/* 2 for the primary index, 1 for a unique index, 0 for another index. */
int16_t QvlRltnGetIndexDesc(int16_t RltnHdl, const char16_t* Name, char16_t* Desc, int16_t MaxLen,
                            bool Readable, bool IncludeLen);
int16_t QvlRltnCreateIndex(int16_t RltnHdl, const char16_t* Name, const char16_t* Desc,
                           bool MustBeUnique, int32_t Capacity, TQvlProgressFunc ProgFun);
int16_t QvlRltnDeleteIndex(int16_t RltnHdl, const char16_t* Name);
int16_t QvlRltnRecalcAutoInc(int16_t RltnHdl);
/* A null IndexName rebuilds every index of the table and of its relation tables. */
int16_t QvlRltnRefreshIndex(int16_t RltnHdl, const char16_t* IndexName, TQvlProgressFunc ProgFun);
int16_t QvlRltnGetName(int16_t RltnHdl, char16_t* Name, int16_t TextLen, bool FullName);
int16_t QvlRltnCreateFullTextIndex2(int16_t RltnHdl, const char16_t* Name, const char16_t* Fields,
                                    const char16_t* Dictionary, const char16_t* Separators,
                                    TQvlProgressFunc2 ProgressFunc, void* ProgressParam);
int32_t QvlRltnRecordCount(int16_t RltnHdl);
int16_t QvlRltnRefreshFullTextIndex(int16_t RltnHdl, const char16_t* IndexName,
                                    TQvlProgressFunc2 ProgressFunc, void* ProgressParam);
/* Each name is followed by a zero unit; a final zero ends the list. */
int16_t QvlRltnFullTextIndexGetIndexNames(int16_t RltnHdl, char16_t* Names, int16_t MaxLen);
int16_t QvlRltnFullTextIndexGetRelationNames(int16_t RltnHdl, int16_t IndexHdl, char16_t* Names,
                                             int16_t MaxLen);

/* ---- table routines ----
 * A table handle is a cursor on a relation: its current record, its order (record numbers
 * "Nummer", the marks "Markierung" or an index), its filters, marks, range and master.
 * Record buffers are laid out as the relation's records (QvlTableGetRecordSize bytes);
 * RecBufSize is the caller's buffer size: a smaller one answers QVL_ERR_BUFFER_TOO_SMALL
 * and nothing is written or read. Routines answering 32 bits answer the same codes. */

int16_t QvlTableCreate(int16_t RltnHdl, const char16_t* Name);
int16_t QvlTableDelete(int16_t TableHdl);
int16_t QvlTableAppend(int16_t TableHdl);
int16_t QvlTableAppendDuplicate(int16_t TableHdl);
int16_t QvlTableAppendLinked(int16_t TableHdl, int16_t PrimaryHdl);
int16_t QvlTableAppendWithIDInfo(int16_t TableHdl, const char16_t* IdInfo);
int16_t QvlTableAppendConfirm(int16_t TableHdl);
int16_t QvlTableAppendCancel(int16_t TableHdl);
int16_t QvlTableEdit(int16_t TableHdl);
int16_t QvlTableEditConfirm(int16_t TableHdl);
int16_t QvlTableEditCancel(int16_t TableHdl);
int16_t QvlTableDeleteRecord(int16_t TableHdl);
int16_t QvlTableGetRecord(int16_t TableHdl, void* Buffer, int32_t RecBufSize);
int16_t QvlTableSetRecord(int16_t TableHdl, const void* Buffer, int32_t RecBufSize);
int16_t QvlTableGetRecordSize(int16_t TableHdl);
int32_t QvlTableFirst(int16_t TableHdl);
int32_t QvlTableLast(int16_t TableHdl);
int32_t QvlTableMoveBy(int16_t TableHdl, int32_t Delta);
int32_t QvlTableGetRecNo(int16_t TableHdl);
/* -1: before the first record. */
int32_t QvlTableSetRecNo(int16_t TableHdl, int32_t RecNo);
int32_t QvlTableGetRowCount(int16_t TableHdl);
int32_t QvlTableGetSequenceNo(int16_t TableHdl);
int32_t QvlTableSetSequenceNo(int16_t TableHdl, int32_t SequenceNo);
int16_t QvlTableIsSequenced(int16_t TableHdl);
int16_t QvlTableGetNumFields(int16_t TableHdl);
int16_t QvlTableGetDataType(int16_t TableHdl, int16_t FieldNo);
int16_t QvlTableGetFieldSpec(int16_t TableHdl, int16_t FieldNo, TQvlFieldSpec* FieldSpec);
/* 0 for a name with a dot. */
int16_t QvlTableGetFieldNo(int16_t TableHdl, const char16_t* Name);
int16_t QvlTableGetFieldName(int16_t TableHdl, int16_t FieldNo, char16_t* Name, int16_t MaxLen);
int16_t QvlTableGetEnumValue(int16_t TableHdl, int16_t FieldNo, const char16_t* EnumStr);
int16_t QvlTableRefresh(int16_t TableHdl, bool CheckNet);
int16_t QvlTableCanModify(int16_t TableHdl);
int16_t QvlTableEmpty(int16_t TableHdl);
int16_t QvlTableGetAccess(int16_t TableHdl, char16_t* AccessName, int16_t TextLen);
int16_t QvlTableSetAccess(int16_t TableHdl, const char16_t* Name, bool SwitchMarks);
int16_t QvlTableSetAutoNo(int16_t TableHdl, int32_t RecordId);
int32_t QvlTableGetAutoNo(int16_t TableHdl);
int16_t QvlTableSetNextRecordId(int16_t TableHdl, int16_t FieldNo, int32_t RecordId);
/* The value's size (or a code); BlobType receives its format. */
int32_t QvlTableInitGetBlob(int16_t TableHdl, int16_t FieldNo, int32_t MaxSize, uint16_t* BlobType);
int16_t QvlTablePerformGetBlob(int16_t TableHdl, void* BlobBuffer, int32_t Size);
int16_t QvlTableSetBlob(int16_t TableHdl, int16_t FieldNo, const void* Blob, int32_t Size);
int16_t QvlTableSetOnChangeProc(int16_t TableHdl, TQvlTableCallback Proc);
int16_t QvlTableSetIndex(int16_t TableHdl, const char16_t* IndexName, bool Reverse);
int16_t QvlTableSetSortOrder(int16_t TableHdl, const char16_t* SortOrder);
/* RangeLower and RangeUpper are record buffers of BufferSize bytes holding the key values. */
int16_t QvlTableSetRange(int16_t TableHdl, const void* RangeLower, const void* RangeUpper,
                         int32_t BufferSize, int16_t FieldCountStart, int16_t FieldCountEnd);
int16_t QvlTableClearRange(int16_t TableHdl);
/* Mode: 1 static filter, 3/6/7 remove/keep/add marks (Background only), 15 incremental;
 * +16 case-insensitive, +32 wildcards, +64 local formats. The text is an SQL condition. */
int16_t QvlTableSetSQLFilter(int16_t TableHdl, const char16_t* SQLFilter, int16_t Mode,
                             bool Background);
int16_t QvlTableActivateFilter(int16_t TableHdl, bool Active);
int16_t QvlTableSetWordFilter(int16_t TableHdl, const char16_t* FulltextIndexName,
                              const char16_t* Words, int16_t Mode);
/* The Expression of FullTextSearch as a word filter, as QvlTableSetWordFilter; AndMarks and
 * ProgressFunc are not used. */
int32_t QvlTableMarkFullText(int16_t TableHdl, const TQvlFullTextSearch* FullTextSearch,
                             bool AndMarks, TQvlProgressFunc ProgressFunc);
int16_t QvlTableAddMark(int16_t TableHdl, int32_t RecNo);
int16_t QvlTableRemoveMark(int16_t TableHdl, int32_t RecNo);
int16_t QvlTableIsMarked(int16_t TableHdl, int32_t RecNo);
int16_t QvlTableUnmark(int16_t TableHdl);
int32_t QvlTableGetNumMarks(int16_t TableHdl);
int32_t QvlTableGotoMark(int16_t TableHdl, int32_t Delta, bool Restart);
int16_t QvlTableDeleteMarkedRecs(int16_t TableHdl, TQvlProgressFunc Prog, bool DoTrans);
int16_t QvlTableSortMarkedRecs(int16_t TableHdl, const char16_t* IndexDesc);
int16_t QvlTableGetRltnHdl(int16_t TableHdl);
int16_t QvlTableGetRltnName(int16_t TableHdl, char16_t* RltnName, int16_t MaxLen, bool FullName);
int16_t QvlTableGetRltnVersion(int16_t TableHdl);
int16_t QvlTableGetLinkInfo1(int16_t TableHdl, int16_t FieldNo, int32_t RecordId,
                             char16_t* LinkInfo, int16_t MaxLen);
int32_t QvlTableFindLinkedRecordId(int16_t TableHdl, int16_t FieldNo, const char16_t* IdInfo,
                                   int16_t* MatchKind);
/* Selection: a QuorvelPL condition (empty: every record); Replacement: QuorvelPL statements
 * run on each selected record, such as "Qty := Qty + 1; Name := Upper(Name)". */
int16_t QvlTableCheckReplacement(int16_t TableHdl, const char16_t* Replacement);
int32_t QvlTableReplace(int16_t TableHdl, const char16_t* Selection, const char16_t* Replacement,
                        TQvlProgressFunc Prog, bool DoTrans);
/* RecordBuffer: a record buffer of the table's record size holding the key values. */
int32_t QvlTableLocateRec2(int16_t TableHdl, const char16_t* IndexName, const void* RecordBuffer,
                           int16_t IndexItemCount, bool* ExactMatch);
/* 1 found, 0 not found; Mode 5 moves the table to the record found. */
int16_t QvlTableLocateRec3(int16_t TableHdl, const char16_t* SearchCondition, int16_t Mode);
/* AStaticLink: an equate join "Detail[Column, ...]=Master[Column, ...]" (the older form
 * "Detail.Column = Master.Column", ";" between several columns, is understood too), an n:m
 * link through a Relation column "Detail[]=Master[RelationColumn]", or empty: the links the
 * catalog's link model knows (Link and Relation columns). */
int16_t QvlTableLink(int16_t TableHdl, int16_t MasterTableHdl, int32_t RecNo,
                     const char16_t* AStaticLink, const char16_t* ASortBy);
int16_t QvlTableGetUsage(int16_t TableHdl, TQvlTableUsageRecord* TableUsage);
int16_t QvlTableLock(int16_t TableHdl, int16_t LockType, int16_t TimeOut);
int16_t QvlTableUnlock(int16_t TableHdl, int16_t LockType);
/* 0 Bookmark1 first, 1 equal, 2 Bookmark2 first; -16 on failure. */
int16_t QvlTableCompareBookmarks(int16_t TableHdl, const char16_t* IndexName, int32_t Bookmark1,
                                 int32_t Bookmark2);
/* A second table handle on the same relation, at no record and with no filter or marks. */
int16_t QvlTableClone(int16_t TableHdl);
/* IndexStr: the key's parts as text separated by commas. The record number found, 0 when
 * none; *ExactMatch 1 when the key was found as given. */
int32_t QvlTableLocateRec1(int16_t TableHdl, const char16_t* IndexName, const char16_t* IndexStr,
                           int16_t IndexItemCount, int16_t* ExactMatch);
/* Moves to the record whose record id is AutoNo: its record number, or -11. */
int32_t QvlTableGotoAutoNo(int16_t TableHdl, int32_t AutoNo);
/* Len code units of a wide memo column's value. */
int16_t QvlTableSetWideBlob(int16_t TableHdl, int16_t FieldNo, const char16_t* WideBlob,
                            int32_t Len);
/* The value's size in bytes (or a code); at most MaxLen bytes of it into Buffer. */
int32_t QvlTableGetWideBlob(int16_t TableHdl, int16_t FieldNo, void* Buffer, int32_t MaxLen);
/* The physical table and column of a column, at most the given lengths each. */
int16_t QvlTableGetBaseField(int16_t TableHdl, int16_t FieldNo, char16_t* TableName,
                             int16_t TableNameMaxLen, char16_t* ColumnName,
                             int16_t ColumnNameMaxLen);
/* A table handle on the link table of a Relation column (n:m) limited to the links of the
 * record in RecordBuf (null: the current record); appends through it take the record's id. */
int16_t QvlTableCreateRelTable(int16_t TableHdl, const void* RecordBuf, const char16_t* AFieldName);
/* On a link-table handle: OldAutoNo <= 0 appends the link (PrimAutoNo, NewAutoNo); otherwise
 * the link to OldAutoNo becomes one to NewAutoNo, or is deleted when NewAutoNo < 1. */
int16_t QvlTableChangeRelEntry(int16_t TableHdl, int32_t PrimAutoNo, int32_t OldAutoNo,
                               int32_t NewAutoNo);

/* ---- import and export ----
 * Rows move between a table handle's cursor and a file: another table of the session's
 * database, delimited text, a dBase table with its memo file (in the database's
 * directory) or an XML data packet (export only). ColumnMap holds one entry per column of
 * the table (ColumnCount entries, missing ones 0): for export the file's column (from 1)
 * that receives the table's column, for import the file's column that fills it; 0 for
 * none. Condition: an SQL condition or empty. ProgressFunc may be null; an export stops
 * when it answers 1, an import when it answers a positive value. Exports answer the rows
 * written or QVL_ERR_EXPORT, imports the rows imported or QVL_ERR_IMPORT (the last error's
 * position text, QvlSessGetLastErrorPos, tells how many were done before the failure);
 * Problems receives the rows that could not be stored. Quote and Separator are 8-bit
 * characters. Only QvlTableExportToQvl works on a remote table handle. */
int32_t QvlTableExportToQvl(int16_t TableHdl, const char16_t* PathName,
                            const TColumnList* TargetColumns, int32_t ColumnCount,
                            const char16_t* Condition, TQvlProgressFunc ProgFun);
int32_t QvlTableExportToText(int16_t TableHdl, const char16_t* FileName, char16_t Quote,
                             char16_t Separator, bool ColumnNames, TQvlCharSet CharSet,
                             const TColumnList* ColumnMap, int32_t ColumnCount,
                             const char16_t* Condition, TQvlProgressFunc ProgressFunc);
int32_t QvlTableExportToDBase(int16_t TableHdl, const char16_t* FileName, TQvlCharSet CharSet,
                              const TColumnList* ColumnMap, int32_t ColumnCount,
                              const char16_t* Condition, TQvlProgressFunc ProgressFunc);
int32_t QvlTableExportToXml(int16_t TableHdl, const char16_t* FileName,
                            const TColumnList* ColumnMap, int32_t ColumnCount,
                            const char16_t* Condition, TQvlProgressFunc ProgressFunc);
/* Key and Reserved1, Reserved2 are accepted and not used. */
int32_t QvlTableImportFromQvl(int16_t TableHdl, const char16_t* FileName, const char16_t* Key,
                              int32_t Reserved1, TQvlBatchMode Mode, const TColumnList* ColumnMap,
                              int32_t ColumnCount, const char16_t* Condition, int32_t Reserved2,
                              bool KeepIds, TQvlProgressFunc ProgressFunc, int32_t* Problems);
int32_t QvlTableImportFromText(int16_t TableHdl, const char16_t* FileName, TQvlBatchMode Mode,
                               char16_t Quote, char16_t Separator, bool ColumnNames,
                               TQvlCharSet CharSet, const TColumnList* ColumnMap,
                               int32_t ColumnCount, const char16_t* Condition, int32_t Reserved,
                               bool KeepIds, TQvlProgressFunc ProgressFunc, int32_t* Problems);
int32_t QvlTableImportFromDBase(int16_t TableHdl, const char16_t* FileName, TQvlBatchMode Mode,
                                TQvlCharSet CharSet, const TColumnList* ColumnMap,
                                int32_t ColumnCount, const char16_t* Condition, int32_t Reserved,
                                bool KeepIds, TQvlProgressFunc ProgressFunc, int32_t* Problems);

/* ---- statement routines ---- */

int16_t QvlStmtSetSqlText(int16_t StmtHdl, const char16_t* SqlText);
/* ParamType: the column-type code; ParamSpec: its length or scale. */
int16_t QvlStmtAddParam(int16_t StmtHdl, const char16_t* ParamName, int16_t ParamType,
                        int16_t ParamSpec);
/* ParamValue as text; ParamSize -1 gives null. */
int16_t QvlStmtSetParam(int16_t StmtHdl, const char16_t* ParamName, const char16_t* ParamValue,
                        int32_t ParamSize);
int16_t QvlStmtClearParams(int16_t StmtHdl);
/* CursorType: 0 static, 1 key set, 2 live result; other values keep the statement's. */
int16_t QvlStmtPrepare(int16_t StmtHdl, int16_t CursorType);
int32_t QvlStmtExecute(int16_t StmtHdl);
/* A table handle on the result, 0 when the statement has none, or a code. */
int16_t QvlStmtCreateResultTableHdl(int16_t StmtHdl);
int16_t QvlStmtGetErrorPos(int16_t StmtHdl, int32_t* Row, int32_t* Col);
int16_t QvlStmtUnprepare(int16_t StmtHdl);
int16_t QvlStmtIsPrepared(int16_t StmtHdl);
int16_t QvlStmtSetCompat(int16_t StmtHdl, int16_t Compat);
int16_t QvlStmtDelete(int16_t StmtHdl);

#ifdef __cplusplus
}
#endif

#endif
