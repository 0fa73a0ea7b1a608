// Owning object lists: ThvObjectList and its untyped core. The routines live in
// hvUtils.cpp with the base library's other primitives.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The untyped core of ThvObjectList: slots of object pointers (nil allowed) and the
// deleter that frees an item when the list owns its items.
class ThvObjectListBase {
public:
  using TDeleter = void (*)(void*);

  ThvObjectListBase(const ThvObjectListBase&) = delete;
  ThvObjectListBase& operator=(const ThvObjectListBase&) = delete;

  // Stores nil at index (freeing an owned item), then removes the position.
  void Delete(int32_t index);
  void Exchange(int32_t index1, int32_t index2);
  // Frees every owned item, then empties the list.
  void Clear();

  int32_t Count() const { return static_cast<int32_t>(FList.size()); }
  // Grows with nil items; shrinks by deleting from the end (owned items are freed).
  void SetCount(int32_t value);
  int32_t Capacity() const { return static_cast<int32_t>(FList.capacity()); }
  void SetCapacity(int32_t value);
  bool OwnsObjects() const { return FOwnsObjects; }
  void SetOwnsObjects(bool value) { FOwnsObjects = value; }

protected:
  ThvObjectListBase(bool ownsObjects, TDeleter deleter)
      : FOwnsObjects(ownsObjects), FDeleter(deleter) {}
  ~ThvObjectListBase();

  int32_t AddPtr(void* item);
  void InsertPtr(int32_t index, void* item);
  // Inline: every column and relation look-up of the engine comes through here.
  void* GetPtr(int32_t index) const {
    if (index < 0 || index >= Count()) CheckIndex(index);
    return FList[static_cast<size_t>(index)];
  }
  void SetPtr(int32_t index, void* item);
  int32_t IndexOfPtr(const void* item) const;
  int32_t RemovePtr(const void* item);
  void* ExtractPtr(void* item);
  void* ExtractAtPtr(int32_t index);
  // Raises EListError before an owning list would adopt an object it must not free.
  void CheckOwning() const;

private:
  void CheckIndex(int32_t index) const;

  std::vector<void*> FList;
  bool FOwnsObjects;
  TDeleter FDeleter;
};

// An ordered list of objects that, while OwnsObjects is true (the default), frees every
// item it deletes, replaces, clears or still holds when destroyed. Extract and ExtractAt
// take an item out alive. Index errors raise EListError.
template <class T> class ThvObjectList : public ThvObjectListBase {
public:
  explicit ThvObjectList(bool ownsObjects = true)
      : ThvObjectListBase(ownsObjects, [](void* p) { delete static_cast<T*>(p); }) {}

  // The list takes item over when it owns its items.
  int32_t Add(T* item) { return AddPtr(item); }
  int32_t Add(std::unique_ptr<T> item) {
    CheckOwning();
    return AddPtr(item.release());
  }
  void Insert(int32_t index, T* item) { InsertPtr(index, item); }
  T* GetItem(int32_t index) const { return static_cast<T*>(GetPtr(index)); }
  T* operator[](int32_t index) const { return GetItem(index); }
  // Frees the item held at index first when owning; item must not be that same object.
  void SetItem(int32_t index, T* item) { SetPtr(index, item); }
  int32_t IndexOf(const T* item) const { return IndexOfPtr(item); }
  // The index the item had (the item freed when owning), or -1.
  int32_t Remove(const T* item) { return RemovePtr(item); }
  // Removes the first occurrence without freeing it; answers item in any case.
  T* Extract(T* item) { return static_cast<T*>(ExtractPtr(item)); }
  T* ExtractAt(int32_t index) { return static_cast<T*>(ExtractAtPtr(index)); }
};
