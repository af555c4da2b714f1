/*
 * Sets a printer up from the document's stored paper and reads a printer's paper back into the
 * stored form. PrinterFor() chooses the printer and asks StoredPageSize() for the size, which goes
 * by the paper code first and by the dimensions next. PaperOf() goes the other way. Both
 * directions measure paper in whole tenths of a millimetre, so a size read back can be found
 * again.
 */
#include "printing/printer_setup.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace dl {

namespace {

// Whole tenths let sizes be compared exactly: Letter gives 2159, 2794, the same as PaperTenthsOfMm
// gives for 612 by 792 points.
std::array<int, 2> Tenths(const QPageSize& size) {
  const QSizeF mm = size.size(QPageSize::Millimeter);
  return {qRound(mm.width() * 10), qRound(mm.height() * 10)};
}

uint16_t CodeOf(const QPageSize& size) {
  return size.id() == QPageSize::Custom ? 0 : static_cast<uint16_t>(size.windowsId());
}

}  // namespace

QList<QPageSize> SupportedPageSizes(const QPrinter& printer) {
  if (printer.outputFormat() == QPrinter::NativeFormat) {
    const QList<QPageSize> sizes = QPrinterInfo(printer).supportedPageSizes();
    // An empty list from the printer falls through to the standard sizes.
    if (!sizes.isEmpty()) return sizes;
  }
  QList<QPageSize> sizes;
  for (int id = 0; id <= QPageSize::LastPageSize; ++id) {
    const QPageSize size(static_cast<QPageSize::PageSizeId>(id));
    if (id != QPageSize::Custom && size.windowsId() != 0) sizes.append(size);
  }
  return sizes;
}

QPageSize StoredPageSize(const PageSetupValues& values, const QPrinter& printer) {
  if (values.paper_code != 0) {
    const QPageSize::PageSizeId id = QPageSize::id(values.paper_code);
    // A code Qt doesn't know gives Custom, and the search by size below takes over.
    if (id != QPageSize::Custom) return QPageSize(id);
  }
  const std::array<int, 2> tenths = PaperTenthsOfMm(values);
  for (const QPageSize& size : SupportedPageSizes(printer))
    if (CodeOf(size) != 0 && Tenths(size) == tenths) return size;
  // Exactly this size: a near-standard size must not become the standard one.
  return QPageSize(QSizeF(tenths[0] / 10.0, tenths[1] / 10.0), QPageSize::Millimeter, QString(),
                   QPageSize::ExactMatch);
}

std::unique_ptr<QPrinter> PrinterFor(const PageSetupValues& values, const QString& name) {
  QPrinterInfo info =
      name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
  if (!name.isEmpty() && info.isNull()) return nullptr;
  auto printer = info.isNull() ? std::make_unique<QPrinter>(QPrinter::HighResolution)
                               : std::make_unique<QPrinter>(info, QPrinter::HighResolution);
  // The format is set before StoredPageSize() is called, because SupportedPageSizes() picks its
  // list by it.
  if (info.isNull()) printer->setOutputFormat(QPrinter::PdfFormat);
  if (!printer->isValid()) return nullptr;
  printer->setFullPage(true);
  const QPageSize size = StoredPageSize(values, *printer);
  // A printer that refuses the size keeps its own.
  printer->setPageSize(size);
  printer->setPageOrientation(values.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  return printer;
}

PageSetupValues PaperOf(const QPrinter& printer, PageSetupValues values) {
  QPageLayout layout = printer.pageLayout();
  layout.setUnits(QPageLayout::Point);
  const QPageSize size = layout.pageSize();
  const std::array<int, 2> tenths = Tenths(size);
  values.paper_code = CodeOf(size);
  values.landscape = layout.orientation() == QPageLayout::Landscape;
  // The page size doesn't include the orientation, so landscape swaps the sides: Letter becomes
  // 2794 by 2159 tenths, which is 792 by 612 points.
  const int w = values.landscape ? tenths[1] : tenths[0];
  const int h = values.landscape ? tenths[0] : tenths[1];
  values.paper_width = TenthsOfMmToPoints(w);
  values.paper_height = TenthsOfMmToPoints(h);
  const QMarginsF least = layout.minimumMargins();  // points, as oriented
  // Margins become edges: on paper 792 points wide, a right margin of 18 puts the right edge at
  // 774.
  values.area = {static_cast<float>(least.left()), static_cast<float>(least.top()),
                 static_cast<float>(values.paper_width - least.right()),
                 static_cast<float>(values.paper_height - least.bottom())};
  return values;
}

}  // namespace dl
