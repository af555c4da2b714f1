// One receipt item charged (or owned) in custom shares per person: the Custom dialog without its
// window. BeginCustomSplit makes the working copies (a nameless ChargeChoice and its ShareList);
// CustomShares holds the dialog's rows, one per active person, with their Percentage and Amount
// cells and how each share was typed, and rebalances them so that they add up to the item; Save
// stores them as fractions of the item amount with their typed marks; AcceptCustomSplit puts the
// copy on the item, CancelCustomSplit frees it.
//
// Invariant of CustomShares: every row stands for an active person (rows are never deleted), and
// the row last adjusted by a rebalancing is held by its person, not by its position.
#ifndef DIVVYLOOM_LEDGER_CUSTOM_SHARES_H_
#define DIVVYLOOM_LEDGER_CUSTOM_SHARES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/format.h"
#include "values/entry_errors.h"

namespace dl {

struct CustomSplit {
  ObjRef receipt = ObjRef{};
  uint32_t item = 0;
  uint8_t field = 0;           // 12 Charge To, 20 Owned By
  ObjRef previous = ObjRef{};  // the item's choice before the dialog
  bool named = false;          // `previous` has a name: a new split is started
  ObjRef choice = ObjRef{};    // the working copy
  ObjRef shares = ObjRef{};    // its ShareList
  ObjRef payer = ObjRef{};     // the receipt's payer for a new split, else 0
  double amount = 0;           // the item amount, cents
};

// The working copies for field `field` (12 or 20) of item `item`.
CustomSplit BeginCustomSplit(ObjRef receipt, uint32_t item, uint8_t field);
// The item takes the copy (its field confirmed); for Charge To the balances follow.
void AcceptCustomSplit(const CustomSplit& split);
// Frees the two copies; the item keeps its choice.
void CancelCustomSplit(const CustomSplit& split);

class CustomShares {
 public:
  enum Typed : uint8_t { kComputed = 0, kPercentage = 1, kAmount = 2 };
  struct Row {
    ObjRef person;
    std::u16string name;
    std::string percent, amount;  // the cells; empty for no share
    uint8_t typed;
  };

  // One row per active person of the split's document, in the list's order: the payer at 100 %
  // for a new split, else the shares and marks of the split's list.
  explicit CustomShares(const CustomSplit& split);

  const std::vector<Row>& rows() const { return rows_; }
  // The person whose row the last rebalancing gave the remainder; 0 when none.
  ObjRef lastAdjusted() const { return last_adjusted_; }

  // The Percentage or Amount cell of `row` typed as `text`: on success the rows are rebalanced;
  // otherwise nothing changes and the code says why.
  EntryError SetPercent(size_t row, std::string_view text);
  EntryError SetAmount(size_t row, std::string_view text);

  // Fills `shares` (emptied first) from the rows: typed fractions with their marks, `basis` the
  // item amount when an amount was typed, and the last adjusted row last with what the others
  // leave of 1.0. Rows of 0 are not stored; with an item amount of 0 an amount entry stores
  // nothing.
  void Save(ObjRef shares) const;

 private:
  // The row's share: a fraction when the item amount is 0, else cents.
  double Value(size_t row) const;
  void Show(size_t row, double value);
  void Rebalance(size_t row, double typed, uint8_t how);

  double amount_;
  std::vector<Row> rows_;
  ObjRef last_adjusted_;
};

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_CUSTOM_SHARES_H_
