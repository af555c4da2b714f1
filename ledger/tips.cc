#include "ledger/tips.h"

#include "ledger/records.h"
#include "store/bytes.h"
#include "store/store.h"

namespace dl {

namespace {

// The byte count of the record at `at`, or -1 when no whole record with an even count starts
// there inside an object of `end` bytes.
int RecordLength(const uint8_t* obj, uint32_t at, uint32_t end) {
  if (at + 2 > end) return -1;
  const uint32_t n = Load16(obj + at);
  if (n % 2 != 0 || n > end - at - 2) return -1;
  return static_cast<int>(n);
}

// True when `p` is where a record starts, walking the records from the first.
bool IsRecordStart(const uint8_t* obj, uint32_t p, uint32_t end) {
  if (p % 2 != 0 || p < TipsText::kFirstRecord) return false;
  for (uint32_t at = TipsText::kFirstRecord; at <= p;) {
    const int n = RecordLength(obj, at, end);
    if (n < 0) return false;
    if (at == p) return true;
    at += 2 + static_cast<uint32_t>(n);
  }
  return false;
}

}  // namespace

std::u16string TakeNextTip(ObjRef prefs, ObjRef tips) {
  const uint32_t end = ObjLength(tips);
  const uint8_t* obj = ObjResolve(tips);
  uint32_t p = Preferences::NextTip::Get(prefs);
  if (!IsRecordStart(obj, p, end)) p = TipsText::kFirstRecord;
  std::u16string text;
  uint32_t next = TipsText::kFirstRecord;
  const int n = RecordLength(obj, p, end);
  if (n >= 0) {
    text.reserve(static_cast<size_t>(n / 2));
    for (int i = 0; i < n; i += 2) text.push_back(static_cast<char16_t>(Load16(obj + p + 2 + i)));
    next = p + 2 + static_cast<uint32_t>(n);
    if (next >= end) next = TipsText::kFirstRecord;
  }
  // Writing may move the heap: nothing resolved above is used after it.
  Preferences::NextTip::Set(prefs, next);
  return text;
}

}  // namespace dl
