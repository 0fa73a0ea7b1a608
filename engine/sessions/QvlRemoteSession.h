// A session on a database server: every flat-interface call is one request over the
// server's pipe (QvlPipeClient.h), answered by the server's own local session.
//
// Handles on the wire. The server knows its own session, table, statement and relation
// handles; the client holds remote forms of them:
//   session:              always the server's session handle (FRemoteSessHdl);
//   table, statement:     client handle = local session handle * 256 + low byte of the
//                         server's handle; sent as the low byte;
//   relation:             client handle = (local session handle - 1) * 256 + low byte of the
//                         server's handle; sent in the server's form, (FRemoteSessHdl - 1) *
//                         256 + low byte, or as the low byte alone, as each request wants.
// Handles in replies are converted back; zero and negative answers (codes) pass unchanged.
//
// Failures: -106 (QVL_ERR_TIMEOUT) for no reply, a time-out, a broken connection or a failed
// send or start; -108 (QVL_ERR_COMMUNICATION) for a reply of another kind, for another
// request, longer than the request allows, or whose fields do not fit the request. After a
// time-out or any -108 the connection is closed (a late or misplaced reply must never be read
// as the answer to a later request) and every later request answers -106. The transport's
// own text of the last failure is kept in LastTransportError().
//
// One request at a time: the message stream, the formatter and the pipe serve all methods.
#pragma once

