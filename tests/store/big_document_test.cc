// Documents larger than the 2 MiB object heap. Bodies live in the file and come into the heap
// when used; changed ones are written out to make room, so a household whose receipts need
// several heaps opens, reads back, rebuilds its balances and saves its edits. The handle tables
// (the store's and its undo log's) are always resident, beside the heap: they grow with the
// document and with one action's new objects, and never take room from the objects.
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

constexpr StoreId kDoc{2};
constexpr uint32_t kReceipts = 1500;
constexpr size_t kDescriptionUnits = 2000;  // 4000 bytes: the descriptions alone need 3 heaps

constexpr ObjRef D(Handle handle) {
  return MakeRef(kDoc, Handle{handle});
}

std::u16string Description(uint32_t i) {
  std::u16string text(kDescriptionUnits, u'a' + i % 26);
  const std::string tag = std::to_string(i);
  for (size_t k = 0; k < tag.size(); ++k) text[k] = tag[k];
  return text;
}

std::u16string Label(uint32_t i) {
  const std::string digits = "item " + std::to_string(i);
  return std::u16string(digits.begin(), digits.end());
}

class BigDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCollationLocale("en_US");
    Start();
    const std::vector<uint8_t> image =
        test::Elements(MakeRef(kPreferencesStore, pref_ref::kTemplateDocument));
    ASSERT_EQ(test::OpenDocumentBytes(dir_, image), D(kRootHandle));
  }
  void TearDown() override {
    EngineReset();
    SetCollationLocale("");
  }
  void Start() {
    EngineInit(LedgerClasses(), heap_size_);
    InstallLedgerMethods();
    ASSERT_EQ(OpenStoreZero(CreateFile(dir_.File("prefs"))),
              MakeRef(kPreferencesStore, kRootHandle));
  }
  // Closes the document and opens its file again in a fresh engine.
  void Reopen() {
    StoreClose(D(kRootHandle), kCloseStoreFile, nullptr);
    EngineReset();
    Start();
    std::unique_ptr<File> file = OpenFile(dir_.File("doc.DL"), OpenMode::kReadWrite);
    std::unique_ptr<File> none;
    ASSERT_EQ(StoreOpen(file, none, 0, ObjRef{}), D(kRootHandle));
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

  uint32_t heap_size_ = kDefaultHeapSize;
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
      StoreCheckpoint(root, UndoLabel{1});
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
  StoreCheckpoint(root, UndoLabel{1});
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

// A heap of 256 KiB stands for the program's 2 MiB at an eighth of the receipts.
class SmallHeapTest : public BigDocumentTest {
 protected:
  SmallHeapTest() { heap_size_ = 256 * 1024; }
};

// One action (as an import or a Compact is) makes so many objects that the document's table and
// the log recording each new handle together outgrow the heap; it saves, undoes, redoes, and the
// saved document opens again with every receipt.
TEST_F(SmallHeapTest, OneActionWhoseTablesOutgrowTheHeapSavesAndUndoes) {
  constexpr uint32_t kCount = 6000;  // two handles each: 190 KiB of table, 240 KiB of log
  const ObjRef root = D(kRootHandle);
  const NewPerson ann = AddPerson(kDoc, u"Ann"), bob = AddPerson(kDoc, u"Bob");
  StoreCheckpoint(root, UndoLabel{1});
  for (uint32_t i = 0; i < kCount; ++i) {
    const ObjRef r = AddReceipt(kDoc).receipt;
    const ObjRef text = ObjClone(D(doc_ref::kEmptyText), root);
    WriteText(text, Label(i));
    Receipt::Total::Set(r, 100.0 + i);
    Receipt::PaidBy::Set(r, i % 2 ? ann.person : bob.person);
    ReceiptItem::Amount::Set(r, 0, 100.0 + i);
    ReceiptItem::Description::Set(r, 0, text);
  }
  EXPECT_GT(TableLength(kDoc) + TableLength(LogStoreOf(kDoc)), heap_size_);
  StoreSave(root);
  const std::map<ObjRef, double> built = Balances();
  const ObjRef list = D(doc_ref::kReceipts);
  StoreUndo(root);
  EXPECT_EQ(ElementCount(list, ReceiptList::kElement), 0u);
  StoreUndo(root);
  ASSERT_EQ(ElementCount(list, ReceiptList::kElement), kCount);

  ASSERT_NO_FATAL_FAILURE(Reopen());
  ASSERT_EQ(ElementCount(list, ReceiptList::kElement), kCount);
  for (const uint32_t i : {0u, kCount / 2, kCount - 1}) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    EXPECT_EQ(Receipt::Total::Get(r), 100.0 + i);
    EXPECT_EQ(ReadText(ReceiptItem::Description::Get(r, 0)), Label(i));
  }
  EXPECT_EQ(Balances(), built);
}

// The handle table is always resident, beside the heap: a table larger than the whole heap opens
// and leaves the heap to the objects.
TEST(BigTableTest, TableLargerThanTheHeapOpens) {
  test::TempDir dir;
  EngineInit(LedgerClasses(), kDefaultHeapSize);
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1, 2, 3}));
  const uint32_t handles = kDefaultHeapSize / kEntrySize * 3 / 2;
  ASSERT_EQ(test::OpenDocumentBytes(dir, image.Build(kRootHandle.value() + handles * kEntrySize)),
            D(kRootHandle));
  EXPECT_EQ(test::Elements(D(Handle{0x1A0})), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_LT(Eng().heap->allocated(), kDefaultHeapSize / 8);
  StoreClose(D(kRootHandle), kCloseStoreFile, nullptr);
  EngineReset();
}

}  // namespace
}  // namespace dl
