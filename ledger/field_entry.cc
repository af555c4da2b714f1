/*
 * Applies one edited field of the receipt form to the open receipt and keeps its items adding up
 * to the total. ChangeField and ChangeTaxed both go through Change, which has Apply parse and
 * store the value, refreshes the balances and then runs closing checks that can turn a success
 * into a message code. The last item acts as the remainder: a change of an amount, a tax or the
 * total makes it grow, shrink, appear or vanish. A Context carries the receipt, the current item
 * and the item count through these steps. RememberPaidTo and TypedAmountsBecomePercentages are
 * separate steps for the caller.
 */
#include "ledger/field_entry.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ledger/balances.h"
#include "ledger/item_list.h"
#include "ledger/item_rows.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/sorted_ops.h"
#include "store/store.h"
#include "store/template_builder.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

// 2^53 - 1, up to which a double holds each whole number of cents exactly.
constexpr double kMaxCents = 9007199254740991.0;
constexpr double kNegligible = 0.5;  // a remainder of half a cent or less is no item
// Sorted collection slots sent to the Paid To list.
constexpr uint32_t kSlotInsertOrReplaceAt = 14, kSlotFindFirstWord = 15;

// The item count is a cached copy, so items must be added and removed through the AppendItem and
// DeleteLastItem below; otherwise Last() points at the wrong row. Item() and Last() need an item
// to exist, as both are unsigned.
struct Context {
  StoreId store;
  ObjRef receipt;
  int32_t item;  // -1: none
  uint32_t items;
  ObjRef Ref(Handle handle) const { return MakeRef(store, handle); }
  bool HasItem() const { return item >= 0; }
  uint32_t Item() const { return static_cast<uint32_t>(item); }
  uint32_t Last() const { return items - 1; }
};

// A restricted commit: the object `text` names in `list`, 0 when it names none.
ObjRef CommitRestricted(const Context& c, Handle list, std::string_view text) {
  // Callers that require a name report this null as unknown, so an empty text is refused there
  // like a wrong one.
  if (text.empty()) return ObjRef{};
  ObjRef name = ObjRef{};
  FindListedName(c.Ref(list), Utf8ToUtf16(text), &name);
  return name;
}

void SetBits(ObjRef receipt, uint8_t bits) {
  Receipt::Confirmed::Set(receipt, Receipt::Confirmed::Get(receipt) | bits);
}
void SetItemBits(ObjRef receipt, uint32_t i, uint8_t set, uint8_t clear = 0) {
  const uint8_t flags = ReceiptItem::Flags::Get(receipt, i);
  ReceiptItem::Flags::Set(receipt, i, static_cast<uint8_t>((flags & ~clear) | set));
}

bool Taxed(ObjRef receipt, uint32_t i) {
  return (ReceiptItem::Flags::Get(receipt, i) & ReceiptItem::kTaxed) != 0;
}

// Sets the last item's amount to a guess.
void SetRemainder(const Context& c, double x) {
  ReceiptItem::Amount::Set(c.receipt, c.Last(), x);
  // Without the confirmed bit the amount stays a guess, which ChangeItem may recompute when the
  // tax of this item changes.
  SetItemBits(c.receipt, c.Last(), 0, ReceiptItem::kAmountConfirmed);
}

void AppendItem(Context& c) {
  dl::AppendItem(c.store, c.receipt);
  ++c.items;
}

void DeleteLastItem(Context& c) {
  dl::DeleteLastItem(c.store, c.receipt);
  --c.items;
}

// What the current item charges with new values.
struct NewValues {
  double amount;
  bool taxed;
  double rate;
  double Charged() const { return taxed ? amount * (1.0 + rate) : amount; }
};

