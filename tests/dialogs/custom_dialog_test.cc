// The Custom dialog as the receipt form runs it: the user types shares into the list, tries the
// Delete key, tabs between cells and accepts or cancels; then the item's choice and the balances.
#include "dialogs/custom_dialog.h"

#include <QPushButton>

#include "ledger/actions.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dl::test {
namespace {

class CustomDialogTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    ann_ = Person(u"Ann");
    bob_ = Person(u"Bob");
    cy_ = Person(u"Cy");
    receipt_ = Receipt(ann_, u"Grocer", 5, {{4000}});
    Finish();
  }
  // Runs the dialog on the receipt's item; `drive` is what the user does in it.
  bool Run(uint8_t field, std::function<void(QDialog*, EditList*)> drive) {
    AnswerNextModal([drive](QWidget* w) {
      auto* d = qobject_cast<QDialog*>(w);
      drive(d, d->findChild<EditList*>("1025"));
      if (d->isVisible()) d->reject();  // a failed step ends the dialog rather than the run
    });
    return RunCustomDialog(
        doc_.main(),
        [this](const std::function<void()>& f) {
          doc_.Dispatch(f);
          return true;
        },
        nullptr, receipt_, 0, field);
  }
  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, cy_ = ObjRef{}, receipt_ = ObjRef{};
};

TEST_F(CustomDialogTest, TypedSharesChargeTheItemAndNameTheAction) {
  const bool accepted = Run(12, [](QDialog* d, EditList* list) {
    ASSERT_EQ(list->rowCount(), 3);
    EXPECT_EQ(list->text(0, 1), "100.00%") << "the payer starts with the whole item";
    ClickCell(list, 1, 0);
    EXPECT_EQ(list->editingColumn(), -1) << "a name never opens the editor";
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->rowCount(), 3) << "the rows are the household's";
    ClickCell(list, 1, 1);
    ASSERT_EQ(list->editingColumn(), 1);
    Type(list, "25");
    Key(list, Qt::Key_Tab);
    EXPECT_EQ(list->text(1, 1), "25.00%");
    EXPECT_EQ(list->text(0, 2), "$30.00") << "the payer keeps the rest";
    EXPECT_EQ(list->editingColumn(), 2);
    Key(list, Qt::Key_Tab);
    Key(list, Qt::Key_Tab);
    Key(list, Qt::Key_Tab);  // past the last cell: stays
    EXPECT_EQ(list->editingRow(), 2);
    EXPECT_EQ(list->editingColumn(), 2);
    Screenshot(d, "custom");
    QTest::mouseClick(d->findChild<QPushButton*>("1"), Qt::LeftButton);
  });
  ASSERT_TRUE(accepted);
  const ObjRef choice = ReceiptItem::ChargeTo::Get(receipt_, 0);
  EXPECT_TRUE(ReadText(choice).empty()) << "a nameless custom choice";
  const ObjRef shares = ChargeChoice::Shares::Get(choice);
  ASSERT_EQ(ElementCount(shares, ShareEntry::kSize), 2u);
  EXPECT_EQ(ShareEntry::Person::Get(shares, 0), bob_);
  EXPECT_EQ(ShareEntry::Marks::Get(shares, 0), ShareEntry::kTypedPercentage);
  EXPECT_EQ(ShareEntry::Person::Get(shares, 1), ann_) << "the row last adjusted, last";
  EXPECT_DOUBLE_EQ(ShareEntry::Fraction::Get(shares, 1), 0.75);
  EXPECT_EQ(ActionLabel(doc_.main()), action::kCustomChargeTo);
  EXPECT_EQ(PayUpTexts(), std::vector<std::string>{"Bob owes Ann $10.00"});
}

TEST_F(CustomDialogTest, CancelLeavesTheItemAsItWas) {
  const ObjRef before = ReceiptItem::ChargeTo::Get(receipt_, 0);
  const bool accepted = Run(20, [](QDialog* d, EditList* list) {
    ClickCell(list, 2, 2);
    Type(list, "5");
    QTest::mouseClick(d->findChild<QPushButton*>("2"), Qt::LeftButton);
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(ReceiptItem::ChargeTo::Get(receipt_, 0), before);
  EXPECT_EQ(PayUpTexts(), (std::vector<std::string>{"Bob owes Ann $13.33", "Cy owes Ann $13.33"}));
}

}  // namespace
}  // namespace dl::test
