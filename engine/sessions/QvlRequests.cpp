// The remote session's requests: the fields each request writes after its header and the
// fields read from its reply. S is the server's session handle, T/St the low byte of a
// table or statement handle, R the relation handle in the server's form, Rl its low byte,
// Rc the relation handle as the client holds it (see QvlRemoteSession.h).
#include "QvlRequests.h"
#include "AnsiCodePage.h"
#include "QvlRemoteSession.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
using F = TQvlFormatter;

// A caller's text (none reads as empty).
std::u16string_view Z(const char16_t* text) {
  // The result is a view, not a copy, so the caller's text must stay in place until the request
  // has been written. The length is found by scanning for the zero, which means a non-null text
  // has to be zero-terminated; fixed arrays that may lack one go through Fixed instead.
  return text ? std::u16string_view(text) : u"";
}

// The text of a fixed array of n units, up to its first zero.
std::u16string_view Fixed(const char16_t* units, size_t n) {
  // When no zero is found, std::find returns units + n and the view covers the whole array, so a
  // completely filled array is sent in full and nothing beyond it is read. With n = 41 and a zero
  // at index 5 the view has 5 units; with no zero it has 41.
  return {units, static_cast<size_t>(std::find(units, units + n, u'\0') - units)};
}

// The database part of a location: the text before its first "@".
std::u16string_view DatabasePart(const char16_t* location) {
  // Null becomes an empty text here, so the search below also works for a caller that passes no
  // location.
  const std::u16string_view text = Z(location);
  // Without an "@", find gives npos and substr keeps the whole text. "sales@host" gives "sales",
  // "sales" stays "sales", and "@host" gives an empty name. A second "@" makes no difference,
  // since the search stops at the first.
  return text.substr(0, text.find(u'@'));
}

// Room for a reply that holds a text of maxLen units (or bytes) besides small fields.
int32_t RoomFor(int64_t units, int64_t unitSize = 2) {
  // 64 << 20 is 67,108,864 bytes, the largest value this function returns.
  constexpr int64_t Max = 64 << 20; // no request asks more; a wrong size asks no more
  // The sum is formed in 64 bits and clamped before the cast, so a huge length cannot wrap to a
  // negative int32. RoomFor(255) gives 64 + 510 = 574; RoomFor(500, 1) gives 564; a length of -100
  // gives 64 - 200 = -136, which is raised to 0.
  return static_cast<int32_t>(std::clamp<int64_t>(64 + units * unitSize, 0, Max));
}

// Widens the 16-bit result with its sign, so an error code stays negative in the int32 that Call
// works with. It is passed by name as the reply reader where a reply is nothing but r16.
int32_t ReadReplyInt16(F& f) {
  return f.ReadInt16();
}
// The r32 counterpart of ReadReplyInt16, for replies whose one field is a record number, a count
// or another value that may exceed 32767.
int32_t ReadReplyInt32(F& f) {
  return f.ReadInt32();
}

// The reply's fields after a result: none when the result is negative and the reply ends.
template <class Fn> int32_t Then(F& f, int32_t result, Fn fields) {
  // Both conditions are needed. A negative result with bytes left still has its fields read,
  // because the server may send an error code together with its data; a result of 0 or more runs
  // fields even on an empty remainder. When the fields are skipped, the caller's output arguments
  // keep what they held.
  if (result < 0 && f.Remaining() == 0) return result;
  fields();
  return result;
}

// A reply of r16 and then the fields that fields reads.
template <class Fn> auto With16(Fn fields) {
  // The capture is by value because fields is a parameter of With16 and would be gone by the time
  // Call runs the returned reader. Anything that fields itself captured by reference remains a
  // reference to the calling method's variables, so the reader must be used before that method
  // returns.
  return [=](F& f) {
    const int32_t r = f.ReadInt16();
    return Then(f, r, [&] { fields(f); });
  };
}

// A reply of r16 and an interface record as LP data, copied to out when it arrived whole.
template <class T> auto Record16(T* out) {
  // The record crosses the wire as the raw bytes of T, so T's field order, sizes and padding are
  // part of the protocol and cannot be changed on one side alone. It is read into a zeroed local
  // first, and out is assigned after the read has returned; a null out still has the data read and
  // then dropped.
  return With16([=](F& f) {
    T value{};
    f.ReadLPData(&value, sizeof value);
    if (out) *out = value;
  });
}

// The spec lists of a table's creation and restructuring.
void WriteSpecs(F& f, int16_t fieldCount, const TQvlFieldSpec* fields, int16_t keyCount,
                const TQvlKeySpec* keys, int16_t checkCount, const TQvlCheckSpec* checks,
                int16_t ruleCount, const TQvlIntegrityRuleSpec* rules) {
  // A null list or a negative count becomes 0 before anything is written. The counts are written
  // ahead of their lists, and the loops below use the same variables, so the number announced and
  // the number of entries that follow cannot differ.
  fieldCount = fields ? std::max<int16_t>(fieldCount, 0) : 0;
  keyCount = keys ? std::max<int16_t>(keyCount, 0) : 0;
  checkCount = checks ? std::max<int16_t>(checkCount, 0) : 0;
  ruleCount = rules ? std::max<int16_t>(ruleCount, 0) : 0;
  // The four lists go out in the order fields, keys, checks, rules. An empty list still writes its
  // count of 0, since the next list's count is found by position.
  f.WriteInt16(fieldCount);
  for (int i = 0; i < fieldCount; ++i) {
    const TQvlFieldSpec& s = fields[i];
    // QvlTableGetFieldSpec reads a field description back in this same order and with these same
    // widths, so a change here has a counterpart there.
    f.WriteInt16(s.No);
    // 41 is the size of the array including the place for a zero, whereas the reading side passes
    // 40, the number of characters without it. The same pairing holds for 256 with 255 and 2001
    // with 2000.
    f.WriteZTWideString(Fixed(s.Name, 41));
    f.WriteByte(s.Options);
    f.WriteZTWideString(Fixed(s.RangeOrFormula, 256));
    f.WriteZTWideString(Fixed(s.SelectOrLink, 2001));
    f.WriteInt16(s.FldType);
    f.WriteInt32(s.Param);
    f.WriteInt16(s.InternalPosition);
    f.WriteInt16(s.InternalSize);
  }
  f.WriteInt16(keyCount);
  for (int i = 0; i < keyCount; ++i) {
    // The primary key flag travels as a 16-bit 1 or 0 ahead of the two texts.
    f.WriteInt16(keys[i].IsPrimaryKey ? 1 : 0);
    f.WriteZTWideString(Fixed(keys[i].Name, 41));
    f.WriteZTWideString(Fixed(keys[i].Fields, 256));
  }
  f.WriteInt16(checkCount);
  for (int i = 0; i < checkCount; ++i) {
    f.WriteInt16(checks[i].ConstraintType);
    f.WriteZTWideString(Fixed(checks[i].Name, 41));
    f.WriteZTWideString(Fixed(checks[i].SearchCondition, 256));
  }
  f.WriteInt16(ruleCount);
  for (int i = 0; i < ruleCount; ++i) {
    // QvlRltnGetIntegrityRuleSpec reads a rule in this order: four texts, then the insert, update
    // and delete actions. The actions are plain 16-bit values, so swapping two of them would go
    // unnoticed by the format.
    const TQvlIntegrityRuleSpec& r = rules[i];
    f.WriteZTWideString(Fixed(r.Name, 41));
    f.WriteZTWideString(Fixed(r.MasterTable, 45));
    f.WriteZTWideString(Fixed(r.MasterIndexSpec, 256));
    f.WriteZTWideString(Fixed(r.IndexSpec, 256));
    f.WriteInt16(r.InsertAction);
    f.WriteInt16(r.UpdateAction);
    f.WriteInt16(r.DeleteAction);
  }
}

// r16 and an LP wide text of at most maxLen units into the caller's buffer.
auto TextReply(char16_t* buffer, int32_t maxLen) {
  // The buffer pointer and maxLen are captured by value, as this function has returned by the time
  // the reader runs. With a null buffer the text is left unread, which is possible because it is
  // the last field of the reply; readers with a field behind a text cannot skip it this way.
  return With16([=](F& f) {
    if (buffer) f.ReadLPWideStringWhole(buffer, maxLen);
  });
}
} // namespace

// ---- the server ----

int16_t TQvlRemoteSession::QvlGetVersion() {
  return Call16(QvlRequest::GetVersion);
}

int16_t TQvlRemoteSession::QvlGetErrorMsg(int16_t qvlError, char16_t* buffer, int16_t maxLen) {
  // This request has no session field; the error number is its first field. maxLen serves three
  // times: the server is told it, TextReply limits the copy with it, and RoomFor sizes the reply,
  // so 255 units ask for 574 bytes.
  return static_cast<int16_t>(Call(
      QvlRequest::GetErrorMsg,
      [&](F& f) {
        f.WriteInt16(qvlError);
        f.WriteInt16(maxLen);
      },
      TextReply(buffer, maxLen), RoomFor(maxLen)));
}

// ---- sessions and databases ----

int16_t TQvlRemoteSession::QvlSessOpenDb(int16_t, const char16_t* location,
                                         const char16_t* userName, const char16_t* password,
                                         int32_t, uint16_t flags) {
  // The session field comes from WriteSession and not from the method's handle argument, which is
  // left unnamed here and in the other session methods.
  return Call16(QvlRequest::SessOpenDb, [&](F& f) {
    WriteSession(f);
    // What follows the first "@" of the location stays on the client; for "sales@host" the server
    // is sent "sales".
    f.WriteZTWideString(DatabasePart(location));
    f.WriteZTWideString(Z(userName));
    f.WriteZTWideString(Z(password));
    f.WriteWord(flags);
  });
}

int16_t TQvlRemoteSession::QvlSessOpenTable(int16_t, const char16_t* tableName, const char16_t* key,
                                            uint16_t rights, bool withRelTables, bool force) {
  // The server's answer passes through LocalRelation before the caller sees it. Relation handles
  // that the caller hands back later go out through WireRelation or WireRelationLow, so returning
  // the raw answer here would break those calls.
  return LocalRelation(Call16(QvlRequest::SessOpenTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(tableName));
    f.WriteZTWideString(Z(key));
    f.WriteWord(rights);
    // The two flags are 16 bits wide here. Other requests send a flag as a byte, a word or a bool,
    // and since the fields follow one another without tags, the width belongs to the particular
    // request and should not be unified.
    f.WriteInt16(withRelTables ? 1 : 0);
    f.WriteInt16(force ? 1 : 0);
  }));
}

int16_t TQvlRemoteSession::QvlSessAddTable(int16_t, const char16_t* tablePath) {
  // The new table is reported as a relation, so the result needs the same conversion as that of
  // QvlSessOpenTable.
  return LocalRelation(Call16(QvlRequest::SessAddTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(tablePath));
  }));
}

