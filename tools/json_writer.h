// A minimal JSON writer for the tool's output: objects, arrays, strings and integers, with commas
// and escaping handled in one place.
#ifndef DIVVYLOOM_TOOLS_JSON_WRITER_H_
#define DIVVYLOOM_TOOLS_JSON_WRITER_H_

#include <cstdint>
#include <cstdio>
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
  void Value(double v) {
    Separate();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    out_ << ((v == v && v - v == 0) ? buf : "null");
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
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out_ << '\\' << c;
      } else if (c < 0x20 || c >= 0x80) {
        static const char* hex = "0123456789abcdef";
        out_ << "\\u00" << hex[c >> 4] << hex[c & 15];
      } else {
        out_ << c;
      }
    }
    out_ << '"';
  }

  std::ostream& out_;
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_JSON_WRITER_H_
