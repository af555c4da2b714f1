// Balance computation and settle-up. Each operation works on a copy of the sheet's entries and
// writes it back once, only when some byte changed: the arithmetic is exactly that of one store
// per balance (the same operations in the same order), and the sheet is resolved for writing, and
// so recorded for undo, only when it really changes.
#include "ledger/balances.h"

#include <cmath>
#include <cstring>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/store.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr MessageOffset kSortOffset = SlotOffset(sorted_slot::kSort);
constexpr MessageOffset kTextCompareOffset = SlotOffset(kSlotTextCompare);

// The element start of a sheet, checked to have BalanceSheet's fields and entry size.
uint32_t CheckSheet(ObjRef sheet) {
  const uint8_t* obj = ObjResolveChecked(sheet);
  // The length test comes before the subtraction, so the remainder is taken only of a length that
  // covers the fixed part; a partial entry at the end is refused too.
  if (OFixed(obj) != BalanceSheet::kFixed || OElement(obj) != BalanceEntry::kSize ||
      ObjLength(sheet) < OFixed(obj) || (ObjLength(sheet) - OFixed(obj)) % BalanceEntry::kSize)
    throw StoreError("A balance sheet does not have the balance sheet layout.");
  return OFixed(obj);
}

// A copy of a record's elements, checked to be of `size` bytes.
std::vector<uint8_t> ElementBytes(ObjRef r, uint16_t size) {
  const uint32_t count = ElementCount(r, size);
  const uint8_t* obj = ObjResolve(r);
  const uint8_t* first = obj + OFixed(obj);
  // The count is widened to size_t first, so the byte count is not worked out in 32 bits.
  return std::vector<uint8_t>(first, first + size_t{count} * size);
}

// A working copy of a sheet's entries.
class EntryImage {
 public:
  // Members are initialized in the order they are declared, so CheckSheet throws on a wrong layout
  // before any entry is copied. The image does not follow later changes to the sheet; nothing
  // reaches the sheet until WriteBack.
  explicit EntryImage(ObjRef sheet)
      : sheet_(sheet),
        fixed_(CheckSheet(sheet)),
        bytes_(ElementBytes(sheet, BalanceEntry::kSize)) {}

  uint32_t count() const { return static_cast<uint32_t>(bytes_.size() / BalanceEntry::kSize); }
  // Counts from the start of the record, not of the copy, as LinesEnd and SelectedLine do. Passing
  // count() gives the end of the last entry.
  uint32_t Offset(uint32_t i) const { return fixed_ + i * BalanceEntry::kSize; }

  double Balance(uint32_t i) const { return LoadF64(At(i, BalanceEntry::Balance::kOffset)); }
  ObjRef Person(uint32_t i) const { return LoadRef(At(i, BalanceEntry::Person::kOffset)); }
  ObjRef Counterpart(uint32_t i) const {
    return LoadRef(At(i, BalanceEntry::Counterpart::kOffset));
  }
  uint8_t Marks(uint32_t i) const { return Load8(At(i, BalanceEntry::Marks::kOffset)); }
  void SetBalance(uint32_t i, double v) { StoreF64(At(i, BalanceEntry::Balance::kOffset), v); }
  void SetCounterpart(uint32_t i, ObjRef r) {
    StoreRef(At(i, BalanceEntry::Counterpart::kOffset), r);
  }
  void SetMarks(uint32_t i, uint8_t m) { Store8(At(i, BalanceEntry::Marks::kOffset), m); }

  // A linear search that returns the first match. A new entry is zero-filled, so it starts with
  // balance 0, no counterpart and no marks. The resize can move the buffer, so no pointer from At
  // may be kept across this call.
  uint32_t FindOrAdd(ObjRef person) {
    for (uint32_t i = 0; i < count(); ++i)
      if (Person(i) == person) return i;
    bytes_.resize(bytes_.size() + BalanceEntry::kSize, 0);
    const uint32_t i = count() - 1;
    StoreRef(At(i, BalanceEntry::Person::kOffset), person);
    return i;
  }

