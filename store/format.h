// The stored formats shared by memory and files: object references, the 24-byte object header,
// the 16-byte handle entry, the handle table's control fields and the 128-byte store file header.
// Offsets and values here are the file format; changing any of them breaks existing documents.
#ifndef DIVVYLOOM_STORE_FORMAT_H_
#define DIVVYLOOM_STORE_FORMAT_H_

#include <compare>
#include <cstdint>
#include <functional>

namespace dl {

// A store's id: its place in the engine's table of open stores (below kStoreCount), and the high
// byte of every reference into it. It is made explicitly (StoreId{2}), so that a handle, a count or
// a reference passed where a store belongs does not compile.
class StoreId {
 public:
  constexpr StoreId() = default;
  constexpr explicit StoreId(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr bool operator==(const StoreId&) const = default;

 private:
  uint32_t value_ = 0;
};

// A handle: the offset of an object's entry in its store's handle table, and the low 24 bits of
// every reference to it. It is made explicitly (Handle{0x220}), so that a store id, an offset
// inside an object or a count passed where a handle belongs does not compile.
class Handle {
 public:
  constexpr Handle() = default;
  constexpr explicit Handle(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr auto operator<=>(const Handle&) const = default;

 private:
  uint32_t value_ = 0;
};

// The preferences store: open while the engine runs; the classes live in it.
inline constexpr StoreId kPreferencesStore{0};

// A 32-bit object reference: store id in the high byte, handle offset in the low 24 bits; ObjRef{}
// (0, false) is none. Made by MakeRef, or explicitly from stored bytes (LoadRef, ObjRef{v}).
class ObjRef {
 public:
  constexpr ObjRef() = default;
  constexpr explicit ObjRef(uint32_t value) : value_(value) {}
  constexpr uint32_t value() const { return value_; }
  constexpr explicit operator bool() const { return value_ != 0; }
  constexpr auto operator<=>(const ObjRef&) const = default;

