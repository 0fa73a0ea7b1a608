/*
 * Checks the digest, the block ciphers, the buffer encryptions, the scrambler and the class that
 * picks a cipher from a method and a key. Expected values come from published vectors, from nettle
 * used as a second implementation, or from literal bytes that pin the present output. The buffer
 * calls work in place, so the tests keep the plain data and encrypt copies of it. Later tests
 * build on earlier ones: the AES framing check takes its key from the pass phrase digest, and the
 * cryptor test compares whole cipher objects.
 */
#include "hvCrypt.h"

#include "SysExceptions.h"

#include <cstring>
#include <gtest/gtest.h>
#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <numeric>
#include <vector>

namespace {

// Two digits make one byte. The test i + 1 < size drops an odd last digit and also holds for an
// empty string, where size - 1 would wrap around. Text that is not hexadecimal makes std::stoi
// throw.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Gives digests and strings the same type as Hex, so that they compare directly. Negative chars
// convert modulo 256 and keep their bit pattern.
template <typename C> std::vector<uint8_t> Bytes(const C& c) {
  return {c.begin(), c.end()};
}

// Starts 7, 38, 69 and takes each byte value once in 256 bytes, because 31 is odd. Neighbouring
// cipher blocks therefore differ, and a swapped or repeated block would show.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i)
    v[i] = static_cast<uint8_t>(i * 31 + 7);
  return v;
}

TEST(Crypt, PublishedVectors) {
  // RFC 1321 appendix A.5.
  const std::pair<std::string, std::string> md5[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
  };
  for (const auto& [text, digest] : md5)
    EXPECT_EQ(Bytes(MD5Digest(text.data(), text.size())), Hex(digest)) << text;

  // FIPS-197 appendix C.1.
  auto aes = ThvBlockCipher::CreateAES128(Hex("000102030405060708090a0b0c0d0e0f").data());
  const auto plain = Hex("00112233445566778899aabbccddeeff");
  std::vector<uint8_t> out(16), back(16);
  aes->EncryptECB(plain.data(), out.data());
  EXPECT_EQ(out, Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));
  aes->DecryptECB(out.data(), back.data());
  EXPECT_EQ(back, plain);

  // Blowfish, Schneier's test vectors.
  const std::tuple<std::string, std::string, std::string> bf[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
  };
  for (const auto& [key, pt, ct] : bf) {
    const auto k = Hex(key), p = Hex(pt);
    // The Blowfish key length varies, so it is passed along. CreateAES128 gets only a pointer,
    // which here leads to the 16 bytes of an AES-128 key.
    auto cipher = ThvBlockCipher::CreateBlowfish(k.data(), k.size());
    std::vector<uint8_t> c(8);
    cipher->EncryptECB(p.data(), c.data());
    EXPECT_EQ(c, Hex(ct)) << key;
  }
}

TEST(Crypt, PassPhraseDigestIsMd5OfUtf16le) {
  // The length has to be given, since the zero byte would end the literal for any function that
  // measures it.
  const auto expected = MD5Digest("a\0\x51\x01", 4); // "aő" as UTF-16LE
  EXPECT_EQ(PassPhraseDigest("aő"), expected);
}

// The framing equals textbook CBC with IV = E(0) over whole blocks; the tail is XORed with
// E(last chaining value); every call restarts from the IV.
TEST(Crypt, CbcFramingOfAes) {
  const auto key = PassPhraseDigest("Titok");
  aes128_ctx ctx;
  aes128_set_encrypt_key(&ctx, key.data());
  uint8_t iv[16] = {};
  // Encrypted in place, the zero block becomes the IV. Each size below starts from a copy, because
  // cbc_encrypt overwrites the chaining value it is given.
  aes128_encrypt(&ctx, 16, iv, iv);

  // 4096 is whole blocks only, 37 is two blocks and a tail of 5, and 5 is a tail alone, whose pad
  // is E(IV).
  for (const size_t size : {size_t{4096}, size_t{37}, size_t{5}}) {
    const auto plain = Pattern(size);
    const size_t whole = size / 16 * 16;
    std::vector<uint8_t> expected(size);
    uint8_t chain[16];
    std::memcpy(chain, iv, 16);
    if (whole) {
      // The cast is needed because aes128_encrypt takes its own context type where nettle's
      // generic cipher function takes a void pointer.
      cbc_encrypt(&ctx, reinterpret_cast<nettle_cipher_func*>(aes128_encrypt), 16, chain, whole,
                  expected.data(), plain.data());
    }
    uint8_t pad[16];
    aes128_encrypt(&ctx, 16, pad, chain); // chain holds the last ciphertext block (or the IV)
    for (size_t i = whole; i < size; ++i)
      expected[i] = plain[i] ^ pad[i - whole];

    TQvlRijndaelEncryption enc("Titok");
    auto data = plain;
    enc.EncryptBlock(data.data(), static_cast<int32_t>(size));
    EXPECT_EQ(data, expected) << size;
    auto again = plain;
    enc.EncryptBlock(again.data(), static_cast<int32_t>(size));
    EXPECT_EQ(again, data) << "each call restarts from the IV";
    enc.DecryptBlock(data.data(), static_cast<int32_t>(size));
    EXPECT_EQ(data, plain) << size;
  }
}

