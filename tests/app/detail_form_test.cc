// The receipt form as the user meets it: keys typed into the real widgets, then what the form
// shows and what the document holds.
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>

#include <QAbstractItemView>
#include <QLabel>
#include <QStatusBar>
#include <QWizard>
#include "app/payup_box.h"
#include "app/summary_view.h"
#include "entry/detail_form.h"
#include "entry/item_list_view.h"
#include "entry/type_ahead_combo.h"
#include "ledger/actions.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "resources/commands.h"
#include "tests/app/app_fixture.h"
#include "values/entry_errors.h"

namespace dl::test {
namespace {

class DetailFormTest : public AppTest {
 protected:
  MainWindow& StartHousehold() {
    MainWindow& w = Start(ImportLedger("house.DL", kHouseholdJson));
    w.resize(760, 520);
    w.splitter()->setSizes({200, 300});
    QTest::qWait(10);
    return w;
  }
  DetailForm* Form() { return window_->form(); }
  QLineEdit* Edit(int id) {
    QWidget* w = Form()->findChild<QWidget*>(QString::number(id));
    if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(w);
  }
  QString Shown(int id) { return Edit(id)->text(); }
  ObjRef Receipt() { return Form()->receipt(); }
  // A message box had the activation: the window gets it back.
  void Settle() { EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get())); }
  void Shot(const char* name) {
    if (const char* dir = std::getenv("DL_SCREENSHOTS"))
      window_->grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }
};

QColor TextColour(QLineEdit* e) {
  return e->palette().color(QPalette::Active, QPalette::Text);
}

TEST_F(DetailFormTest, AReceiptTypedFieldByFieldWithTab) {
  MainWindow& w = StartHousehold();
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));  // the entry row, focus in Date
  ASSERT_EQ(FocusId(), "1002");
  EXPECT_EQ(TextColour(Edit(1006)), QColor(0, 0, 255));  // a new receipt is all guesses
  EXPECT_EQ(Shown(1004), "");                            // paid to nobody yet
  const ObjRef r = Receipt();
  const QString before = w.payup_box()->currentText();

  Type("3/9/2026");
  Key(Qt::Key_Tab);
  EXPECT_EQ(FocusId(), "1004");
  Type("Bak");  // completed from the remembered names
  EXPECT_EQ(Shown(1004), "Bakery");
  EXPECT_EQ(Edit(1004)->cursorPosition(), 3);
  Key(Qt::Key_Tab);
  Type("4");  // the balances follow each keystroke
  EXPECT_EQ(Receipt::Total::Get(r), 400.0);
  const QString after_one = w.payup_box()->currentText();
  EXPECT_NE(after_one, before);
  Type("5");
  EXPECT_EQ(Receipt::Total::Get(r), 4500.0);
  EXPECT_NE(w.payup_box()->currentText(), after_one);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Shown(1006), "$45.00");  // formatted on leaving
  EXPECT_EQ(TextColour(Edit(1006)), QApplication::palette().color(QPalette::Text));
  EXPECT_EQ(FocusId(), "1008");
  Type("b");
  EXPECT_EQ(Shown(1008), "Bob");
  Key(Qt::Key_Tab);

  EXPECT_EQ(Receipt::Date::Get(r).value() >> 16, (2026u << 4) | 3u);
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(r)), u"Bakery");
  EXPECT_EQ(ReadText(Receipt::PaidBy::Get(r)), u"Bob");
  EXPECT_EQ(Receipt::Confirmed::Get(r) & 0x0F, 0x0F);
  const int row = ReceiptIndex(StoreIdOf(w.document().main()), r);
  EXPECT_EQ(w.summary()->model()->index(row, 2).data().toString(), "$45.00") << row;
  EXPECT_EQ(EditContext::PendingMessage::Get(D(doc_ref::kEditContext)), 0);
}

TEST_F(DetailFormTest, TheTabOrderFollowsTheForm) {
  StartHousehold();
  window_->summary()->openRow(0, 1, 0);
  QStringList order;
  for (int i = 0; i < 12; ++i) {
    order << FocusId();
    Key(Qt::Key_Tab);
  }
  EXPECT_EQ(order, (QStringList{"1002", "1004", "1006", "1008", "1010", "1012", "1014", "1015",
                                "1016", "1018", "1020", "1021"}));
}

