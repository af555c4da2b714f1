/*
 * Shows the owned items in a table that can be sorted and searched, and turns buttons, keys and
 * double clicks into signals or a result code. The model holds copies of the rows: fill and sort
 * fetch a new vector inside Document::Dispatch, hand it to the model and then reload the view. A
 * row number is only a place in the present vector, so both drop the match highlight, and sort
 * looks for the selected item again by value. Only opening a receipt is prepared here; the prompt
 * for Find, printing and the preview are left to the receivers of the signals.
 */
#include "dialogs/who_owns_what_dialog.h"
#include "app/help_window.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "app/text_fit.h"
#include "document/document.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "ledger/summary.h"
#include "resources/commands.h"
#include "resources/strings.h"

namespace dl {

namespace {

constexpr char kExplanation[] =
    "A record of who owns significant items your household shares. You can add an item to this "
    "list when you expense it by entering a housemate's name in the Owned By field. Remove an "
    "item from the list by entering \"nobody\" in the Owned By field.";

QPushButton* Button(const char* text, int id, QWidget* parent) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QString::number(id));
  // Otherwise QDialog would make one of these buttons the default, and Enter pressed in the list
  // would click it.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// --- The list ---

OwnedItemsModel::OwnedItemsModel(QObject* parent)
    : StoredListModel(ParseColumns(QString::fromUtf8(LoadString(kOwnedColumnsString))), parent) {}

QString OwnedItemsModel::cellText(int row, int column) const {
  const CellText cell =
      OwnedItemCell(items_[static_cast<size_t>(row)], static_cast<uint32_t>(column));
  QString text = QString::fromStdString(cell.text);
  // The mark is added at the end, so character positions counted from the start of the text do not
  // shift.
  if (!cell.typed) text += kDefaultStyleMark;
  return text;
}

OwnedItemsView::OwnedItemsView(Document& document, QWidget* parent)
    : ListView(parent), document_(document), model_(new OwnedItemsModel(this)) {
  setObjectName(QStringLiteral("1026"));
  setAccessibleName(QStringLiteral("Owned items"));
  setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The rows are made in memory and the selection is the window's: only the widths are stored.
  bind(model_, Handle{}, Handle{}, doc_ref::kWhoOwnsWidths);
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, [this](int column) { sort(column); });
}

// An empty id stands for no open document. The callers below test for it before they dispatch,
// because main() is only asked for when a document is open.
StoreId OwnedItemsView::store() const {
  return document_.is_open() ? StoreIdOf(document_.main()) : StoreId{};
}

void OwnedItemsView::fill() {
  std::vector<OwnedItem> items;
  // With no open document `items` stays empty, and the steps below clear the list.
  if (store() != StoreId{}) document_.Dispatch([&] { items = OwnedItems(store()); });
  model_->setItems(std::move(items));
  clearMatchHighlight();
  reload(store());
  selectOnlyRow(0);
}

void OwnedItemsView::sort(int column) {
  if (store() == StoreId{} || column < 0) return;
  const int selected = firstSelectedRow();
  // The old rows are needed after setItems has replaced them, to know which item the selected row
  // number meant.
  const std::vector<OwnedItem> before = model_->items();
  std::vector<OwnedItem> items;
  document_.Dispatch([&] { items = SortOwnedItems(store(), static_cast<uint8_t>(column)); });
  model_->setItems(std::move(items));
  clearMatchHighlight();  // it names a row by its place
  reload(store());
  if (selected >= 0) {
    const auto& now = model_->items();
    // Selects the same item at its new place: if row 2 was selected and its item now comes first,
    // row 0 is selected. Of several equal items the first is taken, and row 0 when none is found.
    const auto at = std::find(now.begin(), now.end(), before[static_cast<size_t>(selected)]);
    selectOnlyRow(at == now.end() ? 0 : static_cast<int>(at - now.begin()));
  }
}

bool OwnedItemsView::find(std::u16string_view text, const FindOptions& options) {
  const MatchHighlight h = matchHighlight();
  std::optional<OwnedMatch> last;
  // The highlighted match, if there is one, tells the search where the last one ended up, so a
  // repeated find can go on from there. The start is held at 0 or more because a -1 cast to
  // uint32_t would become 4294967295.
  if (h.row >= 0)
    last = OwnedMatch{static_cast<uint32_t>(h.row), static_cast<uint8_t>(h.column),
                      static_cast<uint32_t>(std::max(h.start, 0))};
  std::optional<OwnedMatch> match;
  if (store() != StoreId{})
    document_.Dispatch(
        [&] { match = FindOwnedText(model_->items(), firstSelectedRow(), last, text, options); });
  if (!match) {
    // A failed search leaves the selection and the old highlight as they were.
    QApplication::beep();
    return false;
  }
  const int row = static_cast<int>(match->row);
  const int start = static_cast<int>(match->position);
  // The end is one past the last character: a text of 3 characters found at position 4 is marked
  // from 4 to 7.
  setMatchHighlight(row, match->field, start, start + static_cast<int>(text.size()));
  selectOnlyRow(row);
  scrollTo(model_->index(row, 0));
  return true;
}

