// Fields: one object per column of a dataset's record, with the accessors AsString,
// AsInteger, AsFloat, AsBoolean, AsDateTime, AsVariant ... per field class.
//
// A field holds no value of its own. Reading asks the dataset for the field's data in its
// native buffer form (GetFieldData), writing hands such a buffer to the dataset
// (SetFieldData), which validates, stores and tells the field's change. Native forms:
//   ftString, ftGuid    8-bit text of the process code page, zero-terminated (Size + 1)
//   ftWideString        UTF-16 text, zero-terminated ((Size + 1) * 2)
//   ftSmallint          int16        ftWord      uint16
//   ftInteger, ftAutoInc int32       ftLargeint  int64
//   ftFloat, ftCurrency double
//   ftBoolean           int16: 0 false, any other value true (written as -1)
//   ftDate              int32 day number (1 January 1 = day 1)
//   ftTime              int32 milliseconds of the day
//   ftDateTime          double milliseconds since 1 January 1 (day 0)
//   blob types          no buffer; contents travel through the dataset's blob streams
// The accessors speak UTF-8 texts; a text accessor of an 8-bit field converts through
// the process code page.
#pragma once

#include "Classes.h"
#include "DbTypes.h"
#include "Variants.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TField;
class TStream;

using TFieldNotifyEvent = std::function<void(TField& field)>;

// The largest Size of a field that is no blob (characters of a text field).
constexpr int MaxFieldSize = 32767;

class TField : public TComponent {
public:
  explicit TField(TComponent* owner = nullptr);
  ~TField() override;

  TDataSet* DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  // The column number in the record (from 1); -1 for calculated fields.
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return FFieldKind == fkCalculated; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  // Raises EDatabaseError "Invalid field size" below 0 or above MaxFieldSize.
  void SetSize(int size);
  // Bytes of the native buffer.
  virtual int DataSize() const { return 0; }
  // Position in the calculated-field area of a record buffer (calculated fields).
  int Offset() const { return FOffset; }
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  std::string DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(const std::string& label);
  // The name shown in messages: the display label, else the field name.
  std::string DisplayName() const { return DisplayLabel(); }
  int Index() const;
  virtual bool IsBlob() const { return false; }
  // True when the field is a data field of a dataset that can be changed now.
  bool CanModify() const;

