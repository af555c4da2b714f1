/*
 * Computes where everything on a printed page goes. LayoutReport drives the work: it rejects
 * unusable margins, has Fitter shrink the fonts and narrow the columns, places the header cells,
 * splits the lines into pages and puts the footer in the bottom margin. The order matters, because
 * the header and footer heights are measured in the fonts Fitter leaves behind. PageLines and
 * BodyCell then read the finished layout.
 */
#include "printing/report_layout.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "resources/strings.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr StringId kStringBodyFont{32895};
constexpr StringId kStringFooterCentre{32896};
constexpr StringId kStringFooterFont{32897};
constexpr StringId kStringFooterLeft{32898};
constexpr StringId kStringFooterRight{32899};
constexpr StringId kStringHeaderFont{32900};

constexpr int kShrinkStep = 2;        // tenths of a point
constexpr double kLeastShare = 0.05;  // the column cutting stops at this factor
constexpr char kDots[] = "...";

// Cuts the first line off `rest`; once `rest` is used up, further calls return empty text, so a
// missing number takes its fallback in Number.
std::string_view Line(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

// from_chars leaves `value` alone when it fails and ignores text after the digits: "12pt" gives
// 12, while "" and " 12" give `otherwise`.
int Number(std::string_view text, int otherwise) {
  int value = otherwise;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : otherwise;
}

// x + 0.5 truncated.
int R(double x) {
  return static_cast<int>(x + 0.5);
}

// The first character of UTF-8 text (a lead byte and its continuation bytes).
std::string_view FirstCharacter(std::string_view text) {
  size_t n = text.empty() ? 0 : 1;
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
  return text.substr(0, n);
}

void Shrink(FontSpec& font) {
  font.size = std::max(font.min_size, font.size - kShrinkStep);
}

// Shrinks its own copy of the fonts, so fonts() is read after Fit. The report and the measure are
// held by reference and must outlive the object.
class Fitter {
 public:
  Fitter(const Report& report, const ReportFonts& fonts, TextMeasure& measure, int width)
      : report_(report), fonts_(fonts), measure_(measure), width_(width) {}

  // Steps 1 to 6 of the column fitting; returns the gap between columns.
  double Fit(std::vector<LaidColumn>& columns, int* line_height) {
    const size_t n = report_.columns.size();
    columns.assign(n, LaidColumn());
    // Each column starts from its title; a cell replaces it only when strictly wider. Keeping that
    // one text lets a shrink step measure one text per column instead of the whole report.
    for (size_t c = 0; c < n; ++c) {
      columns[c].widest = report_.columns[c].title;
      columns[c].needed = measure_.Width(fonts_.header, columns[c].widest);
    }
    *line_height = std::max(1, measure_.Height(fonts_.body));
    for (const auto& line : report_.lines) {
      for (size_t c = 0; c < n && c < line.size(); ++c) {
        if (line[c].empty()) continue;
        const int w = measure_.Width(fonts_.body, line[c]);
        if (w > columns[c].needed) {
          columns[c].widest = line[c];
          columns[c].needed = w;
          columns[c].body_font = true;
        }
      }
    }
    // Each font stops at its own minimum, but the loop ends with the body font: from 120 down to
    // 80 it takes at most 20 steps.
    while (fonts_.body.size > fonts_.body.min_size && TooWide(columns)) {
      Shrink(fonts_.body);
      Shrink(fonts_.header);
      Shrink(fonts_.footer);
      for (LaidColumn& c : columns) c.needed = measure_.Width(FontOf(c), c.widest);
    }
    if (TooWide(columns)) Cut(columns);
    for (LaidColumn& c : columns) c.needed = std::max(1, c.needed);
    const int used = std::accumulate(columns.begin(), columns.end(), 0,
                                     [](int s, const LaidColumn& c) { return s + c.needed; });
    // An eighth of the spare width: 1000 wide with 900 used gives 12.5. Columns that still exceed
    // the page give a negative value, clamped to 0.
    const double gap = (width_ - used) * 0.125;
    return std::clamp(gap, 0.0, static_cast<double>(measure_.Width(fonts_.header, "   ")));
  }

  const ReportFonts& fonts() const { return fonts_; }

 private:
  const FontSpec& FontOf(const LaidColumn& c) const {
    return c.body_font ? fonts_.body : fonts_.header;
  }

  // Reserves eight gaps of two footer spaces whatever the number of columns, as
  // MinimumPrintableArea does.
  bool TooWide(const std::vector<LaidColumn>& columns) {
    int64_t sum = 8LL * measure_.Width(fonts_.footer, "  ");
    for (const LaidColumn& c : columns) sum += c.needed;
    return sum > width_;
  }

  // Columns are narrowed in proportion to their screen widths (equal shares when every screen
  // width is 0), never below their first character and "...", until the table fits or the
  // factor reaches its floor.
  void Cut(std::vector<LaidColumn>& columns) {
    const size_t n = columns.size();
    double total = 0;
    for (const ReportColumn& c : report_.columns) total += std::max(0, c.screen_width);
    std::vector<int> floor(n);
    for (size_t c = 0; c < n; ++c) {
      const std::string first = std::string(FirstCharacter(columns[c].widest)) + kDots;
      floor[c] = measure_.Width(FontOf(columns[c]), first);
    }
    for (double f = 2.0;; f -= 0.05) {
      for (size_t c = 0; c < n; ++c) {
        const double share = total > 0 ? std::max(0, report_.columns[c].screen_width) / total
                                       : 1.0 / static_cast<double>(n);
        // With screen widths 60, 120 and 60 on a width of 1000, the middle column may take 1000 at
        // factor 2 and 500 at factor 1. A column that needs less keeps its width.
        const int cap = std::max(floor[c], static_cast<int>(share * f * width_));
        if (columns[c].needed > cap) {
          columns[c].needed = cap;
          columns[c].cut = true;
        }
      }
      if (!TooWide(columns) || f <= kLeastShare) break;
    }
  }

  const Report& report_;
  ReportFonts fonts_;
  TextMeasure& measure_;
  int width_;
};

// The receipts report: a receipt that does not fit below the lines before it is split or moved
// to the next page by the rules of its line count.
std::vector<uint32_t> PaginateReceipts(const Report& report, int body_top, int bottom,
                                       int line_height) {
  std::vector<uint32_t> starts{0};
  int y = body_top;
  uint32_t line = 0;
  const auto new_page = [&] {
    starts.push_back(line);
    y = body_top;
  };
  for (const uint32_t lines : report.receipt_lines) {
    int64_t left = lines;
    while (left > 0) {
      // Strictly less, so the last line stays clear of the bottom: 100 units hold nine lines of
      // 10.
      if (y + left * line_height < bottom) {
        y += static_cast<int>(left) * line_height;
        line += static_cast<uint32_t>(left);
        break;
      }
      const bool at_top = y == body_top;
      int64_t n = bottom > y ? (bottom - y - 1) / line_height : 0;  // strictly above the bottom
      // A page takes at least one line even when none fits, or the loop would not advance.
      if (at_top) n = std::max<int64_t>(n, 1);
      n = std::min(n, left);
      int64_t u = left - n;
      // Avoids leaving a single line for the next page: 4 lines with room for 3 become 2 and 2.
      if (n > 2 && u == 1) {
        --n;
        ++u;
      }
      // Below other lines a receipt is split only with two or more lines on both sides; 3 lines
      // with room for 2 move on whole. At the top it is split regardless, since a new page would
      // offer no more room.
      if (at_top || (n > 1 && u > 1)) {
        line += static_cast<uint32_t>(n);
        left = u;
        y += static_cast<int>(n) * line_height;
        // Opens a page only when lines remain, so the report does not end in an empty page.
        if (left > 0 || line < report.lines.size()) new_page();
      } else {
        new_page();  // the whole receipt moves on
      }
    }
  }
  return starts;
}

}  // namespace

