// The program's method table, the slot vector of every class, the default methods of slots 0-2
// and the store root methods. A class's vector begins with its parent's (overriding some slots,
// adding more), so the hierarchy of class_sizes.h decides which classes come out equal and share
// a class object body in the template. A class whose own methods come with the ledger holds a
// reserved entry where the first of them goes (its compare, for a sorted collection), which keeps
// its table distinct from every class it does not share with.
#include "store/methods.h"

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
  // Reserved: the own methods of application classes, implemented with their records.
  kNameListCompare,
  kListDispose,
  kReceiptListCompare,
  kBalanceSheetCompare,
  kClass3F0Compare,
  kClass1D0Own,
  kPreferencesOwn,
  kDocumentMainOwn,
  kSelectionBytesOwn,
  kEditContextOwn,
  kBalancePairOwn,
  kWindowRecordOwn,
  kMainWindowRecordOwn,
  kClass400Own,
  kMethodCount
};

MethodEntry Reserved(const char* name) {
  return {nullptr, nullptr, name};
}

const std::vector<MethodEntry>& Table() {
  static const std::vector<MethodEntry> table = [] {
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
    t[kNameListCompare] = Reserved("name list compare");
    t[kListDispose] = Reserved("list dispose");
    t[kReceiptListCompare] = Reserved("ReceiptList compare");
    t[kBalanceSheetCompare] = Reserved("BalanceSheet compare");
    t[kClass3F0Compare] = Reserved("class 0x3F0 compare");
    t[kClass1D0Own] = Reserved("class 0x1D0 methods");
    t[kPreferencesOwn] = Reserved("Preferences methods");
    t[kDocumentMainOwn] = Reserved("DocumentMain methods");
    t[kSelectionBytesOwn] = Reserved("selection byte array methods");
    t[kEditContextOwn] = Reserved("EditContext methods");
    t[kBalancePairOwn] = Reserved("BalancePair methods");
    t[kWindowRecordOwn] = Reserved("WindowRecord methods");
    t[kMainWindowRecordOwn] = Reserved("main WindowRecord methods");
    t[kClass400Own] = Reserved("class 0x400 methods");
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
      Put(slots, 7, kNameListCompare);
      Put(slots, 8, kListDispose);
      break;
    case 0x3E0:  // reference lists; PaidToList (0x310) shares them
      Put(slots, 7, kNameListCompare);
      break;
    case 0x230:  // owning reference list
      Put(slots, 8, kListDispose);
      break;
    case 0x1E0:  // LiveObjectMap, sorted by reference
    case 0x3D0:
      Put(slots, 7, kCompareUnsigned);
      break;
    case 0x260:
      Put(slots, 7, kReceiptListCompare);
      break;
    case 0x360:
      Put(slots, 7, kBalanceSheetCompare);
      break;
    case 0x3F0:
      Put(slots, 7, kClass3F0Compare);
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
      Put(slots, 6, kClass1D0Own);
      break;
    case 0x270:
      Put(slots, 7, kPreferencesOwn);
      break;
    case 0x240:
      Put(slots, 6, kDocumentMainOwn);
      break;
    case 0x340:
      Put(slots, 3, kSelectionBytesOwn);
      break;
    case 0x250:
      Put(slots, 4, kEditContextOwn);
      break;
    case 0x370:
      Put(slots, 3, kBalancePairOwn);
      break;
    case 0x3C0:
      Put(slots, 3, kWindowRecordOwn);
      break;
    case 0x280:
      Put(slots, 4, kMainWindowRecordOwn);
      break;
    case 0x400:
      Put(slots, 3, kClass400Own);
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
  const bool rewrite = ObjSend<bool>(SlotOffset(4), ref);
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