// Defines a whole method that sends the session handle and hands back r16 unchanged. It suits
// requests without further fields and without a handle in the reply; a result that is a handle
// needs LocalRelation or LocalTable around the call, as in QvlSessCreateStatement.
#define QVL_SESSION_ONLY(Method, Request)                                                          \
  int16_t TQvlRemoteSession::Method(int16_t) {                                                     \
    return Call16(QvlRequest::Request, [&](F& f) { WriteSession(f); });                            \
  }
// The uses take no semicolon, because the macro expands to a complete method definition. The first
// argument must match a method that the class declares with a single int16_t parameter.
QVL_SESSION_ONLY(QvlSessCloseUnneededTables, SessCloseUnneededTables)
QVL_SESSION_ONLY(QvlSessCompressDatabase, SessCompressDatabase)
QVL_SESSION_ONLY(QvlSessBeginTransaction, SessBeginTransaction)
QVL_SESSION_ONLY(QvlSessCancelTransaction, SessCancelTransaction)
QVL_SESSION_ONLY(QvlSessEndTransaction, SessEndTransaction)
QVL_SESSION_ONLY(QvlSessCloseDb, SessCloseDb)
QVL_SESSION_ONLY(QvlSessDelete, SessDelete)
QVL_SESSION_ONLY(QvlSessIsSingleFile, SessIsSingleFile)
#undef QVL_SESSION_ONLY

int16_t TQvlRemoteSession::QvlSessCheckTable(int16_t, int16_t rltnHdl, TQvlProgressFunc) {
  // The relation as the client holds it; the server answers a table handle.
  return LocalTable(Call16(QvlRequest::SessCheckTable, [&](F& f) {
    // The session goes first and the relation second. The answer goes through LocalTable, so the
    // caller can use it with the table methods, which send it through WireTable.
    WriteSession(f);
    f.WriteInt16(rltnHdl);
  }));
}

int16_t TQvlRemoteSession::QvlSessBackupDatabase(int16_t, uint8_t dbType,
                                                 const char16_t* backupPath) {
  return Call16(QvlRequest::SessBackupDatabase, [&](F& f) {
    WriteSession(f);
    // dbType is a byte in the interface but takes 16 bits on the wire; writing it as a byte would
    // shift the path that follows.
    f.WriteInt16(dbType);
    f.WriteZTWideString(Z(backupPath));
  });
}

int16_t TQvlRemoteSession::QvlSessCreateDatabase(int16_t, uint8_t dbType, const char16_t* dbName,
                                                 uint8_t managementLevel, uint8_t securityLevel,
                                                 const char16_t* key) {
  // Each of the three byte arguments is widened to 16 bits. The database name is sent whole here,
  // while QvlSessOpenDb and QvlSessDeleteDatabase cut theirs at the "@".
  return Call16(QvlRequest::SessCreateDatabase, [&](F& f) {
    WriteSession(f);
    f.WriteInt16(dbType);
    f.WriteZTWideString(Z(dbName));
    f.WriteInt16(managementLevel);
    f.WriteInt16(securityLevel);
    f.WriteZTWideString(Z(key));
  });
}

int16_t TQvlRemoteSession::QvlSessCreateStatement(int16_t) {
  // Statement handles share the conversion of table handles: LocalTable on the way in here,
  // WireTable on the way out in the statement methods at the end of the file.
  return LocalTable(Call16(QvlRequest::SessCreateStatement, [&](F& f) { WriteSession(f); }));
}

int16_t TQvlRemoteSession::QvlSessCreateTable(int16_t, const TQvlTableInfo* tableInfo,
                                              const char16_t* password, int16_t fieldCount,
                                              const TQvlFieldSpec* fieldSpecs, int16_t keyCount,
                                              const TQvlKeySpec* keySpecs, int16_t checkCount,
                                              const TQvlCheckSpec* checkSpecs, int16_t ruleCount,
                                              const TQvlIntegrityRuleSpec* ruleSpecs) {
  // A null tableInfo is replaced by a zeroed record, which sends empty texts and zero numbers in
  // the usual places. The copy lives in the method rather than in the lambda, so the reference the
  // lambda captures is valid for the whole call.
  const TQvlTableInfo info = tableInfo ? *tableInfo : TQvlTableInfo{};
  return Call16(QvlRequest::SessCreateTable, [&](F& f) {
    WriteSession(f);
    // File name and language are length-prefixed here and the encryption method takes 16 bits.
    // QvlRltnRestructure sends the same fields as zero-terminated texts and a single byte, so the
    // two cannot share one writer for this part.
    f.WriteLPWideString(Fixed(info.FileName, 256));
    f.WriteInt16(info.Level);
    f.WriteLPWideString(Fixed(info.Language, 41));
    f.WriteInt16(info.EncryptionMethod);
    f.WriteInt32(info.Capacity);
    f.WriteZTWideString(Z(password));
    // The counts and lists are passed as the caller gave them; WriteSpecs turns null lists and
    // negative counts into empty lists.
    WriteSpecs(f, fieldCount, fieldSpecs, keyCount, keySpecs, checkCount, checkSpecs, ruleCount,
               ruleSpecs);
  });
}

int16_t TQvlRemoteSession::QvlSessDeleteDatabase(int16_t, const char16_t* dbName,
                                                 const char16_t* key) {
  return Call16(QvlRequest::SessDeleteDatabase, [&](F& f) {
    WriteSession(f);
    // The name may be given as a full location, as for QvlSessOpenDb; the part from the "@" on is
    // cut off before sending.
    f.WriteZTWideString(DatabasePart(dbName));
    f.WriteZTWideString(Z(key));
  });
}

int16_t TQvlRemoteSession::QvlSessDeleteTable(int16_t, const char16_t* pathName,
                                              const char16_t* key) {
  return Call16(QvlRequest::SessDeleteTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(pathName));
    f.WriteZTWideString(Z(key));
  });
}

int16_t TQvlRemoteSession::QvlSessExistsTable(int16_t, const char16_t* tableName) {
  return Call16(QvlRequest::SessExistsTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(tableName));
  });
}

int16_t TQvlRemoteSession::QvlSessGetDbInfo(int16_t, TQvlDatabaseInfo* dbInfo) {
  // The whole TQvlDatabaseInfo arrives as one block. If the reply is an error with nothing behind
  // it, dbInfo is not touched, so the caller has to check the result before using the record.
  return static_cast<int16_t>(Call(
      QvlRequest::SessGetDbInfo, [&](F& f) { WriteSession(f); }, Record16(dbInfo)));
}

int16_t TQvlRemoteSession::QvlSessGetLastError(int16_t, int16_t* errCode, char16_t* errMsg,
                                               int16_t maxLen) {
  // The reply holds r16, then the error code, then the text. The method's own result is r16; the
  // code the caller is interested in comes back through errCode.
  return static_cast<int16_t>(Call(
      QvlRequest::SessGetLastError,
      [&](F& f) {
        WriteSession(f);
        f.WriteInt16(maxLen);
      },
      With16([&](F& f) {
        // The code is read even when errCode is null, because the text lies behind it and would
        // otherwise be read from the wrong place.
        const int16_t code = f.ReadInt16();
        if (errCode) *errCode = code;
        // The text is the last field, so it can stay unread when the caller wants the code alone.
        if (errMsg) f.ReadLPWideStringWhole(errMsg, maxLen);
      }),
      RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlSessGetLastErrorPos(int16_t, char16_t* errMsg, int16_t maxLen) {
  // The method's result is the reply's r16, and the text comes with it into errMsg, up to maxLen
  // units.
  return static_cast<int16_t>(Call(
      QvlRequest::SessGetLastErrorPos,
      [&](F& f) {
        WriteSession(f);
        f.WriteInt16(maxLen);
      },
      TextReply(errMsg, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlSessFindRltnHdl(int16_t, const char16_t* name) {
  // The name is looked up by the server; a relation it finds comes back in the server's form and
  // is converted by LocalRelation.
  return LocalRelation(Call16(QvlRequest::SessFindRltnHdl, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(name));
  }));
}

int32_t TQvlRemoteSession::QvlSessGetTableNames(int16_t, char16_t* tableNames, int32_t maxLen) {
  // Length and result are both 32 bits here, since a list of names can be longer than the 32767
  // units an int16_t can express. That is also why the reply reader is written out instead of
  // using TextReply, which starts with a 16-bit result.
  return Call(
      QvlRequest::SessGetTableNames,
      [&](F& f) {
        WriteSession(f);
        f.WriteInt32(maxLen);
      },
      [&](F& f) {
        const int32_t r = f.ReadInt32();
        // Then is called directly to apply the same rule as With16 to the 32-bit result: an error
        // without further bytes leaves tableNames as it was.
        return Then(f, r, [&] {
          if (tableNames) f.ReadLPWideStringWhole(tableNames, maxLen);
        });
      },
      RoomFor(maxLen));
}

int16_t TQvlRemoteSession::QvlSessRemoveTable(int16_t, const char16_t* tableName) {
  return Call16(QvlRequest::SessRemoveTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(tableName));
  });
}

int16_t TQvlRemoteSession::QvlSessRenameTable(int16_t, const char16_t* oldTableName,
                                              const char16_t* newTableName, const char16_t* key) {
  // The old name precedes the new one. Both are texts of the same form, so exchanging them would
  // still be a well-formed request with the opposite meaning.
  return Call16(QvlRequest::SessRenameTable, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(oldTableName));
    f.WriteZTWideString(Z(newTableName));
    f.WriteZTWideString(Z(key));
  });
}

int16_t TQvlRemoteSession::QvlSessSetSystemSettings(int16_t, int32_t indPageSize,
                                                    int32_t blobBlockSize) {
  return Call16(QvlRequest::SessSetSystemSettings, [&](F& f) {
    WriteSession(f);
    f.WriteInt32(indPageSize);
    f.WriteInt32(blobBlockSize);
  });
}

int16_t TQvlRemoteSession::QvlSessSetNetParams(int16_t, const TQvlNetParams* netParams) {
  // A null pointer is refused before anything happens: no request goes out and the session's
  // timeout stays as it is.
  if (!netParams) return QVL_ERR_EXCEPTION;
  const TQvlNetParams& p = *netParams;
  // The client's own timeout is set before the request is sent, and it is not put back if the
  // server answers with an error.
  SetServerTimeout(p.ServerTimeout);
  return Call16(QvlRequest::SessSetNetParams, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Fixed(p.NetDirs, 256));
    f.WriteZTWideString(Fixed(p.PrivateDir, 256));
    // The station number is unsigned in the record and signed in the formatter. The cast keeps the
    // bits, and QvlSessGetDefaultNetParams casts back, so 0xFFFFFFFF travels as -1 and returns as
    // 0xFFFFFFFF.
    f.WriteInt32(static_cast<int32_t>(p.StationNo));
    f.WriteZTWideString(Fixed(p.StationName, 41));
    f.WriteZTWideString(Fixed(p.ReadOnlyDirs, 256));
    f.WriteInt32(p.ServerTimeout);
  });
}

