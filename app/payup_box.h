// The pay-up box: the drop-down list in the main toolbar with one row per pay-up line of the
// display balance sheet ("Bob owes Ann $15.00"). Its rows carry no text of their own: each is
// read from the sheet when it is shown. Choosing a row stores that line as the selected one
// (the line Pay Up settles). The box registers as a live window for the display sheet, whose
// settle-up ends that registration: the box then refills itself on the next turn of the event
// loop (after the engine has finished with the registration). The drop-down list is built and
// styled at the first popup.
#ifndef DIVVYLOOM_APP_PAYUP_BOX_H_
#define DIVVYLOOM_APP_PAYUP_BOX_H_

#include <QComboBox>
#include <cstdint>

#include "app/counted_rows_model.h"
#include "app/queued_call.h"
#include "ledger/live_windows.h"
#include "store/format.h"

namespace dl {

class Document;

class PayUpLinesModel : public CountedRowsModel {
 public:
  explicit PayUpLinesModel(QObject* parent) : CountedRowsModel(parent) {}
  void setSheet(ObjRef sheet) { sheet_ = sheet; }
  ObjRef sheet() const { return sheet_; }
  // Makes the rows those of the sheet; every row's text is read again.
  void sync();
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  ObjRef sheet_ = ObjRef{};
};

class PayUpBox : public QComboBox, public LiveWindow {
  Q_OBJECT

 public:
  static constexpr int kControlId = 32781;
  static constexpr int kRowHeight = 14;

  explicit PayUpBox(Document& document, QWidget* parent = nullptr);

  // Makes the rows match the display sheet of the open document, enabled when there is a line,
  // with the stored selected line current, unless they already do (the box is registered for
  // the sheet).
  void reload();
  // Pay Up's enabling: some line is shown.
  bool canPayUp() const { return count() > 0; }
  // Opens the list, set up at the first popup.
  void showPopup() override;

 private:
  ObjRef sheet() const;
  void chosen(int row);
  void LiveObjectChanged(ObjRef object, uint32_t context) override;
  void changeEvent(QEvent* event) override;
  // The extended keyboard interface: Down opens the list, and the wheel does not change the
  // chosen line while the list is closed.
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

  Document& document_;
  PayUpLinesModel* model_;
  bool popup_prepared_ = false;
  QueuedCall reload_{this, [this] { reload(); }};
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_PAYUP_BOX_H_
