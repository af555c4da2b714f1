// The running balances of a household: the two BalanceSheets, the BalancePair that ties them to
// the receipt open in the form, and the settle-up that pairs debtors with creditors.
//
// A balance is a float64 count of cents, never rounded: positive when the household owes the
// person. The pair keeps the invariant
//   working = every receipt of the ReceiptList except openReceipt,
//   display = working + openReceipt, settled up,
// so an edit of the open receipt costs one receipt's arithmetic: SetOpenReceipt before the change
// is written, RefreshDisplay after it. Whatever changes other receipts, persons, dates or
// categories uses RecomputeAll. Every change goes through the store's write access, so it is
// undone with the action that made it; nothing is written where the value does not change.
//
// `nobody_present` is an out flag: set to true when a Split Equally item fell on a date with no
// active person present (its payer then bears the item), never cleared.
#ifndef DIVVYLOOM_LEDGER_BALANCES_H_
#define DIVVYLOOM_LEDGER_BALANCES_H_

#include <cstdint>
#include <vector>

#include "store/format.h"
#include "values/packed_date.h"

namespace dl {

// A receipt's date: its `date`, or the default date (entry/value_text.h) when that is 0.
PackedDate ReceiptDate(ObjRef receipt);

// --- BalanceSheet ---

// The index of `person`'s entry, appending a zero-filled entry for it when there is none.
uint32_t FindOrAddEntry(ObjRef sheet, ObjRef person);

// One change that adding a receipt makes to a person's balance.
struct BalanceChange {
  ObjRef person;
  double delta;        // cents: a credit is positive, a debit negative
  uint32_t item;       // the receipt's item it comes from
  bool split_equally;  // a debit of a Split Equally item
};

// The changes adding `receipt` makes, in the order ApplyReceipt stores them: for each item, the
// payer's credit with the item's charge (amount, times 1 + taxRate when taxed), then its debits,
// each person at most once: charge / count to each of the count persons present on the receipt's
// date (Split Equally; the payer alone when nobody is), or charge times each fraction of the
// item's choice. Replaying them in order gives exactly the balances ApplyReceipt stores.
std::vector<BalanceChange> ReceiptChanges(ObjRef receipt, bool* nobody_present);

// Adds (add = true) or removes the effect of `receipt` (its ReceiptChanges) on the sheet.
void ApplyReceipt(ObjRef sheet, ObjRef receipt, bool add, bool* nobody_present);

// Removes every entry; earliestDate 0xFFFFFFFF, latestDate 0, linesEnd and selectedLine the
// element start. `selected` and `highWater` stay.
void ClearSheet(ObjRef sheet);

// Drops the entries whose person a rewrite of the store set to 0.
void PurgeSheet(ObjRef sheet);

// Pairs debtors with creditors (each entry's counterpart), sorts the entries (lines first, the
// largest first; then by name), and fixes linesEnd, selectedLine and selected.
void SettleUp(ObjRef sheet);

// Cents: a balance no larger than this in magnitude draws no pay-up line.
inline constexpr double kPayUpLineThreshold = 0.5;

// SettleUp, then ends the sheet's live registration: the pay-up list registered for it hears
// that and redraws its lines (ledger/live_windows.h).
void SettleUpAndRedraw(ObjRef sheet);

// One step of the settle-up's pairing walk over the entries in their order: the amount moved from
// the debtor to the creditor, the smaller of what each still had to settle. Replaying every step
// as a payment leaves every balance at zero, up to rounding, when the balances sum to zero.
struct MatchedPair {
  ObjRef debtor;
  ObjRef creditor;
  double amount;  // cents, > 0
};
std::vector<MatchedPair> PairingWalk(ObjRef sheet);

// --- BalancePair ---

// The receipt leaves the ledger: openReceipt is cleared when it is r, else r leaves the working
// sheet.
void RemoveReceipt(ObjRef pair, ObjRef receipt);
// Makes r (0 = none) the open receipt: the previous one joins the working sheet, r leaves it.
void SetOpenReceipt(ObjRef pair, ObjRef receipt);
// display = working (copied only when different) + openReceipt, settled up and redrawn.
void RefreshDisplay(ObjRef pair, bool* nobody_present);

// --- ReceiptList ---

// Clears the sheet and adds every receipt of the list, in list order.
void RebuildSheet(ObjRef receipts, ObjRef sheet, bool* nobody_present);
// openReceipt = 0; rebuilds the display sheet, copies it over the working sheet, settles up the
// display sheet and redraws.
void RecomputeAll(ObjRef receipts, ObjRef pair, bool* nobody_present);

// --- Methods ---

// The class methods the store sends (installed by InstallLedgerMethods).
namespace balance_methods {
// BalanceSheet slot 2: the purge after a rewrite cleared a person reference.
uint8_t* Purge(uint8_t* self, ObjRef ref);
// BalanceSheet slot 7: the sort order of two entries.
int32_t Compare(uint8_t* self, ObjRef ref, const uint8_t* key, const uint8_t* element);
// BalancePair slots 3, 4 and 5.
void RemoveReceipt(uint8_t* self, ObjRef ref, ObjRef receipt);
void SetOpenReceipt(uint8_t* self, ObjRef ref, ObjRef receipt);
void RefreshDisplay(uint8_t* self, ObjRef ref, bool* nobody_present);
}  // namespace balance_methods

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_BALANCES_H_