  // Keeps the entries whose person is not 0.
  void DropUnnamed() {
    // Compacts in place and keeps the order: `to` never passes the entry being read. With persons
    // A, 0, B the third entry moves to the second place and the copy shrinks to two entries.
    size_t to = 0;
    for (uint32_t i = 0; i < count(); ++i) {
      if (!Person(i)) continue;
      std::memmove(bytes_.data() + to, At(i, 0), BalanceEntry::kSize);
      to += BalanceEntry::kSize;
    }
    bytes_.resize(to);
  }

  // Makes the sheet's entries equal the copy, writing only when they differ.
  void WriteBack() const {
    // The length is made equal first, so that the comparison and the copy both cover exactly the
    // image's bytes. The sheet is resolved again for the write, and only once a difference is
    // known. The fields before the entries are left alone.
    const uint32_t length = fixed_ + static_cast<uint32_t>(bytes_.size());
    if (ObjLength(sheet_) != length) ObjSetLength(sheet_, length, 0);
    if (bytes_.empty() ||
        std::memcmp(ObjResolve(sheet_) + fixed_, bytes_.data(), bytes_.size()) == 0)
      return;
    std::memcpy(ObjResolveForWrite(sheet_) + fixed_, bytes_.data(), bytes_.size());
  }

 private:
  uint8_t* At(uint32_t i, uint32_t field) {
    return bytes_.data() + size_t{i} * BalanceEntry::kSize + field;
  }
  const uint8_t* At(uint32_t i, uint32_t field) const {
    return bytes_.data() + size_t{i} * BalanceEntry::kSize + field;
  }

  ObjRef sheet_;
  uint32_t fixed_;
  std::vector<uint8_t> bytes_;
};

// The active persons present on date d, in list order: the moved-in day counts, the moved-out
// day does not.
std::vector<ObjRef> PresentPersons(StoreId store, PackedDate d) {
  const ObjRef persons = MakeRef(store, doc_ref::kPersons);
  std::vector<ObjRef> present;
  const uint32_t n = ElementCount(persons, RefList::kElement);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjRef p = RefList::Entry::Get(persons, i);
    const PackedDate in = Person::MovedIn::Get(p), out = Person::MovedOut::Get(p);
    // A zero date leaves its side open, so a person with neither date is present on every day.
    // Moved in on the 5th and out on the 8th means present on the 5th, 6th and 7th; equal dates
    // mean never present.
    if ((!in || d >= in) && (!out || d < out)) present.push_back(p);
  }
  return present;
}

struct ItemShare {
  ObjRef person;
  double fraction;
};

// The shares of a Charge To choice; none for a choice without a ShareList.
std::vector<ItemShare> SharesOf(ObjRef choice) {
  std::vector<ItemShare> shares;
  if (!choice) return shares;
  const ObjRef list = ChargeChoice::Shares::Get(choice);
  if (!list) return shares;
  const std::vector<uint8_t> bytes = ElementBytes(list, ShareEntry::kSize);
  for (size_t at = 0; at < bytes.size(); at += ShareEntry::kSize)
    shares.push_back({LoadRef(bytes.data() + at + ShareEntry::Person::kOffset),
                      LoadF64(bytes.data() + at + ShareEntry::Fraction::kOffset)});
  return shares;
}

