// Table encryption: the ciphers that encipher pages and blocks in place, and the
// per-table cryptor that makes them from a method and a key.
#pragma once

#include <cstdint>
#include <memory>

class TQvlEncryption {
public:
  virtual ~TQvlEncryption() = default;
  virtual void EncryptBlock(void* data, int32_t size) = 0;
  virtual void DecryptBlock(void* data, int32_t size) = 0;
};

class ThvCryptor {
public:
  virtual ~ThvCryptor() = default;
  // A new cipher for the cryptor's method and key (the caller owns it), or none.
  virtual std::unique_ptr<TQvlEncryption> CreateEncryption() = 0;
  // True when encryption deciphers what the cryptor's own cipher enciphers.
  virtual bool IsCorrectEncryption(TQvlEncryption* encryption) = 0;
};
