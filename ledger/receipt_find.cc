/*
 * Numbers the fields of each receipt as slots, so that a Place (receipt index and slot) can be
 * stepped through the list in either direction. Walk turns a Place into a field code, an item
 * index and the text to search. FindReceiptText works out the starting Place from the edit
 * context, then alternates between FindInField on the current text and Walk::Step until a match
 * turns up or the walk has come round. ShowTextMatch takes the resulting TextMatch, maps its field
 * and item back to a slot through FormStart, and writes the selection, typed text and focus.
 */
#include "ledger/receipt_find.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

#include "ledger/item_list.h"
#include "ledger/list_state.h"
#include "ledger/methods.h"
#include "ledger/records.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

// Both arrays must stay in ascending order, with the receipt's codes below the items' codes:
// FormStart takes the first code that is not below the focused one, and slot numbers are positions
// in these arrays.
constexpr std::array<uint8_t, 4> kReceiptFields = {find_field::kDate, find_field::kPaidTo,
                                                   find_field::kTotal, find_field::kPaidBy};
constexpr std::array<uint8_t, 5> kItemFields = {find_field::kChargeTo, find_field::kAmount,
                                                find_field::kTaxRate, find_field::kDescription,
                                                find_field::kOwnedBy};
constexpr uint32_t kFieldsPerItem = kItemFields.size();

// A place in the walk: receipt r, and slot s of its fields (the receipt's four, then five per
// item).
struct Place {
  uint32_t receipt;
  uint32_t slot;
};

class Walk {
 public:
  explicit Walk(StoreId store) : list_(MakeRef(store, doc_ref::kReceipts)) {}

  uint32_t count() const { return ElementCount(list_, ReceiptList::kElement); }
  ObjRef receipt(uint32_t r) const { return ReceiptList::Entry::Get(list_, r); }
  uint32_t items(uint32_t r) const { return ElementCount(receipt(r), ReceiptItem::kSize); }
  uint32_t slots(uint32_t r) const { return kReceiptFields.size() + kFieldsPerItem * items(r); }

  // Slot 11, for instance, is (11 - 4) % 5 = 2, the tax rate, and ItemOf gives (11 - 4) / 5 = 1,
  // the second item.
  static uint8_t FieldOf(uint32_t slot) {
    return slot < kReceiptFields.size()
               ? kReceiptFields[slot]
               : kItemFields[(slot - kReceiptFields.size()) % kFieldsPerItem];
  }
  static uint32_t ItemOf(uint32_t slot) {
    return slot < kReceiptFields.size() ? 0 : (slot - kReceiptFields.size()) / kFieldsPerItem;
  }

  // The text of a field, or nullopt for a reference field that refers to nothing.
  std::optional<std::u16string> Text(const Place& p) const {
    const ObjRef r = receipt(p.receipt);
    const uint32_t item = ItemOf(p.slot);
    switch (FieldOf(p.slot)) {
      case find_field::kDate:
        return Utf8ToUtf16(FormatDate(Receipt::Date::Get(r)));
      case find_field::kPaidTo:
        return Named(Receipt::PaidTo::Get(r));
      case find_field::kTotal:
        return Utf8ToUtf16(FormatAmount(Receipt::Total::Get(r)));
      case find_field::kPaidBy:
        return Named(Receipt::PaidBy::Get(r));
      // An item without a choice gives empty text, not nullopt, so the search visits it as an
      // empty field instead of skipping it. Owned By works the same way.
      case find_field::kChargeTo: {
        const ObjRef choice = ReceiptItem::ChargeTo::Get(r, item);
        return choice != ObjRef{} ? ReadText(choice) : std::u16string();
      }
      case find_field::kAmount:
        return Utf8ToUtf16(FormatAmount(ReceiptItem::Amount::Get(r, item)));
      case find_field::kTaxRate:
        return Utf8ToUtf16(FormatPercent(ReceiptItem::TaxRate::Get(r, item)));
      case find_field::kDescription:
        return Named(ReceiptItem::Description::Get(r, item));
      default: {
        const ObjRef owner = ReceiptItem::OwnedBy::Get(r, item);
        return owner != ObjRef{} ? ReadText(owner) : std::u16string();
      }
    }
  }

  // The next place going forward or backward; true when it moved to another receipt.
  bool Step(Place& p, bool forward) const {
    // A receipt has at least its own four slots, so slot 0 and the last slot exist even when it
    // has no items. The list must not be empty here, because both directions take a remainder by
    // count(); FindReceiptText returns early in that case.
    if (forward) {
      if (++p.slot < slots(p.receipt)) return false;
      p = {(p.receipt + 1) % count(), 0};
      return true;
    }
    if (p.slot > 0 && p.slot <= slots(p.receipt)) {
      --p.slot;
      return false;
    }
    // Adding count() before taking 1 away keeps the unsigned index from wrapping: from receipt 0
    // of 3, (0 + 3 - 1) % 3 is 2.
    p.receipt = (p.receipt + count() - 1) % count();
    p.slot = slots(p.receipt) - 1;
    return true;
  }

 private:
  static std::optional<std::u16string> Named(ObjRef r) {
    if (!r) return std::nullopt;
    return ReadText(r);
  }

  ObjRef list_;
};

