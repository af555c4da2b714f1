// The text methods over stored text objects (UTF-16 code units as 2-byte elements after the
// fixed part) and the character table's lookup. Texts are copied out before any other object is
// resolved, so no method keeps a pointer into a block that may move.
#include <cstring>
#include <limits>

#include "store/char_table.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/sorted_ops.h"
#include "store/store.h"

namespace dl {

namespace {

constexpr uint16_t kUnitBytes = 2;

// Returns the byte offset of the first character. Every text access goes through this check, since
// the 2-byte arithmetic below would misread elements of another size.
uint32_t TextFixed(const uint8_t* obj) {
  if (OElement(obj) != kUnitBytes) throw StoreError("A text object does not hold UTF-16 units.");
  return OFixed(obj);
}

std::u16string TextOf(ObjRef ref) {
  const uint8_t* obj = ObjResolveChecked(ref);
  const uint32_t fixed = TextFixed(obj);
  // Object lengths include the fixed part: length 30 with fixed 24 gives 3 characters.
  const uint32_t n = (ObjLength(ref) - fixed) / kUnitBytes;
  std::u16string text(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) text[i] = Load16(obj + fixed + kUnitBytes * i);
  return text;
}

// Replaces all characters and leaves the fixed part's size as it was. The returned pointer is
// resolved after the resize, so a caller should use it in place of one it held before.
uint8_t* SetText(ObjRef ref, std::u16string_view text) {
  const uint32_t fixed = TextFixed(ObjResolveChecked(ref));
  // Dividing the room left, rather than multiplying the size, keeps the test itself from
  // overflowing; past it, fixed + 2 * n fits in 32 bits.
  if (text.size() > (std::numeric_limits<uint32_t>::max() - fixed) / kUnitBytes)
    throw StoreError(ErrorKind::kRefused, "A text is too long.");
  const uint32_t n = static_cast<uint32_t>(text.size());
  ObjSetLength(ref, fixed + kUnitBytes * n, 0);
  // Resolved again because changing the length may move the block.
  uint8_t* obj = ObjResolveForWrite(ref);
  for (uint32_t i = 0; i < n; ++i) Store16(obj + fixed + kUnitBytes * i, text[i]);
  return obj;
}

// Takes the bytes after the fixed part as they are, without checking the element size.
std::string ElementBytesOf(ObjRef ref) {
  const uint8_t* obj = ObjResolveChecked(ref);
  const uint32_t fixed = OFixed(obj);
  return std::string(reinterpret_cast<const char*>(obj) + fixed, ObjLength(ref) - fixed);
}

void SetElementBytes(ObjRef ref, std::string_view bytes) {
  const uint32_t fixed = OFixed(ObjResolveChecked(ref));
  if (bytes.size() > std::numeric_limits<uint32_t>::max() - fixed)
    throw StoreError(ErrorKind::kRefused, "A byte array would be too long.");
  // Resize first, then resolve for the copy, in the same order as SetText.
  ObjSetLength(ref, fixed + static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(ObjResolveForWrite(ref) + fixed, bytes.data(), bytes.size());
}

}  // namespace

namespace text {

uint8_t* SetFromBytes(uint8_t*, ObjRef ref, ObjRef bytes) {
  const std::string b = ElementBytesOf(bytes);
  return SetText(ref, Utf8ToUtf16(b));
}

void WriteToBytes(uint8_t*, ObjRef ref, ObjRef bytes) {
  SetElementBytes(bytes, Utf16ToUtf8(TextOf(ref)));
}

uint8_t* SetNumber(uint8_t*, ObjRef ref, float value, int32_t decimals) {
  return SetText(ref, FormatNumber(value, decimals));
}

int32_t Compare(uint8_t*, ObjRef ref, ObjRef other) {
  const std::u16string a = TextOf(ref);
  return CompareText(a, TextOf(other));
}

// Translates between byte offsets within the object and the character indexes FindText uses. The
// first call writes the prepared pattern back into the pattern object and sets *prepared; later
// calls then search with that stored pattern, so it and ignore_case should stay unchanged between
// them.
bool Find(uint8_t* self, ObjRef ref, ObjRef pattern, bool forward, uint32_t* position,
          bool ignore_case, bool whole_word, bool* prepared) {
  if (!position || !prepared) throw StoreError("A text search needs its position and state.");
  const uint32_t fixed = TextFixed(self);
  const std::u16string text = TextOf(ref);
  const std::u16string pat = TextOf(pattern);
  // Byte offsets to characters: a start below the first character starts at it going forward and
  // finds nothing going backward (the position is then left as it was).
  const uint32_t start = *position;
  size_t at = start < fixed ? (forward ? 0 : kBeforeFirst) : (start - fixed) / kUnitBytes;
  // A separate flag, because FindText sets the one it is given and the old value is needed
  // afterwards to decide on writing the pattern back.
  bool was_prepared = *prepared;
  std::u16string buffer;
  const bool found =
      FindText(text, pat, forward, at, ignore_case, whole_word, was_prepared, buffer);
  // An unchanged pattern is not written, which spares a resize and a write access.
  if (!*prepared && buffer != pat) SetText(pattern, buffer);
  *prepared = true;
  // With fixed 24, a match at character 3 gives offset 30, and a failed backward search gives 22,
  // one character before the text. A start already below the text is kept, so repeating the search
  // fails again.
  if (at == kBeforeFirst) {
    *position = start < fixed ? start : fixed - kUnitBytes;
  } else {
    *position = fixed + kUnitBytes * static_cast<uint32_t>(at);
  }
  return found;
}

ParsedNumber Parse(uint8_t*, ObjRef ref) {
  // The remaining count in the result is in characters, not bytes.
  return ParseNumber(TextOf(ref));
}

std::string ToUtf8(uint8_t*, ObjRef ref) {
  return Utf16ToUtf8(TextOf(ref));
}

uint8_t* SetFromUtf8(uint8_t*, ObjRef ref, std::string_view bytes) {
  return SetText(ref, Utf8ToUtf16(bytes));
}

}  // namespace text

// Binary search over the elements, which must be in ascending order of the 16-bit code at their
// start. The result points into self's block, so it is good only until that block moves; an absent
// code gives null.
const uint8_t* LookupCharElement(uint8_t* self, ObjRef ref, uint16_t code) {
  const uint32_t fixed = OFixed(self);
  const uint32_t length = ObjLength(ref);
  // The fixed size is compared first because the subtraction below is unsigned and would wrap.
  if (OElement(self) != kCharElementBytes || fixed > length)
    throw StoreError("The character table has the wrong element size.");
  const size_t n = (length - fixed) / kCharElementBytes;
  const uint8_t* first = self + fixed;
  const SearchResult r = BinarySearch(
      n,
      [&](size_t i) {
        const uint16_t c = Load16(first + kCharElementBytes * i);
        // Negative means the wanted code sorts before element i.
        return code < c ? -1 : (code > c ? 1 : 0);
      },
      SearchMode::kFirstEqual);
  return r.found ? first + kCharElementBytes * r.index : nullptr;
}

}  // namespace dl
