// One print or preview of a report: the report's lines read once when the job is made, laid out
// on the printer's paper by Begin (again for every printer, so a change of printer in the Print
// dialog counts), and painted a page at a time. The fonts are the printer's point fonts; text is
// measured on the printer, never on the screen.
#ifndef DIVVYLOOM_PRINTING_PRINT_JOB_H_
#define DIVVYLOOM_PRINTING_PRINT_JOB_H_

#include <QFont>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <tuple>

#include "printing/report_layout.h"

class QPainter;
class QPaintDevice;
class QPrinter;

namespace dl {

// The printer's point font for a font description.
QFont PrinterFont(const FontSpec& wanted);

// The paper of `printer` in its device units, with `margins` in points.
PageGeometry GeometryOf(QPrinter& printer, const std::array<float, 4>& margins);

// Text measured on a paint device, in its device units.
class DeviceMeasure : public TextMeasure {
 public:
  explicit DeviceMeasure(QPaintDevice* device) : device_(device) {}
  int Width(const FontSpec& font, std::string_view text) override;
  int Height(const FontSpec& font) override;

 private:
  QPaintDevice* device_;
};

class PrintJob {
 public:
  // `title` is the document's title, shown in the footer.
  PrintJob(Report report, QString title) : report_(std::move(report)), title_(std::move(title)) {}

  const Report& report() const { return report_; }
  const QString& title() const { return title_; }

  // Lays the report out on `printer`'s paper within `margins` (points). False when they leave
  // too little room.
  bool Begin(QPrinter& printer, const std::array<float, 4>& margins);
  // The number of pages of the last Begin (0 before it).
  int pageCount() const { return layout_ ? static_cast<int>(layout_->page_count()) : 0; }
  const std::optional<PrintLayout>& layout() const { return layout_; }
  // Paints page `page` (1-based) of the report with `painter` on the printer of Begin.
  void PaintPage(QPainter& painter, int page) const;

  // Prints pages `from` to `to` (1-based; 0 for the last page), clamped to the report, each on a
  // new sheet. `between` runs before every page and may cancel: false stops the print. False when
  // the print was cancelled (or there is nothing laid out); throws when the printer fails: a
  // FileError naming the PDF file it could not write, else an Error naming the printer. A PDF
  // takes the place of its file only once it is complete.
  bool Print(QPrinter& printer, int from, int to, const std::function<bool(int)>& between = {});

 private:
  Report report_;
  QString title_;
  std::optional<PrintLayout> layout_;
};

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_PRINT_JOB_H_
