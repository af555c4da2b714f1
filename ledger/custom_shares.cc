/*
 * Edits how one receipt item is divided among persons, on copies that reach the item only when
 * accepted. BeginCustomSplit prepares the copies, a CustomShares built from them keeps the cells
 * as text, and SetPercent and SetAmount pass a parsed entry to Rebalance, which makes the other
 * rows absorb the difference. Save turns the cells back into fractions and has to run before
 * AcceptCustomSplit, which stores the choice and doesn't look at the rows. While the item amount
 * is 0, shares are fractions of 1.0 instead of cents.
 */
#include "ledger/custom_shares.h"

#include <cmath>

#include "ledger/balances.h"
#include "ledger/household.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr uint8_t kChargeToField = 12;

// An empty cell is how Show writes a share of nothing, so it counts as 0, as does text that
// doesn't parse.
double PercentOf(const std::string& cell) {
  double fraction = 0;
  if (!cell.empty() && ParsePercent(cell, &fraction) != EntryError::kNone) return 0;
  return fraction;
}

double AmountOf(const std::string& cell) {
  double cents = 0;
  if (!cell.empty() && ParseAmount(cell, 0, &cents) != EntryError::kNone) return 0;
  return cents;
}

}  // namespace

CustomSplit BeginCustomSplit(ObjRef receipt, uint32_t item, uint8_t field) {
  CustomSplit s;
  s.receipt = receipt;
  s.item = item;
  s.field = field;
  s.previous = field == kChargeToField ? ReceiptItem::ChargeTo::Get(receipt, item)
                                       : ReceiptItem::OwnedBy::Get(receipt, item);
  // A null choice counts as named too: it has no custom shares to go on from, so the split starts
  // from the prototype with the payer at 100 %.
  s.named = s.previous == ObjRef{} || !ReadText(s.previous).empty();
  const ObjRef root = MakeRef(StoreIdOf(receipt), kRootHandle);
  if (s.named) {
    s.choice = FromPrototype(pref_ref::kChoicePrototype, StoreIdOf(receipt));
    s.payer = Receipt::PaidBy::Get(receipt);
  } else {
    s.choice = ObjClone(s.previous, root);
  }
  // The share list gets a clone of its own beside the choice's. Writing to it then leaves the
  // item's present list alone, which cancelling relies on.
  const ObjRef current = ChargeChoice::Shares::Get(s.choice);
  s.shares = current != ObjRef{} ? ObjClone(current, root)
                                 : FromPrototype(pref_ref::kShareListPrototype, StoreIdOf(receipt));
  ChargeChoice::Shares::Set(s.choice, s.shares);
  s.amount = ReceiptItem::Amount::Get(receipt, item);
  return s;
}

void AcceptCustomSplit(const CustomSplit& s) {
  const ObjRef pair = MakeRef(StoreIdOf(s.receipt), doc_ref::kBalances);
  const bool charge_to = s.field == kChargeToField;
  if (charge_to) SetOpenReceipt(pair, s.receipt);
  const uint8_t flags = ReceiptItem::Flags::Get(s.receipt, s.item);
  if (charge_to) {
    ReceiptItem::Flags::Set(s.receipt, s.item, flags | ReceiptItem::kChargeToConfirmed);
    ReceiptItem::ChargeTo::Set(s.receipt, s.item, s.choice);
    RefreshDisplay(pair, nullptr);
  } else {
    ReceiptItem::Flags::Set(s.receipt, s.item, flags | ReceiptItem::kOwnedByConfirmed);
    ReceiptItem::OwnedBy::Set(s.receipt, s.item, s.choice);
  }
}

void CancelCustomSplit(const CustomSplit& s) {
  ObjDelete(s.shares);
  ObjDelete(s.choice);
}

CustomShares::CustomShares(const CustomSplit& split) : amount_(split.amount) {
  const ObjRef persons = MakeRef(StoreIdOf(split.receipt), doc_ref::kPersons);
  const uint32_t entries = ElementCount(split.shares, ShareEntry::kSize);
  for (uint32_t i = 0; i < ElementCount(persons, RefList::kElement); ++i) {
    const ObjRef p = RefList::Entry::Get(persons, i);
    double fraction = 0;
    uint8_t marks = 0;
    if (split.payer) {
      fraction = p == split.payer ? 1.0 : 0.0;
    } else {
      // The first entry naming the person counts; a person without one gets an empty, computed
      // row.
      for (uint32_t e = 0; e < entries; ++e) {
        if (ShareEntry::Person::Get(split.shares, e) != p) continue;
        fraction = ShareEntry::Fraction::Get(split.shares, e);
        marks = ShareEntry::Marks::Get(split.shares, e);
        break;
      }
    }
    const uint8_t typed = (marks & ShareEntry::kTypedPercentage) ? kPercentage
                          : (marks & ShareEntry::kTypedAmount)   ? kAmount
                                                                 : kComputed;
    rows_.push_back({p, ReadText(p), {}, {}, typed});
    Show(rows_.size() - 1, amount_ != 0 ? fraction * amount_ : fraction);
  }
}

