// The printed report's layout without a printer: pagination of receipts and of the Who Owns What
// list, the column fitting with its shrinking and cutting, and the footer texts. Text is measured
// by a fake: every character is 5 units wide at 12 points (in proportion to the size), every line
// 10 units high.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "printing/page_setup_values.h"
#include "printing/report_layout.h"

namespace dl {
namespace {

class FakeMeasure : public TextMeasure {
 public:
  int Width(const FontSpec& font, std::string_view text) override {
    return static_cast<int>(text.size()) * 5 * font.size / 120;
  }
  int Height(const FontSpec&) override { return 10; }
};

ReportFonts Fonts() {
  return {{"Body", 0, 120, 80}, {"Header", 700, 120, 80}, {"Footer", 0, 110, 80}};
}

// A receipts report of one-letter cells with `lines` lines per receipt.
Report Receipts(const std::vector<uint32_t>& lines, size_t columns = 2) {
  Report r;
  for (size_t c = 0; c < columns; ++c) r.columns.push_back({"T", 50, false});
  for (const uint32_t n : lines) {
    for (uint32_t i = 0; i < n; ++i) r.lines.push_back(std::vector<std::string>(columns, "x"));
    r.receipt_lines.push_back(n);
  }
  return r;
}

// A page of 72 dpi (a unit is a point) whose body, below the 10-unit header, is `body` high.
PageGeometry Page(int body, int width = 400) {
  PageGeometry p;
  p.paper_width = width;
  p.paper_height = 10 + body;
  p.margins = {0, 0, 0, 0};
  return p;
}

std::vector<uint32_t> Starts(const Report& report, const PageGeometry& page) {
  FakeMeasure m;
  const std::optional<PrintLayout> l = LayoutReport(report, page, Fonts(), m);
  if (!l) return {};
  return l->page_starts;
}

TEST(ReceiptPaginationTest, KeepsReceiptsTogetherAsTheRulesSay) {
  // A body of 51 units holds five lines: a line fits when its bottom stays above the bottom.
  const struct {
    const char* what;
    std::vector<uint32_t> receipts;
    int body;
    std::vector<uint32_t> starts;
  } cases[] = {
      {"no receipts: one page", {}, 51, {0}},
      {"all on one page", {2, 3}, 51, {0}},
      {"3 items finding 2 free lines move whole", {3, 3}, 51, {0, 3}},
      {"4 items finding 3 free lines: 2 here, 2 on", {2, 4}, 51, {0, 4}},
      {"5 items finding 3 free lines: 3 here, 2 on", {2, 5}, 51, {0, 5}},
      {"ending exactly on the bottom does not fit", {2, 3}, 50, {0, 2}},
      {"longer than a page: split even at the top", {12}, 51, {0, 5, 10}},
      {"a page too short for one line still holds one", {2, 1}, 10, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Starts(Receipts(c.receipts), Page(c.body)), c.starts);
  }
}

TEST(OwnedPaginationTest, PagesHoldWholeLinesOfEntries) {
  for (const auto& [entries, pages] : {std::pair{0, 1}, {5, 1}, {6, 2}, {11, 3}}) {
    Report r = Receipts({});
    r.receipts = false;
    r.lines.assign(static_cast<size_t>(entries), {"x", "y"});
    EXPECT_EQ(Starts(r, Page(50)).size(), static_cast<size_t>(pages)) << entries;  // 5 a page
  }
}

TEST(ColumnFitTest, AFittingTableKeepsItsFontsAndGetsGaps) {
  Report r = Receipts({1});
  r.lines[0] = {"abcdefgh", "x"};  // 40 units, wider than the title
  FakeMeasure m;
  const auto l = LayoutReport(r, Page(100), Fonts(), m);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->fonts, Fonts());
  EXPECT_EQ(l->columns[0].needed, 40);
  EXPECT_TRUE(l->columns[0].body_font);
  EXPECT_EQ(l->columns[1].needed, 5);
  EXPECT_FALSE(l->columns[1].body_font);
  // The gap is at most three blanks in the header font.
  EXPECT_EQ(l->columns[1].header.left, 40 + 15);
  EXPECT_EQ(l->columns[1].header.top, 0);
  EXPECT_EQ(l->columns[1].header.bottom, 10);
  EXPECT_EQ(l->BodyCell(1, 2).top, 30);
}

TEST(ColumnFitTest, FontsShrinkTogetherUntilTheTableFits) {
  Report r = Receipts({1});
  r.lines[0] = {std::string(40, 'a'), std::string(30, 'b')};  // 350 units at 12 points
  FakeMeasure m;
  // The table plus eight double blanks in the footer font must fit 400: three steps down, 332 + 64.
  const auto l = LayoutReport(r, Page(100, 400), Fonts(), m);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->fonts.body.size, 114);
  EXPECT_EQ(l->fonts.header.size, 114);
  EXPECT_EQ(l->fonts.footer.size, 104);
  for (const LaidColumn& c : l->columns) EXPECT_FALSE(c.cut);
}

