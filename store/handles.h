// Handle entries and handle tables: where each object's body is, how long it is, which handles
// share it (the ring through `next`), which store's file holds it and its state bits. The table of
// an open store is always resident; EntryOf pointers are valid only until the next call that may
// allocate (a table can grow and move).
#ifndef DIVVYLOOM_STORE_HANDLES_H_
#define DIVVYLOOM_STORE_HANDLES_H_

#include <cstdint>
#include <vector>

#include "store/bytes.h"
#include "store/engine.h"
#include "store/format.h"

namespace dl {

// The resident table object of store s (nullptr when the store is not open).
inline uint8_t* TableOfStore(StoreId s) {
  uint32_t b = Eng().tables[s.value()];
  return b ? HeapAt(b) : nullptr;
}
[[noreturn]] void RefuseClosedStore();
// The table of store s, which must be open: a reference into a closed store (a stale or forged
// one) is refused with a StoreError rather than followed into nothing.
inline uint8_t* OpenTableOf(StoreId s) {
  uint32_t b = Eng().tables[s.value()];
  if (b == 0) RefuseClosedStore();
  return HeapAt(b);
}
inline uint8_t* TableOf(ObjRef r) {
  return OpenTableOf(StoreIdOf(r));
}
inline uint8_t* EntryOf(ObjRef r) {
  return TableOf(r) + HandleOf(r).value();
}

inline bool IsLogStore(StoreId s) {
  return (s.value() & 1) != 0;
}
inline StoreId DataStoreOf(StoreId s) {
  return StoreId{s.value() & ~1u};
}
// The undo log store of data store s.
inline StoreId LogStoreOf(StoreId s) {
  return StoreId{s.value() + 1};
}
inline uint32_t EntryStride(StoreId s) {
  return IsLogStore(s) ? kLogEntrySize : kEntrySize;
}
inline uint32_t FirstHandle(StoreId s) {
  return IsLogStore(s) ? kLogRootHandle.value() : kRootHandle.value();
}

// Entry field access.
inline uint32_t EWhere(const uint8_t* e) {
  return Load32(e + ent::kWhere);
}
inline uint32_t ELength(const uint8_t* e) {
  return Load32(e + ent::kLength);
}
inline ObjRef ENext(const uint8_t* e) {
  return LoadRef(e + ent::kNext);
}
inline StoreId EHome(const uint8_t* e) {
  return StoreId{e[ent::kHome]};
}
inline uint8_t EState(const uint8_t* e) {
  return e[ent::kState];
}
inline void SetWhere(uint8_t* e, uint32_t v) {
  Store32(e + ent::kWhere, v);
}
inline void SetLength(uint8_t* e, uint32_t v) {
  Store32(e + ent::kLength, v);
}
inline void SetNext(uint8_t* e, ObjRef v) {
  StoreRef(e + ent::kNext, v);
}
inline void SetHome(uint8_t* e, StoreId v) {
  e[ent::kHome] = static_cast<uint8_t>(v.value());
}
inline void SetState(uint8_t* e, uint8_t v) {
  e[ent::kState] = v;
}
inline bool IsResident(uint32_t where) {
  return where != 0 && (where & 1) == 0;
}
inline bool InFile(uint32_t where) {
  return (where & 1) != 0;
}

// Object header access.
inline uint32_t OSize(const uint8_t* o) {
  return Load32(o + hdr::kSize);
}
inline uint32_t OLength(const uint8_t* o) {
  return Load32(o) - o[hdr::kPad];
}
inline uint8_t OFlags(const uint8_t* o) {
  return o[hdr::kFlags];
}
inline uint32_t OLink(const uint8_t* o) {
  return Load32(o + hdr::kLink);
}
inline uint32_t OClass(const uint8_t* o) {
  return Load32(o + hdr::kClass);
}
inline uint16_t OFixed(const uint8_t* o) {
  return Load16(o + hdr::kFixed);
}
inline uint16_t OElement(const uint8_t* o) {
  return Load16(o + hdr::kElement);
}

// Table control fields of data store s.
inline uint32_t TField32(StoreId s, uint32_t off) {
  return Load32(OpenTableOf(s) + off);
}
inline void SetTField32(StoreId s, uint32_t off, uint32_t v) {
  Store32(OpenTableOf(s) + off, v);
}
inline uint8_t TField8(StoreId s, uint32_t off) {
  return OpenTableOf(s)[off];
}
inline void SetTField8(StoreId s, uint32_t off, uint8_t v) {
  OpenTableOf(s)[off] = v;
}

// Number of bytes of the table object of store s (its exact length).
uint32_t TableLength(StoreId s);
// True when r names an entry inside its store's table.
bool HandleInTable(ObjRef r);

// Ring walks. Rings read from files are proven closed when a store opens, but a ring can span
// stores, so every walk is bounded: a link that names no entry of an open store, or a walk longer
// than there are handles in all open stores, is refused with StoreError ("A handle ring does not
// close."), never followed for ever.
//
// The member after m, checked; `steps` counts the walk (start it at 0).
ObjRef RingStep(ObjRef m, uint32_t& steps);
// r and the members after it, in ring order (only r for a free entry, whose link is the free list).
std::vector<ObjRef> RingOf(ObjRef r);
// Links `ring` into one ring in the order given.
void RelinkRing(const std::vector<ObjRef>& ring);
// Copies where, length and home of r's entry into every other member of its ring.
void PropagateRing(ObjRef r);
// The member of r's ring whose next is r.
ObjRef RingPredecessor(ObjRef r);
// Removes r from its ring, leaving it a ring of its own (next = r).
void UnlinkFromRing(ObjRef r);
// Inserts r into the ring of `after`, right after it.
void LinkIntoRing(ObjRef r, ObjRef after);
// Re-points the store array when the table's entry moved to another block.
void NoteTableBlock(StoreId s);

// Free-handle list: pop (growing the table when empty) and push.
ObjRef TakeFreeHandle(StoreId s);
void PushFreeHandle(ObjRef r);
// Makes sure the free list of store s is not empty (grows the table when it is).
void EnsureFreeHandle(StoreId s);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_HANDLES_H_