// The slot where a search from form field `field` of item `item` starts, and whether it is that
// very field. A field past the last one starts at the next receipt (slot = the receipt's slots).
std::pair<uint32_t, bool> FormStart(uint8_t field, uint32_t item) {
  for (uint32_t s = 0; s < kReceiptFields.size(); ++s)
    if (kReceiptFields[s] >= field) return {s, kReceiptFields[s] == field};
  // Field 14 of item 2 gives slot 4 + 2 * 5 + 1 = 15 and true. Field 10 is not searchable, so it
  // lands on the item's Charge To slot with false, and that field is then searched whole.
  for (uint32_t k = 0; k < kFieldsPerItem; ++k)
    if (kItemFields[k] >= field)
      return {static_cast<uint32_t>(kReceiptFields.size()) + item * kFieldsPerItem + k,
              kItemFields[k] == field};
  // This value is beyond the slot count of a receipt, so the caller's range test moves the start
  // to the next receipt.
  return {std::numeric_limits<uint32_t>::max(), false};
}

}  // namespace

bool FindInField(std::u16string_view text, std::u16string_view pattern, const FindOptions& o,
                 size_t& pos) {
  bool prepared = false;
  std::u16string buffer;
  return FindText(text, pattern, o.forward, pos, !o.match_case, o.whole_word, prepared, buffer);
}

std::optional<TextMatch> FindReceiptText(StoreId store, std::u16string_view pattern,
                                         const FindOptions& options) {
  if (pattern.empty()) return std::nullopt;
  const Walk walk(store);
  const uint32_t n = walk.count();
  if (n == 0) return std::nullopt;
  const ObjRef context = MakeRef(store, doc_ref::kEditContext);

  const int32_t first = FirstSelectedRow(context, n);
  Place at{first < 0 ? 0u : static_cast<uint32_t>(first), 0};
  uint32_t item = 0;
  if (const ObjRef items = ItemSelectionOf(context); items != ObjRef{}) {
    const int32_t i = FirstSelectedRow(items, walk.items(at.receipt));
    item = i < 0 ? 0u : static_cast<uint32_t>(i);
  }
  bool own_field = false;
  switch (EditContext::FocusWindow::Get(context)) {
    case EditContext::kFocusItemList:
      at.slot = FormStart(find_field::kChargeTo, item).first;
      break;
    case EditContext::kFocusFormField:
      std::tie(at.slot, own_field) = FormStart(EditContext::FocusField::Get(context), item);
      break;
    default:
      break;
  }
  // This also catches the item list having the focus on a receipt without items: Charge To of item
  // 0 is slot 4, and such a receipt has only slots 0 to 3.
  if (at.slot >= walk.slots(at.receipt)) {  // past the receipt's fields: the next receipt's Date
    at = {(at.receipt + 1) % n, 0};
    own_field = false;
  }

  // The start field: with the form's own field, from one character past the selection's start
  // in what is being typed.
  std::optional<std::u16string> text = walk.Text(at);
  size_t pos = options.forward ? 0 : kBeforeFirst;
  bool whole = true;
  if (own_field) {
    if (const ObjRef typing = EditContext::TypingText::Get(context); typing != ObjRef{})
      text = ReadText(typing);
    const size_t length = text ? text->size() : 0;
    // A stored selStart past the end of the text is cut back to its length.
    const size_t start = std::min<size_t>(EditContext::SelStart::Get(context), length);
    whole = false;
    if (options.forward) {
      pos = start + 1;
      // Dropping the text makes the loop go straight to the next field when the pattern no longer
      // fits after pos. With "rent" and "nt", selStart 1 gives pos 2, which still fits; selStart 2
      // gives pos 3, past the limit of 2. The size test must come first, as the unsigned
      // subtraction would wrap for a pattern longer than the text.
      if (!text || pattern.size() > length || pos > length - pattern.size()) text.reset();
    } else {
      pos = start == 0 ? kBeforeFirst : start - 1;
    }
  }
  uint32_t moves = 0;
  for (;;) {
    if (text) {
      if (whole) pos = options.forward ? 0 : text->size();
      if (FindInField(*text, pattern, options, pos))
        return TextMatch{at.receipt, Walk::ItemOf(at.slot), Walk::FieldOf(at.slot),
                         static_cast<uint32_t>(pos)};
    }
    // Only changes of receipt are counted. With 3 receipts and a start in receipt 1, the walk
    // enters 2, 0, 1 and 2 and gives up on the fifth change, so the part of the start receipt that
    // lay before the starting point is searched as well.
    if (walk.Step(at, options.forward) && ++moves > n + 1) return std::nullopt;
    text = walk.Text(at);
    whole = true;
  }
}

void ShowTextMatch(StoreId store, const TextMatch& match, uint32_t length) {
  const ObjRef context = MakeRef(store, doc_ref::kEditContext);
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  const Walk walk(store);
  const Place place{match.receipt, FormStart(match.field, match.item).first};
  const std::u16string text = walk.Text(place).value_or(std::u16string());
  // SelectOnly changes only selection bytes that exist, so the context is fitted to the list
  // first.
  FitSelection(context, n);
  // This must precede the writes below: opening a receipt, as selection::OpenReceipt does it,
  // clears the typed text and puts the focus on Date.
  SelectOnly(context, static_cast<int32_t>(match.receipt));  // opens the receipt
  if (const ObjRef items = ItemSelectionOf(context); items != ObjRef{})
    SelectRowOnly(items, walk.items(match.receipt), match.item);
  const ObjRef typing = MakeRef(store, doc_ref::kEmptyText);
  WriteText(typing, text);
  EditContext::TypingText::Set(context, typing);
  EditContext::SelStart::Set(context, match.position);
  EditContext::SelEnd::Set(context, match.position + length);
  EditContext::PendingMessage::Set(context, 0);
  EditContext::FocusWindow::Set(context, EditContext::kFocusFormField);
  EditContext::FocusField::Set(context, match.field);
  ObjWithdrawLive(context);
}

}  // namespace dl
