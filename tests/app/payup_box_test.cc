// The pay-up box in the toolbar: its rows are the display sheet's pay-up lines, read when shown;
// choosing a row stores the line Pay Up will settle; it refills whenever the balances move.
#include "app/payup_box.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QStyle>
#include <QTest>
#include <cstdlib>

#include "ledger/payup.h"
#include "tests/app/household.h"

namespace dl {
namespace {

class PayUpBoxTest : public test::WindowHousehold {
 protected:
  void SetUp() override {
    WindowHousehold::SetUp();
    box_ = std::make_unique<PayUpBox>(doc_);
    box_->resize(260, 24);
    box_->show();
    box_->reload();
  }
  void TearDown() override {
    box_.reset();
    WindowHousehold::TearDown();
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < box_->count(); ++i) rows << box_->itemText(i);
    return rows;
  }
  ObjRef Sheet() const { return D(doc_ref::kDisplayBalances); }

  std::unique_ptr<PayUpBox> box_;
};

TEST_F(PayUpBoxTest, NobodyOwingAnybodyIsADisabledEmptyBox) {
  EXPECT_EQ(box_->count(), 0);
  EXPECT_FALSE(box_->isEnabled());
  EXPECT_FALSE(box_->canPayUp());
  EXPECT_EQ(box_->objectName(), "32781");
  EXPECT_EQ(box_->toolTip(), "Pay up amount");
}

TEST_F(PayUpBoxTest, ShowsTheLinesAndStoresTheChosenOne) {
  const ObjRef ann = Person(u"Ann"), bob = Person(u"Bob"), cal = Person(u"Cal");
  // Ann +20, Bob -5, Cal -15: Ann paid 20 for Bob (5) and Cal (15).
  Receipt(ann, u"Shop", 1, {{500, Choice(bob)}, {1500, Choice(cal)}});
  Finish();
  QApplication::processEvents();
  EXPECT_EQ(Rows(), QStringList({"Cal owes Ann $15.00", "Bob owes Ann $5.00"}));
  EXPECT_TRUE(box_->isEnabled());
  EXPECT_EQ(box_->currentIndex(), 0);

  box_->setFocus();
  QTest::keyClick(box_.get(), Qt::Key_Down);  // opens the list rather than choosing a line
  EXPECT_EQ(box_->currentIndex(), 0);
  QAbstractItemView* list = box_->view();
  ASSERT_TRUE(list->isVisible());
  // A list below the box (not the style's menu over it), with rows of the box's height.
  EXPECT_GE(list->window()->geometry().top(), box_->mapToGlobal(QPoint(0, box_->height())).y() - 1);
  EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).height(), PayUpBox::kRowHeight);
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(box_->currentIndex(), 1);
  EXPECT_EQ(BalanceSheet::Selected::Get(Sheet()), bob);
  EXPECT_EQ(SelectedPayUpRow(Sheet()), 1);
  if (const char* dir = std::getenv("DL_SCREENSHOT_DIR")) {
    box_->showPopup();
    box_->view()->window()->grab().save(QString::fromUtf8(dir) + "/payup-popup.png");
    box_->hidePopup();
    box_->grab().save(QString::fromUtf8(dir) + "/payup.png");
  }
}

TEST_F(PayUpBoxTest, ManyLinesShowInAListOfAtMost200Pixels) {
  const ObjRef ann = Person(u"Ann");
  std::vector<Item> items;
  for (char16_t c = u'B'; c < u'B' + 20; ++c)
    items.push_back({100, Choice(Person(std::u16string{c, u'x'}))});
  Receipt(ann, u"Shop", 1, items);
  Finish();
  QApplication::processEvents();
  ASSERT_EQ(box_->count(), 20);
  box_->showPopup();
  QAbstractItemView* list = box_->view();
  ASSERT_TRUE(list->isVisible());
  EXPECT_EQ(list->sizeHintForRow(0), PayUpBox::kRowHeight);
  // The style's menu would show all 20 rows.
  EXPECT_LE(list->window()->height(),
            200 + 2 * list->window()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
  box_->hidePopup();
}

TEST_F(PayUpBoxTest, RowsFollowTheOpenReceiptWhileItIsTyped) {
  const ObjRef ann = Person(u"Ann");
  Person(u"Bob");
  const ObjRef r = Receipt(ann, u"Shop", 1, {{3000}});
  Finish();
  QApplication::processEvents();
  ASSERT_EQ(Rows(), QStringList({"Bob owes Ann $15.00"}));
  // The form changes the open receipt's amount and refreshes the display sheet.
  SetOpenReceipt(D(doc_ref::kBalances), r);
  ReceiptItem::Amount::Set(r, 0, 5000);
  RefreshDisplay(D(doc_ref::kBalances), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(Rows(), QStringList({"Bob owes Ann $25.00"}));
  ReceiptItem::Amount::Set(r, 0, 0);
  RefreshDisplay(D(doc_ref::kBalances), nullptr);
  QApplication::processEvents();
  EXPECT_EQ(box_->count(), 0);
  EXPECT_FALSE(box_->isEnabled());
}

}  // namespace
}  // namespace dl
