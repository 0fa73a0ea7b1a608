// The flat routines on a session on a server: the session is made over the server's pipe,
// every routine with a server request goes there with the client's handles, and those
// without one answer "not supported by the remote server".
#include "FakePipeServer.h"
#include "QvlInterface.h"
#include "QvlRequests.h"
#include "TestDir.h"

#include <gtest/gtest.h>

namespace {

// The request numbers of the messages received, in order.
std::vector<int16_t> RequestNumbers(const std::vector<TBytes>& requests) {
  std::vector<int16_t> numbers;
  for (const TBytes& r : requests)
    numbers.push_back(r.size() >= 4 ? int16_t(r[2] | (r[3] << 8)) : int16_t(0));
  return numbers;
}

class QvlInterfaceRemote : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Server = std::make_unique<TFakePipeServer>(Dir);
    ASSERT_TRUE(Server->Listening());
  }
  std::unique_ptr<TFakePipeServer> Server;
};

} // namespace

TEST_F(QvlInterfaceRemote, RoutinesOfASessionOnAServerGoOverItsPipe) {
  Server->Run(
      {Answer16(1, 3), Answer16(QvlRequest::SessOpenDb, 0), Answer16(QvlRequest::SessOpenTable, 3),
       Answer({Reply(QvlRequest::RltnRecordCount, [](TQvlFormatter& f) { f.WriteInt32(42); })}),
       Answer16(QvlRequest::SessBeginTransaction, QVL_ERR_TRANSACTION),
       Answer16(QvlRequest::SessDelete, 0)});
  const int16_t sess = QvlCreateSession(u"C:/data/firm@dbhost");
  ASSERT_GT(sess, 0);
  EXPECT_EQ(QvlSessOpenDb(sess, u"C:/data/firm@dbhost", u"anna", u"", 0, 0), 0);
  // The server's relation 3 in the client's form on this session.
  const int16_t rltn = QvlSessOpenTable(sess, u"Partner", u"", 15, false, false);
  EXPECT_EQ(rltn, (sess - 1) * 256 + 3);
  EXPECT_EQ(QvlRltnRecordCount(rltn), 42);
  // The server's codes are the routine's answer.
  EXPECT_EQ(QvlSessBeginTransaction(sess), QVL_ERR_TRANSACTION);
  // Routines the server does not offer never reach it.
  EXPECT_EQ(QvlSessGetIsolationLevel(sess), QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlRltnRecalcAutoInc(rltn), QVL_ERR_NOT_SUPPORTED);
  // Those that send nothing answer for the server.
  EXPECT_EQ(QvlSessRegisterModifications(sess), 0);
  EXPECT_EQ(QvlSessSetLogLevel(sess, 1), 0);
  EXPECT_EQ(QvlSessSetPasswordCallback(sess, nullptr), 0);
  char16_t name[16];
  EXPECT_EQ(QvlRltnGetRealIndexName(rltn, u"i", name, 15), QVL_ERR_CANNOT_OPEN_TABLE);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  // The session left the list with the server's session.
  EXPECT_EQ(QvlSessCloseDb(sess), QVL_ERR_INVALID_SESSION_HANDLE);
  EXPECT_EQ(RequestNumbers(Server->Join()),
            (std::vector<int16_t>{1, QvlRequest::SessOpenDb, QvlRequest::SessOpenTable,
                                  QvlRequest::RltnRecordCount, QvlRequest::SessBeginTransaction,
                                  QvlRequest::SessDelete}));
  EXPECT_FALSE(Server->ExtraBytes());
}

TEST_F(QvlInterfaceRemote, AFailedStartGivesNoSessionHandle) {
  // The first free handle: a failed session must leave it free.
  const int16_t freeHdl = QvlCreateSession(u"");
  ASSERT_GT(freeHdl, 0);
  ASSERT_EQ(QvlSessDelete(freeHdl), 0);
  // The server refuses the session (answers 0): no handle.
  Server->Run({Answer16(1, 0)});
  EXPECT_EQ(QvlCreateSession(u"db@dbhost"), QVL_ERR_CREATE_SESSION);
  Server->Join();
  // No server there: the time-out code.
  EXPECT_EQ(QvlCreateSession(u"db@otherhost"), QVL_ERR_TIMEOUT);
  const int16_t local = QvlCreateSession(u"");
  EXPECT_EQ(local, freeHdl);
  EXPECT_EQ(QvlSessDelete(local), 0);
}

