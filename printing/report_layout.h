// The printed report laid out on a page without a printer: the printable rectangle from the
// margins, the three fonts shrunk and the columns fitted until the table fits the printable width,
// the header cells, the footer line in the bottom margin, and the lines of every page. Text is
// measured through TextMeasure, which the printer (or a test) implements. No Qt here.
//
// Invariant of a PrintLayout: every column's needed width is at least 1 and the page list holds at
// least one page; the pages' first lines ascend, and every line of the report falls on one page.
#ifndef DIVVYLOOM_PRINTING_REPORT_LAYOUT_H_
#define DIVVYLOOM_PRINTING_REPORT_LAYOUT_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dl {

// A font of the printout: face, weight (0 = the default weight, 700 = bold), its size and the
// size it never shrinks below, in tenths of a point.
struct FontSpec {
  std::string face;
  int weight = 0;
  int size = 120;
  int min_size = 80;
  bool operator==(const FontSpec&) const = default;
};

// A font description from its resource form: face, weight, size and minimum size, one per line.
FontSpec ParseFontSpec(std::string_view resource);

// The fonts of the printout as the string table gives them (strings 32895, 32900, 32897).
struct ReportFonts {
  FontSpec body, header, footer;
  static ReportFonts FromStrings();
  bool operator==(const ReportFonts&) const = default;
};

// Text measured in the device units of the page.
class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  virtual int Width(const FontSpec& font, std::string_view text) = 0;
  // The height of "Aj" (ascent plus descent).
  virtual int Height(const FontSpec& font) = 0;
};

struct ReportColumn {
  std::string title;
  int screen_width = 0;  // the column's width in the list on screen
  bool right_aligned = false;
};

// What a report prints: its columns and its lines (a text per column, empty for none). The
// receipts report also says how many lines each receipt has, in order; its lines are kept
// together across a page end as far as the pagination rules allow. The Who Owns What report has
// no groups: its pages hold a fixed number of lines.
struct Report {
  std::vector<ReportColumn> columns;
  std::vector<std::vector<std::string>> lines;
  std::vector<uint32_t> receipt_lines;  // receipts report only
  bool receipts = true;
};

// The page in device units, and the margins in points (left, top, right, bottom).
struct PageGeometry {
  int paper_width = 0;
  int paper_height = 0;
  double dpi_x = 72;
  double dpi_y = 72;
  std::array<float, 4> margins{};
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct LaidColumn {
  Rect header;             // the header cell; a body cell is it moved down by whole lines
  int needed = 0;          // width given to the column
  std::string widest;      // its widest text
  bool cut = false;        // narrowed: its texts are shortened with "..."
  bool body_font = false;  // the widest text is a body cell, not the title
};

struct PrintLayout {
  ReportFonts fonts;  // as shrunk to fit
  Rect printable;
  Rect footer;
  int line_height = 1;
  std::vector<LaidColumn> columns;
  std::vector<uint32_t> page_starts;  // the first line of each page

  uint32_t page_count() const { return static_cast<uint32_t>(page_starts.size()); }
  // Lines [first, end) of page `page` (0-based) of a report of `lines` lines.
  std::pair<uint32_t, uint32_t> PageLines(uint32_t page, uint32_t lines) const;
  // The cell of column `column` on the `k`-th line of a page (0 = directly below the header).
  Rect BodyCell(size_t column, uint32_t k) const;
};

// The least printable width and height a report needs: every column's first character and "..."
// in the smallest body font with the gaps between columns, and the header with one line.
struct MinimumArea {
  int width = 0;
  int height = 0;
};
MinimumArea MinimumPrintableArea(size_t columns, const ReportFonts& fonts, TextMeasure& measure);

// The printable rectangle: the margins measured from the paper's edges.
Rect PrintableRect(const PageGeometry& page);

// Lays out `report` on `page`. nullopt when the margins leave less than the minimum area.
std::optional<PrintLayout> LayoutReport(const Report& report, const PageGeometry& page,
                                        const ReportFonts& fonts, TextMeasure& measure);

// A footer template with "^0" to "^3" each replaced once, left to right, by values[0..3]; the
// inserted texts are not searched again.
std::string ExpandFooter(std::string_view text, const std::array<std::string, 4>& values);

// The three footer texts of a page (left, centre, right): the file, the date, "Page p of n".
std::array<std::string, 3> FooterTexts(const std::string& title, uint32_t page, uint32_t pages);

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_REPORT_LAYOUT_H_
