#include "printing/print_job.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QtMath>

#include <cerrno>
#include <memory>
#include <string>

#include "app/text_fit.h"
#include "platform/file.h"

namespace dl {

namespace {

QRectF CellRect(const Rect& r) {
  return QRectF(r.left, r.top, r.width(), r.height());
}

// While it lives, a PDF printer writes into a temporary file beside the file it names, and Keep
// puts the finished file in that place. A print that is cancelled or fails leaves what was there:
// the temporary file goes.
class PdfBeside {
 public:
  explicit PdfBeside(QPrinter& printer) : printer_(printer), target_(printer.outputFileName()) {
    if (printer.outputFormat() != QPrinter::PdfFormat || target_.isEmpty()) return;
    try {
      temp_ = CreateTempFile(FolderOf(target_.toStdString()), ".print");
      printer.setOutputFileName(QString::fromStdString(temp_->Path()));
    } catch (const FileError& e) {
      // No file can be made there: the printer writes the named file itself, or fails to.
      why_ = e.code();
    }
  }
  ~PdfBeside() {
    if (!temp_) return;
    const std::string path = temp_->Path();
    temp_->Close(true);
    DeleteFileQuietly(path);
    printer_.setOutputFileName(target_);
  }
  PdfBeside(const PdfBeside&) = delete;
  PdfBeside& operator=(const PdfBeside&) = delete;

  // The finished file takes its place (with the permissions of the file it replaces). Throws a
  // FileError naming the file when it could not.
  void Keep() {
    if (!temp_) return;
    const std::string target = target_.toStdString();
    try {
      MoveFile(*temp_, target, PermissionsFor(target));
      temp_->Close(true);
    } catch (const FileError& e) {
      ThrowSystemError(e.code(), "write", target);
    }
    temp_.reset();
    printer_.setOutputFileName(target_);
  }

  // The printer could not write: a FileError naming the PDF file, with the reason no temporary
  // file could be made beside it when that is known; for a real printer, an Error naming it.
  [[noreturn]] void Fail() const {
    if (printer_.outputFormat() != QPrinter::PdfFormat)
      throw Error(ErrorKind::kIo, "The printer " + printer_.printerName().toStdString() +
                                      " failed; nothing was printed.");
    ThrowSystemError(why_ ? why_ : EIO, "write", target_.toStdString());
  }

 private:
  QPrinter& printer_;
  const QString target_;
  std::unique_ptr<File> temp_;
  int why_ = 0;
};

}  // namespace

QFont PrinterFont(const FontSpec& wanted) {
  QFont font(QString::fromStdString(wanted.face));
  // Sizes come in tenths of a point, so 105 is 10.5 points.
  font.setPointSizeF(wanted.size / 10.0);
  font.setWeight(wanted.weight >= 700 ? QFont::Bold : QFont::Normal);
  return font;
}

int DeviceMeasure::Width(const FontSpec& font, std::string_view text) {
  const QFontMetricsF metrics(PrinterFont(font), device_);
  // Rounded up, so the width is not less than the measured text: 41.2 becomes 42.
  return qCeil(metrics.horizontalAdvance(
      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))));
}

int DeviceMeasure::Height(const FontSpec& font) {
  return qCeil(QFontMetricsF(PrinterFont(font), device_).height());
}

PageGeometry GeometryOf(QPrinter& printer, const std::array<float, 4>& margins) {
  PageGeometry page;
  const QSize paper = printer.paperRect(QPrinter::DevicePixel).size().toSize();
  page.paper_width = paper.width();
  page.paper_height = paper.height();
  page.dpi_x = printer.logicalDpiX();
  page.dpi_y = printer.logicalDpiY();
  page.margins = margins;
  return page;
}

bool PrintJob::Begin(QPrinter& printer, const std::array<float, 4>& margins) {
  DeviceMeasure measure(&printer);
  // Replaces the layout of an earlier call; a failure leaves none, so pageCount() falls to 0.
  layout_ =
      LayoutReport(report_, GeometryOf(printer, margins), ReportFonts::FromStrings(), measure);
  return layout_.has_value();
}

void PrintJob::PaintPage(QPainter& painter, int page) const {
  if (!layout_ || page < 1) return;
  const PrintLayout& l = *layout_;
  const auto flags = [](const ReportColumn& c) {
    return Qt::TextDontClip | Qt::AlignTop | (c.right_aligned ? Qt::AlignRight : Qt::AlignLeft);
  };
  // Expects the painter to hold `font` already; the parameter serves only to measure text in
  // columns the layout marked as cut.
  const auto draw = [&](const QFont& font, const LaidColumn& c, const ReportColumn& column,
                        const Rect& cell, const std::string& text) {
    QString s = QString::fromStdString(text);
    if (c.cut) s = FitText(s, QFontMetrics(font, painter.device()), cell.width(), 0);
    painter.drawText(CellRect(cell), flags(column), s);
  };

  const QFont header = PrinterFont(l.fonts.header);
  painter.setFont(header);
  for (size_t c = 0; c < l.columns.size(); ++c)
    draw(header, l.columns[c], report_.columns[c], l.columns[c].header, report_.columns[c].title);

  const QFont body = PrinterFont(l.fonts.body);
  painter.setFont(body);
  const auto [first, end] =
      l.PageLines(static_cast<uint32_t>(page - 1), static_cast<uint32_t>(report_.lines.size()));
  for (uint32_t line = first; line < end; ++line) {
    const auto& cells = report_.lines[line];
    for (size_t c = 0; c < l.columns.size() && c < cells.size(); ++c)
      if (!cells[c].empty())
        draw(body, l.columns[c], report_.columns[c], l.BodyCell(c, line - first), cells[c]);
  }

  painter.setFont(PrinterFont(l.fonts.footer));
  const std::array<std::string, 3> footer =
      FooterTexts(title_.toStdString(), static_cast<uint32_t>(page), l.page_count());
  const Qt::Alignment place[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  // The three texts share one rectangle and differ only in alignment.
  for (int i = 0; i < 3; ++i)
    painter.drawText(CellRect(l.footer), Qt::TextDontClip | Qt::AlignTop | place[i],
                     QString::fromStdString(footer[static_cast<size_t>(i)]));
}

bool PrintJob::Print(QPrinter& printer, int from, int to, const std::function<bool(int)>& between) {
  const int last = pageCount();
  if (last == 0) return false;
  from = std::clamp(from < 1 ? 1 : from, 1, last);
  to = std::clamp(to < 1 ? last : to, from, last);
  PdfBeside pdf(printer);
  QPainter painter;
  if (!painter.begin(&printer)) pdf.Fail();
  for (int page = from; page <= to; ++page) {
    if (between && !between(page)) {
      printer.abort();
      return false;
    }
    if (page > from && !printer.newPage()) pdf.Fail();
    PaintPage(painter, page);
  }
  if (!painter.end()) pdf.Fail();
  pdf.Keep();
  return true;
}

}  // namespace dl
