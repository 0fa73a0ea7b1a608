/*
 * Implements assignment between persistent objects, the owner and notice links between components,
 * ordered collections of items, and the string list. Assignment starts at the target, which hands
 * an unknown source back to the source's AssignTo, and an error is raised if that does not know
 * the target either. A component registers with its owner when built, and its destructor unlinks
 * it from owner, children and notice partners. Collections and string lists share one pattern: a
 * counter opened by BeginUpdate holds back change reports until the matching EndUpdate brings it
 * to zero.
 */
#include "Classes.h"

#include "DbConsts.h"
#include "SysConvert.h"
#include "SysExceptions.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

// --- TPersistent ---------------------------------------------------------------------

void TPersistent::Assign(const TPersistent& source) {
  source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
  // The roles are turned round here: this object is the source and dest the one that Assign was
  // called on.
  throw EConvertError(Format(SAssignError, {ClassName(), dest.ClassName()}));
}

std::string TPersistent::ClassName() const {
  // typeid gives the class of the actual object, but in mangled form, so "12TStringField" has to
  // become "TStringField". The demangler allocates its result with malloc, hence free rather than
  // delete. If it fails the mangled name is returned, and freeing a null pointer does nothing.
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  std::free(plain);
  return name;
}

// --- TComponent ----------------------------------------------------------------------

TComponent::TComponent(TComponent* owner) : FOwner(owner) {
  if (FOwner) {
    // The owner is told while only the TComponent part of the new object exists, so a handler of
    // opInsert cannot yet cast it to its derived class or call its overrides.
    FOwner->FComponents.push_back(this);
    FOwner->Notification(this, opInsert);
  }
}

TComponent::~TComponent() {
  Destroying();
  // Those who asked for a notice forget this component; the notice names it by address
  // only, since the derived parts of this object are already gone.
  const std::vector<TComponent*> notifies = FFreeNotifies;
  // The walk uses a copy because a handler may call RemoveFreeNotification on this component.
  // RemoveNotifier comes first, so the partner drops the address even if its Notification override
  // does not reach the base.
  for (TComponent* other : notifies) {
    other->RemoveNotifier(this);
    other->Notification(this, opRemove);
  }
  // Children are not freed with their owner. Clearing their FOwner keeps their own destructors
  // from reaching into a list that no longer exists.
  for (TComponent* child : FComponents)
    child->FOwner = nullptr;
  if (FOwner) {
    auto& siblings = FOwner->FComponents;
    // This component leaves the owner's list before the owner passes the notice on, so the notice
    // is not sent to the object being destroyed.
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FOwner->Notification(this, opRemove);
  }
}

void TComponent::SetName(const std::string& name) {
  FName = name;
}

void TComponent::FreeNotification(TComponent* other) {
  if (!other || other == this) return;
  // Both directions are checked separately, so repeated requests leave one entry on each side and
  // a single RemoveFreeNotification undoes them.
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
    FFreeNotifies.push_back(other);
  if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) ==
      other->FFreeNotifies.end())
    other->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (!other) return;
  RemoveNotifier(other);
  other->RemoveNotifier(this);
}

void TComponent::RemoveNotifier(TComponent* other) {
  FFreeNotifies.erase(std::remove(FFreeNotifies.begin(), FFreeNotifies.end(), other),
                      FFreeNotifies.end());
}

void TComponent::Notification(TComponent* component, TOperation operation) {
  // The notice travels down the tree: the base sends it to the owned components, whose base
  // versions send it to theirs. An override that leaves out the inherited call cuts off its whole
  // subtree.
  if (operation == opRemove) RemoveNotifier(component);
  // A child may remove itself from the list while being told, so walk a copy and skip
  // the ones that left.
  const std::vector<TComponent*> children = FComponents;
  for (TComponent* child : children)
    if (child != component &&
        std::find(FComponents.begin(), FComponents.end(), child) != FComponents.end())
      child->Notification(component, operation);
}

void TComponent::BeginLoading() {
  FComponentState |= csLoading | csReading;
}

void TComponent::EndLoading() {
  // csReading goes before Loaded runs, because Loaded overrides replay stored values through the
  // normal setters. TDataSet::SetActive would only store the value again if the flag were still
  // set.
  FComponentState &= ~csReading;
  Loaded();
}

void TComponent::Loaded() {
  // Overrides call this first when they use a setter that tests csLoading, as
  // TCustomConnection::Loaded does.
  FComponentState &= ~csLoading;
}

