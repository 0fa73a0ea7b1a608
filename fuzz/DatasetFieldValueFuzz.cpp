// Any bytes as a record image and the engine's description of one of its columns: the
// dataset components' field codecs read the column into the framework's native form (and
// write it back) without reading or writing outside the column or the native buffer.
// Decoding answers a value, no value or a clear error, never a crash.
#include "DataSet.h"
#include "QvlDefinitions.h"
#include "QvlFieldValues.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// An empty cursor: the column definitions need a dataset to belong to.
class TFuzzDataSet : public TDataSet {
public:
  bool GetFieldData(TField*, void*) override { return false; }
  void SetFieldData(TField*, const void*) override {}

protected:
  TRecordBuffer AllocRecordBuffer() override { return nullptr; }
  void FreeRecordBuffer(TRecordBuffer&) override {}
  TGetResult GetRecord(TRecordBuffer, TGetMode, bool) override { return grEOF; }
  void InternalInitRecord(TRecordBuffer) override {}
  void GetBookmarkData(TRecordBuffer, void*) override {}
  void SetBookmarkData(TRecordBuffer, const void*) override {}
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer) override { return bfCurrent; }
  void SetBookmarkFlag(TRecordBuffer, TBookmarkFlag) override {}
  void InternalFirst() override {}
  void InternalLast() override {}
  void InternalGotoBookmark(const void*) override {}
  void InternalSetToRecord(TRecordBuffer) override {}
  void InternalOpen() override {}
  void InternalClose() override {}
  void InternalInitFieldDefs() override {}
  bool IsCursorOpen() const override { return false; }
  void InternalPost() override {}
  void InternalDelete() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Header: column type, options, size, parameter, table level; then the record.
  TQvlFieldSpec spec{};
  spec.Name[0] = u'F';
  spec.FldType = int16_t(data[0] % 24);
  spec.Options = data[1];
  spec.InternalSize = int16_t(data[2] % 64);
  spec.Param = data[3] % 80;
  const int16_t level = int16_t(1 + data[4] % 6);
  const char16_t* list = u"Egy,Ketto,,Harom";
  std::copy(list, list + 16, spec.SelectOrLink);
  std::vector<uint8_t> record(data + 5, data + size);
  if (record.size() < size_t(spec.InternalSize)) record.resize(size_t(spec.InternalSize));
  spec.InternalPosition = int16_t(record.size() - size_t(spec.InternalSize));

  TFuzzDataSet dataSet;
  TQvlFieldDefs defs(&dataSet, &dataSet.FieldDefs());
  try {
    TQvlFieldDef* def = AddFieldDefFromSpec(defs, spec, 1);
    const int native = NativeValueSize(*def);
    // Guard bytes after the native buffer catch a write past it.
    std::vector<uint8_t> out(size_t(native) + 16, 0xA5);
    const bool present = ReadFieldValue(*def, record.data(), level, out.data());
    for (size_t i = size_t(native); i < out.size(); ++i)
      if (out[i] != 0xA5) std::abort();
    if (ReadFieldValue(*def, record.data(), level, nullptr) != present) std::abort();
    if (present && native > 0) {
      std::vector<uint8_t> copy = record;
      WriteFieldValue(*def, copy.data(), level, out.data(),
                      [](const TQvlFieldDef&, const std::string&) { return 1; });
      if (copy.size() != record.size()) std::abort();
    }
  } catch (const Exception&) {
  }
  return 0;
}
