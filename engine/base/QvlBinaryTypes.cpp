#include "QvlBinaryTypes.h"

#include "hvUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
bool IsBinaryCode(int16_t code) {
  return code == qctBlob || code == qctFixedBytes;
}

// Whether size bytes at p lie in (or overlap) the value's buffer.
bool InBuffer(const TQvlDataValue::TBinaryBuffer& b, const void* p, int32_t size) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto start = reinterpret_cast<uintptr_t>(b.Blob);
  return b.Blob != nullptr && at < start + uintptr_t(b.BlobSize) && start < at + uintptr_t(size);
}
} // namespace

int16_t TQvlBinaryType::GetDataSize() const {
  if (FColumnType == qctBlob) return 4;
  if (FColumnType == qctFixedBytes)
    return static_cast<int16_t>(int64_t(FMaxLength) + 4 + (FNullable ? 1 : 0));
  return -1;
}

int32_t TQvlBinaryType::GetSize(const TQvlDataValue& value) const {
  return IsBinaryCode(value.Code()) ? value.BinaryValue.BlobLength : 0;
}

void TQvlBinaryType::CopyTo(const TQvlDataValue& value, TQvlDataValue& target) const {
  Assign(target, value, this);
}

void TQvlBinaryType::DoneValue(TQvlDataValue& value) const {
  value.ReleaseStorage();
}

void TQvlBinaryType::Assign(TQvlDataValue& value, const TQvlDataValue& other,
                            const TQvlDataType* otherType) const {
  if (&value == &other) return;
  if (!AssignPrologue(value, other, otherType)) return;
  if (IsBinaryCode(other.Code()))
    SetBytes(value, other.BinaryValue.Blob, nullptr, other.BinaryValue.BlobLength, 0);
}

bool TQvlBinaryType::IsNull(const TQvlDataValue& value) const {
  return !IsBinaryCode(value.Code()) || value.BinaryValue.BlobLength == 0;
}

void TQvlBinaryType::SetNull(TQvlDataValue& value) const {
  if (!FNullable) RaiseNotNullable();
  if (!IsBinaryCode(value.Code())) value.ReleaseStorage();
  value.ColumnType = FColumnType;
  value.BinaryValue.BlobLength = 0;
}

void TQvlBinaryType::SetAnsiString(TQvlDataValue& value, const char* chars, int32_t length) const {
  // Every byte of the given length is kept, zeros included.
  SetBytes(value, chars, nullptr, length, 0);
}

AnsiString TQvlBinaryType::GetAnsiString(const TQvlDataValue& value) const {
  if (IsNull(value)) return {};
  return AnsiString(reinterpret_cast<const char*>(value.BinaryValue.Blob),
                    value.BinaryValue.BlobLength);
}

void TQvlBinaryType::SetBytes(TQvlDataValue& value, const void* bytes1, const void* bytes2,
                              int32_t size1, int32_t size2) const {
  Precondition(size1 >= 0 && size2 >= 0, "Negative size in SetBytes");
  const int64_t total = int64_t(size1) + size2;
  if (total > INT32_MAX) throw EOutOfMemory("Out of memory");
  if (!IsBinaryCode(value.Code()) || value.IsReference()) value.ReleaseStorage();
  value.ColumnType = FColumnType;
  auto& b = value.BinaryValue;
  // The input may be this value's own bytes: when the buffer has to grow, or when copying
  // the first part could overwrite the second before it is copied, the result is built in
  // a fresh buffer and the old one freed only afterwards.
  const bool fresh = b.BlobSize < total || (size1 > 0 && size2 > 0 && InBuffer(b, bytes2, size2));
  uint8_t* target = b.Blob;
  int32_t capacity = b.BlobSize;
  if (fresh) {
    capacity = std::max(b.BlobSize, static_cast<int32_t>(total));
    target = static_cast<uint8_t*>(std::malloc(std::max<size_t>(size_t(capacity), 1)));
    if (!target) throw EOutOfMemory("Out of memory");
  }
  // memmove: without a fresh buffer the first input may still lie in this one.
  if (size1 > 0) std::memmove(target, bytes1, size_t(size1));
  if (size2 > 0) std::memmove(target + size1, bytes2, size_t(size2));
  if (fresh) {
    std::free(b.Blob);
    b.Blob = target;
    b.BlobSize = capacity;
  }
  b.BlobLength = static_cast<int32_t>(total);
}

bool TQvlBinaryType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  return IsBinaryCode(other->ColumnType()) || TQvlDataType::CanConvertFrom(other, explicitly);
}

const TQvlDataType* TQvlBinaryType::GetSuperType(const TQvlDataType* other) const {
  const auto* b = dynamic_cast<const TQvlBinaryType*>(other);
  if (!b) return nullptr;
  return b->MaxLength() > FMaxLength ? b : this;
}