// The pairing walk of the settle-up over the entries in their order. step(d, r, matched) is
// called for each pairing of debtor entry d with creditor entry r; matched is the smaller of the
// two amounts still to settle. The running sum decides which cursor moves on; a sum that is not
// a number (infinite balances of opposite sign) moves both, so the walk always ends.
template <typename Step>
void Walk(const EntryImage& image, Step step) {
  // With A -50, B +30 and C +20, A meets B first: the sum is -20, so 30 is matched, B is done and
  // A has 20 left. C brings the sum to 0, 20 is matched and both are done. No debtor remains, so
  // the walk returns.
  const uint32_t n = image.count();
  uint32_t d = 0, r = 0;
  bool need_d = true, need_r = true;
  double sum = 0.0, rest_d = 0.0, rest_r = 0.0;
  for (;;) {
    // The negated comparisons here and for the creditor skip zero balances and also those that are
    // not a number. Running out on either side ends the walk, and whatever the other side has left
    // stays unpaired.
    if (need_d) {
      while (d < n && !(image.Balance(d) < 0.0)) ++d;
      if (d == n) return;
      sum += image.Balance(d);
      rest_d = -image.Balance(d);
      need_d = false;
    }
    if (need_r) {
      while (r < n && !(image.Balance(r) > 0.0)) ++r;
      if (r == n) return;
      sum += image.Balance(r);
      rest_r = image.Balance(r);
      need_r = false;
    }
    // The sum is what the current two leave over: below zero the debtor still owes -sum, above
    // zero the creditor is still owed sum, and at zero both are done. Once it is not a number it
    // stays so, and each later pairing moves both cursors.
    bool debtor_done = sum >= 0.0, creditor_done = sum <= 0.0;
    if (!debtor_done && !creditor_done) debtor_done = creditor_done = true;
    step(d, r, debtor_done ? rest_d : rest_r);
    if (debtor_done) {
      ++d;
      need_d = true;
    } else {
      rest_d = -sum;
    }
    if (creditor_done) {
      ++r;
      need_r = true;
    } else {
      rest_r = sum;
    }
  }
}

}  // namespace

PackedDate ReceiptDate(ObjRef receipt) {
  const PackedDate date = Receipt::Date::Get(receipt);
  return date ? date : DefaultDate();
}

// The returned index holds only until the entries are sorted or purged. The sheet is written only
// when the person was not yet in it.
uint32_t FindOrAddEntry(ObjRef sheet, ObjRef person) {
  EntryImage image(sheet);
  const uint32_t i = image.FindOrAdd(person);
  image.WriteBack();
  return i;
}

// Works out the changes without writing any. Each item first credits the payer with the whole
// charge, then debits those it is charged to: 3000 paid by A and split among A, B and C gives A
// +3000, then -1000 each, so A ends at +2000. The changes of one item stay adjacent, which
// ApplyReceipt's marking needs. nobody_present may be null and is only ever set to true, so the
// caller clears it.
std::vector<BalanceChange> ReceiptChanges(ObjRef receipt, bool* nobody_present) {
  const StoreId store = StoreIdOf(receipt);
  const PackedDate d = ReceiptDate(receipt);
  const ObjRef payer = Receipt::PaidBy::Get(receipt);
  const std::vector<uint8_t> items = ElementBytes(receipt, ReceiptItem::kSize);
  const ObjRef split_equally = MakeRef(store, doc_ref::kSplitEqually);
  std::vector<BalanceChange> changes;
  std::vector<ObjRef> present;
  bool present_known = false;

  for (size_t at = 0; at < items.size(); at += ReceiptItem::kSize) {
    const uint32_t index = static_cast<uint32_t>(at / ReceiptItem::kSize);
    const uint8_t* item = items.data() + at;
    const double amount = LoadF64(item + ReceiptItem::Amount::kOffset);
    const bool taxed = Load8(item + ReceiptItem::Flags::kOffset) & ReceiptItem::kTaxed;
    // The rate is a fraction added on top of the amount: 1000 at a rate of 0.25 is charged as
    // 1250.
    const double charge =
        taxed ? (LoadF64(item + ReceiptItem::TaxRate::kOffset) + 1.0) * amount : amount;
    const ObjRef charge_to = LoadRef(item + ReceiptItem::ChargeTo::kOffset);

    changes.push_back({payer, charge, index, false});
    if (charge_to == split_equally) {
      // All items share the receipt's date, so the persons present are looked up once, at the
      // first item that needs them.
      if (!present_known) {
        present = PresentPersons(store, d);
        present_known = true;
      }
      // Marks where this item's debits begin, after the payer's credit. The debits are pushed as 0
      // and filled in below, once the divisor is known, without touching the credit or earlier
      // items.
      const size_t first = changes.size();
      for (ObjRef p : present) {
        bool listed = false;
        for (size_t i = first; i < changes.size(); ++i) listed |= changes[i].person == p;
        if (!listed) changes.push_back({p, 0.0, index, true});
      }
      // A person listed twice still counts twice, as the marks of a sheet entry do.
      uint32_t count = static_cast<uint32_t>(present.size());
      // With nobody present the payer bears the item, so credit and debit cancel out. The count of
      // 1 also keeps the division below from dividing by zero.
      if (count == 0) {
        if (nobody_present) *nobody_present = true;
        changes.push_back({payer, 0.0, index, true});
        count = 1;
      }
      const double share = charge / count;
      for (size_t i = first; i < changes.size(); ++i) changes[i].delta = -share;
    } else {
      for (const ItemShare& s : SharesOf(charge_to))
        changes.push_back({s.person, -(charge * s.fraction), index, false});
    }
  }
  return changes;
}

