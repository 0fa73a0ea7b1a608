// A session's last-in-first-out store of byte blocks and strings, on which nested
// operations save what they change. Pushes and pops are paired by the callers in
// mirrored order.
#pragma once

#include "hvTexts.h"

#include <cstdint>
#include <memory>
#include <vector>

// A marker of the stack's top entry, for UnwindStack. Markers are never reused, so a
// marker of an entry that was dropped stays distinct from every later entry.
using TQvlStackPosition = uint64_t;

class TQvlStack {
public:
  TQvlStack() = default;
  ~TQvlStack();
  TQvlStack(const TQvlStack&) = delete;
  TQvlStack& operator=(const TQvlStack&) = delete;

  // A new top entry with a copy of size bytes of v.
  void Push(const void* v, int32_t size);
  // String entries: a 32-bit length (bytes for ANSI, characters for wide) and the text.
  void PushAnsiStr(const AnsiString& s);
  void PushStringW(const WideString& s);
  // Drops the top entry (nothing on an empty stack).
  void Pop();
  // Copies size bytes of the top entry into v (never more than it holds), then drops it.
  void Pop(void* v, int32_t size);
  void PopString(AnsiString& s);
  void PopString(WideString& s);
  // Bytes held by the top entry, 0 when empty.
  int32_t StackGetTopSize() const;
  bool IsEmpty() const { return !FTop; }

  TQvlStackPosition GetStackPosition() const;
  // Drops entries until the top is position or the stack is empty.
  void UnwindStack(TQvlStackPosition position);

private:
  struct TStackEntry {
    std::vector<uint8_t> VarMem;
    TQvlStackPosition Id;
    std::unique_ptr<TStackEntry> Next;
  };
  void PushEntry(std::vector<uint8_t> bytes);

  std::unique_ptr<TStackEntry> FTop;
  TQvlStackPosition FNextId = 1;
};
