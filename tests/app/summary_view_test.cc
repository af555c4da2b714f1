// The receipt summary as the user meets it: rows drawn from the document, keys and clicks that
// select and show receipts, sorting by a column title, deleting, and column widths that are saved
// with the document.
#include "app/summary_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "ledger/list_state.h"
#include "ledger/summary.h"
#include "tests/app/household.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

class SummaryViewTest : public test::WindowHousehold {
 protected:
  void SetUp() override {
    WindowHousehold::SetUp();
    ann_ = Person(u"Ann");
    bob_ = Person(u"Bob");
    cal_ = Person(u"Cal");
  }
  void TearDown() override {
    view_.reset();
    WindowHousehold::TearDown();
  }
  // Shows the summary, focused, in a window of the main window's size.
  SummaryView& Show() {
    view_ = std::make_unique<SummaryView>(doc_);
    view_->resize(551, 220);
    view_->reload();
    view_->show();
    QApplication::setActiveWindow(view_.get());
    view_->setFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    return *view_;
  }
  std::vector<uint32_t> Selected() const { return SelectedRows(D(doc_ref::kEditContext), Rows()); }
  QString Shown(int row, int column) const { return view_->displayedText(row, column); }
  void ClickTitle(int column) {
    QHeaderView* h = view_->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + 10, h->height() / 2));
  }
  void ClickRow(int row, Qt::KeyboardModifiers mods = {}) {
    const QRect r = view_->visualRect(view_->model()->index(row, 1));
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, mods, r.center());
  }
  // Ten receipts with a custom item, an itemized receipt and a long Paid To.
  void RealHousehold() {
    const ObjRef custom =
        ObjClone(MakeRef(kPreferencesStore, pref_ref::kChoicePrototype), D(kRootHandle));
    Receipt(ann_, u"Corner Shop", 1, {{3000}});
    Receipt(bob_, u"City Power & Light", 2, {{8450}});
    Receipt(cal_, u"Green Grocer", 3, {{1275, Choice(cal_)}});
    Receipt(ann_, u"Hardware Barn", 5, {{4999, custom}});
    Receipt(bob_, u"The Very Long Name Of A Wholesale Warehouse Club", 8, {{15620}});
    Receipt(cal_, u"Corner Shop", 9, {{640}, {1200, Choice(ann_)}});
    Receipt(ann_, u"Water Works", 12, {{3310}});
    Receipt(bob_, u"Pizza Palace", 15, {{2400}});
    Receipt(cal_, u"Bakery", 18, {{780, Choice(bob_)}});
    Receipt(ann_, u"Gas Station", 20, {{4500}});
    Finish();
  }
  void Screenshot(const char* name) {
    if (const char* dir = std::getenv("DL_SCREENSHOT_DIR"))
      view_->grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
  }

  ObjRef ann_ = ObjRef{}, bob_ = ObjRef{}, cal_ = ObjRef{};
  test::TempDir dir_;
  std::unique_ptr<SummaryView> view_;
};

TEST_F(SummaryViewTest, DrawsARealHousehold) {
  RealHousehold();
  SummaryView& v = Show();
  ASSERT_EQ(v.model()->rowCount(), 11);
  EXPECT_EQ(v.header()->sectionSize(1), 170);
  EXPECT_EQ(Shown(0, 1), "Corner Shop");
  EXPECT_EQ(Shown(0, 2), "$30.00");
  EXPECT_EQ(Shown(3, 4), "Custom...");
  EXPECT_EQ(Shown(5, 4), "Itemized");
  const QString long_name = Shown(4, 1);
  EXPECT_TRUE(long_name.startsWith("The Very Long") && long_name.endsWith("..."))
      << long_name.toStdString();
  EXPECT_LE(v.fontMetrics().horizontalAdvance(long_name) + ListView::kColumnAllowance, 170);

  // The entry row: window colour, its values in the default style; other rows alternate.
  EXPECT_EQ(v.rowBackground(10), v.palette().color(QPalette::Base));
  EXPECT_EQ(v.textColour(10, 2), list_colour::kDefaultStyle);
  EXPECT_EQ(v.textColour(1, 2), list_colour::kText);
  EXPECT_EQ(v.rowBackground(2), list_colour::kEvenRow);
  EXPECT_EQ(v.rowBackground(3), list_colour::kOddRow);
  // A selected row is highlighted in white while the list has the focus, grey without it.
  ClickRow(1);
  EXPECT_EQ(v.textColour(1, 2), list_colour::kHighlightedText);
  EXPECT_EQ(v.textColour(10, 2), list_colour::kDefaultStyle);
  Screenshot("summary");
  v.clearFocus();
  EXPECT_EQ(v.rowBackground(1), list_colour::kInactiveSelection);
  EXPECT_EQ(v.textColour(1, 2), list_colour::kText);
  Screenshot("summary-unfocused");
}

