// The program's method table, the slot vector of every class, the default methods of slots 0-2
// and the store root methods. A class's vector begins with its parent's (overriding some slots,
// adding more), so the hierarchy of class_sizes.h decides which classes come out equal and share
// a class object body in the template. The application's own methods have fixed places after the
// engine's (AppMethod order) and the slots below name them; the application installs their code
// at start-up, and until it does they are reserved entries that refuse sends. A class whose own
// methods are still to come holds a reserved entry where the first of them goes, which keeps its
// table distinct from every class it does not share with.
#include "store/methods.h"

#include <iterator>
#include <stdexcept>

#include "store/class_sizes.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

void NoChange(uint8_t*, ObjRef, uint32_t) {}
uint8_t* Self(uint8_t* self, ObjRef) {
  return self;
}

// Method table indices. The order is this program's; the template is generated from it.
enum Method : uint32_t {
  kNoChange,
  kSelf,
  kInsertAt,
  kInsertUnlessPresent,
  kInsertSorted,
  kInsertOrReplace,
  kCompareUnsigned,
  kFindEqual,
  kFind,
  kSearch,
  kRemoveAt,
  kSort,
  kInsertOrReplaceAt,
  kFindFirstWord,
  kTextSetFromBytes,
  kTextWriteToBytes,
  kTextSetNumber,
  kTextCompare,
  kTextFind,
  kTextParse,
  kTextToUtf8,
  kTextSetFromUtf8,
  kAppendByte,
  kAppendElements,
  kAppendString,
  kAppendCounted,
  kRootClose,
  kRootAdvice,
  kRootSetFirstByte,
  kCharLookup,
  kFirstAppMethod,  // the application's own methods follow, in AppMethod order
  kMethodCount = kFirstAppMethod + static_cast<uint32_t>(AppMethod::kCount)
};

constexpr uint32_t App(AppMethod m) {
  return kFirstAppMethod + static_cast<uint32_t>(m);
}

// What a send to an application method not installed yet reports.
constexpr const char* kAppMethodNames[] = {
    "name list changed",   "name list compare",    "list purge",
    "list dispose",        "copy names",           "first selected",
    "last index",          "select only",          "EditContext select only",
    "ReceiptList compare", "BalanceSheet compare", "class 0x3F0 compare",
    "class 0x1D0 methods", "Preferences methods",  "DocumentMain methods",
    "BalancePair methods", "WindowRecord methods", "main WindowRecord methods",
    "class 0x400 methods", "BalanceSheet purge",   "BalancePair set open",
    "BalancePair refresh",
};
static_assert(std::size(kAppMethodNames) == static_cast<size_t>(AppMethod::kCount));

MethodEntry Reserved(const char* name) {
  return {nullptr, nullptr, name};
}

