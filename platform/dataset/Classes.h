// The class library's base classes under the dataset framework: persistent objects that
// assign themselves to each other, components with a name, an owner and removal
// notices, collections of items with stable IDs, and the string list.
//
// Memory is owned the C++ way (members, unique_ptr): a component's owner is a registry
// for look-ups and removal notices, not the one who frees it. A component that is
// destroyed tells every component that asked for it (FreeNotification) and every
// component of its owner, so nobody keeps a pointer to it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TPersistent {
public:
  virtual ~TPersistent() = default;
  // Copies source into this object; a source that cannot be assigned raises
  // EConvertError "Cannot assign a <source class> to a <this class>".
  virtual void Assign(const TPersistent& source);
  // The class's name ("TStringField"), for messages.
  std::string ClassName() const;

protected:
  // Asked by Assign when this object does not know the source: assign this to dest.
  virtual void AssignTo(TPersistent& dest) const;
};

// Component state flags.
enum : uint32_t {
  csLoading = 0x01, // being read: properties are only stored, Loaded follows
  csReading = 0x02,
  csDestroying = 0x08, // its destructor runs
  csDesigning = 0x10,
};
using TComponentState = uint32_t;

enum TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name);
  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(static_cast<size_t>(index)); }
  TComponentState ComponentState() const { return FComponentState; }

  // Asks for a removal notice (Notification with opRemove) when other is destroyed; the
  // request is mutual, so this one's destruction tells other as well.
  void FreeNotification(TComponent* other);
  void RemoveFreeNotification(TComponent* other);

  // Loading as from a form file: BeginLoading sets csLoading and csReading; EndLoading
  // clears csReading and calls Loaded, which clears csLoading. While loading, property
  // writers only store their values.
  void BeginLoading();
  void EndLoading();

protected:
  // A component was inserted into or removed from this one's owner, or a component this
  // one asked for is removed. The base passes the notice on to the owned components.
  virtual void Notification(TComponent* component, TOperation operation);
  virtual void Loaded();
  // Sets csDestroying; the first thing a destructor that may raise events does.
  void Destroying() { FComponentState |= csDestroying; }
  void SetDesigning(bool value);

private:
  void RemoveNotifier(TComponent* other);

  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;   // registered by their owner, not owned
  std::vector<TComponent*> FFreeNotifies; // told when this one is destroyed
  TComponentState FComponentState = 0;
};

class TCollection;

// An item of a collection. Its ID is given by the collection once and never reused, so
// it finds the item again after moves and deletions.
class TCollectionItem : public TPersistent {
public:
  TCollectionItem() = default;
  ~TCollectionItem() override = default;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;

  TCollection* Collection() const { return FCollection; }
  int ID() const { return FID; }
  int Index() const;
  // Moves the item to another position of its collection.
  virtual void SetIndex(int index);
  std::string DisplayName() const { return GetDisplayName(); }
  virtual std::string GetDisplayName() const;
  virtual void SetDisplayName(const std::string& name);

protected:
  // Tells the collection that this item (or all items) changed.
  void Changed(bool allItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = -1;
};

// An owning list of items. Item classes are made by NewItem, which descendants override.
class TCollection : public TPersistent {
public:
  TCollection() = default;
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  TCollectionItem* Add();
  int Count() const { return static_cast<int>(FItems.size()); }
  TCollectionItem* Items(int index) const; // raises EListError out of bounds
  TCollectionItem* FindItemID(int id) const;
  int IndexOf(const TCollectionItem* item) const;
  void Delete(int index);
  void Clear();
  void Move(int fromIndex, int toIndex);
  // Assigns a collection of the same kind: clears, then adds and assigns item by item.
  void Assign(const TPersistent& source) override;

  // Changes inside an update bracket are reported once at its end.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // The persistent this collection belongs to (none for a plain collection).
  virtual TPersistent* GetOwner() const { return nullptr; }

protected:
  // A new item of the collection's item class.
  virtual std::unique_ptr<TCollectionItem> NewItem() = 0;
  // Takes an item made elsewhere (an item constructed with arguments).
  TCollectionItem* InsertItem(std::unique_ptr<TCollectionItem> item);
  // Called after changes (item: the changed item, or none for many) outside an update
  // bracket.
  virtual void Update(TCollectionItem* item);
  void Changed();

private:
  friend class TCollectionItem;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// A collection that belongs to a persistent object (a component).
class TOwnedCollection : public TCollection {
public:
  explicit TOwnedCollection(TPersistent* owner) : FOwner(owner) {}
  TPersistent* GetOwner() const override { return FOwner; }

private:
  TPersistent* FOwner;
};

// The string list: lines of UTF-8 text with a change event.
class TStrings : public TPersistent {
public:
  using TNotifyEvent = std::function<void(TStrings&)>;

  int Count() const { return static_cast<int>(FLines.size()); }
  const std::string& Strings(int index) const; // raises EListError out of bounds
  const std::string& operator[](int index) const { return Strings(index); }
  void Put(int index, const std::string& text);
  int Add(const std::string& text);
  void Insert(int index, const std::string& text);
  void Delete(int index);
  void Clear();
  // The first line equal to text without regard to letter case, -1 when none.
  int IndexOf(std::string_view text) const;
  bool Equals(const TStrings& other) const { return FLines == other.FLines; }

  // The lines joined by CR LF, each one ended by it; the writer splits at CR LF, LF or CR.
  std::string Text() const;
  void SetText(std::string_view text);
  // The lines separated by ','; a line holding a blank, a comma or a quote is written in
  // double quotes with inner quotes doubled. The writer splits at commas and blanks
  // outside double quotes.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);
  void Assign(const TPersistent& source) override;

  void BeginUpdate();
  void EndUpdate();

  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

private:
  void Changing();
  void Changed();

  std::vector<std::string> FLines;
  int FUpdateCount = 0;
};

class TStringList : public TStrings {};
