// Table encryption: the ciphers that encipher pages, memo and blob blocks in place, the
// per-table cryptor (method, key, cipher, password) and the header text routines.
//
// Stored forms (a file format): the fast scrambler's constants and the pass-phrase hash
// seed below, the MD5 key digest of the pass phrase's UTF-16LE bytes, and the CBC framing
// of Blowfish and AES (IV = the zero block enciphered once; every block call restarts from
// it; a final partial block is XORed with the encipherment of the last chaining value).
// Keys and passwords are never logged or shown.
#pragma once

#include "QvlDatabaseKinds.h"
#include "hvTexts.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// Internal method, stored per table (0 to 6).
enum ThvEncryptionMethod : uint8_t {
  emNone,
  emProtection,
  emClassic1,
  emClassic5,
  emFast,
  emBlowfish,
  emRijndael
};


TQvlEncryptionMethod EncryptionMethodOf(ThvEncryptionMethod method);
ThvEncryptionMethod CryptorMethodOf(TQvlEncryptionMethod method);

// A block cipher enciphering data in place.
class TQvlEncryption {
public:
  virtual ~TQvlEncryption() = default;
  virtual void EncryptBlock(void* data, int32_t size) = 0;
  virtual void DecryptBlock(void* data, int32_t size) = 0;
  // False when the bytes stay as they are: readers then copy whole runs of records at once.
  virtual bool Enciphers() const { return true; }
};

class TQvlNoEncryption : public TQvlEncryption {
public:
  void EncryptBlock(void*, int32_t) override {}
  void DecryptBlock(void*, int32_t) override {}
  bool Enciphers() const override { return false; }
};

// The engine's own fast scrambler keyed by a 32-bit value.
class TQvlFastEncryption : public TQvlEncryption {
public:
  explicit TQvlFastEncryption(int32_t key) : FKey(key) {}
  void EncryptBlock(void* data, int32_t size) override;
  void DecryptBlock(void* data, int32_t size) override;

private:
  int32_t FKey;
};

// A raw block cipher (ECB on one block).
class ThvBlockCipher {
public:
  virtual ~ThvBlockCipher() = default;
  virtual int BlockSize() const = 0;
  virtual void EncryptECB(const uint8_t* in, uint8_t* out) const = 0;
  virtual void DecryptECB(const uint8_t* in, uint8_t* out) const = 0;

  static std::unique_ptr<ThvBlockCipher> CreateBlowfish(const uint8_t* key, size_t length);
  static std::unique_ptr<ThvBlockCipher> CreateAES128(const uint8_t* key16);
};

// A block cipher in the engine's CBC framing (see the top of this header).
class TQvlDCPEncryption : public TQvlEncryption {
public:
  explicit TQvlDCPEncryption(std::unique_ptr<ThvBlockCipher> cipher);
  void EncryptBlock(void* data, int32_t size) override;
  void DecryptBlock(void* data, int32_t size) override;

private:
  std::unique_ptr<ThvBlockCipher> FCipher;
  std::array<uint8_t, 16> FIV{};
};

// Blowfish / AES-128 keyed with PassPhraseDigest(passPhrase).
class TQvlBlowfishEncryption : public TQvlDCPEncryption {
public:
  explicit TQvlBlowfishEncryption(const std::string& passPhrase);
};

class TQvlRijndaelEncryption : public TQvlDCPEncryption {
public:
  explicit TQvlRijndaelEncryption(const std::string& passPhrase);
};

// Per-table encryption settings. The key (for the classic methods "password;code") is
// engine text (UTF-8).
class ThvCryptor {
public:
  virtual ~ThvCryptor() = default;
  ThvEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(ThvEncryptionMethod value) { FEncryptionMethod = value; }
  const std::string& Key() const { return FKey; }
  void SetKey(const std::string& value) {
    if (value != FKey) FKey = value;
  }
  TQvlEncryption* Encryption() const { return FEncryption.get(); }

  // emClassic1: the text before the last ';' upper-cased and cut to 10 characters
  // (Exception "Invalid Key" without ';'); emProtection: the first 10 characters.
  std::string Password() const;
  bool CanBeClassic() const { return FKey.find(';') != std::string::npos; }
  // A new cipher for the method and key, nullptr when the key is unusable.
  virtual std::unique_ptr<TQvlEncryption> CreateEncryption() const;
  bool Initialize();
  void Reset() { FEncryption.reset(); }
  // Whether encryption deciphers what this cryptor's cipher enciphers.
  virtual bool IsCorrectEncryption(TQvlEncryption* encryption) const;

private:
  ThvEncryptionMethod FEncryptionMethod = emNone;
  std::string FKey;
  std::unique_ptr<TQvlEncryption> FEncryption;
};

// The fixed seed of PassPhraseHash.
constexpr uint32_t hvPassPhraseSeed = 0x51A7C3E5;

// Hash of a pass phrase over its UTF-16 code units; the seed for an empty text.
int32_t PassPhraseHash(const std::string& text);
// MD5 of the pass phrase's UTF-16LE bytes.
std::array<uint8_t, 16> PassPhraseDigest(const std::string& passPhrase);
std::array<uint8_t, 16> MD5Digest(const void* data, size_t size);

// The engine's scrambler in place over size bytes (three passes; see hvCrypt.cpp).
void FastScramble(void* data, int32_t size, int32_t key);
void FastUnscramble(void* data, int32_t size, int32_t key);

// Characters in reverse order, each with all bits inverted; its own inverse.
AnsiString ReverseInvertStrA(const AnsiString& s);
WideString ReverseInvertStrW(const WideString& s);
