// The numbers of the requests a remote session sends to the database server, by subject:
// 1 to 11 the server and the connection, 1000 to 1057 sessions and databases, 2000 to 2033
// relations, 3000 to 3119 tables, 3500 to 3505 blob transfers, 4000 to 4011 statements.
// The fields of each request and its reply are written and read by the remote session's
// method of the same name (QvlRequests.cpp, QvlRemoteSession.cpp).
#pragma once

#include <cstdint>

namespace QvlRequest {
// The server and the connection.
constexpr int16_t CreateSession = 1;
// These numbers are what identifies a request to the server, so both ends must hold the same
// values. Renaming a constant leaves the exchange as it is, while changing a number on one side
// alone makes the other take it for a different request or for none.
constexpr int16_t GetVersion = 2;
constexpr int16_t GetErrorMsg = 3;
// From here to 11 each getter has an even number and its setter the next one, as with 4 and 5. The
// later blocks don't keep to this, so never work out a setter's number from its getter.
constexpr int16_t GetHomeDirectory = 4;
constexpr int16_t SetHomeDirectory = 5;
constexpr int16_t GetLogLevel = 6;
constexpr int16_t SetLogLevel = 7;
constexpr int16_t GetThreadCount = 8;
constexpr int16_t SetThreadCount = 9;
constexpr int16_t GetDatabaseNames = 10;
constexpr int16_t SetDatabaseNames = 11;

// Sessions and databases.
constexpr int16_t SessCreateDatabase = 1000;
constexpr int16_t SessOpenDb = 1001;
constexpr int16_t SessCloseDb = 1002;
constexpr int16_t SessDelete = 1003;
constexpr int16_t SessIsSingleFile = 1004;
// 1005 is skipped, and so are other numbers further down, such as 1014 and 1034 to 1038. Each
// value is therefore written out: counting up by one from 1004 would give this request 1005 and
// shift those after it.
constexpr int16_t SessGetTableNames = 1006;
constexpr int16_t SessGetRltnHdl = 1007;
constexpr int16_t SessSetPrimaryRltn = 1008;
constexpr int16_t SessGetLastError = 1009;
constexpr int16_t SessGetLastErrorPos = 1010;
constexpr int16_t SessOpenTable = 1011;
constexpr int16_t SessRenameTable = 1012;
constexpr int16_t SessSetSystemSettings = 1013;
constexpr int16_t SessBeginTransaction = 1015;
constexpr int16_t SessCancelTransaction = 1016;
constexpr int16_t SessEndTransaction = 1017;
constexpr int16_t SessAddTable = 1018;
constexpr int16_t SessCheckStaticLink = 1019;
constexpr int16_t SessCloseUnneededTables = 1020;
constexpr int16_t SessDeleteTable = 1021;
constexpr int16_t SessExistsTable = 1022;
constexpr int16_t SessCheckTable = 1023;
constexpr int16_t SessCompressDatabase = 1024;
constexpr int16_t SessDeleteDatabase = 1025;
constexpr int16_t SessGetDbInfo = 1026;
constexpr int16_t SessGetStaticLinks = 1027;
constexpr int16_t SessRemoveTable = 1028;
constexpr int16_t SessCopyStructure = 1029;
constexpr int16_t SessTokenizeSelection = 1030;
constexpr int16_t SessCreateTable = 1031;
// This request and the next carry no Sess prefix, yet their numbers lie in the session block. The
// same holds for EnableBreak and SetProjectDir, so go by the number, not the prefix, to tell the
// block.
constexpr int16_t CheckIndexDescription = 1032;
constexpr int16_t IndexGetInfo = 1033;
constexpr int16_t SessSetNetParams = 1039;
constexpr int16_t SessFindRltnHdl = 1040;
constexpr int16_t SessSetSettings = 1041;
// Statements begin in this block, because no statement exists yet to address; the requests on an
// existing one start at 4000, StmtDelete among them.
constexpr int16_t SessCreateStatement = 1042;
constexpr int16_t SessTokenize = 1050;
constexpr int16_t EnableBreak = 1054;
constexpr int16_t SessGetDefaultNetParams = 1055;
constexpr int16_t SetProjectDir = 1056;
// This is the highest number of the block. The ranges at the top of the file end on it, so a
// request added above it needs that text changed too.
constexpr int16_t SessBackupDatabase = 1057;

// Relations.
constexpr int16_t RltnGetName = 2000;
constexpr int16_t RltnGetParentRltn = 2001;
constexpr int16_t RltnRestructure = 2004;
constexpr int16_t RltnGetCheckCount = 2005;
constexpr int16_t RltnGetCheckSpec = 2006;
constexpr int16_t RltnGetFullTextIndexCount = 2007;
// Here and in RltnDeleteFulltextIndex the spelling is Fulltext, with a small t, while the other
// names have FullText. C++ tells the two apart, so copy the name exactly.
constexpr int16_t RltnGetFulltextIndexSpec = 2008;
constexpr int16_t RltnGetIndexNames = 2009;
constexpr int16_t RltnFullTextIndexGetIndexNames = 2010;
constexpr int16_t RltnGetIndexDesc = 2011;
constexpr int16_t RltnCreateIndex = 2012;
constexpr int16_t RltnDeleteIndex = 2013;
constexpr int16_t RltnGetTableInfo = 2015;
constexpr int16_t RltnDeleteFulltextIndex = 2016;
constexpr int16_t RltnGetIntegrityRuleCount = 2017;
constexpr int16_t RltnGetIntegrityRuleSpec = 2018;
constexpr int16_t RltnGetMasterLink = 2019;
constexpr int16_t RltnRefreshIndex = 2020;
constexpr int16_t RltnIsAdlRltn = 2021;
constexpr int16_t RltnCreateFullTextIndex = 2022;
// A second form needs a number of its own, since the server sees only the number and cannot choose
// between C++ overloads.
constexpr int16_t RltnCreateFullTextIndex2 = 2023;
constexpr int16_t RltnRefreshFullTextIndex = 2024;
constexpr int16_t RltnRecordCount = 2025;
constexpr int16_t RltnFullTextIndexGetRelationNames = 2026;
constexpr int16_t RltnGetInfo = 2027;
constexpr int16_t RltnClose = 2028;
constexpr int16_t RltnGetRelationTableName = 2030;
constexpr int16_t RltnActivateEditLocks = 2033;

// Tables (the generic ones carry only the table and answer one number).
constexpr int16_t TableCreate = 3000;
constexpr int16_t TableDelete = 3001;
// Append, confirm and cancel are 3002 to 3004, and the edit requests repeat that order four
// higher, at 3006 to 3008. TableDeleteRecord sits between the two groups and has no confirm or
// cancel request.
constexpr int16_t TableAppend = 3002;
constexpr int16_t TableAppendConfirm = 3003;
constexpr int16_t TableAppendCancel = 3004;
constexpr int16_t TableDeleteRecord = 3005;
constexpr int16_t TableEdit = 3006;
constexpr int16_t TableEditConfirm = 3007;
constexpr int16_t TableEditCancel = 3008;
constexpr int16_t TableFindLinkedRecordId = 3009;
constexpr int16_t TableGetAccess = 3010;
constexpr int16_t TableGetAccessIndex = 3011;
constexpr int16_t TableGetNumFields = 3014;
constexpr int16_t TableGetRowCount = 3015;
constexpr int16_t TableFirst = 3019;
constexpr int16_t TableLast = 3020;
constexpr int16_t TableMoveBy = 3021;
constexpr int16_t TableGetRecNo = 3022;
constexpr int16_t TableMark = 3023;
constexpr int16_t TableSetRecNo = 3024;
constexpr int16_t TableGetFieldSpec = 3025;
constexpr int16_t TableAppendWithIDInfo = 3027;
constexpr int16_t TableAppendLinked = 3028;
constexpr int16_t TableBatchMove = 3029;
constexpr int16_t TableRecalc = 3030;
constexpr int16_t TableClearRange = 3031;
constexpr int16_t TableClone = 3032;
constexpr int16_t TableCompareBookmarks = 3033;
constexpr int16_t TableSetMarks = 3034;
constexpr int16_t TableSetRange = 3035;
constexpr int16_t TableSetWideBlob = 3036;
constexpr int16_t TableSetWordFilter = 3037;
constexpr int16_t TableGetMarks = 3038;
constexpr int16_t TableGetMaxStrLen = 3039;
constexpr int16_t TableLock = 3040;
constexpr int16_t TableGotoAutoNo = 3041;
constexpr int16_t TableGotoMark = 3042;
constexpr int16_t TableExportToQvl = 3043;
constexpr int16_t TableGetFieldName = 3045;
constexpr int16_t TableGetBaseField = 3046;
constexpr int16_t TableDeleteMarkedRecs = 3049;
constexpr int16_t TableSetAccess = 3050;
constexpr int16_t TableGetWideBlob = 3051;
constexpr int16_t TableGetRltnHdl = 3052;
constexpr int16_t TableGetIdInfo = 3053;
constexpr int16_t TableGetAutoNo = 3054;
constexpr int16_t TableCheckReplacement = 3055;
constexpr int16_t TableReplace = 3056;
constexpr int16_t TableGetNumMarks = 3057;
constexpr int16_t TableLocateRec1 = 3058;
// The third of these requests is TableLocateRec3 at 3118, not 3060, which belongs to
// TableGetUsage. Adding the suffix to a base number would thus send the wrong request.
constexpr int16_t TableLocateRec2 = 3059;
constexpr int16_t TableGetUsage = 3060;
constexpr int16_t TableToggleMark = 3061;
constexpr int16_t TableUnlock = 3062;
constexpr int16_t TableUnmark = 3063;
constexpr int16_t TableGetRltnName = 3064;
constexpr int16_t TableIsMarked = 3065;
constexpr int16_t TableGetFieldNo = 3066;
constexpr int16_t TableCreateRelTable = 3067;
constexpr int16_t TableCreateLinkedTable = 3068;
constexpr int16_t TableTokenize = 3069;
constexpr int16_t TableChangeRelEntry = 3070;
constexpr int16_t TableMarkDoubles = 3071;
constexpr int16_t TableMarkFullText = 3072;
constexpr int16_t TableLink = 3073;
constexpr int16_t TableSetNextRecordId = 3074;
constexpr int16_t TableAppendDuplicate = 3075;
constexpr int16_t TableGetRecordSize = 3085;
constexpr int16_t TableGetRecord = 3086;
// The setter is two above TableGetRecord, as 3087 is not assigned here.
constexpr int16_t TableSetRecord = 3088;
constexpr int16_t TableEmpty = 3089;
constexpr int16_t TableGetEnumValue = 3090;
constexpr int16_t TableCanModify = 3093;
constexpr int16_t TableGetDataType = 3094;
// Its getter, TableGetAutoNo, is far away at 3054.
constexpr int16_t TableSetAutoNo = 3096;
constexpr int16_t TableIsSequenced = 3098;
constexpr int16_t TableActivateFilter = 3100;
constexpr int16_t TableSetIndex = 3108;
constexpr int16_t TableSetSQLFilter = 3109;
constexpr int16_t TableGetSequenceNo = 3110;
constexpr int16_t TableSetSequenceNo = 3111;
constexpr int16_t TableSortMarkedRecs = 3112;
constexpr int16_t TableGetRltnVersion = 3115;
constexpr int16_t TableGetLinkInfo1 = 3116;
constexpr int16_t TableRefresh = 3117;
constexpr int16_t TableLocateRec3 = 3118;
constexpr int16_t TableSetSortOrder = 3119;
constexpr int16_t TableInitGetBlob = 3500;
// With QvlBlobDownloadChunk at 4096, a blob of 10000 bytes comes in three pieces: 4096, 4096 and
// 1808 bytes.
constexpr int16_t TablePerformGetBlob = 3501;
constexpr int16_t TableEndGetBlob = 3502;
constexpr int16_t TableInitSetBlob = 3503;
// Uploads have their own three numbers, 3503 to 3505, and a larger chunk size than downloads, so
// the piece count of one direction says nothing about the other.
constexpr int16_t TableSetBlobChunk = 3504;
constexpr int16_t TableDoneSetBlob = 3505;

// Statements.
constexpr int16_t StmtGetErrorPos = 4000;
constexpr int16_t StmtIsPrepared = 4001;
constexpr int16_t StmtSetCompat = 4002;
constexpr int16_t StmtUnprepare = 4003;
constexpr int16_t StmtSetSqlText = 4004;
constexpr int16_t StmtAddParam = 4005;
constexpr int16_t StmtSetParam = 4006;
// The numbers don't follow the order of use: StmtUnprepare is 4003, below this one, and
// StmtClearParams is 4011, apart from the other parameter requests.
constexpr int16_t StmtPrepare = 4007;
constexpr int16_t StmtExecute = 4008;
constexpr int16_t StmtCreateResultTableHdl = 4009;
constexpr int16_t StmtDelete = 4010;
constexpr int16_t StmtClearParams = 4011;
} // namespace QvlRequest

// Blob transfers move their bytes in chunks of these sizes.
constexpr int32_t QvlBlobDownloadChunk = 4096;
// At 32768 this is one more than an int16_t can hold, so it needs the wider type, unlike the
// request numbers. A blob of 100000 bytes goes up as three full chunks, 98304 bytes, and a last
// one of 1696.
constexpr int32_t QvlBlobUploadChunk = 32768;
