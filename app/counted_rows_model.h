// A table model over a stored list whose rows are counted in the store: it holds only the count,
// and reaching a new count inserts or removes rows at the end, so the views keep their place and
// no cell is read until it is shown.
#ifndef DIVVYLOOM_APP_COUNTED_ROWS_MODEL_H_
#define DIVVYLOOM_APP_COUNTED_ROWS_MODEL_H_

#include <QAbstractTableModel>

namespace dl {

class CountedRowsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : rows_;
  }

 protected:
  void setRows(int n);

 private:
  int rows_ = 0;
};

}  // namespace dl

#endif  // DIVVYLOOM_APP_COUNTED_ROWS_MODEL_H_