// The sum charged by every item but the last; the current one with `changed` when given.
double OthersCharged(const Context& c, const NewValues* changed) {
  // The receipt still holds the old values of the current item at this point, hence the
  // substitution. When the current item is the last one the loop doesn't reach it, and the caller
  // has to add its charge.
  double sum = 0;
  for (uint32_t i = 0; i + 1 < c.items; ++i)
    sum +=
        changed && c.HasItem() && i == c.Item() ? changed->Charged() : ChargedAmount(c.receipt, i);
  return sum;
}

// Also turns down the infinity or NaN that comes from dividing by 1 + rate at a rate of -100 %.
bool InRange(double x) {
  return !(x > kMaxCents || x < -kMaxCents) && !std::isnan(x);
}

// The remainder rule after a change of the current item's amount, taxed state or rate.
EntryError ChangeItem(Context& c, uint8_t field, double amount, bool taxed, double rate,
                      FieldOutcome* out) {
  // Works out the new remainder x, in one of three ways, before anything is written, so an amount
  // out of range leaves the receipt as it was. Where the remainder item is taxed, x is divided by
  // 1 + rate, because items store amounts before tax: 2140 cents left at 7 % are stored as 2000.
  const ObjRef r = c.receipt;
  const uint32_t i = c.Item();
  const double total = Receipt::Total::Get(r);
  const NewValues changed{amount, taxed, rate};
  const double others = OthersCharged(c, &changed);
  // An item before the last one changed, so the last takes what is left, even if its amount was
  // confirmed. With a total of 3000 and untaxed items of 1000 and 2000, typing 1200 in the first
  // makes the last 1800, and typing 3000 deletes it.
  if (i != c.Last()) {
    double x = total - others;
    if (Taxed(r, c.Last())) x /= 1.0 + ReceiptItem::TaxRate::Get(r, c.Last());
    if (!InRange(x)) return EntryError::kAmountOutOfRange;
    if (std::fabs(x) > kNegligible)
      SetRemainder(c, x);
    else
      DeleteLastItem(c);
    out->item_rows = true;
  } else if (field == form_field::kAmount ||
             (ReceiptItem::Flags::Get(r, i) & ReceiptItem::kAmountConfirmed)) {
    // The last item keeps its own amount here, so what it leaves uncovered needs a new item: 1000
    // typed for the only item of a 3000 receipt appends one of 2000. That item doesn't exist yet,
    // so the tax state and rate come from the new-receipt template.
    const ObjRef model = c.Ref(doc_ref::kNewReceipt);
    double x = total - (others + changed.Charged());
    if (Taxed(model, 0)) x /= 1.0 + ReceiptItem::TaxRate::Get(model, 0);
    if (!InRange(x)) return EntryError::kAmountOutOfRange;
    if (std::fabs(x) > kNegligible) {
      AppendItem(c);
      SetRemainder(c, x);
      out->item_rows = true;
    }
  } else {
    // The tax of the last item changed while its amount was still a guess. The amount is refitted
    // so that its charge with tax still fills the total, and the form's own fields need redrawing.
    double x = total - others;
    if (taxed) x /= 1.0 + rate;
    if (!InRange(x)) return EntryError::kAmountOutOfRange;
    SetRemainder(c, x);
    out->fields = true;
  }
  // Index i is still valid, since a deletion above removes the last item only when i is an earlier
  // one. The two tax cases don't write `amount`, which would undo the refitted guess.
  switch (field) {
    case form_field::kAmount:
      ReceiptItem::Amount::Set(r, i, amount);
      SetItemBits(r, i, ReceiptItem::kAmountConfirmed);
      break;
    case form_field::kTax:
      SetItemBits(r, i, ReceiptItem::kTaxClicked | (taxed ? ReceiptItem::kTaxed : 0),
                  taxed ? 0 : ReceiptItem::kTaxed);
      break;
    default:
      ReceiptItem::TaxRate::Set(r, i, rate);
      SetItemBits(r, i, ReceiptItem::kTaxRateTyped);
      break;
  }
  out->item_rows = true;
  return EntryError::kNone;
}

