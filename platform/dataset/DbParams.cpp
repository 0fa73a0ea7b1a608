/*
 * Fills, copies, compares and looks up SQL parameters, and turns a text with named markers into
 * one with '?' placeholders. The parser creates parameters without a type; the first typed value
 * that SetValue stores then settles it, while copying from a field sets the type outright. Lookups
 * by name go through FindParam, and the methods taking a ';'-separated list resolve all names
 * first, so an unknown name raises before any value is read or written.
 */
#include "DbParams.h"

#include "DbConsts.h"
#include "DbFields.h"

// --- TParam --------------------------------------------------------------------------

void TParam::SetValue(const Variant& value) {
  // Only an unknown type is inferred. Once it is settled, later values leave it alone: a parameter
  // typed ftInteger by its first value stays ftInteger when a string follows.
  if (FDataType == ftUnknown) {
    switch (value.VarType()) {
    case varSmallint:
    case varShortInt:
    case varByte:
      FDataType = ftSmallint;
      break;
    case varWord:
      FDataType = ftWord;
      break;
    case varInteger:
    case varLongWord:
      FDataType = ftInteger;
      break;
    case varInt64:
      FDataType = ftLargeint;
      break;
    case varSingle:
    case varDouble:
      FDataType = ftFloat;
      break;
    case varCurrency:
      FDataType = ftCurrency;
      break;
    case varDate:
      FDataType = ftDateTime;
      break;
    case varBoolean:
      FDataType = ftBoolean;
      break;
    case varString:
      FDataType = ftString;
      break;
    case varOleStr:
      FDataType = ftWideString;
      break;
    default:
      // Null and other unlisted values leave the type unknown, so a later value can still settle
      // it; the parameter is marked bound all the same.
      if (value.IsBytes()) FDataType = ftBlob;
      break;
    }
  }
  FValue = value;
  FBound = true;
}

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
  // A parameter only carries the number of an auto-increment field, hence the plain integer type.
  FDataType = field.DataType() == ftAutoInc ? ftInteger : field.DataType();
  FValue = value;
  FBound = true;
}

void TParam::AssignField(const TField& field) {
  AssignFieldValue(field, field.Value());
  FName = field.FieldName();
}

void TParam::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TParam*>(&source)) {
    FName = other->FName;
    FDataType = other->FDataType;
    FParamType = other->FParamType;
    FValue = other->FValue;
    FBound = other->FBound;
    FSize = other->FSize;
    return;
  }
  if (const auto* field = dynamic_cast<const TField*>(&source)) {
    AssignField(*field);
    return;
  }
  TCollectionItem::Assign(source);
}

// --- TParams -------------------------------------------------------------------------

TParam* TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  // The cast holds because NewItem creates TParam objects for this collection. Names are not
  // checked for duplicates here; ParseSQL does that before it calls.
  auto* param = static_cast<TParam*>(Add());
  param->SetName(name);
  param->SetDataType(type);
  param->SetParamType(paramType);
  return param;
}

void TParams::RemoveParam(TParam* param) {
  const int index = IndexOf(param);
  if (index >= 0) Delete(index);
}

TParam* TParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* param = FindParam(name);
  if (!param) DatabaseErrorFmt(SParameterNotFound, {name});
  return param;
}

void TParams::AssignValues(const TParams& source) {
  for (int i = 0; i < source.Count(); ++i) {
    const TParam* from = source.Items(i);
    if (TParam* to = FindParam(from->Name())) {
      // The type goes in before the value, so that SetValue infers one only if the source has
      // none. The bound mark must come last, because SetValue turns it on. Names found only in
      // source are skipped.
      to->SetDataType(from->DataType());
      to->SetParamType(from->ParamType());
      to->SetValue(from->Value());
      to->SetBound(from->Bound());
    }
  }
}

bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = other.Items(i);
    // Parameters are compared by position, and names with regard to letter case, unlike in
    // FindParam. The variant types must match too, so an integer 1 and a double 1.0 count as
    // different.
    if (a->Name() != b->Name() || a->DataType() != b->DataType() ||
        a->ParamType() != b->ParamType() || a->Bound() != b->Bound() ||
        a->Value().VarType() != b->Value().VarType() || !VarSameValue(a->Value(), b->Value()))
      return false;
  }
  return true;
}

// Appends to list without clearing it; names found before an unknown one raises stay in it.
void TParams::GetParamList(std::vector<TParam*>& list, std::string_view names) const {
  for (const std::string& name : SplitFieldNames(names))
    list.push_back(ParamByName(name));
}

Variant TParams::ParamValues(std::string_view names) const {
  std::vector<TParam*> params;
  GetParamList(params, names);
  // A single name yields its bare value, "a;b" an array of two in the order of the names.
  if (params.size() == 1) return params[0]->Value();
  std::vector<Variant> values;
  for (const TParam* param : params)
    values.push_back(param->Value());
  return VarArrayOf(std::move(values));
}

void TParams::SetParamValues(std::string_view names, const Variant& values) {
  std::vector<TParam*> params;
  GetParamList(params, names);
  if (params.size() == 1 && !values.IsArray()) {
    params[0]->SetValue(values);
    return;
  }
  // The count is checked before the first assignment, so a mismatch changes no parameter. A single
  // name also accepts an array of one element, which is unwrapped below.
  if (!values.IsArray() || values.ArrayCount() != static_cast<int>(params.size()))
    DatabaseError(SFieldValueCount);
  for (size_t i = 0; i < params.size(); ++i)
    params[i]->SetValue(values.ArrayItem(static_cast<int>(i)));
}

namespace {

bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up belong to multi-byte UTF-8 characters; accepting them all keeps such
  // characters whole.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

} // namespace

std::string TParams::ParseSQL(std::string_view sql, bool doCreate) {
  std::string text;
  text.reserve(sql.size());
  char quote = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (quote) {
      text += c;
      // A doubled quote needs no special case: in 'it''s :x' the second quote closes the text and
      // the third reopens it at once, so :x stays quoted.
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      text += c;
      ++i;
      continue;
    }
    // A ':' at the very end is copied as it is, which also keeps the look at the next character
    // within the text.
    if (c != ':' || i + 1 >= sql.size()) {
      text += c;
      ++i;
      continue;
    }
    const char next = sql[i + 1];
    if (next == ':') {
      text += ':';
      i += 2;
      continue;
    }
    std::string name;
    if (next == '"' || next == '\'') {
      const size_t end = sql.find(next, i + 2);
      // Without a closing quote the name runs to the end of the text.
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      name = std::string(sql.substr(i + 2, stop - (i + 2)));
      i = end == std::string_view::npos ? sql.size() : end + 1;
    } else if (IsNameChar(next)) {
      size_t j = i + 1;
      while (j < sql.size() && IsNameChar(sql[j]))
        ++j;
      name = std::string(sql.substr(i + 1, j - (i + 1)));
      i = j;
    } else {
      text += c; // ":=" and the like are no markers
      ++i;
      continue;
    }
    text += '?';
    // A repeated name gets a '?' each time but one parameter: "a=:x or b=:X" becomes "a=? or b=?"
    // with the single parameter x.
    if (doCreate && !name.empty() && !FindParam(name)) CreateParam(ftUnknown, name, ptUnknown);
  }
  return text;
}