int16_t TQvlRemoteSession::QvlSessGetDefaultNetParams(int16_t, TQvlNetParams* netParams) {
  // The fields are read in the order in which QvlSessSetNetParams writes them, so the two methods
  // have to be changed together.
  return static_cast<int16_t>(Call(
      QvlRequest::SessGetDefaultNetParams, [&](F& f) { WriteSession(f); }, With16([&](F& f) {
        TQvlNetParams p{};
        // 255 is one less than the array's 256 units, which leaves the place for the terminating
        // zero; 40 for the 41-unit station name follows the same rule.
        f.ReadZTWideString(p.NetDirs, 255);
        f.ReadZTWideString(p.PrivateDir, 255);
        p.StationNo = static_cast<uint32_t>(f.ReadInt32());
        f.ReadZTWideString(p.StationName, 40);
        f.ReadZTWideString(p.ReadOnlyDirs, 255);
        p.ServerTimeout = f.ReadInt32();
        // The record is handed over after its last field has been read, so the caller is not given
        // a half-filled one by the reads above.
        if (netParams) *netParams = p;
      })));
}

int16_t TQvlRemoteSession::QvlSessSetSettings(int16_t, bool caseSensitive, bool caretSwitch,
                                              bool autoCreateIndexes, int32_t lockingTimeout) {
  // Three flags of 16 bits each and a 32-bit timeout make 10 bytes after the session field.
  return Call16(QvlRequest::SessSetSettings, [&](F& f) {
    WriteSession(f);
    f.WriteInt16(caseSensitive ? 1 : 0);
    f.WriteInt16(caretSwitch ? 1 : 0);
    f.WriteInt16(autoCreateIndexes ? 1 : 0);
    f.WriteInt32(lockingTimeout);
  });
}

namespace {
// Token bytes and a zero, never beyond the caller's size bytes.
auto TokenReply(uint8_t* tokens, int32_t size) {
  // The pointer and size are captured by value because the reader outlives this function's
  // parameters.
  return [=](F& f) {
    const int32_t r = f.ReadInt16();
    return Then(f, r, [&] {
      // size - 1 keeps one byte for the zero that ends the tokens: a buffer of 100 bytes takes at
      // most 99 token bytes. The test for size > 0 keeps that limit from becoming negative. If the
      // test fails, the tokens stay unread at the end of the reply.
      if (tokens && size > 0) f.ReadLPAnsiString(reinterpret_cast<char*>(tokens), size - 1);
    });
  };
}
} // namespace

int16_t TQvlRemoteSession::QvlSessTokenize(int16_t, int32_t contextClassId,
                                           const TQvlTableHdlList* tableHdls, int16_t tableHdlCount,
                                           uint8_t* tokens, const char16_t* source, int32_t size) {
  // Without a list the count is 0 whatever the caller said, so the loop below does not touch a
  // null pointer.
  const int16_t count = tableHdls ? std::max<int16_t>(tableHdlCount, 0) : 0;
  return static_cast<int16_t>(Call(
      QvlRequest::SessTokenize,
      [&](F& f) {
        WriteSession(f);
        // The class id is an int32_t in the interface but has 16 bits on the wire, so ids outside
        // that range lose their upper bits.
        f.WriteInt16(static_cast<int16_t>(contextClassId));
        // The list is announced twice, first as a number of handles and then as the byte length
        // that makes it LP data. Three handles give 3, then 6, then three 16-bit values. The count
        // is at most 32767, so count * 2 cannot overflow.
        f.WriteInt32(count);
        // The table handles as the client holds them, as LP data.
        f.WriteInt32(count * 2);
        for (int i = 0; i < count; ++i)
          f.WriteInt16(tableHdls[i]);
        f.WriteLPWideString(Z(source));
        f.WriteInt32(size);
      },
      TokenReply(tokens, size), RoomFor(size, 1)));
}

int16_t TQvlRemoteSession::QvlSessTokenizeSelection(int16_t, const TQvlTableHdlList* tableHdls,
                                                    int16_t tableHdlCount, int32_t contextClassId,
                                                    uint8_t* tokens, const char16_t* source,
                                                    int32_t bufferSize) {
  // The same rule as in QvlSessTokenize: null or negative means an empty list.
  const int16_t count = tableHdls ? std::max<int16_t>(tableHdlCount, 0) : 0;
  return static_cast<int16_t>(Call(
      QvlRequest::SessTokenizeSelection,
      [&](F& f) {
        // Although the arguments resemble those of QvlSessTokenize, the layout differs in four
        // ways: the handles are converted with WireTable, they have no byte length before them,
        // the class id follows them instead of preceding them, and the source is zero-terminated
        // rather than length-prefixed. Code for one request does not fit the other.
        WriteSession(f);
        f.WriteInt32(count);
        for (int i = 0; i < count; ++i)
          f.WriteInt16(WireTable(tableHdls[i]));
        f.WriteInt16(static_cast<int16_t>(contextClassId));
        f.WriteZTWideString(Z(source));
        f.WriteInt32(bufferSize);
      },
      TokenReply(tokens, bufferSize), RoomFor(bufferSize, 1)));
}

int16_t TQvlRemoteSession::QvlSessGetRltnHdl(int16_t, int16_t index) {
  // The index selects a relation of the session, and the answer is a relation handle, so it is
  // converted like that of QvlSessFindRltnHdl.
  return LocalRelation(Call16(QvlRequest::SessGetRltnHdl, [&](F& f) {
    WriteSession(f);
    f.WriteInt16(index);
  }));
}

int16_t TQvlRemoteSession::QvlSessSetPrimaryRltn(int16_t, int16_t rltnHdl) {
  return Call16(QvlRequest::SessSetPrimaryRltn, [&](F& f) {
    WriteSession(f);
    // The caller's handle is turned back into the server's form here; sending it as held would
    // name the wrong relation whenever the two forms differ.
    f.WriteInt16(WireRelation(rltnHdl));
  });
}

int16_t TQvlRemoteSession::QvlSessCheckStaticLink(int16_t, const char16_t* source) {
  return Call16(QvlRequest::SessCheckStaticLink, [&](F& f) {
    WriteSession(f);
    // The source text is length-prefixed here, unlike the zero-terminated names in most of the
    // session requests around it.
    f.WriteLPWideString(Z(source));
  });
}

int16_t TQvlRemoteSession::QvlSessGetStaticLinks(int16_t, char16_t* links, int16_t maxLen) {
  // maxLen is not part of this request. It limits the copy into links and sizes the reply on the
  // client's side, so the server answers without knowing how much the caller can take.
  return static_cast<int16_t>(Call(
      QvlRequest::SessGetStaticLinks, [&](F& f) { WriteSession(f); }, TextReply(links, maxLen),
      RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlSessCopyStructure(int16_t, const char16_t* oldName,
                                                const char16_t* newName, const char16_t* key) {
  return Call16(QvlRequest::SessCopyStructure, [&](F& f) {
    WriteSession(f);
    f.WriteZTWideString(Z(oldName));
    f.WriteZTWideString(Z(newName));
    f.WriteZTWideString(Z(key));
  });
}

int16_t TQvlRemoteSession::QvlCheckIndexDescription(int16_t rltnHdl, const char16_t* source) {
  // From here on, requests about a relation start with the relation handle and carry no session
  // field.
  return Call16(QvlRequest::CheckIndexDescription, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    f.WriteZTWideString(Z(source));
  });
}

int16_t TQvlRemoteSession::QvlIndexGetInfo(int16_t rltnHdl, const char16_t* indexName,
                                           TQvlIndexInfoBlock* info) {
  // The block is sent field by field and not as a raw record, so TQvlIndexInfoBlock may be laid
  // out differently in memory without affecting the wire, as long as the reads keep their order
  // and widths.
  return static_cast<int16_t>(Call(
      QvlRequest::IndexGetInfo,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteZTWideString(Z(indexName));
      },
      With16([&](F& f) {
        TQvlIndexInfoBlock block{};
        // The limit is 44 characters here, not the 40 used for names elsewhere.
        f.ReadZTWideString(block.Name, 44);
        block.KeySize = f.ReadWord();
        block.Order = f.ReadWord();
        block.Height = f.ReadWord();
        // This is the one 64-bit field of the reply, between 16-bit words and a 32-bit page size;
        // reading it in a smaller width would misplace PageSize.
        block.Cap = f.ReadInt64();
        block.PageSize = f.ReadInt32();
        if (info) *info = block;
      })));
}

int16_t TQvlRemoteSession::QvlEnableBreak(int16_t, bool enable) {
  return Call16(QvlRequest::EnableBreak, [&](F& f) {
    WriteSession(f);
    // The flag is written as a word, while most of the other session requests use WriteInt16 for
    // theirs.
    f.WriteWord(enable ? 1 : 0);
  });
}

int16_t TQvlRemoteSession::QvlSetProjectDir(int16_t, const char16_t* projectDir) {
  return Call16(QvlRequest::SetProjectDir, [&](F& f) {
    WriteSession(f);
    // The directory is converted to ANSI bytes and sent length-prefixed, unlike the wide texts of
    // the other requests. Characters that the ANSI code page lacks therefore cannot arrive as they
    // were.
    f.WriteLPAnsiString(WideToAnsi(Z(projectDir)));
  });
}

// ---- relations ----

int16_t TQvlRemoteSession::QvlRltnRestructure(int16_t rltnHdl, const TQvlTableInfo* tableInfo,
                                              const char16_t* newKey, int16_t fieldCount,
                                              const TQvlFieldSpec* fieldSpecs, int16_t keyCount,
                                              const TQvlKeySpec* keySpecs, int16_t checkCount,
                                              const TQvlCheckSpec* checkSpecs, int16_t ruleCount,
                                              const TQvlIntegrityRuleSpec* ruleSpecs,
                                              TQvlProgressFunc) {
  // As in QvlSessCreateTable, a null record becomes a zeroed one, so the request keeps its full
  // set of fields.
  const TQvlTableInfo info = tableInfo ? *tableInfo : TQvlTableInfo{};
  return Call16(QvlRequest::RltnRestructure, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    // Texts are zero-terminated and the encryption method is a byte in this request, in contrast
    // to QvlSessCreateTable. QvlRltnGetTableInfo reads the name, level, language, encryption
    // method and capacity in just this form.
    f.WriteZTWideString(Fixed(info.FileName, 256));
    f.WriteInt16(info.Level);
    f.WriteZTWideString(Fixed(info.Language, 41));
    f.WriteByte(info.EncryptionMethod);
    f.WriteInt32(info.Capacity);
    f.WriteZTWideString(Z(newKey));
    // The lists describe fields, keys, checks and rules in the same form as for a new table, hence
    // the shared writer.
    WriteSpecs(f, fieldCount, fieldSpecs, keyCount, keySpecs, checkCount, checkSpecs, ruleCount,
               ruleSpecs);
  });
}

