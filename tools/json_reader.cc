/*
 * Turns JSON text into a tree of JsonValue by recursive descent over one string view. ParseJson
 * builds a Parser, whose Document reads a single value and then insists that only blanks remain.
 * Value picks the form from the first character and calls itself for members and items. The
 * parsing methods share the cursor at_, moving it over what they accept, and Fail turns its
 * position into the line and column of the JsonError it throws, so no partial tree is returned.
 */
#include "tools/json_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <set>

namespace dl {

// Scans linearly and does not look at the type: a parsed value that is not an object has no
// members and gives nullptr. The pointer leads into members and dangles once that vector is
// changed or destroyed.
const JsonValue* JsonValue::Find(std::string_view key) const {
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonValue Document() {
    JsonValue v = Value(0);
    SkipBlanks();
    if (at_ != text_.size()) Fail("text after the JSON value");
    return v;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    size_t line = 1, column = 1;
    for (size_t i = 0; i < at_ && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    throw JsonError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                    what);
  }

  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // Blanks are skipped even when c is not there, so at_ may have moved on a false result.
  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("'") + c + "' expected");
  }
  // substr clips at the end of the text, so a cut-off "tru" simply compares unequal. What follows
  // the word is left to the caller: in "truex" the x is refused by the next Expect or by Document.
  void Word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) Fail("not a JSON value");
    at_ += w.size();
  }

  JsonValue Value(int depth) {
    // The outermost value has depth 0, so 65 nested arrays are accepted if the innermost is empty;
    // an element inside it would have depth 65 and fail. This bounds the recursion and thus the
    // stack.
    if (depth > kMaxJsonDepth) Fail("nested too deeply");
    SkipBlanks();
    if (at_ >= text_.size()) Fail("unexpected end of the text");
    JsonValue v;
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      v.type = JsonValue::Type::kObject;
      if (Take('}')) return v;
      std::set<std::string> keys;
      // A comma commits to another member, so a trailing one as in {"a":1,} fails at the closing
      // brace.
      do {
        SkipBlanks();
        if (at_ >= text_.size() || text_[at_] != '"') Fail("a key in double quotes expected");
        const size_t key_at = at_;
        std::string key = String();
        if (keys.count(key)) {
          // Back to the key's opening quote, so that the error points at the repeated key and not
          // past it.
          at_ = key_at;
          Fail("the key \"" + key + "\" is given twice");
        }
        Expect(':');
        JsonValue member = Value(depth + 1);
        v.members.push_back({std::move(key), std::move(member)});
        // key was moved from above, so the set takes its copy from the stored member.
        keys.insert(v.members.back().key);
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++at_;
      v.type = JsonValue::Type::kArray;
      if (Take(']')) return v;
      do v.items.push_back(Value(depth + 1));
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      v.type = JsonValue::Type::kString;
      v.text = String();
    } else if (c == 't' || c == 'f') {
      v.type = JsonValue::Type::kBool;
      v.boolean = c == 't';
      Word(v.boolean ? "true" : "false");
    } else if (c == 'n') {
      Word("null");
    } else {
      v.type = JsonValue::Type::kNumber;
      // Any other first character lands here too; Number refuses it when it finds no digit.
      v.number = Number();
    }
    return v;
  }

  double Number() {
    const size_t start = at_;
    auto digits = [&] {
      const size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      return at_ - from;
    };
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const size_t int_at = at_;
    const size_t n = digits();
    // A leading zero must stand alone: "0" and "-0" pass, "01" has n = 2 and fails.
    if (n == 0 || (n > 1 && text_[int_at] == '0')) Fail("not a JSON value");
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) Fail("digits expected after the decimal point");
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) Fail("digits expected in the exponent");
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + start, text_.data() + at_, value);
    // The grammar was checked above, so what fails here is magnitude, as with 1e999. at_ returns
    // to the start so the error names the number's first character.
    if (ec != std::errc() || end != text_.data() + at_ || !std::isfinite(value)) {
      at_ = start;
      Fail("the number is out of range");
    }
    return value;
  }

  uint32_t Hex4() {
    if (at_ + 4 > text_.size()) Fail("four hex digits expected");
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9')
        v |= c - '0';
      else if (c >= 'a' && c <= 'f')
        v |= c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v |= c - 'A' + 10;
      else
        Fail("four hex digits expected");
    }
    return v;
  }

  // Expects a code point already checked by the caller. For example 0xE9 gives 0xC0 | 3 and 0x80 |
  // 0x29, the bytes C3 A9.
  static void Append(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // The code point of the well-formed UTF-8 sequence at at_, advancing past it.
  uint32_t Utf8() {
    const unsigned char c = static_cast<unsigned char>(text_[at_]);
    const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || at_ + n > text_.size()) Fail("the text is not UTF-8");
    // Keeps the payload bits of the lead byte: the mask is 0x1F, 0x0F or 0x07 for n of 2, 3 or 4.
    uint32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(text_[at_ + k]);
      if ((t & 0xC0) != 0x80) Fail("the text is not UTF-8");
      cp = cp << 6 | (t & 0x3F);
    }
    // The smallest code point that needs n bytes, indexed by n. It refuses overlong forms: E0 80
    // 80 decodes to 0, below 0x800.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      Fail("the text is not UTF-8");
    at_ += n;
    return cp;
  }

  std::string String() {
    ++at_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) Fail("the string is not closed");
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) Fail("a control character in a string");
      if (c >= 0x80) {
        // Decoding and encoding again yields the same bytes; the round trip is there for the check
        // in Utf8.
        Append(out, Utf8());
        continue;
      }
      ++at_;
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (at_ >= text_.size()) Fail("the string is not closed");
      const char e = text_[at_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xDC00 && cp <= 0xDFFF) Fail("an unpaired surrogate");
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(at_, 2) != "\\u") Fail("an unpaired surrogate");
            at_ += 2;
            const uint32_t low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("an unpaired surrogate");
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          Append(out, cp);
          break;
        }
        default:
          Fail("an unknown escape in a string");
      }
    }
  }

  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

JsonValue ParseJson(std::string_view text) {
  return Parser(text).Document();
}

}  // namespace dl