  virtual bool IsNull() const;
  std::string AsString() const { return GetAsString(); }
  virtual void SetAsString(const std::string& value);
  std::u16string AsWideString() const { return GetAsWideString(); }
  virtual void SetAsWideString(const std::u16string& value);
  int32_t AsInteger() const { return GetAsInteger(); }
  virtual void SetAsInteger(int32_t value);
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  virtual void SetAsLargeInt(int64_t value);
  double AsFloat() const { return GetAsFloat(); }
  virtual void SetAsFloat(double value);
  double AsCurrency() const { return GetAsFloat(); }
  void SetAsCurrency(double value) { SetAsFloat(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  virtual void SetAsBoolean(bool value);
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  virtual void SetAsDateTime(TDateTime value);
  // Null for a field without a value.
  Variant AsVariant() const { return GetAsVariant(); }
  void SetAsVariant(const Variant& value);
  Variant Value() const { return GetAsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  // The text for editing and for display.
  std::string Text() const { return GetText(false); }
  void SetText(const std::string& text) { SetAsString(text); }
  std::string DisplayText() const { return GetText(true); }
  // Removes the value (a blob field empties its contents).
  virtual void Clear() { SetData(nullptr); }
  void FocusControl();

  // The dataset's side of a field.
  // The native data of the field, or while validating the value being validated; false
  // when there is no value. buffer may be null to ask only whether there is one.
  bool GetData(void* buffer) const;
  // Hands native data (none for null) to the dataset.
  void SetData(const void* buffer);
  // Runs OnValidate with buffer as the field's value; the dataset calls it before storing.
  void Validate(const void* buffer);
  // Runs OnChange; the dataset calls it after the value was stored.
  void Change();
  // Ends the pending change's state (a blob field's modified mark).
  virtual void FreeBuffers() {}

  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;

protected:
  virtual std::string GetAsString() const;
  virtual std::u16string GetAsWideString() const;
  virtual int32_t GetAsInteger() const;
  virtual int64_t GetAsLargeInt() const;
  virtual double GetAsFloat() const;
  virtual bool GetAsBoolean() const;
  virtual TDateTime GetAsDateTime() const;
  virtual Variant GetAsVariant() const;
  virtual void SetVarValue(const Variant& value);
  virtual std::string GetText(bool displayText) const {
    (void)displayText;
    return GetAsString();
  }

  // Raises EDatabaseError "Cannot access field '%s' as type %s".
  [[noreturn]] void AccessError(const char* typeName) const;
  // Raises EDatabaseError "%s is not a valid value for field '%s'. The allowed range is
  // %s to %s".
  [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                               const std::string& max) const;
  // Tells the dataset's controls that a property changed (the layout, or only the data).
  void PropertyChanged(bool layoutAffected);
  void SetDataType(TFieldType type) { FDataType = type; }
  void CheckInactive() const;
  // Reads the native data into a buffer of DataSize bytes; false without a value.
  bool ReadData(std::vector<uint8_t>& buffer) const;

private:
  friend class TDataSet;
  friend class TFields;
  friend class TFieldDef;
  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  int FFieldNo = 0;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType = ftUnknown;
  int FSize = 0;
  int FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FVisible = true;
  std::string FDisplayLabel;
  const void* FValueBuffer = nullptr; // the value being validated
  bool FValidating = false;
};

// The fields of a dataset, in order; the list owns them.
class TFields {
public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;
  ~TFields();

  int Count() const { return static_cast<int>(FList.size()); }
  TField* operator[](int index) const { return Fields(index); }
  // Raises EDatabaseError "Field index out of range".
  TField* Fields(int index) const;
  TField* FindField(std::string_view name) const;
  // Raises EDatabaseError "Field '%s' not found" after the dataset's name.
  TField* FieldByName(std::string_view name) const;
  // The data field of that column number (from 1), or none.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  // Adds a field to a closed dataset; a name already in use raises EDatabaseError
  // "Duplicate field name '%s'".
  TField* Add(std::unique_ptr<TField> field);
  void Remove(TField* field);
  void Clear();
  void SetFieldIndex(TField* field, int index);

private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TField>> FList;
};

// Fields of 8-bit text (ftString), Size characters at most.
class TStringField : public TField {
public:
  explicit TStringField(TComponent* owner = nullptr);
  int DataSize() const override { return Size() + 1; }
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsFloat(double value) override;
  void SetAsBoolean(bool value) override;
  void SetAsDateTime(TDateTime value) override;

protected:
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  // The text's first letter: 'T', 't', 'Y', 'y' or '1' is true.
  bool GetAsBoolean() const override;
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsString(value.AsString()); }
  // The 8-bit bytes (no conversion), false without a value.
  bool GetRawValue(std::string& value) const;
  void SetRawValue(const std::string& ansi);
};

// Fields of UTF-16 text (ftWideString), Size characters at most.
class TWideStringField : public TStringField {
public:
  explicit TWideStringField(TComponent* owner = nullptr);
  int DataSize() const override { return (Size() + 1) * 2; }
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;

protected:
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
};

// A GUID as its 38-character text in braces (ftGuid).
class TGuidField : public TStringField {
public:
  explicit TGuidField(TComponent* owner = nullptr);
};

// Numbers: integer fields with an optional range, floating-point fields.
// Numbers. A field that holds an amount (AmountFormat) shows its value in the program's
// amount format ("154 000", "397,15") and also reads what a user types or pastes for an
// amount ("1 234,5", "1234.5"); its edit text stays the plain number. Numbers are shown
// right-aligned.
class TNumericField : public TField {
public:
  using TField::TField;
  bool AmountFormat() const { return FAmountFormat; }
  void SetAmountFormat(bool value);

protected:
  std::string GetText(bool displayText) const override;

private:
  bool FAmountFormat = false;
};

class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
  // The allowed range; both 0 means the type's whole range.
  int64_t MinValue() const { return FMinValue; }
  int64_t MaxValue() const { return FMaxValue; }
  void SetMinValue(int64_t value) { FMinValue = value; }
  void SetMaxValue(int64_t value) { FMaxValue = value; }
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override;
  void SetAsLargeInt(int64_t value) override;
  void SetAsFloat(double value) override; // rounded to the nearest integer

protected:
  TIntegerField(TComponent* owner, TFieldType type, int64_t typeMin, int64_t typeMax);
  std::string GetAsString() const override;
  int32_t GetAsInteger() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
  virtual bool GetValue(int64_t& value) const;
  virtual void StoreValue(int64_t value); // after the range check

private:
  void CheckRange(int64_t value) const;
  int64_t FTypeMin, FTypeMax;
  int64_t FMinValue = 0, FMaxValue = 0;
};

class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }

protected:
  TSmallintField(TComponent* owner, TFieldType type, int64_t typeMin, int64_t typeMax)
      : TIntegerField(owner, type, typeMin, typeMax) {}
  bool GetValue(int64_t& value) const override;
  void StoreValue(int64_t value) override;
};

class TWordField : public TSmallintField {
public:
  explicit TWordField(TComponent* owner = nullptr);

protected:
  bool GetValue(int64_t& value) const override;
  void StoreValue(int64_t value) override;
};

class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TComponent* owner = nullptr);
};

class TLargeintField : public TIntegerField {
public:
  explicit TLargeintField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }

protected:
  Variant GetAsVariant() const override;
  bool GetValue(int64_t& value) const override;
  void StoreValue(int64_t value) override;
};