// Removal subtracts the same changes, worked out again from the receipt as it stands now. A
// receipt must therefore be taken out before it is edited, or other amounts come off than were put
// in. The date range only widens here, even on removal; ClearSheet resets it.
void ApplyReceipt(ObjRef sheet, ObjRef receipt, bool add, bool* nobody_present) {
  CheckSheet(sheet);
  const PackedDate d = ReceiptDate(receipt);
  if (d < BalanceSheet::EarliestDate::Get(sheet)) BalanceSheet::EarliestDate::Set(sheet, d);
  if (d > BalanceSheet::LatestDate::Get(sheet)) BalanceSheet::LatestDate::Set(sheet, d);

  const std::vector<BalanceChange> changes = ReceiptChanges(receipt, nobody_present);
  EntryImage image(sheet);
  // The high-water mark only rises, and is compared after each single change, not just at the end.
  // A payer at 0 who pays 3000 split three ways lifts it to 3000, though their balance ends at
  // 2000.
  const double high_before = BalanceSheet::HighWater::Get(sheet);
  double high = high_before;
  // The entries of the persons a Split Equally item charged keep the present mark until the next
  // such item.
  uint32_t marked_item = UINT32_MAX;
  for (const BalanceChange& c : changes) {
    const uint32_t i = image.FindOrAdd(c.person);
    if (c.split_equally) {
      // The first change of another Split Equally item clears the present mark on every entry, and
      // the item's own persons are then marked one by one. A receipt without such an item leaves
      // the marks as they were.
      if (c.item != marked_item) {
        for (uint32_t e = 0; e < image.count(); ++e)
          image.SetMarks(e, image.Marks(e) & static_cast<uint8_t>(~BalanceEntry::kPresent));
        marked_item = c.item;
      }
      image.SetMarks(i, image.Marks(i) | BalanceEntry::kPresent);
    }
    const double balance = add ? image.Balance(i) + c.delta : image.Balance(i) - c.delta;
    image.SetBalance(i, balance);
    if (balance > high) high = balance;
  }
  image.WriteBack();
  if (high > high_before) BalanceSheet::HighWater::Set(sheet, high);
}

// The dates are set to an inverted range, so the first receipt applied sets both ends. Selected is
// kept, which lets SettleUp find the same debtor again after a rebuild.
void ClearSheet(ObjRef sheet) {
  const uint32_t start = CheckSheet(sheet);
  if (ObjLength(sheet) != start) ObjSetLength(sheet, start, 0);
  BalanceSheet::EarliestDate::Set(sheet, PackedDate{0xFFFFFFFFu});
  BalanceSheet::LatestDate::Set(sheet, PackedDate{});
  BalanceSheet::LinesEnd::Set(sheet, start);
  BalanceSheet::SelectedLine::Set(sheet, start);
}

void PurgeSheet(ObjRef sheet) {
  EntryImage image(sheet);
  image.DropUnnamed();
  image.WriteBack();
}