// A found text is highlighted inside its cell; a stored range beyond the text as drawn (here
// shortened) is clamped to it.
TEST_F(SummaryViewTest, MatchHighlightStaysInsideTheDrawnText) {
  RealHousehold();
  SummaryView& v = Show();
  const int shown = static_cast<int>(Shown(4, 1).size());
  struct Case {
    int start, end;
    std::pair<int, int> range;
  } const cases[] = {
      {4, 8, {4, 8}}, {20, 900, {20, shown}}, {700, 900, {shown, shown}}, {-5, 3, {0, 3}}};
  for (const Case& c : cases) {
    v.setMatchHighlight(4, 1, c.start, c.end);
    EXPECT_EQ(v.highlightedRange(4, 1), c.range) << c.start;
    EXPECT_EQ(v.highlightedRange(4, 2), std::make_pair(0, 0));
    v.grab();  // draws without reading past the text
  }
  v.setMatchHighlight(4, 1, 4, 8);
  Screenshot("summary-match");
  // A click clears it.
  ClickRow(2);
  EXPECT_EQ(v.highlightedRange(4, 1), std::make_pair(0, 0));
}

// The entry row has a line along its top edge, unless it is the only row.
TEST_F(SummaryViewTest, EntryRowLine) {
  AddReceipt(store());
  SummaryView& v = Show();
  const auto top_pixel = [&](int row) {
    const QRect r = v.visualRect(v.model()->index(row, 1));
    return v.viewport()->grab().toImage().pixelColor(r.left() + 30, r.top());
  };
  EXPECT_EQ(top_pixel(0), v.palette().color(QPalette::Base));
  AddReceipt(store());
  v.reload();
  EXPECT_EQ(top_pixel(1), list_colour::kText);
}

TEST_F(SummaryViewTest, KeysMoveTheSelectionAndShowTheReceipt) {
  RealHousehold();
  SummaryView& v = Show();
  QSignalSpy shown(&v, &SummaryView::receiptShown);
  ClickRow(2);
  EXPECT_EQ(Selected(), std::vector<uint32_t>{2});
  struct Step {
    Qt::Key key;
    uint32_t row;
  } const steps[] = {{Qt::Key_Down, 3}, {Qt::Key_Up, 2}, {Qt::Key_End, 10}, {Qt::Key_Home, 0}};
  for (const Step& s : steps) {
    QTest::keyClick(&v, s.key);
    EXPECT_EQ(Selected(), std::vector<uint32_t>{s.row}) << s.key;
    EXPECT_EQ(shown.last().at(0).toInt(), static_cast<int>(s.row));
    EXPECT_EQ(EditContext::FocusWindow::Get(D(doc_ref::kEditContext)), EditContext::kFocusSummary);
  }
  QSignalSpy next(&v, &SummaryView::nextReceiptRequested);
  QTest::keyClick(&v, Qt::Key_Return);
  EXPECT_EQ(next.count(), 1);
  QSignalSpy form(&v, &SummaryView::formFocusRequested);
  QTest::keyClick(&v, Qt::Key_Tab);
  EXPECT_EQ(form.count(), 1);
}

TEST_F(SummaryViewTest, ClicksThatDoNotSelect) {
  RealHousehold();
  SummaryView& v = Show();
  ClickRow(4);
  // Below the last row: the selection stays.
  v.resize(551, 400);
  QTest::mouseClick(v.viewport(), Qt::LeftButton, {}, QPoint(50, v.viewport()->height() - 5));
  EXPECT_EQ(Selected(), std::vector<uint32_t>{4});
  // While the form shows a validation message a click does nothing.
  EditContext::PendingMessage::Set(D(doc_ref::kEditContext), 1);
  ClickRow(6);
  EXPECT_EQ(Selected(), std::vector<uint32_t>{4});
  EXPECT_EQ(v.firstSelectedRow(), 4);
}