class TFloatField : public TNumericField {
public:
  explicit TFloatField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  // The allowed range; both 0 means any finite value.
  double MinValue() const { return FMinValue; }
  double MaxValue() const { return FMaxValue; }
  void SetMinValue(double value) { FMinValue = value; }
  void SetMaxValue(double value) { FMaxValue = value; }
  int Precision() const { return FPrecision; }
  void SetPrecision(int value) { FPrecision = value; }
  void SetAsString(const std::string& value) override;
  void SetAsInteger(int32_t value) override { SetAsFloat(value); }
  void SetAsLargeInt(int64_t value) override { SetAsFloat(static_cast<double>(value)); }
  void SetAsFloat(double value) override;

protected:
  TFloatField(TComponent* owner, TFieldType type);
  std::string GetAsString() const override;
  int32_t GetAsInteger() const override; // rounded
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;

private:
  double FMinValue = 0, FMaxValue = 0;
  int FPrecision = 15;
};

class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TComponent* owner = nullptr);

protected:
  Variant GetAsVariant() const override;
};

// Booleans; their texts are the two halves of DisplayValues ("True;False").
class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }
  const std::string& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const std::string& values);
  // The true or the false text (without regard to letter case); "" clears the field;
  // else EDatabaseError "'%s' is not a valid boolean value for field '%s'".
  void SetAsString(const std::string& value) override;
  void SetAsBoolean(bool value) override;

protected:
  std::string GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override { SetAsBoolean(value.AsBoolean()); }

private:
  std::string FDisplayValues = "True;False";
  std::string FTrueText = "True", FFalseText = "False";
};

// Date and time fields; their texts are in the user's format.
class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }
  void SetAsString(const std::string& value) override;
  void SetAsFloat(double value) override { SetAsDateTime(value); }
  void SetAsDateTime(TDateTime value) override;

protected:
  TDateTimeField(TComponent* owner, TFieldType type);
  std::string GetAsString() const override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
  virtual bool GetValue(TDateTime& value) const;
  virtual std::string FormatValue(TDateTime value) const { return DateTimeToStr(value); }
  virtual TDateTime ParseText(const std::string& text) const { return StrToDateTime(text); }
};

class TDateField : public TDateTimeField {
public:
  explicit TDateField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
  void SetAsDateTime(TDateTime value) override;

protected:
  bool GetValue(TDateTime& value) const override;
  std::string FormatValue(TDateTime value) const override { return DateToStr(value); }
  TDateTime ParseText(const std::string& text) const override { return StrToDate(text); }
};

class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TComponent* owner = nullptr);
  int DataSize() const override { return 4; }
  void SetAsDateTime(TDateTime value) override;

protected:
  bool GetValue(TDateTime& value) const override;
  std::string FormatValue(TDateTime value) const override { return TimeToStr(value); }
  TDateTime ParseText(const std::string& text) const override { return StrToTime(text); }
};

// Binary large objects; their contents are read and written through the dataset's blob
// streams (CreateBlobStream).
class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* owner = nullptr);
  bool IsBlob() const override { return true; }
  // Empty contents count as null once the contents were changed through a stream.
  bool IsNull() const override;
  TFieldType BlobType() const { return DataType(); }
  // Changed through a stream since the record was last read or posted.
  bool Modified() const { return FModified; }
  void SetModified(bool value) { FModified = value; }
  int64_t BlobSize() const;

  std::vector<uint8_t> AsBytes() const;
  void SetAsBytes(const std::vector<uint8_t>& bytes);
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  // Raise EFOpenError / EFCreateError with the toolkit's texts when the file fails.
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName) const;
  void FreeBuffers() override { FModified = false; }
  void Clear() override { WriteBytes(nullptr, 0); }

  // Raw contents as a byte string.
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;

protected:
  TBlobField(TComponent* owner, TFieldType type);
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override; // the bytes
  void SetVarValue(const Variant& value) override;
  std::string GetText(bool displayText) const override;
  // Writes the bytes through a write stream (none empties the contents).
  void WriteBytes(const void* data, size_t size);

private:
  bool FModified = false;
};

// Memo: 8-bit text of the process code page; the accessors convert to and from UTF-8.
class TMemoField : public TBlobField {
public:
  explicit TMemoField(TComponent* owner = nullptr);
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;

protected:
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
};

// Wide memo: UTF-16LE contents.
class TWideMemoField : public TBlobField {
public:
  explicit TWideMemoField(TComponent* owner = nullptr);
  void SetAsString(const std::string& value) override;
  void SetAsWideString(const std::u16string& value) override;

protected:
  std::string GetAsString() const override;
  std::u16string GetAsWideString() const override;
  Variant GetAsVariant() const override;
  void SetVarValue(const Variant& value) override;
};

class TGraphicField : public TBlobField {
public:
  explicit TGraphicField(TComponent* owner = nullptr);
};

// Makes a field of a class; GetFieldClass of a dataset answers these.
using TFieldClass = std::unique_ptr<TField> (*)();
template <class T> std::unique_ptr<TField> MakeField() {
  return std::make_unique<T>();
}
