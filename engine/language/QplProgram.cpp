/*
 * Keeps p-code in a byte vector that may be longer than the program: FSize, not the vector's
 * length, says where the code ends. Appending methods reserve bytes through Room and write
 * little-endian values there, while reading methods check their bounds against FSize before they
 * touch the buffer. Addresses count from 1, so buffer accesses subtract 1. Jumps may be written
 * before their target is known and patched later. ReadTreeCode uses the same reading methods to
 * walk expression code and judge whether it forms one sound tree.
 */
#include "QplProgram.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "QvlStringTypes.h"
#include "hvMemory.h"
#include "hvStrUtils.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr int32_t DefaultSizeDelta = 4096;
const char* const EndOfProgram = "Unexpected end of program.";
const char* const EndOfProgramReached = "Unexpected end of program reached..";

// The column types a literal may have: those whose language type is of the same column
// type, and whose stored form the reader can size.
bool IsLiteralColumnType(int16_t columnType) {
  switch (columnType) {
  case qctInt64:
  case qctFloat:
  case qctBoolean:
  case qctDate:
  case qctTime:
  case qctDateTime:
  case qctWideString:
    return true;
  default:
    return false;
  }
}

} // namespace

// ---- construction and units ------------------------------------------------------------

namespace {
// One counter serves all programs, so two programs do not share a number; being atomic, it also
// holds when programs are made on several threads.
uint64_t NextGeneration() {
  static std::atomic<uint64_t> generation{0};
  return ++generation;
}
} // namespace

TQPlProgram::TQPlProgram() : FSizeDelta(DefaultSizeDelta), FGeneration(NextGeneration()) {}

TQPlProgram::TQPlProgram(std::string_view tokens)
    : FSizeDelta(0), FCode(tokens.begin(), tokens.end()),
      FSize(static_cast<int32_t>(tokens.size())), FGeneration(NextGeneration()) {
  // The check comes after the members are built, but throwing here ends the construction, so an
  // FSize narrowed from an oversized stream is never used.
  if (tokens.size() > static_cast<size_t>(MaxSize)) throw EQvlEngine(99, TQvlArgs{});
}

TQPlProgram::~TQPlProgram() = default;

void TQPlProgram::Clear() {
  FGeneration = NextGeneration();
  FSize = 0;
  FCode.clear();
  FUnits.clear();
  FStateStack.clear();
}

std::string TQPlProgram::TokenStream() const {
  // Bytes behind FSize are spare room or dropped code and must not get into the stream.
  return std::string(reinterpret_cast<const char*>(FCode.data()), FSize);
}

void TQPlProgram::AddUnit(std::unique_ptr<TQplUnit> unit) {
  FGeneration = NextGeneration();
  FUnits.push_back(std::move(unit));
}

int32_t TQPlProgram::FindUnit(const std::string& name) const {
  // Of several units whose names compare equal, the one added first is found.
  for (size_t i = 0; i < FUnits.size(); ++i)
    if (DefaultCompareText(FUnits[i]->Name(), name) == 0) return static_cast<int32_t>(i);
  return -1;
}

TQplModule* TQPlProgram::GetModule(int32_t index) const {
  return dynamic_cast<TQplModule*>(GetUnit(index));
}

TQplModule* TQPlProgram::ActiveModule() const {
  return FUnits.empty() ? nullptr : dynamic_cast<TQplModule*>(FUnits.back().get());
}

TQplProcedure* TQPlProgram::ActiveProcedure() const {
  const TQplModule* module = ActiveModule();
  if (!module || module->ProcedureCount() == 0) return nullptr;
  return module->GetProcedure(module->ProcedureCount() - 1);
}

TQplJob* TQPlProgram::ActiveJob() const {
  return FUnits.empty() ? nullptr : dynamic_cast<TQplJob*>(FUnits.back().get());
}

TQplBand* TQPlProgram::ActiveArea() const {
  const TQplJob* job = ActiveJob();
  if (!job || job->BandCount() == 0) return nullptr;
  return job->GetBand(job->BandCount() - 1);
}

// ---- appending -------------------------------------------------------------------------

