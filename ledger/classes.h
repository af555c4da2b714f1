// The registry of the ledger's classes: for every record kind its class, parent, field layout,
// method slots and field names. It is the one definition of them: the engine is handed it at
// start (LedgerClasses), the template generator builds the class objects and the engine tables
// from it, ledger/records.h takes its sizes from it and checks its field offsets against it, and
// the tool names the fields of a dump by it. The data is constexpr so that those checks run at
// compile time.
#ifndef DIVVYLOOM_LEDGER_CLASSES_H_
#define DIVVYLOOM_LEDGER_CLASSES_H_

#include <cstdint>
#include <iterator>
#include <stdexcept>

#include "store/class_table.h"
#include "store/methods.h"

namespace dl {

// The ledger's methods, in the order of their places in the program's method table (after the
// engine's). The template's class objects hold these places, so the order is part of the
// template: new methods go at the end. A method whose code is not installed yet is a reserved
// entry that refuses sends.
enum class AppMethod : uint32_t {
  kNameListChanged,  // slot 0 of the name lists: their live combo box is to be emptied
  kNameListCompare,  // slot 7 of the name lists: by the text of the names
  kListPurge,        // slot 2 of the plain reference lists: drops elements naming nothing
  kListDispose,      // slot 8 of the owning lists: deletes the elements' objects, then itself
  kCopyNames,        // slot 16 of RefList: copies of the names into another list
  kFirstSelected,    // slots 3-5 of the selection byte arrays
  kLastIndex,
  kSelectOnly,
  kEditContextSelectOnly,  // slot 5 of EditContext: opens the receipt it selects
  kReceiptListCompare,
  kBalanceSheetCompare,
  kRefPairListCompare,  // slot 7 of the sorted lists of owning reference pairs (0x3F0)
  kPreferencesBaseOwn,  // slot 6 of the preferences root's base class (0x1D0)
  kPreferencesOwn,
  kDocumentMainOwn,
  kBalancePairOwn,
  kWindowRecordOwn,      // slot 3 of the window records (0x3C0): fit on screen
  kMainWindowRecordOwn,  // slot 4 of the main window's record (0x280): fit with the pane height
  kByteRecordOwn,        // slot 3 of the byte records (0x400)
  kBalanceSheetPurge,    // slot 2 of BalanceSheet: drops entries whose person was cleared
  kBalancePairSetOpen,   // slots 4 and 5 of BalancePair (slot 3 is kBalancePairOwn)
  kBalancePairRefresh,
  kCount
};

// Gives ledger method `m` its code; installing again replaces it.
inline void InstallMethod(AppMethod m, MethodEntry entry) {
  InstallAppMethod(static_cast<uint32_t>(m), entry);
}

namespace ledger_classes {

constexpr uint32_t App(AppMethod m) {
  return method::kFirstApp + static_cast<uint32_t>(m);
}

// --- Field layouts (after the header, in record order) ---
inline constexpr FieldRun kPreferencesBaseFixed[] = {kRunByte, kRunByte, kRunU16,
                                                     kRunU32,  kRunU32,  Repeat(kFieldByte, 4),
                                                     kRunU16,  kRunU16,  kRunU32};
inline constexpr FieldRun kPreferencesFixed[] = {
    kRunByte, kRunByte, kRunU16, kRunU32, kRunU32, Repeat(kFieldByte, 4),
    kRunU16,  kRunU16,  kRunU32, kRunF64, kRunF64, kRunU16,
    kRunByte, kRunByte};
inline constexpr FieldRun kDocumentMainFixed[] = {
    kRunByte, kRunByte, kRunU16,  Repeat(kFieldF32, 8),
    kRunU16,  kRunByte, kRunByte, Repeat(kFieldF32, 4)};
inline constexpr FieldRun kEditContextFixed[] = {kRunU32, kRunOwnRef, kRunOwnRef, kRunU32,
                                                 Repeat(kFieldByte, 4)};
inline constexpr FieldRun kListHeadFixed[] = {kRunU16, kRunByte, kRunByte};  // ReceiptList, widths
inline constexpr FieldRun kDialogWindowFixed[] = {Repeat(kFieldU16, 9), kRunByte, kRunByte};
inline constexpr FieldRun kMainWindowFixed[] = {
    Repeat(kFieldU16, 9), kRunByte, kRunByte, kRunOwnRef, kRunOwnRef, kRunU16, kRunU16};
inline constexpr FieldRun kFindSettingsFixed[] = {kRunU16, kRunU16};
inline constexpr FieldRun kShareListFixed[] = {kRunF64};
inline constexpr FieldRun kPersonFixed[] = {kRunU32, kRunU32};
inline constexpr FieldRun kChoiceFixed[] = {kRunOwnRef};
inline constexpr FieldRun kReceiptFixed[] = {kRunF64, kRunU32,  kRunOwnRef, kRunOwnRef,
                                             kRunU16, kRunByte, kRunByte};
inline constexpr FieldRun kBalanceSheetFixed[] = {kRunF64, kRunRef, Repeat(kFieldU32, 5)};
inline constexpr FieldRun kBalancePairFixed[] = {kRunOwnRef, kRunOwnRef, kRunOwnRef};

inline constexpr FieldRun kBytes[] = {kRunByte};
inline constexpr FieldRun kUnits[] = {kRunU16};
inline constexpr FieldRun kOwnRefs[] = {kRunOwnRef};
inline constexpr FieldRun kRefs[] = {kRunRef};
inline constexpr FieldRun kOwnRefWords[] = {kRunOwnRef, kRunU32};
inline constexpr FieldRun kOwnRefPairs[] = {kRunOwnRef, kRunOwnRef};
inline constexpr FieldRun kPaidToEntry[] = {kRunRef, kRunOwnRef};
inline constexpr FieldRun kShareEntry[] = {kRunF64, kRunOwnRef, kRunU16, kRunByte, kRunByte};
inline constexpr FieldRun kReceiptItem[] = {kRunF64,    kRunF64, kRunOwnRef, kRunOwnRef,
                                            kRunOwnRef, kRunU16, kRunByte,   kRunByte};
inline constexpr FieldRun kBalanceEntry[] = {kRunF64, kRunRef,  kRunRef, kRunU32,
                                             kRunU16, kRunByte, kRunByte};

// --- Method slots (what each class adds to or overrides in its parent's) ---
inline constexpr SlotMethod kPreferencesBaseSlots[] = {{6, App(AppMethod::kPreferencesBaseOwn)}};
inline constexpr SlotMethod kLiveMapSlots[] = {{7, method::kCompareUnsigned}};
inline constexpr SlotMethod kOwningListSlots[] = {{8, App(AppMethod::kListDispose)}};
inline constexpr SlotMethod kDocumentMainSlots[] = {{6, App(AppMethod::kDocumentMainOwn)}};
inline constexpr SlotMethod kEditContextSlots[] = {{5, App(AppMethod::kEditContextSelectOnly)}};
inline constexpr SlotMethod kReceiptListSlots[] = {{7, App(AppMethod::kReceiptListCompare)}};
inline constexpr SlotMethod kPreferencesSlots[] = {{7, App(AppMethod::kPreferencesOwn)}};
inline constexpr SlotMethod kMainWindowSlots[] = {{4, App(AppMethod::kMainWindowRecordOwn)}};
inline constexpr SlotMethod kSelectionSlots[] = {{3, App(AppMethod::kFirstSelected)},
                                                 {4, App(AppMethod::kLastIndex)},
                                                 {5, App(AppMethod::kSelectOnly)}};
inline constexpr SlotMethod kBalanceSheetSlots[] = {
    {kSlotRefCleared, App(AppMethod::kBalanceSheetPurge)},
    {7, App(AppMethod::kBalanceSheetCompare)}};
inline constexpr SlotMethod kBalancePairSlots[] = {{3, App(AppMethod::kBalancePairOwn)},
                                                   {4, App(AppMethod::kBalancePairSetOpen)},
                                                   {5, App(AppMethod::kBalancePairRefresh)}};
inline constexpr SlotMethod kRefListSlots[] = {{kSlotChanged, App(AppMethod::kNameListChanged)},
                                               {7, App(AppMethod::kNameListCompare)},
                                               {8, App(AppMethod::kListDispose)},
                                               {16, App(AppMethod::kCopyNames)}};
inline constexpr SlotMethod kDialogWindowSlots[] = {{3, App(AppMethod::kWindowRecordOwn)}};
inline constexpr SlotMethod kValueListSlots[] = {{kSlotRefCleared, App(AppMethod::kListPurge)},
                                                 {7, method::kCompareUnsigned}};
// The plain reference lists; PaidToList (0x310) shares them.
inline constexpr SlotMethod kPlainListSlots[] = {{kSlotChanged, App(AppMethod::kNameListChanged)},
                                                 {kSlotRefCleared, App(AppMethod::kListPurge)},
                                                 {7, App(AppMethod::kNameListCompare)}};
inline constexpr SlotMethod kRefPairListSlots[] = {{7, App(AppMethod::kRefPairListCompare)}};
inline constexpr SlotMethod kByteRecordSlots[] = {{3, App(AppMethod::kByteRecordOwn)}};

// --- Field names ---
inline constexpr FieldName kChoiceNames[] = {{24, "ChargeChoice.shares"}};
inline constexpr FieldName kDocumentMainNames[] = {
    {24, "DocumentMain.modified"},        {28, "DocumentMain.printableLeft"},
    {32, "DocumentMain.printableTop"},    {36, "DocumentMain.printableRight"},
    {40, "DocumentMain.printableBottom"}, {52, "DocumentMain.paperWidth"},
    {56, "DocumentMain.paperHeight"},     {60, "DocumentMain.paperCode"},
    {62, "DocumentMain.orientation"},     {64, "DocumentMain.marginLeft"},
    {68, "DocumentMain.marginTop"},       {72, "DocumentMain.marginRight"},
    {76, "DocumentMain.marginBottom"},
};
inline constexpr FieldName kEditContextNames[] = {
    {24, "EditContext.selEnd"},         {28, "EditContext.typingText"},
    {32, "EditContext.itemSelection"},  {36, "EditContext.selStart"},
    {40, "EditContext.pendingMessage"}, {41, "EditContext.focusField"},
    {42, "EditContext.focusWindow"},
};
inline constexpr FieldName kEditContextElementNames[] = {{0, "EditContext.receiptSelection"}};
inline constexpr FieldName kReceiptListNames[] = {{26, "ReceiptList.sortKey"}};
inline constexpr FieldName kReceiptListElementNames[] = {{0, "ReceiptList.receipt"}};
inline constexpr FieldName kPreferencesNames[] = {
    {32, "Preferences.nextTip"},          {38, "Preferences.tipsAtStartup"},
    {39, "Preferences.splashCount"},      {48, "Preferences.quickStartBase"},
    {56, "Preferences.quickStartShared"}, {67, "Preferences.quickStartPending"},
};
// A dialog window's record has the first six; the main window's adds the rest.
inline constexpr FieldName kWindowNames[] = {
    {24, "WindowRecord.left"},       {26, "WindowRecord.top"},
    {28, "WindowRecord.right"},      {30, "WindowRecord.bottom"},
    {32, "WindowRecord.positionX"},  {34, "WindowRecord.positionY"},
    {44, "WindowRecord.itemWidths"}, {48, "WindowRecord.summaryWidths"},
    {52, "WindowRecord.paneHeight"},
};
inline constexpr std::span<const FieldName> kDialogWindowNames =
    std::span<const FieldName>(kWindowNames).first(6);
inline constexpr FieldName kFindSettingsNames[] = {{24, "FindSettings.left"},
                                                   {26, "FindSettings.top"}};
inline constexpr FieldName kWidthsNames[] = {{26, "ColumnWidths.sortColumn"}};
inline constexpr FieldName kWidthsElementNames[] = {{0, "ColumnWidths.width"}};
inline constexpr FieldName kShareListNames[] = {{24, "ShareList.basis"}};
inline constexpr FieldName kShareEntryNames[] = {
    {0, "ShareEntry.fraction"}, {8, "ShareEntry.person"}, {15, "ShareEntry.typedMarks"}};
inline constexpr FieldName kPaidToNames[] = {{0, "PaidToList.name"}, {4, "PaidToList.receipt"}};
inline constexpr FieldName kPersonNames[] = {{24, "Person.movedIn"}, {28, "Person.movedOut"}};
inline constexpr FieldName kReceiptNames[] = {
    {24, "Receipt.total"},  {32, "Receipt.date"},      {36, "Receipt.paidBy"},
    {40, "Receipt.paidTo"}, {47, "Receipt.confirmed"},
};
inline constexpr FieldName kReceiptItemNames[] = {
    {0, "ReceiptItem.amount"},    {8, "ReceiptItem.taxRate"},  {16, "ReceiptItem.description"},
    {20, "ReceiptItem.chargeTo"}, {24, "ReceiptItem.ownedBy"}, {31, "ReceiptItem.flags"},
};
inline constexpr FieldName kBalanceSheetNames[] = {
    {24, "BalanceSheet.highWater"},  {32, "BalanceSheet.selected"},
    {36, "BalanceSheet.latestDate"}, {40, "BalanceSheet.earliestDate"},
    {44, "BalanceSheet.linesEnd"},   {48, "BalanceSheet.selectedLine"},
};
inline constexpr FieldName kBalanceEntryNames[] = {
    {0, "BalanceEntry.balance"},
    {8, "BalanceEntry.person"},
    {12, "BalanceEntry.counterpart"},
    {23, "BalanceEntry.marks"},
};
inline constexpr FieldName kBalancePairNames[] = {
    {24, "BalancePair.openReceipt"}, {28, "BalancePair.display"}, {32, "BalancePair.working"}};
inline constexpr FieldName kRefListNames[] = {{0, "RefList.entry"}};
inline constexpr FieldName kPlainListNames[] = {{0, "ReferenceList.entry"}};
inline constexpr FieldName kLiveMapNames[] = {{0, "LiveObjectMap.object"},
                                              {4, "LiveObjectMap.address"}};

// --- The classes ---
inline constexpr ClassDef kClasses[] = {
    {0x1D0, kClassStoreRoot, kPreferencesBaseFixed, {}, kPreferencesBaseSlots},
    {0x1E0, 0x230, {}, kOwnRefWords, kLiveMapSlots, "LiveObjectMap", {}, kLiveMapNames},
    {0x200, kClassText, kChoiceFixed, kUnits, {}, "ChargeChoice", kChoiceNames},
    {0x230, 0x1A0, {}, kOwnRefs, kOwningListSlots},
    {0x240,
     kClassStoreRoot,
     kDocumentMainFixed,
     {},
     kDocumentMainSlots,
     "DocumentMain",
     kDocumentMainNames},
    {0x250, 0x340, kEditContextFixed, kBytes, kEditContextSlots, "EditContext", kEditContextNames,
     kEditContextElementNames},
    {0x260, 0x1A0, kListHeadFixed, kOwnRefs, kReceiptListSlots, "ReceiptList", kReceiptListNames,
     kReceiptListElementNames},
    {0x270, 0x1D0, kPreferencesFixed, {}, kPreferencesSlots, "Preferences", kPreferencesNames},
    {0x280, 0x3C0, kMainWindowFixed, {}, kMainWindowSlots, "WindowRecord", kWindowNames},
    {0x290, kClassText, kFindSettingsFixed, kUnits, {}, "FindSettings", kFindSettingsNames},
    {0x2A0,
     kRootClass,
     kListHeadFixed,
     kUnits,
     {},
     "ColumnWidths",
     kWidthsNames,
     kWidthsElementNames},
    {0x2B0,
     kRootClass,
     kShareListFixed,
     kShareEntry,
     {},
     "ShareList",
     kShareListNames,
     kShareEntryNames},
    {0x300, kRootClass, {}, kOwnRefWords, {}},
    {0x310, 0x3E0, {}, kPaidToEntry, {}, "PaidToList", {}, kPaidToNames},
    {0x320, kClassText, kPersonFixed, kUnits, {}, "Person", kPersonNames},
    {0x330,
     kRootClass,
     kReceiptFixed,
     kReceiptItem,
     {},
     "Receipt",
     kReceiptNames,
     kReceiptItemNames},
    {0x340, kRootClass, {}, kBytes, kSelectionSlots, "ByteArray"},
    {0x350, kRootClass, {}, kUnits, {}, "TipsText"},
    {0x360, 0x1A0, kBalanceSheetFixed, kBalanceEntry, kBalanceSheetSlots, "BalanceSheet",
     kBalanceSheetNames, kBalanceEntryNames},
    {0x370, kRootClass, kBalancePairFixed, {}, kBalancePairSlots, "BalancePair", kBalancePairNames},
    {0x380, 0x1C0, {}, kOwnRefs, kRefListSlots, "RefList", {}, kRefListNames},
    {0x3C0,
     kRootClass,
     kDialogWindowFixed,
     {},
     kDialogWindowSlots,
     "WindowRecord",
     kDialogWindowNames},
    {0x3D0, 0x1A0, {}, kRefs, kValueListSlots},
    {0x3E0, 0x1C0, {}, kRefs, kPlainListSlots, "ReferenceList", {}, kPlainListNames},
    {0x3F0, 0x1A0, {}, kOwnRefPairs, kRefPairListSlots},
    {0x400, kRootClass, {}, kBytes, kByteRecordSlots},
};

// What a send to a ledger method whose code is not installed reports, in AppMethod order.
inline constexpr const char* kMethodNames[] = {
    "name list changed",
    "name list compare",
    "list purge",
    "list dispose",
    "copy names",
    "first selected",
    "last index",
    "select only",
    "EditContext select only",
    "ReceiptList compare",
    "BalanceSheet compare",
    "reference pair list compare",
    "preferences base methods",
    "Preferences methods",
    "DocumentMain methods",
    "BalancePair methods",
    "WindowRecord methods",
    "main WindowRecord methods",
    "byte record methods",
    "BalanceSheet purge",
    "BalancePair set open",
    "BalancePair refresh",
};
static_assert(std::size(kMethodNames) == static_cast<size_t>(AppMethod::kCount));

// The store-0 handle of the LiveObjectMap.
inline constexpr uint32_t kLiveObjectMapHandle = 0x420;

}  // namespace ledger_classes

// The definition of ledger class `cls`; not a constant expression for any other value.
constexpr const ClassDef& LedgerClass(uint32_t cls) {
  for (const ClassDef& c : ledger_classes::kClasses)
    if (c.cls == cls) return c;
  throw std::logic_error("not a ledger class");
}

// The program's classes: the engine's own and the ledger's, for EngineInit and the generators.
const ClassTable& LedgerClasses();

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_CLASSES_H_
