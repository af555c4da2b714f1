// The pay-up lines of a settled balance sheet and the Pay Up command that records one of them as
// a reconciling receipt. After a settle-up the lines are the sheet's entries from the element
// start up to linesEnd; each entry that is a line names its counterpart, and its whole balance is
// the line's amount.
#ifndef DIVVYLOOM_LEDGER_PAYUP_H_
#define DIVVYLOOM_LEDGER_PAYUP_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/format.h"

namespace dl {

struct PayUpLine {
  ObjRef debtor;
  ObjRef creditor;
  double amount;    // cents: |balance| of the entry
  uint32_t offset;  // object offset of the entry in the sheet
};

// The sheet's lines in order (the entries before linesEnd, which is clamped to the entries that
// exist). The entry's person is the creditor when its balance is >= 0, else the debtor.
std::vector<PayUpLine> PayUpLines(ObjRef sheet);

// "Debtor owes Creditor $12.34" (string 32891 with the amount's currency text); "" for an amount
// of half a cent or less, which draws as an empty row. A name that cannot be read is empty.
std::string PayUpLineText(const PayUpLine& line);

// The pay-up list's rows, one per line.
uint32_t PayUpRowCount(ObjRef sheet);
// Row `row`'s text (PayUpLineText; "" for a row that is no line).
std::string PayUpRowText(ObjRef sheet, uint32_t row);
// The row of selectedLine; -1 when it names no line (0, not on an entry's start, past the lines).
int32_t SelectedPayUpRow(ObjRef sheet);
// The Quick Start check made when the first row is drawn: while the preferences' Quick Start is
// pending and the household has active persons, a first line whose amount is the example's answer
// (quickStartShared / persons + quickStartBase, within 1e-7 cents) completes it.
void CheckQuickStart(ObjRef sheet);

// The pay-up list's choice: line `index` becomes selectedLine, its debtor `selected`. False, with
// nothing written, when there is no such line.
bool SelectPayUpLine(ObjRef sheet, uint32_t index);

// The person's own Charge To choice: found by name among the active choices, then among the
// inactive ones. StoreError when neither holds it.
ObjRef OwnChargeChoice(ObjRef person);

struct PayUpResult {
  ObjRef receipt;       // the Pay Up receipt, or the untouched entry row when nothing was filled
  uint32_t index;       // its row
  bool filled;          // false: no line was selected and the receipt stays empty
  bool nobody_present;  // a Split Equally item fell on a date nobody was present (message 32877)
};

// Pay Up on the document of store `store`, after the form has committed and the caller has begun
// the action: adds a receipt as the summary does, recomputes all balances and opens the receipt;
// an untouched entry row stays the last row, the receipt going in before it (and only when a line
// is selected). When a line is selected, fills it in as the debtor paying the creditor the line's
// amount ("PAY UP!", charged to the creditor's own choice), selects its row alone in the summary
// with the form focused, and refreshes the display sheet.
PayUpResult PayUp(StoreId store);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_PAYUP_H_
