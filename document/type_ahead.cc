/*
 * Completes names from a sorted list and finds a name's element by its reference. Type reads and
 * extends the record of typed characters, and TextChanged cuts it back after other edits, so typed
 * case survives only in text that still stands.
 */
#include "document/type_ahead.h"

#include <algorithm>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/sorted_ops.h"
#include "store/text_ops.h"

namespace dl {

int32_t ListIndexOfName(ObjRef list, ObjRef name) {
  if (!name) return -1;
  const NameListShape shape = NameListShapeOf(list);
  for (uint32_t i = 0; i < shape.count; ++i)
    if (NameListEntry(list, shape, i) == name) return static_cast<int32_t>(i);
  return -1;
}

TypeAhead::Typed TypeAhead::Type(ObjRef list, std::u16string_view text, uint32_t start,
                                 char16_t ch) {
  const size_t s = std::min<size_t>(start, text.size());
  // Pads or cuts the record to exactly s places before ch joins it: a record of 1 and s of 3 adds
  // two kFromList marks.
  record_.resize(s, kFromList);
  record_.push_back(ch);
  // The text before the selection, with what the user typed at each position, then ch.
  std::u16string typed(text.substr(0, s));
  for (size_t i = 0; i < s; ++i)
    if (record_[i] != kFromList) typed[i] = record_[i];
  typed.push_back(ch);

  const NameListShape shape = NameListShapeOf(list);
  const SearchResult at = BinarySearch(
      shape.count,
      [&](size_t i) { return CompareText(typed, NameText(NameListEntry(list, shape, i))); },
      SearchMode::kLastEqual);
  if (at.index < shape.count) {
    const std::u16string name = NameText(NameListEntry(list, shape, at.index));
    if (typed.size() < name.size() &&
        CompareText(std::u16string_view(name).substr(0, typed.size()), typed) == 0)
      return {name, static_cast<int32_t>(at.index), static_cast<uint32_t>(s + 1)};
  }
  return {typed, -1, static_cast<uint32_t>(s + 1)};
}

void TypeAhead::TextChanged(std::u16string_view before, std::u16string_view after) {
  const size_t n = std::min(before.size(), after.size());
  size_t same = 0;
  while (same < n && before[same] == after[same]) ++same;
  // Only cuts. Growing would add NUL characters, which Type would take for typed ones since they
  // differ from kFromList.
  if (same < record_.size()) record_.resize(same);
}

}  // namespace dl