TEST_F(DetailFormTest, DateArrowsSelectItsPartsAndEndTheTypingStep) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  ASSERT_EQ(Shown(1002), "3/5/2026");
  Key(Qt::Key_Right);
  EXPECT_EQ(Edit(1002)->selectedText(), "5");
  Type("7");
  EXPECT_EQ(Receipt::Date::Get(Receipt()).value() >> 11, (2026u << 9) | (3u << 5) | 7u);
  Key(Qt::Key_Right);
  EXPECT_EQ(Edit(1002)->selectedText(), "2026");
  Type("2025");
  Key(Qt::Key_Z, Qt::ControlModifier);  // the year alone: the move ended the step
  EXPECT_EQ(Shown(1002), "3/7/2026");
  EXPECT_EQ(Edit(1002)->selectedText(), "2026");  // as the move left it
  (void)w;
}

TEST_F(DetailFormTest, SwitchingToAnotherWindowAndBackReportsNothing) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Type("abc");  // pending, but the field is not being left
  QWidget other;
  other.setObjectName("otherApplication");
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  w.activateWindow();
  Settle();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no message
  EXPECT_EQ(FocusId(), "1006");
  EXPECT_EQ(Shown(1006), "abc");
  EXPECT_EQ(EditContext::FocusField::Get(D(doc_ref::kEditContext)), form_field::kTotal);
}

TEST_F(DetailFormTest, ABadAmountIsRefusedOnLeavingAndHoldsTheFocus) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);  // Total, all of it selected
  Type("abc");
  EXPECT_EQ(Receipt::Total::Get(Receipt()), 3000.0);  // nothing written

  auto seen = PressOnNextBox(QMessageBox::Ok);
  Key(Qt::Key_Tab);
  EXPECT_TRUE(seen->seen);
  Settle();
  EXPECT_EQ(seen->text, QString::fromUtf8(EntryErrorMessage(EntryError::kBadAmount)));
  EXPECT_EQ(FocusId(), "1006");

  // A click elsewhere asks too, and has no effect.
  seen = PressOnNextBox(QMessageBox::Ok);
  Click(Edit(1018));
  EXPECT_TRUE(seen->seen);
  Settle();
  EXPECT_EQ(FocusId(), "1006");
  // A click on the item list does nothing at all while the code is pending.
  Click(Form()->itemList()->viewport(), QPoint(20, 8));
  EXPECT_EQ(FocusId(), "1006");
  // Next commits first: it refuses too.
  seen = PressOnNextBox(QMessageBox::Ok);
  Form()->nextButton()->click();
  EXPECT_TRUE(seen->seen);
  Settle();
  EXPECT_EQ(Receipt(), w.form()->receipt());

  Edit(1006)->selectAll();
  Type("12");
  Key(Qt::Key_Tab);
  EXPECT_EQ(FocusId(), "1008");
  EXPECT_EQ(Receipt::Total::Get(Receipt()), 1200.0);
}

TEST_F(DetailFormTest, UndoRestoresTheTypedTextAndCaretAndAgainRedoes) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Key(Qt::Key_End);
  Type("5");  // "$30.005": the typing is kept as it is, the value not written
  Key(Qt::Key_Backspace);
  Key(Qt::Key_Backspace);
  Type("9");  // "$30.09"
  EXPECT_EQ(Receipt::Total::Get(Receipt()), 3009.0);
  EXPECT_EQ(ActionLabel(w.document().main()), action::kTyping);

  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Receipt::Total::Get(Receipt()), 3000.0);
  EXPECT_EQ(FocusId(), "1006");
  EXPECT_EQ(Shown(1006), "$30.00");
  EXPECT_EQ(Edit(1006)->cursorPosition(), 6);  // where the typing began

  Key(Qt::Key_Z, Qt::ControlModifier);  // redo
  EXPECT_EQ(Receipt::Total::Get(Receipt()), 3009.0);
  EXPECT_EQ(Shown(1006), "$30.09");
  EXPECT_EQ(Edit(1006)->cursorPosition(), 6);
  EXPECT_EQ(FocusId(), "1006");
}

