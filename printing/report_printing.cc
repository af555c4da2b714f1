/*
 * Prints the open document, either through the Print dialog with a progress window or without any
 * window. Both ways take the same steps: read the page setup, get a printer set to it, make a job
 * from the document, Begin it on that printer, then Print. Begin comes first because it can still
 * refuse for lack of room. The dialog way also accepts a job made earlier.
 */
#include "printing/report_printing.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/failure_report.h"
#include "document/document.h"
#include "printing/page_setup_values.h"
#include "printing/printer_setup.h"
#include "printing/report_content.h"

namespace dl {

namespace {

constexpr StringId kStringNoRoom{32930};
// The Print dialog's highest page before the pages are counted.
constexpr int kHighestPage = 9999;

// The progress window of a print: the document, the printer, and Cancel.
class PrintProgress : public QDialog {
 public:
  PrintProgress(const QString& title, const QString& printer, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("30722"));
    setWindowTitle(QStringLiteral("Divvyloom"));
    setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    for (const QString& line :
         {QStringLiteral("Printing"), title, QStringLiteral("on the"), printer}) {
      auto* label = new QLabel(line, this);
      label->setAlignment(Qt::AlignHCenter);
      layout->addWidget(label);
    }
    page_ = new QLabel(this);
    page_->setObjectName(QStringLiteral("page"));
    page_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(page_);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    // The click only sets a flag; Next reports it to the running print.
    connect(cancel, &QPushButton::clicked, this, [this] { cancelled_ = true; });
  }

  // Shows page `page` and lets the window be seen and Cancel be pressed. False after Cancel.
  bool Next(int page) {
    page_->setText(QStringLiteral("Page %1").arg(page));
    if (!isVisible()) show();
    // The print keeps this thread busy, so painting and the Cancel click are handled here, before
    // the flag is read.
    QApplication::processEvents();
    return !cancelled_;
  }

 private:
  QLabel* page_;
  bool cancelled_ = false;
};

// PDF output has no printer to name, so its file name is shown, without the folder.
QString PrinterLabel(const QPrinter& printer) {
  if (printer.outputFormat() == QPrinter::PdfFormat)
    return QFileInfo(printer.outputFileName()).fileName();
  return printer.printerName();
}

// Where the PDF printer writes by default: beside the document, named after it.
QString DefaultPdf(const Document& document, const QString& title) {
  const QFileInfo doc(QString::fromStdString(document.path()));
  // A document without a path has no folder of its own, so its PDF goes to the home folder.
  const QString folder = document.path().empty() ? QDir::homePath() : doc.absolutePath();
  // Only the last suffix of the title is replaced: "trip.may.x" becomes "trip.may.pdf".
  return QDir(folder).filePath(QFileInfo(title).completeBaseName() + QStringLiteral(".pdf"));
}

}  // namespace

std::unique_ptr<PrintJob> MakeJob(const Document& document, const QString& title,
                                  const std::vector<OwnedItem>* owned, bool selected_only) {
  // A null `owned` chooses the receipts; an empty list still makes a Who Owns What report, without
  // lines, and `selected_only` has no effect on it.
  const StoreId store = StoreIdOf(document.main());
  return std::make_unique<PrintJob>(
      owned ? OwnedReport(store, *owned) : ReceiptsReport(store, selected_only), title);
}

void PrintWithDialog(Document& document, const QString& title, const std::vector<OwnedItem>* owned,
                     bool selection, PrintJob* job, QWidget* parent) {
  const PageSetupValues values = ReadPageSetup(document.main());
  const std::unique_ptr<QPrinter> printer = PrinterFor(values);
  if (!printer) return;
  // Only for PDF output, because in Qt a file name ending in .pdf would switch a real printer to
  // PDF. It is set before the dialog opens, as the user may still change it there.
  if (printer->outputFormat() == QPrinter::PdfFormat)
    printer->setOutputFileName(DefaultPdf(document, title));
  printer->setDocName(title);
  QPrintDialog dialog(printer.get(), parent);
  dialog.setObjectName(QStringLiteral("printDialog"));
  dialog.setMinMax(1, kHighestPage);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  // A given job already holds its lines, so a selection is offered only for receipts whose job is
  // still to be made.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, !job && !owned && selection);
  if (dialog.exec() != QDialog::Accepted) return;

  // Keeps a job made here alive until the function ends; a job passed in stays the caller's.
  std::unique_ptr<PrintJob> made;
  if (!job) {
    made = MakeJob(document, title, owned, printer->printRange() == QPrinter::Selection);
    job = made.get();
  }
  if (!job->Begin(*printer, values.margins)) {
    ShowMessage(parent, Text(kStringNoRoom));
    return;
  }
  // A selection has already been applied to the report's lines, so only a page range limits the
  // pages; otherwise 1 and 0 are passed, as in PrintWithoutDialog.
  const bool ranged = printer->printRange() == QPrinter::PageRange;
  PrintProgress progress(title, PrinterLabel(*printer), parent);
  try {
    // The result is not used: a print stopped by Cancel ends without a message.
    job->Print(*printer, ranged ? printer->fromPage() : 1, ranged ? printer->toPage() : 0,
               [&](int page) { return progress.Next(page); });
  } catch (const Error&) {
    // The printer failed: said as a file error is; the document is untouched.
    progress.hide();
    FailureReporter::Instance().Report(FailureText(std::current_exception()));
  }
}

bool PrintWithoutDialog(Document& document, const QString& title, const QString& name,
                        const QString& pdf, QString* error) {
  const PageSetupValues values = ReadPageSetup(document.main());
  const std::unique_ptr<QPrinter> printer = PrinterFor(values, name);
  if (!printer) {
    *error = name.isEmpty() ? QStringLiteral("no printer can be used")
                            : QStringLiteral("there is no printer named %1").arg(name);
    return false;
  }
  // With a real printer `pdf` goes unused.
  if (printer->outputFormat() == QPrinter::PdfFormat) printer->setOutputFileName(pdf);
  printer->setDocName(title);
  const std::unique_ptr<PrintJob> job = MakeJob(document, title, nullptr);
  if (!job->Begin(*printer, values.margins)) {
    *error = Text(kStringNoRoom);
    return false;
  }
  try {
    return job->Print(*printer, 1, 0);
  } catch (const Error&) {
    *error = FailureText(std::current_exception());
    return false;
  }
}

}  // namespace dl
