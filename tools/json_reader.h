// A small JSON reader for the tool's input: the whole text becomes a tree of values. Objects keep
// their members in the order written and refuse a key given twice. The input is untrusted: nesting
// is limited, every string must be well-formed UTF-8, and any fault throws JsonError naming the
// line and column where it lies.
#ifndef DIVVYLOOM_TOOLS_JSON_READER_H_
#define DIVVYLOOM_TOOLS_JSON_READER_H_

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dl {

class JsonError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct JsonMember;

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  double number = 0;
  std::string text;                 // kString, UTF-8
  std::vector<JsonValue> items;     // kArray
  std::vector<JsonMember> members;  // kObject, in order

  bool is_null() const { return type == Type::kNull; }
  // The member named `key` of an object, or nullptr.
  const JsonValue* Find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

inline constexpr int kMaxJsonDepth = 64;

JsonValue ParseJson(std::string_view text);

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_JSON_READER_H_