TEST_F(SummaryViewTest, SortByPaidByKeepsTheEntryRowLastAndTheSelection) {
  RealHousehold();
  SummaryView& v = Show();
  const ObjRef entry = ReceiptAt(10), pizza = ReceiptAt(7);
  ClickRow(7);
  ClickRow(10, Qt::ControlModifier);
  ClickTitle(summary_column::kPaidBy);
  EXPECT_EQ(ReceiptAt(10), entry);
  std::vector<QString> payers;
  for (int r = 0; r < 10; ++r) payers.push_back(Shown(r, 3));
  EXPECT_TRUE(std::is_sorted(payers.begin(), payers.end())) << payers[0].toStdString();
  const std::vector<uint32_t> rows = Selected();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(ReceiptAt(rows[0]), pizza);
  EXPECT_EQ(rows[1], 10u);
  EXPECT_EQ(v.firstSelectedRow(), static_cast<int>(rows[0])) << "the rows show the selection";
  EXPECT_EQ(ColumnWidths::SortColumn::Get(D(doc_ref::kSummaryWidths)), summary_column::kPaidBy);
}

TEST_F(SummaryViewTest, DeleteWithTheEntryRowSelected) {
  RealHousehold();
  SummaryView& v = Show();
  ClickRow(10);
  EXPECT_FALSE(v.canDelete());
  ClickRow(2);
  ClickRow(10, Qt::ControlModifier);
  ASSERT_TRUE(v.canDelete());
  v.deleteReceipts();
  EXPECT_EQ(v.model()->rowCount(), 10);
  EXPECT_EQ(Rows(), 10u);
  EXPECT_EQ(Shown(2, 1), "Hardware Barn");
  EXPECT_EQ(Selected(), std::vector<uint32_t>{2});
  EXPECT_EQ(doc_.UndoMenuText(), "&Undo Delete the selection\tCtrl+Z");
  doc_.Undo();
  QApplication::processEvents();  // the undo ended the view's registrations: it reloads
  EXPECT_EQ(v.model()->rowCount(), 11);
  EXPECT_EQ(Shown(2, 1), "Green Grocer");
}

TEST_F(SummaryViewTest, PaneHeightIsStoredOnlyWhileTheViewsAreLive) {
  SummaryView& v = Show();
  const ObjRef window = D(doc_ref::kMainWindow);
  const uint16_t before = WindowRecord::PaneHeight::Get(window);
  bool live = false;
  v.setLiveCheck([&] { return live; });
  v.resize(551, 150);
  EXPECT_EQ(WindowRecord::PaneHeight::Get(window), before) << "a rebuild sets the pane";
  live = true;
  v.resize(551, 130);
  EXPECT_EQ(WindowRecord::PaneHeight::Get(window), 130);
}

// The rows leave at the end of the view while other receipts were deleted: the selection the
// view then shows is the stored one.
TEST_F(SummaryViewTest, DeleteShowsTheStoredSelection) {
  RealHousehold();
  SummaryView& v = Show();
  ClickRow(0);
  ClickRow(2, Qt::ControlModifier);
  ClickRow(9, Qt::ControlModifier);
  v.deleteReceipts();
  EXPECT_EQ(Selected(), std::vector<uint32_t>{0});
  EXPECT_EQ(v.firstSelectedRow(), 0);
  EXPECT_FALSE(v.selectionModel()->isRowSelected(1, QModelIndex()));
  EXPECT_EQ(Shown(0, 1), "City Power & Light");
}

TEST_F(SummaryViewTest, ADraggedColumnWidthIsSavedWithTheDocument) {
  RealHousehold();
  SummaryView& v = Show();
  QHeaderView* h = v.header();
  const int border = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
  const int y = h->height() / 2;
  QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(border, y));
  QMouseEvent move(QEvent::MouseMove, QPointF(border + 40, y),
                   h->viewport()->mapToGlobal(QPointF(border + 40, y)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h->viewport(), &move);
  EXPECT_EQ(StoredWidths(D(doc_ref::kSummaryWidths), 5)[1], 170) << "nothing while dragging";
  QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(border + 40, y));
  QApplication::processEvents();
  const int dragged = h->sectionSize(1);
  ASSERT_GT(dragged, 170);
  EXPECT_EQ(StoredWidths(D(doc_ref::kSummaryWidths), 5)[1], dragged);

  const std::string path = dir_.File("house.DL");
  doc_.SaveAs(path);
  view_.reset();
  doc_.Close();
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  Show();
  EXPECT_EQ(view_->header()->sectionSize(1), dragged);
}

}  // namespace
}  // namespace dl