TEST_F(DetailFormTest, ArrowKeysBeginANewTypingStep) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 9; ++i) Key(Qt::Key_Tab);  // Description
  ASSERT_EQ(FocusId(), "1018");
  Type("abc");
  Key(Qt::Key_Left);
  Type("d");
  Key(Qt::Key_Z, Qt::ControlModifier);  // only the "d"
  EXPECT_EQ(Shown(1018), "abc");
  EXPECT_EQ(Edit(1018)->cursorPosition(), 2);
}

TEST_F(DetailFormTest, AnItemizedReceiptWithATaxedItemNextItemAndNextReceipt) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  const ObjRef r = Receipt();
  EXPECT_EQ(Form()->nextButton()->text(), "Next Receipt");
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Tab);  // Amount
  ASSERT_EQ(FocusId(), "1014");
  Type("10");
  // The rest of the total became the remainder item.
  ASSERT_EQ(ElementCount(r, ReceiptItem::kSize), 2u);
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 1), 2000.0);
  EXPECT_EQ(Form()->nextButton()->text(), "Next Item");
  EXPECT_EQ(Form()->nextButton()->objectName(), "1022");
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);  // the rate
  Type("10");
  Key(Qt::Key_Backtab);
  ASSERT_EQ(FocusId(), "1015");
  auto* tax = Form()->findChild<QCheckBox*>("1015");
  const auto caption = [&] { return tax->palette().color(QPalette::Active, QPalette::WindowText); };
  EXPECT_EQ(caption(), QColor(0, 0, 255));  // not clicked yet: the template's guess
  Key(Qt::Key_Space);                       // Tax
  EXPECT_EQ(caption(), QApplication::palette().color(QPalette::WindowText));
  EXPECT_TRUE(ReceiptItem::Flags::Get(r, 0) & ReceiptItem::kTaxed);
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 1), 1900.0);  // $10 + 10 % tax charged
  EXPECT_EQ(ActionLabel(w.document().main()), action::kCheckTax);
  Shot("itemized");

  Key(Qt::Key_Return);  // Next Item
  EXPECT_EQ(Form()->currentItem(), 1);
  EXPECT_EQ(FocusId(), "1012");
  EXPECT_EQ(Form()->nextButton()->text(), "Next Receipt");
  Key(Qt::Key_Return);  // Next Receipt: the next one opens, the focus in the summary
  EXPECT_EQ(ReceiptIndex(StoreIdOf(w.document().main()), Receipt()), 1);
  EXPECT_TRUE(w.summary()->hasFocus());
}

TEST_F(DetailFormTest, NextReceiptOnTheLastAppendsOneUndoableReceipt) {
  MainWindow& w = StartHousehold();
  const uint32_t rows = Rows();
  w.summary()->openRow(static_cast<int>(rows) - 1, 1, 0);
  Form()->nextButton()->click();
  EXPECT_EQ(Rows(), rows + 1);
  EXPECT_EQ(FocusId(), "1002");
  EXPECT_EQ(Edit(1002)->selectedText(), Shown(1002).section('/', 0, 0));
  EXPECT_EQ(ActionLabel(w.document().main()), action::kNewReceipt);
  Key(Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Rows(), rows);
}

TEST_F(DetailFormTest, EnterInTheSummaryRunsNextReceipt) {
  MainWindow& w = StartHousehold();
  const uint32_t rows = Rows();
  w.summary()->openRow(0, 2, 0);
  ASSERT_TRUE(w.summary()->hasFocus());
  Key(Qt::Key_Return);  // an earlier receipt: the next one, the focus staying in the list
  EXPECT_EQ(ReceiptIndex(StoreIdOf(w.document().main()), Receipt()), 1);
  EXPECT_TRUE(w.summary()->hasFocus());
  EXPECT_EQ(Rows(), rows);

  w.summary()->openRow(static_cast<int>(rows) - 1, 2, 0);
  Key(Qt::Key_Enter, Qt::KeypadModifier);  // the last: a new receipt, typed from its Date
  EXPECT_EQ(Rows(), rows + 1);
  EXPECT_EQ(FocusId(), "1002");
  EXPECT_EQ(Edit(1002)->selectedText(), Shown(1002).section('/', 0, 0));
  EXPECT_EQ(ActionLabel(w.document().main()), action::kNewReceipt);
}

