/*
 * Checks how result codes of the Quorvel engine turn into exceptions and what text these carry.
 * The fixture keeps two sessions, one with no last error and one left with the error of a failed
 * open, and Raise flattens the exception thrown for a session and code into a plain record the
 * tests can compare. The two loops run the same code list against both sessions, so the effect of
 * a last error on class, reason and message shows up as the difference between them. The remaining
 * tests pin exact wording, the zero-or-positive success rule and the layout of expression errors.
 */
#include "DatasetTestSupport.h"
#include "QvlDbErrors.h"

#include <gtest/gtest.h>

namespace {

// Every negative result code the flat interface has a text for.
const int16_t NegativeCodes[] = {-1,  -2,  -3,  -5,  -7,  -10, -11, -12, -14, -15, -16, -17,
                                 -18, -19, -20, -21, -22, -23, -25, -26, -27, -30, -31, -32,
                                 -33, -38, -40, -41, -42, -43, -44, -45, -46, -47, -48, -49,
                                 -50, -51, -52, -53, -54, -55, -56, -57, -58, -59, -60, -61,
                                 -62, -63, -64, -100, -101, -102, -103, -104, -105, -106, -107,
                                 -108, -201, -202, -203, -204, -205};

// Decides which class a code is expected to raise: these eight give a plain EDatabaseError without
// code or reason, the others in NegativeCodes give EQuorvelError.
bool IsPlainDatabaseErrorCode(int16_t code) {
  for (int16_t c : {-101, -102, -104, -105, -106, -107, -108, -203})
    if (c == code) return true;
  return false;
}

// What RaiseDataSetError threw: its class and contents.
struct TRaisedError {
  bool IsQuorvelError = false;
  int16_t Code = 0, Reason = 0;
  std::string Message;
};

// Handlers are tried in order, so EQuorvelError has to come before the more general
// EDatabaseError; only the first fills Code and Reason. If nothing is thrown, the record keeps its
// defaults and the empty message fails the comparison in the caller.
TRaisedError Raise(int16_t sess, int16_t code) {
  TRaisedError raised;
  try {
    RaiseDataSetError(sess, "Opening table \"Partner\"", code);
  } catch (const EQuorvelError& e) {
    raised.IsQuorvelError = true;
    raised.Code = e.QvlError;
    raised.Reason = e.Reason;
    raised.Message = e.Message();
  } catch (const EDatabaseError& e) {
    raised.Message = e.Message();
  }
  return raised;
}

// Two sessions: one without a last error, one whose database open failed (last error
// "not found" with the path).
class EngineErrorTest : public OsTestDir {
protected:
  void SetUp() override {
    OsTestDir::SetUp();
    Clean = QvlCreateSession(U(Dir).c_str());
    ASSERT_GT(Clean, 0);
    const std::string missing = Path("missing/firm.dat");
    Failed = QvlCreateSession(U(missing).c_str());
    ASSERT_GT(Failed, 0);
    // The failure is wanted here: it is what gives this session the last error that the tests read
    // back through LastCode and LastMessage.
    ASSERT_EQ(QvlSessOpenDb(Failed, U(missing).c_str(), u"", u"", 0, 0), -58);
    char16_t buffer[256] = {};
    // The buffer is zero-filled and one unit longer than the size passed, so the text stays
    // terminated even if 255 units are written.
    ASSERT_EQ(QvlSessGetLastError(Failed, &LastCode, buffer, 255), 0);
    LastMessage = WideToUtf8(buffer);
    ASSERT_NE(LastCode, 0);
    ASSERT_FALSE(LastMessage.empty());
  }
  void TearDown() override {
    QvlSessDelete(Clean);
    QvlSessDelete(Failed);
  }
  int16_t Clean = 0, Failed = 0;
  int16_t LastCode = 0;
  std::string LastMessage;
};

} // namespace