// Table and statement handles of a session on a server: the server's handles come back in
// the client's form (session * 256 + low byte) and every routine goes to the server with them;
// marks (kept by the client) and change procedures send nothing.
TEST_F(QvlInterfaceRemote, TableAndStatementRoutinesGoToTheServer) {
  const uint8_t record[6] = {1, 2, 3, 4, 5, 6};
  Server->Run({Answer16(1, 3), Answer16(QvlRequest::SessOpenDb, 0),
               Answer16(QvlRequest::SessOpenTable, 3), Answer16(QvlRequest::TableCreate, 7),
               Answer16(QvlRequest::TableAppend, 0),
               Answer({Reply(QvlRequest::TableGetRecord,
                             [&](TQvlFormatter& f) {
                               f.WriteInt16(0);
                               f.WriteLPData(record, 6);
                             })}),
               Answer({Reply(QvlRequest::TableFirst, [](TQvlFormatter& f) { f.WriteInt32(1); })}),
               Answer16(QvlRequest::SessCreateStatement, 5),
               Answer({Reply(QvlRequest::StmtExecute, [](TQvlFormatter& f) { f.WriteInt32(12); })}),
               Answer16(QvlRequest::SessDelete, 0)});
  const int16_t sess = QvlCreateSession(u"C:/data/firm@dbhost");
  ASSERT_GT(sess, 0);
  ASSERT_EQ(QvlSessOpenDb(sess, u"C:/data/firm@dbhost", u"", u"", 0, 0), 0);
  const int16_t rltn = QvlSessOpenTable(sess, u"Partner", u"", 15, false, false);
  const int16_t table = QvlTableCreate(rltn, u"Browse");
  EXPECT_EQ(table, sess * 256 + 7);
  EXPECT_EQ(QvlTableAppend(table), 0);
  uint8_t buffer[4] = {};
  EXPECT_EQ(QvlTableGetRecord(table, buffer, 4), 0); // the caller's size, not the server's
  EXPECT_EQ(buffer[3], 4);
  EXPECT_EQ(QvlTableFirst(table), 1);
  EXPECT_EQ(QvlTableAddMark(table, 1), QVL_ERR_NOT_SUPPORTED);
  EXPECT_EQ(QvlTableSetOnChangeProc(table, nullptr), QVL_ERR_INVALID_TABLE_HANDLE);
  const int16_t st = QvlSessCreateStatement(sess);
  EXPECT_EQ(st, sess * 256 + 5);
  EXPECT_EQ(QvlStmtExecute(st), 12);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  // The session is gone: its handles with it.
  EXPECT_EQ(QvlTableFirst(table), QVL_ERR_INVALID_TABLE_HANDLE);
  EXPECT_EQ(QvlStmtExecute(st), QVL_ERR_INVALID_STATEMENT_HANDLE);
  EXPECT_EQ(RequestNumbers(Server->Join()),
            (std::vector<int16_t>{
                1, QvlRequest::SessOpenDb, QvlRequest::SessOpenTable, QvlRequest::TableCreate,
                QvlRequest::TableAppend, QvlRequest::TableGetRecord, QvlRequest::TableFirst,
                QvlRequest::SessCreateStatement, QvlRequest::StmtExecute, QvlRequest::SessDelete}));
  EXPECT_FALSE(Server->ExtraBytes());
}

// Clones, record ids and link-table entries of a remote table handle go to the server; a
// clone's handle comes back in the client's form.
TEST_F(QvlInterfaceRemote, ClonesRecordIdsAndLinkEntriesGoToTheServer) {
  Server->Run(
      {Answer16(1, 3), Answer16(QvlRequest::SessOpenDb, 0), Answer16(QvlRequest::SessOpenTable, 3),
       Answer16(QvlRequest::TableCreate, 7), Answer16(QvlRequest::TableClone, 8),
       Answer({Reply(QvlRequest::TableGotoAutoNo, [](TQvlFormatter& f) { f.WriteInt32(5); })}),
       Answer16(QvlRequest::TableChangeRelEntry, QVL_ERR_RECORD_NOT_FOUND),
       Answer16(QvlRequest::SessDelete, 0)});
  const int16_t sess = QvlCreateSession(u"C:/data/firm@dbhost");
  ASSERT_GT(sess, 0);
  ASSERT_EQ(QvlSessOpenDb(sess, u"C:/data/firm@dbhost", u"", u"", 0, 0), 0);
  const int16_t table =
      QvlTableCreate(QvlSessOpenTable(sess, u"Partner", u"", 15, false, false), u"B");
  EXPECT_EQ(QvlTableClone(table), sess * 256 + 8);
  EXPECT_EQ(QvlTableGotoAutoNo(table, 42), 5);
  EXPECT_EQ(QvlTableChangeRelEntry(table, 1, 2, 3), QVL_ERR_RECORD_NOT_FOUND);
  EXPECT_EQ(QvlSessDelete(sess), 0);
  EXPECT_EQ(RequestNumbers(Server->Join()),
            (std::vector<int16_t>{1, QvlRequest::SessOpenDb, QvlRequest::SessOpenTable,
                                  QvlRequest::TableCreate, QvlRequest::TableClone,
                                  QvlRequest::TableGotoAutoNo, QvlRequest::TableChangeRelEntry,
                                  QvlRequest::SessDelete}));
  EXPECT_FALSE(Server->ExtraBytes());
}