void TComponent::SetDesigning(bool value) {
  if (value)
    FComponentState |= csDesigning;
  else
    FComponentState &= ~csDesigning;
}

// --- TCollectionItem -----------------------------------------------------------------

int TCollectionItem::Index() const {
  return FCollection ? FCollection->IndexOf(this) : -1;
}

void TCollectionItem::SetIndex(int index) {
  if (!FCollection) return;
  const int current = Index();
  if (current >= 0 && current != index) {
    // Move clamps the target, so index 9 in a collection of three puts the item at 2. The change
    // is reported for all items, since the neighbours get new positions too.
    FCollection->Move(current, index);
    Changed(true);
  }
}

std::string TCollectionItem::GetDisplayName() const {
  return ClassName();
}

void TCollectionItem::SetDisplayName(const std::string&) {
  // The base stores no name; it only reports the item as changed.
  Changed(false);
}

void TCollectionItem::Changed(bool allItems) {
  // Inside an update bracket nothing is noted about the single item; EndUpdate later reports a
  // change of the whole collection.
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(allItems ? nullptr : this);
}

// --- TCollection ---------------------------------------------------------------------

TCollection::~TCollection() {
  // Items may look at their collection while being destroyed: free them one by one from
  // the end, each after leaving the list.
  while (!FItems.empty()) {
    std::unique_ptr<TCollectionItem> item = std::move(FItems.back());
    FItems.pop_back();
    item.reset();
  }
}

TCollectionItem* TCollection::InsertItem(std::unique_ptr<TCollectionItem> item) {
  TCollectionItem* raw = item.get();
  // Collection and ID are set before the item is listed and reported, so Update sees a complete
  // item. FNextID is never set back, not even by Clear, which keeps old IDs from matching new
  // items.
  raw->FCollection = this;
  raw->FID = FNextID++;
  FItems.push_back(std::move(item));
  Changed();
  return raw;
}

TCollectionItem* TCollection::Add() {
  return InsertItem(NewItem());
}

TCollectionItem* TCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return FItems[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::FindItemID(int id) const {
  // Items get rising numbers as they are added: until one is moved or deleted, an item
  // stands as far from the first as its number is. A record's fields are found per read.
  if (!FItems.empty()) {
    // With IDs 5, 6, 7 a search for 6 tries position 6 - 5 = 1 and hits. After 6 is deleted, 7
    // would be tried at position 2 of a list of two, so the scan below finds it. The 64-bit
    // difference cannot overflow for any id passed in.
    const int64_t at = int64_t(id) - FItems.front()->FID;
    if (at >= 0 && at < int64_t(FItems.size()) && FItems[size_t(at)]->FID == id)
      return FItems[size_t(at)].get();
  }
  for (const auto& item : FItems)
    if (item->FID == id) return item.get();
  return nullptr;
}

int TCollection::IndexOf(const TCollectionItem* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return static_cast<int>(i);
  return -1;
}

void TCollection::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  // The item is out of the list before it is destroyed, so a destructor that asks for its Index
  // gets -1, and the change is reported when the item is gone.
  std::unique_ptr<TCollectionItem> item = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
  item.reset();
  Changed();
}

void TCollection::Clear() {
  if (FItems.empty()) return;
  // The bracket turns the removals into one report; an empty collection reports nothing.
  BeginUpdate();
  while (!FItems.empty()) {
    std::unique_ptr<TCollectionItem> item = std::move(FItems.back());
    FItems.pop_back();
    item.reset();
  }
  EndUpdate();
}

void TCollection::Move(int fromIndex, int toIndex) {
  if (fromIndex < 0 || fromIndex >= Count()) throw EListError(Format(SListIndexError, {fromIndex}));
  // From A B C D, moving 0 to 2 gives B C A D and moving 3 to 1 gives A D B C. Only the source
  // index is checked strictly. Nothing is reported here; that is left to the caller.
  toIndex = std::clamp(toIndex, 0, Count() - 1);
  auto first = FItems.begin();
  if (fromIndex < toIndex)
    std::rotate(first + fromIndex, first + fromIndex + 1, first + toIndex + 1);
  else
    std::rotate(first + toIndex, first + fromIndex, first + fromIndex + 1);
}