// The last item absorbs the new total. With untaxed items of 1000 and 2000 cents, a total of 2500
// makes the last 1500, and a total of 1000 leaves nothing, so it is deleted unless it is the
// current item. As in ChangeItem, the range is checked before the first write.
EntryError ChangeTotal(Context& c, std::string_view text, FieldOutcome* out) {
  double total = 0;
  if (const EntryError e = ParseAmount(text, 0, &total); e != EntryError::kNone) return e;
  const ObjRef r = c.receipt;
  double x = total - OthersCharged(c, nullptr);
  if (Taxed(r, c.Last())) x /= 1.0 + ReceiptItem::TaxRate::Get(r, c.Last());
  if (!InRange(x)) return EntryError::kAmountOutOfRange;
  Receipt::Total::Set(r, total);
  SetBits(r, Receipt::kTotalConfirmed);
  // The only item stays, whatever the total: a receipt always has one.
  if (std::fabs(x) > kNegligible || c.items == 1 || (c.HasItem() && c.Item() == c.Last())) {
    SetRemainder(c, x);
    out->fields = c.HasItem() && c.Item() == c.Last();
  } else {
    DeleteLastItem(c);
  }
  out->item_rows = true;
  out->summary_row = true;
  return EntryError::kNone;
}

// A nameless custom choice belongs to its item: another item charged the same way gets a copy of
// the choice and of its share list, so that changing one item's shares leaves the other's alone.
ObjRef ChoiceForNewItem(const Context& c, ObjRef choice) {
  // A named choice may be shared between items, so it is handed on as it is, like null.
  if (!choice || !ReadText(choice).empty()) return choice;
  const ObjRef root = c.Ref(kRootHandle);
  const ObjRef shares = ChargeChoice::Shares::Get(choice);
  const ObjRef copy = ObjClone(choice, root);
  if (shares) ChargeChoice::Shares::Set(copy, ObjClone(shares, root));
  return copy;
}

// The recurring-expense fill: the newest receipt, paid to a remembered name, takes as guesses
// what the receipt that last used the name had, wherever the user typed nothing yet.
void FillFromLastUse(Context& c, ObjRef previous, FieldOutcome* out) {
  const ObjRef list = c.Ref(doc_ref::kReceipts);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  if (!previous || previous == c.receipt || n == 0 ||
      ReceiptList::Entry::Get(list, n - 1) != c.receipt)
    return;
  ObjResolveChecked(previous);
  // The remembered reference must still lead to a receipt, and one with an item: item 0 is read
  // below, and the index of the last item would wrap round at a count of 0.
  if (OClass(ObjResolve(previous)) != Receipt::kClass ||
      ElementCount(previous, ReceiptItem::kSize) == 0)
    return;
  const ObjRef r = c.receipt;
  const uint8_t confirmed = Receipt::Confirmed::Get(r);
  if (!(confirmed & Receipt::kPaidByConfirmed))
    Receipt::PaidBy::Set(r, Receipt::PaidBy::Get(previous));
  // With several items the user has already divided the receipt, so only Paid By is filled in.
  if (c.items == 1) {
    if (!(confirmed & Receipt::kTotalConfirmed))
      Receipt::Total::Set(r, Receipt::Total::Get(previous));
    const uint8_t flags = ReceiptItem::Flags::Get(r, 0);
    if (!(flags & ReceiptItem::kTaxRateTyped))
      ReceiptItem::TaxRate::Set(r, 0, ReceiptItem::TaxRate::Get(previous, 0));
    if (!(flags & ReceiptItem::kAmountConfirmed)) {
      // Depends on the total and the tax rate having been filled in just above. With a total of
      // 5350 taken over and a rate of 7 %, a taxed item gets 5000; whether it is taxed is its own
      // flag, not the earlier receipt's.
      double amount = Receipt::Total::Get(r);
      if (flags & ReceiptItem::kTaxed) amount /= 1.0 + ReceiptItem::TaxRate::Get(r, 0);
      ReceiptItem::Amount::Set(r, 0, amount);
    } else {
      // An amount the user typed stays; a remainder takes what it no longer covers.
      const ObjRef model = c.Ref(doc_ref::kNewReceipt);
      // A total of 5000 with 3000 typed for an untaxed item leaves 2000, which goes to an appended
      // item. A value out of range is skipped without a message, as nothing the user typed is
      // wrong.
      double x = Receipt::Total::Get(r) - ChargedAmount(r, 0);
      if (Taxed(model, 0)) x /= 1.0 + ReceiptItem::TaxRate::Get(model, 0);
      if (InRange(x) && std::fabs(x) > kNegligible) {
        AppendItem(c);
        SetRemainder(c, x);
      }
    }
    if (!(flags & ReceiptItem::kChargeToConfirmed)) {
      // Charge To comes from the last item of the earlier receipt, while the tax rate above came
      // from its first.
      const uint32_t last = ElementCount(previous, ReceiptItem::kSize) - 1;
      const ObjRef choice = ReceiptItem::ChargeTo::Get(previous, last);
      if (choice != ReceiptItem::ChargeTo::Get(r, 0))
        ReceiptItem::ChargeTo::Set(r, 0, ChoiceForNewItem(c, choice));
    }
    out->item_rows = true;
  }
  out->fields = true;
}

