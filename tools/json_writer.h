// A minimal JSON writer for the tool's output: objects, arrays, strings, numbers and null, with
// commas and escaping handled in one place. Well-formed UTF-8 in strings is written as it is;
// any other byte above 0x7F is escaped as the code point of the same value.
#ifndef DIVVYLOOM_TOOLS_JSON_WRITER_H_
#define DIVVYLOOM_TOOLS_JSON_WRITER_H_

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace dl {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void Key(const std::string& k) {
    Separate();
    String(k);
    out_ << ':';
    after_key_ = true;
  }
  void Value(int64_t v) {
    Separate();
    out_ << v;
  }
  // The shortest of 15 or 17 significant digits that reads back as v; null when not finite.
  void Value(double v) {
    Separate();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    if (std::strtod(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.17g", v);
    out_ << ((v == v && v - v == 0) ? buf : "null");
  }
  void Null() {
    Separate();
    out_ << "null";
  }
  void Value(bool v) {
    Separate();
    out_ << (v ? "true" : "false");
  }
  void Value(const std::string& v) {
    Separate();
    String(v);
  }

 private:
  void Open(char c) {
    Separate();
    out_ << c;
    first_.push_back(true);
  }
  void Close(char c) {
    first_.pop_back();
    out_ << c;
  }
  void Separate() {
    if (after_key_) {
      after_key_ = false;
      return;
    }
    if (!first_.empty()) {
      if (!first_.back()) out_ << ',';
      first_.back() = false;
    }
  }
  void String(const std::string& s) {
    out_ << '"';
    for (size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (c >= 0x80 && Utf8SequenceLength(s, i) > 0) {
        const size_t n = Utf8SequenceLength(s, i);
        out_ << s.substr(i, n);
        i += n - 1;
      } else if (c < 0x20 || c >= 0x80) {
        static const char* hex = "0123456789abcdef";
        out_ << "\\u00" << hex[c >> 4] << hex[c & 15];
      } else {
        out_ << c;
      }
    }
    out_ << '"';
  }
  // The length of the well-formed UTF-8 sequence of two or more bytes at s[i], else 0.
  static size_t Utf8SequenceLength(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 0;
    if (n == 0 || i + n > s.size()) return 0;
    uint32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
      const unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return 0;
      cp = cp << 6 | (t & 0x3F);
    }
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
  }

  std::ostream& out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_JSON_WRITER_H_