TEST_F(DetailFormTest, TypeAheadCompletesRestrictedNamesAndRefusesOthers) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);  // Paid By
  Type("a");
  EXPECT_EQ(Shown(1008), "Ann");  // completed, the caret after what was typed
  EXPECT_EQ(Edit(1008)->cursorPosition(), 1);
  EXPECT_EQ(ReadText(Receipt::PaidBy::Get(Receipt())), u"Ann");
  Edit(1008)->selectAll();
  Type("ann");  // the whole name typed in another case is not a listed name
  EXPECT_EQ(Shown(1008), "ann");
  auto seen = PressOnNextBox(QMessageBox::Ok);
  Key(Qt::Key_Tab);
  Settle();
  EXPECT_EQ(seen->text, QString::fromUtf8(EntryErrorMessage(EntryError::kPersonUnknown)));
  EXPECT_EQ(FocusId(), "1008");
  // Paid To takes any name. An edit that is not type-ahead (Delete here) cuts what the
  // type-ahead remembers of the typing where the text changed.
  Edit(1008)->selectAll();
  Type("Bob");
  Key(Qt::Key_Backtab);
  Key(Qt::Key_Backtab);
  ASSERT_EQ(FocusId(), "1004");
  Edit(1004)->selectAll();
  Type("c");
  EXPECT_EQ(Shown(1004), "Cinema");
  Key(Qt::Key_Home);
  Key(Qt::Key_Delete);
  Key(Qt::Key_End);
  Type("x");
  EXPECT_EQ(Shown(1004), "inemax");
  EXPECT_EQ(ReadText(Receipt::PaidTo::Get(Receipt())), u"inemax");
}

TEST_F(DetailFormTest, APaidToTypedAgainFillsInTheLastReceiptsValues) {
  MainWindow& w = StartHousehold();
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  Key(Qt::Key_Tab);
  Type("Power Company");
  EXPECT_EQ(Shown(1008), "Bob");  // who paid it last time, as a guess
  EXPECT_EQ(TextColour(Edit(1008)), QColor(0, 0, 255));
  Shot("filled");
}

TEST_F(DetailFormTest, DeleteWithoutASelectionIsATypingStepEvenAfterASave) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 9; ++i) Key(Qt::Key_Tab);  // Description
  Type("lamp");
  ASSERT_TRUE(w.Execute(cmd::kSave));
  ASSERT_FALSE(w.document().modified());
  Key(Qt::Key_Home);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(1018), "amp");
  EXPECT_EQ(ActionLabel(w.document().main()), action::kTyping);
  EXPECT_TRUE(w.document().modified());
  // With a selection it is the Delete action.
  Key(Qt::Key_End, Qt::ShiftModifier);
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(1018), "");
  EXPECT_EQ(ActionLabel(w.document().main()), action::kDelete);
  EXPECT_FALSE(ReceiptItem::Description::Get(Receipt(), 0));
}

TEST_F(DetailFormTest, CutCopyAndPasteFollowTheSelectionAndTheClipboard) {
  MainWindow& w = StartHousehold();
  QGuiApplication::clipboard()->clear();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 9; ++i) Key(Qt::Key_Tab);  // Description, empty
  ASSERT_EQ(FocusId(), "1018");
  const auto enabled = [&](uint32_t id) { return w.action(id)->isEnabled(); };
  const auto states = [&] {
    return QList<bool>{enabled(cmd::kCut), enabled(cmd::kCopy), enabled(cmd::kPaste)};
  };
  Type("lamp");  // no selection, nothing on the clipboard
  EXPECT_TRUE(WaitFor([&] { return states() == QList<bool>{false, false, false}; }));
  Key(Qt::Key_Home, Qt::ShiftModifier);
  EXPECT_TRUE(WaitFor([&] { return states() == QList<bool>{true, true, false}; }));
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(WaitFor([&] { return states() == QList<bool>{true, true, true}; }));
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Shown(1018), "");
  EXPECT_EQ(ActionLabel(w.document().main()), action::kCut);
  EXPECT_TRUE(WaitFor([&] { return states() == QList<bool>{false, false, true}; }));
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Shown(1018), "lamp");
  EXPECT_EQ(ActionLabel(w.document().main()), action::kPaste);
  EXPECT_EQ(ReadText(ReceiptItem::Description::Get(Receipt(), 0)), u"lamp");
  // Outside the form's fields nothing is pasted into.
  w.summary()->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(WaitFor([&] { return states() == QList<bool>{false, false, false}; }));
}