// Whether `name` can go on being Paid To's new name object: a plain text of this store that the
// open receipt still names and that the Paid To list does not hold (an undo, a rollback or
// another document may have taken it away).
bool ReusableNewName(const Context& c, ObjRef name) {
  // The order matters: the store and the handle table are checked before EntryOf reads the entry,
  // and the object is resolved only once its entry is known not to be free.
  if (!name || StoreIdOf(name) != c.store || !HandleInTable(name) ||
      (EState(EntryOf(name)) & kStateFree) || Receipt::PaidTo::Get(c.receipt) != name)
    return false;
  if (OClass(ObjResolveChecked(name)) != kClassText) return false;
  // The search gives 0 for a name the list doesn't hold. A listed name must not be reused, because
  // WriteText would change it in place for the other receipts that share it.
  return ObjSend<uint32_t>(SlotOffset(kSlotFindFirstWord), c.Ref(doc_ref::kPaidToNames),
                           name.value()) == 0;
}

// An empty text clears the name, a listed one shares the list's object and triggers the fill, and
// anything else is written to a text object of its own. `new_name` carries that object from one
// call to the next, so typing on rewrites it instead of cloning another.
EntryError ChangePaidTo(Context& c, std::string_view text, ObjRef* new_name, FieldOutcome* out) {
  out->summary_row = true;
  const ObjRef r = c.receipt;
  if (text.empty()) {
    Receipt::PaidTo::Set(r, ObjRef{});
    SetBits(r, Receipt::kPaidToConfirmed);
    return EntryError::kNone;
  }
  const std::u16string name = Utf8ToUtf16(text);
  const ObjRef names = c.Ref(doc_ref::kPaidToNames);
  ObjRef listed = ObjRef{};
  const int32_t at = FindListedName(names, name, &listed);
  if (at >= 0) {
    ObjInUseAgain(listed);  // a remembered name no receipt used at the last rewrite
    Receipt::PaidTo::Set(r, listed);
    SetBits(r, Receipt::kPaidToConfirmed);
    FillFromLastUse(c, PaidToList::LastReceipt::Get(names, static_cast<uint32_t>(at)), out);
    return EntryError::kNone;
  }
  ObjRef fresh = new_name ? *new_name : ObjRef{};
  if (!ReusableNewName(c, fresh))
    fresh = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), c.Ref(kRootHandle));
  WriteText(fresh, name);
  if (new_name) *new_name = fresh;
  Receipt::PaidTo::Set(r, fresh);
  SetBits(r, Receipt::kPaidToConfirmed);
  return EntryError::kNone;
}