// Reads the share from the cell that was typed: 25 % typed on an item of 2000 cents gives 500,
// whatever rounding the Amount cell shows.
double CustomShares::Value(size_t row) const {
  const Row& r = rows_[row];
  if (amount_ == 0) return PercentOf(r.percent);
  return r.typed == kPercentage ? PercentOf(r.percent) * amount_ : AmountOf(r.amount);
}

void CustomShares::Show(size_t row, double value) {
  Row& r = rows_[row];
  if (value == 0) {
    r.percent.clear();
    r.amount.clear();
  } else if (amount_ == 0) {
    r.percent = FormatPercent(value);
    r.amount.clear();
  } else {
    r.percent = FormatPercent(value / amount_);
    r.amount = FormatAmount(value);
  }
}

// Spreads the difference over the rows after the typed one, wrapping round. With shares of 1000
// each on 3000 cents, typing 2500 in row 0 leaves d = -1500: row 1 would become -500, so it is
// emptied and d is -500, then row 2 settles at 500 and is the last adjusted.
void CustomShares::Rebalance(size_t row, double typed, uint8_t how) {
  last_adjusted_ = ObjRef{};
  const double total = amount_ != 0 ? amount_ : 1.0;
  const size_t n = rows_.size();
  std::vector<double> values(n);
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    values[i] = i == row ? typed : Value(i);
    sum += values[i];
  }
  double d = total - sum;
  // Each visit settles d or empties a row, which brings d nearer to 0: 2n visits suffice.
  for (size_t k = 1; d != 0 && k <= 2 * n; ++k) {
    const size_t i = (row + k) % n;
    const double next = values[i] + d;
    // Dividing by the total makes this a test for the wrong sign, so it also works for an item
    // with a negative amount.
    if (next / total < 0) {
      values[i] = 0;
      d = next;
    } else {
      values[i] = next;
      d = 0;
    }
    // The walk comes back to the typed row when the others can't absorb d; a lone person who types
    // 2000 of 3000 ends at 3000 again. That row is shown after the loop and is never the last
    // adjusted.
    if (i == row) continue;
    Show(i, values[i]);
    rows_[i].typed = kComputed;
    if (values[i] != 0) last_adjusted_ = rows_[i].person;
  }
  Show(row, values[row]);
  rows_[row].typed = how;
}

EntryError CustomShares::SetPercent(size_t row, std::string_view text) {
  double fraction = 0;
  if (const EntryError e = ParsePercent(text, &fraction); e != EntryError::kNone) return e;
  Rebalance(row, amount_ != 0 ? fraction * amount_ : fraction, kPercentage);
  return EntryError::kNone;
}

EntryError CustomShares::SetAmount(size_t row, std::string_view text) {
  double cents = 0;
  if (const EntryError e = ParseAmount(text, amount_ < 0 ? -1 : 1, &cents); e != EntryError::kNone)
    return e;
  if (std::fabs(cents) > std::fabs(amount_)) return EntryError::kShareAboveItem;
  // With an item amount of 0 only 0 gets here: a share of nothing, kept as no typed entry.
  Rebalance(row, cents, amount_ != 0 ? kAmount : kComputed);
  return EntryError::kNone;
}

void CustomShares::Save(ObjRef shares) const {
  // Cuts the list back to its fixed part, which drops the old entries.
  ObjSetLength(shares, OFixed(ObjResolveChecked(shares)), 0);
  ShareList::Basis::Set(shares, 0.0);
  std::vector<uint8_t> entries;
  const auto append = [&](double fraction, ObjRef person, uint8_t marks) {
    uint8_t e[ShareEntry::kSize] = {};
    StoreF64(e + ShareEntry::Fraction::kOffset, fraction);
    StoreRef(e + ShareEntry::Person::kOffset, person);
    Store8(e + ShareEntry::Marks::kOffset, marks);
    entries.insert(entries.end(), e, e + sizeof e);
  };
  double sum = 0;
  for (const Row& r : rows_) {
    double fraction = PercentOf(r.percent);
    uint8_t marks = r.typed == kPercentage ? ShareEntry::kTypedPercentage : 0;
    if (r.typed == kAmount && amount_ != 0) {
      ShareList::Basis::Set(shares, amount_);
      fraction = AmountOf(r.amount) / amount_;
      marks = ShareEntry::kTypedAmount;
    }
    if (fraction == 0 || r.person == last_adjusted_) continue;
    append(fraction, r.person, marks);
    sum += fraction;
  }
  // Taking what is left of 1.0, instead of this row's own cell, absorbs the rounding of the other
  // cells, so that the fractions add up to the whole item.
  if (last_adjusted_) append(1.0 - sum, last_adjusted_, 0);
  if (!entries.empty())
    ObjInsertBytes(shares, ObjLength(shares), entries.data(),
                   static_cast<uint32_t>(entries.size()));
}

}  // namespace dl
