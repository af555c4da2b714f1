/*
 * Turns the stored fields of a receipt item into the text and typed look of its list cells. Each
 * call reads the item anew and keeps nothing, so a cell follows the store as soon as it is asked
 * for again. The charge with tax is computed here as well, and deleting items relies on it to keep
 * the total.
 */
#include "ledger/item_rows.h"

#include "ledger/records.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "values/value_text.h"

namespace dl {

std::u16string ChoiceText(ObjRef choice) {
  if (!choice) return std::u16string();
  const std::u16string name = ReadText(choice);
  if (!name.empty()) return name;
  // The fallback text comes from the choice's own document.
  return ReadText(MakeRef(StoreIdOf(choice), doc_ref::kCustomText));
}

double ChargedAmount(ObjRef receipt, uint32_t item) {
  const double amount = ReceiptItem::Amount::Get(receipt, item);
  // An untaxed item may still hold a rate, which is ignored. Taxed, 20.00 at 0.05 charges 21.00.
  if (!(ReceiptItem::Flags::Get(receipt, item) & ReceiptItem::kTaxed)) return amount;
  return amount * (1.0 + ReceiptItem::TaxRate::Get(receipt, item));
}

CellText ItemCell(ObjRef receipt, uint32_t item, uint32_t column) {
  // Rejected up front, so the default case below can only be Owned By.
  if (column >= kItemColumnCount) return {std::string(), true};
  const uint8_t flags = ReceiptItem::Flags::Get(receipt, item);
  // One set bit among `bits` is enough for the typed look; Tax passes two, so either a typed rate
  // or a clicked box counts.
  const auto cell = [flags](std::string text, uint8_t bits) {
    return CellText{std::move(text), (flags & bits) != 0};
  };
  switch (column) {
    case item_column::kChargeTo:
      return cell(Utf16ToUtf8(ChoiceText(ReceiptItem::ChargeTo::Get(receipt, item))),
                  ReceiptItem::kChargeToConfirmed);
    case item_column::kAmount:
      return cell(FormatAmount(ReceiptItem::Amount::Get(receipt, item)),
                  ReceiptItem::kAmountConfirmed);
    // Shows the tax alone: 20.00 at 0.05 gives 1.00. An untaxed item shows a formatted zero, not
    // an empty cell.
    case item_column::kTax: {
      const double tax =
          (flags & ReceiptItem::kTaxed)
              ? ReceiptItem::Amount::Get(receipt, item) * ReceiptItem::TaxRate::Get(receipt, item)
              : 0.0;
      return cell(FormatAmount(tax), ReceiptItem::kTaxRateTyped | ReceiptItem::kTaxClicked);
    }
    case item_column::kDescription: {
      const ObjRef d = ReceiptItem::Description::Get(receipt, item);
      return cell(NameOf(d), ReceiptItem::kDescriptionConfirmed);
    }
    default: {
      const ObjRef owner = ReceiptItem::OwnedBy::Get(receipt, item);
      // Recognized by reference, not by name, so it must be the nobody object of the receipt's own
      // document.
      const bool nobody = owner == MakeRef(StoreIdOf(receipt), doc_ref::kNobody);
      return cell(nobody ? std::string() : Utf16ToUtf8(ChoiceText(owner)),
                  ReceiptItem::kOwnedByConfirmed);
    }
  }
}

}  // namespace dl
