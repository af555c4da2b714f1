// Unaligned loads and stores of the fixed-width fields that stored objects and files are made of.
// Every field access into a heap block or a file buffer goes through these, so no access depends on
// the alignment of the bytes and none is undefined behaviour.
#ifndef DIVVYLOOM_STORE_BYTES_H_
#define DIVVYLOOM_STORE_BYTES_H_

#include <cstdint>
#include <cstring>

#include "store/format.h"

namespace dl {

inline uint8_t Load8(const uint8_t* p) {
  return *p;
}
inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline double LoadF64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
inline float LoadF32(const uint8_t* p) {
  float v;
  std::memcpy(&v, p, 4);
  return v;
}

inline void Store8(uint8_t* p, uint8_t v) {
  *p = v;
}
inline void Store16(uint8_t* p, uint16_t v) {
  std::memcpy(p, &v, 2);
}
inline void Store32(uint8_t* p, uint32_t v) {
  std::memcpy(p, &v, 4);
}
inline void Store64(uint8_t* p, uint64_t v) {
  std::memcpy(p, &v, 8);
}
inline void StoreF64(uint8_t* p, double v) {
  std::memcpy(p, &v, 8);
}
inline void StoreF32(uint8_t* p, float v) {
  std::memcpy(p, &v, 4);
}

inline uint16_t Swap16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}
inline uint32_t Swap32(uint32_t v) {
  return __builtin_bswap32(v);
}

inline uint32_t RoundUp4(uint32_t n) {
  return (n + 3u) & ~3u;
}

// A stored reference field.
inline ObjRef LoadRef(const uint8_t* p) {
  return ObjRef{Load32(p)};
}
inline void StoreRef(uint8_t* p, ObjRef r) {
  Store32(p, r.value());
}

}  // namespace dl

#endif  // DIVVYLOOM_STORE_BYTES_H_
