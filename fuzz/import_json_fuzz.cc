// The import's JSON reader on arbitrary text: a tree of values or a JsonError, never a crash, a
// stack overflow from deep nesting, a hang or another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tools/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    dl::ParseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const dl::JsonError&) {
  }
  return 0;
}
