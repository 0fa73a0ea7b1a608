// Any bytes as the server's replies to a remote session: the session starts and sends every
// kind of request it knows, reading each reply into caller buffers of exact sizes. A reply
// may be anything: misplaced, cut short, too long, with wrong counts. Every call must end in
// a result or a code (never a crash, a read or write outside the message or the caller's
// buffers, or an allocation beyond the reply's size), and handles it hands out must be in
// their remote forms.
//
// The input is a list of replies, each: one flags byte, a 16-bit little-endian length, then
// that many bytes (cut at the input's end). Flags bit 0 puts the header "kind, number of the
// request last sent" in front (bit 1: kind 4, a progress report, else kind 2), so the fuzzer
// reaches the reply fields without guessing request numbers.
#include "QvlRemoteSession.h"
#include "QvlRequests.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
class TFuzzChannel : public TQvlPipeChannel {
public:
  TFuzzChannel(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  void Connect() override { FConnected = true; }
  void Disconnect() override {
    FConnected = false;
    FMessage.clear();
    FUsed = 0;
  }
  bool Connected() const override { return FConnected; }
  void SendBuffer(const void* data, int32_t size) override {
    if (!FConnected) throw EQvlPipe("Not connected to the server");
    if (size >= 4) std::memcpy(&FLastRequest, static_cast<const uint8_t*>(data) + 2, 2);
  }
  int32_t ReceiveBuffer(void* data, int32_t size) override {
    if (!FConnected) throw EQvlPipe("Not connected to the server");
    if (FUsed == FMessage.size()) NextMessage();
    const size_t n = std::min<size_t>(FMessage.size() - FUsed, static_cast<size_t>(size));
    if (n > 0) std::memcpy(data, FMessage.data() + FUsed, n);
    FUsed += n;
    return static_cast<int32_t>(n);
  }
  bool MoreData() const override { return FUsed < FMessage.size(); }
  void SetReadTimeOut(int32_t) override {}

private:
  void NextMessage() {
    if (FPos + 3 > FSize) {
      Disconnect();
      throw EQvlPipe("Timeout while waiting for response");
    }
    const uint8_t flags = FData[FPos];
    size_t len = FData[FPos + 1] | FData[FPos + 2] << 8;
    FPos += 3;
    len = std::min(len, FSize - FPos);
    FMessage.clear();
    FUsed = 0;
    if (flags & 1) {
      const uint8_t kind = (flags & 2) ? 4 : 2;
      const uint8_t header[4] = {kind, 0, static_cast<uint8_t>(FLastRequest & 0xFF),
                                 static_cast<uint8_t>(FLastRequest >> 8)};
      FMessage.assign(header, header + 4);
    }
    FMessage.insert(FMessage.end(), FData + FPos, FData + FPos + len);
    FPos += len;
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  bool FConnected = false;
  uint16_t FLastRequest = 0;
  std::vector<uint8_t> FMessage;
  size_t FUsed = 0;
};

// A remote table or relation handle of local session 2, or a code.
void CheckTable(int32_t hdl) {
  if (hdl > 0 && (hdl < 512 || hdl > 767)) std::abort();
}
void CheckRelation(int32_t hdl) {
  if (hdl > 0 && (hdl < 256 || hdl > 511)) std::abort();
}

// A caller's buffer of exactly n elements (ASan sees any write past it).
template <class T> struct TBuf {
  explicit TBuf(size_t n) : Data(new T[n]) {}
  ~TBuf() { delete[] Data; }
  T* Data;
};

int16_t Progress(int32_t, int32_t, void* param) {
  ++*static_cast<int*>(param);
  return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TQvlRemoteSession::ChannelMaker() = [&](const std::string&) {
    return std::unique_ptr<TQvlPipeChannel>(new TFuzzChannel(data, size));
  };
  TQvlRemoteSession s("db@server");
  if (s.Initialize(2) <= 0) return 0;

  {
    TBuf<char16_t> text(9);
    int16_t code = 0;
    s.QvlSessGetLastError(2, &code, text.Data, 8);
    s.QvlSessGetLastErrorPos(2, text.Data, 8);
    s.QvlGetErrorMsg(-100, text.Data, 8);
    s.QvlRltnGetName(259, text.Data, 8, true);
    s.QvlRltnGetIndexNames(259, text.Data, 8);
    s.QvlRltnGetIndexDesc(259, u"NEV", text.Data, 8, true, false);
    s.QvlRltnGetRelationTableName(259, u"F", text.Data, 8);
    s.QvlRltnFullTextIndexGetIndexNames(259, text.Data, 8);
    s.QvlRltnFullTextIndexGetRelationNames(259, 1, text.Data, 8);
    TBuf<char16_t> child(5);
    CheckRelation(s.QvlRltnGetParentRltn(259, text.Data, child.Data, 8, 4));
    s.QvlRltnGetMasterLink(259, 260, text.Data, child.Data, 8, 4);
    s.QvlSessGetTableNames(2, text.Data, 8);
  }
  {
    TQvlDatabaseInfo dbInfo{};
    s.QvlSessGetDbInfo(2, &dbInfo);
    auto net = std::make_unique<TQvlNetParams>();
    s.QvlSessGetDefaultNetParams(2, net.get());
    auto info = std::make_unique<TQvlTableInfo>();
    s.QvlRltnGetTableInfo(259, info.get());
    auto check = std::make_unique<TQvlCheckSpec>();
    s.QvlRltnGetCheckSpec(259, 0, check.get());
    auto ft = std::make_unique<TQvlFullTextIndexSpec>();
    s.QvlRltnGetFulltextIndexSpec(259, 0, ft.get());
    auto rule = std::make_unique<TQvlIntegrityRuleSpec>();
    s.QvlRltnGetIntegrityRuleSpec(259, 0, rule.get());
    auto def = std::make_unique<TQvlFullTextDefinition>();
    s.QvlRltnCreateFullTextIndex(259, def.get(), nullptr);
  }
  {
    TBuf<uint8_t> tokens(6);
    const int16_t tables[2] = {513, 514};
    s.QvlSessTokenize(2, 1, tables, 2, tokens.Data, u"a = 1", 6);
    s.QvlSessTokenizeSelection(2, tables, 2, 1, tokens.Data, u"a = 1", 6);
  }
  int progress = 0;
  s.QvlRltnRefreshFullTextIndex(259, u"FT", Progress, &progress);
  s.QvlRltnCreateFullTextIndex2(259, u"FT", u"NEV", u"", u" ", nullptr, nullptr);
  CheckRelation(s.QvlSessOpenTable(2, u"Partner", u"", 15, false, false));
  CheckRelation(s.QvlSessAddTable(2, u"Partner"));
  CheckRelation(s.QvlSessFindRltnHdl(2, u"Partner"));
  CheckRelation(s.QvlSessGetRltnHdl(2, 1));
  CheckTable(s.QvlSessCheckTable(2, 259, nullptr));
  CheckTable(s.QvlSessCreateStatement(2));
  CheckTable(s.QvlTableCreate(259, u""));
  CheckRelation(s.QvlTableGetRltnHdl(517));
  CheckTable(s.QvlStmtCreateResultTableHdl(517));
  s.QvlRltnRecordCount(259);
  s.QvlGenericInt16(QvlRequest::TableAppend, 517);
  s.QvlGenericInt32(QvlRequest::TableGetRowCount, 517);
  {
    TBuf<uint8_t> record(37);
    s.QvlTableGetRecord(517, record.Data, 37);
    uint16_t type = 0;
    const int32_t blobSize = s.QvlTableInitGetBlob(517, 3, 10000, &type);
    const int32_t want = std::clamp(blobSize, 0, 9000);
    TBuf<uint8_t> blob(static_cast<size_t>(want) + 1);
    s.QvlTablePerformGetBlob(517, blob.Data, want);
    s.QvlTableSetBlob(517, 3, blob.Data, want);
  }
  {
    auto spec = std::make_unique<TQvlFieldSpec>();
    s.QvlTableGetFieldSpec(517, 1, spec.get());
    auto usage = std::make_unique<TQvlTableUsageRecord>();
    s.QvlTableGetUsage(517, usage.get());
    TQvlIndexInfoBlock index{};
    s.QvlIndexGetInfo(259, u"NEV", &index);
    TQvlRltnInfo rltnInfo{};
    s.QvlRltnGetInfo(259, &rltnInfo);
    TBuf<char16_t> table(5), column(3);
    s.QvlTableGetBaseField(517, 1, table.Data, 4, column.Data, 2);
    s.QvlTableGetFieldName(517, 1, table.Data, 4);
    int16_t kind = 0;
    s.QvlTableFindLinkedRecordId(517, 1, u"x", &kind);
    // A record buffer holds a record of the size the server gives (below 32768 bytes).
    std::vector<uint8_t> recordBuffer(32767);
    const uint8_t* record = recordBuffer.data();
    bool exact = false;
    s.QvlTableLocateRec2(517, u"NEV", record, 1, &exact);
    int32_t row = 0, col = 0;
    s.QvlStmtGetErrorPos(513, &row, &col);
    TBuf<uint8_t> wide(7);
    s.QvlTableGetWideBlob(517, 2, wide.Data, 7);
    CheckTable(s.QvlTableCreateRelTable(517, record, u"L"));
    CheckTable(s.QvlTableLink(517, 518, 1, u"", u""));
  }
  (void)s.GetDatabaseNames();
  try {
    (void)s.GetHomeDirectory();
    (void)s.GetLogLevel();
    s.SetThreadCount(2);
  } catch (const Exception&) {
  }
  s.QvlSessDelete(2);
  s.Uninitialize();
  return 0;
}
