// A new household document made from the template the program carries, with helpers to add
// people and receipts the way the program does and to read balances back. Amounts are in cents,
// regional settings are en_US and the default date is fixed, so every run computes alike.
#ifndef DIVVYLOOM_TESTS_LEDGER_HOUSEHOLD_FIXTURE_H_
#define DIVVYLOOM_TESTS_LEDGER_HOUSEHOLD_FIXTURE_H_

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ledger/balances.h"
#include "ledger/classes.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/regional_settings.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "store/undo.h"
#include "tests/store/fixture.h"
#include "values/value_text.h"

namespace dl::test {

// Opens store 0 on a new preferences file in dir, then a new document made from the template as
// store 2, as the program does for File New.
inline void OpenNewHousehold(const TempDir& dir) {
  ASSERT_EQ(OpenStoreZero(CreateFile(dir.File("prefs"))), MakeRef(kPreferencesStore, kRootHandle));
  const std::vector<uint8_t> image =
      Elements(MakeRef(kPreferencesStore, pref_ref::kTemplateDocument));
  ASSERT_EQ(OpenDocumentBytes(dir, image), MakeRef(StoreId{2}, kRootHandle));
}

class HouseholdTest : public ::testing::Test {
 protected:
  static constexpr StoreId kDoc{2};
  static constexpr PackedDate kToday = PackDate(2024u, 7u, 1u);

  static constexpr ObjRef D(Handle handle) { return MakeRef(kDoc, Handle{handle}); }

  void SetUp() override {
    EngineInit(LedgerClasses());
    InstallLedgerMethods();
    SetCollationLocale("en_US");
    SetRegionalOverride(RegionalSettings{});
    SetDefaultDate(kToday);
    OpenNewHousehold(dir_);
  }
  void TearDown() override {
    EngineReset();
    SetCollationLocale("");
    SetRegionalOverride(std::nullopt);
    SetDefaultDate(PackedDate{});
  }

  ObjRef AddPersonAt(std::u16string_view name, PackedDate moved_in = {},
                     PackedDate moved_out = {}) {
    const ObjRef p = AddPerson(kDoc, name).person;
    Person::MovedIn::Set(p, moved_in);
    Person::MovedOut::Set(p, moved_out);
    return p;
  }
  static ObjRef OwnChoice(ObjRef person) { return FindPersonChoice(person, true); }
  static ObjRef Split() { return D(doc_ref::kSplitEqually); }

  struct Item {
    double amount;
    ObjRef charge_to;
    double tax_rate = 0.0;
    bool taxed = false;
    ObjRef owned_by = ObjRef{};  // 0: as the template has it (nobody)
  };

  // A receipt appended as the summary appends one, then filled in: total = sum of the amounts.
  static ObjRef AddFilledReceipt(ObjRef payer, PackedDate date, const std::vector<Item>& items) {
    const ObjRef r = AddReceipt(kDoc).receipt;
    Receipt::PaidBy::Set(r, payer);
    Receipt::Date::Set(r, date);
    const uint32_t start = OFixed(ObjResolve(r));
    ObjSetLength(r, start + ReceiptItem::kSize, 0);  // the template's one item
    double total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (i > 0) {
        const std::vector<uint8_t> first = ItemBytes(r, 0);
        ObjInsertBytes(r, ObjLength(r), first.data(), ReceiptItem::kSize);
      }
      SetItem(r, static_cast<uint32_t>(i), items[i]);
      total += items[i].amount;
    }
    Receipt::Total::Set(r, total);
    return r;
  }
  static void SetItem(ObjRef r, uint32_t i, const Item& item) {
    ReceiptItem::Amount::Set(r, i, item.amount);
    ReceiptItem::TaxRate::Set(r, i, item.tax_rate);
    ReceiptItem::ChargeTo::Set(r, i, item.charge_to);
    if (item.owned_by) ReceiptItem::OwnedBy::Set(r, i, item.owned_by);
    const uint8_t flags = ReceiptItem::Flags::Get(r, i);
    ReceiptItem::Flags::Set(r, i,
                            item.taxed ? flags | ReceiptItem::kTaxed
                                       : flags & static_cast<uint8_t>(~ReceiptItem::kTaxed));
  }
  static std::vector<uint8_t> ItemBytes(ObjRef r, uint32_t i) {
    const uint8_t* obj = ObjResolve(r);
    const uint8_t* at = obj + OFixed(obj) + i * ReceiptItem::kSize;
    return std::vector<uint8_t>(at, at + ReceiptItem::kSize);
  }

  static ObjRef Pair() { return D(doc_ref::kBalances); }
  static ObjRef Display() { return D(doc_ref::kDisplayBalances); }
  static ObjRef Working() { return D(doc_ref::kWorkingBalances); }
  static ObjRef Receipts() { return D(doc_ref::kReceipts); }
  static uint32_t ReceiptCount() { return ElementCount(Receipts(), ReceiptList::kElement); }
  static ObjRef ReceiptAt(uint32_t i) { return ReceiptList::Entry::Get(Receipts(), i); }

  // Every entry's balance by person.
  static std::map<ObjRef, double> Balances(ObjRef sheet) {
    std::map<ObjRef, double> out;
    for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i)
      out[BalanceEntry::Person::Get(sheet, i)] = BalanceEntry::Balance::Get(sheet, i);
    return out;
  }
  // A person's balance; nullopt when the sheet has no entry for the person.
  static std::optional<double> BalanceOf(ObjRef sheet, ObjRef person) {
    const std::map<ObjRef, double> all = Balances(sheet);
    const auto it = all.find(person);
    if (it == all.end()) return std::nullopt;
    return it->second;
  }
  // Expects a and b to hold the same balance for every person (a missing entry counts as 0).
  static void ExpectSameBalances(ObjRef a, ObjRef b, double tolerance) {
    std::map<ObjRef, double> x = Balances(a), y = Balances(b);
    for (const auto& [p, v] : x) y.try_emplace(p, 0.0);
    for (const auto& [p, v] : y)
      EXPECT_NEAR(x[p], v, tolerance) << "person " << std::hex << p.value();
  }

  // A sheet of its own, rebuilt from every receipt of the list.
  static ObjRef FullRebuild() {
    const ObjRef sheet = ObjClone(Working(), D(kRootHandle));
    RebuildSheet(Receipts(), sheet, nullptr);
    return sheet;
  }
  static void Recompute(bool* nobody = nullptr) { RecomputeAll(Receipts(), Pair(), nobody); }

  // Selects exactly the summary rows listed.
  static void SelectRows(const std::vector<uint32_t>& rows) {
    const ObjRef context = D(doc_ref::kEditContext);
    SelectOnly(context, -1);
    uint8_t* obj = ObjResolveForWrite(context);
    for (uint32_t row : rows) obj[OFixed(obj) + row] |= SelectionBytes::kSelected;
  }
  static std::vector<uint32_t> SelectedRows() {
    const ObjRef context = D(doc_ref::kEditContext);
    std::vector<uint32_t> rows;
    const uint8_t* obj = ObjResolve(context);
    for (uint32_t i = 0; i < ElementCount(context, EditContext::kElement); ++i)
      if (obj[OFixed(obj) + i] & SelectionBytes::kSelected) rows.push_back(i);
    return rows;
  }

  static void Checkpoint() { StoreCheckpoint(D(kRootHandle), UndoLabel{}); }
  static bool Recorded(ObjRef r) { return EState(EntryOf(r)) & kStateRecorded; }

  TempDir dir_;
};

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_LEDGER_HOUSEHOLD_FIXTURE_H_
