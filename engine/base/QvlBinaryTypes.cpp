#include "QvlBinaryTypes.h"

#include <cstdlib>

namespace {
bool IsBinaryCode(int16_t code) {
  return code == qctBlob || code == qctFixedBytes;
}
} // namespace

int16_t TQvlBinaryType::GetDataSize() const {
  if (FColumnType == qctBlob) return 4;
  if (FColumnType == qctFixedBytes)
    return static_cast<int16_t>(FMaxLength + 4 + (FNullable ? 1 : 0));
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
  if (!IsBinaryCode(value.Code()) || value.IsReference()) value.ReleaseStorage();
  value.ColumnType = FColumnType;
  auto& b = value.BinaryValue;
  const int32_t total = size1 + size2;
  if (b.BlobSize < total) {
    auto* grown = static_cast<uint8_t*>(std::realloc(b.Blob, total));
    if (!grown) throw EOutOfMemory("Out of memory");
    b.Blob = grown;
    b.BlobSize = total;
  }
  // memmove: the bytes may come from this very buffer.
  if (size1 > 0) std::memmove(b.Blob, bytes1, size1);
  if (size2 > 0) std::memmove(b.Blob + size1, bytes2, size2);
  b.BlobLength = total;
}

bool TQvlBinaryType::CanConvertFrom(const TQvlDataType* other, bool explicitly) const {
  return IsBinaryCode(other->ColumnType()) || TQvlDataType::CanConvertFrom(other, explicitly);
}

const TQvlDataType* TQvlBinaryType::GetSuperType(const TQvlDataType* other) const {
  const auto* b = dynamic_cast<const TQvlBinaryType*>(other);
  if (!b) return nullptr;
  return b->MaxLength() > FMaxLength ? b : this;
}