 private:
  uint32_t value_ = 0;
};

inline constexpr StoreId StoreIdOf(ObjRef r) {
  return StoreId{r.value() >> 24};
}
inline constexpr Handle HandleOf(ObjRef r) {
  return Handle{r.value() & 0xFFFFFFu};
}
inline constexpr ObjRef MakeRef(StoreId store, Handle handle) {
  return ObjRef{(store.value() << 24) | handle.value()};
}

inline constexpr uint32_t kStoreCount = 256;
inline constexpr Handle kRootHandle{0x180};    // every store's HandleTable
inline constexpr uint32_t kEntrySize = 16;     // HandleEntry
inline constexpr uint32_t kLogEntrySize = 20;  // UndoLog element: entry + saved ref
inline constexpr Handle kLogRootHandle{0x20};
inline constexpr uint32_t kMaxTableBytes = 1u << 24;

// ObjHeader field offsets.
namespace hdr {
inline constexpr uint32_t kSize = 0;
inline constexpr uint32_t kPad = 4;
inline constexpr uint32_t kFlags = 5;
inline constexpr uint32_t kStamp = 6;
inline constexpr uint32_t kSelf = 8;
inline constexpr uint32_t kLink = 12;
inline constexpr uint32_t kClass = 16;
inline constexpr uint32_t kFixed = 20;
inline constexpr uint32_t kElement = 22;
inline constexpr uint32_t kBytes = 24;
}  // namespace hdr

// ObjHeader flags.
inline constexpr uint8_t kFlagNeverEvict = 0x01;
inline constexpr uint8_t kFlagWritable = 0x02;
inline constexpr uint8_t kFlagPinned = 0x04;
inline constexpr uint8_t kFlagInUse = 0x08;
inline constexpr uint8_t kFlagClass = 0x10;
inline constexpr uint8_t kFlagEndBlock = 0x20;

// HandleEntry field offsets.
namespace ent {
inline constexpr uint32_t kWhere = 0;
inline constexpr uint32_t kLength = 4;
inline constexpr uint32_t kNext = 8;
inline constexpr uint32_t kReserved = 12;
inline constexpr uint32_t kHome = 14;
inline constexpr uint32_t kState = 15;
inline constexpr uint32_t kSavedRef = 16;  // UndoLog elements only
}  // namespace ent

// HandleEntry state bits.
inline constexpr uint8_t kStateRecorded = 0x02;
inline constexpr uint8_t kStateSizesConverted = 0x04;
inline constexpr uint8_t kStateFree = 0x08;
inline constexpr uint8_t kStateRewriteMark = 0x10;
inline constexpr uint8_t kStateLive = 0x20;
inline constexpr uint8_t kStateRefCleared = 0x80;
// Transient marks that the table walks of other writers may leave in a file; this engine sets
// neither, an open drops them and so does a rewrite.
inline constexpr uint8_t kStateWalkMarks = 0x01 | 0x40;

// Classes the engine itself knows by handle (store 0).
inline constexpr uint32_t kClassText = 0x210;
inline constexpr uint32_t kClassByteArray = 0x1F0;
inline constexpr uint32_t kClassClass = 0x220;
inline constexpr uint32_t kClassHandleTable = 0x2C0;
inline constexpr uint32_t kClassUndoLogTable = 0x3A0;
inline constexpr uint32_t kClassStoreRoot = 0x2F0;
inline constexpr uint32_t kClassCharTable = 0x3B0;

// Minimum table lengths: the predefined handles of the templates always exist.
inline constexpr uint32_t kDocumentTableMin = 0x340;
inline constexpr uint32_t kPreferencesTableMin = 0x560;

// HandleTable fixed part: the store control fields (offsets within the table object).
namespace tbl {
inline constexpr uint32_t kFreeHead = 0x18;
inline constexpr uint32_t kWriteTime = 0x20;  // 8 bytes, memory
inline constexpr uint32_t kTemplateFile = 0x28;
inline constexpr uint32_t kStoreFile = 0x2C;
inline constexpr uint32_t kBase = 0x30;
inline constexpr uint32_t kTemplateOffset = 0x34;
inline constexpr uint32_t kAssignedId = 0x38;
inline constexpr uint32_t kRecordedId = 0x39;
inline constexpr uint32_t kRelocate = 0x3A;
inline constexpr uint32_t kByteOrder = 0x3B;
inline constexpr uint32_t kEndOfData = 0x3C;
inline constexpr uint32_t kProjectedEnd = 0x40;
inline constexpr uint32_t kEndOfFile = 0x44;
inline constexpr uint32_t kWasted = 0x48;
inline constexpr uint32_t kWastedPrevious = 0x4C;
inline constexpr uint32_t kStatistics = 0x50;  // ten u32, newest first
inline constexpr uint32_t kLastTableLength = 0x78;
inline constexpr uint32_t kSaveTimeText = 0x7C;  // u16 count + 31 units
inline constexpr uint32_t kFileNameText = 0xBC;  // u16 count + 63 units
inline constexpr uint32_t kCommitted =
    0x13C;  // 5 u32: tablePosition, base, tableLength, 0, savedId
inline constexpr uint32_t kPreviousTable = 0x150;  // 3 u32
inline constexpr uint32_t kNextTable = 0x15C;      // 3 u32
inline constexpr uint32_t kReclaimable = 0x168;
inline constexpr uint32_t kReclaimableAtCheckpoint = 0x16C;
inline constexpr uint32_t kUndoLabel = 0x170;
inline constexpr uint32_t kGranule = 0x178;
inline constexpr uint32_t kSlack = 0x17A;
inline constexpr uint32_t kSavedOnce = 0x17C;
inline constexpr uint32_t kStoreState = 0x17E;
inline constexpr uint32_t kGenerations = 0x17F;
inline constexpr uint32_t kFixedSize = 0x180;
}  // namespace tbl

// storeState bits.
inline constexpr uint8_t kStoreUndone = 0x01;
inline constexpr uint8_t kStoreSavedInStep = 0x02;
inline constexpr uint8_t kStoreNoUndoLog = 0x04;
inline constexpr uint8_t kStoreClosing = 0x08;
inline constexpr uint8_t kStoreEndMovedBack = 0x10;

// StoreFileHeader (the first 128 bytes of a store file or template image).
namespace fh {
inline constexpr uint32_t kName = 0x00;  // 64 bytes
inline constexpr uint32_t kFormat = 0x40;
inline constexpr uint32_t kTablePosition = 0x44;
inline constexpr uint32_t kBase = 0x48;
inline constexpr uint32_t kTableLength = 0x4C;
inline constexpr uint32_t kReserved = 0x50;
inline constexpr uint32_t kSavedId = 0x54;
inline constexpr uint32_t kRevision = 0x58;
inline constexpr uint32_t kIdMark = 0x5C;  // byte 0x5C other-order mark, 0x5E derived, 0x5F id
inline constexpr uint32_t kOtherOrder = 0x5C;
inline constexpr uint32_t kDerived = 0x5E;
inline constexpr uint32_t kRecordedId = 0x5F;
inline constexpr uint32_t kLayout = 0x60;
inline constexpr uint32_t kSize = 128;
inline constexpr uint32_t kCommitBytes = 20;  // 0x44..0x57, the commit write
}  // namespace fh

inline constexpr uint32_t kFormatValue = 2;
inline constexpr uint32_t kRevisionCurrent = 3;
inline constexpr uint8_t kLayoutValue = 2;

}  // namespace dl

template <>
struct std::hash<dl::ObjRef> {
  size_t operator()(dl::ObjRef r) const noexcept { return std::hash<uint32_t>{}(r.value()); }
};

#endif  // DIVVYLOOM_STORE_FORMAT_H_