// Room for count more bytes behind the size, which is advanced over them; a program made
// over a token stream grows by what is needed, at least a page.
uint8_t* TQPlProgram::Room(int32_t count) {
  // Comparing with the room left, rather than adding count to FSize, keeps the test itself from
  // overflowing.
  if (count < 0 || count > MaxSize - FSize) throw EQvlEngine(99, TQvlArgs{});
  const size_t needed = static_cast<size_t>(FSize) + count;
  if (needed > FCode.size()) {
    // The step is the larger of the growth size and the missing bytes, rounded up to whole pages:
    // an empty buffer that needs 5000 bytes takes a step of 5000 and grows to 8192.
    const size_t step =
        std::max<size_t>(FSizeDelta > 0 ? FSizeDelta : DefaultSizeDelta, needed - FCode.size());
    FCode.resize(FCode.size() +
                 (step + DefaultSizeDelta - 1) / DefaultSizeDelta * DefaultSizeDelta);
  }
  // Valid only until the next call of Room, since growing the vector may move the buffer; callers
  // fill the bytes before they append again.
  uint8_t* at = FCode.data() + FSize;
  FSize += count;
  return at;
}

void TQPlProgram::AppendWord(uint16_t value) {
  StoreLE<uint16_t>(Room(2), value);
}

void TQPlProgram::AppendLongInt(int32_t value) {
  StoreLE<int32_t>(Room(4), value);
}

void TQPlProgram::AppendString(std::string_view value) {
  const std::u16string units = Utf8ToWide(value);
  // Tested before the casts below: at most 2^29 units means at most 2^30 bytes, which still fits
  // an int32_t.
  if (units.size() > static_cast<size_t>(MaxSize / 2)) throw EQvlEngine(99, TQvlArgs{});
  AppendLongInt(static_cast<int32_t>(units.size()));
  uint8_t* at = Room(static_cast<int32_t>(units.size() * 2));
  for (char16_t unit : units) {
    StoreLE<uint16_t>(at, unit);
    at += 2;
  }
}

void TQPlProgram::AppendLiteralValue(const TQvlDataType* dataType, const TQvlDataValue& dataValue) {
  const int16_t columnType = dataType->ColumnType();
  // The type must be the very object registered for its column type, because ExtractLiteral finds
  // the type again from the column type alone.
  if (!IsLiteralColumnType(columnType) ||
      TQvlDataType::GetQuorvelPLDataType(columnType) != dataType)
    throw EQvlEngine(44, {dataType->QplName() + "->literal"});
  if (columnType == qctWideString) {
    const bool assigned = !dataType->IsNull(dataValue);
    AppendStringLiteral(assigned ? WideToUtf8(dataType->GetWideString(dataValue)) : "", assigned);
    return;
  }
  AppendPCode(pcoPushLiteral);
  AppendTypeCode(columnType);
  const int32_t size = dataType->DataSize();
  uint8_t* at = Room(size);
  // The bytes may still hold code dropped by CutCode or RestoreState, so they are cleared before
  // the value is assigned.
  std::memset(at, 0, size);
  TQvlDataValue reference;
  // The reference points into the buffer, so Assign writes the value straight to its place;
  // nothing may be appended between Room and this.
  dataType->SetReference(reference, at);
  dataType->Assign(reference, dataValue, dataType);
}

void TQPlProgram::AppendInt64Value(int64_t value, bool assigned) {
  AppendPCode(pcoPushLiteral);
  AppendTypeCode(qctInt64);
  // One indicator byte and eight value bytes; a null is stored with value 0, so equal nulls give
  // equal code.
  uint8_t* at = Room(9);
  at[0] = assigned ? 1 : 0;
  StoreLE<int64_t>(at + 1, assigned ? value : 0);
}