int16_t TQvlRemoteSession::QvlRltnCreateFullTextIndex(int16_t rltnHdl,
                                                      TQvlFullTextDefinition* definition,
                                                      TQvlProgressFunc) {
  // The definition is both input and output, so there is nothing to send and nowhere to put the
  // answer without it; the call ends before a request is made.
  if (!definition) return QVL_ERR_EXCEPTION;
  const TQvlFullTextDefinition& d = *definition;
  return static_cast<int16_t>(Call(
      QvlRequest::RltnCreateFullTextIndex,
      [&](F& f) {
        // The definition goes out field by field but comes back as one raw block. A new member of
        // TQvlFullTextDefinition would change the reply's size at once, yet the request would stay
        // the same until it is written here as well.
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteZTWideString(Fixed(d.IndexTable, 45));
        f.WriteZTWideString(Fixed(d.Relation, 41));
        f.WriteZTWideString(Fixed(d.FieldList, 256));
        f.WriteZTWideString(Fixed(d.ExtendedCharSet, 256));
        f.WriteZTWideString(Fixed(d.ContraIndex, 256));
        f.WriteBool(d.ContraIndexIsAnsi);
        f.WriteZTWideString(Fixed(d.MaskField, 41));
        f.WriteInt32(d.MaxReference);
        f.WriteInt32(d.WorkStep);
        f.WriteBool(d.UseExistingIndexTable);
        f.WriteBool(d.IncludeNewWords);
        f.WriteBool(d.ScanHtml);
        f.WriteBool(d.ScanRTF);
        f.WriteBool(d.MinimalMode);
        f.WriteInt32(d.RecordsRead);
        f.WriteInt32(d.SizeOfIndexTable);
        f.WriteInt32(d.SizeOfRelTable);
      },
      With16([&](F& f) {
        // The copy starts with the caller's present values, so any part that the reply does not
        // fill keeps them. The caller's record is replaced after the read has finished.
        TQvlFullTextDefinition back = *definition;
        f.ReadLPData(&back, sizeof back);
        *definition = back;
      })));
}

int16_t TQvlRemoteSession::QvlRltnGetParentRltn(int16_t rltnHdl, char16_t* parentFields,
                                                char16_t* childFields, int16_t parentMaxLen,
                                                int16_t childMaxLen) {
  // The parent relation is the reply's result, hence LocalRelation; the two field lists come back
  // through the buffers. RoomFor gets the sum of both lengths, so 255 and 255 give 64 + 1020 =
  // 1084 bytes.
  return LocalRelation(Call(
      QvlRequest::RltnGetParentRltn,
      [&](F& f) {
        f.WriteInt16(WireRelationLow(rltnHdl));
        f.WriteInt16(parentMaxLen);
        f.WriteInt16(childMaxLen);
      },
      With16([&](F& f) {
        // Both texts have to be read in turn, even if the caller wants just one, because the
        // second is found behind the first. For a null buffer the text is read into this single
        // unit with a limit of 0, which leaves space for the terminating zero and nothing else.
        char16_t unused[1];
        f.ReadZTWideString(parentFields ? parentFields : unused, parentFields ? parentMaxLen : 0);
        f.ReadZTWideString(childFields ? childFields : unused, childFields ? childMaxLen : 0);
      }),
      RoomFor(parentMaxLen + childMaxLen)));
}

int16_t TQvlRemoteSession::QvlRltnGetMasterLink(int16_t rltnHdl, int16_t masterRltnHdl,
                                                char16_t* parentIndexDesc, char16_t* childIndexDesc,
                                                int16_t parentMaxLen, int16_t childMaxLen) {
  // The arguments and the reply resemble those of QvlRltnGetParentRltn, but both handles use the
  // full server form, the result is not a handle, and the texts are length-prefixed.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetMasterLink,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(WireRelation(masterRltnHdl));
        f.WriteInt16(parentMaxLen);
        f.WriteInt16(childMaxLen);
      },
      With16([&](F& f) {
        // Stands in for a null buffer, with a limit of 0 units, so that the child text is still
        // read from the right place when the parent text is not wanted.
        char16_t unused[1];
        f.ReadLPWideStringWhole(parentIndexDesc ? parentIndexDesc : unused,
                                parentIndexDesc ? parentMaxLen : 0);
        f.ReadLPWideStringWhole(childIndexDesc ? childIndexDesc : unused,
                                childIndexDesc ? childMaxLen : 0);
      }),
      RoomFor(parentMaxLen + childMaxLen)));
}

int16_t TQvlRemoteSession::QvlRltnActivateEditLocks(int16_t rltnHdl, bool value) {
  return Call16(QvlRequest::RltnActivateEditLocks, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    // The flag is a single byte in this request.
    f.WriteByte(value ? 1 : 0);
  });
}

int16_t TQvlRemoteSession::QvlRltnDeleteFulltextIndex(int16_t rltnHdl, const char16_t* indexName) {
  return Call16(QvlRequest::RltnDeleteFulltextIndex, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    f.WriteZTWideString(Z(indexName));
  });
}

// Defines a method that sends the relation handle alone and returns r16 as it is: a count, a state
// or an error code. A request that needs the low byte of the handle does not fit, which is why
// QvlRltnIsAdlRltn below is written out.
#define QVL_RELATION_ONLY(Method, Request)                                                         \
  int16_t TQvlRemoteSession::Method(int16_t rltnHdl) {                                             \
    return Call16(QvlRequest::Request, [&](F& f) { f.WriteInt16(WireRelation(rltnHdl)); });        \
  }
QVL_RELATION_ONLY(QvlRltnGetCheckCount, RltnGetCheckCount)
QVL_RELATION_ONLY(QvlRltnGetFullTextIndexCount, RltnGetFullTextIndexCount)
QVL_RELATION_ONLY(QvlRltnGetIntegrityRuleCount, RltnGetIntegrityRuleCount)
QVL_RELATION_ONLY(QvlRltnClose, RltnClose)
#undef QVL_RELATION_ONLY

int16_t TQvlRemoteSession::QvlRltnIsAdlRltn(int16_t rltnHdl) {
  // The handle goes out through WireRelationLow, not WireRelation. Which of the two a request
  // takes is fixed for each request, so the choice must be kept when code is copied from a
  // neighbouring method.
  return Call16(QvlRequest::RltnIsAdlRltn, [&](F& f) { f.WriteInt16(WireRelationLow(rltnHdl)); });
}

int16_t TQvlRemoteSession::QvlRltnGetInfo(int16_t rltnHdl, TQvlRltnInfo* info) {
  // The info record is read as raw bytes by Record16 and handed over whole; it stays as it was
  // when the server answers with a bare error.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetInfo, [&](F& f) { f.WriteInt16(WireRelation(rltnHdl)); }, Record16(info)));
}

int32_t TQvlRemoteSession::QvlRltnRecordCount(int16_t rltnHdl) {
  // The count is a 32-bit result, because a table can hold more than 32767 records. Errors come
  // through the same value as negative numbers.
  return Call(
      QvlRequest::RltnRecordCount, [&](F& f) { f.WriteInt16(WireRelation(rltnHdl)); },
      ReadReplyInt32);
}

int16_t TQvlRemoteSession::QvlRltnGetCheckSpec(int16_t rltnHdl, int16_t index,
                                               TQvlCheckSpec* checkSpec) {
  // The check is read as one raw record, although WriteSpecs sends checks field by field. The two
  // directions do not mirror each other here.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetCheckSpec,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(index);
      },
      Record16(checkSpec)));
}

int16_t TQvlRemoteSession::QvlRltnGetFulltextIndexSpec(int16_t rltnHdl, int16_t indexNo,
                                                       TQvlFullTextIndexSpec* spec) {
  // The four texts may hold 40 + 1023 + 1023 + 40 units; with 8 units to spare that is 2134, and
  // RoomFor makes 64 + 4268 = 4332 bytes of it.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetFulltextIndexSpec,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(indexNo);
      },
      With16([&](F& f) {
        // The record holds more than 4 KB of text, so it is built on the heap rather than on the
        // stack. The unique_ptr frees it when the reader ends, also if a read throws.
        auto s = std::make_unique<TQvlFullTextIndexSpec>();
        f.ReadZTWideString(s->Name, 40);
        f.ReadZTWideString(s->Fields, 1023);
        f.ReadZTWideString(s->Separators, 1023);
        f.ReadZTWideString(s->Dictionary, 40);
        if (spec) *spec = *s;
      }),
      RoomFor(40 + 1023 + 1023 + 40 + 8)));
}

int16_t TQvlRemoteSession::QvlRltnGetIntegrityRuleSpec(int16_t rltnHdl, int16_t index,
                                                       TQvlIntegrityRuleSpec* spec) {
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetIntegrityRuleSpec,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(index);
      },
      [&](F& f) {
        // This reader stops at any negative result, even with bytes remaining, whereas With16
        // would go on to read the fields in that case.
        const int32_t r = f.ReadInt16();
        if (r < 0) return r; // no further fields; the record stays as it was
        // Collected in a local and assigned at the end, in the order in which WriteSpecs writes a
        // rule.
        TQvlIntegrityRuleSpec s{};
        f.ReadZTWideString(s.Name, 40);
        f.ReadZTWideString(s.MasterTable, 44);
        f.ReadZTWideString(s.MasterIndexSpec, 255);
        f.ReadZTWideString(s.IndexSpec, 255);
        s.InsertAction = f.ReadInt16();
        s.UpdateAction = f.ReadInt16();
        s.DeleteAction = f.ReadInt16();
        if (spec) *spec = s;
        return r;
      }));
}

int16_t TQvlRemoteSession::QvlRltnGetRelationTableName(int16_t rltnHdl, const char16_t* fieldName,
                                                       char16_t* tableName, int16_t maxLen) {
  // The field name selects which linked table is meant; the server's answer is the table's name as
  // text, limited to maxLen units.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetRelationTableName,
      [&](F& f) {
        f.WriteInt16(WireRelationLow(rltnHdl));
        f.WriteZTWideString(Z(fieldName));
        f.WriteInt16(maxLen);
      },
      TextReply(tableName, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlRltnGetTableInfo(int16_t rltnHdl, TQvlTableInfo* tableInfo) {
  // The fields arrive one by one, matching the head of the QvlRltnRestructure request, so a
  // table's info can be read, altered and sent back.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetTableInfo, [&](F& f) { f.WriteInt16(WireRelationLow(rltnHdl)); },
      With16([&](F& f) {
        TQvlTableInfo info{};
        f.ReadZTWideString(info.FileName, 255);
        info.Level = f.ReadInt16();
        f.ReadZTWideString(info.Language, 40);
        // The encryption method is one byte here; the 32-bit capacity follows directly behind it.
        info.EncryptionMethod = f.ReadByte();
        info.Capacity = f.ReadInt32();
        if (tableInfo) *tableInfo = info;
      })));
}

