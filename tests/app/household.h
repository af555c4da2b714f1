// A household document for the window tests: the engine on a private preferences store, a new
// document from the template, and helpers that enter people and receipts as the program does.
// Regional settings are en_US and the default date fixed, so texts are the same on every run.
#ifndef DIVVYLOOM_TESTS_APP_HOUSEHOLD_H_
#define DIVVYLOOM_TESTS_APP_HOUSEHOLD_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/balances.h"
#include "ledger/household.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/regional_settings.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/template_builder.h"
#include "store/text_ops.h"
#include "tests/app/qt_printing.h"
#include "values/value_text.h"

namespace dl::test {

class WindowHousehold : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCollationLocale("en_US");
    SetRegionalOverride(RegionalSettings{});
    SetDefaultDate(PackDate(2024, 7, 1));
    EngineStartPrivate();
    doc_.New();
  }
  void TearDown() override {
    doc_.Close();
    EngineStopPrivate();
    SetDefaultDate(PackedDate{});
    SetRegionalOverride(std::nullopt);
    SetCollationLocale("");
  }

  StoreId store() const { return StoreIdOf(doc_.main()); }
  ObjRef D(Handle handle) const { return MakeRef(store(), Handle{handle}); }
  ObjRef Person(std::u16string_view name) { return AddPerson(store(), name).person; }
  ObjRef Text(std::u16string_view text) {
    const ObjRef t = ObjClone(MakeRef(kPreferencesStore, kEmptyTextHandle), D(kRootHandle));
    WriteText(t, text);
    return t;
  }
  ObjRef Choice(ObjRef person) { return FindPersonChoice(person, true); }

  struct Item {
    double amount;
    ObjRef charge_to = {};  // none: Split Equally
  };
  // A receipt entered and confirmed field by field; items copy the template's one.
  ObjRef Receipt(ObjRef payer, std::u16string_view paid_to, uint32_t day,
                 const std::vector<Item>& items) {
    const ObjRef r = AddReceipt(store()).receipt;
    dl::Receipt::PaidBy::Set(r, payer);
    dl::Receipt::PaidTo::Set(r, Text(paid_to));
    dl::Receipt::Date::Set(r, PackDate(2024, 6, static_cast<int>(day)));
    double total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        const uint8_t* obj = ObjResolve(r);
        const std::vector<uint8_t> first(obj + OFixed(obj), obj + OFixed(obj) + ReceiptItem::kSize);
        ObjInsertBytes(r, ObjLength(r), first.data(), ReceiptItem::kSize);
      }
      const uint32_t at = static_cast<uint32_t>(i);
      ReceiptItem::Amount::Set(r, at, items[i].amount);
      ReceiptItem::ChargeTo::Set(
          r, at, items[i].charge_to ? items[i].charge_to : D(doc_ref::kSplitEqually));
      ReceiptItem::Flags::Set(r, at,
                              ReceiptItem::kAmountConfirmed | ReceiptItem::kChargeToConfirmed);
      total += items[i].amount;
    }
    dl::Receipt::Total::Set(r, total);
    dl::Receipt::Confirmed::Set(r, 0x0F);
    return r;
  }
  // Adds the entry row and brings the balances up to date.
  void Finish() {
    AddReceipt(store());
    RecomputeAll(D(doc_ref::kReceipts), D(doc_ref::kBalances), nullptr);
  }
  uint32_t Rows() const { return ElementCount(D(doc_ref::kReceipts), ReceiptList::kElement); }
  ObjRef ReceiptAt(uint32_t i) const { return ReceiptList::Entry::Get(D(doc_ref::kReceipts), i); }

  Document doc_;
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_APP_HOUSEHOLD_H_