#include "QvlInterface.h"
#include "QvlPipeClient.h"
#include "QvlPipeMessages.h"
#include "QvlSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TQvlRemoteSession : public TQvlSession {
public:
  static constexpr int16_t ClientVersion = 8102;
  static constexpr int16_t MinServerVersion = 8101;
  static constexpr int32_t StreamCapacity = 8192;

  // Makes the channel to a server; the named pipe "QuorvelServer6" of the server unless a
  // test or fuzz target put another maker here.
  using TChannelMaker =
      std::function<std::unique_ptr<TQvlPipeChannel>(const std::string& serverName)>;
  static TChannelMaker& ChannelMaker();

  // location: database path, "@", server name (UTF-8).
  explicit TQvlRemoteSession(std::string location);
  ~TQvlRemoteSession() override;

  // Connects and starts the server session (request 1): the server's session handle, or its
  // answer (0 or a code; the connection is closed then), or -106 when the connection or the
  // start fails.
  int16_t Initialize(int16_t sessionHdl) override;
  bool GetIsOpen() override { return FRemoteSessHdl > 0; }
  void Uninitialize() override;

  int16_t RemoteSessHdl() const { return FRemoteSessHdl; }
  int16_t LocalSessHdl() const { return FLocalSessHdl; }
  void SetServerTimeout(int32_t milliseconds);
  const std::string& LastTransportError() const { return FLastTransportError; }
  int32_t CountRequests() const { return FCountRequests; }

  // The answer of flat routines that the server does not offer.
  static int16_t NotYetImplemented() { return -107; }

  // Handle conversion (see above).
  int16_t WireTable(int16_t hdl) const { return static_cast<int16_t>(hdl & 0xFF); }
  int16_t WireRelation(int16_t hdl) const;
  int16_t WireRelationLow(int16_t hdl) const { return static_cast<int16_t>(hdl & 0xFF); }
  int16_t LocalTable(int32_t serverHdl) const;
  int16_t LocalRelation(int32_t serverHdl) const;

  // Server administration; failures raise Exception with the texts of each property.
  std::u16string GetHomeDirectory();
  void SetHomeDirectory(const std::u16string& value);
  int16_t GetLogLevel();
  void SetLogLevel(int16_t value);
  int16_t GetThreadCount();
  void SetThreadCount(int16_t value);
  std::u16string GetDatabaseNames(); // empty when the server cannot be asked
  void SetDatabaseNames(const std::u16string& value);

  // ---- sessions and databases ----
  int16_t QvlGetVersion();
  int16_t QvlGetErrorMsg(int16_t qvlError, char16_t* buffer, int16_t maxLen);
  int16_t QvlSessOpenDb(int16_t sessHdl, const char16_t* location, const char16_t* userName,
                        const char16_t* password, int32_t cacheSize, uint16_t flags);
  int16_t QvlSessOpenTable(int16_t sessHdl, const char16_t* tableName, const char16_t* key,
                           uint16_t rights, bool withRelTables, bool force);
  int16_t QvlSessAddTable(int16_t sessHdl, const char16_t* tablePath);
  int16_t QvlSessCloseUnneededTables(int16_t sessHdl);
  int16_t QvlSessCheckTable(int16_t sessHdl, int16_t rltnHdl, TQvlProgressFunc progFun);
  int16_t QvlSessCompressDatabase(int16_t sessHdl);
  int16_t QvlSessBackupDatabase(int16_t sessHdl, uint8_t dbType, const char16_t* backupPath);
  int16_t QvlSessBeginTransaction(int16_t sessHdl);
  int16_t QvlSessCancelTransaction(int16_t sessHdl);
  int16_t QvlSessEndTransaction(int16_t sessHdl);
  int16_t QvlSessCloseDb(int16_t sessHdl);
  int16_t QvlSessCreateDatabase(int16_t sessHdl, uint8_t dbType, const char16_t* dbName,
                                uint8_t managementLevel, uint8_t securityLevel,
                                const char16_t* key);
  int16_t QvlSessCreateStatement(int16_t sessHdl);
  int16_t QvlSessCreateTable(int16_t sessHdl, const TQvlTableInfo* tableInfo,
                             const char16_t* password, int16_t fieldCount,
                             const TQvlFieldSpec* fieldSpecs, int16_t keyCount,
                             const TQvlKeySpec* keySpecs, int16_t checkCount,
                             const TQvlCheckSpec* checkSpecs, int16_t ruleCount,
                             const TQvlIntegrityRuleSpec* ruleSpecs);
  // Request 1003; the caller then removes the session from the list (Uninitialize).
  int16_t QvlSessDelete(int16_t sessHdl);
  int16_t QvlSessDeleteDatabase(int16_t sessHdl, const char16_t* dbName, const char16_t* key);
  int16_t QvlSessDeleteTable(int16_t sessHdl, const char16_t* pathName, const char16_t* key);
  int16_t QvlSessExistsTable(int16_t sessHdl, const char16_t* tableName);
  int16_t QvlSessGetDbInfo(int16_t sessHdl, TQvlDatabaseInfo* dbInfo);
  int16_t QvlSessGetLastError(int16_t sessHdl, int16_t* errCode, char16_t* errMsg, int16_t maxLen);
  int16_t QvlSessGetLastErrorPos(int16_t sessHdl, char16_t* errMsg, int16_t maxLen);
  int16_t QvlSessFindRltnHdl(int16_t sessHdl, const char16_t* name);
  int32_t QvlSessGetTableNames(int16_t sessHdl, char16_t* tableNames, int32_t maxLen);
  int16_t QvlSessIsSingleFile(int16_t sessHdl);
  int16_t QvlSessRemoveTable(int16_t sessHdl, const char16_t* tableName);
  int16_t QvlSessRenameTable(int16_t sessHdl, const char16_t* oldTableName,
                             const char16_t* newTableName, const char16_t* key);
  int16_t QvlSessSetSystemSettings(int16_t sessHdl, int32_t indPageSize, int32_t blobBlockSize);
  // The server time-out takes ServerTimeout first.
  int16_t QvlSessSetNetParams(int16_t sessHdl, const TQvlNetParams* netParams);
  int16_t QvlSessGetDefaultNetParams(int16_t sessHdl, TQvlNetParams* netParams);
  int16_t QvlSessSetSettings(int16_t sessHdl, bool caseSensitive, bool caretSwitch,
                             bool autoCreateIndexes, int32_t lockingTimeout);
  // Tokens receives the token bytes and a zero (at most size - 1 bytes of tokens).
  int16_t QvlSessTokenize(int16_t sessHdl, int32_t contextClassId,
                          const TQvlTableHdlList* tableHdls, int16_t tableHdlCount, uint8_t* tokens,
                          const char16_t* source, int32_t size);
  int16_t QvlSessTokenizeSelection(int16_t sessHdl, const TQvlTableHdlList* tableHdls,
                                   int16_t tableHdlCount, int32_t contextClassId, uint8_t* tokens,
                                   const char16_t* source, int32_t bufferSize);
  int16_t QvlSessGetRltnHdl(int16_t sessHdl, int16_t index);
  int16_t QvlSessSetPrimaryRltn(int16_t sessHdl, int16_t rltnHdl);
  int16_t QvlSessCheckStaticLink(int16_t sessHdl, const char16_t* source);
  int16_t QvlSessGetStaticLinks(int16_t sessHdl, char16_t* links, int16_t maxLen);
  int16_t QvlSessCopyStructure(int16_t sessHdl, const char16_t* oldName, const char16_t* newName,
                               const char16_t* key);
  int16_t QvlCheckIndexDescription(int16_t rltnHdl, const char16_t* source);
  int16_t QvlIndexGetInfo(int16_t rltnHdl, const char16_t* indexName, TQvlIndexInfoBlock* info);
  int16_t QvlEnableBreak(int16_t sessHdl, bool enable);
  // The directory goes as an 8-bit text of the process code page.
  int16_t QvlSetProjectDir(int16_t sessHdl, const char16_t* projectDir);

  // ---- relations ----
  int16_t QvlRltnRestructure(int16_t rltnHdl, const TQvlTableInfo* tableInfo,
                             const char16_t* newKey, int16_t fieldCount,
                             const TQvlFieldSpec* fieldSpecs, int16_t keyCount,
                             const TQvlKeySpec* keySpecs, int16_t checkCount,
                             const TQvlCheckSpec* checkSpecs, int16_t ruleCount,
                             const TQvlIntegrityRuleSpec* ruleSpecs, TQvlProgressFunc progFun);
  int16_t QvlRltnCreateFullTextIndex(int16_t rltnHdl, TQvlFullTextDefinition* definition,
                                     TQvlProgressFunc progress);
  int16_t QvlRltnGetParentRltn(int16_t rltnHdl, char16_t* parentFields, char16_t* childFields,
                               int16_t parentMaxLen, int16_t childMaxLen);
  int16_t QvlRltnGetMasterLink(int16_t rltnHdl, int16_t masterRltnHdl, char16_t* parentIndexDesc,
                               char16_t* childIndexDesc, int16_t parentMaxLen, int16_t childMaxLen);
  int16_t QvlRltnActivateEditLocks(int16_t rltnHdl, bool value);
  int16_t QvlRltnDeleteFulltextIndex(int16_t rltnHdl, const char16_t* indexName);
  int16_t QvlRltnGetCheckCount(int16_t rltnHdl);
  int16_t QvlRltnGetCheckSpec(int16_t rltnHdl, int16_t index, TQvlCheckSpec* checkSpec);
  int16_t QvlRltnGetFullTextIndexCount(int16_t rltnHdl);
  int16_t QvlRltnGetFulltextIndexSpec(int16_t rltnHdl, int16_t indexNo,
                                      TQvlFullTextIndexSpec* spec);
  int16_t QvlRltnGetIntegrityRuleCount(int16_t rltnHdl);
  int16_t QvlRltnGetIntegrityRuleSpec(int16_t rltnHdl, int16_t index, TQvlIntegrityRuleSpec* spec);
  int16_t QvlRltnGetRelationTableName(int16_t rltnHdl, const char16_t* fieldName,
                                      char16_t* tableName, int16_t maxLen);
  int16_t QvlRltnGetTableInfo(int16_t rltnHdl, TQvlTableInfo* tableInfo);
  int16_t QvlRltnClose(int16_t rltnHdl);
  int16_t QvlRltnGetIndexNames(int16_t rltnHdl, char16_t* names, int16_t maxLen);
  int16_t QvlRltnGetIndexDesc(int16_t rltnHdl, const char16_t* name, char16_t* desc, int16_t maxLen,
                              bool readable, bool includeLen);
  int16_t QvlRltnCreateIndex(int16_t rltnHdl, const char16_t* name, const char16_t* desc,
                             bool mustBeUnique, int32_t capacity, TQvlProgressFunc progFun);
  int16_t QvlRltnDeleteIndex(int16_t rltnHdl, const char16_t* name);
  int16_t QvlRltnRefreshIndex(int16_t rltnHdl, const char16_t* indexName, TQvlProgressFunc progFun);
  int16_t QvlRltnGetName(int16_t rltnHdl, char16_t* name, int16_t textLen, bool fullName);
  int16_t QvlRltnCreateFullTextIndex2(int16_t rltnHdl, const char16_t* name, const char16_t* fields,
                                      const char16_t* dictionary, const char16_t* separators,
                                      TQvlProgressFunc2 progressFunc, void* progressParam);
  int32_t QvlRltnRecordCount(int16_t rltnHdl);
  int16_t QvlRltnRefreshFullTextIndex(int16_t rltnHdl, const char16_t* indexName,
                                      TQvlProgressFunc2 progressFunc, void* progressParam);
  int16_t QvlRltnIsAdlRltn(int16_t rltnHdl);
  int16_t QvlRltnGetInfo(int16_t rltnHdl, TQvlRltnInfo* info);
  int16_t QvlRltnFullTextIndexGetIndexNames(int16_t rltnHdl, char16_t* names, int16_t maxLen);
  int16_t QvlRltnFullTextIndexGetRelationNames(int16_t rltnHdl, int16_t indexHdl, char16_t* names,
                                               int16_t maxLen);

  // ---- tables ----
  // Requests that carry only the table and answer one number: 3002 ... 3008, 3085, 3093,
  // 3098 (16-bit); 3015, 3019, 3020, 3022, 3110 (32-bit).
  int16_t QvlGenericInt16(int16_t request, int16_t tableHdl);
  int32_t QvlGenericInt32(int16_t request, int16_t tableHdl);
  int16_t QvlTableCreate(int16_t rltnHdl, const char16_t* accessName);
  int16_t QvlTableDelete(int16_t tableHdl);
  int32_t QvlTableMoveBy(int16_t tableHdl, int32_t delta);
  int32_t QvlTableSetRecNo(int16_t tableHdl, int32_t recNo);
  int16_t QvlTableSetIndex(int16_t tableHdl, const char16_t* indexName, bool reverse);
  int16_t QvlTableGetRltnHdl(int16_t tableHdl);
  // Fills at most recBufSize bytes of buffer.
  int16_t QvlTableGetRecord(int16_t tableHdl, void* buffer, int32_t recBufSize);
  int16_t QvlTableSetRecord(int16_t tableHdl, const void* buffer, int32_t recBufSize);
  // The blob's size (or a code); blobType takes its format.
  int32_t QvlTableInitGetBlob(int16_t tableHdl, int16_t fieldNo, int32_t maxSize,
                              uint16_t* blobType);
  // Fetches size bytes in chunks of 4096, then ends the transfer.
  int16_t QvlTablePerformGetBlob(int16_t tableHdl, void* blobBuffer, int32_t size);
  // Sends the blob in chunks of 32768 between the transfer's start and end.
  int16_t QvlTableSetBlob(int16_t tableHdl, int16_t fieldNo, const void* blob, int32_t size);

  int16_t QvlTableActivateFilter(int16_t tableHdl, bool active);
  int16_t QvlTableAppendLinked(int16_t tableHdl, int16_t primaryHdl);
  int16_t QvlTableRefresh(int16_t tableHdl, bool checkNet);
  int16_t QvlTableGetAccess(int16_t tableHdl, char16_t* accessName, int16_t textLen);
  int16_t QvlTableGetDataType(int16_t tableHdl, int16_t fieldNo);
  int16_t QvlTableGetEnumValue(int16_t tableHdl, int16_t fieldNo, const char16_t* enumStr);
  int16_t QvlTableSetAutoNo(int16_t tableHdl, int32_t autoNo);
  int16_t QvlTableSetNextRecordId(int16_t tableHdl, int16_t fieldNo, int32_t recordId);
  // Both bounds go out as bufferSize bytes each, with both field counts as given.
  int16_t QvlTableSetRange(int16_t tableHdl, const void* rangeLower, const void* rangeUpper,
                           int32_t bufferSize, int16_t fieldCountStart, int16_t fieldCountEnd);
  int16_t QvlTableSetWordFilter(int16_t tableHdl, const char16_t* fulltextIndexName,
                                const char16_t* words, int16_t mode);
  int32_t QvlTableGotoMark(int16_t tableHdl, int32_t delta, bool restart);
  int32_t QvlTableSetSequenceNo(int16_t tableHdl, int32_t sequenceNo);
  int16_t QvlTableGetFieldSpec(int16_t tableHdl, int16_t index, TQvlFieldSpec* fieldSpec);
  int16_t QvlTableSetSQLFilter(int16_t tableHdl, const char16_t* sqlFilter, int16_t mode,
                               bool background);
  int16_t QvlTableSetSortOrder(int16_t tableHdl, const char16_t* sortOrder);
  int16_t QvlTableDeleteMarkedRecs(int16_t tableHdl, TQvlProgressFunc prog, bool doTrans);
  int16_t QvlTableGetLinkInfo1(int16_t tableHdl, int16_t fieldNo, int32_t recordId,
                               char16_t* linkInfo, int16_t maxLen);
  int16_t QvlTableCheckReplacement(int16_t tableHdl, const char16_t* replacement);
  int32_t QvlTableReplace(int16_t tableHdl, const char16_t* selection, const char16_t* replacement,
                          TQvlProgressFunc prog, bool doTrans);
  int32_t QvlTableFindLinkedRecordId(int16_t tableHdl, int16_t fieldNo, const char16_t* idInfo,
                                     int16_t* matchKind);
  // The record size is asked first (request 3085); the buffer holds a record of that size.
  int32_t QvlTableLocateRec2(int16_t tableHdl, const char16_t* indexName, const void* recordBuffer,
                             int16_t indexItemCount, bool* exactMatch);
  int16_t QvlTableLocateRec3(int16_t tableHdl, const char16_t* searchCondition, int16_t mode);
  int16_t QvlTableGetRltnName(int16_t tableHdl, char16_t* rltnName, int16_t maxLen, bool fullName);
  int16_t QvlTableIsMarked(int16_t tableHdl, int32_t recNo);
  int16_t QvlTableGetFieldNo(int16_t tableHdl, const char16_t* name);
  int16_t QvlTableLink(int16_t tableHdl, int16_t masterTableHdl, int32_t recNo,
                       const char16_t* staticLink, const char16_t* sortBy);
  int16_t QvlTableGetUsage(int16_t tableHdl, TQvlTableUsageRecord* tableUsage);
  int32_t QvlTableMarkFullText(int16_t tableHdl, const TQvlFullTextSearch* search, bool andMarks,
                               TQvlProgressFunc progress);
  int16_t QvlTableLock(int16_t tableHdl, int16_t lockType, int16_t timeOut);
  int16_t QvlTableUnlock(int16_t tableHdl, int16_t lockType);
  int16_t QvlTableSetAccess(int16_t tableHdl, const char16_t* name, bool switchMarks);
  int16_t QvlTableGetFieldName(int16_t tableHdl, int16_t fieldNo, char16_t* name, int16_t maxLen);
  int32_t QvlTableLocateRec1(int16_t tableHdl, const char16_t* indexName, const char16_t* indexStr,
                             int16_t indexItemCount, int16_t* exactMatch);
  int16_t QvlTableClone(int16_t tableHdl);
  int32_t QvlTableMark(int16_t tableHdl, const char16_t* expression, int16_t mode);
  int16_t QvlTableAppendWithIDInfo(int16_t tableHdl, const char16_t* idInfo);
  // The request carries at most 65519 bytes of text: a longer value is refused with -25
  // rather than sent empty.
  int16_t QvlTableSetWideBlob(int16_t tableHdl, int16_t fieldNo, const char16_t* wideBlob,
                              int32_t len);
  // The blob's size (or a code); at most maxLen bytes of it into buffer.
  int32_t QvlTableGetWideBlob(int16_t tableHdl, int16_t fieldNo, void* buffer, int32_t maxLen);
  int16_t QvlTableGetMaxStrLen(int16_t tableHdl, uint16_t field);
  int32_t QvlTableGotoAutoNo(int16_t tableHdl, int32_t autoNo);
  int16_t QvlTableGetBaseField(int16_t tableHdl, int16_t fieldNo, char16_t* tableName,
                               int16_t tableNameMaxLen, char16_t* columnName,
                               int16_t columnNameMaxLen);
  int16_t QvlTableGetIdInfo(int16_t tableHdl, char16_t* idInfo, int16_t maxLen);
  // The request carries the record number in 16 bits: a larger one is refused with -107
  // rather than linking another record.
  int16_t QvlTableCreateLinkedTable(int16_t tableHdl, int16_t rltnHdl, int32_t recNo,
                                    const char16_t* staticLink, const char16_t* sortBy);
  int16_t QvlTableTokenize(int16_t tableHdl, const uint8_t* tokens, int32_t tokenLen,
                           const char16_t* source, int32_t size);
  int16_t QvlTableSortMarkedRecs(int16_t tableHdl, const char16_t* indexDesc);
  int16_t QvlTableCompareBookmarks(int16_t tableHdl, const char16_t* indexName, int32_t bookmark1,
                                   int32_t bookmark2);
  int16_t QvlTableChangeRelEntry(int16_t tableHdl, int32_t primAutoNo, int32_t oldAutoNo,
                                 int32_t newAutoNo);
  // The record size is asked first (request 3085); recordBuf holds a record of that size.
  int16_t QvlTableCreateRelTable(int16_t tableHdl, const void* recordBuf,
                                 const char16_t* fieldName);
  int32_t QvlTableExportToQvl(int16_t tableHdl, const char16_t* pathName,
                              const int16_t* targetColumns, int32_t columnCount,
                              const char16_t* condition, TQvlProgressFunc progFun);

  // Requests without a flat routine of their own. Lists travel as an Int32 count and LP data
  // of that many elements (16-bit column numbers, 32-bit record numbers), like request 3043.
  int16_t QvlTableGetAccessIndex(int16_t tableHdl);
  int16_t QvlTableRecalc(int16_t tableHdl);
  int16_t QvlTableToggleMark(int16_t tableHdl);
  int32_t QvlTableMarkDoubles(int16_t tableHdl);
  // Moves the source table's records (those of selection) into this table, the source's
  // columns sourceColumns[i] into this table's column i + 1.
  int16_t QvlTableBatchMove(int16_t tableHdl, int16_t sourceTableHdl, const char16_t* selection,
                            const int16_t* sourceColumns, int32_t columnCount, int16_t mode,
                            bool transaction);
  // Replaces the table's marks by the markCount record numbers of marks.
  int16_t QvlTableSetMarks(int16_t tableHdl, const int32_t* marks, int32_t markCount);
  // The number of marks (or a code); at most maxMarks of their record numbers into marks.
  int32_t QvlTableGetMarks(int16_t tableHdl, int32_t* marks, int32_t maxMarks);

  // ---- statements ----
  int16_t QvlStmtSetSqlText(int16_t stmtHdl, const char16_t* sqlText);
  int16_t QvlStmtAddParam(int16_t stmtHdl, const char16_t* paramName, int16_t paramType,
                          int16_t paramSpec);
  int16_t QvlStmtSetParam(int16_t stmtHdl, const char16_t* paramName, const char16_t* paramValue,
                          int32_t paramSize);
  int16_t QvlStmtClearParams(int16_t stmtHdl);
  int16_t QvlStmtPrepare(int16_t stmtHdl, int16_t cursorType);
  int32_t QvlStmtExecute(int16_t stmtHdl);
  int16_t QvlStmtCreateResultTableHdl(int16_t stmtHdl);
  int16_t QvlStmtGetErrorPos(int16_t stmtHdl, int32_t* row, int32_t* col);
  int16_t QvlStmtUnprepare(int16_t stmtHdl);
  int16_t QvlStmtIsPrepared(int16_t stmtHdl);
  int16_t QvlStmtSetCompat(int16_t stmtHdl, int16_t compat);
  int16_t QvlStmtDelete(int16_t stmtHdl);

