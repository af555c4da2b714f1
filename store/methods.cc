// The program's method table: the engine's methods, then the application's, which the engine
// knows only by their place (method::kFirstApp + i) and, until their code is installed, by their
// names. The default methods of slots 0-2 and the store root methods are here too.
#include "store/methods.h"

#include <iterator>
#include <stdexcept>

#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

// The default change hook: passes the end of a registration on to whoever keeps the windows.
void NoChange(uint8_t*, ObjRef ref, uint32_t token) {
  ReportLiveEnded(ref, token);
}
uint8_t* Self(uint8_t* self, ObjRef) {
  return self;
}

MethodEntry Reserved(const char* name) {
  return {nullptr, nullptr, name};
}

// The engine's entries, then the application's (as many as were reserved or installed).
std::vector<MethodEntry>& Table() {
  static std::vector<MethodEntry> table = [] {
    using namespace method;
    std::vector<MethodEntry> t(kFirstApp);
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
    return t;
  }();
  return table;
}

MethodEntry& AppEntry(uint32_t app_index) {
  std::vector<MethodEntry>& t = Table();
  const size_t at = size_t{method::kFirstApp} + app_index;
  if (t.size() <= at) t.resize(at + 1, Reserved("application method"));
  return t[at];
}

}  // namespace

const MethodEntry* MethodAt(uint32_t index) {
  const std::vector<MethodEntry>& t = Table();
  return index < t.size() ? &t[index] : nullptr;
}

void InstallAppMethod(uint32_t app_index, MethodEntry entry) {
  constexpr uint32_t kMaxAppMethods = 4096;  // far above any application's; guards the resize
  if (app_index >= kMaxAppMethods || !entry.code || !entry.signature)
    throw std::logic_error("not an application method");
  AppEntry(app_index) = entry;
}

void ReserveAppMethods(std::span<const char* const> names) {
  for (uint32_t i = 0; i < names.size(); ++i) {
    MethodEntry& e = AppEntry(i);
    if (!e.code) e = Reserved(names[i]);
  }
}

namespace root {

void Close(uint8_t*, ObjRef ref) {
  ObjWithdrawLive(ref);
  const StoreId s = DataStoreOf(StoreIdOf(ref));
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
