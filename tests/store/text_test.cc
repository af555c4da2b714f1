// The character table, the text algorithms (numbers, collation, search, UTF-8) and the sorted
// collection's binary search and heap sort, each on plain buffers.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "store/char_table.h"
#include "store/sorted_ops.h"
#include "store/text_ops.h"

namespace dl {
namespace {

// --- Character table ---

// What the Unicode data (ICU's) says a character is, independently of the generator's tables;
// the two spacing accents of Mac OS Roman that Unicode calls modifier letters (U+02C6 and U+02C7)
// are listed as not part of a word.
uint8_t UnicodeClass(uint16_t c) {
  // Must come before the letter test: both accents have the general category Lm, which the letter
  // mask includes.
  if (c == 0x02C6 || c == 0x02C7) return kCharNonWord;
  if (u_charType(c) == U_DECIMAL_DIGIT_NUMBER) return kCharDigit;
  if (U_GET_GC_MASK(c) & U_GC_L_MASK) return kCharLetter;
  return kCharNonWord;
}

bool InUnicode21(UChar32 c) {
  UVersionInfo age;
  u_charAge(c, age);
  // ICU reports age 0.0 for an unassigned code point, so that is ruled out first. Ages 1.1, 2.0
  // and 2.1 pass; 3.0 does not.
  return (age[0] != 0 || age[1] != 0) && (age[0] < 2 || (age[0] == 2 && age[1] <= 1));
}

// Checks in both directions: first every listed entry against ICU, then every character ICU knows
// against the table, so neither a wrong entry nor a missing one goes unnoticed.
TEST(CharTableTest, ClassesAndUppercaseFormsAreUnicodes) {
  const auto entries = CharTableEntries();
  RecordProperty("entries", static_cast<int>(entries.size()));
  // Strictly ascending codes also rule out duplicates.
  for (size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1].code, entries[i].code);
  size_t non_word = 0;
  for (const CharEntry& e : entries) {
    EXPECT_EQ(e.cls, UnicodeClass(e.code)) << std::hex << e.code;
    non_word += e.cls == kCharNonWord;
    // 0 stands for no uppercase form and is skipped here; whether a form was left out by mistake
    // is caught by the loop over all code points below.
    if (e.upper != 0) {
      EXPECT_EQ(u_toupper(e.code), e.upper) << std::hex << e.code;
    }
  }
  // The characters listed as not part of a word: 152 in 37 ranges, all present.
  EXPECT_EQ(non_word, 152u);
  for (uint16_t c : {0x0000, 0x002F, 0x003A, 0x0040, 0x00F7, 0x2026, 0x24D0, 0x24E9, 0xF8FF}) {
    const CharEntry* e = LookupChar(c);
    ASSERT_NE(e, nullptr) << std::hex << c;
    EXPECT_EQ(e->cls, kCharNonWord) << std::hex << c;
  }
  // Every letter and digit of Unicode 2.1 outside the two ideograph and syllable blocks is
  // listed, with its uppercase form when that is a character of Unicode 2.1 too.
  for (UChar32 c = 0; c < 0x10000; ++c) {
    // The counter is 32 bits wide so that it can reach 0x10000 and end the loop; a uint16_t would
    // wrap to 0.
    if (!InUnicode21(c) || UnicodeClass(static_cast<uint16_t>(c)) == kCharNonWord) continue;
    if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3)) continue;
    const CharEntry* e = LookupChar(static_cast<uint16_t>(c));
    ASSERT_NE(e, nullptr) << std::hex << c;
    const UChar32 upper = u_toupper(c);
    // ICU may know uppercase forms newer than the table. For U+10D0 it can give U+1C90, which
    // fails the age test, so the entry's 0 is not compared here.
    if (upper != c && upper < 0x10000 && InUnicode21(upper)) {
      EXPECT_EQ(e->upper, upper) << std::hex << c;
    }
  }
}