void TQPlProgram::AppendStringLiteral(std::string_view value, bool assigned) {
  std::u16string units = assigned ? Utf8ToWide(value) : std::u16string();
  // Longer text is cut, not refused, which keeps the count within the limit that LiteralSize
  // enforces when the literal is read back.
  if (units.size() > static_cast<size_t>(TQvlStringType::MaxWideLength))
    units.resize(TQvlStringType::MaxWideLength);
  AppendPCode(pcoPushLiteral);
  AppendTypeCode(qctWideString);
  uint8_t* at = Room(3 + static_cast<int32_t>(units.size()) * 2);
  at[0] = assigned ? 1 : 0;
  StoreLE<uint16_t>(at + 1, static_cast<uint16_t>(units.size()));
  at += 3;
  for (char16_t unit : units) {
    StoreLE<uint16_t>(at, unit);
    at += 2;
  }
}

int32_t TQPlProgram::AppendJump(TQplPCode code, int32_t target) {
  AppendPCode(code);
  // Taken after the operation code is written, so it is the address of the displacement; the
  // caller keeps it for UpdateJump when the target is still unknown.
  const int32_t address = FSize + 1;
  AppendLongInt(0);
  if (target != 0) UpdateJump(address, target);
  return address;
}

void TQPlProgram::UpdateJump(int32_t address, int32_t target) {
  // Displacements count from the byte after the operand: for an operand at 11 and a target of 25
  // this stores 25 - 15 = 10. A backward jump gives a negative number.
  SetLongInt(address, target - (address + 4));
}

void TQPlProgram::SetLongInt(int32_t address, int32_t value) {
  // The read check guards this write too: only bytes already inside the program can be patched.
  CheckRead(address, 4, EndOfProgram);
  StoreLE<int32_t>(FCode.data() + address - 1, value);
}

void TQPlProgram::ReplaceWord(int32_t address, uint16_t value) {
  CheckRead(address, 2, EndOfProgram);
  StoreLE<uint16_t>(FCode.data() + address - 1, value);
}

int32_t TQPlProgram::AppendCode(std::string_view bytes) {
  if (bytes.size() > static_cast<size_t>(MaxSize)) throw EQvlEngine(99, TQvlArgs{});
  // Must be taken before Room advances FSize.
  const int32_t address = FSize + 1;
  std::memcpy(Room(static_cast<int32_t>(bytes.size())), bytes.data(), bytes.size());
  return address;
}

void TQPlProgram::CutCode(int32_t address) {
  // The argument is a size, not the address of the first dropped byte: to drop everything from
  // address 11 on, pass 10. A value outside 0 to FSize is clamped, so this never lengthens the
  // program.
  FSize = std::clamp(address, 0, FSize);
}

void TQPlProgram::RestoreState() {
  // Needs a matching SaveState, as the stack must not be empty. Only the size goes back; units
  // added since then stay.
  FSize = FStateStack.back();
  FStateStack.pop_back();
}

// ---- reading ---------------------------------------------------------------------------

void TQPlProgram::CheckRead(int32_t position, int32_t count, const char* message) const {
  // Arranged so that no sum can overflow. With FSize 10 and count 4, position 7 passes (6 > 6 is
  // false) and 8 fails. A count of 0 admits position FSize + 1, just behind the last byte.
  if (position < 1 || count < 0 || count > FSize || position - 1 > FSize - count)
    throw Exception(message);
}

TQplPCode TQPlProgram::PeekPCode(int32_t position) const {
  CheckRead(position, 2, EndOfProgramReached);
  return static_cast<TQplPCode>(LoadLE<uint16_t>(FCode.data() + position - 1));
}

TQplPCode TQPlProgram::ExtractPCode(int32_t& position) const {
  const TQplPCode code = PeekPCode(position);
  // Moved only after the check has passed, so a failed read leaves the caller's position alone.
  position += 2;
  return code;
}

uint16_t TQPlProgram::ExtractWord(int32_t& position) const {
  CheckRead(position, 2, EndOfProgram);
  const uint16_t value = LoadLE<uint16_t>(FCode.data() + position - 1);
  position += 2;
  return value;
}

int32_t TQPlProgram::ExtractLongInt(int32_t& position) const {
  CheckRead(position, 4, EndOfProgram);
  const int32_t value = LoadLE<int32_t>(FCode.data() + position - 1);
  position += 4;
  return value;
}

