// Documents larger than the 2 MiB object heap. Bodies live in the file and come into the heap
// when used; changed ones are written out to make room, so a household whose receipts need
// several heaps opens, reads back, rebuilds its balances and saves its edits. Only the handle
// table must be resident: a table the heap cannot hold is refused with OutOfMemory at open.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ledger/balances.h"
#include "ledger/classes.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "resources/template_store.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/text_ops.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

constexpr uint32_t kDoc = 2;
constexpr uint32_t kReceipts = 1500;
constexpr size_t kDescriptionUnits = 2000;  // 4000 bytes: the descriptions alone need 3 heaps

constexpr ObjRef D(uint32_t handle) {
  return MakeRef(kDoc, handle);
}

std::u16string Description(uint32_t i) {
  std::u16string text(kDescriptionUnits, u'a' + i % 26);
  const std::string tag = std::to_string(i);
  for (size_t k = 0; k < tag.size(); ++k) text[k] = tag[k];
  return text;
}

class BigDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCollationLocale("en_US");
    Start();
    const std::vector<uint8_t> image = test::Elements(MakeRef(0, pref_ref::kTemplateDocument));
    ASSERT_EQ(test::OpenDocumentBytes(dir_, image), D(kRootHandle));
  }
  void TearDown() override {
    EngineReset();
    SetCollationLocale("");
  }
  void Start() {
    EngineInit(LedgerClasses(), kDefaultHeapSize);
    InstallLedgerMethods();
    ASSERT_EQ(OpenStoreZero(CreateFile(dir_.File("prefs"))), MakeRef(0, kRootHandle));
  }
  // Closes the document and opens its file again in a fresh engine.
  void Reopen() {
    StoreClose(D(kRootHandle), kCloseStoreFile, nullptr);
    EngineReset();
    Start();
    std::unique_ptr<File> file = OpenFile(dir_.File("doc.DL"), OpenMode::kReadWrite);
    std::unique_ptr<File> none;
    ASSERT_EQ(StoreOpen(file, none, 0, 0), D(kRootHandle));
  }
  // Every person's balance after rebuilding both sheets from the receipts.
  static std::map<ObjRef, double> Balances() {
    bool nobody = false;
    RecomputeAll(D(doc_ref::kReceipts), D(doc_ref::kBalances), &nobody);
    const ObjRef sheet = BalancePair::Working::Get(D(doc_ref::kBalances));
    std::map<ObjRef, double> out;
    for (uint32_t i = 0; i < ElementCount(sheet, BalanceEntry::kSize); ++i)
      out[BalanceEntry::Person::Get(sheet, i)] = BalanceEntry::Balance::Get(sheet, i);
    return out;
  }

  test::TempDir dir_;
};

TEST_F(BigDocumentTest, HouseholdOfSeveralHeapsOpensReadsRebuildsAndSaves) {
  const ObjRef root = D(kRootHandle);
  const NewPerson people[] = {AddPerson(kDoc, u"Ann"), AddPerson(kDoc, u"Bob"),
                              AddPerson(kDoc, u"Cleo")};
  for (uint32_t i = 0; i < kReceipts; ++i) {
    const ObjRef r = AddReceipt(kDoc).receipt;
    const ObjRef text = ObjClone(D(doc_ref::kEmptyText), root);
    WriteText(text, Description(i));
    Receipt::Date::Set(r, PackDate(2024, 1 + i % 12, 1 + i % 28));
    Receipt::Total::Set(r, 100.0 * (i + 1));
    Receipt::PaidBy::Set(r, people[i % 3].person);
    ReceiptItem::Amount::Set(r, 0, 100.0 * (i + 1));
    ReceiptItem::Description::Set(r, 0, text);
    if (i % 100 == 99) {
      StoreSave(root);
      StoreCheckpoint(root, 1);
    }
  }
  StoreSave(root);
  const std::map<ObjRef, double> before = Balances();
  ASSERT_EQ(before.size(), 3u);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_GT(test::ReadBytes(dir_.File("doc.DL")).size(), 3 * kDefaultHeapSize);

  const ObjRef list = D(doc_ref::kReceipts);
  ASSERT_EQ(ElementCount(list, ReceiptList::kElement), kReceipts);
  for (uint32_t i = 0; i < kReceipts; ++i) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    ASSERT_EQ(Receipt::Total::Get(r), 100.0 * (i + 1)) << i;
    ASSERT_EQ(ReadText(ReceiptItem::Description::Get(r, 0)), Description(i)) << i;
  }
  EXPECT_EQ(Balances(), before);

  // Edits at both ends, saved and read back after another open.
  StoreCheckpoint(root, 1);
  const ObjRef first = ReceiptList::Entry::Get(list, 0);
  const ObjRef last = ReceiptList::Entry::Get(list, kReceipts - 1);
  WriteText(ReceiptItem::Description::Get(first, 0), u"first");
  ReceiptItem::Amount::Set(last, 0, 7.0);
  Receipt::Total::Set(last, 7.0);
  StoreSave(root);
  const std::map<ObjRef, double> edited = Balances();
  EXPECT_NE(edited, before);
  ASSERT_NO_FATAL_FAILURE(Reopen());
  EXPECT_EQ(ReadText(ReceiptItem::Description::Get(ReceiptList::Entry::Get(list, 0), 0)), u"first");
  EXPECT_EQ(Receipt::Total::Get(ReceiptList::Entry::Get(list, kReceipts - 1)), 7.0);
  EXPECT_EQ(Balances(), edited);
}

// The handle table is the one object that must be resident: the largest table the heap holds
// opens, one entry more than that is refused, and the engine stays usable.
TEST(BigTableTest, TableBeyondTheHeapIsRefusedAtOpen) {
  test::TempDir dir;
  auto open = [&](uint32_t handles) {
    test::StoreImage image;
    image.Set(0x1A0, image.AddBody({1, 2, 3}));
    return test::OpenDocumentBytes(dir, image.Build(kRootHandle + handles * kEntrySize));
  };
  EngineInit(LedgerClasses(), kDefaultHeapSize);
  uint32_t lo = 1000, hi = kDefaultHeapSize / kEntrySize;  // opens, does not open
  while (hi - lo > 1) {
    const uint32_t mid = lo + (hi - lo) / 2;
    EngineInit(LedgerClasses(), kDefaultHeapSize);
    bool opened = false;
    try {
      opened = open(mid) != 0;
    } catch (const OutOfMemory&) {
    }
    (opened ? lo : hi) = mid;
  }
  RecordProperty("largest_table_handles", static_cast<int>(lo));
  EXPECT_GT(lo, kDefaultHeapSize / kEntrySize * 9 / 10) << "nearly the whole heap is usable";
  EngineInit(LedgerClasses(), kDefaultHeapSize);
  EXPECT_THROW(open(hi), OutOfMemory);
  EXPECT_EQ(open(lo), D(kRootHandle)) << "the refused open left nothing in the heap";
  EXPECT_THROW(test::Elements(D(0x1A0)), OutOfMemory) << "no room left for a body";
  StoreClose(D(kRootHandle), kCloseStoreFile, nullptr);
  EXPECT_EQ(open(lo / 2), D(kRootHandle));
  EXPECT_EQ(test::Elements(D(0x1A0)), std::vector<uint8_t>({1, 2, 3}));
  EngineReset();
}

}  // namespace
}  // namespace dl