// Covers one block, many blocks, a block with a tail of 5 and a tail alone. The two keys differ
// only in the accent of the last letter, so this fails if accents are lost before the key is made.
TEST(Crypt, BlowfishRoundTripsAndDependsOnTheKey) {
  TQvlBlowfishEncryption a("jelszó"), b("jelszo");
  for (const int32_t size : {8, 4096, 13, 3}) {
    const auto plain = Pattern(static_cast<size_t>(size));
    auto data = plain;
    a.EncryptBlock(data.data(), size);
    EXPECT_NE(data, plain);
    auto other = plain;
    b.EncryptBlock(other.data(), size);
    EXPECT_NE(other, data);
    a.DecryptBlock(data.data(), size);
    EXPECT_EQ(data, plain);
  }
}

TEST(Crypt, FastScramblerRoundTripsAndIsPinned) {
  for (const int32_t size : {1, 2, 255, 4096, 8192, 65535}) {
    const auto plain = Pattern(static_cast<size_t>(size));
    auto data = plain;
    FastScramble(data.data(), size, 0x12345678);
    EXPECT_NE(data, plain) << size;
    auto wrong = data;
    // Works on a copy, since data is still needed for the right key. The keys differ by one, and
    // even a single byte must come out wrong.
    FastUnscramble(wrong.data(), size, 0x12345679);
    EXPECT_NE(wrong, plain) << size;
    FastUnscramble(data.data(), size, 0x12345678);
    EXPECT_EQ(data, plain) << size;
  }
  // Stored tables depend on these exact bytes.
  std::string text = "Ormidal";
  FastScramble(text.data(), 7, 12345);
  EXPECT_EQ(Bytes(text), Hex("6f3cc74c32cb4d"));
  EXPECT_EQ(static_cast<uint32_t>(PassPhraseHash("abc")), 0x09264852u);
  // With no characters no step runs, so the seed itself is the hash.
  EXPECT_EQ(PassPhraseHash(""), static_cast<int32_t>(hvPassPhraseSeed));
}

TEST(Crypt, HashFollowsTheCharacterRule) {
  // One character at position 1: its code shifted left by 16, then a rotation right by 8.
  uint32_t s = hvPassPhraseSeed + (uint32_t{'A'} << 16);
  // This is a rotation only because s is unsigned; a signed right shift would copy the sign bit
  // into the top byte.
  s = (s >> 8) | (s << 24);
  EXPECT_EQ(static_cast<uint32_t>(PassPhraseHash("A")), s);
  // The character at position 2 is added without a shift, and the sum goes on from the state that
  // 'A' left.
  s += 'B';
  s = (s >> 8) | (s << 24);
  EXPECT_EQ(static_cast<uint32_t>(PassPhraseHash("AB")), s);
}

// The mappings are not inverses: emClassic1 and emClassic5 both become temClassic, which goes back
// to emClassic5 only. A value outside the enumeration maps to temNone.
TEST(Crypt, MethodMappings) {
  const std::pair<ThvEncryptionMethod, TQvlEncryptionMethod> toPublic[] = {
      {emNone, temNone},         {emProtection, temProtection},    {emClassic1, temClassic},
      {emClassic5, temClassic},  {emFast, temFastEncrypt},         {emBlowfish, temBlowfish},
      {emRijndael, temRijndael}, {ThvEncryptionMethod(9), temNone}};
  for (const auto& [in, out] : toPublic)
    EXPECT_EQ(EncryptionMethodOf(in), out) << int(in);
  const std::pair<TQvlEncryptionMethod, ThvEncryptionMethod> toInternal[] = {
      {temDefault, emNone},     {temNone, emNone},        {temProtection, emProtection},
      {temClassic, emClassic5}, {temFastEncrypt, emFast}, {temBlowfish, emBlowfish},
      {temRijndael, emRijndael}};
  for (const auto& [in, out] : toInternal)
    EXPECT_EQ(CryptorMethodOf(in), out) << int(in);
}