void TCollection::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TCollection*>(&source);
  // The exact class must match, because the copies are made by this collection's own NewItem. Any
  // other source gets its chance through AssignTo.
  if (!other || typeid(*other) != typeid(*this)) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  try {
    Clear();
    for (const auto& item : other->FItems)
      Add()->Assign(*item);
  } catch (...) {
    // The bracket is closed on failure too, otherwise the collection would stay silent for good.
    // Items added before the failure remain.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() {
  ++FUpdateCount;
}

void TCollection::EndUpdate() {
  // A surplus EndUpdate is ignored, so the counter cannot drop below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0) Changed();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Changed() {
  if (FUpdateCount == 0) Update(nullptr);
}

// --- TStrings ------------------------------------------------------------------------

const std::string& TStrings::Strings(int index) const {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  return FLines[static_cast<size_t>(index)];
}

void TStrings::Put(int index, const std::string& text) {
  // In all the editing methods the index is checked before Changing, so a rejected call raises no
  // event.
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  Changing();
  FLines[static_cast<size_t>(index)] = text;
  Changed();
}

int TStrings::Add(const std::string& text) {
  Insert(Count(), text);
  return Count() - 1;
}

void TStrings::Insert(int index, const std::string& text) {
  // An index equal to Count() is allowed and appends; Add depends on it.
  if (index < 0 || index > Count()) throw EListError(Format(SListIndexError, {index}));
  Changing();
  FLines.insert(FLines.begin() + index, text);
  Changed();
}

void TStrings::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError(Format(SListIndexError, {index}));
  Changing();
  FLines.erase(FLines.begin() + index);
  Changed();
}

void TStrings::Clear() {
  if (FLines.empty()) return;
  Changing();
  FLines.clear();
  Changed();
}

int TStrings::IndexOf(std::string_view text) const {
  for (size_t i = 0; i < FLines.size(); ++i)
    if (SameText(FLines[i], text)) return static_cast<int>(i);
  return -1;
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& line : FLines)
    text += line + "\r\n";
  // An empty list gives an empty string, while a list with one empty line gives a single CR LF,
  // which SetText reads back as one empty line.
  return text;
}

void TStrings::SetText(std::string_view text) {
  // The bracket raises OnChanging now and OnChange at the end; the calls between stay silent.
  BeginUpdate();
  Clear();
  Changing();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    FLines.emplace_back(text.substr(start, end - start));
    // CR LF counts as one line end. The text "a", CR LF, LF, "b" therefore gives "a", an empty
    // line and "b", and a line end at the very end of the text adds no further line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
  Changed();
  EndUpdate();
}

std::string TStrings::CommaText() const {
  std::string text;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const std::string& line = FLines[i];
    if (i) text += ',';
    // An empty line is quoted so that a list holding just that line differs from an empty list.
    // The lines a b and x"y are written as "a b","x""y".
    const bool quote = line.empty() || line.find_first_of(" ,\"") != std::string::npos ||
                       std::any_of(line.begin(), line.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < ' '; });
    if (!quote) {
      text += line;
      continue;
    }
    text += '"';
    for (char c : line) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  return text;
}

void TStrings::SetCommaText(std::string_view text) {
  BeginUpdate();
  Clear();
  Changing();
  size_t i = 0;
  auto skipBlanks = [&]() {
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
      ++i;
  };
  skipBlanks();
  // Each round reads one item and then at most one comma, so blanks alone also separate items: a
  // b,"c,d", gives a, b, c,d and an empty item.
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      // A doubled quote stands for one quote and a single one ends the item. Without a closing
      // quote the item runs to the end of the text.
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
        item += text[i++];
    }
    FLines.push_back(std::move(item));
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipBlanks();
      if (i == text.size()) FLines.emplace_back(); // a trailing comma ends with an empty item
    }
  }
  Changed();
  EndUpdate();
}

void TStrings::Assign(const TPersistent& source) {
  const auto* other = dynamic_cast<const TStrings*>(&source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  BeginUpdate();
  Changing();
  // Only the lines are taken over; the event handlers of this list stay as they are.
  FLines = other->FLines;
  Changed();
  EndUpdate();
}

void TStrings::BeginUpdate() {
  // The counter is already raised when the handler runs, so edits made in the handler raise no
  // further events.
  if (FUpdateCount++ == 0 && OnChanging) OnChanging(*this);
}

void TStrings::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && OnChange) OnChange(*this);
}

void TStrings::Changing() {
  if (FUpdateCount == 0 && OnChanging) OnChanging(*this);
}

void TStrings::Changed() {
  if (FUpdateCount == 0 && OnChange) OnChange(*this);
}
