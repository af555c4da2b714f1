/*
 * Turns the entries of a balance sheet into lines saying who owes whom how much, keeps the chosen
 * line, and records the payment of that line as a receipt. The choice is stored in the sheet as a
 * byte offset together with the debtor, and PayUp needs both. PayUp recalculates the balances,
 * reads the choice from the pair's display sheet, fills the receipt and then refreshes the
 * display.
 */
#include "ledger/payup.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "ledger/balances.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "resources/strings.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr StringId kLineFormat{32891};

// The sheet's references are plain: one may name nothing, or an object that has no name.
std::string SheetNameOf(ObjRef person) {
  try {
    return NameOf(person);
  } catch (const StoreError&) {
    return std::string();
  }
}

// The format with each "%s" replaced by the next argument, in order.
std::string Substitute(std::string_view format, std::initializer_list<std::string_view> args) {
  // Inserted text is not scanned again, so a name containing %s stays as it is. Once the arguments
  // run out, a further %s is copied literally.
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
      out += *arg++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

// The entry's debtor and creditor by the sign of its balance.
PayUpLine LineOf(ObjRef sheet, uint32_t index) {
  // A balance of -12.5 makes the entry's person the debtor for 12.5; +12.5 makes the counterpart
  // the debtor for the same amount. Zero takes the first branch.
  const double balance = BalanceEntry::Balance::Get(sheet, index);
  const ObjRef person = BalanceEntry::Person::Get(sheet, index);
  const ObjRef counterpart = BalanceEntry::Counterpart::Get(sheet, index);
  const uint32_t offset = BalanceSheet::kFixed + index * BalanceEntry::kSize;
  if (balance >= 0.0) return {counterpart, person, balance, offset};
  return {person, counterpart, -1.0 * balance, offset};
}

}  // namespace

ObjRef OwnChargeChoice(ObjRef person) {
  ObjRef choice = FindPersonChoice(person, true);
  if (!choice) choice = FindPersonChoice(person, false);
  if (!choice) throw StoreError("A person has no Charge To choice of their own.");
  return choice;
}

std::vector<PayUpLine> PayUpLines(ObjRef sheet) {
  const uint32_t count = ElementCount(sheet, BalanceEntry::kSize);
  if (OFixed(ObjResolve(sheet)) != BalanceSheet::kFixed)
    throw StoreError("A balance sheet does not have the balance sheet layout.");
  // LinesEnd is a byte offset: two whole entries past kFixed give 2 lines. Testing before the
  // subtraction prevents unsigned wrapping, and the cap keeps the reads within the sheet's
  // entries.
  const uint32_t end = BalanceSheet::LinesEnd::Get(sheet);
  const uint32_t lines = end > BalanceSheet::kFixed
                             ? std::min((end - BalanceSheet::kFixed) / BalanceEntry::kSize, count)
                             : 0;
  std::vector<PayUpLine> out;
  for (uint32_t i = 0; i < lines; ++i) out.push_back(LineOf(sheet, i));
  return out;
}

std::string PayUpLineText(const PayUpLine& line) {
  // The negated test also catches a NaN amount. The row keeps its place with empty text, so row
  // numbers still match the entries.
  if (!(std::fabs(line.amount) > kPayUpLineThreshold)) return std::string();
  return Substitute(LoadString(kLineFormat), {SheetNameOf(line.debtor), SheetNameOf(line.creditor),
                                              FormatAmount(line.amount)});
}

uint32_t PayUpRowCount(ObjRef sheet) {
  return static_cast<uint32_t>(PayUpLines(sheet).size());
}

std::string PayUpRowText(ObjRef sheet, uint32_t row) {
  const std::vector<PayUpLine> lines = PayUpLines(sheet);
  return row < lines.size() ? PayUpLineText(lines[row]) : std::string();
}

int32_t SelectedPayUpRow(ObjRef sheet) {
  const uint32_t at = BalanceSheet::SelectedLine::Get(sheet);
  // An offset before the entries or inside one selects nothing; kFixed + 2 * kSize is row 2,
  // provided there are at least 3 lines.
  if (at < BalanceSheet::kFixed || (at - BalanceSheet::kFixed) % BalanceEntry::kSize != 0)
    return -1;
  const uint32_t row = (at - BalanceSheet::kFixed) / BalanceEntry::kSize;
  return row < PayUpRowCount(sheet) ? static_cast<int32_t>(row) : -1;
}

