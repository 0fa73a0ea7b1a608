// The engine dataset's field classes and its blob stream.
//
// A blob stream works on the cached contents of one memo, wide-memo or blob column of one
// record buffer (TBlobInfo::Data). A blob column's contents begin with a 2-byte
// little-endian header, format * 2 - 1 + embedded (embedded 1: the bytes follow; 0: a
// linked file, whose 2-byte name length and ANSI name follow, then, once loaded, the
// file's bytes). The stream shows only the payload: its positions and size start after
// the header (and the linked file's name).
#pragma once

#include "DbFields.h"
#include "QvlDataSet.h"
#include "Streams.h"

// Where the payload of a blob column's cached contents starts and what the header says.
// Contents shorter than the header are empty (format 0, embedded); a start beyond the
// contents is cut to their end.
struct TQvlBlobHeader {
  TQvlBlobFormat Format = tbfUnknown;
  bool Embedded = true;
  int64_t Start = 0;
};
TQvlBlobHeader DecodeBlobHeader(const std::vector<uint8_t>& contents);
// The linked file name (process ANSI code page) of a blob column's contents; empty when
// the contents are embedded or too short.
std::string LinkedBlobName(const std::vector<uint8_t>& contents);
// The file a linked name stands for: name resolved against directory (absolute, normal).
// A name that leads out of the directory (absolute, or through "..") raises
// EDatabaseError "Linked blob file "%s" is not inside the database directory.".
std::string ResolveLinkedBlobPath(const std::string& directory, const std::string& name);

class TQvlBlobStream : public TStream {
public:
  // A write or read-write stream starts empty (the field's cached contents are cleared).
  TQvlBlobStream(TField* field, TBlobStreamMode mode);
  // A changed stream marks the field modified and tells the change (an exception there
  // goes to the program-wide exception handler).
  ~TQvlBlobStream() override;

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  // Positions are relative to the payload.
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  void SetSize(int64_t) override {}
  // (byteCount + 1) / 2 UTF-16 units from the start of the contents.
  int32_t ReadWideString(std::u16string& text, int32_t byteCount);

  TQvlBlobFormat Format() const { return FFormat; }
  void SetFormat(TQvlBlobFormat format) { FFormat = format; }
  bool Embedded() const { return FEmbedded; }

private:
  std::vector<uint8_t>* Contents();

  TQvlDataSet* FDataSet = nullptr;
  TField* FField = nullptr;
  TRecordBuffer FBuffer = nullptr;
  bool FReadOnly = true;
  bool FOpened = false;
  int64_t FStartPos = 0;
  int64_t FPosition = 0;
  bool FModified = false;
  TQvlBlobFormat FFormat = tbfUnknown;
  bool FEmbedded = true;
  bool FBlobColumn = false;
};

// The linked record id of a link column's field, and its writer (false: no link column).
bool GetLinkFieldId(const TField* field, int32_t& id);
bool SetLinkFieldId(TField* field, int32_t id);

// Text fields: AsInteger of a link column is the linked record id.
template <class TBase> class TQvlLinkTextField : public TBase {
public:
  using TBase::TBase;
  void SetAsInteger(int32_t value) override {
    if (!SetLinkFieldId(this, value)) TBase::SetAsInteger(value);
  }

protected:
  int32_t GetAsInteger() const override {
    int32_t id = 0;
    return GetLinkFieldId(this, id) ? id : TBase::GetAsInteger();
  }
};

class TQvlStringField : public TQvlLinkTextField<TStringField> {
public:
  using TQvlLinkTextField::TQvlLinkTextField;
};

class TQvlWideStringField : public TQvlLinkTextField<TWideStringField> {
public:
  using TQvlLinkTextField::TQvlLinkTextField;
};

// Large integers: a variant is stored as its 64-bit integer.
class TQvlLargeIntField : public TLargeintField {
public:
  using TLargeintField::TLargeintField;

protected:
  void SetVarValue(const Variant& value) override { SetAsLargeInt(value.AsInt64()); }
};

// Blobs; a wide-memo column's texts are its UTF-16 contents.
class TQvlBlobField : public TBlobField {
public:
  TQvlBlobField() = default;
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;

protected:
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;

private:
  bool IsWideMemo() const;
};
