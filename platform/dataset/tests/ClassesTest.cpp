// String lists, collections and component removal notices.
#include "Classes.h"
#include "SysExceptions.h"

#include <gtest/gtest.h>

namespace {

// Copying the lines into a vector lets one assertion compare the whole list and print it on
// failure.
std::vector<std::string> Lines(const TStrings& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list[i]);
  return lines;
}

class TNameItem : public TCollectionItem {
public:
  std::string Value;
  void Assign(const TPersistent& source) override {
    // The cast to a reference throws std::bad_cast when the source is another kind of item.
    Value = dynamic_cast<const TNameItem&>(source).Value;
  }
};

class TNameCollection : public TCollection {
public:
  int Updates = 0;
  // The unchecked cast relies on NewItem below, which creates only TNameItem objects.
  TNameItem* Item(int index) const { return static_cast<TNameItem*>(Items(index)); }

protected:
  std::unique_ptr<TCollectionItem> NewItem() override { return std::make_unique<TNameItem>(); }
  void Update(TCollectionItem*) override { ++Updates; }
};

class TWatcher : public TComponent {
public:
  using TComponent::TComponent;
  // The pointers are only counted; their components are being destroyed when the notice comes, so
  // they must not be dereferenced later.
  std::vector<const TComponent*> Removed;

protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == opRemove) Removed.push_back(component);
    TComponent::Notification(component, operation);
  }
};

} // namespace

TEST(StringList, TextSplitsEveryLineEndAndJoinsWithCrLf) {
  TStringList list;
  // All three line ends occur here: CR LF, LF and a lone CR. The last line has none, yet Text()
  // below ends it with CR LF.
  list.SetText("SELECT TIP\r\nFROM Partner\nGROUP BY TIP\rlast");
  EXPECT_EQ(Lines(list),
            (std::vector<std::string>{"SELECT TIP", "FROM Partner", "GROUP BY TIP", "last"}));
  EXPECT_EQ(list.Text(), "SELECT TIP\r\nFROM Partner\r\nGROUP BY TIP\r\nlast\r\n");
  // The empty line in the middle is kept, but the closing line end adds no fourth line.
  list.SetText("a\r\n\r\nb\r\n");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"a", "", "b"}));
  // The search ignores letter case, so "B" finds "b".
  EXPECT_EQ(list.IndexOf("B"), 2);
  EXPECT_THROW(list[3], EListError);
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
  TStringList list;
  // Outside quotes a blank separates like a comma, so "a b" gives two items. A doubled quote
  // inside quotes stands for one, and the trailing comma adds an empty last item.
  list.SetCommaText("Partner,In_Szamla, \"two words\" ,\"say \"\"hi\"\"\",a b,");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Partner", "In_Szamla", "two words",
                                                   "say \"hi\"", "a", "b", ""}));
  // The empty item is written as a quoted pair, so it survives the round trip below.
  EXPECT_EQ(list.CommaText(), "Partner,In_Szamla,\"two words\",\"say \"\"hi\"\"\",a,b,\"\"");
  TStringList copy;
  copy.SetCommaText(list.CommaText());
  EXPECT_TRUE(copy.Equals(list));
}

TEST(StringList, ChangeEventsComeOncePerUpdateBracket) {
  TStringList list;
  int changing = 0, changed = 0;
  list.OnChanging = [&](TStrings&) { ++changing; };
  list.OnChange = [&](TStrings&) { ++changed; };
  list.Add("x");
  EXPECT_EQ(changed, 1);
  list.SetText("a\nb\nc");
  // Add and SetText count one event each, although SetText brings three lines.
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 2);
  TStringList other;
  other.Add("y");
  list.Assign(other);
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"y"}));
}

TEST(Collection, ItemsKeepTheirIdsThroughMovesAndDeletions) {
  TNameCollection collection;
  for (const char* value : {"a", "b", "c"})
    static_cast<TNameItem*>(collection.Add())->Value = value;
  // The ids run 0, 1, 2, so c has 2, and the next item gets 3 even after the deletion of a.
  const int idOfC = collection.Item(2)->ID();
  collection.Delete(0);
  auto* added = static_cast<TNameItem*>(collection.Add());
  EXPECT_EQ(added->ID(), 3); // never reused
  // The order is now b, c, added; moving index 1 to the front gives c, b, added.
  collection.Item(1)->SetIndex(0);
  EXPECT_EQ(collection.Item(0)->Value, "c");
  EXPECT_EQ(static_cast<TNameItem*>(collection.FindItemID(idOfC))->Value, "c");
  // Id 0 belonged to the deleted a and must find nothing.
  EXPECT_EQ(collection.FindItemID(0), nullptr);
  EXPECT_THROW(collection.Items(5), EListError);

  TNameCollection copy;
  copy.Assign(collection);
  ASSERT_EQ(copy.Count(), 3);
  EXPECT_EQ(copy.Item(0)->Value, "c");
  // The count is taken after Assign, so the check covers only the bracket: two additions, one
  // update.
  const int before = copy.Updates;
  copy.BeginUpdate();
  copy.Add();
  copy.Add();
  copy.EndUpdate();
  EXPECT_EQ(copy.Updates, before + 1);
}

TEST(Component, RemovalReachesSubscribersAndSiblings) {
  TWatcher owner;
  TWatcher sibling(&owner);
  TWatcher outsider;
  {
    // The inner scope destroys the child at its closing brace, so every notice has been sent
    // before the checks below.
    TComponent child(&owner);
    child.SetName("child");
    child.FreeNotification(&outsider);
    EXPECT_EQ(owner.ComponentCount(), 2);
  }
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(outsider.Removed.size(), 1u);
  EXPECT_EQ(owner.Removed.size(), 1u);
  EXPECT_EQ(sibling.Removed.size(), 1u); // passed on by the owner

  // A subscriber that goes first is forgotten, and an owner that goes first leaves its
  // components without owner.
  auto subscriber = std::make_unique<TWatcher>();
  // Heap objects let the test choose the order of destruction: first the subscriber, then the
  // owner.
  auto orphanOwner = std::make_unique<TComponent>();
  TWatcher watched(orphanOwner.get());
  watched.FreeNotification(subscriber.get());
  subscriber.reset();
  // The owner has to let go of watched without deleting it, because watched lives on the stack and
  // is still read below.
  orphanOwner.reset();
  EXPECT_EQ(watched.Owner(), nullptr);
  EXPECT_EQ(watched.Removed.size(), 1u); // the subscriber's removal
}

TEST(Persistent, AssignOfAnUnknownSourceNamesBothClasses) {
  TStringList list;
  TComponent component;
  try {
    list.Assign(component);
    // Reached only if Assign does not throw; an exception of another type escapes the handler and
    // fails the test too.
    FAIL();
  } catch (const EConvertError& e) {
    // The message names the source class first, then the destination.
    EXPECT_EQ(e.Message(), "Cannot assign a TComponent to a TStringList");
  }
}
