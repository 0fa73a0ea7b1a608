/*
 * Checks the frame builder with hand-made bytes and the scanning device against SANE's own
 * backends. The builder tests are tables of cases, each run through a fresh builder in the order
 * BeginFrame, Append, EndFrame. The device tests write SANE's driver list before a device object
 * starts SANE. Where a worker answers, they run the event loop while waiting, because the answer
 * arrives as a queued call. A missing backend or a taken port skips a test instead of failing it.
 */
#include "SanedPort.h"
#include "SaneLeakUnwinding.h"
#include "ScanDevice.h"
#include "TestDir.h"

#include <QObject>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>


namespace {

// ---- assembling frames ----

QRgb Pixel(const QImage& image, int x, int y) {
  // QImage::pixel returns an opaque alpha as well: gray 10 reads 0xFF0A0A0A, and the mask leaves
  // the 0x0A0A0A that the tables hold.
  return image.pixel(x, y) & 0xFFFFFF;
}

struct TFrameData {
  TScanFrame Frame;
  std::vector<unsigned char> Bytes;
};

// All Frames of a case go into one builder in order, so three single-colour frames make one
// picture.
struct TAssembleCase {
  const char* Name;
  std::vector<TFrameData> Frames;
  int Width, Height;
  QRgb FirstPixel, LastPixel; // 0xRRGGBB of (0, 0) and (W-1, H-1)
};

// The braces fill TScanFrame by position, so this list must follow the order of its fields; the
// bytes of a row come before its pixels.
TScanFrame Frame(TScanFrameKind kind, int bpl, int ppl, int lines, int depth = 8,
                 bool last = true) {
  return {kind, bpl, ppl, lines, depth, last};
}

TEST(ScanImageBuilder, AssemblesEveryFrameKindAndDepth) {
  // Copying whole integers keeps the test independent of byte order. The high bytes 0xAB and 0x03
  // are expected; a builder keeping the low ones would give 0x12 and 0x40.
  const uint16_t hi = 0xAB12, lo = 0x0340; // 16-bit samples in the machine's order
  std::vector<unsigned char> sixteen(4);
  std::memcpy(sixteen.data(), &hi, 2);
  std::memcpy(sixteen.data() + 2, &lo, 2);
  // The padded case needs the row stride: row 1 starts at byte 4, so its last pixel is 40 (0x28),
  // not the filler 99. In the one-bit colour case 0xA4 is 10100100: bits 1,0,1 make the first
  // pixel FF00FF, bits 0,0,1 the second 0000FF, and the last two bits are unused. With unknown
  // height, three bytes at one byte per row make three rows.
  const std::vector<TAssembleCase> cases = {
      {"gray 8",
       {{Frame(TScanFrameKind::Gray, 2, 2, 2), {10, 20, 30, 40}}},
       2,
       2,
       0x0A0A0A,
       0x282828},
      {"gray 8 with padded rows",
       {{Frame(TScanFrameKind::Gray, 4, 2, 2), {10, 20, 99, 99, 30, 40, 99, 99}}},
       2,
       2,
       0x0A0A0A,
       0x282828},
      {"rgb 8",
       {{Frame(TScanFrameKind::Rgb, 6, 2, 1), {1, 2, 3, 4, 5, 6}}},
       2,
       1,
       0x010203,
       0x040506},
      {"three frames",
       {{Frame(TScanFrameKind::Red, 2, 2, 1, 8, false), {200, 201}},
        {Frame(TScanFrameKind::Green, 2, 2, 1, 8, false), {100, 101}},
        {Frame(TScanFrameKind::Blue, 2, 2, 1, 8, true), {50, 51}}},
       2,
       1,
       0xC86432,
       0xC96533},
      {"gray 1 bit: set is black",
       {{Frame(TScanFrameKind::Gray, 1, 2, 1, 1), {0x80}}},
       2,
       1,
       0x000000,
       0xFFFFFF},
      {"rgb 1 bit: set is full",
       {{Frame(TScanFrameKind::Rgb, 1, 2, 1, 1), {0xA4}}},
       2,
       1,
       0xFF00FF,
       0x0000FF},
      {"gray 16 keeps the high byte",
       {{Frame(TScanFrameKind::Gray, 4, 2, 1, 16), sixteen}},
       2,
       1,
       0xABABAB,
       0x030303},
      {"unknown height counts whole rows",
       {{Frame(TScanFrameKind::Gray, 1, 1, -1), {7, 8, 9}}},
       1,
       3,
       0x070707,
       0x090909},
  };
  for (const TAssembleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScanImageBuilder builder;
    for (const TFrameData& f : c.Frames) {
      ASSERT_TRUE(builder.BeginFrame(f.Frame)) << builder.Error().toStdString();
      ASSERT_TRUE(builder.Append(f.Bytes.data(), f.Bytes.size()));
      ASSERT_TRUE(builder.EndFrame()) << builder.Error().toStdString();
    }
    const QImage& image = builder.Image();
    // The size must be right before pixels are read, since the last pixel is looked up by the
    // expected width and height.
    ASSERT_EQ(image.size(), QSize(c.Width, c.Height));
    EXPECT_EQ(Pixel(image, 0, 0), c.FirstPixel);
    EXPECT_EQ(Pixel(image, c.Width - 1, c.Height - 1), c.LastPixel);
  }
}

// Most cases are refused by the first BeginFrame. Surplus bytes are caught by Append, a missing
// row by EndFrame, and a differing colour frame by the second BeginFrame.
TEST(ScanImageBuilder, RefusesUnusableFramesBeforeAllocating) {
  struct TCase {
    const char* Name;
    TScanFrame First;
    std::vector<unsigned char> Bytes;
    TScanFrame Second; // used when PixelsPerLine > 0
    const char* Text;  // part of the message
  };
  // The huge case passes the row check, as 666,666,666 pixels of 3 bytes need 1,999,999,998 bytes
  // and the row has 2,000,000,000; only the side limit refuses it, and its bit count needs 64
  // bits. The short row has 40 bits where two RGB pixels need 48. The far longer row exceeds its
  // one needed byte plus the 4096 allowed as padding.
  const std::vector<TCase> cases = {
      // An A4 page at 600 dpi is 4961 x 7016 pixels; 7200 on a side is the most.
      {"too wide", Frame(TScanFrameKind::Gray, 7201, 7201, 1), {}, {}, "túl nagy"},
      {"too tall", Frame(TScanFrameKind::Gray, 1, 1, 7201), {}, {}, "túl nagy"},
      {"huge both ways, 64-bit product",
       Frame(TScanFrameKind::Rgb, 2'000'000'000, 2'000'000'000 / 3, 2'000'000'000),
       {},
       {},
       "túl nagy"},
      {"12-bit samples", Frame(TScanFrameKind::Gray, 4, 2, 1, 12), {}, {}, "12 bites"},
      {"row shorter than its pixels", Frame(TScanFrameKind::Rgb, 5, 2, 1), {}, {}, "hibás"},
      {"row far longer than its pixels",
       Frame(TScanFrameKind::Gray, 0x01010100, 1, 7000),
       {},
       {},
       "hibás"},
      {"no width", Frame(TScanFrameKind::Gray, 1, 0, 1), {}, {}, "hibás"},
      {"no height", Frame(TScanFrameKind::Gray, 1, 1, 0), {}, {}, "hibás"},
      {"more bytes than declared",
       Frame(TScanFrameKind::Gray, 1, 1, 2),
       {1, 2, 3},
       {},
       "több adatot"},
      {"no row arrives", Frame(TScanFrameKind::Gray, 2, 2, 2), {1}, {}, "nem küldött"},
      {"colour frames of two sizes",
       Frame(TScanFrameKind::Red, 2, 2, 1, 8, false),
       {1, 2},
       Frame(TScanFrameKind::Green, 3, 3, 1),
       "eltérő"},
  };
  // An A4 page at 600 dpi, either way up, in colour at 16 bits: accepted.
  for (const TScanFrame& a4 : {Frame(TScanFrameKind::Rgb, 4961 * 6, 4961, 7016, 16),
                               Frame(TScanFrameKind::Rgb, 7016 * 6, 7016, 4961, 16)}) {
    // Only BeginFrame runs, so no page-sized buffer is filled. Six bytes per pixel are three
    // channels of two bytes.
    TScanImageBuilder builder;
    EXPECT_TRUE(builder.BeginFrame(a4)) << builder.Error().toStdString();
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScanImageBuilder builder;
    // The chain stops at the first refusal, which keeps that step's code and message for the
    // checks below.
    bool ok = builder.BeginFrame(c.First) && builder.Append(c.Bytes.data(), c.Bytes.size()) &&
              builder.EndFrame();
    if (ok && c.Second.PixelsPerLine > 0) ok = builder.BeginFrame(c.Second);
    EXPECT_FALSE(ok);
    EXPECT_NE(builder.ErrorCode(), 0);
    // The text shows which check refused. A bad description that slipped through with no bytes
    // would still fail in EndFrame, but with the "nem küldött" message.
    EXPECT_TRUE(builder.Error().contains(QString::fromUtf8(c.Text)))
        << builder.Error().toStdString();
  }
}

// ---- scanning with SANE's test backend ----

// A private SANE configuration whose driver list holds only the given lines. SANE reads
// the configuration folder's name once per process, so every test of the process uses the
// same folder and rewrites its list.
class ScanDeviceTest : public ::testing::Test {
protected:
  void UseDrivers(const std::string& lines, const std::string& netHosts = "") {
    // Created by the first call and kept until the process ends, so the path stays the same for
    // all tests.
    static TTestDir dir;
    // Each stream is a temporary that closes at the end of its statement, so both files are
    // complete before SANE reads them. Opening truncates, so no driver or host of an earlier test
    // remains.
    std::ofstream(dir / "dll.conf") << lines;
    std::ofstream(dir / "net.conf") << netHosts;
    ::setenv("SANE_CONFIG_DIR", dir.Path().c_str(), 1);
  }
  // GTEST_SKIP returns from this helper only, so a caller must test IsSkipped() and return itself.
  void UseTestBackend() {
    bool found = false;
    for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane",
                            "/usr/lib/sane", "/usr/local/lib/sane"})
      found = found || std::filesystem::exists(std::string(dir) + "/libsane-test.so.1");
    if (!found)
      GTEST_SKIP() << "SANE's test backend (libsane-test.so.1, package libsane1) is not installed";
    UseDrivers("test\n");
  }
};