int16_t TQvlRemoteSession::QvlRltnGetIndexNames(int16_t rltnHdl, char16_t* names, int16_t maxLen) {
  // The names come back as a single text in the caller's buffer, and r16 is returned beside it.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetIndexNames,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(maxLen);
      },
      TextReply(names, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlRltnGetIndexDesc(int16_t rltnHdl, const char16_t* name,
                                               char16_t* desc, int16_t maxLen, bool readable,
                                               bool includeLen) {
  // maxLen lies between the index name and the two flags, so it cannot be moved to the end as in
  // most other text requests.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetIndexDesc,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteZTWideString(Z(name));
        f.WriteInt16(maxLen);
        f.WriteInt16(readable ? 1 : 0);
        f.WriteInt16(includeLen ? 1 : 0);
      },
      TextReply(desc, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlRltnCreateIndex(int16_t rltnHdl, const char16_t* name,
                                              const char16_t* desc, bool mustBeUnique, int32_t,
                                              TQvlProgressFunc) {
  // The request has four fields. The 32-bit argument and the progress function are left unnamed
  // and do not take part, so no progress is reported during the call.
  return Call16(QvlRequest::RltnCreateIndex, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    f.WriteZTWideString(Z(name));
    f.WriteZTWideString(Z(desc));
    f.WriteInt16(mustBeUnique ? 1 : 0);
  });
}

int16_t TQvlRemoteSession::QvlRltnDeleteIndex(int16_t rltnHdl, const char16_t* name) {
  return Call16(QvlRequest::RltnDeleteIndex, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    f.WriteZTWideString(Z(name));
  });
}

int16_t TQvlRemoteSession::QvlRltnRefreshIndex(int16_t rltnHdl, const char16_t* indexName,
                                               TQvlProgressFunc) {
  return Call16(QvlRequest::RltnRefreshIndex, [&](F& f) {
    // Refreshing takes the low form of the handle, although creating and deleting an index take
    // the full form.
    f.WriteInt16(WireRelationLow(rltnHdl));
    f.WriteZTWideString(Z(indexName));
  });
}

int16_t TQvlRemoteSession::QvlRltnGetName(int16_t rltnHdl, char16_t* name, int16_t textLen,
                                          bool fullName) {
  // fullName is sent as a word after the length, the same form that QvlTableGetRltnName uses for a
  // table handle.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnGetName,
      [&](F& f) {
        f.WriteInt16(WireRelationLow(rltnHdl));
        f.WriteInt16(textLen);
        f.WriteWord(fullName ? 1 : 0);
      },
      TextReply(name, textLen), RoomFor(textLen)));
}

int16_t TQvlRemoteSession::QvlRltnCreateFullTextIndex2(
    int16_t rltnHdl, const char16_t* name, const char16_t* fields, const char16_t* dictionary,
    const char16_t* separators, TQvlProgressFunc2 progressFunc, void* progressParam) {
  // The reply is a bare r16. The last argument given to Call is a callback for progress, which the
  // other index requests do not pass.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnCreateFullTextIndex2,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteZTWideString(Z(name));
        f.WriteZTWideString(Z(fields));
        f.WriteZTWideString(Z(dictionary));
        f.WriteZTWideString(Z(separators));
      },
      ReadReplyInt16, -1,
      [&](int32_t achieved, int32_t total) {
        // The caller's function may be null, in which case progress is dropped. progressParam is
        // handed through unchanged and is not written into the request, so it can be any pointer
        // that means something to the caller. The function runs while the request is still under
        // way.
        if (progressFunc) progressFunc(achieved, total, progressParam);
      }));
}

int16_t TQvlRemoteSession::QvlRltnRefreshFullTextIndex(int16_t rltnHdl, const char16_t* indexName,
                                                       TQvlProgressFunc2 progressFunc,
                                                       void* progressParam) {
  // Progress is passed on in the same way as when the index is created.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnRefreshFullTextIndex,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteZTWideString(Z(indexName));
      },
      ReadReplyInt16, -1,
      [&](int32_t achieved, int32_t total) {
        if (progressFunc) progressFunc(achieved, total, progressParam);
      }));
}

int16_t TQvlRemoteSession::QvlRltnFullTextIndexGetIndexNames(int16_t rltnHdl, char16_t* names,
                                                             int16_t maxLen) {
  // Like QvlRltnGetIndexNames, but the request number selects the full-text indexes.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnFullTextIndexGetIndexNames,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(maxLen);
      },
      TextReply(names, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlRltnFullTextIndexGetRelationNames(int16_t rltnHdl, int16_t indexHdl,
                                                                char16_t* names, int16_t maxLen) {
  // Both the relation and the index handle are needed; the index handle is written as the caller
  // gave it, without a conversion.
  return static_cast<int16_t>(Call(
      QvlRequest::RltnFullTextIndexGetRelationNames,
      [&](F& f) {
        f.WriteInt16(WireRelation(rltnHdl));
        f.WriteInt16(indexHdl);
        f.WriteInt16(maxLen);
      },
      With16([&](F& f) {
        // The names are zero-terminated in this reply, so TextReply, which expects a length
        // prefix, cannot be used.
        if (names) f.ReadZTWideString(names, maxLen);
      }),
      RoomFor(maxLen)));
}

// ---- tables ----

int16_t TQvlRemoteSession::QvlGenericInt16(int16_t request, int16_t tableHdl) {
  // The caller chooses the request number, and the table handle is its one field. The methods for
  // simple table and statement requests are built on this; those whose answer is a handle still
  // have to convert the result themselves.
  return Call16(request, [&](F& f) { f.WriteInt16(WireTable(tableHdl)); });
}

int32_t TQvlRemoteSession::QvlGenericInt32(int16_t request, int16_t tableHdl) {
  // The same with a 32-bit result, for requests that answer with counts or record numbers.
  return Call(
      request, [&](F& f) { f.WriteInt16(WireTable(tableHdl)); }, ReadReplyInt32);
}

int16_t TQvlRemoteSession::QvlTableCreate(int16_t rltnHdl, const char16_t* accessName) {
  // Opens a table on a relation: the relation handle goes out in the server's form, and the new
  // table handle comes back through LocalTable.
  return LocalTable(Call16(QvlRequest::TableCreate, [&](F& f) {
    f.WriteInt16(WireRelation(rltnHdl));
    f.WriteZTWideString(Z(accessName));
  }));
}

int16_t TQvlRemoteSession::QvlTableDelete(int16_t tableHdl) {
  return QvlGenericInt16(QvlRequest::TableDelete, tableHdl);
}

int32_t TQvlRemoteSession::QvlTableMoveBy(int16_t tableHdl, int32_t delta) {
  // delta is signed, so the request can move in either direction, and the r32 answer comes back as
  // the method's result.
  return Call(
      QvlRequest::TableMoveBy,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt32(delta);
      },
      ReadReplyInt32);
}

int32_t TQvlRemoteSession::QvlTableSetRecNo(int16_t tableHdl, int32_t recNo) {
  return Call(
      QvlRequest::TableSetRecNo,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt32(recNo);
      },
      ReadReplyInt32);
}

int16_t TQvlRemoteSession::QvlTableSetIndex(int16_t tableHdl, const char16_t* indexName,
                                            bool reverse) {
  return Call16(QvlRequest::TableSetIndex, [&](F& f) {
    f.WriteInt16(WireTable(tableHdl));
    f.WriteZTWideString(Z(indexName));
    f.WriteInt16(reverse ? 1 : 0);
  });
}

int16_t TQvlRemoteSession::QvlTableGetRltnHdl(int16_t tableHdl) {
  // A table handle goes in and a relation handle comes out, so the two conversions differ:
  // WireTable inside QvlGenericInt16, LocalRelation on the result.
  return LocalRelation(QvlGenericInt16(QvlRequest::TableGetRltnHdl, tableHdl));
}

int16_t TQvlRemoteSession::QvlTableGetRecord(int16_t tableHdl, void* buffer, int32_t recBufSize) {
  // The record's bytes come as LP data behind r16, copied straight into the caller's buffer, which
  // must hold recBufSize bytes. The room is RoomFor(recBufSize, 1) plus StreamCapacity, so a
  // record of 500 bytes asks for 564 bytes more than the stream's own capacity.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetRecord,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt32(recBufSize);
      },
      With16([&](F& f) {
        if (buffer) f.ReadLPData(buffer, recBufSize);
      }),
      RoomFor(recBufSize, 1) + StreamCapacity));
}

int16_t TQvlRemoteSession::QvlTableSetRecord(int16_t tableHdl, const void* buffer,
                                             int32_t recBufSize) {
  // The record size is written as a field of its own and again as the length prefix of the data.
  // The buffer must hold recBufSize bytes, since that many are taken from it.
  return Call16(QvlRequest::TableSetRecord, [&](F& f) {
    f.WriteInt16(WireTable(tableHdl));
    f.WriteInt32(recBufSize);
    f.WriteLPData(buffer, buffer ? recBufSize : 0);
  });
}

// A request of the table and fields, answered by r16 (or r32).
#define QVL_TABLE_CALL16(request, ...)                                                             \
  Call16(request, [&](F& f) {                                                                      \
    f.WriteInt16(WireTable(tableHdl));                                                             \
    __VA_ARGS__                                                                                    \
  })
// Both macros rely on the names around them: the method's handle parameter must be called
// tableHdl, and the extra arguments are statements that use f, each with its own semicolon. They
// are taken as __VA_ARGS__, so commas inside the statements do no harm. This one returns a 32-bit
// result, so it belongs in methods returning int32_t.
#define QVL_TABLE_CALL32(request, ...)                                                             \
  Call(                                                                                            \
      request,                                                                                     \
      [&](F& f) {                                                                                  \
        f.WriteInt16(WireTable(tableHdl));                                                         \
        __VA_ARGS__                                                                                \
      },                                                                                           \
      ReadReplyInt32)