EntryError ChangeDescription(const Context& c, std::string_view text) {
  const ObjRef r = c.receipt;
  const uint32_t i = c.Item();
  const ObjRef d = ReceiptItem::Description::Get(r, i);
  if (text.empty()) {
    // The item lets go of the text before it is deleted, so it doesn't keep a reference to a freed
    // object.
    ReceiptItem::Description::Set(r, i, ObjRef{});
    if (d) ObjDelete(d);
  } else {
    const ObjRef object =
        d != ObjRef{} ? d
                      : ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), c.Ref(kRootHandle));
    WriteText(object, Utf8ToUtf16(text));
    ReceiptItem::Description::Set(r, i, object);
  }
  SetItemBits(r, i, ReceiptItem::kDescriptionConfirmed);
  return EntryError::kNone;
}

// The field's own step of the change; the closing checks follow in Change.
EntryError Apply(Context& c, const FieldEdit& edit, uint8_t field, std::string_view text,
                 bool taxed_box, bool* armed, FieldOutcome* out) {
  const ObjRef r = c.receipt;
  switch (field) {
    case form_field::kDate: {
      PackedDate date = Receipt::Date::Get(r);
      if (const EntryError e = ParseDate(text, &date); e != EntryError::kNone) return e;
      Receipt::Date::Set(r, date);
      SetBits(r, Receipt::kDateConfirmed);
      out->summary_row = true;
      *armed = true;
      return EntryError::kNone;
    }
    case form_field::kPaidTo:
      return ChangePaidTo(c, text, edit.new_paid_to, out);
    case form_field::kTotal:
      return ChangeTotal(c, text, out);
    case form_field::kPaidBy: {
      const ObjRef person = CommitRestricted(c, doc_ref::kPersons, text);
      if (!person) return EntryError::kPersonUnknown;
      Receipt::PaidBy::Set(r, person);
      SetBits(r, Receipt::kPaidByConfirmed);
      out->summary_row = true;
      return EntryError::kNone;
    }
    default:
      break;
  }
  if (!c.HasItem()) return EntryError::kNone;
  const uint32_t i = c.Item();
  switch (field) {
    case form_field::kChargeTo: {
      const ObjRef choice = CommitRestricted(c, doc_ref::kChargeChoices, text);
      if (!choice) return EntryError::kChargeToUnknown;
      // The Custom entry is never stored as a choice: the item stays unchanged and the code tells
      // the caller that custom shares were asked for.
      if (choice == c.Ref(doc_ref::kCustomChoice)) return EntryError::kCustomChargeTo;
      ReceiptItem::ChargeTo::Set(r, i, choice);
      SetItemBits(r, i, ReceiptItem::kChargeToConfirmed);
      *armed = choice == c.Ref(doc_ref::kSplitEqually);
      out->summary_row = out->item_rows = true;
      return EntryError::kNone;
    }
    case form_field::kAmount: {
      double amount = 0;
      if (const EntryError e = ParseAmount(text, 0, &amount); e != EntryError::kNone) return e;
      return ChangeItem(c, field, amount, Taxed(r, i), ReceiptItem::TaxRate::Get(r, i), out);
    }
    case form_field::kTax:
      return ChangeItem(c, field, ReceiptItem::Amount::Get(r, i), taxed_box,
                        ReceiptItem::TaxRate::Get(r, i), out);
    case form_field::kTaxRate: {
      double rate = 0;
      if (const EntryError e = ParsePercent(text, &rate); e != EntryError::kNone) return e;
      return ChangeItem(c, field, ReceiptItem::Amount::Get(r, i), Taxed(r, i), rate, out);
    }
    case form_field::kDescription:
      out->item_rows = true;
      return ChangeDescription(c, text);
    case form_field::kOwnedBy: {
      const ObjRef owner = CommitRestricted(c, doc_ref::kOwnedByChoices, text);
      if (!owner) return EntryError::kPersonUnknown;
      if (owner == c.Ref(doc_ref::kCustomChoice)) return EntryError::kCustomOwnedBy;
      ReceiptItem::OwnedBy::Set(r, i, owner);
      SetItemBits(r, i, ReceiptItem::kOwnedByConfirmed);
      out->item_rows = true;
      return EntryError::kNone;
    }
    default:
      throw StoreError(ErrorKind::kRefused, "The receipt form has no such field.");
  }
}