TEST(ColumnFitTest, CutsColumnsByTheirScreenShareAtTheSmallestFonts) {
  Report r = Receipts({1}, 3);
  r.lines[0] = {std::string(60, 'a'), std::string(60, 'b'), std::string(60, 'c')};
  r.columns[0].screen_width = 100;
  r.columns[1].screen_width = 25;  // narrowed on screen
  r.columns[2].screen_width = 100;
  FakeMeasure m;
  const auto l = LayoutReport(r, Page(100, 300), Fonts(), m);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->fonts.body.size, 80);
  int sum = 0;
  for (const LaidColumn& c : l->columns) {
    EXPECT_TRUE(c.cut);
    sum += c.needed;
  }
  EXPECT_LT(l->columns[1].needed, l->columns[0].needed);
  EXPECT_LE(sum + 8 * m.Width(l->fonts.footer, "  "), 300);
}

TEST(ColumnFitTest, DegenerateWidthsAndMarginsEndWithoutNegativeCells) {
  FakeMeasure m;
  Report r = Receipts({1}, 9);
  for (auto& cell : r.lines[0]) cell = std::string(100, 'w');
  for (ReportColumn& c : r.columns) c.screen_width = 0;  // no shares: equal ones
  const MinimumArea least = MinimumPrintableArea(9, Fonts(), m);
  const auto l = LayoutReport(r, Page(100, least.width), Fonts(), m);
  ASSERT_TRUE(l);
  for (size_t c = 0; c < 9; ++c) {
    EXPECT_GE(l->columns[c].needed, m.Width(l->fonts.body, "w..."));
    if (c > 0) {
      EXPECT_GE(l->columns[c].header.left, l->columns[c - 1].header.right);
    }
  }
  // Too little room, margins wider than the paper, a NaN: refused.
  EXPECT_FALSE(LayoutReport(r, Page(100, least.width - 1), Fonts(), m));
  PageGeometry wide = Page(100, 800);
  wide.margins = {500, 0, 400, 0};
  EXPECT_FALSE(LayoutReport(r, wide, Fonts(), m));
  wide.margins = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
  EXPECT_FALSE(LayoutReport(r, wide, Fonts(), m));
  EXPECT_FALSE(LayoutReport(r, Page(least.height - 11), Fonts(), m));
}

TEST(PrintableRectTest, MarginsAreMeasuredFromTheEdgesInDevicePixels) {
  PageGeometry p;
  p.paper_width = 10200;  // Letter at 1200 dpi
  p.paper_height = 13200;
  p.dpi_x = p.dpi_y = 1200;
  p.margins = {72, 72, 72, 82};
  EXPECT_EQ(PrintableRect(p), (Rect{1200, 1200, 9000, 13200 - 1367}));
}

TEST(FooterTest, PlaceholdersAreReplacedOnceLeftToRight) {
  const std::array<std::string, 4> v = {"a^1.DL", "3/5/2026", "2", "7"};
  EXPECT_EQ(ExpandFooter("File: ^0", v), "File: a^1.DL");
  EXPECT_EQ(ExpandFooter("Page ^2 of ^3", v), "Page 2 of 7");
  EXPECT_EQ(ExpandFooter("^0^0 ^4 ^", v), "a^1.DL^0 ^4 ^");
}

TEST(FontSpecTest, ReadsFaceWeightSizeAndLeastSize) {
  EXPECT_EQ(ParseFontSpec("Arial\n700\n120\n80"), (FontSpec{"Arial", 700, 120, 80}));
  EXPECT_EQ(ParseFontSpec("Odd\nx"), (FontSpec{"Odd", 0, 120, 80}));
  EXPECT_EQ(ReportFonts::FromStrings().footer, (FontSpec{"Ariall", 0, 110, 80}));
}

TEST(PageSetupUnitsTest, MarginsInTheDialogsUnitsAndPaperInTenthsOfMm) {
  using enum MeasurementSystem;
  EXPECT_EQ(PointsToMarginUnits(72, kMetric), 2540);
  EXPECT_EQ(PointsToMarginUnits(82, kMetric), 2893);
  EXPECT_EQ(PointsToMarginUnits(72, kUnitedStates), 1000);
  EXPECT_EQ(PointsToMarginUnits(82, kUnitedStates), 1139);
  EXPECT_FLOAT_EQ(MarginUnitsToPoints(2540, kMetric), 72.0f);
  PageSetupValues letter;
  EXPECT_EQ(PaperTenthsOfMm(letter), (std::array<int, 2>{2159, 2794}));
  letter.landscape = true;
  std::swap(letter.paper_width, letter.paper_height);
  EXPECT_EQ(PaperTenthsOfMm(letter), (std::array<int, 2>{2159, 2794}));
}

}  // namespace
}  // namespace dl
