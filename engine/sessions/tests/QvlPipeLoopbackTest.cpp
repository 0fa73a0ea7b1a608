// The flat routines of a session on a server against the same routines of a local session:
// a server on the client's pipe answers each request by reading its fields as the request
// catalogue lists them, calling the routine on a local session of its own on one copy of a
// database, and writing the reply's fields. Each call is made through the client on that
// copy and directly on a second copy; the answers, the texts and records returned and the
// handles' low bytes must agree.
#include "AnsiCodePage.h"
#include "FakePipeServer.h"
#include "QvlInterface.h"
#include "QvlRequests.h"
#include "TestDir.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {
using F = TQvlFormatter;

// The server: one session of the flat interface, relation and table handles rebuilt from
// the low bytes the client sends.
class TLoopbackServer {
public:
  // Only the handlers are set up here. The session itself begins when a CreateSession request
  // arrives, so FSess stays 0 until then.
  explicit TLoopbackServer(std::u16string home) : FHome(std::move(home)) { Register(); }
  // Deletes the session only when the client has not done so. The SessDelete handler sets FSess
  // back to 0, which keeps the same session from being deleted twice.
  ~TLoopbackServer() {
    if (FSess > 0) QvlSessDelete(FSess);
  }

  // The reply to one request; a request no handler knows fails the test.
  TBytes Answer(const TBytes& request) {
    // The request is copied into a stream of its own. Writing leaves the position behind the last
    // byte, so without the Seek back to the beginning the reader would find nothing.
    ThvMemoryStream in;
    in.Write(request.data(), static_cast<int32_t>(request.size()));
    in.Seek(0, TSeekOrigin::soBeginning);
    F reader(&in);
    ThvMemoryStream out;
    F writer(&out);
    // Each request starts with two 16-bit words, the message kind and the request number. The
    // reply's header repeats the number behind QvlMsgResult and is written before the handler
    // runs, so a handler writes only the fields that follow it.
    const int16_t kind = reader.ReadInt16();
    const int16_t no = reader.ReadInt16();
    writer.WriteInt16(QvlMsgResult);
    writer.WriteInt16(no);
    const auto handler = FHandlers.find(no);
    // ADD_FAILURE marks the test as failed but does not stop it, so an unknown request still gets
    // a reply, one made of the header alone.
    if (kind != QvlMsgRequest || handler == FHandlers.end()) {
      ADD_FAILURE() << "request " << no << " has no handler";
    } else {
      Served.push_back(no);
      // The handler must read the request to its last byte. A field that the client sends and the
      // handler does not read leaves Remaining above 0 and fails the test, even if the routine's
      // answer happens to match.
      handler->second(reader, writer);
      EXPECT_EQ(reader.Remaining(), 0) << "request " << no << " carries more than its fields";
    }
    // The stream dies with this call, so its bytes are copied into the returned vector.
    const uint8_t* p = out.Memory();
    return TBytes(p, p + out.GetSize());
  }

  // The request kinds the server knows that no call asked for.
  std::vector<int16_t> Unserved() const {
    // Walks the handlers in the map's order, so the result is sorted by request number. A number
    // that stands in Served several times makes no difference.
    std::vector<int16_t> kinds;
    for (const auto& [no, handler] : FHandlers)
      if (std::find(Served.begin(), Served.end(), no) == Served.end()) kinds.push_back(no);
    return kinds;
  }

  // One entry per handled request in the order of arrival, repeats included; requests without a
  // handler are not entered.
  std::vector<int16_t> Served;

private:
  using THandler = std::function<void(F& in, F& out)>;

  // S: the server's session handle.
  int16_t S(F& in) {
    // Returns the number as it was sent, not FSess. When the two differ the expectation fails, and
    // the routine is then called with the client's number.
    const int16_t sess = in.ReadInt16();
    EXPECT_EQ(sess, FSess);
    return sess;
  }
  // R: a relation handle in the server's form; Rl and T: their low bytes.
  static int16_t R(F& in) { return in.ReadInt16(); }
  // The high part comes from the server's session and only the low byte from the client. With
  // FSess 3 and 0x0102 sent, the low byte is 2 and the handle becomes 2 * 256 + 2 = 514. R, in
  // contrast, passes the number on untouched.
  int16_t Rl(F& in) { return int16_t((FSess - 1) * 256 + (in.ReadInt16() & 0xFF)); }
  // Looks up the whole handle under its low byte: after Table has stored 261, whose low byte is 5,
  // a request naming 5 or 261 reaches 261. A low byte that was never stored goes to the routine as
  // it is, so the routine answers for the unknown handle itself.
  int16_t T(F& in) {
    const int16_t low = in.ReadInt16() & 0xFF;
    const auto known = FTables.find(low);
    return known == FTables.end() ? low : known->second;
  }
  // A table or statement handle answered: the client sends back its low byte.
  int32_t Table(int32_t hdl) {
    // Only real handles are stored; zero and negative codes pass through to the reply unchanged.
    // An entry is not removed when its table is deleted, and a new handle with the same low byte
    // replaces it. Statements and tables share this map, so two that are in use at the same time
    // must differ in their low bytes.
    if (hdl > 0) FTables[int16_t(hdl & 0xFF)] = int16_t(hdl);
    return hdl;
  }
  static std::u16string Zt(F& in) { return in.GetPWideChar(); }

  // Replies: r16 alone; r16 and an LP wide text of the routine's buffer.
  static void R16(F& out, int32_t r) { out.WriteInt16(int16_t(r)); }
  static void R32(F& out, int32_t r) { out.WriteInt32(r); }
  // The length is found by looking for the terminator and not taken from the buffer's size, so the
  // buffer must hold one. Buffer provides for that with its extra unit.
  static void Text(F& out, const std::vector<char16_t>& buffer) {
    out.WriteLPWideString(std::u16string_view(buffer.data()));
  }
  // A buffer of maxLen units and its terminator, for a routine that fills a text.
  static std::vector<char16_t> Buffer(int32_t maxLen) {
    // The units are all zero, so a routine that fails without writing yields an empty text. A
    // maxLen of 99 gives 100 units; a negative one counts as 0 and still gives one unit for the
    // terminator.
    return std::vector<char16_t>(size_t(std::max(maxLen, 0)) + 1, u'\0');
  }
  // Registering a number a second time replaces the earlier handler.
  template <class Fn> void On(int16_t no, Fn fn) { FHandlers[no] = fn; }
  // A request of a table alone answering r16 or r32.
  void Table16(int16_t no, int16_t (*routine)(int16_t)) {
    // The routine's pointer is captured by value because it is a parameter that is gone when the
    // handler runs. The object is captured because T reads FTables.
    On(no, [=, this](F& in, F& out) { R16(out, routine(T(in))); });
  }
  void Table32(int16_t no, int32_t (*routine)(int16_t)) {
    On(no, [=, this](F& in, F& out) { R32(out, routine(T(in))); });
  }
  // A request of a session alone answering r16.
  void Session16(int16_t no, int16_t (*routine)(int16_t)) {
    // S checks the session number on the way, so requests registered here get the same check as
    // those with a handler written out.
    On(no, [=, this](F& in, F& out) { R16(out, routine(S(in))); });
  }