// A '?' marks an entry without a Mac Roman byte, so it counts only for the question mark itself.
// Each of the 256 counters must then be exactly 1: 0 would mean a byte no character maps to, 2 a
// byte with an ambiguous reverse mapping.
TEST(CharTableTest, MacRomanCoversEveryByteOnce) {
  std::vector<int> seen(256);
  for (const CharEntry& e : CharTableEntries())
    if (e.mac_roman != '?' || e.code == '?') ++seen[e.mac_roman];
  for (int b = 0; b < 256; ++b) EXPECT_EQ(seen[b], 1) << "byte " << b;
}

TEST(CharTableTest, Lookups) {
  struct Case {
    uint16_t code;
    uint16_t upper;
    uint8_t mac_roman;
    uint8_t cls;
  };
  // An upper of 0 covers both capitals, such as U+03A9, and letters without a single-character
  // capital, such as ß. Class and case are independent: U+24D0 has an uppercase form and still is
  // not part of a word.
  const Case kCases[] = {
      {u'a', u'A', 'a', kCharLetter},      {u'5', 0, '5', kCharDigit},
      {u' ', 0, ' ', kCharNonWord},        {0x00E4, 0x00C4, 0x8A, kCharLetter},  // ä
      {0x00DF, 0, 0xA7, kCharLetter},      {0x00B5, 0x039C, 0xB5, kCharLetter},  // ß, µ
      {0x00FF, 0x0178, 0xD8, kCharLetter}, {0x00A4, 0, 0xDB, kCharNonWord},      // ÿ, ¤
      {0x03A9, 0, 0xBD, kCharLetter},      {0xF8FF, 0, 0xF0, kCharNonWord},
      {0x0436, 0x0416, '?', kCharLetter},  {0x05D0, 0, '?', kCharLetter},        // ж, alef
      {0x0661, 0, '?', kCharDigit},        {0x24D0, 0x24B6, '?', kCharNonWord},  // ⓐ
      {0x10D0, 0, '?', kCharLetter},  // no uppercase form in Unicode 2.1
  };
  for (const Case& c : kCases) {
    const CharEntry* e = LookupChar(c.code);
    ASSERT_NE(e, nullptr) << std::hex << c.code;
    EXPECT_EQ(e->upper, c.upper) << std::hex << c.code;
    EXPECT_EQ(e->mac_roman, c.mac_roman) << std::hex << c.code;
    EXPECT_EQ(e->cls, c.cls) << std::hex << c.code;
  }
  // U+24B6 is the uppercase form of U+24D0 yet has no entry of its own, so a code taken from the
  // upper field can't be assumed to be listed. Callers have to handle the null result.
  for (uint16_t unlisted : {0x20AC, 0x4E00, 0xAC00, 0x0300, 0x24B6, 0xFFFF}) {
    EXPECT_EQ(LookupChar(unlisted), nullptr) << std::hex << unlisted;
  }
}

TEST(CharTableTest, ElementBytes) {
  const std::vector<uint8_t> bytes = CharTableElementBytes();
  ASSERT_EQ(bytes.size(), CharTableEntries().size() * kCharElementBytes);
  // The subtraction gives the entry's index only because LookupChar returns a pointer into the
  // same array that CharTableEntries exposes.
  const size_t i = static_cast<size_t>(LookupChar(0x00E4) - CharTableEntries().data());
  const std::vector<uint8_t> element(bytes.begin() + i * 8, bytes.begin() + i * 8 + 8);
  // The code 0x00E4 and its uppercase form 0x00C4 are stored low byte first, and the 0x8A further
  // on is the Mac Roman byte that Lookups expects for ä.
  EXPECT_EQ(element, (std::vector<uint8_t>{0xE4, 0x00, 0xC4, 0x00, 0x00, 0x00, 0x8A, 0x02}));
}

// --- Numbers ---

