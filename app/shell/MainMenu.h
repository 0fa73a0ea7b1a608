// The main menu as one table: every entry in menu order with its nesting level, caption,
// the family of its handler, the form or report it shows, the table it tests, its hint
// and the name of its handler.
#pragma once

#include <span>

enum class TMenuKind { Menu, Submenu, Separator, Item };

// What an item does: show a form; show it only when its table holds records; preview a
// report only then; empty a register; one of the main form's own handlers.
enum class TMenuFamily {
  None,
  Show,
  ShowIfNotEmpty,
  PreviewIfNotEmpty,
  DeleteAll,
  DiaryPeriod,
  Exit,
  Help,
  Update,
};

struct TMenuEntry {
  int Level; // 0 for the menu bar's menus
  TMenuKind Kind;
  const char* Caption;
  TMenuFamily Family;
  const char* Target;  // the form or report form id
  const char* Table;   // the table component's short name tested or emptied
  const char* Hint;    // empty: the entry has no hint
  const char* Handler; // the handler's name; the item's object name is it without "Click"
  bool Modal;          // previews: modal or not
  const char* EmptyMessage = nullptr; // the item's own empty-table message, if not the table's
};

std::span<const TMenuEntry> MainMenuEntries();