int16_t TQvlRemoteSession::QvlTableActivateFilter(int16_t tableHdl, bool active) {
  return QVL_TABLE_CALL16(QvlRequest::TableActivateFilter, f.WriteInt16(active ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableAppendLinked(int16_t tableHdl, int16_t primaryHdl) {
  // Both handles are table handles and both are converted; the table appended to comes first.
  return QVL_TABLE_CALL16(QvlRequest::TableAppendLinked, f.WriteInt16(WireTable(primaryHdl)););
}

int16_t TQvlRemoteSession::QvlTableRefresh(int16_t tableHdl, bool checkNet) {
  return QVL_TABLE_CALL16(QvlRequest::TableRefresh, f.WriteInt16(checkNet ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableGetAccess(int16_t tableHdl, char16_t* accessName,
                                             int16_t textLen) {
  // The request has no length field: textLen limits the copy and the reply's room on this side
  // alone.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetAccess, [&](F& f) { f.WriteInt16(WireTable(tableHdl)); },
      TextReply(accessName, textLen), RoomFor(textLen)));
}

int16_t TQvlRemoteSession::QvlTableGetDataType(int16_t tableHdl, int16_t fieldNo) {
  return QVL_TABLE_CALL16(QvlRequest::TableGetDataType, f.WriteInt16(fieldNo););
}

int16_t TQvlRemoteSession::QvlTableGetEnumValue(int16_t tableHdl, int16_t fieldNo,
                                                const char16_t* enumStr) {
  return QVL_TABLE_CALL16(QvlRequest::TableGetEnumValue, f.WriteInt16(fieldNo);
                          f.WriteZTWideString(Z(enumStr)););
}

int16_t TQvlRemoteSession::QvlTableSetAutoNo(int16_t tableHdl, int32_t autoNo) {
  return QVL_TABLE_CALL16(QvlRequest::TableSetAutoNo, f.WriteInt32(autoNo););
}

int16_t TQvlRemoteSession::QvlTableSetNextRecordId(int16_t tableHdl, int16_t fieldNo,
                                                   int32_t recordId) {
  // The field number is 16 bits wide and the record id 32; their order is that of the arguments.
  return QVL_TABLE_CALL16(QvlRequest::TableSetNextRecordId, f.WriteInt16(fieldNo);
                          f.WriteInt32(recordId););
}

int16_t TQvlRemoteSession::QvlTableSetRange(int16_t tableHdl, const void* rangeLower,
                                            const void* rangeUpper, int32_t bufferSize,
                                            int16_t fieldCountStart, int16_t fieldCountEnd) {
  // A range needs both ends. If either pointer is null or the size is negative, the size becomes 0
  // and two empty blocks are sent. With 120 bytes per end the request carries 120, then two blocks
  // of 120 bytes, each with its own length, then the two field counts.
  const int32_t size = rangeLower && rangeUpper ? std::max(bufferSize, 0) : 0;
  return QVL_TABLE_CALL16(QvlRequest::TableSetRange, f.WriteInt32(size);
                          f.WriteLPData(rangeLower, size); f.WriteLPData(rangeUpper, size);
                          f.WriteInt16(fieldCountStart); f.WriteInt16(fieldCountEnd););
}

int16_t TQvlRemoteSession::QvlTableSetWordFilter(int16_t tableHdl,
                                                 const char16_t* fulltextIndexName,
                                                 const char16_t* words, int16_t mode) {
  // The index name comes before the words; mode follows as 16 bits.
  return QVL_TABLE_CALL16(QvlRequest::TableSetWordFilter, f.WriteZTWideString(Z(fulltextIndexName));
                          f.WriteZTWideString(Z(words)); f.WriteInt16(mode););
}

int32_t TQvlRemoteSession::QvlTableGotoMark(int16_t tableHdl, int32_t delta, bool restart) {
  // The result is 32 bits wide, while the restart flag still travels as 16 bits.
  return QVL_TABLE_CALL32(QvlRequest::TableGotoMark, f.WriteInt32(delta);
                          f.WriteInt16(restart ? 1 : 0););
}

int32_t TQvlRemoteSession::QvlTableSetSequenceNo(int16_t tableHdl, int32_t sequenceNo) {
  return QVL_TABLE_CALL32(QvlRequest::TableSetSequenceNo, f.WriteInt32(sequenceNo););
}

int16_t TQvlRemoteSession::QvlTableGetFieldSpec(int16_t tableHdl, int16_t index,
                                                TQvlFieldSpec* fieldSpec) {
  // RoomFor gets 40 + 255 + 2000 + 16 = 2311 units, which makes 64 + 4622 = 4686 bytes, enough for
  // the three texts at their longest with the small fields around them.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetFieldSpec,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(index);
      },
      With16([&](F& f) {
        // The three text arrays alone take over 4 KB, so the record is built on the heap, as in
        // QvlRltnGetFulltextIndexSpec.
        auto spec = std::make_unique<TQvlFieldSpec>();
        spec->No = f.ReadInt16();
        f.ReadZTWideString(spec->Name, 40);
        spec->Options = f.ReadByte();
        f.ReadZTWideString(spec->RangeOrFormula, 255);
        f.ReadZTWideString(spec->SelectOrLink, 2000);
        spec->FldType = f.ReadInt16();
        spec->Param = f.ReadInt32();
        spec->InternalPosition = f.ReadInt16();
        spec->InternalSize = f.ReadInt16();
        // All fields have been read by now, so the caller's record changes in one step or not at
        // all.
        if (fieldSpec) *fieldSpec = *spec;
      }),
      RoomFor(40 + 255 + 2000 + 16)));
}

int16_t TQvlRemoteSession::QvlTableSetSQLFilter(int16_t tableHdl, const char16_t* sqlFilter,
                                                int16_t mode, bool background) {
  return QVL_TABLE_CALL16(QvlRequest::TableSetSQLFilter, f.WriteZTWideString(Z(sqlFilter));
                          f.WriteInt16(mode); f.WriteInt16(background ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableSetSortOrder(int16_t tableHdl, const char16_t* sortOrder) {
  return QVL_TABLE_CALL16(QvlRequest::TableSetSortOrder, f.WriteZTWideString(Z(sortOrder)););
}

int16_t TQvlRemoteSession::QvlTableDeleteMarkedRecs(int16_t tableHdl, TQvlProgressFunc,
                                                    bool doTrans) {
  // doTrans is a word in this request but an Int16 in QvlTableReplace. The progress function is
  // not passed to the server or called.
  return QVL_TABLE_CALL16(QvlRequest::TableDeleteMarkedRecs, f.WriteWord(doTrans ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableGetLinkInfo1(int16_t tableHdl, int16_t fieldNo, int32_t recordId,
                                                char16_t* linkInfo, int16_t maxLen) {
  // Field number and record id together name the link; maxLen tells the server how long the
  // description may be and also limits the copy.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetLinkInfo1,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteInt32(recordId);
        f.WriteInt16(maxLen);
      },
      TextReply(linkInfo, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlTableCheckReplacement(int16_t tableHdl, const char16_t* replacement) {
  return QVL_TABLE_CALL16(QvlRequest::TableCheckReplacement, f.WriteZTWideString(Z(replacement)););
}

int32_t TQvlRemoteSession::QvlTableReplace(int16_t tableHdl, const char16_t* selection,
                                           const char16_t* replacement, TQvlProgressFunc,
                                           bool doTrans) {
  // The selection precedes the replacement, and both are zero-terminated texts, so their order is
  // all that tells them apart. The answer is 32 bits wide.
  return QVL_TABLE_CALL32(QvlRequest::TableReplace, f.WriteZTWideString(Z(selection));
                          f.WriteZTWideString(Z(replacement)); f.WriteInt16(doTrans ? 1 : 0););
}

int32_t TQvlRemoteSession::QvlTableFindLinkedRecordId(int16_t tableHdl, int16_t fieldNo,
                                                      const char16_t* idInfo, int16_t* matchKind) {
  // The record id is the 32-bit result, so a second value is needed to tell how it was found; that
  // comes back through matchKind.
  return Call(
      QvlRequest::TableFindLinkedRecordId,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteZTWideString(Z(idInfo));
      },
      [&](F& f) {
        const int32_t r = f.ReadInt32();
        return Then(f, r, [&] {
          // Read before the null test, so the reply is consumed in the same way whether or not the
          // caller wants the value. With a bare error, Then skips this and matchKind keeps its old
          // content.
          const int16_t kind = f.ReadInt16();
          if (matchKind) *matchKind = kind;
        });
      });
}

int32_t TQvlRemoteSession::QvlTableLocateRec1(int16_t tableHdl, const char16_t* indexName,
                                              const char16_t* indexStr, int16_t indexItemCount,
                                              int16_t* exactMatch) {
  // Searches by an index with the key given as text. The result is 32 bits, and the exactness of
  // the match follows it as a 16-bit value, whereas QvlTableLocateRec2 gets it as a bool.
  return Call(
      QvlRequest::TableLocateRec1,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteZTWideString(Z(indexName));
        f.WriteZTWideString(Z(indexStr));
        f.WriteInt16(indexItemCount);
      },
      [&](F& f) {
        const int32_t r = f.ReadInt32();
        return Then(f, r, [&] {
          const int16_t exact = f.ReadInt16();
          if (exactMatch) *exactMatch = exact;
        });
      });
}

int32_t TQvlRemoteSession::QvlTableLocateRec2(int16_t tableHdl, const char16_t* indexName,
                                              const void* recordBuffer, int16_t indexItemCount,
                                              bool* exactMatch) {
  // Asks the server for the record size first, since the caller gives a bare pointer without a
  // length. The method therefore costs two requests, and recordBuffer must hold at least as many
  // bytes as the server reports.
  const int16_t recordSize = QvlGenericInt16(QvlRequest::TableGetRecordSize, tableHdl);
  // The error of the size request is returned as the result, and the search itself is not sent.
  if (recordSize < 0) return recordSize;
  // A null buffer sends a size of 0 and an empty block instead of reading through the pointer.
  const int32_t size = recordBuffer ? recordSize : 0;
  return Call(
      QvlRequest::TableLocateRec2,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteZTWideString(Z(indexName));
        f.WriteInt32(size);
        f.WriteLPData(recordBuffer, size);
        f.WriteInt16(indexItemCount);
        // exactMatch works in both directions: its present value is sent as part of the question,
        // and the reply overwrites it below. The caller must set it before the call; a null
        // pointer counts as false.
        f.WriteBool(exactMatch && *exactMatch);
      },
      [&](F& f) {
        const int32_t r = f.ReadInt32();
        return Then(f, r, [&] {
          const bool exact = f.ReadBool();
          if (exactMatch) *exactMatch = exact;
        });
      });
}

int16_t TQvlRemoteSession::QvlTableLocateRec3(int16_t tableHdl, const char16_t* searchCondition,
                                              int16_t mode) {
  // The condition is a text and the result is r16, unlike the two methods before it, which return
  // 32 bits.
  return QVL_TABLE_CALL16(QvlRequest::TableLocateRec3, f.WriteZTWideString(Z(searchCondition));
                          f.WriteInt16(mode););
}

int16_t TQvlRemoteSession::QvlTableGetRltnName(int16_t tableHdl, char16_t* rltnName, int16_t maxLen,
                                               bool fullName) {
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetRltnName,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(maxLen);
        f.WriteWord(fullName ? 1 : 0);
      },
      TextReply(rltnName, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlTableIsMarked(int16_t tableHdl, int32_t recNo) {
  return QVL_TABLE_CALL16(QvlRequest::TableIsMarked, f.WriteInt32(recNo););
}

int16_t TQvlRemoteSession::QvlTableGetFieldNo(int16_t tableHdl, const char16_t* name) {
  return QVL_TABLE_CALL16(QvlRequest::TableGetFieldNo, f.WriteZTWideString(Z(name)););
}

int16_t TQvlRemoteSession::QvlTableLink(int16_t tableHdl, int16_t masterTableHdl, int32_t recNo,
                                        const char16_t* staticLink, const char16_t* sortBy) {
  // The answer is the handle of another table, the linked one, so LocalTable surrounds the macro.
  // Both tables in the request are converted with WireTable.
  return LocalTable(QVL_TABLE_CALL16(QvlRequest::TableLink, f.WriteInt16(WireTable(masterTableHdl));
                                     f.WriteInt32(recNo); f.WriteZTWideString(Z(staticLink));
                                     f.WriteZTWideString(Z(sortBy));));
}

int16_t TQvlRemoteSession::QvlTableGetUsage(int16_t tableHdl, TQvlTableUsageRecord* tableUsage) {
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetUsage, [&](F& f) { f.WriteInt16(WireTable(tableHdl)); },
      With16([&](F& f) {
        // The reply gives the record's size ahead of the LP data.
        const int32_t n = f.ReadInt32();
        auto usage = std::make_unique<TQvlTableUsageRecord>();
        // The size announced by the server is limited to that of the local record, so a longer
        // record cannot run past its end and a negative number counts as 0. Whatever a shorter
        // record does not fill keeps its initial value.
        f.ReadLPData(usage.get(),
                     std::clamp<int32_t>(n, 0, static_cast<int32_t>(sizeof(TQvlTableUsageRecord))));
        if (tableUsage) *tableUsage = *usage;
      }),
      RoomFor(sizeof(TQvlTableUsageRecord), 1)));
}

int32_t TQvlRemoteSession::QvlTableMarkFullText(int16_t tableHdl, const TQvlFullTextSearch* search,
                                                bool andMarks, TQvlProgressFunc) {
  // A null search is sent as a zeroed record. The record travels as raw bytes, so the layout of
  // TQvlFullTextSearch is part of the protocol.
  const TQvlFullTextSearch record = search ? *search : TQvlFullTextSearch{};
  return QVL_TABLE_CALL32(QvlRequest::TableMarkFullText, f.WriteLPData(&record, sizeof record);
                          f.WriteWord(andMarks ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableLock(int16_t tableHdl, int16_t lockType, int16_t timeOut) {
  return QVL_TABLE_CALL16(QvlRequest::TableLock, f.WriteInt16(lockType); f.WriteInt16(timeOut););
}

int16_t TQvlRemoteSession::QvlTableUnlock(int16_t tableHdl, int16_t lockType) {
  return QVL_TABLE_CALL16(QvlRequest::TableUnlock, f.WriteInt16(lockType););
}

int16_t TQvlRemoteSession::QvlTableSetAccess(int16_t tableHdl, const char16_t* name,
                                             bool switchMarks) {
  // The access name is sent as text; switchMarks follows as a 16-bit flag.
  return QVL_TABLE_CALL16(QvlRequest::TableSetAccess, f.WriteZTWideString(Z(name));
                          f.WriteInt16(switchMarks ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableGetFieldName(int16_t tableHdl, int16_t fieldNo, char16_t* name,
                                                int16_t maxLen) {
  // The name is zero-terminated in this reply, which is why it is read here and not through
  // TextReply.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetFieldName,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteInt16(maxLen);
      },
      With16([&](F& f) {
        if (name) f.ReadZTWideString(name, maxLen);
      }),
      RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlTableClone(int16_t tableHdl) {
  // The server answers with the handle of a second table, which is converted so that the caller
  // can use it independently of the first.
  return LocalTable(QvlGenericInt16(QvlRequest::TableClone, tableHdl));
}

int16_t TQvlRemoteSession::QvlTableCompareBookmarks(int16_t tableHdl, const char16_t* indexName,
                                                    int32_t bookmark1, int32_t bookmark2) {
  // The index name comes first because it determines the order by which the two 32-bit bookmarks
  // are compared.
  return QVL_TABLE_CALL16(QvlRequest::TableCompareBookmarks, f.WriteZTWideString(Z(indexName));
                          f.WriteInt32(bookmark1); f.WriteInt32(bookmark2););
}

int16_t TQvlRemoteSession::QvlTableChangeRelEntry(int16_t tableHdl, int32_t primAutoNo,
                                                  int32_t oldAutoNo, int32_t newAutoNo) {
  // Three 32-bit numbers in a row: the primary record, then the old link, then the new one.
  // Nothing in the format would reveal a swapped pair.
  return QVL_TABLE_CALL16(QvlRequest::TableChangeRelEntry, f.WriteInt32(primAutoNo);
                          f.WriteInt32(oldAutoNo); f.WriteInt32(newAutoNo););
}

int16_t TQvlRemoteSession::QvlTableCreateRelTable(int16_t tableHdl, const void* recordBuf,
                                                  const char16_t* fieldName) {
  // Without a record there is nothing to find the links of.
  if (!recordBuf) return QVL_ERR_INVALID_RECORD;
  // As in QvlTableLocateRec2, the length of the caller's record is asked of the server first.
  // recordBuf must hold that many bytes, and an error of the size request ends the method before
  // the second one.
  const int16_t recordSize = QvlGenericInt16(QvlRequest::TableGetRecordSize, tableHdl);
  if (recordSize < 0) return recordSize;
  return LocalTable(QVL_TABLE_CALL16(QvlRequest::TableCreateRelTable, f.WriteInt32(recordSize);
                                     f.WriteLPData(recordBuf, recordSize);
                                     f.WriteZTWideString(Z(fieldName));));
}

int32_t TQvlRemoteSession::QvlTableExportToQvl(int16_t tableHdl, const char16_t* pathName,
                                               const int16_t* targetColumns, int32_t columnCount,
                                               const char16_t* condition, TQvlProgressFunc) {
  // A null column list counts as empty. The list is written as a count, a byte length and the
  // 16-bit columns, so three columns give 3, 6 and three values; the condition text is found
  // behind them.
  const int32_t count = targetColumns ? std::max(columnCount, 0) : 0;
  return QVL_TABLE_CALL32(QvlRequest::TableExportToQvl, f.WriteZTWideString(Z(pathName));
                          f.WriteInt32(count); f.WriteInt32(count * 2);
                          for (int32_t i = 0; i < count; ++i) f.WriteInt16(targetColumns[i]);
                          f.WriteZTWideString(Z(condition)););
}

int16_t TQvlRemoteSession::QvlTableGetAccessIndex(int16_t tableHdl) {
  return QvlGenericInt16(QvlRequest::TableGetAccessIndex, tableHdl);
}

int16_t TQvlRemoteSession::QvlTableRecalc(int16_t tableHdl) {
  return QvlGenericInt16(QvlRequest::TableRecalc, tableHdl);
}

int16_t TQvlRemoteSession::QvlTableToggleMark(int16_t tableHdl) {
  return QvlGenericInt16(QvlRequest::TableToggleMark, tableHdl);
}

int32_t TQvlRemoteSession::QvlTableMarkDoubles(int16_t tableHdl) {
  return QvlGenericInt32(QvlRequest::TableMarkDoubles, tableHdl);
}

int16_t TQvlRemoteSession::QvlTableBatchMove(int16_t tableHdl, int16_t sourceTableHdl,
                                             const char16_t* selection,
                                             const int16_t* sourceColumns, int32_t columnCount,
                                             int16_t mode, bool transaction) {
  // At most 0x7FFF = 32767 columns are sent, and any beyond that are left out. The byte length
  // count * 2 is then at most 65534. Null or a negative count gives an empty list.
  const int32_t count = sourceColumns ? std::clamp<int32_t>(columnCount, 0, 0x7FFF) : 0;
  // The source table is converted like the target. The columns are LP data with a count in front,
  // the form used by QvlTableExportToQvl, and mode and the transaction flag come after them.
  return QVL_TABLE_CALL16(QvlRequest::TableBatchMove, f.WriteInt16(WireTable(sourceTableHdl));
                          f.WriteZTWideString(Z(selection)); f.WriteInt32(count);
                          f.WriteInt32(count * 2);
                          for (int32_t i = 0; i < count; ++i) f.WriteInt16(sourceColumns[i]);
                          f.WriteInt16(mode); f.WriteWord(transaction ? 1 : 0););
}

int16_t TQvlRemoteSession::QvlTableSetMarks(int16_t tableHdl, const int32_t* marks,
                                            int32_t markCount) {
  // A message holds at most what the stream can grow to; a list beyond 16 M marks is
  // refused rather than cut.
  constexpr int32_t MaxMarks = 16 << 20;
  // The limit is tested on this value on the next line, before count * 4 is formed. 16 << 20 marks
  // make 67,108,864 bytes, which still fits an int32_t.
  const int32_t count = marks ? std::max(markCount, 0) : 0;
  if (count > MaxMarks) return QVL_ERR_BUFFER_TOO_SMALL;
  // The count is written twice, before the list and again behind it, with the byte length between
  // the first count and the marks. Two marks give 2, 8, the two values and 2.
  return QVL_TABLE_CALL16(QvlRequest::TableSetMarks, f.WriteInt32(count); f.WriteInt32(count * 4);
                          for (int32_t i = 0; i < count; ++i) f.WriteInt32(marks[i]);
                          f.WriteInt32(count););
}

int32_t TQvlRemoteSession::QvlTableGetMarks(int16_t tableHdl, int32_t* marks, int32_t maxMarks) {
  // The limit is the same 16 M marks as for QvlTableSetMarks, but a larger maxMarks is cut rather
  // than refused. A null marks gives a room of 0, so the question is still asked but no mark can
  // be stored.
  const int32_t room = marks ? std::clamp<int32_t>(maxMarks, 0, 16 << 20) : 0;
  // The marks are received as bytes and put together below, instead of being read straight into
  // the caller's integers.
  std::vector<uint8_t> bytes(size_t(room) * 4);
  const int32_t result = Call(
      QvlRequest::TableGetMarks,
      [&](F& f) {
        // The table handle as the client holds it.
        f.WriteInt16(tableHdl);
        f.WriteInt32(room);
      },
      [&](F& f) {
        const int32_t r = f.ReadInt32();
        return Then(f, r, [&] {
          // got is the number of bytes received, and got / 4 drops an incomplete mark at the end:
          // 10 bytes give 2 marks. Each mark is assembled lowest byte first, independent of the
          // machine's own byte order, so 01 02 00 00 becomes 1 + 512 = 513.
          const int32_t got = f.ReadLPData(bytes.data(), room * 4);
          for (int32_t i = 0; i < got / 4; ++i)
            marks[i] = int32_t(uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                               uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
        });
      },
      RoomFor(room, 4));
  // This is the server's own r32, not the number of marks copied, so the caller must not take it
  // as the filled length without comparing it with maxMarks.
  return result;
}

int32_t TQvlRemoteSession::QvlTableMark(int16_t tableHdl, const char16_t* expression,
                                        int16_t mode) {
  return QVL_TABLE_CALL32(QvlRequest::TableMark, f.WriteZTWideString(Z(expression));
                          f.WriteInt16(mode););
}

int16_t TQvlRemoteSession::QvlTableAppendWithIDInfo(int16_t tableHdl, const char16_t* idInfo) {
  return QVL_TABLE_CALL16(QvlRequest::TableAppendWithIDInfo, f.WriteZTWideString(Z(idInfo)););
}

int16_t TQvlRemoteSession::QvlTableSetWideBlob(int16_t tableHdl, int16_t fieldNo,
                                               const char16_t* wideBlob, int32_t len) {
  // The limit is in bytes. As each character takes two, the longest text that passes has 32759
  // characters (65518 bytes); 32760 would make 65520.
  constexpr int64_t MaxBytes = 65519;
  // len counts characters, not bytes. The product is formed in 64 bits, so a very large len is
  // caught by the test below instead of wrapping around. Null or a negative len gives an empty
  // blob, which is still sent.
  const int64_t bytes = wideBlob ? std::max<int64_t>(len, 0) * 2 : 0;
  // Refused before anything is copied or sent, so the field keeps its present content.
  if (bytes > MaxBytes) return QVL_ERR_WRITE_RECORD;
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  // Writes each character with its low byte first on any machine: 0x20AC becomes AC 20.
  for (int64_t i = 0; i < bytes / 2; ++i) {
    data[2 * i] = static_cast<uint8_t>(wideBlob[i]);
    data[2 * i + 1] = static_cast<uint8_t>(wideBlob[i] >> 8);
  }
  return QVL_TABLE_CALL16(QvlRequest::TableSetWideBlob, f.WriteInt16(fieldNo);
                          f.WriteLPData(data.data(), static_cast<int32_t>(bytes)););
}

int32_t TQvlRemoteSession::QvlTableGetWideBlob(int16_t tableHdl, int16_t fieldNo, void* buffer,
                                               int32_t maxLen) {
  // The size alone, then a message of 4 bytes that carries nothing for the client, then
  // the blob's bytes as a message of their own.
  const int32_t size = Call(
      QvlRequest::TableGetWideBlob,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteInt32(maxLen);
      },
      ReadReplyInt32, 4);
  // The method returns on an error without waiting for the other two messages.
  if (size < 0) return size;
  uint8_t unused[4];
  // The message has to be taken off the connection before the blob can be received, though its
  // content is not looked at.
  const int32_t marker = ReceiveRaw(unused, 4);
  if (marker < 0) return marker;
  std::vector<uint8_t> none;
  // Without a buffer the message is still received, with a limit of 0 bytes; left waiting, it
  // would be taken for the reply to the next request.
  const int32_t got = ReceiveRaw(buffer ? buffer : none.data(), buffer ? std::max(maxLen, 0) : 0);
  // On success the caller gets the size the server announced in the first reply, not the number of
  // bytes that were received into the buffer.
  return got < 0 ? got : size;
}

int16_t TQvlRemoteSession::QvlTableGetMaxStrLen(int16_t tableHdl, uint16_t field) {
  return QVL_TABLE_CALL16(QvlRequest::TableGetMaxStrLen, f.WriteWord(field););
}

int32_t TQvlRemoteSession::QvlTableGotoAutoNo(int16_t tableHdl, int32_t autoNo) {
  return QVL_TABLE_CALL32(QvlRequest::TableGotoAutoNo, f.WriteInt32(autoNo););
}

int16_t TQvlRemoteSession::QvlTableGetBaseField(int16_t tableHdl, int16_t fieldNo,
                                                char16_t* tableName, int16_t tableNameMaxLen,
                                                char16_t* columnName, int16_t columnNameMaxLen) {
  // The two names come from one reply, and the room is sized by the sum of both limits.
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetBaseField,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(fieldNo);
        f.WriteInt16(tableNameMaxLen);
        f.WriteInt16(columnNameMaxLen);
      },
      With16([&](F& f) {
        char16_t unused[1];
        f.ReadLPWideStringWhole(tableName ? tableName : unused, tableName ? tableNameMaxLen : 0);
        f.ReadLPWideStringWhole(columnName ? columnName : unused,
                                columnName ? columnNameMaxLen : 0);
      }),
      RoomFor(tableNameMaxLen + columnNameMaxLen)));
}

int16_t TQvlRemoteSession::QvlTableGetIdInfo(int16_t tableHdl, char16_t* idInfo, int16_t maxLen) {
  return static_cast<int16_t>(Call(
      QvlRequest::TableGetIdInfo,
      [&](F& f) {
        f.WriteInt16(WireTable(tableHdl));
        f.WriteInt16(maxLen);
      },
      TextReply(idInfo, maxLen), RoomFor(maxLen)));
}

int16_t TQvlRemoteSession::QvlTableCreateLinkedTable(int16_t tableHdl, int16_t rltnHdl,
                                                     int32_t recNo, const char16_t* staticLink,
                                                     const char16_t* sortBy) {
  // The record number has just 16 bits in this request. Values from -32768 to 65535 can be
  // expressed in them; any other is turned away here without a request, rather than sent with its
  // upper bits lost.
  if (recNo < INT16_MIN || recNo > UINT16_MAX) return NotYetImplemented();
  // rltnHdl is written as the client holds it, without WireRelation. The record number is reduced
  // to its low 16 bits: 40000 is 0x9C40 and is written as -25536, the same bits. The answer is a
  // new table handle.
  return LocalTable(QVL_TABLE_CALL16(QvlRequest::TableCreateLinkedTable, f.WriteInt16(rltnHdl);
                                     f.WriteInt16(static_cast<int16_t>(recNo & 0xFFFF));
                                     f.WriteZTWideString(Z(staticLink));
                                     f.WriteZTWideString(Z(sortBy));));
}

int16_t TQvlRemoteSession::QvlTableTokenize(int16_t tableHdl, const uint8_t* tokens,
                                            int32_t tokenLen, const char16_t* source,
                                            int32_t size) {
  // Here the tokens go to the server, as LP data with their own length; null or a negative length
  // sends an empty block. size is a separate field behind the source text.
  return QVL_TABLE_CALL16(QvlRequest::TableTokenize,
                          f.WriteLPData(tokens, tokens ? std::max(tokenLen, 0) : 0);
                          f.WriteLPWideString(Z(source)); f.WriteInt32(size););
}

int16_t TQvlRemoteSession::QvlTableSortMarkedRecs(int16_t tableHdl, const char16_t* indexDesc) {
  return QVL_TABLE_CALL16(QvlRequest::TableSortMarkedRecs, f.WriteLPWideString(Z(indexDesc)););
}

// ---- statements ----

int16_t TQvlRemoteSession::QvlStmtSetSqlText(int16_t stmtHdl, const char16_t* sqlText) {
  // The handle came from QvlSessCreateStatement through LocalTable, so WireTable is the matching
  // conversion. The SQL text is length-prefixed, unlike the parameter names and values below.
  return Call16(QvlRequest::StmtSetSqlText, [&](F& f) {
    f.WriteInt16(WireTable(stmtHdl));
    f.WriteLPWideString(Z(sqlText));
  });
}

int16_t TQvlRemoteSession::QvlStmtAddParam(int16_t stmtHdl, const char16_t* paramName,
                                           int16_t paramType, int16_t paramSpec) {
  return Call16(QvlRequest::StmtAddParam, [&](F& f) {
    f.WriteInt16(WireTable(stmtHdl));
    f.WriteZTWideString(Z(paramName));
    f.WriteInt16(paramType);
    f.WriteInt16(paramSpec);
  });
}

int16_t TQvlRemoteSession::QvlStmtSetParam(int16_t stmtHdl, const char16_t* paramName,
                                           const char16_t* paramValue, int32_t paramSize) {
  // A blob value (a 0 character, then the bytes, ParamSize of them in all) cannot travel:
  // the request carries the value as a zero-terminated text, which would end at that first
  // 0, and the server would read the bytes of the size and beyond as the blob. Refused
  // without a request.
  if (paramValue && paramSize > 0 && paramValue[0] == 0) return QVL_ERR_NOT_SUPPORTED;
  // A null value is sent as an empty text, with paramSize behind it as given. An empty text passes
  // the test above as long as paramSize is not greater than 0.
  return Call16(QvlRequest::StmtSetParam, [&](F& f) {
    f.WriteInt16(WireTable(stmtHdl));
    f.WriteZTWideString(Z(paramName));
    f.WriteZTWideString(Z(paramValue));
    f.WriteInt32(paramSize);
  });
}

int16_t TQvlRemoteSession::QvlStmtPrepare(int16_t stmtHdl, int16_t cursorType) {
  return Call16(QvlRequest::StmtPrepare, [&](F& f) {
    f.WriteInt16(WireTable(stmtHdl));
    f.WriteInt16(cursorType);
  });
}

int16_t TQvlRemoteSession::QvlStmtSetCompat(int16_t stmtHdl, int16_t compat) {
  return Call16(QvlRequest::StmtSetCompat, [&](F& f) {
    f.WriteInt16(WireTable(stmtHdl));
    f.WriteInt16(compat);
  });
}

int16_t TQvlRemoteSession::QvlStmtGetErrorPos(int16_t stmtHdl, int32_t* row, int32_t* col) {
  // The position comes back in two 32-bit numbers, row before column; r16 tells whether the
  // request succeeded.
  return static_cast<int16_t>(Call(
      QvlRequest::StmtGetErrorPos, [&](F& f) { f.WriteInt16(WireTable(stmtHdl)); },
      With16([&](F& f) {
        // Both numbers are read before either is handed over, so a null row does not shift the
        // column, and each pointer can be left out on its own.
        const int32_t r = f.ReadInt32();
        const int32_t c = f.ReadInt32();
        if (row) *row = r;
        if (col) *col = c;
      })));
}

int32_t TQvlRemoteSession::QvlStmtExecute(int16_t stmtHdl) {
  // Statements can use the table helper because their handles have the same form on the wire. The
  // result is 32 bits wide.
  return QvlGenericInt32(QvlRequest::StmtExecute, stmtHdl);
}

int16_t TQvlRemoteSession::QvlStmtCreateResultTableHdl(int16_t stmtHdl) {
  // Turns a statement into a table: the answer is a table handle, and after LocalTable it can be
  // given to the table methods of this session.
  return LocalTable(QvlGenericInt16(QvlRequest::StmtCreateResultTableHdl, stmtHdl));
}

int16_t TQvlRemoteSession::QvlStmtClearParams(int16_t stmtHdl) {
  return QvlGenericInt16(QvlRequest::StmtClearParams, stmtHdl);
}

int16_t TQvlRemoteSession::QvlStmtUnprepare(int16_t stmtHdl) {
  return QvlGenericInt16(QvlRequest::StmtUnprepare, stmtHdl);
}

int16_t TQvlRemoteSession::QvlStmtIsPrepared(int16_t stmtHdl) {
  // The server's r16 is passed on as it is, so an error shows as a negative number and must not be
  // mistaken for a yes by a test for non-zero.
  return QvlGenericInt16(QvlRequest::StmtIsPrepared, stmtHdl);
}

int16_t TQvlRemoteSession::QvlStmtDelete(int16_t stmtHdl) {
  return QvlGenericInt16(QvlRequest::StmtDelete, stmtHdl);
}
