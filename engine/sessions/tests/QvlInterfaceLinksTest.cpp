// The flat interface's questions to the link model: a relation's parent and how it hangs
// below a given master.
#include "QvlInterface.h"

#include "AnsiCodePage.h"
#include "QvlAdlModel.h"
#include "QvlCatalog.h"
#include "QvlInterfaceFrame.h"
#include "QvlLocalSession.h"
#include "TestDir.h"

namespace {

class InterfaceLinksTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    const std::u16string location = Utf8ToWide(Dir);
    Sess = QvlCreateSession(location.c_str());
    ASSERT_GE(Sess, 1);
    ASSERT_EQ(QvlSessOpenDb(Sess, location.c_str(), u"", u"", 0, 0), 0);
    for (const char16_t* name : {u"heads", u"items"}) {
      TQvlFieldSpec field{};
      QvlFillField(field.Name, sizeof(field.Name) / 2, "Code");
      field.FldType = 16; // a long integer
      TQvlTableInfo info{};
      QvlFillField(info.FileName, sizeof(info.FileName) / 2, WideToUtf8(name));
      info.Level = 6;
      info.Capacity = 100;
      ASSERT_EQ(QvlSessCreateTable(Sess, &info, u"", 1, &field, 0, nullptr, 0, nullptr, 0, nullptr),
                0);
    }
    Heads = QvlSessOpenTable(Sess, u"heads", u"", 15, true, false);
    Items = QvlSessOpenTable(Sess, u"items", u"", 15, true, false);
    ASSERT_GT(Items, 0);
  }
  void TearDown() override {
    if (Sess > 0) QvlSessDelete(Sess);
    OsTestDir::TearDown();
  }
  TQvlAdlModel& Model() { return LocalSessionOfHandle(Sess)->Catalog()->AdlModel(); }

  int16_t Sess = 0, Heads = 0, Items = 0;
};

TEST_F(InterfaceLinksTest, ParentAndMasterLink) {
  char16_t parent[64] = {}, child[64] = {};
  // No link yet: no parent, empty descriptions.
  EXPECT_EQ(QvlRltnGetParentRltn(Items, parent, child, 63, 63), 0);
  EXPECT_EQ(QvlRltnGetMasterLink(Items, Heads, parent, child, 63, 63), 0);
  EXPECT_EQ(WideToUtf8(parent) + "|" + WideToUtf8(child), "|");
  ASSERT_EQ(Model().SetStaticLink("items[Code]=heads[Code]", false), 0);
  // Below heads as master: items hangs right below it (2) by Code on both sides.
  EXPECT_EQ(QvlRltnGetMasterLink(Items, Heads, parent, child, 63, 63), 2);
  EXPECT_EQ(WideToUtf8(parent) + "|" + WideToUtf8(child), "Code|Code");
  // The master was the model's primary only for the call.
  EXPECT_EQ(Model().PrimaryRltnIdx(), 0);
  EXPECT_EQ(QvlRltnGetParentRltn(Items, parent, child, 63, 63), 0);
  ASSERT_EQ(Model().SetPrimaryRltnIdx(TQvlCatalog::GetRltnIdx(Heads)), 0);
  EXPECT_EQ(QvlRltnGetParentRltn(Items, parent, child, 63, 63), Heads);
  // A description longer than its buffer: nothing copied.
  parent[0] = u'#';
  EXPECT_EQ(QvlRltnGetParentRltn(Items, parent, child, 3, 63), -103);
  EXPECT_EQ(parent[0], u'#');
  // An invalid master.
  EXPECT_EQ(QvlRltnGetMasterLink(Items, 999, parent, child, 63, 63), -105);
}

} // namespace