// Runs in three stages: choose counterparts, sort, then find the lines and the selection. The
// counterparts must be in the sheet before the sort, which orders by them, and the old image must
// not be used after it.
void SettleUp(ObjRef sheet) {
  {
    EntryImage image(sheet);
    for (uint32_t i = 0; i < image.count(); ++i) image.SetCounterpart(i, ObjRef{});
    // In each pairing the side with the smaller balance points to the larger one; on a tie the
    // creditor points to the debtor. With A -50, B +30 and C +20, both B and C point to A, and A
    // keeps no counterpart. A later pairing can replace an earlier choice.
    Walk(image, [&](uint32_t d, uint32_t r, double) {
      if (std::fabs(image.Balance(r)) > std::fabs(image.Balance(d)))
        image.SetCounterpart(d, image.Person(r));
      else
        image.SetCounterpart(r, image.Person(d));
    });
    image.WriteBack();
  }
  ObjSend<void>(kSortOffset, sheet);

  const EntryImage image(sheet);
  const ObjRef selected = BalanceSheet::Selected::Get(sheet);
  uint32_t lines = image.count();
  uint32_t selected_line = 0;
  bool found = false;
  for (uint32_t i = 0; i < image.count(); ++i) {
    const double balance = image.Balance(i);
    // Stopping at the first entry that is no line relies on Compare's order, with the largest
    // amounts that have a counterpart first. The negated test also stops at a balance that is not
    // a number.
    if (!(std::fabs(balance) > kPayUpLineThreshold) || !image.Counterpart(i)) {
      lines = i;
      break;
    }
    // An entry with a positive balance is owed money, so its counterpart is the debtor; otherwise
    // the entry's own person is. When the selected debtor has several lines, the last one is
    // taken.
    const ObjRef debtor = balance >= 0.0 ? image.Counterpart(i) : image.Person(i);
    if (selected && debtor == selected) {
      selected_line = image.Offset(i);
      found = true;
    }
  }
  ObjRef new_selected = selected;
  if (!found) {
    selected_line = lines > 0 ? image.Offset(0) : 0;
    new_selected = lines > 0 ? image.Counterpart(0) : ObjRef{};
  }
  BalanceSheet::LinesEnd::Set(sheet, image.Offset(lines));
  BalanceSheet::SelectedLine::Set(sheet, selected_line);
  BalanceSheet::Selected::Set(sheet, new_selected);
}

void SettleUpAndRedraw(ObjRef sheet) {
  SettleUp(sheet);
  ObjWithdrawLive(sheet);
}

// Reads the sheet without changing it. The pairs depend on the order of the entries, so sorting
// the sheet can change who is matched with whom.
std::vector<MatchedPair> PairingWalk(ObjRef sheet) {
  const EntryImage image(sheet);
  std::vector<MatchedPair> pairs;
  Walk(image, [&](uint32_t d, uint32_t r, double matched) {
    if (matched > 0.0) pairs.push_back({image.Person(d), image.Person(r), matched});
  });
  return pairs;
}

// The open receipt is already out of the working sheet, so only the reference is cleared;
// subtracting it again would take it off twice.
void RemoveReceipt(ObjRef pair, ObjRef receipt) {
  if (BalancePair::OpenReceipt::Get(pair) == receipt) {
    BalancePair::OpenReceipt::Set(pair, ObjRef{});
    return;
  }
  ApplyReceipt(BalancePair::Working::Get(pair), receipt, false, nullptr);
}

// Keeps the working sheet equal to all receipts except the open one. The previous receipt goes
// back in with its edits, and the new one comes out with the amounts it was added with, so this
// must run before the new one is edited.
void SetOpenReceipt(ObjRef pair, ObjRef receipt) {
  const ObjRef open = BalancePair::OpenReceipt::Get(pair);
  if (open == receipt) return;
  const ObjRef working = BalancePair::Working::Get(pair);
  if (open) ApplyReceipt(working, open, true, nullptr);
  if (receipt) ApplyReceipt(working, receipt, false, nullptr);
  BalancePair::OpenReceipt::Set(pair, receipt);
}

