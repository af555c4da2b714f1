// The Quick Start topic followed as a user follows it, from the first start: the setup wizard,
// then the two receipts typed through the receipt form (keys, Tab, clicks), until the tally shows
// the example's line, the preferences stop asking for the walk-through, and Pay Up settles it.
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include "app/payup_box.h"
#include "app/summary_view.h"
#include "dialogs/setup_wizard.h"
#include "entry/detail_form.h"
#include "ledger/household.h"
#include "ledger/records.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"

namespace dl::test {
namespace {

using QuickStartTest = AppTest;

// Every message box the walk-through meets is closed and kept: the walk-through meets none, and
// one that shows all the same must not hold the test in its modal loop.
std::shared_ptr<QStringList> CloseEveryMessageBox() {
  auto texts = std::make_shared<QStringList>();
  auto* timer = new QTimer;
  Watchers().append(timer);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [texts] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      *texts << box->text();
      box->reject();
    }
  });
  timer->start();
  return texts;
}

TEST_F(QuickStartTest, TheWalkThroughTypedThroughTheFormCompletesIt) {
  const ObjRef prefs = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  ASSERT_EQ(Preferences::QuickStartPending::Get(prefs), 1);
  const auto boxes = CloseEveryMessageBox();
  MainWindow& w = Start();
  w.resize(760, 560);

  // The first start: the household of the example, Ann and Bob, in the setup wizard.
  auto wizard = AnswerNextModal(
      [](QWidget* m) {
        auto* sheet = static_cast<SetupWizard*>(m);
        sheet->next();
        auto* name = sheet->findChild<QLineEdit*>("1050");
        for (const char* person : {"Ann", "Bob"}) {
          name->selectAll();
          QTest::keyClick(name, Qt::Key_Delete);
          QTest::keyClicks(name, person);
          QTest::mouseClick(sheet->findChild<QPushButton*>("1033"), Qt::LeftButton);
        }
        for (int page = 0; page < 8 && sheet->currentId() != sheet->pageIds().last(); ++page)
          sheet->next();
        sheet->accept();
      },
      [](QWidget* m) { return qobject_cast<SetupWizard*>(m) != nullptr; });
  w.RunStartUpSetup();
  ASSERT_TRUE(wizard->seen);

  DetailForm* form = w.form();
  const auto edit = [&](int id) -> QLineEdit* {
    QWidget* f = form->findChild<QWidget*>(QString::number(id));
    if (auto* combo = qobject_cast<QComboBox*>(f)) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(f);
  };
  const auto click_and_type = [&](int id, const QString& text) {
    Click(edit(id));
    edit(id)->selectAll();
    Type(text);
  };
  const auto tick_tax = [&] { Click(form->findChild<QWidget*>("1015")); };

  // 1. The first receipt, in the empty last row.
  SummaryView* summary = w.summary();
  const int last = summary->model()->rowCount() - 1;
  Click(summary->viewport(), summary->visualRect(summary->model()->index(last, 0)).center());
  click_and_type(1002, QDate::currentDate().toString("M/d/yyyy"));
  Key(Qt::Key_Tab);
  Type("Corner Shop");
  Key(Qt::Key_Tab);
  Type("93.97");
  Key(Qt::Key_Tab);
  Type("Ann");
  Key(Qt::Key_Tab);  // the item list
  Key(Qt::Key_Tab);  // Charge To stays Split Equally
  ASSERT_EQ(FocusId(), "1012");
  EXPECT_EQ(edit(1012)->text(), "Split Equally");
  Key(Qt::Key_Tab);
  // 2. Two items, the second taxed.
  Type("91.80");
  Key(Qt::Key_Return);  // the remainder in a second item
  ASSERT_EQ(form->currentItem(), 1);
  EXPECT_EQ(edit(1014)->text(), "$2.17");
  tick_tax();
  click_and_type(1016, "8.25");
  click_and_type(1014, "2.00");
  Key(Qt::Key_Tab);
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 1);

  // 3. A receipt for one person: the new one keeps the date and Ann as the payer.
  Click(form->nextButton());
  ASSERT_EQ(FocusId(), "1002");
  Key(Qt::Key_Tab);
  Type("Hardware Store");
  Key(Qt::Key_Tab);
  Type("107.17");
  Key(Qt::Key_Tab);
  EXPECT_EQ(edit(1008)->text(), "Ann");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  ASSERT_EQ(FocusId(), "1012");
  Type("Bob");
  Key(Qt::Key_Tab);
  tick_tax();
  click_and_type(1016, "8.25");
  click_and_type(1014, "99.00");
  Key(Qt::Key_Tab);

  // 4. The tally: the example's line, and the walk-through is done.
  EXPECT_EQ(w.payup_box()->currentText(), "Bob owes Ann $154.15");
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 0);
  EXPECT_EQ(*boxes, QStringList());

  const ObjRef receipts = D(doc_ref::kReceipts);
  ASSERT_EQ(ElementCount(receipts, ReceiptList::kElement), 2u);
  const ObjRef persons = D(doc_ref::kPersons);
  const ObjRef ann = RefList::Entry::Get(persons, 0), bob = RefList::Entry::Get(persons, 1);
  ASSERT_EQ(ReadText(ann), u"Ann");
  const ObjRef shop = ReceiptList::Entry::Get(receipts, 0);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(shop)), u"Corner Shop");
  EXPECT_EQ(Receipt::PaidBy::Get(shop), ann);
  EXPECT_EQ(Receipt::Total::Get(shop), 9397.0);
  ASSERT_EQ(ElementCount(shop, ReceiptItem::kSize), 2u);
  EXPECT_EQ(ReceiptItem::Amount::Get(shop, 0), 9180.0);
  EXPECT_FALSE(ReceiptItem::Flags::Get(shop, 0) & ReceiptItem::kTaxed);
  EXPECT_EQ(ReceiptItem::Amount::Get(shop, 1), 200.0);
  EXPECT_TRUE(ReceiptItem::Flags::Get(shop, 1) & ReceiptItem::kTaxed);
  EXPECT_DOUBLE_EQ(ReceiptItem::TaxRate::Get(shop, 1), 0.0825);
  for (uint32_t i : {0u, 1u})
    EXPECT_EQ(ReceiptItem::ChargeTo::Get(shop, i), D(doc_ref::kSplitEqually)) << i;
  const ObjRef store = ReceiptList::Entry::Get(receipts, 1);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(store)), u"Hardware Store");
  EXPECT_EQ(Receipt::PaidBy::Get(store), ann);
  EXPECT_EQ(Receipt::Total::Get(store), 10717.0);
  ASSERT_EQ(ElementCount(store, ReceiptItem::kSize), 1u);
  EXPECT_EQ(ReceiptItem::Amount::Get(store, 0), 9900.0);
  EXPECT_TRUE(ReceiptItem::Flags::Get(store, 0) & ReceiptItem::kTaxed);
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(store, 0), FindPersonChoice(bob, true));

  // 5. Settle up: the Pay Up button enters the receipt and the line goes away.
  auto* toolbar = w.findChild<QToolBar*>("59392");
  Click(toolbar->widgetForAction(w.action(cmd::kPayUp)));
  ASSERT_EQ(ElementCount(receipts, ReceiptList::kElement), 3u);
  const ObjRef paid = ReceiptList::Entry::Get(receipts, 2);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(paid)), u"PAY UP!");
  EXPECT_EQ(Receipt::PaidBy::Get(paid), bob);
  EXPECT_EQ(Receipt::Total::Get(paid), 15415.0);
  EXPECT_FALSE(w.payup_box()->canPayUp());

  // The next start opens no Quick Start topic: the preferences keep it done.
  Restart();
  EXPECT_EQ(Preferences::QuickStartPending::Get(prefs), 0);
}

}  // namespace
}  // namespace dl::test
