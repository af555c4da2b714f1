/*
 * Brings the row count to a new value, announcing just the difference: 3 to 5 inserts rows 3 and
 * 4.
 */
#include "app/counted_rows_model.h"

namespace dl {

void CountedRowsModel::setRows(int n) {
  if (n > rows_) {
    beginInsertRows(QModelIndex(), rows_, n - 1);
    rows_ = n;
    endInsertRows();
  } else if (n < rows_) {
    beginRemoveRows(QModelIndex(), n, rows_ - 1);
    rows_ = n;
    endRemoveRows();
  }
}

}  // namespace dl
