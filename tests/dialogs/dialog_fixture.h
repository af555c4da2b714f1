// The dialog tests: a household document (tests/app/household.h), the dialogs shown as the user
// meets them, and helpers that click and type into the in-place editing lists.
#ifndef DIVVYLOOM_TESTS_DIALOGS_DIALOG_FIXTURE_H_
#define DIVVYLOOM_TESTS_DIALOGS_DIALOG_FIXTURE_H_

#include <QTest>
#include <cstdlib>

#include "dialogs/edit_list.h"
#include "ledger/payup.h"
#include "tests/app/app_fixture.h"
#include "tests/app/household.h"

namespace dl::test {

// The centre of a cell (column 0: right of the check-mark area).
inline QPoint CellPoint(EditList* list, int row, int column) {
  QRect r = list->visualRect(list->rows()->index(row, column));
  if (column == 0) r.setLeft(r.left() + EditList::kCheckWidth);
  return r.center();
}
inline void ClickCell(EditList* list, int row, int column) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellPoint(list, row, column));
}
inline void ClickCheck(EditList* list, int row) {
  const QRect r = list->visualRect(list->rows()->index(row, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
}
// Replaces the open editor's text with `text` as typed.
inline void Type(EditList* list, const QString& text) {
  list->editor()->selectAll();
  QTest::keyClick(list->editor(), Qt::Key_Delete);
  QTest::keyClicks(list->editor(), text);
}
inline void Key(EditList* list, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
  QTest::keyClick(list->editor(), key, mods);
}

// Saves a picture of `w` as NAME.png into $DL_SCREENSHOT_DIR when it is set.
inline void Screenshot(QWidget* w, const char* name) {
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
    w->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}

class DialogTest : public WindowHousehold {
 protected:
  void TearDown() override {
    StopWatchers();
    WindowHousehold::TearDown();
  }

  std::vector<std::string> PayUpTexts() const {
    std::vector<std::string> texts;
    for (const PayUpLine& l : PayUpLines(D(doc_ref::kDisplayBalances)))
      texts.push_back(PayUpLineText(l));
    return texts;
  }
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_DIALOGS_DIALOG_FIXTURE_H_