TEST_F(ScanDeviceTest, NoDriverMeansNotAvailable) {
  UseDrivers("");
  TScanDevice device;
  EXPECT_FALSE(device.StartDevice());
  EXPECT_TRUE(device.Sources().empty());
  // Index 0 is already out of range for an empty list, so Scan answers SANE_STATUS_INVAL without
  // opening a device.
  const TScanResult result = device.Acquire(0);
  EXPECT_FALSE(result.Ok());
  EXPECT_NE(result.Code, 0);
  EXPECT_FALSE(result.Text.isEmpty());
}

TEST_F(ScanDeviceTest, ListsAndScansTheTestDevices) {
  UseTestBackend();
  if (IsSkipped()) return;
  TScanDevice device;
  ASSERT_TRUE(device.StartDevice());
  // An assertion that ends the test, because the lines below index the list.
  ASSERT_EQ(device.Sources().size(), 2u);
  EXPECT_EQ(device.Sources()[0], "Noname frontend-tester");
  const TScanResult result = device.Acquire(1);
  ASSERT_TRUE(result.Ok()) << result.Text.toStdString();
  EXPECT_GT(result.Image.width(), 1);
  EXPECT_GT(result.Image.height(), 1);
  EXPECT_EQ(result.Image.format(), QImage::Format_RGB888);
  // A second scan on the same device object works as the first.
  EXPECT_TRUE(device.Acquire(0).Ok());
}