TEST(Crypt, CryptorMakesCiphersFromMethodAndKey) {
  struct TCase {
    ThvEncryptionMethod Method;
    std::string Key;
    bool MakesCipher;
  };
  // emNone succeeds with an empty key and still yields a cipher object, while emProtection and
  // emBlowfish refuse an empty key. emClassic1 needs a whole number after the semicolon, so "12x"
  // fails; emClassic5 takes other text there.
  const TCase cases[] = {
      {emNone, "", true},           {emProtection, "", false},     {emProtection, "pw", true},
      {emClassic1, "pw;123", true}, {emClassic1, "pw;12x", false}, {emClassic1, "pw", false},
      {emClassic5, "pw;any", true}, {emFast, "secret", true},      {emBlowfish, "", false},
      {emBlowfish, "s", true},      {emRijndael, "s", true},
  };
  for (const auto& c : cases) {
    ThvCryptor cryptor;
    cryptor.SetEncryptionMethod(c.Method);
    cryptor.SetKey(c.Key);
    EXPECT_EQ(cryptor.Initialize(), c.MakesCipher) << int(c.Method) << " " << c.Key;
    EXPECT_EQ(cryptor.Encryption() != nullptr, c.MakesCipher);
  }

  // Classic 1: the code is the scrambler key itself.
  ThvCryptor classic;
  classic.SetEncryptionMethod(emClassic1);
  classic.SetKey("árvíztűrő tükör;42");
  ASSERT_TRUE(classic.Initialize());
  TQvlFastEncryption fast42(42);
  EXPECT_TRUE(classic.IsCorrectEncryption(&fast42));
  TQvlFastEncryption fast43(43);
  EXPECT_FALSE(classic.IsCorrectEncryption(&fast43));
  // The password is the part before the semicolon in upper case, cut to ten characters. They are
  // counted as characters, not bytes: nine accented or plain letters and the space.
  EXPECT_EQ(classic.Password(), "ÁRVÍZTŰRŐ ");
  classic.SetKey("no code");
  EXPECT_THROW(classic.Password(), Exception);
  EXPECT_TRUE(classic.CanBeClassic() == false);

  ThvCryptor protection;
  protection.SetEncryptionMethod(emProtection);
  protection.SetKey("0123456789abc");
  EXPECT_EQ(protection.Password(), "0123456789");

  // The same method and key make compatible ciphers; another key does not.
  for (const auto method : {emFast, emClassic5, emBlowfish, emRijndael}) {
    ThvCryptor a, b;
    a.SetEncryptionMethod(method);
    b.SetEncryptionMethod(method);
    // The semicolon is there for emClassic5; the other methods accept the same text as a key.
    a.SetKey("x;Kulcs");
    b.SetKey("x;Kulcs");
    ASSERT_TRUE(a.Initialize());
    // b is never initialized: CreateEncryption works from the method and key set at that moment,
    // so SetKey alone changes its next result.
    EXPECT_TRUE(a.IsCorrectEncryption(b.CreateEncryption().get())) << int(method);
    b.SetKey("y;Kulcs2");
    EXPECT_FALSE(a.IsCorrectEncryption(b.CreateEncryption().get())) << int(method);
    EXPECT_EQ(a.Password(), "");
    a.Reset();
    EXPECT_EQ(a.Encryption(), nullptr);
  }
}

TEST(Crypt, ReverseInvertTexts) {
  // The order is reversed and each byte complemented: 'B' 0x42 gives 0xBD, then 'A' 0x41 gives
  // 0xBE. Doing it twice restores the text.
  EXPECT_EQ(ReverseInvertStrA("AB"), "\xBD\xBE");
  EXPECT_EQ(ReverseInvertStrA(ReverseInvertStrA("Kulcs")), "Kulcs");
  // The wide form complements all 16 bits of a unit, so the high byte becomes 0xFF rather than
  // staying zero.
  EXPECT_EQ(ReverseInvertStrW(u"AB"), (WideString{char16_t(0xFFBD), char16_t(0xFFBE)}));
  EXPECT_EQ(ReverseInvertStrW(ReverseInvertStrW(u"ő€")), u"ő€");
}

} // namespace
