#include "QplPrintout.h"

#include "AnsiCodePage.h"
#include "QvlCommon.h"
#include "hvStrUtils.h"

#include <gtest/gtest.h>

namespace {

// Fake callbacks: every UTF-16 unit is 10 units wide, a line 12 high; a sheet of 200 x 120.
struct TPrintoutFixture : ::testing::Test {
  struct TLine {
    int32_t Page, X, Y;
    std::string Text;
    bool operator==(const TLine&) const = default;
  };
  TQplPrintout Printout;
  std::vector<TLine> Lines;
  std::vector<std::string> Fonts;
  int32_t Page = 1;

  void SetUp() override {
    Printout.OnPrintString = [this](int32_t x, int32_t y, const std::u16string& s) {
      Lines.push_back({Page, x, y, WideToUtf8(s)});
    };
    Printout.OnMeasureString = [](const std::u16string&, int32_t, int32_t count, int32_t& w,
                                  int32_t& h) {
      w = 10 * count;
      h = 12;
    };
    Printout.OnNewPage = [this] { ++Page; };
    Printout.OnGetSheetSize = [](int32_t& w, int32_t& h) {
      w = 200;
      h = 120;
    };
    Printout.OnSetFont = [this](const std::string& face, int16_t size, bool bold, bool, bool) {
      Fonts.push_back(face + " " + std::to_string(size) + (bold ? " b" : ""));
    };
    Printout.StartDocument();
  }
  void Text(const char* s, TQplJustification j = tjuDefault, int32_t width = 0,
            int32_t height = 0) {
    Printout.AddTextComponent(Utf8ToWide(s), j, width, height);
  }
  // Runs a band as the print run does: footer, new page and again while the page is full.
  void Band(const std::function<void()>& add) {
    Printout.StartBand();
    add();
    while (!Printout.EndBand())
      Printout.NewPage();
  }
};

TEST_F(TPrintoutFixture, LinesBreakAtBlanksAndHyphensWithinTheWidth) {
  Band([&] {
    Text("short");
    Printout.AddLineBreakComponent();
    // 20 characters a line at most.
    Text("one two three four-five six seven");
    Printout.AddLineBreakComponent();
  });
  EXPECT_EQ(Lines, (std::vector<TLine>{{1, 0, 0, "short"},
                                       {1, 0, 12, "one two three four-"},
                                       {1, 0, 24, "five six seven"}}));
  EXPECT_EQ(Printout.CurrentLineNo(), 3); // wrapped lines are not counted
  EXPECT_EQ(Printout.CurrentY(), 36);
  EXPECT_EQ(Printout.ComponentCount(), 0); // completed lines leave the list
}

TEST_F(TPrintoutFixture, ALongWordIsSplitWithAtLeastOneCharacterALine) {
  Band([&] {
    Text("abcdefgh", tjuLeft, 30);
    Printout.AddLineBreakComponent();
    Text("xyz", tjuLeft, 5); // narrower than one character
  });
  EXPECT_EQ(Lines, (std::vector<TLine>{{1, 0, 0, "abc"},
                                       {1, 0, 12, "def"},
                                       {1, 0, 24, "gh"},
                                       {1, 0, 36, "x"},
                                       {1, 0, 48, "y"},
                                       {1, 0, 60, "z"}}));
}

TEST_F(TPrintoutFixture, ASurrogatePairIsNeverSplit) {
  // U+1D11E (two UTF-16 units) in a box one unit wide: the pair goes as one character.
  Band([&] {
    Text("a\xF0\x9D\x84\x9E"
         "b",
         tjuLeft, 5);
  });
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[1].Text, "\xF0\x9D\x84\x9E");
}

TEST_F(TPrintoutFixture, JustificationWithinTheAvailableWidth) {
  Band([&] {
    Text("ab", tjuLeft, 60);
    Text("ab", tjuCenter, 60);
    Text("ab", tjuRight, 60);
    Printout.AddLineBreakComponent();
    Text("ab", tjuRight); // no width: up to the right margin
    Printout.AddLineBreakComponent();
  });
  EXPECT_EQ(Lines, (std::vector<TLine>{
                       {1, 0, 0, "ab"}, {1, 80, 0, "ab"}, {1, 160, 0, "ab"}, {1, 180, 12, "ab"}}));
}

TEST_F(TPrintoutFixture, ALeftJustifiedTextWithoutWidthAdvancesByItsOwnWidth) {
  Band([&] {
    Text("ab");
    Text("cd", tjuLeft, 50);
    Text("ef");
    Printout.AddLineBreakComponent();
  });
  EXPECT_EQ(Lines, (std::vector<TLine>{{1, 0, 0, "ab"}, {1, 20, 0, "cd"}, {1, 70, 0, "ef"}}));
}