TEST_F(ScanDeviceTest, ScanOnAWorkerReportsOnTheCallersThread) {
  UseTestBackend();
  if (IsSkipped()) return;
  TScanDevice device;
  ASSERT_TRUE(device.StartDevice());
  QObject receiver;
  struct TCase {
    int Index;
    bool CancelAtOnce;
  };
  // A full scan, a cancelled one and an index beyond the two listed devices, all on one device
  // object. The worker clears Busy before it posts its answer, so the next round is not turned
  // away.
  for (const TCase c : {TCase{0, false}, TCase{0, true}, TCase{7, false}}) {
    SCOPED_TRACE(c.Index);
    bool done = false;
    TScanResult result;
    ASSERT_TRUE(device.AcquireAsync(c.Index, &receiver, [&](const TScanResult& r) {
      EXPECT_EQ(QThread::currentThread(), receiver.thread());
      result = r;
      done = true;
    }));
    // Must follow AcquireAsync, which resets the cancel flag before starting its worker; a cancel
    // made earlier would be lost.
    if (c.CancelAtOnce) device.Cancel();
    // The answer is queued to this very thread, so a plain blocking wait would never see it;
    // qWaitFor keeps processing events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(result.Cancelled, c.CancelAtOnce);
    if (c.Index == 7)
      EXPECT_EQ(result.Text, "Invalid argument");
    else
      EXPECT_EQ(result.Ok(), !c.CancelAtOnce) << result.Text.toStdString();
  }
}