FontSpec ParseFontSpec(std::string_view resource) {
  FontSpec f;
  f.face = std::string(Line(resource));
  f.weight = Number(Line(resource), 0);
  f.size = Number(Line(resource), 120);
  // Never above the size, so that shrinking cannot enlarge a font.
  f.min_size = std::min(f.size, Number(Line(resource), 80));
  return f;
}

ReportFonts ReportFonts::FromStrings() {
  return {ParseFontSpec(LoadString(kStringBodyFont)), ParseFontSpec(LoadString(kStringHeaderFont)),
          ParseFontSpec(LoadString(kStringFooterFont))};
}

// With page_starts {0, 40, 78} and 90 lines, page 1 gives [40, 78) and page 2 gives [78, 90).
std::pair<uint32_t, uint32_t> PrintLayout::PageLines(uint32_t page, uint32_t lines) const {
  if (page >= page_starts.size()) return {lines, lines};
  const uint32_t first = std::min(page_starts[page], lines);
  const uint32_t end = page + 1 < page_starts.size() ? page_starts[page + 1] : lines;
  return {first, std::max(first, std::min(end, lines))};
}

Rect PrintLayout::BodyCell(size_t column, uint32_t k) const {
  Rect r = columns[column].header;
  const int down = static_cast<int>(k + 1) * line_height;
  r.top += down;
  r.bottom += down;
  return r;
}