TEST(TextOpsTest, FormatNumber) {
  struct Case {
    float value;
    int decimals;
    std::u16string text;
  };
  // Leading and trailing zeros are dropped, and a tie rounds away from zero: -1.25 is exact in
  // binary and gives -1.3. A value that rounds to zero gives no digits at all, so 0.004 becomes
  // empty while -0.3 keeps its sign. A negative number of decimals acts like 0, and a huge one
  // does not pad the result.
  const Case kCases[] = {
      {0.5f, 1, u".5"},
      {2.50f, 2, u"2.5"},
      {3.0f, 2, u"3"},
      {-1.25f, 1, u"-1.3"},
      {1234.5678f, 2, u"1234.57"},
      {0.05f, 1, u".1"},
      {7.0f, 0, u"7"},
      {0.0f, 2, u""},
      {0.004f, 2, u""},
      {-0.3f, 0, u"-"},
      {12.345f, -1, u"12"},
      {1e10f, 0, u"10000000000"},
      {0.5f, 1000000, u".5"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(FormatNumber(std::numeric_limits<float>::quiet_NaN(), 2), u"nan");
  EXPECT_EQ(FormatNumber(-std::numeric_limits<float>::infinity(), 2), u"-inf");
}

TEST(TextOpsTest, ParseNumber) {
  struct Case {
    std::u16string text;
    long double value;
    size_t rest;
  };
  // The field rest counts the characters left unread. In "1.2.3" parsing stops at the second point
  // and leaves two. A lone sign or a final point is consumed, but a leading space is not skipped,
  // so " 5" gives 0 with both characters left.
  const Case kCases[] = {
      {u"-12.5x", -12.5L, 1}, {u"+3", 3, 0},  {u"42", 42, 0}, {u".25", 0.25L, 0}, {u"12.", 12, 0},
      {u"1.2.3", 1.2L, 2},    {u"abc", 0, 3}, {u"-", 0, 0},   {u"", 0, 0},        {u" 5", 0, 2},
  };
  for (const Case& c : kCases) {
    const ParsedNumber n = ParseNumber(c.text);
    EXPECT_EQ(n.value, c.value) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(n.rest, c.rest) << std::string(c.text.begin(), c.text.end());
  }
  // Numbers with 6000 digits lie beyond the range of long double: too large gives infinity, too
  // small gives 0, and neither is reported as an error.
  EXPECT_EQ(ParseNumber(std::u16string(6000, u'9')).value, HUGE_VALL);
  EXPECT_EQ(ParseNumber(u"0." + std::u16string(6000, u'0') + u"1").value, 0);
}

// --- Collation ---

class CompareTextTest : public ::testing::Test {
 protected:
  // CompareText takes no locale, so the one set by a test outlasts it. TearDown runs even after a
  // fatal assertion and keeps the choice from reaching later tests.
  void TearDown() override { SetCollationLocale(""); }
};

TEST_F(CompareTextTest, IgnoresCaseMarksSymbolsWidthAndKana) {
  SetCollationLocale("en_US");
  struct Case {
    std::u16string a, b;
    int result;
  };
  // A result of 0 means equal for collation, not identical: "a-b c" and "abc" differ in length and
  // still compare equal. Code that needs exact equality can't rely on it.
  const Case kCases[] = {
      {u"apple", u"Apple", 0},   {u"resume", u"r\u00E9sum\u00E9", 0},
      {u"a-b c", u"abc", 0},     {u"\uFF21\uFF22", u"ab", 0},  // fullwidth
      {u"\u304B", u"\u30AB", 0},                               // hiragana and katakana ka
      {u"abc", u"abd", -1},      {u"b", u"A", 1},
      {u"", u"a", -1},           {u"o", u"\u00F6", 0},
  };
  for (const Case& c : kCases) {
    // The conversion to std::string cuts each unit to one byte, so non-ASCII text is garbled in
    // the failure message; the comparison itself is not affected.
    EXPECT_EQ(CompareText(c.a, c.b), c.result)
        << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
  }
}

TEST_F(CompareTextTest, FollowsTheLocale) {
  SetCollationLocale("sv_SE");  // ö is a letter of its own after z
  EXPECT_EQ(CompareText(u"\u00F6", u"z"), 1);
  SetCollationLocale("C");
  // This is not code unit order, where ö (0xF6) would come after z (0x7A): even the "C" locale has
  // to place it among the letters.
  EXPECT_EQ(CompareText(u"\u00F6", u"z"), -1);
}

// --- Find ---

struct FindCase {
  std::u16string text, pattern;
  bool forward;
  // The position passed in; the field pos below is the one expected back, for misses as well as
  // hits.
  size_t start;
  bool ignore_case, whole_word;
  bool found;
  size_t pos;
};

TEST(FindTextTest, Cases) {
  // A forward miss leaves the position at the text's length, a backward miss at kBeforeFirst. A
  // start beyond the last possible match is clamped in both directions: "abc" in "abcabc" can
  // start at 3 at the latest, so 100 forward and 5 backward both find 3. For whole words, the ends
  // of the text count as boundaries.
  const FindCase kCases[] = {
      {u"party", u"art", true, 0, false, false, true, 1},
      {u"party", u"art", true, 0, false, true, false, 5},  // inside a word
      {u"art.", u"art", true, 0, false, true, true, 0},
      {u"the art", u"art", true, 0, false, true, true, 4},  // end of text
      {u"\u00ABart\u00BB", u"art", true, 0, false, true, true, 1},
      {u"art1", u"art", true, 0, false, true, false, 4},       // digits are word characters
      {u"art\u4E00", u"art", true, 0, false, true, false, 4},  // so are unlisted characters
      {u"abcabc", u"abc", true, 1, false, false, true, 3},
      {u"abcabc", u"abc", true, 100, false, false, true, 3},  // clamped to the last start
      {u"ab", u"abc", true, 0, false, false, false, 2},
      {u"abcabc", u"abc", false, 5, false, false, true, 3},
      {u"abcabc", u"abc", false, 2, false, false, true, 0},
      {u"xabc", u"abc", false, 0, false, false, false, kBeforeFirst},
      {u"ab", u"abc", false, 1, false, false, false, kBeforeFirst},
      {u"abc", u"abc", false, kBeforeFirst, false, false, false, kBeforeFirst},
      {u"Gr\u00FC\u00DFe aus \u00C4GYPTEN", u"\u00E4gypten", true, 0, true, false, true, 10},
      {u"Gr\u00FC\u00DFe aus \u00C4GYPTEN", u"\u00E4gypten", true, 0, false, false, false, 17},
      {u"\u041C\u041E\u0421\u041A\u0412\u0410", u"\u043C\u043E\u0441\u043A\u0432\u0430", true, 0,
       true, true, true, 0},
      {u"xx \u00E9t\u00E9", u"\u00C9T\u00C9", false, 10, true, true, true, 3},
  };
  for (const FindCase& c : kCases) {
    size_t pos = c.start;
    bool prepared = false;
    std::u16string buffer;
    EXPECT_EQ(
        FindText(c.text, c.pattern, c.forward, pos, c.ignore_case, c.whole_word, prepared, buffer),
        c.found)
        << std::string(c.text.begin(), c.text.end()) << " start " << c.start;
    EXPECT_EQ(pos, c.pos) << std::string(c.text.begin(), c.text.end()) << " start " << c.start;
    // Holds for misses too, even where the pattern is longer than the text or the start is
    // kBeforeFirst.
    EXPECT_TRUE(prepared);
  }
}

TEST(FindTextTest, PreparesThePatternOnce) {
  const std::u16string text = u"Ein \u00C4rger";
  std::u16string pattern = u"\u00E4rger";
  bool prepared = false;
  size_t pos = 0;
  // Prepared in place: the pattern may be the buffer that receives the prepared form.
  ASSERT_TRUE(FindText(text, pattern, true, pos, true, false, prepared, pattern));
  // A caller that reuses the flag must clear it when the pattern or the case option changes,
  // because a set flag means the pattern is taken as it stands.
  EXPECT_TRUE(prepared);
  EXPECT_EQ(pattern, u"\u00C4RGER");
  EXPECT_EQ(pos, 4u);

  // Once prepared, the pattern is used as given: a lowercase one no longer matches.
  std::u16string untouched = u"kept";
  // The position is both input and output, so the 4 left by the first search has to be reset.
  pos = 0;
  EXPECT_FALSE(FindText(text, u"\u00E4rger", true, pos, true, false, prepared, untouched));
  EXPECT_EQ(untouched, u"kept");

  // Preparing without ignoring case keeps the pattern's letters.
  prepared = false;
  std::u16string buffer;
  pos = 0;
  EXPECT_FALSE(FindText(text, u"\u00E4rger", true, pos, false, false, prepared, buffer));
  EXPECT_TRUE(prepared);
  EXPECT_EQ(buffer, u"\u00E4rger");
}

// --- UTF-8 ---

TEST(TextOpsTest, Utf8ToUtf16) {
  struct Case {
    std::string bytes;
    size_t capacity;
    std::u16string text;
  };
  // The capacity counts UTF-16 units, not bytes or characters: "a" and an emoji need 1 + 2 = 3.
  // The beginning of a valid sequence that breaks off gives one U+FFFD, while bytes that can't
  // begin a valid sequence together give one each, hence two for C0 AF and three for ED A0 80.
  const Case kCases[] = {
      {"h\xC3\xA9llo", 100, u"h\u00E9llo"},
      {"abc", 2, u"ab"},
      {"a\xF0\x9F\x98\x80", 2, u"a"},  // a surrogate pair is not split
      {"a\xF0\x9F\x98\x80", 3, u"a\U0001F600"},
      {"\xFF", 10, u"\uFFFD"},
      {"\xE2\x82", 10, u"\uFFFD"},                  // truncated sequence
      {"\xC0\xAF", 10, u"\uFFFD\uFFFD"},            // overlong
      {"\xED\xA0\x80", 10, u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"", 10, u""},
  };
  for (const Case& c : kCases) EXPECT_EQ(Utf8ToUtf16(c.bytes, c.capacity), c.text) << c.bytes;
}

TEST(TextOpsTest, Utf16ToUtf8) {
  EXPECT_EQ(Utf16ToUtf8(u"h\u00E9llo \u20AC \U0001F600"),
            "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80");
  // These arrays have no terminator, so the calls below pass explicit lengths. An unpaired
  // surrogate becomes a single '?', unlike the U+FFFD used in the other direction, and the unit
  // after it is kept.
  const char16_t lone_lead[] = {u'a', 0xD800, u'b'};
  const char16_t lone_trail[] = {0xDC00, u'b'};
  const char16_t lead_at_end[] = {u'a', 0xD83D};
  EXPECT_EQ(Utf16ToUtf8({lone_lead, 3}), "a?b");
  EXPECT_EQ(Utf16ToUtf8({lone_trail, 2}), "?b");
  EXPECT_EQ(Utf16ToUtf8({lead_at_end, 2}), "a?");
}

// --- Sorted collection ---

// A search over a sorted vector that fails the test on any compare outside the elements.
SearchResult Search(const std::vector<int>& v, int key, SearchMode mode) {
  return BinarySearch(
      v.size(),
      [&](size_t i) {
        // ADD_FAILURE is used because a fatal assertion needs a function returning void. Returning
        // here also avoids reading outside the vector.
        if (i >= v.size()) {
          ADD_FAILURE() << "compare at " << i << " of " << v.size();
          return 0;
        }
        // Positive when the key is greater than the element, negative when it is smaller;
        // BinarySearch depends on this direction.
        return (key > v[i]) - (key < v[i]);
      },
      mode);
}

TEST(SortedOpsTest, BinarySearchCases) {
  const std::vector<int> v = {10, 20, 20, 20, 30};
  struct Case {
    int key;
    SearchMode mode;
    size_t index;
    bool found;
  };
  // The three 20s fill indexes 1 to 3. For a missing key the index is where it would be inserted:
  // 25 gives 4, and 35 gives 5, one past the last element, so check found before using the index
  // to read.
  const Case kCases[] = {
      {20, SearchMode::kFirstEqual, 1, true},  {20, SearchMode::kLastEqual, 3, true},
      {10, SearchMode::kLastEqual, 0, true},   {30, SearchMode::kFirstEqual, 4, true},
      {5, SearchMode::kLastEqual, 0, false},   {35, SearchMode::kLastEqual, 5, false},
      {15, SearchMode::kFirstEqual, 1, false}, {25, SearchMode::kFirstEqual, 4, false},
  };
  for (const Case& c : kCases) {
    const SearchResult r = Search(v, c.key, c.mode);
    EXPECT_EQ(r.index, c.index) << c.key;
    EXPECT_EQ(r.found, c.found) << c.key;
  }
  // With no elements, any compare would fail the test, so the search has to return without one.
  const SearchResult empty = Search({}, 7, SearchMode::kFirstEqual);
  EXPECT_EQ(empty.index, 0u);
  EXPECT_FALSE(empty.found);
}

// First-equal finds the first of equal keys, last-equal the last (so inserting after it goes
// after all of them), and a missing key gives the insertion point that keeps the order.
TEST(SortedOpsTest, BinarySearchAgreesWithBounds) {
  std::mt19937 rng(7);
  for (size_t n = 0; n <= 40; ++n) {
    for (int round = 0; round < 5; ++round) {
      std::vector<int> v(n);
      // Only even values from 0 to 14 occur, so odd keys are missing between elements, and -1, 15
      // and 16 lie outside them all. Eight distinct values in up to 40 places make long runs of
      // equal elements.
      for (int& x : v) x = static_cast<int>(rng() % 8) * 2;
      std::sort(v.begin(), v.end());
      for (int key = -1; key <= 16; ++key) {
        const size_t lower = std::lower_bound(v.begin(), v.end(), key) - v.begin();
        const size_t upper = std::upper_bound(v.begin(), v.end(), key) - v.begin();
        const SearchResult first = Search(v, key, SearchMode::kFirstEqual);
        const SearchResult last = Search(v, key, SearchMode::kLastEqual);
        ASSERT_EQ(first.found, lower != upper) << n << " " << key;
        ASSERT_EQ(last.found, lower != upper) << n << " " << key;
        // The two bounds coincide exactly when the key is absent, and upper - 1 is the last equal
        // element only when it is present.
        if (first.found) {
          ASSERT_EQ(first.index, lower) << n << " " << key;
          ASSERT_EQ(last.index, upper - 1) << n << " " << key;
        } else {
          ASSERT_EQ(first.index, lower) << n << " " << key;
          ASSERT_EQ(last.index, lower) << n << " " << key;
        }
      }
    }
  }
}

TEST(SortedOpsTest, HeapSortSortsRandomData) {
  std::mt19937 rng(11);
  for (size_t n = 0; n <= 50; ++n) {
    std::vector<int> v(n);
    // With 20 possible values, duplicates are certain once n exceeds 20. Equal ints can't be told
    // apart, so comparing with std::sort says nothing about whether HeapSort keeps the order of
    // equal elements.
    for (int& x : v) x = static_cast<int>(rng() % 20);
    std::vector<int> expected = v;
    std::sort(expected.begin(), expected.end());
    auto in_range = [&](size_t i) {
      if (i < v.size()) return true;
      ADD_FAILURE() << "index " << i << " of " << v.size();
      return false;
    };
    // HeapSort sees only indexes and reaches the data through these two callbacks. A positive
    // compare means element i belongs after element j, which gives ascending order.
    HeapSort(
        v.size(),
        [&](size_t i, size_t j) {
          if (!in_range(i) || !in_range(j)) return 0;
          return (v[i] > v[j]) - (v[i] < v[j]);
        },
        [&](size_t i, size_t j) {
          if (in_range(i) && in_range(j)) std::swap(v[i], v[j]);
        });
    ASSERT_EQ(v, expected) << n;
  }
}

}  // namespace
}  // namespace dl
