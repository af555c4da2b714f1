// The character table that text search consults: one entry per listed UTF-16 code, sorted by code
// with no duplicates, giving the character's uppercase form (0 when it has none), its Mac OS Roman
// code ('?' when it has none) and its word class. The table is generated at build time and never
// changes; a character that is not listed is a word character without an uppercase form.
#ifndef DIVVYLOOM_STORE_CHAR_TABLE_H_
#define DIVVYLOOM_STORE_CHAR_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dl {

enum CharClass : uint8_t {
  kCharNonWord = 0,
  kCharDigit = 1,
  kCharLetter = 2,
};

struct CharEntry {
  uint16_t code, upper;
  uint8_t mac_roman, cls;
};

// Bytes of one element of the stored table: u16 code, u16 upper, u16 0, u8 mac_roman, u8 class.
inline constexpr size_t kCharElementBytes = 8;

std::span<const CharEntry> CharTableEntries();

// The entry for code, or nullptr when the code is not listed.
const CharEntry* LookupChar(uint16_t code);

// The table as the element array of the stored character table object (little-endian).
std::vector<uint8_t> CharTableElementBytes();

}  // namespace dl

#endif  // DIVVYLOOM_STORE_CHAR_TABLE_H_