FieldOutcome Change(StoreId store, const FieldEdit& edit, uint8_t field, std::string_view text,
                    bool taxed_box) {
  // Carries out an edit from start to end. A code from Apply means the field wasn't stored,
  // whereas the codes set by the checks further down come with a change that has been made and
  // stays.
  ObjResolveChecked(edit.receipt);
  Context c{store, edit.receipt, edit.item, ElementCount(edit.receipt, ReceiptItem::kSize)};
  if (c.items == 0) throw StoreError("A receipt has no item.");
  // An index outside the receipt is treated as no current item, so the receipt's own fields can
  // still be edited.
  if (c.item < 0 || static_cast<uint32_t>(c.item) >= c.items) c.item = -1;
  // Description and Owned By have no part in the balances, so both balance calls are skipped for
  // them.
  const bool balances = field != form_field::kDescription && field != form_field::kOwnedBy;
  const bool item_field = field >= form_field::kChargeTo;
  FieldOutcome out;
  // Leaves before the pending message is written, so an earlier one stays.
  if (item_field && !c.HasItem()) return out;

  // Noted before Apply so that the closing checks can tell whether the amount or the choice
  // changed.
  const double amount_before = c.HasItem() ? ReceiptItem::Amount::Get(c.receipt, c.Item()) : 0;
  const ObjRef choice_before =
      c.HasItem() ? ReceiptItem::ChargeTo::Get(c.receipt, c.Item()) : ObjRef{};
  const ObjRef pair = c.Ref(doc_ref::kBalances);
  if (balances) SetOpenReceipt(pair, c.receipt);
  // Set by Apply when a date was stored or Split Equally was chosen. Other edits don't raise the
  // message that nobody was present, even if the refresh finds that to be so.
  bool armed = false;
  EntryError code = Apply(c, edit, field, text, taxed_box, &armed, &out);

  bool nobody = false;
  // Pairs with SetOpenReceipt, which has to come before the receipt changes; it runs even when
  // Apply has refused the text.
  if (balances) RefreshDisplay(pair, &nobody);
  if (c.HasItem() && c.Item() < c.items) {
    const uint32_t i = c.Item();
    // An item owned by someone needs a description, whichever of the two fields was edited last.
    // Each check here requires that no code is set yet, so the first message wins.
    if (!balances && code == EntryError::kNone &&
        ReceiptItem::Description::Get(c.receipt, i) == ObjRef{} &&
        ReceiptItem::OwnedBy::Get(c.receipt, i) != c.Ref(doc_ref::kNobody))
      code = EntryError::kNoDescription;
    if (nobody && armed && code == EntryError::kNone) code = EntryError::kNobodyPresent;
    if (code == EntryError::kNone && ReceiptItem::Amount::Get(c.receipt, i) != amount_before) {
      // Only shares the item had before: a choice the change brought came with its own amounts.
      const ObjRef choice = ReceiptItem::ChargeTo::Get(c.receipt, i);
      if (choice && choice == choice_before && ReadText(choice).empty()) {
        const ObjRef shares = ChargeChoice::Shares::Get(choice);
        // A basis other than 0 means that shares were typed as amounts of the old item amount. The
        // fractions still divide the item, but no longer give those amounts;
        // TypedAmountsBecomePercentages brings the marks in line.
        if (shares && ShareList::Basis::Get(shares) != 0.0) code = EntryError::kFixedShareToPercent;
      }
    }
  } else if (nobody && armed && code == EntryError::kNone) {
    code = EntryError::kNobodyPresent;
  }
  // Written on success too, which clears the message of an earlier edit.
  EditContext::PendingMessage::Set(c.Ref(doc_ref::kEditContext), static_cast<uint8_t>(code));
  out.code = code;
  return out;
}

}  // namespace