// Starts from the working sheet each time and adds the open receipt to the display only, so edits
// to it show without ever being subtracted. Both layouts are checked before the display is
// overwritten.
void RefreshDisplay(ObjRef pair, bool* nobody_present) {
  const ObjRef display = BalancePair::Display::Get(pair);
  const ObjRef working = BalancePair::Working::Get(pair);
  CheckSheet(display);
  CheckSheet(working);
  ObjAssignBody(working, display);
  const ObjRef open = BalancePair::OpenReceipt::Get(pair);
  if (open) ApplyReceipt(display, open, true, nobody_present);
  SettleUpAndRedraw(display);
}

// The list is copied before the sheet is cleared. Receipts are applied in list order, which fixes
// both the order of new entries and the rounding of the sums.
void RebuildSheet(ObjRef receipts, ObjRef sheet, bool* nobody_present) {
  const std::vector<uint8_t> refs = ElementBytes(receipts, ReceiptList::kElement);
  ClearSheet(sheet);
  for (size_t at = 0; at < refs.size(); at += ReceiptList::kElement)
    ApplyReceipt(sheet, LoadRef(refs.data() + at), true, nobody_present);
}

// The open receipt is cleared because the rebuild includes every listed receipt; left set, the
// next RefreshDisplay would add it a second time. The working sheet is copied before the
// settle-up, so it gets the plain balances in their unsorted order.
void RecomputeAll(ObjRef receipts, ObjRef pair, bool* nobody_present) {
  BalancePair::OpenReceipt::Set(pair, ObjRef{});
  const ObjRef display = BalancePair::Display::Get(pair);
  const ObjRef working = BalancePair::Working::Get(pair);
  CheckSheet(display);
  CheckSheet(working);
  RebuildSheet(receipts, display, nobody_present);
  ObjAssignBody(display, working);
  SettleUpAndRedraw(display);
}

namespace balance_methods {

uint8_t* Purge(uint8_t*, ObjRef ref) {
  PurgeSheet(ref);
  // Resolved after the purge, which may have changed the record's length, instead of handing back
  // the pointer passed in.
  return ObjResolve(ref);
}

// A negative result puts the key first, so larger amounts lead: 50 against 30 gives -1. Entries
// without a counterpart count as 0 and fall behind the lines, as SettleUp needs; equal amounts are
// ordered by the persons' text compare.
int32_t Compare(uint8_t* self, ObjRef, const uint8_t* key, const uint8_t* element) {
  if (OElement(self) != BalanceEntry::kSize || !key || !element)
    throw StoreError("A balance entry compare needs two entries.");
  auto line_key = [](const uint8_t* e) {
    return Load32(e + BalanceEntry::Counterpart::kOffset) != 0
               ? std::fabs(LoadF64(e + BalanceEntry::Balance::kOffset))
               : 0.0;
  };
  const double a = line_key(key), b = line_key(element);
  if (a > b) return -1;
  if (a < b) return 1;
  const ObjRef pa = LoadRef(key + BalanceEntry::Person::kOffset);
  const ObjRef pb = LoadRef(element + BalanceEntry::Person::kOffset);
  if (!pa || !pb) return (pa == ObjRef{}) - (pb == ObjRef{});  // a dropped person sorts last
  return ObjSend<int32_t>(kTextCompareOffset, pa, pb);
}

void RemoveReceipt(uint8_t*, ObjRef ref, ObjRef receipt) {
  dl::RemoveReceipt(ref, receipt);
}

void SetOpenReceipt(uint8_t*, ObjRef ref, ObjRef receipt) {
  dl::SetOpenReceipt(ref, receipt);
}

void RefreshDisplay(uint8_t*, ObjRef ref, bool* nobody_present) {
  dl::RefreshDisplay(ref, nobody_present);
}

}  // namespace balance_methods

}  // namespace dl