int16_t TQPlProgram::ExtractLiteralType(int32_t& position) const {
  return static_cast<int16_t>(ExtractWord(position));
}

std::string TQPlProgram::ExtractString(int32_t& position) const {
  const int32_t count = ExtractLongInt(position);
  // Dividing the remaining bytes avoids overflow in 2 * count and bounds the allocation below:
  // with 7 bytes left, at most 3 units are accepted.
  if (count < 0 || count > (FSize - position + 1) / 2) throw Exception(EndOfProgram);
  std::u16string units(count, u'\0');
  const uint8_t* at = FCode.data() + position - 1;
  for (int32_t i = 0; i < count; ++i)
    units[i] = LoadLE<uint16_t>(at + 2 * i);
  position += 2 * count;
  return WideToUtf8(units);
}

int32_t TQPlProgram::LiteralSize(int16_t columnType, int32_t address) const {
  // FSize + 1 is let through as an address with no bytes available; the size tests below then
  // answer -1.
  if (!IsLiteralColumnType(columnType) || address < 1 || address > FSize + 1) return -1;
  const int32_t available = FSize - address + 1;
  const uint8_t* at = FCode.data() + address - 1;
  int32_t size;
  if (columnType == qctWideString) {
    if (available < 3 || at[0] > 1) return -1;
    const int32_t count = LoadLE<uint16_t>(at + 1);
    // A null string must have count 0, as AppendStringLiteral writes it. A sound one with 5 units
    // takes 3 + 10 = 13 bytes.
    if (count > TQvlStringType::MaxWideLength || (at[0] == 0 && count != 0)) return -1;
    size = 3 + 2 * count;
  } else {
    const TQvlDataType* type = TQvlDataType::GetQuorvelPLDataType(columnType);
    size = type->DataSize();
    // Only types with a null byte start with an indicator; for the others the first byte is part
    // of the value and may be anything.
    if (type->HasNullByte() && available >= 1 && at[0] > 1) return -1;
  }
  return size <= available ? size : -1;
}

void TQPlProgram::ExtractLiteral(int32_t& position, const TQvlDataType*& dataType,
                                 TQvlDataValue& value) const {
  // Kept so that a defect is reported at the column type, since position has moved past it by
  // then.
  const int32_t at = position;
  const int16_t columnType = ExtractLiteralType(position);
  const int32_t size = LiteralSize(columnType, position);
  if (size < 0) throw EQplProgramDefect(at, "literal");
  dataType = TQvlDataType::GetQuorvelPLDataType(columnType);
  // The value shares the buffer's bytes: it must not be written through, and it dangles once an
  // append moves the buffer.
  dataType->SetReference(value, const_cast<uint8_t*>(FCode.data()) + position - 1);
  position += size;
}

const uint8_t* TQPlProgram::ExtractCodePtr(int32_t& position, int32_t size) const {
  CheckRead(position, size, EndOfProgram);
  const uint8_t* at = FCode.data() + position - 1;
  position += size;
  return at;
}

const uint8_t* TQPlProgram::GetCodePtr(int32_t address) const {
  // A count of 0 checks the address alone, so the pointer may stand just behind the last byte; the
  // caller must bound its own reads.
  CheckRead(address, 0, EndOfProgram);
  return FCode.data() + address - 1;
}

EQplProgramDefect::EQplProgramDefect(int32_t address, std::string reason)
    : Exception("Program is defect"), Address(address), Reason(std::move(reason)) {}

