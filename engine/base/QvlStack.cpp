/*
 * Keeps byte blocks in a singly linked chain that the top entry owns. The push methods funnel into
 * PushEntry, which numbers the entries, and the pops copy out what fits before dropping the top.
 * UnwindStack uses the numbers to go back to an earlier state.
 */
#include "QvlStack.h"

#include <algorithm>
#include <cstring>

TQvlStack::~TQvlStack() {
  // Iteratively, so that a deep stack cannot overflow the call stack.
  while (FTop)
    Pop();
}

void TQvlStack::PushEntry(std::vector<uint8_t> bytes) {
  auto entry = std::make_unique<TStackEntry>();
  entry->VarMem = std::move(bytes);
  // Ids start at 1, which leaves 0 to mean an empty stack in GetStackPosition.
  entry->Id = FNextId++;
  entry->Next = std::move(FTop);
  FTop = std::move(entry);
}

void TQvlStack::Push(const void* v, int32_t size) {
  const auto* p = static_cast<const uint8_t*>(v);
  PushEntry(size > 0 ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>());
}

namespace {

// A wide "AB" becomes the length 2 and 4 bytes of text, 8 in all; PopString recovers the count
// from the size, (8 - 4) / 2 = 2.
std::vector<uint8_t> StringEntry(const void* chars, uint32_t length, size_t bytes) {
  std::vector<uint8_t> data(4 + bytes);
  std::memcpy(data.data(), &length, 4);
  if (bytes) std::memcpy(data.data() + 4, chars, bytes);
  return data;
}

} // namespace

void TQvlStack::PushAnsiStr(const AnsiString& s) {
  PushEntry(StringEntry(s.data(), static_cast<uint32_t>(s.size()), s.size()));
}

void TQvlStack::PushStringW(const WideString& s) {
  PushEntry(StringEntry(s.data(), static_cast<uint32_t>(s.size()), s.size() * 2));
}

void TQvlStack::Pop() {
  // Next is detached before the old top is destroyed, so only one entry goes.
  if (FTop) FTop = std::move(FTop->Next);
}

void TQvlStack::Pop(void* v, int32_t size) {
  if (!FTop) return;
  const size_t n = std::min<size_t>(size > 0 ? static_cast<size_t>(size) : 0, FTop->VarMem.size());
  if (n) std::memcpy(v, FTop->VarMem.data(), n);
  Pop();
}

void TQvlStack::PopString(AnsiString& s) {
  if (!FTop) return;
  const auto& mem = FTop->VarMem;
  s.assign(mem.size() > 4 ? reinterpret_cast<const char*>(mem.data() + 4) : "",
           mem.size() > 4 ? mem.size() - 4 : 0);
  Pop();
}

void TQvlStack::PopString(WideString& s) {
  if (!FTop) return;
  const auto& mem = FTop->VarMem;
  const size_t count = mem.size() > 4 ? (mem.size() - 4) / 2 : 0;
  s.resize(count);
  if (count) std::memcpy(s.data(), mem.data() + 4, count * 2);
  Pop();
}

int32_t TQvlStack::StackGetTopSize() const {
  return FTop ? static_cast<int32_t>(FTop->VarMem.size()) : 0;
}

TQvlStackPosition TQvlStack::GetStackPosition() const {
  return FTop ? FTop->Id : 0;
}

// Position 0, or a marker whose entry is already gone, matches nothing and empties the stack.
void TQvlStack::UnwindStack(TQvlStackPosition position) {
  while (FTop && FTop->Id != position)
    Pop();
}