// Finds `text` by binary search, so the list must be in CompareText order. Returns the entry's
// index, or -1 with `name` left untouched.
int32_t FindListedName(ObjRef list, std::u16string_view text, ObjRef* name) {
  const NameListShape shape = NameListShapeOf(list);
  const auto name_at = [&](size_t i) {
    const ObjRef r = NameListEntry(list, shape, static_cast<uint32_t>(i));
    return std::pair<ObjRef, std::u16string>(r, NameText(r));
  };
  const SearchResult found = BinarySearch(
      shape.count, [&](size_t i) { return CompareText(text, name_at(i).second); },
      SearchMode::kFirstEqual);
  if (!found.found) return -1;
  const auto [r, listed] = name_at(found.index);
  // CompareText may rank different texts as equal, so the match is confirmed character by
  // character.
  if (!r || listed != text) return -1;
  if (name) *name = r;
  return static_cast<int32_t>(found.index);
}

// Makes `receipt` the last use of its Paid To name, which is what FillFromLastUse later starts
// from. The result gives the entry's index and whether it is new, in which case later entries have
// moved up by one; a receipt without a name records nothing.
RecordedName RememberPaidTo(StoreId store, ObjRef receipt) {
  const ObjRef name = Receipt::PaidTo::Get(receipt);
  if (!name) return {};
  const ObjRef list = MakeRef(store, doc_ref::kPaidToNames);
  uint8_t element[PaidToList::kElement];
  StoreRef(element, name);
  StoreRef(element + 4, receipt);
  const uint8_t* e = element;
  const uint32_t at = ObjSend<uint32_t>(SlotOffset(kSlotInsertOrReplaceAt), list, e);
  const bool inserted = at != kReplaced;
  // A replacement doesn't report where it happened, so the entry is looked up by its name.
  const uint32_t position =
      inserted ? at : ObjSend<uint32_t>(SlotOffset(kSlotFindFirstWord), list, name.value());
  const uint32_t fixed = OFixed(ObjResolve(list));
  // Positions are byte offsets that count the fixed part, so a smaller one means not found. With a
  // fixed part of 24 bytes and elements of 8, position 40 is index 2.
  if (position < fixed) return {};
  return {static_cast<int32_t>((position - fixed) / PaidToList::kElement), inserted};
}

// Keeps the fractions and changes just what they were typed as. A share of 500 on an item of 2000
// is stored as 0.25, so after this it counts as a typed 25 % and gives 1000 once the item is 4000.
// The basis of 0 records that no typed amounts remain.
void TypedAmountsBecomePercentages(ObjRef choice) {
  const ObjRef shares = ChargeChoice::Shares::Get(choice);
  if (!shares) return;
  for (uint32_t i = 0; i < ElementCount(shares, ShareEntry::kSize); ++i) {
    const uint8_t marks = ShareEntry::Marks::Get(shares, i);
    if (marks & ShareEntry::kTypedAmount)
      ShareEntry::Marks::Set(
          shares, i,
          static_cast<uint8_t>((marks & ~ShareEntry::kTypedAmount) | ShareEntry::kTypedPercentage));
  }
  ShareList::Basis::Set(shares, 0.0);
}

// The tax check box is refused here because its state can't come from text: Change would take the
// `false` passed below as unchecked.
FieldOutcome ChangeField(StoreId store, const FieldEdit& edit, uint8_t field,
                         std::string_view text) {
  if (field == form_field::kTax)
    throw StoreError(ErrorKind::kRefused, "The tax check box has no text.");
  return Change(store, edit, field, text, false);
}

FieldOutcome ChangeTaxed(StoreId store, const FieldEdit& edit, bool taxed) {
  return Change(store, edit, form_field::kTax, std::string_view(), taxed);
}

}  // namespace dl