void CheckQuickStart(ObjRef sheet) {
  const ObjRef prefs = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  if (!Preferences::QuickStartPending::Get(prefs)) return;
  const uint32_t persons =
      ElementCount(MakeRef(StoreIdOf(sheet), doc_ref::kPersons), RefList::kElement);
  const std::vector<PayUpLine> lines = PayUpLines(sheet);
  if (persons == 0 || lines.empty()) return;
  const double b = BalanceEntry::Balance::Get(sheet, 0);
  const double x = std::fabs(b) > kPayUpLineThreshold ? std::fabs(b) : b;
  // With 90 shared by 3 persons and a base of 5 the answer is 35. A first balance beyond the
  // threshold is compared without its sign, and a match clears the flag, so later calls return
  // early.
  const double answer =
      Preferences::QuickStartShared::Get(prefs) / persons + Preferences::QuickStartBase::Get(prefs);
  if (std::fabs(x - answer) < 1e-7) Preferences::QuickStartPending::Set(prefs, 0);
}

bool SelectPayUpLine(ObjRef sheet, uint32_t index) {
  const std::vector<PayUpLine> lines = PayUpLines(sheet);
  if (index >= lines.size()) return false;
  // Both fields are set together: PayUp stops when Selected is null and finds the line through
  // SelectedLine.
  BalanceSheet::SelectedLine::Set(sheet, lines[index].offset);
  BalanceSheet::Selected::Set(sheet, lines[index].debtor);
  return true;
}

PayUpResult PayUp(StoreId store) {
  const ObjRef pair = MakeRef(store, doc_ref::kBalances);
  const ObjRef receipts = MakeRef(store, doc_ref::kReceipts);
  const uint32_t n = ElementCount(receipts, ReceiptList::kElement);
  const ObjRef last = n > 0 ? ReceiptList::Entry::Get(receipts, n - 1) : ObjRef{};
  // An entry row nobody has typed into stays last: the Pay Up receipt goes in before it, and is
  // added only when there is a line to record.
  const bool before_entry_row = last != ObjRef{} && IsUntouchedReceipt(store, last);
  PayUpResult result{ObjRef{}, 0, false, false};
  if (before_entry_row) {
    result.receipt = last;
    result.index = n - 1;
  } else {
    const AddedReceipt added = AddReceipt(store);
    result.receipt = added.receipt;
    result.index = added.index;
  }
  RecomputeAll(receipts, pair, &result.nobody_present);
  SetOpenReceipt(pair, result.receipt);

  const ObjRef display = BalancePair::Display::Get(pair);
  // Without a usable choice the result keeps filled false and names the untouched entry row or the
  // receipt just added, which stays in the list.
  if (!BalanceSheet::Selected::Get(display)) return result;
  const uint32_t at = BalanceSheet::SelectedLine::Get(display);
  const uint32_t count = ElementCount(display, BalanceEntry::kSize);
  if (at < BalanceSheet::kFixed || (at - BalanceSheet::kFixed) % BalanceEntry::kSize != 0 ||
      (at - BalanceSheet::kFixed) / BalanceEntry::kSize >= count)
    return result;
  const PayUpLine line = LineOf(display, (at - BalanceSheet::kFixed) / BalanceEntry::kSize);

  if (before_entry_row) {
    const AddedReceipt added = InsertReceipt(store, n - 1);
    result.receipt = added.receipt;
    result.index = added.index;
    // The entry row was opened above; the inserted receipt takes its place as the open one.
    SetOpenReceipt(pair, result.receipt);
  }
  const ObjRef receipt = result.receipt;
  if (ElementCount(receipt, ReceiptItem::kSize) == 0)
    throw StoreError("The new-receipt template has no item.");
  // The debtor pays and the creditor is charged the whole amount, which offsets the debt.
  Receipt::PaidBy::Set(receipt, line.debtor);
  Receipt::Total::Set(receipt, line.amount);
  Receipt::PaidTo::Set(receipt,
                       ObjClone(MakeRef(store, doc_ref::kPayUpText), MakeRef(store, kRootHandle)));
  ReceiptItem::ChargeTo::Set(receipt, 0, OwnChargeChoice(line.creditor));
  const bool taxed = ReceiptItem::Flags::Get(receipt, 0) & ReceiptItem::kTaxed;
  // A taxed item stores its amount before tax: 110 at a rate of 0.1 is stored as 100, so that
  // adding the tax gives the receipt's total again.
  ReceiptItem::Amount::Set(
      receipt, 0,
      taxed ? line.amount / (ReceiptItem::TaxRate::Get(receipt, 0) + 1.0) : line.amount);
  result.filled = true;

  const ObjRef context = MakeRef(store, doc_ref::kEditContext);
  // This reaches EditContext's own slot 5, which opens the receipt with the focus on the Date
  // field, so the focus is set after it.
  SelectOnly(context, static_cast<int32_t>(result.index));
  EditContext::FocusWindow::Set(context, EditContext::kFocusFormField);
  RefreshDisplay(pair, &result.nobody_present);
  return result;
}

}  // namespace dl
