// The printing commands of the open document: Print (the Print dialog with its page range, then
// the pages with a progress window whose Cancel stops the print) of the receipts or of the Who
// Owns What list, and the print without any window that the command-line switches run.
#ifndef DIVVYLOOM_PRINTING_REPORT_PRINTING_H_
#define DIVVYLOOM_PRINTING_REPORT_PRINTING_H_

#include <QString>
#include <memory>
#include <vector>

#include "ledger/owned_items.h"
#include "printing/print_job.h"

class QPrinter;
class QWidget;

namespace dl {

class Document;

// The job of the open document: the Who Owns What list of `owned` in that order, else its
// receipts (only the selected ones with `selected_only`). `title` is the document's title.
std::unique_ptr<PrintJob> MakeJob(const Document& document, const QString& title,
                                  const std::vector<OwnedItem>* owned, bool selected_only = false);

// The Print command: the printer of the document's page setup (no printer: nothing happens), the
// Print dialog (a range of pages; Selection prints the selected receipts when `job` is of the
// receipts and `selection` is set), then the pages. `job` is printed as it is when given (a print
// from the preview), else made here. A PDF printer writes beside the document by default.
void PrintWithDialog(Document& document, const QString& title, const std::vector<OwnedItem>* owned,
                     bool selection, PrintJob* job, QWidget* parent);

// Prints the receipts of the open document on `printer` (the default printer when empty; the PDF
// printer writes `pdf` when no printer is installed) without showing a window. False with `error`
// set when it could not.
bool PrintWithoutDialog(Document& document, const QString& title, const QString& printer,
                        const QString& pdf, QString* error);

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_REPORT_PRINTING_H_