  void Register();

  std::u16string FHome;
  // 0 means that there is no session, before CreateSession and again after SessDelete. Rl and S
  // depend on it, so CreateSession has to be the first request.
  int16_t FSess = 0;
  std::map<int16_t, THandler> FHandlers;
  // The low byte of a table or statement handle, mapped to the whole handle; filled by Table and
  // read by T.
  std::map<int16_t, int16_t> FTables;
};

// Fields must be read in the order in which the client writes them. C++ leaves the order of
// evaluating a call's arguments open, so a handler reads its fields into locals first and leaves
// at most one read inside the routine's call. Declarations joined by commas do run from left to
// right. The reply's fields follow the same rule: the result first, then what the routine filled
// in.
void TLoopbackServer::Register() {
  namespace Q = QvlRequest;
  On(Q::CreateSession, [this](F& in, F& out) {
    const std::u16string path = Zt(in);
    // Two fixed words follow the path. They have to be read even though the routine does not take
    // them, or Answer would report bytes left over.
    EXPECT_EQ(in.ReadInt16(), 8102);
    EXPECT_EQ(in.ReadInt16(), 8101);
    // The handle is kept because S compares later requests with it and Rl builds relation handles
    // from it.
    FSess = QvlCreateSession(path.c_str());
    R16(out, FSess);
  });
  // Sessions and databases.
  On(Q::SessOpenDb, [this](F& in, F& out) {
    const int16_t s = S(in);
    const std::u16string path = Zt(in), user = Zt(in), password = Zt(in);
    // The flags come last in the request. The routine's argument before them has no field of its
    // own, and the server passes 0 for it.
    const uint16_t flags = in.ReadWord();
    R16(out, QvlSessOpenDb(s, path.c_str(), user.c_str(), password.c_str(), 0, flags));
  });
  Session16(Q::SessCloseDb, QvlSessCloseDb);
  On(Q::SessDelete, [this](F& in, F& out) {
    R16(out, QvlSessDelete(S(in)));
    // Cleared after the delete, so that the destructor leaves the session alone.
    FSess = 0;
  });
  Session16(Q::SessIsSingleFile, QvlSessIsSingleFile);
  Session16(Q::SessBeginTransaction, QvlSessBeginTransaction);
  Session16(Q::SessCancelTransaction, QvlSessCancelTransaction);
  Session16(Q::SessEndTransaction, QvlSessEndTransaction);
  Session16(Q::SessCloseUnneededTables, QvlSessCloseUnneededTables);
  // Statement handles go through Table like table handles, because the statement requests find
  // theirs with T.
  On(Q::SessCreateStatement,
     [this](F& in, F& out) { R16(out, Table(QvlSessCreateStatement(S(in)))); });
  On(Q::SessGetTableNames, [this](F& in, F& out) {
    const int16_t s = S(in);
    // The length is 32 bits wide here, while the other text requests send 16. Reading the wrong
    // width would shift the fields after it or leave bytes unread.
    const int32_t maxLen = in.ReadInt32();
    auto text = Buffer(maxLen);
    R32(out, QvlSessGetTableNames(s, text.data(), maxLen));
    Text(out, text);
  });
  On(Q::SessGetLastError, [this](F& in, F& out) {
    const int16_t s = S(in);
    const int16_t maxLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    int16_t code = 0;
    // The reply holds the result, the error code and the text, in that order. The code is a local
    // set to 0, so a value is sent even if the routine does not fill it in.
    R16(out, QvlSessGetLastError(s, &code, text.data(), maxLen));
    out.WriteInt16(code);
    Text(out, text);
  });
  On(Q::SessGetLastErrorPos, [this](F& in, F& out) {
    const int16_t s = S(in);
    const int16_t maxLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    R16(out, QvlSessGetLastErrorPos(s, text.data(), maxLen));
    Text(out, text);
  });
  On(Q::SessOpenTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    const std::u16string name = Zt(in), key = Zt(in);
    const uint16_t rights = in.ReadWord();
    // Truth values travel as 16-bit words, and any value but 0 counts as true. The same holds for
    // the flags of the other requests.
    const int16_t withRelTables = in.ReadInt16(), force = in.ReadInt16();
    R16(out,
        QvlSessOpenTable(s, name.c_str(), key.c_str(), rights, withRelTables != 0, force != 0));
  });
  On(Q::SessExistsTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    R16(out, QvlSessExistsTable(s, Zt(in).c_str()));
  });
  On(Q::SessFindRltnHdl, [this](F& in, F& out) {
    const int16_t s = S(in);
    R16(out, QvlSessFindRltnHdl(s, Zt(in).c_str()));
  });
  On(Q::SessGetDbInfo, [this](F& in, F& out) {
    // Starts zeroed, so that members the routine does not set have a fixed value. The record then
    // goes out as one block of raw memory with its length, so client and server must share the
    // same layout of TQvlDatabaseInfo.
    TQvlDatabaseInfo info{};
    R16(out, QvlSessGetDbInfo(S(in), &info));
    out.WriteLPData(&info, sizeof info);
  });
  On(Q::SessSetSettings, [this](F& in, F& out) {
    const int16_t s = S(in);
    const int16_t caseSensitive = in.ReadInt16(), caret = in.ReadInt16(),
                  autoIndex = in.ReadInt16();
    // The three switches are 16-bit words, but the timeout behind them is a 32-bit number.
    const int32_t timeout = in.ReadInt32();
    R16(out, QvlSessSetSettings(s, caseSensitive != 0, caret != 0, autoIndex != 0, timeout));
  });
  // Relations.
  On(Q::RltnGetName, [this](F& in, F& out) {
    // The relation is rebuilt from its low byte with Rl here, while most other relation requests
    // take the number as sent through R. Which of the two applies depends on the request, so a new
    // handler has to choose the form that its request uses.
    const int16_t r = Rl(in), maxLen = in.ReadInt16();
    const uint16_t fullName = in.ReadWord();
    auto text = Buffer(maxLen);
    R16(out, QvlRltnGetName(r, text.data(), maxLen, fullName != 0));
    Text(out, text);
  });
  On(Q::RltnGetCheckCount, [](F& in, F& out) { R16(out, QvlRltnGetCheckCount(R(in))); });
  On(Q::RltnGetIndexNames, [](F& in, F& out) {
    const int16_t r = R(in), maxLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    R16(out, QvlRltnGetIndexNames(r, text.data(), maxLen));
    Text(out, text);
  });
  On(Q::RltnGetIndexDesc, [](F& in, F& out) {
    const int16_t r = R(in);
    const std::u16string name = Zt(in);
    // The length stands before the two flags in the request, and the routine takes them in the
    // same order.
    const int16_t maxLen = in.ReadInt16(), readable = in.ReadInt16(), withLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    R16(out,
        QvlRltnGetIndexDesc(r, name.c_str(), text.data(), maxLen, readable != 0, withLen != 0));
    Text(out, text);
  });
  On(Q::RltnCreateIndex, [](F& in, F& out) {
    const int16_t r = R(in);
    const std::u16string name = Zt(in), desc = Zt(in);
    const int16_t unique = in.ReadInt16();
    // The last two arguments are not part of the request; the server passes 0 and a null pointer.
    R16(out, QvlRltnCreateIndex(r, name.c_str(), desc.c_str(), unique != 0, 0, nullptr));
  });
  On(Q::RltnDeleteIndex, [](F& in, F& out) {
    const int16_t r = R(in);
    R16(out, QvlRltnDeleteIndex(r, Zt(in).c_str()));
  });
  On(Q::RltnGetTableInfo, [this](F& in, F& out) {
    // Unlike the database info, this record is sent member by member, so its layout in memory does
    // not matter but the order of the writes does. The members are written even when the routine
    // fails, then with the zeros they started from.
    TQvlTableInfo info{};
    R16(out, QvlRltnGetTableInfo(Rl(in), &info));
    out.WriteZTWideString(info.FileName);
    out.WriteInt16(info.Level);
    out.WriteZTWideString(info.Language);
    out.WriteByte(uint8_t(info.EncryptionMethod));
    out.WriteInt32(info.Capacity);
  });
  On(Q::RltnRecordCount, [](F& in, F& out) { R32(out, QvlRltnRecordCount(R(in))); });
  // Tables.
  On(Q::TableCreate, [this](F& in, F& out) {
    const int16_t r = R(in);
    // The new handle is stored under its low byte before the reply leaves, because the client's
    // next requests for this table bring only that byte.
    R16(out, Table(QvlTableCreate(r, Zt(in).c_str())));
  });
  Table16(Q::TableDelete, QvlTableDelete);
  Table16(Q::TableAppend, QvlTableAppend);
  Table16(Q::TableAppendConfirm, QvlTableAppendConfirm);
  Table16(Q::TableAppendCancel, QvlTableAppendCancel);
  Table16(Q::TableDeleteRecord, QvlTableDeleteRecord);
  Table16(Q::TableEdit, QvlTableEdit);
  Table16(Q::TableEditConfirm, QvlTableEditConfirm);
  Table16(Q::TableEditCancel, QvlTableEditCancel);
  Table16(Q::TableGetNumFields, QvlTableGetNumFields);
  Table16(Q::TableGetRecordSize, QvlTableGetRecordSize);
  Table16(Q::TableUnmark, QvlTableUnmark);
  Table32(Q::TableGetRowCount, QvlTableGetRowCount);
  Table32(Q::TableFirst, QvlTableFirst);
  Table32(Q::TableLast, QvlTableLast);
  Table32(Q::TableGetRecNo, QvlTableGetRecNo);
  Table32(Q::TableGetNumMarks, QvlTableGetNumMarks);
  // The relation's handle is answered without going through Table, since relation handles are not
  // looked up: R takes them as they are and Rl rebuilds them from the session.
  On(Q::TableGetRltnHdl, [this](F& in, F& out) { R16(out, QvlTableGetRltnHdl(T(in))); });
  On(Q::TableMoveBy, [this](F& in, F& out) {
    const int16_t t = T(in);
    R32(out, QvlTableMoveBy(t, in.ReadInt32()));
  });
  On(Q::TableSetRecNo, [this](F& in, F& out) {
    const int16_t t = T(in);
    R32(out, QvlTableSetRecNo(t, in.ReadInt32()));
  });
  On(Q::TableIsMarked, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableIsMarked(t, in.ReadInt32()));
  });
  On(Q::TableGetFieldSpec, [this](F& in, F& out) {
    const int16_t t = T(in);
    // Zeroed first, because all nine members are written to the reply whatever the routine
    // answers. A failed call thus sends zeros and empty texts and not leftover memory.
    TQvlFieldSpec spec{};
    R16(out, QvlTableGetFieldSpec(t, in.ReadInt16(), &spec));
    out.WriteInt16(spec.No);
    out.WriteZTWideString(spec.Name);
    out.WriteByte(spec.Options);
    out.WriteZTWideString(spec.RangeOrFormula);
    out.WriteZTWideString(spec.SelectOrLink);
    out.WriteInt16(spec.FldType);
    out.WriteInt32(spec.Param);
    out.WriteInt16(spec.InternalPosition);
    out.WriteInt16(spec.InternalSize);
  });
  On(Q::TableGetFieldName, [this](F& in, F& out) {
    const int16_t t = T(in), fieldNo = in.ReadInt16(), maxLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    R16(out, QvlTableGetFieldName(t, fieldNo, text.data(), maxLen));
    // The field name goes out zero-terminated, unlike most texts of a caller's buffer, which carry
    // their length in front.
    out.WriteZTWideString(text.data());
  });
  On(Q::TableGetFieldNo, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableGetFieldNo(t, Zt(in).c_str()));
  });
  On(Q::TableGetDataType, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableGetDataType(t, in.ReadInt16()));
  });
  On(Q::TableGetRltnName, [this](F& in, F& out) {
    const int16_t t = T(in), maxLen = in.ReadInt16();
    const uint16_t fullName = in.ReadWord();
    auto text = Buffer(maxLen);
    R16(out, QvlTableGetRltnName(t, text.data(), maxLen, fullName != 0));
    Text(out, text);
  });
  On(Q::TableLocateRec1, [this](F& in, F& out) {
    const int16_t t = T(in);
    const std::u16string index = Zt(in), key = Zt(in);
    // Filled by the routine and written behind the 32-bit row answer, so the call has to be
    // finished before this value is sent.
    int16_t exact = 0;
    R32(out, QvlTableLocateRec1(t, index.c_str(), key.c_str(), in.ReadInt16(), &exact));
    out.WriteInt16(exact);
  });
  On(Q::TableLocateRec3, [this](F& in, F& out) {
    const int16_t t = T(in);
    const std::u16string condition = Zt(in);
    R16(out, QvlTableLocateRec3(t, condition.c_str(), in.ReadInt16()));
  });
  On(Q::TableGetRecord, [this](F& in, F& out) {
    const int16_t t = T(in);
    const int32_t size = in.ReadInt32();
    // A negative size gives an empty buffer. The reply carries the whole buffer, as long as the
    // client asked for, and bytes the routine did not fill stay 0.
    std::vector<uint8_t> record(size_t(std::max(size, 0)));
    R16(out, QvlTableGetRecord(t, record.data(), size));
    out.WriteLPData(record.data(), int32_t(record.size()));
  });
  On(Q::TableSetRecord, [this](F& in, F& out) {
    const int16_t t = T(in);
    // The size arrives before the data as a field of its own, and the buffer is made from it
    // before the data is read into it.
    const int32_t size = in.ReadInt32();
    std::vector<uint8_t> record(size_t(std::max(size, 0)));
    in.ReadLPData(record.data(), size);
    R16(out, QvlTableSetRecord(t, record.data(), size));
  });
  On(Q::TableSetIndex, [this](F& in, F& out) {
    const int16_t t = T(in);
    const std::u16string index = Zt(in);
    R16(out, QvlTableSetIndex(t, index.c_str(), in.ReadInt16() != 0));
  });
  On(Q::TableSetSQLFilter, [this](F& in, F& out) {
    const int16_t t = T(in);
    const std::u16string filter = Zt(in);
    const int16_t mode = in.ReadInt16(), background = in.ReadInt16();
    R16(out, QvlTableSetSQLFilter(t, filter.c_str(), mode, background != 0));
  });
  // Statements.
  On(Q::StmtSetSqlText, [this](F& in, F& out) {
    const int16_t st = T(in);
    // The SQL text is read with ReadWideString and not with Zt like the other texts, so the two
    // calls are not interchangeable here.
    R16(out, QvlStmtSetSqlText(st, in.ReadWideString().c_str()));
  });
  On(Q::StmtPrepare, [this](F& in, F& out) {
    const int16_t st = T(in);
    R16(out, QvlStmtPrepare(st, in.ReadInt16()));
  });
  Table32(Q::StmtExecute, QvlStmtExecute);
  // The result table is a table of its own to the client, which counts its rows and deletes it by
  // handle. Table has to store it or those requests would not find it.
  On(Q::StmtCreateResultTableHdl,
     [this](F& in, F& out) { R16(out, Table(QvlStmtCreateResultTableHdl(T(in)))); });
  Table16(Q::StmtIsPrepared, QvlStmtIsPrepared);
  Table16(Q::StmtUnprepare, QvlStmtUnprepare);
  Table16(Q::StmtDelete, QvlStmtDelete);
  // More of the tables', relations' and sessions' requests.
  Table32(Q::TableGetAutoNo, QvlTableGetAutoNo);
  Table16(Q::TableCanModify, QvlTableCanModify);
  Table16(Q::TableIsSequenced, QvlTableIsSequenced);
  Table32(Q::TableGetSequenceNo, QvlTableGetSequenceNo);
  Table16(Q::TableGetRltnVersion, QvlTableGetRltnVersion);
  Table16(Q::TableClearRange, QvlTableClearRange);
  // A clone gets a handle of its own, which is stored beside that of the table it was made from.
  On(Q::TableClone, [this](F& in, F& out) { R16(out, Table(QvlTableClone(T(in)))); });
  On(Q::TableSetSequenceNo, [this](F& in, F& out) {
    const int16_t t = T(in);
    R32(out, QvlTableSetSequenceNo(t, in.ReadInt32()));
  });
  On(Q::TableGotoAutoNo, [this](F& in, F& out) {
    const int16_t t = T(in);
    R32(out, QvlTableGotoAutoNo(t, in.ReadInt32()));
  });
  On(Q::TableGotoMark, [this](F& in, F& out) {
    const int16_t t = T(in);
    // Read in a statement of its own: with both reads inside the call, the compiler could take the
    // flag before the distance.
    const int32_t delta = in.ReadInt32();
    R32(out, QvlTableGotoMark(t, delta, in.ReadInt16() != 0));
  });
  On(Q::TableGetAccess, [this](F& in, F& out) {
    // This request carries no length. The server uses 255 units, the same limit the calls in the
    // test pass in.
    auto text = Buffer(255);
    R16(out, QvlTableGetAccess(T(in), text.data(), 255));
    Text(out, text);
  });
  On(Q::TableSetAccess, [this](F& in, F& out) {
    const int16_t t = T(in);
    const std::u16string name = Zt(in);
    R16(out, QvlTableSetAccess(t, name.c_str(), in.ReadInt16() != 0));
  });
  On(Q::TableRefresh, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableRefresh(t, in.ReadInt16() != 0));
  });
  On(Q::TableSetSortOrder, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableSetSortOrder(t, Zt(in).c_str()));
  });
  On(Q::TableActivateFilter, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableActivateFilter(t, in.ReadInt16() != 0));
  });
  On(Q::TableLock, [this](F& in, F& out) {
    // Two 16-bit words follow the table; the first is read here and the second inside the call,
    // which keeps their order fixed.
    const int16_t t = T(in), type = in.ReadInt16();
    R16(out, QvlTableLock(t, type, in.ReadInt16()));
  });
  On(Q::TableUnlock, [this](F& in, F& out) {
    const int16_t t = T(in);
    R16(out, QvlTableUnlock(t, in.ReadInt16()));
  });
  On(Q::StmtSetCompat, [this](F& in, F& out) {
    const int16_t st = T(in);
    R16(out, QvlStmtSetCompat(st, in.ReadInt16()));
  });
  On(Q::StmtGetErrorPos, [this](F& in, F& out) {
    // Row and column are sent even if the routine does not set them, then as 0.
    int32_t row = 0, col = 0;
    R16(out, QvlStmtGetErrorPos(T(in), &row, &col));
    out.WriteInt32(row);
    out.WriteInt32(col);
  });
  Table16(Q::StmtClearParams, QvlStmtClearParams);
  On(Q::RltnGetIntegrityRuleCount,
     [](F& in, F& out) { R16(out, QvlRltnGetIntegrityRuleCount(R(in))); });
  On(Q::RltnGetFullTextIndexCount,
     [](F& in, F& out) { R16(out, QvlRltnGetFullTextIndexCount(R(in))); });
  On(Q::RltnGetRelationTableName, [this](F& in, F& out) {
    const int16_t r = Rl(in);
    const std::u16string field = Zt(in);
    const int16_t maxLen = in.ReadInt16();
    auto text = Buffer(maxLen);
    R16(out, QvlRltnGetRelationTableName(r, field.c_str(), text.data(), maxLen));
    Text(out, text);
  });
  On(Q::RltnRefreshIndex, [this](F& in, F& out) {
    const int16_t r = Rl(in);
    // The request has no field for the last argument, so the server passes a null pointer.
    R16(out, QvlRltnRefreshIndex(r, Zt(in).c_str(), nullptr));
  });
  On(Q::RltnClose, [](F& in, F& out) { R16(out, QvlRltnClose(R(in))); });
  On(Q::SessCheckTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    // Rc: the relation as the client holds it; its low byte is the server's.
    const int16_t r = int16_t((FSess - 1) * 256 + (in.ReadInt16() & 0xFF));
    // The check answers with a table handle that the client reads rows from and deletes, so it is
    // stored like one from TableCreate.
    R16(out, Table(QvlSessCheckTable(s, r, nullptr)));
  });
  On(Q::SessRenameTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    const std::u16string from = Zt(in), to = Zt(in), key = Zt(in);
    R16(out, QvlSessRenameTable(s, from.c_str(), to.c_str(), key.c_str()));
  });
  On(Q::SessRemoveTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    R16(out, QvlSessRemoveTable(s, Zt(in).c_str()));
  });
  On(Q::SessDeleteTable, [this](F& in, F& out) {
    const int16_t s = S(in);
    // Both texts must be read before the call. Written as two arguments, the key could be taken
    // for the path.
    const std::u16string path = Zt(in), key = Zt(in);
    R16(out, QvlSessDeleteTable(s, path.c_str(), key.c_str()));
  });
}