TEST_F(EngineErrorTest, TextOfEveryNegativeCodeWithoutLastError) {
  for (int16_t code : NegativeCodes) {
    SCOPED_TRACE(code);
    const TRaisedError raised = Raise(Clean, code);
    EXPECT_EQ(raised.IsQuorvelError, !IsPlainDatabaseErrorCode(code));
    EXPECT_EQ(raised.Message, "Opening table \"Partner\": " + QvlResultText(code));
    if (raised.IsQuorvelError) {
      EXPECT_EQ(raised.Code, code);
      // The reason is the session's last error code, and this session has none.
      EXPECT_EQ(raised.Reason, 0);
    }
  }
}

TEST_F(EngineErrorTest, TextOfEveryNegativeCodeWithLastError) {
  for (int16_t code : NegativeCodes) {
    SCOPED_TRACE(code);
    const TRaisedError raised = Raise(Failed, code);
    const std::string op = "Opening table \"Partner\": ";
    if (IsPlainDatabaseErrorCode(code)) {
      // Handle and transport failures never carry the last error.
      EXPECT_FALSE(raised.IsQuorvelError);
      EXPECT_EQ(raised.Message, op + QvlResultText(code));
      continue;
    }
    ASSERT_TRUE(raised.IsQuorvelError);
    EXPECT_EQ(raised.Code, code);
    EXPECT_EQ(raised.Reason, LastCode);
    if (code == -100)
      EXPECT_EQ(raised.Message, op + LastMessage); // the engine's message stands alone
    else
      EXPECT_EQ(raised.Message, op + QvlResultText(code) + ". " + LastMessage);
  }
}

// The doubled period in the -103 text is expected: the result text ends with its own period, and
// the separator ". " follows before the last error.
TEST_F(EngineErrorTest, CodesThatDifferInWording) {
  // -103 is an engine error, -101 a plain framework error even with a last error; -100
  // without a last error shows its own text.
  EXPECT_EQ(Raise(Failed, -103).Message, "Opening table \"Partner\": The passed buffer is too "
                                         "small for the data.. " + LastMessage);
  EXPECT_EQ(Raise(Failed, -101).Message,
            "Opening table \"Partner\": The table handle is invalid");
  EXPECT_EQ(Raise(Clean, -100).Message, "Opening table \"Partner\": Error in Quorvel Engine");
  EXPECT_EQ(Raise(Clean, -58).Message, "Opening table \"Partner\": Database not found");
  // The session handle 0 has no last error at all.
  EXPECT_EQ(Raise(0, -53).Message, "Opening table \"Partner\": Could not create session");
}

TEST_F(EngineErrorTest, CheckEngineResultFormatsTheOperation) {
  // Zero and positive results both count as success, so 17 must pass as quietly as 0.
  EXPECT_NO_THROW(CheckEngineResult(0, Clean, "Fetching record"));
  EXPECT_NO_THROW(CheckEngineResult(17, Clean, "Fetching record"));
  try {
    CheckEngineResult(-47, Clean, "Writing record to dataset %s", {"Table1"});
    // Reached only if no exception came; without it a call that returns normally would let the
    // test pass.
    FAIL();
  } catch (const EQuorvelError& e) {
    EXPECT_EQ(e.QvlError, -47);
    EXPECT_STREQ(e.what(), "Writing record to dataset Table1: The database table is locked");
  }
}

TEST_F(EngineErrorTest, ExpressionErrorCarriesExpressionLineAndReason) {
  try {
    RaiseExpressionError(Failed, "Amount +", -7);
    FAIL();
  } catch (const EQuorvelExpressionError& e) {
    EXPECT_EQ(e.QvlError, -7);
    EXPECT_EQ(e.Reason, LastCode);
    EXPECT_EQ(e.Expression(), "Amount +");
    EXPECT_EQ(e.ErrorReason(), LastMessage);
    // ErrorLine() is taken from the exception itself, so this fixes the order of the parts and the
    // line breaks between them, not the wording of that line.
    EXPECT_EQ(e.Message(), "Invalid expression\r\nAmount +\r\nHinter\r\n" + e.ErrorLine() +
                               "\r\n" + LastMessage);
  }
}
