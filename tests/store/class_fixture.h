// A standalone store 0 for tests of classes and sending: this program's 39 class objects (classes
// with equal slot vectors sharing one body through a ring, as in the template), the empty text
// 0x460 and the LiveObjectMap 0x420, without the rest of the template.
#ifndef DIVVYLOOM_TESTS_STORE_CLASS_FIXTURE_H_
#define DIVVYLOOM_TESTS_STORE_CLASS_FIXTURE_H_

#include <cstdint>
#include <map>
#include <vector>

#include "store/format.h"
#include "tests/store/fixture.h"

namespace dl::test {

inline constexpr Handle kEmptyTextHandle{0x460};
inline constexpr Handle kLiveMapHandle{0x420};

struct ClassStoreOptions {
  // Elements of the LiveObjectMap: {object reference, address} pairs, sorted by reference.
  std::vector<std::pair<ObjRef, uint32_t>> live;
  // Class objects whose slots differ from the class table's (they then get bodies of their own).
  std::map<uint32_t, std::vector<uint32_t>> slots;
};

// The file bytes of such a store (recorded id 0, layout byte 2).
std::vector<uint8_t> ClassStoreBytes(const ClassStoreOptions& options = {});

// Writes ClassStoreBytes to dir/"prefs" and opens it as store 0; returns its root (0x180).
ObjRef OpenClassStore(const TempDir& dir, const ClassStoreOptions& options = {});

}  // namespace dl::test

#endif  // DIVVYLOOM_TESTS_STORE_CLASS_FIXTURE_H_