// Runs the code on a stack of kinds instead of values: each push adds a scalar, and each operator
// checks the kinds of its operands and leaves the kind of its result. end may be at most Size() +
// 1, or PeekPCode throws where a failure would otherwise be returned.
int32_t ReadTreeCode(const TQPlProgram& program, int32_t position, int32_t end, bool wantScalar,
                     bool allowEmpty, int32_t& failAddress,
                     const std::function<void(const TQplTreeItem&)>& visit) {
  std::vector<bool> conditions; // per node: true for a condition, false for a scalar
  int32_t openJumps = 0;        // short-cut jumps whose "and" / "or" is still to come
  auto fail = [&](int32_t at) {
    failAddress = at;
    return -1;
  };
  // Depth 1 is the newest entry; callers test the stack's size first.
  const auto top = [&](size_t depth) { return conditions[conditions.size() - depth]; };
  while (position + 2 <= end) {
    TQplTreeItem item;
    item.Address = position;
    item.Code = program.PeekPCode(position);
    item.Operands = position + 2;
    int32_t next = item.Operands;
    // A whole condition ends the code at the next push: code that follows a statement
    // (the condition of "until") is no part of it.
    const bool pushes = item.Code == pcoPushLiteral || item.Code == pcoPushColumn ||
                        (item.Code >= pcoPushLocal && item.Code <= pcoPushGlobalRef);
    // openJumps tells the two cases apart: in "a = 1 and b = 2" the push of b follows a complete
    // comparison, but the jump before it is still open, so reading goes on.
    if (pushes && !wantScalar && conditions.size() == 1 && conditions[0] && openJumps == 0) break;
    switch (item.Code) {
    case pcoPushLiteral: {
      if (next + 2 > end) return fail(item.Address);
      const int16_t type = program.ExtractLiteralType(next);
      const int32_t size = program.LiteralSize(type, next);
      // LiteralSize checks only against the program's size, and end may come earlier.
      if (size < 0 || next + size > end) return fail(item.Address);
      next += size;
      conditions.push_back(false);
      break;
    }
    case pcoPushColumn:
    case pcoPushLocal:
    case pcoPushLocalRef:
    case pcoPushParam:
    case pcoPushParamRef:
    case pcoPushGlobal:
    case pcoPushGlobalRef:
      if (next + 4 > end) return fail(item.Address);
      item.First = program.ExtractWord(next);
      item.Second = program.ExtractWord(next);
      // For variables the second word counts subscripts, which a tree cannot hold; for a column it
      // is the column number.
      if (item.Code != pcoPushColumn && item.Second != 0) return fail(item.Address);
      conditions.push_back(false);
      break;
    case pcoAdd:
    case pcoSubtract:
    case pcoMultiply:
    case pcoDivide:
    case pcoEqual:
    case pcoLess:
    case pcoLessOrEqual:
    case pcoGreater:
    case pcoGreaterOrEqual:
    case pcoNotEqual:
      if (conditions.size() < 2 || top(1) || top(2)) return fail(item.Address);
      conditions.pop_back();
      // Relies on the order of the codes: the arithmetic ones (37 to 40) lie below pcoEqual (44)
      // and leave a scalar, the comparisons (44 to 49) leave a condition.
      conditions.back() = item.Code >= pcoEqual;
      break;
    case pcoAnd:
    case pcoOr:
      // Each "and" or "or" uses up one earlier short-cut jump; without one the code is refused.
      if (conditions.size() < 2 || !top(1) || !top(2) || openJumps == 0) return fail(item.Address);
      conditions.pop_back();
      --openJumps;
      break;
    case pcoNot:
      if (conditions.empty() || !top(1)) return fail(item.Address);
      break;
    case pcoJumpTrue:
    case pcoJumpFalse:
      // The left operand of "or" / "and" is a condition.
      if (conditions.empty() || !top(1) || next + 4 > end) return fail(item.Address);
      // The displacement is skipped unread; its target is not checked here.
      next += 4;
      ++openJumps;
      break;
    default:
      // Any other operation code ends the tree without being an error itself; position stays on
      // it, and the test after the loop decides.
      next = -1;
      break;
    }
    if (next < 0) break;
    // Items are handed over as they are read, so visit may have seen some of them before the
    // result turns out to be -1.
    if (item.Code != pcoJumpTrue && item.Code != pcoJumpFalse) visit(item);
    position = next;
  }
  // An empty stack is left to allowEmpty. Otherwise one entry must remain, of the wanted kind: a
  // single scalar is stored as false, which differs from wantScalar = true and is sound.
  const bool sound =
      openJumps == 0 &&
      (conditions.empty() ? allowEmpty : conditions.size() == 1 && conditions[0] != wantScalar);
  return sound ? position : fail(position);
}