TEST_F(DetailFormTest, AFocusMoveThatAskedNobodyIsCheckedAfterwards) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  Key(Qt::Key_Tab);
  Key(Qt::Key_Tab);
  Type("abc");
  auto seen = PressOnNextBox(QMessageBox::Ok);
  Edit(1018)->setFocus(Qt::OtherFocusReason);  // as assistive technology moves it
  EXPECT_TRUE(WaitFor([&] { return seen->seen; }));
  Settle();
  EXPECT_TRUE(WaitFor([&] { return FocusId() == QString("1006"); })) << FocusId().toStdString();
  // The refused field is still the one the document names.
  EXPECT_EQ(EditContext::FocusField::Get(D(doc_ref::kEditContext)), form_field::kTotal);
  EXPECT_EQ(EditContext::PendingMessage::Get(D(doc_ref::kEditContext)),
            static_cast<uint8_t>(EntryError::kBadAmount));
}

TEST_F(DetailFormTest, DeletingItemsGivesTheirAmountsToTheRemainderAndUndoBringsThemBack) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  const ObjRef r = Receipt();
  for (int i = 0; i < 6; ++i) Key(Qt::Key_Tab);  // Amount
  Type("10");
  Key(Qt::Key_Return);  // Next Item: the remainder, $20.00
  ASSERT_EQ(Form()->currentItem(), 1);
  Key(Qt::Key_Tab);  // Amount of the remainder
  Edit(1014)->selectAll();
  Type("5");  // another remainder follows: 10 + 5 + 15
  ASSERT_EQ(ElementCount(r, ReceiptItem::kSize), 3u);

  ItemListView* list = Form()->itemList();
  Click(list->viewport(), list->visualRect(list->model()->index(0, 0)).center());
  ASSERT_EQ(FocusId(), "1010");
  ASSERT_TRUE(w.action(cmd::kDelete)->isEnabled());
  Key(Qt::Key_Delete);
  ASSERT_EQ(ElementCount(r, ReceiptItem::kSize), 2u);
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 1), 2500.0);
  EXPECT_EQ(Receipt::Total::Get(r), 3000.0);
  // The remainder alone selected: nothing to delete.
  Click(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
  EXPECT_FALSE(w.action(cmd::kDelete)->isEnabled());

  ASSERT_TRUE(w.Execute(cmd::kUndo));
  EXPECT_EQ(ElementCount(r, ReceiptItem::kSize), 3u);
  EXPECT_EQ(list->model()->rowCount(), 3);
  EXPECT_EQ(ReceiptItem::Amount::Get(r, 0), 1000.0);
}

TEST_F(DetailFormTest, PickingFromTheDropDownTypesTheName) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);  // Paid By
  auto* combo = Form()->findChild<QComboBox*>("1008");
  Key(Qt::Key_Down);  // the list opens
  EXPECT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
  QAbstractItemView* view = combo->view();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(combo->model()->index(0, 0)).center());
  EXPECT_TRUE(WaitFor([&] { return !view->isVisible(); }));
  EXPECT_EQ(Shown(1008), "Ann");
  EXPECT_EQ(ReadText(Receipt::PaidBy::Get(Receipt())), u"Ann");
  EXPECT_EQ(ActionLabel(w.document().main()), action::kTyping);
}

