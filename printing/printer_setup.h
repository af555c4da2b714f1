// The printer a document prints on: the default printer (Qt's PDF printer when none is installed)
// or a named one, set to the paper and orientation the document keeps; and the paper, orientation
// and printable area of a printer read back into the document's values. Stored paper codes are
// the platform paper numbers, which QPageSize maps to its sizes.
#ifndef DIVVYLOOM_PRINTING_PRINTER_SETUP_H_
#define DIVVYLOOM_PRINTING_PRINTER_SETUP_H_

#include <QList>
#include <QPageSize>
#include <QString>
#include <memory>

#include "printing/page_setup_values.h"

class QPrinter;

namespace dl {

// The paper sizes `printer` offers: its own list, or every size with a platform paper number for
// the PDF printer.
QList<QPageSize> SupportedPageSizes(const QPrinter& printer);

// The page size of the stored values on `printer`: the stored code's size; for code 0, the first
// listed paper of exactly the stored size that has a code, else that size as a custom one.
QPageSize StoredPageSize(const PageSetupValues& values, const QPrinter& printer);

// A printer in high resolution with its origin at the paper's corner, set to the stored paper and
// orientation: `name`'s printer, else the default one, else (no printer installed) the PDF
// printer. nullptr when `name` names no printer or the printer reports itself invalid.
std::unique_ptr<QPrinter> PrinterFor(const PageSetupValues& values, const QString& name = {});

// `values` with the paper, orientation and printable area of `printer`; the margins are kept.
PageSetupValues PaperOf(const QPrinter& printer, PageSetupValues values);

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_PRINTER_SETUP_H_
