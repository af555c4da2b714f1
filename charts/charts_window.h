// The modeless Charts window: a kind box (Balances over time, Spending per month, Who paid how
// much), the chart of the open document's series (ledger/chart_series.h, drawn by chart_build.h),
// and Export..., which writes the chart as a PNG or SVG picture.
//
// It keeps no data: the series are read from the document whenever it draws. While it is up it
// stays registered for the document's display balance sheet, whose registration ends at every
// settle-up (any change to receipts, persons or categories), at undo, redo and rollback, and when
// the document closes; it then reads and draws afresh once the changes have paused for
// kRedrawDelayMs, so typing in the receipt form is not held up by redrawing a large household.
#ifndef DIVVYLOOM_CHARTS_CHARTS_WINDOW_H_
#define DIVVYLOOM_CHARTS_CHARTS_WINDOW_H_

#include <QDialog>
#include <QString>
#include <QTimer>

#include "charts/chart_build.h"
#include "ledger/chart_series.h"
#include "ledger/live_windows.h"

class QChartView;
class QComboBox;
class QPushButton;

namespace dl {

class Document;

class ChartsWindow : public QDialog, public LiveWindow {
  Q_OBJECT

 public:
  static constexpr int kRedrawDelayMs = 150;

  ChartsWindow(Document& document, QWidget* parent);

  ChartKind kind() const;
  QComboBox* kindBox() const { return kind_box_; }
  QChartView* view() const { return view_; }
  // The series last read from the document.
  const ChartSeries& series() const { return series_; }

  // Reads the series from the document and draws them.
  void reload();
  // Writes the chart shown into `path`: SVG when its suffix is .svg, PNG when .png (any case). A
  // failure, or another suffix, is reported in a message box; false then.
  bool exportTo(const QString& path);

 private:
  void LiveObjectChanged(ObjRef object, uint32_t context) override;
  void draw();
  // Export...: the file dialog (it asks before replacing a file), then exportTo.
  void exportChosen();

  Document& document_;
  QComboBox* kind_box_;
  QChartView* view_;
  QPushButton* export_;
  ChartSeries series_;
  QString failure_;  // why the series could not be read, when they could not
  QTimer redraw_;
};

}  // namespace dl

#endif  // DIVVYLOOM_CHARTS_CHARTS_WINDOW_H_