TEST_F(DetailFormTest, CustomInChargeToOpensTheCustomDialog) {
  StartHousehold();
  window_->summary()->openRow(0, 1, 0);
  for (int i = 0; i < 5; ++i) Key(Qt::Key_Tab);  // Charge To
  ASSERT_EQ(FocusId(), "1012");
  Edit(1012)->selectAll();
  Type("Custom...");
  auto seen = AnswerNextModal([](QWidget* w) {
    if (auto* accept = w->findChild<QPushButton*>("1"); accept && w->objectName() == "164")
      QTest::mouseClick(accept, Qt::LeftButton);
    else
      w->close();
  });
  Key(Qt::Key_Tab);
  Settle();
  EXPECT_TRUE(seen->seen);
  EXPECT_EQ(seen->title, "Custom");
  const ObjRef choice = ReceiptItem::ChargeTo::Get(Receipt(), 0);
  EXPECT_TRUE(ReadText(choice).empty()) << "a nameless custom choice: the payer at 100 %";
  EXPECT_EQ(ElementCount(ChargeChoice::Shares::Get(choice), ShareEntry::kSize), 1u);
  EXPECT_EQ(window_->action(cmd::kUndo)->text(), "&Undo Custom Charge To");
}

TEST_F(DetailFormTest, EnterInANameBoxClosesItsListAndPressesNext) {
  MainWindow& w = StartHousehold();
  w.summary()->openRow(0, 1, 0);
  for (int i = 0; i < 3; ++i) Key(Qt::Key_Tab);  // Paid By
  auto* combo = Form()->findChild<QComboBox*>("1008");
  Key(Qt::Key_Down);
  ASSERT_TRUE(WaitFor([&] { return combo->view()->isVisible(); }));
  QTest::keyClick(combo->view(), Qt::Key_Return);
  EXPECT_TRUE(WaitFor([&] { return !combo->view()->isVisible(); }));
  // Next Receipt on the first receipt: the second opens.
  EXPECT_TRUE(
      WaitFor([&] { return ReceiptIndex(StoreIdOf(w.document().main()), Receipt()) == 1; }));
}

TEST_F(DetailFormTest, ANewPaidToIsRememberedOnLeavingAndUndoTakesItOutOfTheList) {
  MainWindow& w = StartHousehold();
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  Key(Qt::Key_Tab);
  Type("Zoo");
  auto* paid_to = Form()->findChild<QComboBox*>("1004");
  const int names = paid_to->count();
  w.summary()->openRow(0, 1, 0);  // leaving the receipt remembers its name
  EXPECT_EQ(paid_to->count(), names + 1);
  EXPECT_EQ(paid_to->itemText(names), "Zoo");  // in its sorted place: last
  ASSERT_TRUE(w.Execute(cmd::kUndo));
  EXPECT_EQ(paid_to->count(), names);
}

// A name typed again in another case replaces the remembered one: the drop-down shows the new
// spelling, and picking it is the remembered name, so the last receipt's values come back.
TEST_F(DetailFormTest, ARenamedPaidToShowsInTheDropDownAndPickingItFillsIn) {
  MainWindow& w = StartHousehold();
  auto* paid_to = Form()->findChild<QComboBox*>("1004");
  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  const int names = paid_to->count();
  const int row = paid_to->findText("Power Company");
  ASSERT_GE(row, 0);
  Key(Qt::Key_Tab);
  Edit(1004)->setText("");
  Type("power company");
  ASSERT_EQ(Shown(1004), "power company");
  w.summary()->openRow(0, 1, 0);  // leaving the receipt records the name
  EXPECT_EQ(paid_to->count(), names);
  EXPECT_EQ(paid_to->itemText(row), "power company");

  ASSERT_TRUE(w.Execute(cmd::kNewReceipt));
  Key(Qt::Key_Tab);
  Key(Qt::Key_Down);
  ASSERT_TRUE(WaitFor([&] { return paid_to->view()->isVisible(); }));
  QAbstractItemView* view = paid_to->view();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                    view->visualRect(paid_to->model()->index(row, 0)).center());
  EXPECT_TRUE(WaitFor([&] { return !view->isVisible(); }));
  EXPECT_EQ(Shown(1004), "power company");
  EXPECT_EQ(Shown(1008), "Bob");  // who paid it last time, as a guess
}