std::vector<MethodEntry>& Table() {
  static std::vector<MethodEntry> table = [] {
    std::vector<MethodEntry> t(kMethodCount);
    t[kNoChange] = MakeMethod(NoChange, "no change");
    t[kSelf] = MakeMethod(Self, "self");
    t[kInsertAt] = MakeMethod(sorted::InsertAt, "sorted insert at");
    t[kInsertUnlessPresent] =
        MakeMethod(sorted::InsertUnlessPresent, "sorted insert unless present");
    t[kInsertSorted] = MakeMethod(sorted::InsertSorted, "sorted insert");
    t[kInsertOrReplace] = MakeMethod(sorted::InsertOrReplace, "sorted insert or replace");
    t[kCompareUnsigned] = MakeMethod(sorted::CompareUnsigned, "unsigned compare");
    t[kFindEqual] = MakeMethod(sorted::FindEqual, "sorted find equal bytes");
    t[kFind] = MakeMethod(sorted::Find, "sorted find");
    t[kSearch] = MakeMethod(sorted::Search, "sorted search");
    t[kRemoveAt] = MakeMethod(sorted::RemoveAt, "sorted remove at");
    t[kSort] = MakeMethod(sorted::Sort, "sorted sort");
    t[kInsertOrReplaceAt] = MakeMethod(sorted::InsertOrReplaceAt, "sorted insert or replace at");
    t[kFindFirstWord] = MakeMethod(sorted::FindFirstWord, "sorted find first word");
    t[kTextSetFromBytes] = MakeMethod(text::SetFromBytes, "text set from bytes");
    t[kTextWriteToBytes] = MakeMethod(text::WriteToBytes, "text write to bytes");
    t[kTextSetNumber] = MakeMethod(text::SetNumber, "text set number");
    t[kTextCompare] = MakeMethod(text::Compare, "text compare");
    t[kTextFind] = MakeMethod(text::Find, "text find");
    t[kTextParse] = MakeMethod(text::Parse, "text parse number");
    t[kTextToUtf8] = MakeMethod(text::ToUtf8, "text to 8-bit");
    t[kTextSetFromUtf8] = MakeMethod(text::SetFromUtf8, "text set from 8-bit");
    t[kAppendByte] = MakeMethod(bytearray::AppendByte, "append byte");
    t[kAppendElements] = MakeMethod(bytearray::AppendElements, "append elements");
    t[kAppendString] = MakeMethod(bytearray::AppendString, "append string");
    t[kAppendCounted] = MakeMethod(bytearray::AppendCounted, "append counted string");
    t[kRootClose] = MakeMethod(root::Close, "store root close");
    t[kRootAdvice] = MakeMethod(root::AdvisesRewrite, "store root compaction advice");
    t[kRootSetFirstByte] = MakeMethod(root::SetFirstByte, "store root set first byte");
    t[kCharLookup] = MakeMethod(LookupCharElement, "character lookup");
    for (uint32_t m = 0; m < static_cast<uint32_t>(AppMethod::kCount); ++m)
      t[kFirstAppMethod + m] = Reserved(kAppMethodNames[m]);
    return t;
  }();
  return table;
}

void Put(std::vector<uint32_t>& slots, uint32_t slot, uint32_t method) {
  if (slots.size() <= slot) slots.resize(slot + 1, kNoMethod);
  slots[slot] = method;
}

// What class `cls` adds to or overrides in its parent's slots.
void AddOwnSlots(uint32_t cls, std::vector<uint32_t>& slots) {
  switch (cls) {
    case 0x1A0:  // sorted collection base: no compare
      for (uint32_t m = kInsertAt; m <= kInsertOrReplace; ++m) Put(slots, 3 + (m - kInsertAt), m);
      Put(slots, 7, kNoMethod);
      Put(slots, 8, kNoMethod);
      for (uint32_t m = kFindEqual; m <= kSort; ++m) Put(slots, 9 + (m - kFindEqual), m);
      break;
    case 0x1C0:  // base of the name lists
      Put(slots, 7, kCompareUnsigned);
      Put(slots, 14, kInsertOrReplaceAt);
      Put(slots, 15, kFindFirstWord);
      break;
    case 0x380:  // RefList
      Put(slots, kSlotChanged, App(AppMethod::kNameListChanged));
      Put(slots, 7, App(AppMethod::kNameListCompare));
      Put(slots, 8, App(AppMethod::kListDispose));
      Put(slots, 16, App(AppMethod::kCopyNames));
      break;
    case 0x3E0:  // plain reference lists; PaidToList (0x310) shares them
      Put(slots, kSlotChanged, App(AppMethod::kNameListChanged));
      Put(slots, kSlotRefCleared, App(AppMethod::kListPurge));
      Put(slots, 7, App(AppMethod::kNameListCompare));
      break;
    case 0x230:  // owning reference list
      Put(slots, 8, App(AppMethod::kListDispose));
      break;
    case 0x1E0:  // LiveObjectMap, sorted by reference
      Put(slots, 7, kCompareUnsigned);
      break;
    case 0x3D0:  // plain references sorted by value
      Put(slots, kSlotRefCleared, App(AppMethod::kListPurge));
      Put(slots, 7, kCompareUnsigned);
      break;
    case 0x260:
      Put(slots, 7, App(AppMethod::kReceiptListCompare));
      break;
    case 0x360:
      Put(slots, kSlotRefCleared, App(AppMethod::kBalanceSheetPurge));
      Put(slots, 7, App(AppMethod::kBalanceSheetCompare));
      break;
    case 0x3F0:
      Put(slots, 7, App(AppMethod::kClass3F0Compare));
      break;
    case kClassText:  // 0x200, 0x290 and 0x320 share it
      for (uint32_t m = kTextSetFromBytes; m <= kTextSetFromUtf8; ++m)
        Put(slots, 3 + (m - kTextSetFromBytes), m);
      break;
    case kClassByteArray:  // 0x390 shares it
      for (uint32_t m = kAppendByte; m <= kAppendCounted; ++m) Put(slots, 3 + (m - kAppendByte), m);
      break;
    case 0x2F0:  // store root
      Put(slots, 3, kRootClose);
      Put(slots, 4, kRootAdvice);
      Put(slots, 5, kRootSetFirstByte);
      break;
    case 0x1D0:
      Put(slots, 6, App(AppMethod::kClass1D0Own));
      break;
    case 0x270:
      Put(slots, 7, App(AppMethod::kPreferencesOwn));
      break;
    case 0x240:
      Put(slots, 6, App(AppMethod::kDocumentMainOwn));
      break;
    case 0x340:  // selection bytes: bit 0 of byte i = row i selected
      Put(slots, 3, App(AppMethod::kFirstSelected));
      Put(slots, 4, App(AppMethod::kLastIndex));
      Put(slots, 5, App(AppMethod::kSelectOnly));
      break;
    case 0x250:  // EditContext: selecting a receipt opens it in the form
      Put(slots, 5, App(AppMethod::kEditContextSelectOnly));
      break;
    case 0x370:
      Put(slots, 3, App(AppMethod::kBalancePairOwn));
      Put(slots, 4, App(AppMethod::kBalancePairSetOpen));
      Put(slots, 5, App(AppMethod::kBalancePairRefresh));
      break;
    case 0x3C0:
      Put(slots, 3, App(AppMethod::kWindowRecordOwn));
      break;
    case 0x280:
      Put(slots, 4, App(AppMethod::kMainWindowRecordOwn));
      break;
    case 0x400:
      Put(slots, 3, App(AppMethod::kClass400Own));
      break;
    case 0x3B0:  // the character table
      Put(slots, 3, kCharLookup);
      break;
    default:  // the minimal tables: 0x2E0 and the classes inheriting it unchanged
      break;
  }
}

}  // namespace

