// dl_gen_char_table OUTPUT: writes the character table that text search uses as a C++ initializer
// list, one `{code, upper, mac_roman, class}` per line in ascending code order.
//
// The table holds the letters and decimal digits of Unicode 2.1 in the Basic Multilingual Plane
// (without the CJK Unified Ideographs and the Hangul Syllables, which the Unicode data gives as
// ranges rather than characters), all of ASCII, every character of Mac OS Roman and the fixed list
// of non-word characters below. A character on that list has class 0; every other entry must be a
// letter (class 2) or a digit (class 1), and the generator fails when one is not, so a mistake in
// the tables here cannot reach the build silently.
#include <unicode/uchar.h>
#include <unicode/uversion.h>

#include <cstdint>
#include <cstdio>
#include <map>

namespace {

// Unicode for the Mac OS Roman bytes 0x80-0xFF (the pre-euro table: 0xDB is the currency sign).
constexpr uint16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // A0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // A8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // B0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // B8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // C0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // C8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // D0
    0x00FF, 0x0178, 0x2044, 0x00A4, 0x2039, 0x203A, 0xFB01, 0xFB02,  // D8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // E0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // E8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // F0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // F8
};

// The characters that are not part of a word, as inclusive ranges.
struct Range {
  uint16_t first, last;
};
constexpr Range kNonWord[] = {
    {0x0000, 0x002F}, {0x003A, 0x0040}, {0x005B, 0x0060}, {0x007B, 0x007F}, {0x00A0, 0x00A5},
    {0x00A7, 0x00A9}, {0x00AB, 0x00AC}, {0x00AE, 0x00B1}, {0x00B4, 0x00B4}, {0x00B6, 0x00B8},
    {0x00BB, 0x00BB}, {0x00BF, 0x00BF}, {0x00F7, 0x00F7}, {0x02C6, 0x02C7}, {0x02D8, 0x02DD},
    {0x2013, 0x2014}, {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2020, 0x2022}, {0x2026, 0x2026},
    {0x2030, 0x2030}, {0x2039, 0x203A}, {0x2044, 0x2044}, {0x2122, 0x2122}, {0x2202, 0x2202},
    {0x2206, 0x2206}, {0x220F, 0x220F}, {0x2211, 0x2211}, {0x221A, 0x221A}, {0x221E, 0x221E},
    {0x222B, 0x222B}, {0x2248, 0x2248}, {0x2260, 0x2260}, {0x2264, 0x2265}, {0x24D0, 0x24E9},
    {0x25CA, 0x25CA}, {0xF8FF, 0xF8FF},
};

bool IsNonWord(UChar32 c) {
  for (const Range& r : kNonWord)
    if (c >= r.first && c <= r.last) return true;
  return false;
}

// Assigned in Unicode 2.1 or earlier.
bool InUnicode21(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  if (age[0] == 0 && age[1] == 0) return false;  // unassigned
  return age[0] < 2 || (age[0] == 2 && age[1] <= 1);
}

bool IsLetter(UChar32 c) {
  return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0;
}
bool IsDigit(UChar32 c) {
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}
bool IsRangeBlock(UChar32 c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3);
}

struct Entry {
  uint16_t upper = 0;
  uint8_t mac_roman = '?';
  uint8_t cls = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dl_gen_char_table OUTPUT\n");
    return 64;
  }
  std::map<uint16_t, Entry> table;
  for (UChar32 c = 0; c < 0x80; ++c)
    table[static_cast<uint16_t>(c)].mac_roman = static_cast<uint8_t>(c);
  for (int i = 0; i < 128; ++i) {
    Entry& e = table[kMacRomanHigh[i]];
    if (e.mac_roman != '?') {
      std::fprintf(stderr, "dl_gen_char_table: U+%04X appears twice in Mac OS Roman\n",
                   kMacRomanHigh[i]);
      return 1;
    }
    e.mac_roman = static_cast<uint8_t>(0x80 + i);
  }
  for (const Range& r : kNonWord)
    for (UChar32 c = r.first; c <= r.last; ++c) table[static_cast<uint16_t>(c)];
  for (UChar32 c = 0; c < 0x10000; ++c)
    if (InUnicode21(c) && !IsRangeBlock(c) && (IsLetter(c) || IsDigit(c)))
      table[static_cast<uint16_t>(c)];

  for (auto& [code, e] : table) {
    if (IsNonWord(code)) {
      e.cls = 0;
    } else if (IsDigit(code)) {
      e.cls = 1;
    } else if (IsLetter(code)) {
      e.cls = 2;
    } else {
      std::fprintf(stderr,
                   "dl_gen_char_table: U+%04X is listed but neither a letter, a digit "
                   "nor a non-word character\n",
                   code);
      return 1;
    }
    const UChar32 upper = u_toupper(code);
    if (upper != code && upper < 0x10000 && InUnicode21(upper))
      e.upper = static_cast<uint16_t>(upper);
  }

  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Generated by dl_gen_char_table: %zu entries {code, upper, mac_roman, class}.\n",
               table.size());
  for (const auto& [code, e] : table)
    std::fprintf(out, "{0x%04X, 0x%04X, 0x%02X, %u},\n", code, e.upper, e.mac_roman, e.cls);
  if (std::fclose(out) != 0) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
