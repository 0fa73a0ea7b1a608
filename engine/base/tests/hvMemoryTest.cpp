/*
 * Pins down the exact bytes that typed reads and writes produce in raw memory. Each test writes
 * values at given offsets, compares the bytes with literal lists and usually reads them back, so
 * an error made alike in both directions still shows. Buffers are often filled with 0xEE first,
 * which reveals any byte written beyond a value's end. The calls take no buffer size, so the
 * caller has to provide enough room.
 */
#include "hvMemory.h"

#include <gtest/gtest.h>

namespace {

std::vector<uint8_t> Bytes(const std::vector<uint8_t>& buf, size_t from, size_t count) {
  return std::vector<uint8_t>(buf.begin() + from, buf.begin() + from + count);
}

} // namespace

TEST(TypedMemory, IntegersAreLittleEndianAtAnyOffset) {
  std::vector<uint8_t> buf(32, 0xEE);
  // The offsets are mostly odd, so the values lie unaligned, and they follow each other without
  // gaps up to the single byte at 15.
  ThvMemory::WriteInt16(buf.data(), 1, -2);
  ThvMemory::WriteInt32(buf.data(), 3, 0x01020304);
  ThvMemory::WriteInt64(buf.data(), 7, -0x0102030405060708LL);
  ThvMemory::WriteInt8(buf.data(), 15, -1);
  ThvMemory::WriteDouble(buf.data(), 17, 1.0);
  // The low byte comes first: -2 is 0xFFFE and is stored as FE FF, after the untouched filler at
  // offset 0.
  EXPECT_EQ(Bytes(buf, 0, 7), (std::vector<uint8_t>{0xEE, 0xFE, 0xFF, 4, 3, 2, 1}));
  EXPECT_EQ(Bytes(buf, 7, 8),
            (std::vector<uint8_t>{0xF8, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}));
  EXPECT_EQ(Bytes(buf, 17, 8), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(ThvMemory::ReadInt16(buf.data(), 1), -2);
  EXPECT_EQ(ThvMemory::ReadInt32(buf.data(), 3), 0x01020304);
  EXPECT_EQ(ThvMemory::ReadInt64(buf.data(), 7), -0x0102030405060708LL);
  EXPECT_EQ(ThvMemory::ReadInt8(buf.data(), 15), -1);
  // The same byte reads as -1 when signed and as 255 when unsigned.
  EXPECT_EQ(ThvMemory::ReadUInt8(buf.data(), 15), 255);
  EXPECT_EQ(ThvMemory::ReadDouble(buf.data(), 17), 1.0);
}

TEST(TypedMemory, GuidLayout) {
  TGUID g;
  g.D1 = 0x11223344;
  g.D2 = 0x5566;
  g.D3 = 0x7788;
  for (int i = 0; i < 8; ++i)
    g.D4[i] = static_cast<uint8_t>(0xA0 + i);
  std::vector<uint8_t> buf(17, 0);
  ThvMemory::WriteGuid(buf.data(), 1, g);
  // The first three fields are integers and stored low byte first; the eight bytes of D4 keep
  // their order.
  EXPECT_EQ(Bytes(buf, 1, 16),
            (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 0xA0, 0xA1, 0xA2,
                                  0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  EXPECT_EQ(CompareGuids(ThvMemory::ReadGuid(buf.data(), 1), g), 0);
}

TEST(TypedMemory, Real48) {
  struct Case {
    TReal48 Bytes;
    long double Value;
  };
  // The first byte is the exponent, offset by 129, and the top bit of the last byte is the sign.
  // The bits below it are the fraction after an implied 1: 132 with 0x20 gives 1.25 times 8, which
  // is 10.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0}, 0.0L},
      {{0, 1, 2, 3, 4, 5}, 0.0L}, // exponent 0 is zero whatever the mantissa
      {{129, 0, 0, 0, 0, 0}, 1.0L},
      {{129, 0, 0, 0, 0, 0x80}, -1.0L},
      {{130, 0, 0, 0, 0, 0x40}, 3.0L},    // 1.1b x 2
      {{126, 0, 0, 0, 0, 0x80}, -0.125L}, // 2^-3, negative
      {{132, 0, 0, 0, 0, 0x20}, 10.0L},   // 1.01b x 8
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> buf(8, 0);
    ThvMemory::WriteReal48(buf.data(), 2, c.Bytes);
    EXPECT_EQ(ThvMemory::ReadReal48(buf.data(), 2), c.Value) << int(c.Bytes[0]);
  }
}

TEST(TypedMemory, StringLayouts) {
  std::vector<uint8_t> buf(700, 0xEE);
  const AnsiString long300(300, 'x');
  // The length prefix is a single byte, so even with no limit (-1) the text is cut to 255
  // characters, and offset 256 stays untouched.
  ThvMemory::WriteBPAnsiString(buf.data(), 0, long300, -1);
  EXPECT_EQ(buf[0], 255);
  EXPECT_EQ(buf[255], 'x');
  EXPECT_EQ(buf[256], 0xEE);
  EXPECT_EQ(ThvMemory::ReadBPAnsiString(buf.data(), 0), AnsiString(255, 'x'));

  ThvMemory::WriteBPAnsiString(buf.data(), 0, "abc", 2);
  // The limit of 2 cuts "abc" to two characters. The 'x' behind them is left from the earlier
  // write, as the rest is not cleared.
  EXPECT_EQ(Bytes(buf, 0, 4), (std::vector<uint8_t>{2, 'a', 'b', 'x'}));

  ThvMemory::WriteWPAnsiString(buf.data(), 10, "\xF5z", -1); // bytes of the code page, as they are
  EXPECT_EQ(Bytes(buf, 10, 4), (std::vector<uint8_t>{2, 0, 0xF5, 'z'}));
  EXPECT_EQ(ThvMemory::ReadWPAnsiString(buf.data(), 10), "\xF5z");
  // This overwrites the length prefix; a negative length reads as an empty text.
  ThvMemory::WriteInt16(buf.data(), 10, -3);
  EXPECT_EQ(ThvMemory::ReadWPAnsiString(buf.data(), 10), "");

  ThvMemory::WriteWPWideString(buf.data(), 320, u"", 5);
  EXPECT_EQ(Bytes(buf, 320, 3), (std::vector<uint8_t>{0, 0, 0xEE}));
  ThvMemory::WriteWPWideString(buf.data(), 320, u"\u0150bc", 2);
  // The limit and the prefix count characters, not bytes: 2 characters take 4 bytes after the
  // prefix.
  EXPECT_EQ(Bytes(buf, 320, 7), (std::vector<uint8_t>{2, 0, 0x50, 0x01, 'b', 0, 0xEE}));
  EXPECT_EQ(ThvMemory::ReadWPWideString(buf.data(), 320), u"\u0150b");

  ThvMemory::WriteZTAnsiString(buf.data(), 330, "abcdef", 3);
  // The limit of 3 does not include the terminator, so four bytes are written.
  EXPECT_EQ(Bytes(buf, 330, 5), (std::vector<uint8_t>{'a', 'b', 'c', 0, 0xEE}));
  EXPECT_EQ(ThvMemory::ReadZTAnsiString(buf.data(), 330), "abc");

  ThvMemory::WriteZTWideString(buf.data(), 340, u"hi", 10);
  // The wide terminator takes two bytes, and a limit beyond the text's length adds no padding.
  EXPECT_EQ(Bytes(buf, 340, 7), (std::vector<uint8_t>{'h', 0, 'i', 0, 0, 0, 0xEE}));
  EXPECT_EQ(ThvMemory::ReadZTWideString(buf.data(), 340), u"hi");
}

TEST(TypedMemory, BlocksCopyAndFill) {
  void* p = ThvMemory::AllocMemory(8, true);
  EXPECT_EQ(ThvMemory::ReadInt64(p, 0), 0);
  // The block may move when it grows, so the call updates p itself; pointers taken earlier are no
  // longer valid.
  ThvMemory::ReallocMemory(p, 16);
  ThvMemory::Fill(p, 8, 8, 0x7F);
  const uint8_t src[] = {1, 2, 3, 4};
  // Copying starts at index 1 of the source, so p begins with 2 and 3. The next copy puts these at
  // 10 and 11, between fill bytes that must stay 0x7F.
  ThvMemory::Copy(src, 1, p, 2);
  ThvMemory::Copy(p, 0, p, 10, 2); // overlapping buffers are fine
  EXPECT_EQ(ThvMemory::ReadInt16(p, 8), 0x7F7F);
  EXPECT_EQ(ThvMemory::ReadInt32(p, 12), 0x7F7F7F7F);
  EXPECT_EQ(ThvMemory::ReadUInt8(p, 10), 2);
  EXPECT_EQ(ThvMemory::ReadUInt8(p, 11), 3);
  ThvMemory::FreeMemory(p);
}