const MethodEntry* MethodAt(uint32_t index) {
  const std::vector<MethodEntry>& t = Table();
  return index < t.size() ? &t[index] : nullptr;
}

void InstallMethod(AppMethod m, MethodEntry entry) {
  if (m >= AppMethod::kCount || !entry.code || !entry.signature)
    throw std::logic_error("not an application method");
  Table()[App(m)] = entry;
}

std::vector<uint32_t> ClassMethodSlots(uint32_t cls) {
  if (ClassIndex(cls) < 0) return {};
  std::vector<uint32_t> slots;
  if (cls == kRootClass) {
    slots = {kNoChange, kSelf, kSelf};
  } else {
    slots = ClassMethodSlots(ParentOf(cls));
  }
  AddOwnSlots(cls, slots);
  return slots;
}

namespace root {

void Close(uint8_t*, ObjRef ref) {
  ObjWithdrawLive(ref);
  const uint32_t s = DataStoreOf(StoreIdOf(ref));
  if (TField8(s, tbl::kSavedOnce) == 0) {
    StoreClose(ref, kCloseStoreFile | kCloseTemplateFile | kCloseDelete, nullptr);
    return;
  }
  // A store opened read-only is never written, so it is never rewritten either.
  const File* file = FileAt(TField32(s, tbl::kStoreFile));
  const bool rewrite = file && file->Writable() && ObjSend<bool>(SlotOffset(4), ref);
  StoreClose(ref, kCloseStoreFile | kCloseTemplateFile | (rewrite ? kCloseRewrite : 0), nullptr);
}

bool AdvisesRewrite(uint8_t*, ObjRef ref) {
  return StoreAdvisesRewrite(ref);
}

void SetFirstByte(uint8_t*, ObjRef ref, uint8_t value) {
  uint8_t* obj = ObjResolveForWrite(ref);
  if (OFixed(obj) <= hdr::kBytes) throw StoreError("A store root object has no fixed fields.");
  obj[hdr::kBytes] = value;
}

}  // namespace root

}  // namespace dl
