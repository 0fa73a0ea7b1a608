/*
 * Turns an encryption method and a key text into an object that enciphers blocks in place without
 * changing their size. ThvCryptor::Initialize has CreateEncryption pick the algorithm: a byte-wise
 * scrambler with a 32-bit key, or Blowfish or AES-128 from nettle under a chaining mode. Key texts
 * are first brought to UTF-16 code units, then reduced by PassPhraseHash for the scrambler or by
 * PassPhraseDigest for the block ciphers. Each block call starts again from the key's own state,
 * so blocks can be deciphered in any order, but with the same boundaries they were enciphered
 * with.
 */
#include "hvCrypt.h"

#include "OsUtf8.h"
#include "SysExceptions.h"

#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/md5.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace {

// ---- text helpers: code points of engine text (UTF-8) ----

std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    // The decoder moves i past the character it read; the loop has no step of its own.
    const char32_t c = OsUtf8Decode(text, i);
    out += c >= 0xDC80 && c <= 0xDCFF ? c - 0xDC00 : c; // a stray byte as its Latin-1 letter
  }
  return out;
}

std::string Utf8Of(const std::u32string& cps) {
  std::string out;
  for (const char32_t c : cps)
    OsUtf8Append(out, c);
  return out;
}

// Code points from 0x10000 up become a surrogate pair: U+1F600 leaves 0xF600 after the
// subtraction, giving 0xD83D and 0xDE00. The key derivations depend on these units, so a change
// here changes the keys made from such texts.
std::u16string Utf16Of(const std::string& text) {
  std::u16string out;
  for (const char32_t c : CodePoints(text)) {
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

// Counts code points, not bytes, so the cut cannot fall inside a multi-byte UTF-8 character.
std::string FirstChars(const std::u32string& cps, size_t n) {
  return Utf8Of(cps.substr(0, std::min(n, cps.size())));
}

// ---- the fast scrambler ----

// Per pass: the 32-bit increment and the masks of H and L. Encryption runs the sets in
// order (front to back, back to front, front to back), decryption in reverse.
struct TPassConstants {
  uint32_t Increment;
  uint16_t MaskH;
  uint16_t MaskL;
};
constexpr TPassConstants kPasses[3] = {
    {0x9E3779B9u, 0xA5C3, 0x3C5A},
    {0x7F4A7C15u, 0x5B2D, 0xD2B4},
    {0x6A09E667u, 0xC96E, 0x1F83},
};

// 1 when the low byte has an odd number of set bits, else 0; the high byte is ignored.
inline int Parity8(uint16_t v) {
  return __builtin_popcount(v & 0xFF) & 1;
}

// The state starts from the key, low half in H and high half in L: 0x12345678 gives H = 0x5678 and
// L = 0x1234. For each byte the state is stirred, L's high byte is added (or subtracted when
// deciphering), and the enciphered byte is mixed back in. Both directions feed back the same
// enciphered byte, so their states stay in step.
void ScramblePass(uint8_t* p, int32_t size, int32_t key, const TPassConstants& c, bool backwards,
                  bool encrypt) {
  uint16_t h = static_cast<uint16_t>(static_cast<uint32_t>(key) & 0xFFFF);
  uint16_t l = static_cast<uint16_t>(static_cast<uint32_t>(key) >> 16);
  for (int32_t k = 0; k < size; ++k) {
    uint8_t& byte = p[backwards ? size - 1 - k : k];
    // H:L += increment, the carry of L going into H.
    uint32_t hl = ((static_cast<uint32_t>(h) << 16) | l) + c.Increment;
    h = static_cast<uint16_t>(hl >> 16);
    l = static_cast<uint16_t>(hl);
    // H shifts left; its top bit rotates into L's top bit; L's lowest bit into H's low byte.
    const uint16_t topH = h >> 15;
    const uint16_t lowL = l & 1;
    h = static_cast<uint16_t>(h << 1);
    l = static_cast<uint16_t>((l >> 1) | (topH << 15));
    h = static_cast<uint16_t>((h & 0xFF00) | ((h + lowL) & 0xFF));
    if (Parity8(h) == 0) {
      h ^= c.MaskH;
      l ^= c.MaskL;
      // H's high byte and L's low byte change places; both are saved first because the next two
      // lines overwrite them.
      const uint16_t lowOfL = l & 0xFF;
      const uint16_t highOfH = h >> 8;
      l = static_cast<uint16_t>((l & 0xFF00) | highOfH);
      h = static_cast<uint16_t>((h & 0x00FF) | (lowOfL << 8));
      l = static_cast<uint16_t>((l >> 1) | (l << 15));
    }
    // Taken before the byte is changed: when deciphering, the incoming value is the enciphered
    // one, and it would be lost after the subtraction.
    const uint8_t cipherByte = encrypt ? static_cast<uint8_t>(byte + (l >> 8)) : byte;
    if (!encrypt)
      byte = static_cast<uint8_t>(byte - (l >> 8));
    else
      byte = cipherByte;
    // Feed the enciphered byte back into the state.
    h = static_cast<uint16_t>((h & 0xFF00) | ((h ^ cipherByte) & 0xFF));
    // Uses H's low byte after the feedback above, so the order of these two lines matters. It
    // carries the enciphered byte into the half of L from which the next byte's addend is drawn.
    l = static_cast<uint16_t>(l ^ ((h & 0xFF) << 8));
  }
}

// ---- block ciphers from nettle ----

class TBlowfishCipher : public ThvBlockCipher {
public:
  TBlowfishCipher(const uint8_t* key, size_t length) {
    // A weak key (repeated S-box entries) still gives a working cipher.
    (void)blowfish_set_key(&FCtx, length, key);
  }
  int BlockSize() const override { return BLOWFISH_BLOCK_SIZE; }
  void EncryptECB(const uint8_t* in, uint8_t* out) const override {
    blowfish_encrypt(&FCtx, BLOWFISH_BLOCK_SIZE, out, in);
  }
  void DecryptECB(const uint8_t* in, uint8_t* out) const override {
    blowfish_decrypt(&FCtx, BLOWFISH_BLOCK_SIZE, out, in);
  }

private:
  blowfish_ctx FCtx{};
};

class TAES128Cipher : public ThvBlockCipher {
public:
  explicit TAES128Cipher(const uint8_t* key) {
    aes128_set_encrypt_key(&FEnc, key);
    aes128_set_decrypt_key(&FDec, key);
  }
  int BlockSize() const override { return AES_BLOCK_SIZE; }
  void EncryptECB(const uint8_t* in, uint8_t* out) const override {
    aes128_encrypt(&FEnc, AES_BLOCK_SIZE, out, in);
  }
  void DecryptECB(const uint8_t* in, uint8_t* out) const override {
    aes128_decrypt(&FDec, AES_BLOCK_SIZE, out, in);
  }

private:
  // AES needs different round keys for each direction, so both schedules are prepared once in the
  // constructor.
  aes128_ctx FEnc{};
  aes128_ctx FDec{};
};

// The 16-byte digest is exactly an AES-128 key, and Blowfish gets the same 16 bytes as its key.
std::unique_ptr<ThvBlockCipher> CipherOfPassPhrase(bool aes, const std::string& passPhrase) {
  const auto digest = PassPhraseDigest(passPhrase);
  if (aes) return ThvBlockCipher::CreateAES128(digest.data());
  return ThvBlockCipher::CreateBlowfish(digest.data(), digest.size());
}

} // namespace

TQvlEncryptionMethod EncryptionMethodOf(ThvEncryptionMethod method) {
  switch (method) {
  case emProtection:
    return temProtection;
  case emClassic1:
  case emClassic5:
    return temClassic;
  case emFast:
    return temFastEncrypt;
  case emBlowfish:
    return temBlowfish;
  case emRijndael:
    return temRijndael;
  default:
    return temNone;
  }
}

// Not a full inverse of EncryptionMethodOf: emClassic1 and emClassic5 both map to temClassic,
// which comes back as emClassic5.
ThvEncryptionMethod CryptorMethodOf(TQvlEncryptionMethod method) {
  switch (method) {
  case temProtection:
    return emProtection;
  case temClassic:
    return emClassic5;
  case temFastEncrypt:
    return emFast;
  case temBlowfish:
    return emBlowfish;
  case temRijndael:
    return emRijndael;
  default:
    return emNone;
  }
}

// The middle pass runs from the end, so a changed byte also affects the bytes before it, which a
// forward pass alone cannot do.
void FastScramble(void* data, int32_t size, int32_t key) {
  auto* p = static_cast<uint8_t*>(data);
  ScramblePass(p, size, key, kPasses[0], false, true);
  ScramblePass(p, size, key, kPasses[1], true, true);
  ScramblePass(p, size, key, kPasses[2], false, true);
}

// Undoes the last pass first. Each constant set keeps the direction it had in FastScramble,
// because a pass can only be undone by walking the bytes in the same order.
void FastUnscramble(void* data, int32_t size, int32_t key) {
  auto* p = static_cast<uint8_t*>(data);
  ScramblePass(p, size, key, kPasses[2], false, false);
  ScramblePass(p, size, key, kPasses[1], true, false);
  ScramblePass(p, size, key, kPasses[0], false, false);
}

void TQvlFastEncryption::EncryptBlock(void* data, int32_t size) {
  FastScramble(data, size, FKey);
}
void TQvlFastEncryption::DecryptBlock(void* data, int32_t size) {
  FastUnscramble(data, size, FKey);
}

std::unique_ptr<ThvBlockCipher> ThvBlockCipher::CreateBlowfish(const uint8_t* key, size_t length) {
  return std::make_unique<TBlowfishCipher>(key, length);
}

std::unique_ptr<ThvBlockCipher> ThvBlockCipher::CreateAES128(const uint8_t* key16) {
  return std::make_unique<TAES128Cipher>(key16);
}

// The chain's start value is the enciphered zero block, so it follows from the key and need not be
// stored with the data. The cipher is used at once and must not be null.
TQvlDCPEncryption::TQvlDCPEncryption(std::unique_ptr<ThvBlockCipher> cipher)
    : FCipher(std::move(cipher)) {
  const uint8_t zero[16] = {};
  FCipher->EncryptECB(zero, FIV.data());
}

// Each full block is XORed with the previous enciphered block before it is enciphered. A shorter
// rest is XORed with the enciphered chain value instead, so no padding is needed: 20 bytes under
// AES are one block and a rest of 4. The chain buffers hold 16 bytes, the largest block size
// allowed here.
void TQvlDCPEncryption::EncryptBlock(void* data, int32_t size) {
  const int bs = FCipher->BlockSize();
  auto* p = static_cast<uint8_t*>(data);
  uint8_t cv[16];
  std::memcpy(cv, FIV.data(), bs);
  int32_t pos = 0;
  for (; pos + bs <= size; pos += bs) {
    for (int i = 0; i < bs; ++i)
      p[pos + i] ^= cv[i];
    FCipher->EncryptECB(p + pos, p + pos);
    std::memcpy(cv, p + pos, bs);
  }
  if (pos < size) {
    FCipher->EncryptECB(cv, cv);
    for (int32_t i = 0; pos + i < size; ++i)
      p[pos + i] ^= cv[i];
  }
}

void TQvlDCPEncryption::DecryptBlock(void* data, int32_t size) {
  const int bs = FCipher->BlockSize();
  auto* p = static_cast<uint8_t*>(data);
  uint8_t cv[16], next[16];
  std::memcpy(cv, FIV.data(), bs);
  int32_t pos = 0;
  for (; pos + bs <= size; pos += bs) {
    // Deciphering works in place, so the enciphered block must be kept as the chain value for the
    // next one.
    std::memcpy(next, p + pos, bs);
    FCipher->DecryptECB(p + pos, p + pos);
    for (int i = 0; i < bs; ++i)
      p[pos + i] ^= cv[i];
    std::memcpy(cv, next, bs);
  }
  if (pos < size) {
    // Enciphers here too: the rest was XORed with this value, and the same XOR takes it off again.
    FCipher->EncryptECB(cv, cv);
    for (int32_t i = 0; pos + i < size; ++i)
      p[pos + i] ^= cv[i];
  }
}

TQvlBlowfishEncryption::TQvlBlowfishEncryption(const std::string& passPhrase)
    : TQvlDCPEncryption(CipherOfPassPhrase(false, passPhrase)) {}

TQvlRijndaelEncryption::TQvlRijndaelEncryption(const std::string& passPhrase)
    : TQvlDCPEncryption(CipherOfPassPhrase(true, passPhrase)) {}

// For emClassic1 the password is the part before the last semicolon, in upper case and cut to 10
// characters: "Main;42" gives "MAIN". A key without a semicolon throws. emProtection keeps the
// letter case, and the other methods give an empty text.
std::string ThvCryptor::Password() const {
  if (FEncryptionMethod == emClassic1) {
    const size_t semi = FKey.rfind(';');
    if (semi == std::string::npos) throw Exception("Invalid Key");
    std::u32string cps = CodePoints(FKey.substr(0, semi));
    for (char32_t& c : cps)
      c = OsUpperChar(c);
    return FirstChars(cps, 10);
  }
  if (FEncryptionMethod == emProtection) return FirstChars(CodePoints(FKey), 10);
  return {};
}

// Returns null when the key does not suit the method. The split is at the last semicolon, so
// earlier ones belong to the password part.
std::unique_ptr<TQvlEncryption> ThvCryptor::CreateEncryption() const {
  if (FEncryptionMethod != emNone && FKey.empty()) return nullptr;
  const size_t semi = FKey.rfind(';');
  const std::string code = semi == std::string::npos ? std::string() : FKey.substr(semi + 1);
  switch (FEncryptionMethod) {
  case emNone:
  case emProtection:
    return std::make_unique<TQvlNoEncryption>();
  case emClassic1: {
    int32_t key = 0;
    if (semi == std::string::npos) return nullptr;
    const auto r = std::from_chars(code.data(), code.data() + code.size(), key);
    // The whole code must be one decimal number that fits 32 bits; "42x" or an overflowing value
    // is refused rather than cut short.
    if (code.empty() || r.ec != std::errc() || r.ptr != code.data() + code.size()) return nullptr;
    return std::make_unique<TQvlFastEncryption>(key);
  }
  case emClassic5:
    return std::make_unique<TQvlFastEncryption>(PassPhraseHash(code));
  case emFast:
    return std::make_unique<TQvlFastEncryption>(PassPhraseHash(FKey));
  case emBlowfish:
    return std::make_unique<TQvlBlowfishEncryption>(FKey);
  case emRijndael:
    return std::make_unique<TQvlRijndaelEncryption>(FKey);
  }
  return nullptr;
}

bool ThvCryptor::Initialize() {
  if (FEncryptionMethod != emNone && FKey.empty()) return false;
  FEncryption = CreateEncryption();
  return FEncryption != nullptr;
}

// Compares by effect instead of comparing keys: the numbers 0 to 999 are enciphered with this
// cryptor's encryption and deciphered with the given one, and each must come back. The 4000 bytes
// are whole blocks for both ciphers, 500 of 8 or 250 of 16.
bool ThvCryptor::IsCorrectEncryption(TQvlEncryption* encryption) const {
  if (!FEncryption || !encryption) return false;
  std::vector<uint8_t> block(4000);
  for (int32_t i = 0; i < 1000; ++i)
    for (int b = 0; b < 4; ++b)
      block[i * 4 + b] = static_cast<uint8_t>(i >> (8 * b));
  FEncryption->EncryptBlock(block.data(), 4000);
  encryption->DecryptBlock(block.data(), 4000);
  for (int32_t i = 0; i < 1000; ++i) {
    int32_t v = 0;
    for (int b = 0; b < 4; ++b)
      v |= static_cast<int32_t>(block[i * 4 + b]) << (8 * b);
    if (v != i) return false;
  }
  return true;
}

// Adds each UTF-16 unit, alternately in the high and the low half, and rotates right by 8 bits
// after each. Counting from 0 instead of the seed, "AB" goes 0x00410000, 0x00004100, 0x00004142,
// 0x42000041. The sum is unsigned so that overflow simply wraps.
int32_t PassPhraseHash(const std::string& text) {
  uint32_t state = hvPassPhraseSeed;
  const std::u16string units = Utf16Of(text);
  for (size_t i = 0; i < units.size(); ++i) {
    const uint32_t code = units[i];
    state += (i % 2 == 0) ? (code << 16) : code; // 1-based odd positions are shifted
    state = (state >> 8) | (state << 24);
  }
  return static_cast<int32_t>(state);
}

std::array<uint8_t, 16> MD5Digest(const void* data, size_t size) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, size, static_cast<const uint8_t*>(data));
  std::array<uint8_t, 16> digest{};
  md5_digest(&ctx, digest.size(), digest.data());
  return digest;
}

// Writes each unit low byte first, whatever the machine's byte order, with no terminator: "A" is
// digested as 41 00. Another order would give other keys and make existing data unreadable.
std::array<uint8_t, 16> PassPhraseDigest(const std::string& passPhrase) {
  const std::u16string units = Utf16Of(passPhrase);
  std::vector<uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (const char16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return MD5Digest(bytes.data(), bytes.size());
}

// Its own inverse, so the same call encodes and decodes: 41 42 becomes BD BE, and that becomes 41
// 42 again.
AnsiString ReverseInvertStrA(const AnsiString& s) {
  AnsiString out(s.rbegin(), s.rend());
  for (char& c : out)
    c = static_cast<char>(~c);
  return out;
}

// Works on whole 16-bit units, so 0x0041 becomes 0xFFBE; the result differs from running the byte
// version over the same memory.
WideString ReverseInvertStrW(const WideString& s) {
  WideString out(s.rbegin(), s.rend());
  for (char16_t& c : out)
    c = static_cast<char16_t>(~c);
  return out;
}
