// Who Owns What as the user meets it: the owned items of every receipt, sorted by a click on a
// column title (kept in the document), opening an item's receipt, and Find above the dialog.
#include <QHeaderView>

#include "app/summary_view.h"
#include "ledger/list_state.h"
#include "ledger/receipt_find.h"
#include "store/handles.h"
#include "tests/dialogs/owners_fixture.h"

namespace dl {
namespace {

using test::ActivateMainWindow;
using test::OwnersTest;
using test::WaitFor;

void ClickTitle(OwnedItemsView& list, int column) {
  QHeaderView* h = list.header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                    QPoint(h->sectionViewportPosition(column) + 10, h->height() / 2));
}

void ClickRow(OwnedItemsView& list, int row) {
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                    list.visualRect(list.model()->index(row, 1)).center());
}

TEST_F(OwnersTest, ListsOwnedItemsSortsByATitleAndOpensTheReceiptOfOne) {
  MainWindow& w = StartHousehold();
  WithOwners(w, [&](WhoOwnsWhatDialog& d) {
    Screenshot(&d, "who_owns_what");
    OwnedItemsView& list = *d.list();
    QStringList titles;
    for (int c = 0; c < list.model()->columnCount(); ++c)
      titles << list.model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, (QStringList{"Description", "Amount", "Owned By", "Date"}));
    // By description at first; the shop's item is nobody's and not listed.
    EXPECT_EQ(Column(list, 0), (QStringList{"Lawn mower", "Sofa", "Toaster"}));
    EXPECT_EQ(Column(list, 1), (QStringList{"$162.00", "$400.00", "$100.00"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"Ann", "Ann", "Bob"}));
    EXPECT_EQ(list.firstSelectedRow(), 0);

    ClickRow(list, 2);  // the toaster stays selected through the sort
    ClickTitle(list, 1);
    EXPECT_EQ(Column(list, 0), (QStringList{"Toaster", "Lawn mower", "Sofa"}));
    EXPECT_EQ(list.firstSelectedRow(), 0);
    EXPECT_EQ(ColumnWidths::SortColumn::Get(D(doc_ref::kWhoOwnsWidths)), owned_column::kAmount);

    QTest::mouseClick(d.findChild<QPushButton*>("1059"), Qt::LeftButton);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), WhoOwnsWhatDialog::kOpenedReceipt);
  });
  // The toaster's receipt is open with the toaster, its second item, selected.
  const ObjRef context = D(doc_ref::kEditContext);
  EXPECT_EQ(w.summary()->firstSelectedRow(), 1);
  EXPECT_EQ(SelectedRows(context, Rows()), (std::vector<uint32_t>{1}));
  EXPECT_EQ(SelectedRows(EditContext::ItemSelection::Get(context), 2), (std::vector<uint32_t>{1}));
  EXPECT_EQ(EditContext::FocusWindow::Get(context), EditContext::kFocusFormField);
  EXPECT_EQ(EditContext::FocusField::Get(context), find_field::kDate);
  EXPECT_EQ(w.findChild<ListView*>("1010")->firstSelectedRow(), 1) << "the form's item list";

  // The next opening sorts by the column chosen last; a double click opens as the button does.
  WithOwners(w, [&](WhoOwnsWhatDialog& d) {
    OwnedItemsView& list = *d.list();
    EXPECT_EQ(Column(list, 0), (QStringList{"Toaster", "Lawn mower", "Sofa"}));
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {},
                       list.visualRect(list.model()->index(2, 1)).center());
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_EQ(w.summary()->firstSelectedRow(), 2);
}

TEST_F(OwnersTest, WithNothingOwnedTheListIsEmptyAndOpenReceiptDoesNothing) {
  MainWindow& w = Start(ImportLedger("plain.DL", test::kHouseholdJson));
  WithOwners(w, [&](WhoOwnsWhatDialog& d) {
    EXPECT_EQ(d.list()->model()->rowCount(), 0);
    QTest::mouseClick(d.findChild<QPushButton*>("1059"), Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(d.find(u"Shop", FindOptions{}));
  });
}

TEST_F(OwnersTest, FindAboveTheDialogSearchesItsListThenTheReceiptsOnceItCloses) {
  MainWindow& w = StartHousehold();
  WithOwners(w, [&](WhoOwnsWhatDialog& d) {
    QTest::mouseClick(d.findChild<QPushButton*>("57636"), Qt::LeftButton);
    FindDialog* find = w.findDialog();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(find));
    EXPECT_EQ(find->windowHandle()->transientParent(), d.windowHandle());

    // The amount searched is the one before tax: 150.00, not the 162.00 shown.
    TypeFindText(*find, "150");
    PressFindNext(*find);
    OwnedItemsView& list = *d.list();
    EXPECT_EQ(list.firstSelectedRow(), 0);
    const ListView::MatchHighlight h = list.matchHighlight();
    EXPECT_EQ(std::vector<int>({h.row, h.column, h.start, h.end}),
              (std::vector<int>{0, owned_column::kAmount, 1, 4}));
    EXPECT_FALSE(find->notFoundShown());

    TypeFindText(*find, "ann");
    PressFindNext(*find);
    // F3 inside the dialog repeats the search as the Find Next command does.
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &d; }));
    QTest::keyClick(&list, Qt::Key_F3);
    EXPECT_EQ(list.firstSelectedRow(), 1) << "the second of Ann's things";
    EXPECT_EQ(list.matchHighlight().column, owned_column::kOwnedBy);

    TypeFindText(*find, "162");
    PressFindNext(*find);
    EXPECT_TRUE(find->notFoundShown());
    Screenshot(&d, "who_owns_what_found");
    Screenshot(find, "find_not_found");
  });
  FindDialog* find = w.findDialog();
  ASSERT_NE(find, nullptr);
  EXPECT_EQ(find->windowHandle()->transientParent(), w.windowHandle());
  // With the dialog gone, F3 searches the receipts.
  TypeFindText(*find, "Corner");
  ActivateMainWindow(w);
  QTest::keyClick(&w, Qt::Key_F3);
  EXPECT_FALSE(find->notFoundShown());
  EXPECT_EQ(w.summary()->firstSelectedRow(), 0);
  EXPECT_EQ(EditContext::FocusField::Get(D(doc_ref::kEditContext)), find_field::kPaidTo);
}

}  // namespace
}  // namespace dl