void OwnedItemsView::mouseDoubleClickEvent(QMouseEvent* event) {
  ListView::mouseDoubleClickEvent(event);
  // A double click on the empty space below the rows has no valid index and opens nothing.
  if (indexAt(event->position().toPoint()).isValid()) Q_EMIT rowActivated();
}

// --- The dialog ---

WhoOwnsWhatDialog::WhoOwnsWhatDialog(Document& document, QWidget* parent)
    : QDialog(parent), document_(document) {
  setObjectName(QStringLiteral("whoOwnsWhat"));
  setWindowTitle(QStringLiteral("Who Owns What"));
  setProperty("helpContext", help::CommandContext(cmd::kWhoOwnsWhat));
  setWindowModality(Qt::WindowModal);

  auto* explanation = new QLabel(QString::fromUtf8(kExplanation), this);
  explanation->setWordWrap(true);
  list_ = new OwnedItemsView(document, this);
  explanation->setBuddy(list_);
  QPushButton* open = Button("&Open Receipt", 1059, this);
  QPushButton* find = Button("&Find...", cmd::kFind, this);
  QPushButton* print = Button("&Print...", cmd::kPrint, this);
  QPushButton* preview = Button("Print Pre&view", cmd::kPrintPreview, this);
  QPushButton* close = Button("Close", 2, this);

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {open, find, print, preview}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* body = new QHBoxLayout;
  body->addWidget(list_, 1);
  body->addLayout(buttons);
  auto* top = new QVBoxLayout(this);
  top->addWidget(explanation);
  top->addLayout(body, 1);
  resize(560, 330);

  connect(open, &QPushButton::clicked, this, [this] { openSelected(); });
  connect(list_, &OwnedItemsView::rowActivated, this, [this] { openSelected(); });
  connect(find, &QPushButton::clicked, this, [this] { Q_EMIT findRequested(); });
  connect(print, &QPushButton::clicked, this, [this] { Q_EMIT printRequested(); });
  // The preview shows in the main window, so the dialog ends first.
  connect(preview, &QPushButton::clicked, this, [this] {
    done(kStartedPreview);
    Q_EMIT previewRequested();
  });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  // The program's keys for what the dialog offers act inside it too.
  for (const CommandSpec& c : Commands()) {
    // Find Next has no button, so these keys are its only way in from the dialog.
    if (c.id != cmd::kFind && c.id != cmd::kFindNext && c.id != cmd::kPrint) continue;
    for (const char* k : c.keys) {
      if (!k) continue;
      auto* s = new QShortcut(QKeySequence(QString::fromLatin1(k)), this);
      // The id is captured by value, since `c` is gone when the key is pressed.
      connect(s, &QShortcut::activated, this, [this, id = c.id] {
        if (id == cmd::kFind)
          Q_EMIT findRequested();
        else if (id == cmd::kPrint)
          Q_EMIT printRequested();
        else
          Q_EMIT findNextRequested();
      });
    }
  }

  list_->fill();
  list_->setFocus();
}

bool WhoOwnsWhatDialog::find(std::u16string_view text, const FindOptions& options) {
  return list_->find(text, options);
}

void WhoOwnsWhatDialog::openSelected() {
  const int row = list_->firstSelectedRow();
  // The row is negative when nothing is selected, so it is tested before the cast to size_t.
  if (row < 0 || static_cast<size_t>(row) >= list_->items().size()) return;
  const OwnedItem entry = list_->items()[static_cast<size_t>(row)];
  int32_t index = -1;
  document_.Dispatch([&] { index = ReceiptIndex(StoreIdOf(document_.main()), entry.receipt); });
  // No receipt was found for the item: nothing is emitted and the dialog stays open.
  if (index < 0) return;
  // Unlike the preview, the signal goes out before done(), so a directly connected receiver runs
  // while the dialog is still open.
  Q_EMIT receiptOpenRequested(index, static_cast<int>(entry.item));
  done(kOpenedReceipt);
}

}  // namespace dl