MinimumArea MinimumPrintableArea(size_t columns, const ReportFonts& fonts, TextMeasure& measure) {
  FontSpec body = fonts.body, footer = fonts.footer;
  body.size = body.min_size;
  footer.size = footer.min_size;
  const int width =
      static_cast<int>(columns) * measure.Width(body, "W...") + 8 * measure.Width(footer, "  ");
  // The height uses the fonts at full size because Fit measures the line height before it shrinks
  // anything.
  return {width, measure.Height(fonts.header) + measure.Height(fonts.body)};
}

// Margins are in points, 72 to the inch: 36 points at 600 dpi are 300 units. Margins larger than
// the paper give a negative size, which LayoutReport turns down.
Rect PrintableRect(const PageGeometry& page) {
  const double sx = page.dpi_x / 72.0, sy = page.dpi_y / 72.0;
  return {R(sx * page.margins[0]), R(sy * page.margins[1]),
          page.paper_width - R(sx * page.margins[2]), page.paper_height - R(sy * page.margins[3])};
}

// The margin test is written so that NaN, which fails both comparisons, is refused too; its upper
// limit keeps the conversion to device units within int at usual resolutions.
std::optional<PrintLayout> LayoutReport(const Report& report, const PageGeometry& page,
                                        const ReportFonts& fonts, TextMeasure& measure) {
  // Margins come from the file and may be anything, NaN included.
  for (const float m : page.margins)
    if (!(m >= 0 && m < 1e6f)) return std::nullopt;
  PrintLayout layout;
  layout.printable = PrintableRect(page);
  const MinimumArea least = MinimumPrintableArea(report.columns.size(), fonts, measure);
  if (layout.printable.width() < least.width || layout.printable.height() < least.height)
    return std::nullopt;

  Fitter fitter(report, fonts, measure, layout.printable.width());
  const double gap = fitter.Fit(layout.columns, &layout.line_height);
  layout.fonts = fitter.fonts();

  const int header_height = measure.Height(layout.fonts.header);
  // x keeps the fraction of the gap so that rounding does not add up: from 0, widths of 100 with a
  // gap of 12.5 start at 0, 112 and 225.
  double x = layout.printable.left;
  for (LaidColumn& c : layout.columns) {
    const int left = static_cast<int>(x);
    c.header = {left, layout.printable.top, left + c.needed, layout.printable.top + header_height};
    x += c.needed + gap;
  }
  const int body_top = layout.printable.top + header_height;
  const int bottom = layout.printable.bottom;
  if (report.receipts) {
    layout.page_starts = PaginateReceipts(report, body_top, bottom, layout.line_height);
  } else {
    // At least 1, or the loop below would not advance. Here a line may end exactly at the bottom:
    // 100 units hold ten lines of 10.
    const uint32_t per_page =
        static_cast<uint32_t>(std::max(1, (bottom - body_top) / layout.line_height));
    layout.page_starts = {0};
    for (uint32_t l = per_page; l < report.lines.size(); l += per_page)
      layout.page_starts.push_back(l);
  }

  const int h = measure.Height(layout.fonts.footer);
  const int m = R(page.dpi_y / 72.0 * page.margins[3]);
  layout.footer.left = layout.printable.left;
  layout.footer.right = layout.printable.right;
  // Centres the footer in the bottom margin: text 10 high in a margin of 36 runs from 13 to 23
  // below the printable area.
  layout.footer.bottom = layout.printable.bottom + (h + m) / 2;
  layout.footer.top = layout.footer.bottom - h;
  return layout;
}

std::string ExpandFooter(std::string_view text, const std::array<std::string, 4>& values) {
  std::string out;
  bool used[4] = {false, false, false, false};
  for (size_t i = 0; i < text.size(); ++i) {
    // `used` limits each mark to one replacement: "^2/^2" on page 3 gives "3/^2".
    if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3' &&
        !used[text[i + 1] - '0']) {
      const int k = text[i + 1] - '0';
      used[k] = true;
      out += values[static_cast<size_t>(k)];
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::array<std::string, 3> FooterTexts(const std::string& title, uint32_t page, uint32_t pages) {
  const std::array<std::string, 4> values = {title, FormatDate(PackedDate{}), std::to_string(page),
                                             std::to_string(pages)};
  return {ExpandFooter(LoadString(kStringFooterLeft), values),
          ExpandFooter(LoadString(kStringFooterCentre), values),
          ExpandFooter(LoadString(kStringFooterRight), values)};
}

}  // namespace dl