TEST_F(DetailFormTest, ADocumentWithoutReceiptsShowsEveryFieldDisabled) {
  MainWindow& w = Start();
  w.resize(760, 520);
  QTest::qWait(10);
  Shot("empty");
  for (int id : {1002, 1004, 1006, 1008, 1012, 1014, 1015, 1016, 1018, 1020}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(Form()->findChild<QWidget*>(QString::number(id))->isEnabled());
  }
  EXPECT_EQ(Form()->nextButton()->text(), "Set Up...");
  EXPECT_EQ(Form()->nextButton()->objectName(), "1023");

  // Set Up... runs the wizard; once it is finished a first receipt opens, ready to type.
  auto seen = AnswerNextModal([](QWidget* wizard) {
    static_cast<QWizard*>(wizard)->next();
    auto* name = wizard->findChild<QLineEdit*>("1050");
    name->setText("Ann");
    QTest::mouseClick(wizard->findChild<QPushButton*>("1033"), Qt::LeftButton);
    static_cast<QDialog*>(wizard)->accept();
  });
  QTest::mouseClick(Form()->nextButton(), Qt::LeftButton);
  EXPECT_TRUE(seen->seen);
  Settle();
  EXPECT_EQ(Rows(), 1u);
  EXPECT_TRUE(Form()->findChild<QWidget*>("1002")->isEnabled());
  // Paid By shows what the new receipt holds (the wizard was not asked for a payer here).
  EXPECT_EQ(Shown(1008), QString::fromStdString(NameOf(Receipt::PaidBy::Get(Receipt()))));
  EXPECT_EQ(Form()->findChild<QComboBox*>("1008")->count(), 1);  // Ann, listed at once
  EXPECT_EQ(FocusId(), "1002");
}

TEST_F(DetailFormTest, ControlsCarryTheirPromptsTipsAndLabels) {
  StartHousehold();
  QWidget* rate = Form()->findChild<QWidget*>("1016");
  EXPECT_EQ(rate->statusTip(),
            "Change what rate Divvyloom puts here using the Edit > Settings command.");
  EXPECT_EQ(rate->toolTip(), "Tax rate");
  EXPECT_EQ(rate->accessibleName(), "Tax rate");
  EXPECT_EQ(Form()->findChild<QLabel*>("1005")->buddy(), Form()->findChild<QWidget*>("1006"));
  EXPECT_TRUE(Form()->findChild<QLabel*>("1005")->statusTip().isEmpty());

  // Hovering shows the prompt in the status bar; leaving for a label brings the idle text back.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(rate, &enter);
  EXPECT_EQ(window_->statusBar()->currentMessage(), rate->statusTip());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(rate, &leave);
  QApplication::sendEvent(Form()->findChild<QLabel*>("1005"), &enter);
  EXPECT_TRUE(window_->statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(window_->idle_label()->isVisible());
}

TEST_F(DetailFormTest, WideningMovesTheRightHandControlsAndNeverShrinksBelowTheTemplate) {
  MainWindow& w = StartHousehold();
  QWidget* paid_to = Form()->findChild<QWidget*>("1004");
  QWidget* total = Form()->findChild<QWidget*>("1006");
  const QSize design = Form()->sizeHint();
  Form()->resize(design);
  const QRect paid_to_at = paid_to->geometry(), total_at = total->geometry();
  Form()->resize(design.width() + 100, design.height());
  EXPECT_EQ(paid_to->width(), paid_to_at.width() + 100);
  EXPECT_EQ(total->x(), total_at.x() + 100);
  Form()->resize(design.width() - 50, design.height() - 20);
  EXPECT_EQ(paid_to->geometry(), paid_to_at);
  EXPECT_EQ(total->geometry(), total_at);
  (void)w;
}

TEST_F(DetailFormTest, ALargerFontGrowsTheDesignAndItsControls) {
  StartHousehold();
  QWidget* paid_to = Form()->findChild<QWidget*>("1004");
  const QSize design = Form()->sizeHint();
  Form()->resize(design);
  const int width = paid_to->width();
  QFont font = Form()->font();
  font.setPointSizeF(font.pointSizeF() * 2);
  Form()->setFont(font);
  EXPECT_GT(Form()->sizeHint().width(), design.width() * 3 / 2);
  EXPECT_GT(Form()->sizeHint().height(), design.height() * 3 / 2);
  Form()->resize(Form()->sizeHint());
  EXPECT_GT(paid_to->width(), width * 3 / 2);
}

}  // namespace
}  // namespace dl::test