// The handles of one side: its session, the table's relation, a table handle, a statement.
struct TSide {
  // The test sets Sess before the calls start. The other three begin at 0 and are filled as the
  // calls run: Rltn by "open table", Table by "table" and Stmt by "statement".
  int16_t Sess = 0;
  int16_t Rltn = 0;
  int16_t Table = 0;
  int16_t Stmt = 0;
};

// A handle as both sides can agree on: the code, or that there is one (the numbers differ:
// the server's session holds the other copy's relations and tables).
std::string Handle(int32_t h) {
  // Handles of 259 and 514 both give "h" and compare as equal, while an error code such as -3
  // stays "-3" and has to match exactly.
  return h > 0 ? "h" : std::to_string(h);
}
// Turns a text into plain ASCII for comparing and for printing in a failure. Units from 0x80
// upwards all become '?', so two texts that differ only in such letters count as equal. The text
// must be terminated.
std::string Text(const char16_t* text) {
  std::string s;
  for (const char16_t* p = text; *p; ++p)
    s += *p < 0x80 ? char(*p) : '?';
  return s;
}

// Builds two copies of one database and starts the pipe server. The remote side works on the first
// copy through the pipe, the local side on the second directly, so a change made by one side does
// not show up on the other.
class QvlPipeLoopback : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Remote = Dir + "/remote";
    Local = Dir + "/local";
    for (const std::string& dir : {Remote, Local}) {
      std::filesystem::create_directories(dir);
      // An ASSERT inside MakeDatabase leaves only that function and the loop goes on, but a fatal
      // failure during SetUp still keeps the test body from running.
      MakeDatabase(dir);
    }
    Server = std::make_unique<TFakePipeServer>(Dir);
    // The server must be listening before the test creates the client's session; otherwise there
    // would be nothing to connect to.
    ASSERT_TRUE(Server->Listening());
  }

  static std::u16string U(const std::string& s) { return Utf8ToWide(s); }

  // A table "Partner" (a number key, a name, a town) with three rows and an index on the
  // name, made through a local session.
  static void MakeDatabase(const std::string& dir) {
    const int16_t sess = QvlCreateSession(U(dir).c_str());
    ASSERT_GT(sess, 0);
    ASSERT_EQ(QvlSessOpenDb(sess, U(dir).c_str(), u"", u"", 0, 0), 0);
    const int16_t stmt = QvlSessCreateStatement(sess);
    // One statement handle serves all five texts. Each is set, prepared, executed and unprepared
    // before the next is set, and the table has to exist before the rows and the index can be
    // added.
    for (const char16_t* sql :
         {u"CREATE TABLE Partner (KOD INTEGER, NEV VARCHAR(30), VAROS VARCHAR(20))",
          u"INSERT INTO Partner VALUES (1, 'Kovacs', 'Pecs')",
          u"INSERT INTO Partner VALUES (2, 'Nagy', 'Gyor')",
          u"INSERT INTO Partner VALUES (3, 'Szabo', 'Pecs')",
          u"CREATE INDEX NEVI ON Partner (NEV)"}) {
      ASSERT_EQ(QvlStmtSetSqlText(stmt, sql), 0);
      ASSERT_EQ(QvlStmtPrepare(stmt, 0), 0);
      // Execute answers with a number that may be above 0 on success, so only a negative one
      // counts as failure. The two calls before it must answer exactly 0.
      ASSERT_GE(QvlStmtExecute(stmt), 0);
      QvlStmtUnprepare(stmt);
    }
    // The statement is deleted before the session it belongs to.
    QvlStmtDelete(stmt);
    QvlSessDelete(sess);
  }

  // The directories of the two copies, without the suffix that the client's paths get. The entries
  // on full names cut them from the answers.
  std::string Remote, Local;
  std::unique_ptr<TFakePipeServer> Server;
  TSide RemoteSide, LocalSide;
};

