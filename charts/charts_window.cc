/*
 * Shows a chart of the document's series, refreshes it after changes and exports it as a picture.
 * reload reads the series, registers the window for change notices and calls draw, which builds a
 * chart from series_ and the chosen kind; picking another kind therefore needs no new read. A
 * change notice just starts the redraw_ timer, whose timeout calls reload. The window holds the
 * document by reference, so the document must outlive it.
 */
#include "charts/charts_window.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <exception>

#include "app/failure_report.h"
#include "app/help_window.h"
#include "document/document.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "resources/commands.h"
#include "store/handles.h"

namespace dl {

namespace {

// exportChosen compares the dialog's chosen filter with these same strings, so the text offered
// and the text compared cannot drift apart.
const char kPngFilter[] = "PNG image (*.png)";
const char kSvgFilter[] = "SVG image (*.svg)";

}  // namespace

ChartsWindow::ChartsWindow(Document& document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setObjectName(QStringLiteral("chartsWindow"));
  setWindowTitle(QStringLiteral("Charts"));
  // Closing destroys the window, so a pointer to it is dead afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setProperty("helpContext", help::CommandContext(cmd::kCharts));
  setSizeGripEnabled(true);

  kind_box_ = new QComboBox(this);
  kind_box_->setObjectName(QStringLiteral("chartKind"));
  // The enum value travels as item data and kind() reads it back, so the order of the entries
  // carries no meaning.
  for (ChartKind kind : kChartKinds)
    kind_box_->addItem(ChartKindName(kind), static_cast<int>(kind));
  auto* kind_label = new QLabel(QStringLiteral("&Chart:"), this);
  kind_label->setBuddy(kind_box_);
  export_ = new QPushButton(QStringLiteral("&Export..."), this);
  export_->setObjectName(QStringLiteral("export"));
  // Buttons in a QDialog are auto-default otherwise, and Enter in the kind box could then start an
  // export.
  export_->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  close->setObjectName(QStringLiteral("close"));
  close->setAutoDefault(false);

  view_ = new QChartView(this);
  view_->setObjectName(QStringLiteral("chartView"));
  view_->setRenderHint(QPainter::Antialiasing);
  view_->setAccessibleName(QStringLiteral("Chart"));
  view_->setMinimumSize(480, 320);

  auto* top = new QHBoxLayout;
  top->addWidget(kind_label);
  top->addWidget(kind_box_);
  top->addStretch(1);
  top->addWidget(export_);
  top->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  resize(760, 520);

  // Connected after the box is filled: the first addItem selects an entry, which would run draw
  // before view_ exists.
  connect(kind_box_, &QComboBox::currentIndexChanged, this, [this] { draw(); });
  connect(export_, &QPushButton::clicked, this, [this] { exportChosen(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  // The engine is still at work on the registration when it tells the window: never reload at once.
  redraw_.setSingleShot(true);
  redraw_.setInterval(kRedrawDelayMs);
  connect(&redraw_, &QTimer::timeout, this, [this] { reload(); });
  reload();
}

ChartKind ChartsWindow::kind() const {
  return static_cast<ChartKind>(kind_box_->currentData().toInt());
}

void ChartsWindow::LiveObjectChanged(ObjRef, uint32_t) {
  // Starting a running timer begins its wait anew: notices at 0 and 100 ms give one reload at 250
  // ms. The arguments are not needed, as reload reads everything again.
  redraw_.start();
}

void ChartsWindow::reload() {
  // A reload called directly makes one still waiting on the timer needless.
  redraw_.stop();
  // The old registration goes first, so the window is not registered twice and stays unregistered
  // if the document is closed or cannot be read.
  WithdrawLiveWindow(*this);
  series_ = ChartSeries();
  failure_.clear();
  if (document_.is_open()) {
    const StoreId store = StoreIdOf(document_.main());
    try {
      // Registration comes after the read, so a read that throws skips it.
      series_ = ComputeChartSeries(store);
      RegisterLive(MakeRef(store, doc_ref::kDisplayBalances), *this);
    } catch (const std::exception&) {
      // A document whose records cannot be read draws nothing and says why.
      series_ = ChartSeries();
      // Has to run inside the handler, where current_exception still refers to the failure.
      failure_ = FailureText(std::current_exception());
    }
  }
  // Reached in all three cases: series read, read failed, and no open document, which draws an
  // empty chart.
  draw();
}

void ChartsWindow::draw() {
  QChart* chart = BuildChart(series_, kind());
  if (!failure_.isEmpty()) chart->setTitle(failure_);
  // setChart gives the new chart to the view but releases the previous one to the caller, so the
  // old chart is deleted here, once the view no longer uses it.
  QChart* old = view_->chart();
  view_->setChart(chart);
  delete old;
}

bool ChartsWindow::exportTo(const QString& path) {
  // The part after the last dot counts: "march.2026.SVG" gives "svg".
  const QString suffix = QFileInfo(path).suffix().toLower();
  const bool svg = suffix == QLatin1String("svg");
  if (!svg && suffix != QLatin1String("png")) {
    ShowMessage(this, QStringLiteral("A chart is exported as a PNG or SVG picture: choose a file "
                                     "name ending in .png or .svg."));
    return false;
  }
  // The picture is completed in memory, and the target file is touched only by the single write at
  // the end.
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const QSize size = view_->viewport()->size();
  if (svg) {
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(size);
    generator.setViewBox(QRect(QPoint(0, 0), size));
    generator.setTitle(view_->chart()->title());
    // The SVG is finished when its painter ends. The painter is declared after the generator, so
    // it is destroyed first, and both are gone before `bytes` is written out.
    QPainter painter(&generator);
    painter.setRenderHint(QPainter::Antialiasing);
    view_->render(&painter);
  } else {
    const qreal ratio = devicePixelRatioF();
    // At a ratio of 2 a view of 700 x 400 becomes an image of 1400 x 800; with the ratio set on
    // the image, the painter still works in the view's own units and fills it.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
      // The inner scope ends the painter before the image is saved.
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing);
      view_->render(&painter);
    }
    image.save(&buffer, "PNG");
  }
  try {
    WriteWholeFile(path.toStdString(), {reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        static_cast<size_t>(bytes.size())});
  } catch (const FileError&) {
    ShowMessage(this, FailureText(std::current_exception()));
    return false;
  }
  return true;
}

void ChartsWindow::exportChosen() {
  QFileDialog dialog(this, QStringLiteral("Export Chart"));
  dialog.setObjectName(QStringLiteral("exportDialog"));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({QString::fromLatin1(kPngFilter), QString::fromLatin1(kSvgFilter)});
  dialog.setDefaultSuffix(QStringLiteral("png"));
  // The suffix follows the filter: "march" typed under the SVG filter becomes "march.svg", while a
  // name typed with a suffix keeps it.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    dialog.setDefaultSuffix(filter == QLatin1String(kSvgFilter) ? QStringLiteral("svg")
                                                                : QStringLiteral("png"));
  });
  // The dialog opens in the document's own folder, but a document that was never saved has none to
  // offer.
  if (!document_.path().empty() && !document_.never_saved())
    dialog.setDirectory(QFileInfo(QString::fromStdString(document_.path())).absolutePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The result can be dropped, since exportTo has already shown any failure it returns false for.
  exportTo(dialog.selectedFiles().first());
}

}  // namespace dl
