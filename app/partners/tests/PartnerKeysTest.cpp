// Escape in the partner maintenance form, pressed as a user does: it drops what was typed
// into a data-aware edit, and with nothing typed it ends the form as "Befejezés" does.
#include "AppFormFixture.h"
#include "FormDriver.h"
#include "Unit21.h"

namespace {

class PartnerKeysTest : public AppFormFixture {};

TEST_F(PartnerKeysTest, EscapeDropsTheTypedChangeAndWithNoneEndsTheForm) {
  Seed("Partner", {"NEV", "TIP", "UTCA"}, {{"Alfa Kft", "Vevő", "Fő utca"}});
  TQvlTable& partner = *DataModule->tbl_Partner;
  partner.SetIndexName("NEV");
  partner.First();
  QWidget& form = Forms::Register<TForm21>();
  FormDriver driver(form);

  // Clicked into "Utca", nothing typed: Escape ends the form.
  driver.Show();
  driver.Click("DBEdit8");
  ASSERT_EQ(driver.FocusedName(), "DBEdit8");
  driver.KeyToFocused(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());

  // Typed into it: the first Escape brings the stored street back and the form stays;
  // the second ends it, with nothing stored.
  driver.Show();
  driver.Click("DBEdit8");
  driver.TypeToFocused("x");
  EXPECT_EQ(driver.Text("DBEdit8"), "Fő utcax");
  driver.KeyToFocused(Qt::Key_Escape);
  EXPECT_EQ(driver.Text("DBEdit8"), "Fő utca");
  EXPECT_TRUE(form.isVisible());
  driver.KeyToFocused(Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  partner.Refresh();
  EXPECT_EQ(partner.FieldByName("UTCA")->AsString(), "Fő utca");
}

} // namespace
