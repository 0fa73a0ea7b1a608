// A number field clicked into as a user does, in its middle while it is empty, takes the
// digits typed next: the goods-in quantity.
#include "FormTestKit.h"
#include "StockMovementForm.h"

namespace {

class NumberFieldClickTest : public RegisterFormTest {};

TEST_F(NumberFieldClickTest, TheGoodsInQuantityTakesTheDigitsTypedAfterAClickIntoIt) {
  Seed("Termek", {"MEGNEV", "AKTK"}, {{"Csavar", 5}});
  Open<TForm47>();
  Driver->Type("Edit1", "Csavar");
  Driver->Press("BitBtn4");
  ASSERT_EQ(Driver->Text("Edit6"), "Csavar");
  Driver->Click("MaskEdit1");
  ASSERT_EQ(Driver->FocusedName(), "MaskEdit1");
  Driver->TypeToFocused("100");
  EXPECT_EQ(Driver->Text("MaskEdit1").trimmed(), QString("100"));
}

} // namespace
