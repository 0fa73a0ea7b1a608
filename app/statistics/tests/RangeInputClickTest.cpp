// The amount bounds of "Összegkategóriák megadása" clicked into as a user does, in the
// middle of an empty field, take the digits typed next.
#include "AppFormFixture.h"
#include "FormDriver.h"
#include "Unit276.h"

namespace {

class RangeInputClickTest : public AppFormFixture {};

TEST_F(RangeInputClickTest, AnAmountBoundTakesTheDigitsTypedAfterAClickIntoIt) {
  TForm276& form = Forms::Register<TForm276>();
  FormDriver driver(form);
  driver.Show();
  for (const auto& [mask, typed] : {std::pair{"MaskEdit1", "100"}, {"MaskEdit2", "250000"}}) {
    driver.Click(mask);
    ASSERT_EQ(driver.FocusedName(), mask);
    driver.TypeToFocused(typed);
    EXPECT_EQ(driver.Text(mask).trimmed(), QString(typed));
  }
}

} // namespace