TEST_F(TPrintoutFixture, ReachingTheFooterContinuesOnTheNextPageAtTheSameLeft) {
  Printout.SetFooterHeight(60); // 120 - 60: five lines fit
  Printout.StartBand();
  Text("12345");
  Text("a b c d e f g", tjuLeft, 20);
  Printout.AddLineBreakComponent();
  EXPECT_FALSE(Printout.EndBand());
  ASSERT_EQ(Lines.size(), 6u);
  EXPECT_EQ(Lines.back(), (TLine{1, 50, 48, "e"}));
  // The footer may use its reserved room.
  Printout.StartFooter();
  EXPECT_EQ(Printout.CurrentY(), 60);
  Printout.StartBand();
  Text("footer");
  Printout.AddLineBreakComponent();
  EXPECT_TRUE(Printout.EndBand());
  Printout.EndFooter();
  EXPECT_EQ(Printout.FooterHeight(), 60);
  EXPECT_EQ(Lines.back(), (TLine{1, 0, 60, "footer"}));
  Printout.NewPage();
  EXPECT_TRUE(Printout.EndBand());
  EXPECT_EQ(Lines[Lines.size() - 2], (TLine{2, 50, 0, "f"}));
  EXPECT_EQ(Lines.back(), (TLine{2, 50, 12, "g"}));
  // "12345" was finished on page 1: never printed again.
  EXPECT_EQ(std::count_if(Lines.begin(), Lines.end(), [](auto& l) { return l.Text == "12345"; }),
            1);
  EXPECT_EQ(Printout.CurrentPageNo(), 2);
}

TEST_F(TPrintoutFixture, AFixedHeightContinuesWithTheRestOnTheNextPage) {
  Band([&] {
    Text("a b c d", tjuLeft, 10, 24); // two lines a page
    Printout.AddLineBreakComponent();
  });
  EXPECT_EQ(Lines,
            (std::vector<TLine>{{1, 0, 0, "a"}, {1, 0, 12, "b"}, {2, 0, 0, "c"}, {2, 0, 12, "d"}}));
}

TEST_F(TPrintoutFixture, MeasuringPrintsNothingAndRestoresThePosition) {
  Band([&] { Text("x"); });
  Printout.StartMeasuring();
  Band([&] {
    Text("one");
    Printout.AddLineBreakComponent();
    Text("two");
    Printout.AddLineBreakComponent();
  });
  EXPECT_EQ(Printout.MeasuredHeight(), 24);
  Printout.EndMeasuring();
  EXPECT_EQ(Lines.size(), 1u);
  EXPECT_EQ(Printout.CurrentX(), 10);
  EXPECT_EQ(Printout.CurrentLineNo(), 1);
}

TEST_F(TPrintoutFixture, MarginsMoveThePosition) {
  Printout.SetLeftMargin(20); // x stood at the old margin: it follows
  EXPECT_EQ(Printout.CurrentX(), 20);
  Band([&] { Text("ab"); });
  EXPECT_EQ(Printout.CurrentX(), 40);
  Printout.SetLeftMargin(30); // x right of the new margin and not at the old one: stays
  EXPECT_EQ(Printout.CurrentX(), 40);
  Printout.SetLeftMargin(50); // x left of the new margin: moves
  EXPECT_EQ(Printout.CurrentX(), 50);
  Printout.SetTopMargin(20);
  EXPECT_EQ(Printout.CurrentY(), 20);
  Printout.SetRightMargin(30);
  Printout.SetBottomMargin(10);
  EXPECT_EQ(Printout.PrintableWidth(), 200 - 50 - 30);
  EXPECT_EQ(Printout.PrintableHeight(), 120 - 20 - 10);
  // A line break right after the top margin moved never goes back above it.
  Band([&] {
    Printout.AddLineBreakComponent();
    Text("z");
  });
  EXPECT_EQ(Lines.back(), (TLine{1, 50, 21, "z"}));
  Printout.NewPage();
  EXPECT_EQ(Printout.CurrentY(), 20);
  EXPECT_EQ(Printout.CurrentX(), 50);
}

TEST_F(TPrintoutFixture, FontsByName) {
  Printout.AddFont({"F1", "Tahoma", 10, true, false, false});
  Printout.AddFont({"F2", "Arial", 8, false, false, false});
  Printout.SetFont("f1");
  Printout.AddFont({"F1", "Times", 12, false, false, false}); // replaces
  EXPECT_EQ(Printout.FontCount(), 2);
  Printout.SetFont("F1");
  EXPECT_EQ(Fonts, (std::vector<std::string>{"Tahoma 10 b", "Times 12"}));
  try {
    Printout.SetFont("Nope");
    FAIL() << "no error";
  } catch (const EQvlEngine& e) {
    EXPECT_EQ(e.Code(), 50);
    EXPECT_NE(std::string(e.what()).find("Nope"), std::string::npos);
  }
}

TEST_F(TPrintoutFixture, AnEmptyTextIsFinishedAtOnce) {
  Printout.StartBand();
  Text("");
  EXPECT_TRUE(Printout.EndBand());
  EXPECT_TRUE(Printout.LastPassProgressed());
  EXPECT_EQ(Printout.GetComponent(0)->State(), ocsFinished);
  EXPECT_TRUE(Lines.empty());
}

} // namespace