private:
  using TFields = std::function<void(TQvlFormatter&)>;
  using TReply = std::function<int32_t(TQvlFormatter&)>;
  using TProgress = std::function<void(int32_t achieved, int32_t total)>;

  // One request cycle: writes the header and fields, sends, receives the result (handing
  // progress reports to progress, or skipping them) and reads the reply's fields. replyRoom
  // is the largest reply the request allows beyond its header (-1: the stream's capacity).
  // Answers what reply answers, or -106/-108.
  int32_t Call(int16_t requestNo, const TFields& fields, const TReply& reply,
               int32_t replyRoom = -1, const TProgress& progress = {});
  // A request of fields answered by r16 alone.
  int16_t Call16(int16_t requestNo, const TFields& fields = {});
  // Sends the message and receives one reply: 0 the result, 1 a progress report, or a code.
  int32_t SendAndReceive(int32_t replyRoom, bool send);
  int32_t ReceiveReply(int32_t replyRoom);
  // One more message of a reply, without a header, into at most size bytes: its count, or
  // -106/-108.
  int32_t ReceiveRaw(void* data, int32_t size);
  int32_t TransportFailure(const std::exception& e, int32_t code);
  void WriteSession(TQvlFormatter& f) const { f.WriteInt16(FRemoteSessHdl); }
  // Server administration request: its reply fields read by reply, or the texts raised.
  void Admin(int16_t requestNo, const TFields& fields, const TReply& reply,
             const char* transportText, const char* negativeText);

  std::string FLocation;
  int16_t FLocalSessHdl = 0;
  int16_t FRemoteSessHdl = 0;
  std::unique_ptr<TQvlPipeChannel> FConn;
  std::unique_ptr<ThvMemoryStream> FStream;
  std::unique_ptr<TQvlFormatter> FFormatter;
  int16_t FLastRequestNo = 0;
  int32_t FCountRequests = 0;
  int32_t FServerTimeout = TQvlClientNamedPipe::DefaultReadTimeOut;
  std::string FLastTransportError;
};
