/*
 * Turns a stored record's class number and a field offset into fixed display text. Each class has
 * a row in one constant table, kRecords, which points at up to two field lists: one for the fixed
 * part and one for a repeated element. RecordName and FieldName both find the row by a linear
 * scan, and FieldName then scans the list the caller's part selects. Everything is constant data,
 * so the returned pointers stay valid for the whole run and nothing needs setting up first.
 */
#include "tools/record_names.h"

#include <cstddef>
#include <span>

namespace dl {

namespace {

// The offset counts from the object's start in a fixed list and from the element's start in an
// element list, so the same number may stand in both lists of a class.
struct Field {
  uint32_t offset;
  const char* name;
};

// An empty span means that no field of that part has a name, and FieldName then returns nullptr.
// The spans refer to the field arrays without copying them, so those arrays need static storage.
struct Record {
  uint32_t cls;
  const char* name;
  std::span<const Field> fixed;
  std::span<const Field> element;
};

constexpr Field kChargeChoice[] = {{24, "ChargeChoice.shares"}};
constexpr Field kDocumentMain[] = {
    {24, "DocumentMain.modified"},        {28, "DocumentMain.printableLeft"},
    {32, "DocumentMain.printableTop"},    {36, "DocumentMain.printableRight"},
    {40, "DocumentMain.printableBottom"}, {52, "DocumentMain.paperWidth"},
    {56, "DocumentMain.paperHeight"},     {60, "DocumentMain.paperCode"},
    {62, "DocumentMain.orientation"},     {64, "DocumentMain.marginLeft"},
    {68, "DocumentMain.marginTop"},       {72, "DocumentMain.marginRight"},
    {76, "DocumentMain.marginBottom"},
};
constexpr Field kEditContext[] = {
    {24, "EditContext.selEnd"},         {28, "EditContext.typingText"},
    {32, "EditContext.itemSelection"},  {36, "EditContext.selStart"},
    {40, "EditContext.pendingMessage"}, {41, "EditContext.focusField"},
    {42, "EditContext.focusWindow"},
};
constexpr Field kEditContextElement[] = {{0, "EditContext.receiptSelection"}};
constexpr Field kReceiptList[] = {{26, "ReceiptList.sortKey"}};
constexpr Field kReceiptListElement[] = {{0, "ReceiptList.receipt"}};
constexpr Field kPreferences[] = {
    {32, "Preferences.nextTip"},          {38, "Preferences.tipsAtStartup"},
    {39, "Preferences.splashCount"},      {48, "Preferences.quickStartBase"},
    {56, "Preferences.quickStartShared"}, {67, "Preferences.quickStartPending"},
};
constexpr Field kWindowRecord[] = {
    {24, "WindowRecord.left"},       {26, "WindowRecord.top"},
    {28, "WindowRecord.right"},      {30, "WindowRecord.bottom"},
    {32, "WindowRecord.positionX"},  {34, "WindowRecord.positionY"},
    {44, "WindowRecord.itemWidths"}, {48, "WindowRecord.summaryWidths"},
    {52, "WindowRecord.paneHeight"},
};
// Row 0x3C0 takes this many entries from the front of kWindowRecord, so the order of that array
// matters: left to positionY must stay first. Offset 44 thus has a name in class 0x280 and none in
// 0x3C0.
constexpr size_t kDialogWindowFields = 6;  // dialog windows have the first six only
constexpr Field kFindSettings[] = {{24, "FindSettings.left"}, {26, "FindSettings.top"}};
constexpr Field kColumnWidths[] = {{26, "ColumnWidths.sortColumn"}};
constexpr Field kColumnWidthsElement[] = {{0, "ColumnWidths.width"}};
constexpr Field kShareList[] = {{24, "ShareList.basis"}};
constexpr Field kShareEntry[] = {
    {0, "ShareEntry.fraction"}, {8, "ShareEntry.person"}, {15, "ShareEntry.typedMarks"}};
constexpr Field kPaidToElement[] = {{0, "PaidToList.name"}, {4, "PaidToList.receipt"}};
constexpr Field kPerson[] = {{24, "Person.movedIn"}, {28, "Person.movedOut"}};
constexpr Field kReceipt[] = {
    {24, "Receipt.total"},  {32, "Receipt.date"},      {36, "Receipt.paidBy"},
    {40, "Receipt.paidTo"}, {47, "Receipt.confirmed"},
};
constexpr Field kReceiptItem[] = {
    {0, "ReceiptItem.amount"},    {8, "ReceiptItem.taxRate"},  {16, "ReceiptItem.description"},
    {20, "ReceiptItem.chargeTo"}, {24, "ReceiptItem.ownedBy"}, {31, "ReceiptItem.flags"},
};
constexpr Field kBalanceSheet[] = {
    {24, "BalanceSheet.highWater"},  {32, "BalanceSheet.selected"},
    {36, "BalanceSheet.latestDate"}, {40, "BalanceSheet.earliestDate"},
    {44, "BalanceSheet.linesEnd"},   {48, "BalanceSheet.selectedLine"},
};
constexpr Field kBalanceEntry[] = {
    {0, "BalanceEntry.balance"},
    {8, "BalanceEntry.person"},
    {12, "BalanceEntry.counterpart"},
    {23, "BalanceEntry.marks"},
};
constexpr Field kBalancePair[] = {
    {24, "BalancePair.openReceipt"}, {28, "BalancePair.display"}, {32, "BalancePair.working"}};
constexpr Field kRefListElement[] = {{0, "RefList.entry"}};
constexpr Field kReferenceListElement[] = {{0, "ReferenceList.entry"}};
constexpr Field kLiveElement[] = {{0, "LiveObjectMap.object"}, {4, "LiveObjectMap.address"}};

// Class numbers must be unique, since Find returns the first match, but record names may repeat:
// 0x1F0 and 0x340 are both ByteArray, 0x280 and 0x3C0 both WindowRecord. A name therefore does not
// identify a class.
constexpr Record kRecords[] = {
    {0x1E0, "LiveObjectMap", {}, kLiveElement},
    {0x1F0, "ByteArray", {}, {}},
    {0x200, "ChargeChoice", kChargeChoice, {}},
    {0x210, "Text", {}, {}},
    {0x240, "DocumentMain", kDocumentMain, {}},
    {0x250, "EditContext", kEditContext, kEditContextElement},
    {0x260, "ReceiptList", kReceiptList, kReceiptListElement},
    {0x270, "Preferences", kPreferences, {}},
    {0x280, "WindowRecord", kWindowRecord, {}},
    {0x290, "FindSettings", kFindSettings, {}},
    {0x2A0, "ColumnWidths", kColumnWidths, kColumnWidthsElement},
    {0x2B0, "ShareList", kShareList, kShareEntry},
    {0x310, "PaidToList", {}, kPaidToElement},
    {0x320, "Person", kPerson, {}},
    {0x330, "Receipt", kReceipt, kReceiptItem},
    {0x340, "ByteArray", {}, {}},
    {0x350, "TipsText", {}, {}},
    {0x360, "BalanceSheet", kBalanceSheet, kBalanceEntry},
    {0x370, "BalancePair", kBalancePair, {}},
    {0x380, "RefList", {}, kRefListElement},
    {0x3C0, "WindowRecord", std::span<const Field>(kWindowRecord).first(kDialogWindowFields), {}},
    {0x3E0, "ReferenceList", {}, kReferenceListElement},
};

const Record* Find(uint32_t cls) {
  for (const Record& r : kRecords)
    if (r.cls == cls) return &r;
  return nullptr;
}

}  // namespace

const char* RecordName(uint32_t cls) {
  const Record* r = Find(cls);
  return r ? r->name : nullptr;
}

const char* FieldName(uint32_t cls, FieldPart part, uint32_t offset) {
  const Record* r = Find(cls);
  if (!r) return nullptr;
  // Matches the exact start offset: for class 0x330, offset 24 gives Receipt.total in the fixed
  // part and ReceiptItem.ownedBy in an element, while 25 gives nullptr in both. A part other than
  // kFixed is looked up as an element.
  for (const Field& f : part == FieldPart::kFixed ? r->fixed : r->element)
    if (f.offset == offset) return f.name;
  return nullptr;
}

}  // namespace dl
