/*
 * Runs the print preview: toolbar actions change the page, the zoom or the one or two page view of
 * a QPrintPreviewWidget, while Print and Close just emit signals. The widget asks for its pages
 * through paintRequested, and Paint() lays the job out and draws them all. Page and zoom changes
 * go through ShowPage() and Zoom(), which end in UpdateButtons(), so the buttons follow the state.
 */
#include "printing/preview_pane.h"

#include <QAction>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace dl {

namespace {

constexpr int kLastZoom = 2;

}  // namespace

PreviewPane::PreviewPane(std::unique_ptr<PrintJob> job, std::unique_ptr<QPrinter> printer,
                         const std::array<float, 4>& margins, QWidget* parent)
    : QWidget(parent), job_(std::move(job)), printer_(std::move(printer)), margins_(margins) {
  setObjectName(QStringLiteral("preview"));
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("30723"));
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  const auto add = [&](const char* name, const char* text, auto handler) {
    QAction* a = bar->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, handler);
    return a;
  };
  add("print", "&Print...", [this] { Q_EMIT printRequested(); });
  add("next", "&Next Page", [this] { ShowPage(currentPage() + (two_pages_ ? 2 : 1)); });
  add("previous", "Pre&v Page", [this] { ShowPage(currentPage() - (two_pages_ ? 2 : 1)); });
  add("pages", "&Two Page", [this] {
    two_pages_ = !two_pages_;
    pages_->setViewMode(two_pages_ ? QPrintPreviewWidget::FacingPagesView
                                   : QPrintPreviewWidget::SinglePageView);
    // Applies the current step again, which refits the new view at step 0 and updates the buttons.
    Zoom(zoom_);
  });
  add("zoomIn", "Zoom &In", [this] { Zoom(zoom_ + 1); });
  add("zoomOut", "Zoom &Out", [this] { Zoom(zoom_ - 1); });
  add("close", "&Close", [this] { Q_EMIT closeRequested(); });

  pages_ = new QPrintPreviewWidget(printer_.get(), this);
  pages_->setObjectName(QStringLiteral("pages"));
  // Connected before updatePreview(), so the first request for pages reaches Paint().
  connect(pages_, &QPrintPreviewWidget::paintRequested, this, &PreviewPane::Paint);
  connect(pages_, &QPrintPreviewWidget::previewChanged, this, &PreviewPane::UpdateButtons);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(pages_, 1);
  pages_->updatePreview();
  Zoom(0);
}

// Defined here, where QPrinter is a complete type, as the unique_ptr needs to delete it.
PreviewPane::~PreviewPane() = default;

// The type matters in this search, because the preview widget is named "pages" too.
QAction* PreviewPane::button(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name));
}

int PreviewPane::currentPage() const {
  return pages_->currentPage();
}

void PreviewPane::Paint(QPrinter* printer) {
  // After takeJob() there is no job and nothing is drawn. Begin() runs for each request, because
  // the layout belongs to the printer passed in.
  if (!job_ || !job_->Begin(*printer, margins_)) return;
  QPainter painter(printer);
  for (int page = 1; page <= job_->pageCount(); ++page) {
    if (page > 1) printer->newPage();
    job_->PaintPage(painter, page);
  }
}

void PreviewPane::ShowPage(int page) {
  // With no pages the upper bound is still 1, as std::clamp needs a high bound not below the low
  // one.
  pages_->setCurrentPage(std::clamp(page, 1, std::max(1, pages_->pageCount())));
  UpdateButtons();
}

void PreviewPane::Zoom(int step) {
  zoom_ = std::clamp(step, 0, kLastZoom);
  if (zoom_ == 0) {
    pages_->fitInView();
  } else {
    pages_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    pages_->setZoomFactor(zoom_ == 1 ? 1.0 : 2.0);
  }
  UpdateButtons();
}

void PreviewPane::UpdateButtons() {
  const int page = currentPage(), count = pages_->pageCount();
  // The two page view already shows the page after the current one: of 4 pages, at page 3, 3 + 1 <
  // 4 fails and Next Page is off.
  button("next")->setEnabled(page + (two_pages_ ? 1 : 0) < count);
  button("previous")->setEnabled(page > 1);
  button("pages")->setText(two_pages_ ? QStringLiteral("&One Page") : QStringLiteral("&Two Page"));
  // Stays enabled in the two page view even for a single page, so the user can switch back.
  button("pages")->setEnabled(count > 1 || two_pages_);
  button("zoomIn")->setEnabled(zoom_ < kLastZoom);
  button("zoomOut")->setEnabled(zoom_ > 0);
}

}  // namespace dl
