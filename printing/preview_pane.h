// The print preview shown in the main window in place of its panes: the pages of a print job on
// the document's paper, with a toolbar of seven buttons (Print, Next Page, Prev Page, Two Page or
// One Page, Zoom In, Zoom Out, Close). It owns the job and its printer while it is up; the main
// window keeps the document unchangeable meanwhile.
#ifndef DIVVYLOOM_PRINTING_PREVIEW_PANE_H_
#define DIVVYLOOM_PRINTING_PREVIEW_PANE_H_

#include <QWidget>
#include <array>
#include <memory>

#include "printing/print_job.h"

class QAction;
class QPrintPreviewWidget;
class QPrinter;

namespace dl {

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  // `job` has been begun on `printer`.
  PreviewPane(std::unique_ptr<PrintJob> job, std::unique_ptr<QPrinter> printer,
              const std::array<float, 4>& margins, QWidget* parent);
  ~PreviewPane() override;

  QPrintPreviewWidget* pages() const { return pages_; }
  // A toolbar button by its name: print, next, previous, pages, zoomIn, zoomOut, close.
  QAction* button(const char* name) const;
  int currentPage() const;
  // The job, which leaves the pane (a print from the preview prints what was shown).
  std::unique_ptr<PrintJob> takeJob() { return std::move(job_); }

 Q_SIGNALS:
  void printRequested();
  void closeRequested();

 private:
  void Paint(QPrinter* printer);
  void ShowPage(int page);
  void Zoom(int step);
  void UpdateButtons();

  std::unique_ptr<PrintJob> job_;
  std::unique_ptr<QPrinter> printer_;
  std::array<float, 4> margins_;
  QPrintPreviewWidget* pages_;
  int zoom_ = 0;  // 0 the whole page in the window, 1 actual size, 2 twice that
  bool two_pages_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_PREVIEW_PANE_H_
