#include "QvlCommon.h"
#include "QvlMessages.h"

#include <gtest/gtest.h>

TEST(EngineError, FormatsTableTextWithArguments) {
  EQvlEngine e(1, "Partner.dat");
  EXPECT_EQ(e.Code(), 1);
  EXPECT_STREQ(e.what(), "Cannot open file \"Partner.dat\"");
}

TEST(EngineError, MismatchedArgumentsKeepTheRawText) {
  EXPECT_STREQ(EQvlEngine(1, TQvlArgs{}).what(), "Cannot open file \"%s\"");
  EXPECT_STREQ(EQvlEngine(1, {42}).what(), "Cannot open file \"%s\"");
}

TEST(EngineError, SilentConditionAndExactMessages) {
  EXPECT_EQ(std::string(EQvlEngine(9999, "").what()), QvlSilentErrorMessage);
  EXPECT_STREQ(EQvlEngine::CreateMsg(7, "as recorded").what(), "as recorded");
  EXPECT_EQ(CheckResult(5), 5);
  try {
    CheckResult(-2, {"x.dat"});
    FAIL();
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 2);
  }
  EXPECT_THROW(CheckResultInternal(-1), EQvlEngine);
}