// One step of the comparison. Run makes the same calls on whichever side it is given and returns
// all results worth comparing as one text; Name tells in a failure which step differed.
struct TCall {
  const char* Name;
  std::function<std::string(TSide&)> Run;
};

} // namespace

// Runs a list of steps on both sides in turn and compares the texts they return. The expected
// values are not written down: the local session's answer is the measure, so a call that fails the
// same way on both sides passes. At the end the server's list of requests shows whether each
// handler was used.
TEST_F(QvlPipeLoopback, EveryRequestAnswersAsTheLocalSession) {
  TLoopbackServer loopback(U(Remote));
  // The server object is captured by reference and answers from within the pipe server, so it has
  // to outlive the client's last request.
  Server->Respond([&](const TBytes& request) { return loopback.Answer(request); });

  // Set anew before each run and captured by reference, because the two sides open different
  // paths. "open db" is the step that reads it.
  std::string location;
  // The order of the steps is part of the test. They share the handles in TSide and the state of
  // the database, so a step relies on what earlier ones opened, and those that close, rename or
  // delete stand at the end.
  const std::vector<TCall> calls = {
      {"open db",
       [&](TSide& s) {
         return std::to_string(QvlSessOpenDb(s.Sess, U(location).c_str(), u"", u"", 0, 0));
       }},
      {"settings",
       [](TSide& s) { return std::to_string(QvlSessSetSettings(s.Sess, false, false, true, 0)); }},
      {"single file", [](TSide& s) { return std::to_string(QvlSessIsSingleFile(s.Sess)); }},
      {"exists",
       [](TSide& s) {
         return std::to_string(QvlSessExistsTable(s.Sess, u"Partner")) + " " +
                std::to_string(QvlSessExistsTable(s.Sess, u"Nincs"));
       }},
      {"open table",
       [](TSide& s) {
         // The handle is kept for the steps up to "close table". What is compared is only that
         // both sides got one.
         s.Rltn = QvlSessOpenTable(s.Sess, u"Partner", u"", 15, false, false);
         return Handle(s.Rltn);
       }},
      {"open missing",
       [](TSide& s) { return Handle(QvlSessOpenTable(s.Sess, u"Nincs", u"", 15, false, false)); }},
      {"last error",
       [](TSide& s) {
         // The step before asked for a table that does not exist, so there is an error to read
         // here. A step put between the two could change what this one finds.
         int16_t code = 0;
         // The array has one unit more than the length passed, 200 against 199, which leaves room
         // for the terminator that Text looks for. The other text buffers are sized the same way.
         char16_t text[200] = {};
         const int16_t r = QvlSessGetLastError(s.Sess, &code, text, 199);
         // The message names the database's path, which differs between the copies.
         return std::to_string(r) + " " + std::to_string(code);
       }},
      {"table names",
       [](TSide& s) {
         char16_t names[100] = {};
         return std::to_string(QvlSessGetTableNames(s.Sess, names, 99)) + " " + Text(names);
       }},
      {"find relation", [](TSide& s) { return Handle(QvlSessFindRltnHdl(s.Sess, u"Partner")); }},
      {"db info",
       [](TSide& s) {
         TQvlDatabaseInfo info{};
         const int16_t r = QvlSessGetDbInfo(s.Sess, &info);
         // The whole record is compared through a hash of its bytes. A mismatch therefore shows
         // only two different numbers, not the member that differs.
         const std::string bytes(reinterpret_cast<const char*>(&info), sizeof info);
         return std::to_string(r) + " " + std::to_string(std::hash<std::string>()(bytes));
       }},
      {"relation name",
       [](TSide& s) {
         char16_t name[100] = {};
         const int16_t r = QvlRltnGetName(s.Rltn, name, 99, false);
         return std::to_string(r) + " " + Text(name);
       }},
      {"relation full name",
       [&](TSide& s) {
         char16_t name[300] = {};
         const int16_t r = QvlRltnGetName(s.Rltn, name, 299, true);
         // The full name holds the copy's directory.
         std::string text = Text(name);
         // The side is recognised by its address, which is why this lambda captures the fixture.
         // The remote answer comes from the server's own session, so it is expected to start with
         // the plain directory, without the client's suffix.
         const std::string dir = &s == &RemoteSide ? Remote : Local;
         // The rfind from position 0 tests whether the text starts with the directory. With the
         // copies in /t/remote and /t/local, the names /t/remote/X and /t/local/X both become
         // <dir>/X. A text that starts differently is left whole and so shows up as a mismatch.
         if (text.rfind(dir, 0) == 0) text = "<dir>" + text.substr(dir.size());
         return std::to_string(r) + " " + text;
       }},
      {"record count", [](TSide& s) { return std::to_string(QvlRltnRecordCount(s.Rltn)); }},
      {"check count", [](TSide& s) { return std::to_string(QvlRltnGetCheckCount(s.Rltn)); }},
      {"table info",
       [](TSide& s) {
         TQvlTableInfo info{};
         const int16_t r = QvlRltnGetTableInfo(s.Rltn, &info);
         return std::to_string(r) + " " + Text(info.FileName) + " " + std::to_string(info.Level) +
                " " + Text(info.Language) + " " + std::to_string(info.EncryptionMethod) + " " +
                std::to_string(info.Capacity);
       }},
      {"index names",
       [](TSide& s) {
         char16_t names[100] = {};
         return std::to_string(QvlRltnGetIndexNames(s.Rltn, names, 99)) + " " + Text(names);
       }},
      {"create index",
       [](TSide& s) {
         // The index VI exists only for this step and the next two: "index desc" reads it and
         // "delete index" removes it. NEVI, made with the database, stays for the later steps.
         return std::to_string(QvlRltnCreateIndex(s.Rltn, u"VI", u"VAROS", false, 0, nullptr));
       }},
      {"index desc",
       [](TSide& s) {
         char16_t a[100] = {}, b[100] = {};
         // The two calls give each flag once as true and once as false, so flags swapped on the
         // way through the pipe would give different texts.
         const int16_t r1 = QvlRltnGetIndexDesc(s.Rltn, u"VI", a, 99, true, false);
         const int16_t r2 = QvlRltnGetIndexDesc(s.Rltn, u"VI", b, 99, false, true);
         return std::to_string(r1) + " " + Text(a) + " " + std::to_string(r2) + " " + Text(b);
       }},
      {"delete index", [](TSide& s) { return std::to_string(QvlRltnDeleteIndex(s.Rltn, u"VI")); }},
      {"table",
       [](TSide& s) {
         // The table handle is kept for all steps until "close table" deletes it.
         s.Table = QvlTableCreate(s.Rltn, u"");
         return Handle(s.Table);
       }},
      {"table relation", [](TSide& s) { return Handle(QvlTableGetRltnHdl(s.Table)); }},
      {"table relation name",
       [](TSide& s) {
         char16_t name[100] = {};
         const int16_t r = QvlTableGetRltnName(s.Table, name, 99, false);
         return std::to_string(r) + " " + Text(name);
       }},
      {"table relation full name",
       [&](TSide& s) {
         char16_t name[300] = {};
         const int16_t r = QvlTableGetRltnName(s.Table, name, 299, true);
         std::string text = Text(name);
         const std::string dir = &s == &RemoteSide ? Remote : Local;
         if (text.rfind(dir, 0) == 0) text = "<dir>" + text.substr(dir.size());
         return std::to_string(r) + " " + text;
       }},
      {"fields",
       [](TSide& s) {
         std::string out = std::to_string(QvlTableGetNumFields(s.Table));
         // The table was created with three columns, so field number 4 asks past the last one and
         // compares how both sides answer for a field that does not exist.
         for (int16_t f = 1; f <= 4; ++f) {
           char16_t name[50] = {};
           out += " " + std::to_string(QvlTableGetFieldName(s.Table, f, name, 49)) + Text(name) +
                  ":" + std::to_string(QvlTableGetDataType(s.Table, f));
         }
         return out + " " + std::to_string(QvlTableGetFieldNo(s.Table, u"VAROS"));
       }},
      {"field spec",
       [](TSide& s) {
         TQvlFieldSpec spec{};
         const int16_t r = QvlTableGetFieldSpec(s.Table, 2, &spec);
         return std::to_string(r) + " " + std::to_string(spec.No) + Text(spec.Name) + " " +
                std::to_string(spec.Options) + Text(spec.RangeOrFormula) + Text(spec.SelectOrLink) +
                " " + std::to_string(spec.FldType) + " " + std::to_string(spec.Param) + " " +
                std::to_string(spec.InternalPosition) + " " + std::to_string(spec.InternalSize);
       }},
      {"moves",
       [](TSide& s) {
         // The table has three rows, so the move by 5 goes beyond them and both sides must stop at
         // the same place and return the same number.
         return std::to_string(QvlTableGetRowCount(s.Table)) + " " +
                std::to_string(QvlTableFirst(s.Table)) + " " +
                std::to_string(QvlTableMoveBy(s.Table, 1)) + " " +
                std::to_string(QvlTableGetRecNo(s.Table)) + " " +
                std::to_string(QvlTableLast(s.Table)) + " " +
                std::to_string(QvlTableSetRecNo(s.Table, 1)) + " " +
                std::to_string(QvlTableMoveBy(s.Table, 5));
       }},
      {"record",
       [](TSide& s) {
         const int16_t size = QvlTableGetRecordSize(s.Table);
         // A negative size would be an error code, and turned into size_t it would ask for a huge
         // buffer; it gives an empty one instead.
         std::vector<uint8_t> record(size_t(std::max<int16_t>(size, 0)));
         QvlTableSetRecNo(s.Table, 2);
         const int16_t r = QvlTableGetRecord(s.Table, record.data(), size);
         // The string is built from the begin and end of the buffer, so zero bytes inside the
         // record are kept and compared as well.
         return std::to_string(size) + " " + std::to_string(r) + " " +
                std::string(record.begin(), record.end());
       }},
      {"index and locate",
       [](TSide& s) {
         // Starts at -1 so that a value the call never set can be told from an answer of 0.
         int16_t exact = -1;
         const int16_t r = QvlTableSetIndex(s.Table, u"NEVI", false);
         const int32_t at = QvlTableLocateRec1(s.Table, u"NEVI", u"Nagy", 1, &exact);
         const int16_t r3 = QvlTableLocateRec3(s.Table, u"VAROS = 'Pecs'", 0);
         return std::to_string(r) + " " + std::to_string(at) + " " + std::to_string(exact) + " " +
                std::to_string(r3) + " " + std::to_string(QvlTableGetRecNo(s.Table));
       }},
      {"marks",
       [](TSide& s) {
         return std::to_string(QvlTableIsMarked(s.Table, 1)) + " " +
                std::to_string(QvlTableGetNumMarks(s.Table)) + " " +
                std::to_string(QvlTableUnmark(s.Table)) + " " +
                std::to_string(QvlTableGetNumMarks(s.Table));
       }},
      {"filter",
       [](TSide& s) {
         // Of the rows with KOD 1, 2 and 3 the condition fits two. The same step sets an empty
         // filter as well, so that later steps work on the whole table.
         const int16_t r = QvlTableSetSQLFilter(s.Table, u"KOD > 1", 1, false);
         return std::to_string(r) + " " + std::to_string(QvlTableGetRowCount(s.Table)) + " " +
                std::to_string(QvlTableSetSQLFilter(s.Table, u"", 0, false)) + " " +
                std::to_string(QvlTableGetRowCount(s.Table));
       }},
      {"edit",
       [](TSide& s) {
         const int16_t size = QvlTableGetRecordSize(s.Table);
         std::vector<uint8_t> record(size_t(std::max<int16_t>(size, 0)));
         QvlTableFirst(s.Table);
         const int16_t edit = QvlTableEdit(s.Table);
         QvlTableGetRecord(s.Table, record.data(), size);
         // Writes back the record exactly as it was read, so the edit is carried out in full but
         // the rows keep their content for the steps that follow.
         const int16_t set = QvlTableSetRecord(s.Table, record.data(), size);
         return std::to_string(edit) + " " + std::to_string(set) + " " +
                std::to_string(QvlTableEditConfirm(s.Table)) + " " +
                std::to_string(QvlTableEdit(s.Table)) + " " +
                std::to_string(QvlTableEditCancel(s.Table));
       }},
      {"append",
       [](TSide& s) {
         const int16_t size = QvlTableGetRecordSize(s.Table);
         std::vector<uint8_t> record(size_t(std::max<int16_t>(size, 0)));
         QvlTableFirst(s.Table);
         // The first row is read before Append is called, and its bytes then become the new
         // record. If the append is confirmed, the table has four rows instead of three from here
         // on.
         QvlTableGetRecord(s.Table, record.data(), size);
         const int16_t append = QvlTableAppend(s.Table);
         const int16_t set = QvlTableSetRecord(s.Table, record.data(), size);
         const int16_t confirm = QvlTableAppendConfirm(s.Table);
         const int16_t again = QvlTableAppend(s.Table);
         return std::to_string(append) + " " + std::to_string(set) + " " + std::to_string(confirm) +
                " " + std::to_string(again) + " " + std::to_string(QvlTableAppendCancel(s.Table)) +
                " " + std::to_string(QvlRltnRecordCount(s.Rltn));
       }},
      {"transaction",
       [](TSide& s) {
         const int16_t begin = QvlSessBeginTransaction(s.Sess);
         QvlTableLast(s.Table);
         const int16_t deleted = QvlTableDeleteRecord(s.Table);
         // Counted between the delete and the cancel. Together with the count taken after the
         // cancel it shows whether both sides take the row out and bring it back.
         const int32_t during = QvlRltnRecordCount(s.Rltn);
         const int16_t cancel = QvlSessCancelTransaction(s.Sess);
         // A second transaction without changes, so that ending one is compared as well as
         // cancelling one.
         const int16_t again = QvlSessBeginTransaction(s.Sess);
         return std::to_string(begin) + " " + std::to_string(deleted) + " " +
                std::to_string(during) + " " + std::to_string(cancel) + " " +
                std::to_string(QvlRltnRecordCount(s.Rltn)) + " " + std::to_string(again) + " " +
                std::to_string(QvlSessEndTransaction(s.Sess));
       }},
      {"statement",
       [](TSide& s) {
         s.Stmt = QvlSessCreateStatement(s.Sess);
         // The condition fits the rows with KOD 2 and 3. The row that "append" added is a copy of
         // the first one, so it does not count.
         const int16_t text = QvlStmtSetSqlText(s.Stmt, u"SELECT NEV FROM Partner WHERE KOD >= 2");
         const int16_t prepared = QvlStmtPrepare(s.Stmt, 0);
         const int16_t isPrepared = QvlStmtIsPrepared(s.Stmt);
         const int32_t rows = QvlStmtExecute(s.Stmt);
         const int16_t result = QvlStmtCreateResultTableHdl(s.Stmt);
         // A result of 0 or below is a code and not a handle, so it is not used for counting or
         // deleting; -1 then stands in the text where the number of rows would be.
         const int32_t count = result > 0 ? QvlTableGetRowCount(result) : -1;
         if (result > 0) QvlTableDelete(result);
         return Handle(s.Stmt) + " " + std::to_string(text) + " " + std::to_string(prepared) + " " +
                std::to_string(isPrepared) + " " + std::to_string(rows) + " " +
                std::to_string(result > 0) + " " + std::to_string(count) + " " +
                std::to_string(QvlStmtUnprepare(s.Stmt)) + " " +
                std::to_string(QvlStmtDelete(s.Stmt));
       }},
      {"table state",
       [](TSide& s) {
         // Puts both sides on the same row first, since the row left behind by earlier steps would
         // otherwise decide the answers below.
         QvlTableFirst(s.Table);
         char16_t access[256] = {};
         const int16_t a = QvlTableGetAccess(s.Table, access, 255);
         return std::to_string(QvlTableGetAutoNo(s.Table)) + " " +
                std::to_string(QvlTableCanModify(s.Table)) + " " +
                std::to_string(QvlTableIsSequenced(s.Table)) + " " +
                std::to_string(QvlTableGetSequenceNo(s.Table)) + " " +
                std::to_string(QvlTableSetSequenceNo(s.Table, 2)) + " " +
                std::to_string(QvlTableGetRecNo(s.Table)) + " " +
                std::to_string(QvlTableGetRltnVersion(s.Table)) + " " + std::to_string(a) + " " +
                Text(access) + " " + std::to_string(QvlTableGotoAutoNo(s.Table, 1));
       }},
      {"access and order",
       [](TSide& s) {
         char16_t access[256] = {};
         // The calls whose order matters are kept in locals: the access is set, read back and only
         // then replaced by a sort order, and the first row is fetched under that new order.
         const int16_t set = QvlTableSetAccess(s.Table, u"NEVI", false);
         QvlTableGetAccess(s.Table, access, 255);
         const int16_t order = QvlTableSetSortOrder(s.Table, u"VAROS");
         const int32_t first = QvlTableFirst(s.Table);
         return std::to_string(set) + " " + Text(access) + " " + std::to_string(order) + " " +
                std::to_string(first) + " " + std::to_string(QvlTableClearRange(s.Table)) + " " +
                std::to_string(QvlTableRefresh(s.Table, true)) + " " +
                std::to_string(QvlTableActivateFilter(s.Table, false)) + " " +
                std::to_string(QvlTableGotoMark(s.Table, 1, true)) + " " +
                std::to_string(QvlTableSetAccess(s.Table, u"", false));
       }},
      {"lock",
       [](TSide& s) {
         return std::to_string(QvlTableLock(s.Table, 1, 0)) + " " +
                std::to_string(QvlTableUnlock(s.Table, 1));
       }},
      {"clone",
       [](TSide& s) {
         const int16_t clone = QvlTableClone(s.Table);
         // Counted in a statement of its own, because the delete in the return ends the clone's
         // handle.
         const std::string rows = std::to_string(QvlTableGetRowCount(clone));
         return Handle(clone) + " " + rows + " " + std::to_string(QvlTableDelete(clone));
       }},
      {"relation counts",
       [](TSide& s) {
         char16_t name[50] = {};
         // NEV was created as a plain VARCHAR column, so this asks for the linked table of a field
         // that was given no link.
         const int16_t r = QvlRltnGetRelationTableName(s.Rltn, u"NEV", name, 49);
         return std::to_string(QvlRltnGetIntegrityRuleCount(s.Rltn)) + " " +
                std::to_string(QvlRltnGetFullTextIndexCount(s.Rltn)) + " " + std::to_string(r) +
                " " + Text(name) + " " + std::to_string(QvlRltnRefreshIndex(s.Rltn, u"NEVI", nullptr));
       }},
      {"statement compat and errors",
       [](TSide& s) {
         // Uses a new statement of its own, since "statement" has already deleted the one in
         // s.Stmt.
         const int16_t stmt = QvlSessCreateStatement(s.Sess);
         int32_t row = -1, col = -1;
         const int16_t compat = QvlStmtSetCompat(stmt, 0);
         // The text breaks off after WHERE, so Prepare has an error to report and there is a
         // position to ask for. Row and column start at -1, which shows whether the call filled
         // them in.
         QvlStmtSetSqlText(stmt, u"SELECT NEV FROM Partner WHERE");
         const int16_t prepared = QvlStmtPrepare(stmt, 0);
         const int16_t pos = QvlStmtGetErrorPos(stmt, &row, &col);
         return std::to_string(compat) + " " + std::to_string(prepared) + " " +
                std::to_string(pos) + " " + std::to_string(row) + ":" + std::to_string(col) +
                " " + std::to_string(QvlStmtClearParams(stmt)) + " " +
                std::to_string(QvlStmtDelete(stmt));
       }},
      {"check table",
       [](TSide& s) {
         const int16_t check = QvlSessCheckTable(s.Sess, s.Rltn, nullptr);
         // The check's table is read and deleted only if there is one. Otherwise the code alone is
         // compared, followed by an empty text.
         const std::string rows = check > 0 ? std::to_string(QvlTableGetRowCount(check)) : "";
         if (check > 0) QvlTableDelete(check);
         return Handle(check) + " " + rows;
       }},
      {"error position",
       [](TSide& s) {
         char16_t text[100] = {};
         // Only the returned number is compared; the text in the buffer is left out of the result.
         return std::to_string(QvlSessGetLastErrorPos(s.Sess, text, 99));
       }},
      {"close table",
       [](TSide& s) {
         // Ends the use of s.Table and s.Rltn, so a new step that needs either has to stand before
         // this one. The rename that follows then works on a table these handles no longer hold
         // open.
         return std::to_string(QvlTableDelete(s.Table)) + " " +
                std::to_string(QvlRltnClose(s.Rltn)) + " " +
                std::to_string(QvlSessCloseUnneededTables(s.Sess));
       }},
      {"rename and delete tables",
       [](TSide& s) {
         // The results are kept in locals because each call changes what the next one finds:
         // rename, look for the new name, remove, then delete by the same name. After this step
         // there is no Partner table, so only closing the database is left.
         const int16_t rename = QvlSessRenameTable(s.Sess, u"Partner", u"Ugyfel", u"");
         const int16_t exists = QvlSessExistsTable(s.Sess, u"Ugyfel");
         const int16_t remove = QvlSessRemoveTable(s.Sess, u"Ugyfel");
         const int16_t del = QvlSessDeleteTable(s.Sess, u"Ugyfel", u"");
         return std::to_string(rename) + " " + std::to_string(exists) + " " +
                std::to_string(remove) + " " + std::to_string(del) + " " +
                std::to_string(QvlSessExistsTable(s.Sess, u"Ugyfel"));
       }},
      {"close db", [](TSide& s) { return std::to_string(QvlSessCloseDb(s.Sess)); }},
  };

  LocalSide.Sess = QvlCreateSession(U(Local).c_str());
  ASSERT_GT(LocalSide.Sess, 0);
  // The suffix behind the directory is what makes this session a client of the pipe. The session
  // above, on a plain directory, works in this process without it.
  RemoteSide.Sess = QvlCreateSession(U(Remote + "@dbhost").c_str());
  ASSERT_GT(RemoteSide.Sess, 0);
  // Each step runs on both sides before the next begins, so the two copies go through the same
  // changes in parallel. EXPECT lets the loop continue after a mismatch, which keeps the handles
  // moving on and lets the check of unserved requests at the end still mean something.
  for (const TCall& call : calls) {
    location = Remote + "@dbhost";
    const std::string remote = call.Run(RemoteSide);
    location = Local;
    const std::string local = call.Run(LocalSide);
    EXPECT_EQ(remote, local) << call.Name;
  }
  // This also sends the SessDelete request, which no step in the list makes. It has to come before
  // the Join, while the server still answers.
  EXPECT_EQ(QvlSessDelete(RemoteSide.Sess), 0);
  EXPECT_EQ(QvlSessDelete(LocalSide.Sess), 0);
  // Waits for the server before the list of served requests is read, as that list is filled while
  // it answers.
  Server->Join();
  // Every kind the server knows was asked for at least once.
  EXPECT_EQ(loopback.Unserved(), std::vector<int16_t>{});
}