// The list is read on a worker and answered on the caller's thread.
TEST_F(ScanDeviceTest, TheListIsReadOnAWorker) {
  UseTestBackend();
  if (IsSkipped()) return;
  TScanDevice device;
  QObject receiver;
  std::optional<bool> answer;
  ASSERT_TRUE(device.StartDeviceAsync(&receiver, [&](bool available) {
    EXPECT_EQ(QThread::currentThread(), receiver.thread());
    answer = available;
  }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
  EXPECT_TRUE(*answer);
  // Reading the list is sound here because the worker finished writing it before it posted the
  // answer.
  EXPECT_EQ(device.Sources().size(), 2u);
  EXPECT_FALSE(device.Busy());
}

// SANE's network driver pointed at a listener on this machine's saned port: the list the
// program asks for by default never reaches it; only one asked for with the network does.
TEST_F(ScanDeviceTest, OnlyLocalScannersAreAskedForUnlessTheNetworkIsWanted) {
  bool found = false;
  for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane",
                          "/usr/lib/sane", "/usr/local/lib/sane"})
    found = found || std::filesystem::exists(std::string(dir) + "/libsane-net.so.1");
  if (!found) GTEST_SKIP() << "SANE's network backend (libsane-net.so.1) is not installed";
  // Listens before any device starts SANE, so a connection attempt of the driver has somewhere to
  // arrive.
  TSanedPort saned;
  if (!saned.Listening()) GTEST_SKIP() << "the saned port 6566 is taken";
  UseDrivers("net\n", "connect_timeout = 5\n127.0.0.1\n");
  {
    // The scope ends this device's use of SANE before the second one starts it again.
    TScanDevice device;
    EXPECT_FALSE(device.StartDevice());
  }
  // StartDevice has finished its listing by now, so a connection it made would already be pending
  // and no waiting is needed.
  EXPECT_FALSE(saned.Accept(0)) << "the default list asked the network";

  TScanDevice device;
  std::optional<bool> answer;
  QObject receiver;
  // The listing has to run on a worker: this thread plays the network peer, and a blocking
  // StartDevice would keep it from accepting and dropping the connection.
  ASSERT_TRUE(device.StartDeviceAsync(
      &receiver, [&](bool available) { answer = available; },
      /*network=*/true));
  EXPECT_TRUE(saned.Accept(30000)) << "the network list never asked";
  saned.DropPeer(); // the driver gives up and its list comes back empty
  saned.Close();
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 30000));
  EXPECT_FALSE(*answer);
}

} // namespace
