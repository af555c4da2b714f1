// The program's method table and message sending. A class object (store 0, class 0x220) holds,
// per slot, an index into this table (0xFFFFFFFF for an empty slot); the template's class objects
// are generated from the class table (store/class_table.h), so the indices always match the
// running program. A method is called with the receiver's pointer, the receiver's reference and
// the sender's arguments:
//   R method(uint8_t* self, ObjRef ref, A... args)
// and every table entry records its signature, so a send with the wrong argument or result types
// is refused instead of calling through a mismatched pointer. `self` is valid only until the
// method's first call that may allocate, evict or move objects; pointer arguments must stay valid
// across sends (callers pass copies or memory they pin).
#ifndef DIVVYLOOM_STORE_METHODS_H_
#define DIVVYLOOM_STORE_METHODS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "store/format.h"
#include "store/text_ops.h"

namespace dl {

inline constexpr uint32_t kNoMethod = 0xFFFFFFFFu;
inline constexpr uint32_t kSlotBase = 0x18;  // message offset of slot 0

// What a message names: the byte offset of a method entry inside a class object. It is made from
// a slot number (SlotOffset), so that a slot number, a reference or a count passed where an offset
// belongs does not compile. A test of hostile offsets spells one out: MessageOffset{0x19}.
struct MessageOffset {
  uint32_t value;
  constexpr bool operator==(const MessageOffset&) const = default;
};
inline constexpr MessageOffset SlotOffset(uint32_t slot) {
  return {kSlotBase + 4 * slot};
}

// One entry of the method table. A reserved entry (code and signature null) holds the place of a
// class's own method that this program does not implement yet: it keeps that class's table
// distinct from the others, and a send to it is refused.
using MethodCode = void (*)();
struct MethodEntry {
  MethodCode code;
  const std::type_info* signature;  // typeid of the method's function pointer type
  const char* name;
};

template <typename R, typename... A>
MethodEntry MakeMethod(R (*fn)(uint8_t*, ObjRef, A...), const char* name) {
  return {reinterpret_cast<MethodCode>(fn), &typeid(R(*)(uint8_t*, ObjRef, A...)), name};
}

// The engine's methods: their indices in the program's method table. The order is this
// program's; the template's class objects are generated from it.
namespace method {
enum : uint32_t {
  kNoChange,
  kSelf,
  kInsertAt,
  kInsertUnlessPresent,
  kInsertSorted,
  kInsertOrReplace,
  kCompareUnsigned,
  kFindEqual,
  kFind,
  kSearch,
  kRemoveAt,
  kSort,
  kInsertOrReplaceAt,
  kFindFirstWord,
  kTextSetFromBytes,
  kTextWriteToBytes,
  kTextSetNumber,
  kTextCompare,
  kTextFind,
  kTextParse,
  kTextToUtf8,
  kTextSetFromUtf8,
  kAppendByte,
  kAppendElements,
  kAppendString,
  kAppendCounted,
  kRootClose,
  kRootAdvice,
  kRootSetFirstByte,
  kCharLookup,
  kFirstApp,  // the application's methods follow, in the order of its ClassRegistry
};
}  // namespace method

// The entry with the given index, or nullptr when the index is outside the table. An application
// method without code is a reserved entry: it holds its place (so the class objects naming it
// stay what they are) and a send to it is refused.
const MethodEntry* MethodAt(uint32_t index);

// Gives application method `app_index` (0 = the first of the registry's methods) its code.
// Installing again replaces the code; the entry's place and the class objects do not change.
void InstallAppMethod(uint32_t app_index, MethodEntry entry);
// Makes a reserved entry, named as the registry names it, of every application method that has
// no code yet. Called by EngineInit.
void ReserveAppMethods(std::span<const char* const> names);

// Slot numbers the engine itself sends.
inline constexpr uint32_t kSlotChanged = 0;  // (uint32_t address): the live registration ends
inline constexpr uint32_t kSlotSizesConverted = 1;  // () -> self, after a rewrite converted sizes
inline constexpr uint32_t kSlotRefCleared = 2;  // () -> self, after a rewrite cleared a reference

// Sorted collection methods (slots 3-15). Positions are byte offsets from the start of the
// collection; methods that change it return its new pointer.
inline constexpr uint32_t kInsertAtEnd = 0xFFFFFFFFu;  // insert position: after the last element
inline constexpr uint32_t kReplaced = 0xFFFFFFFFu;     // slot 14: the element was overwritten
inline constexpr uint8_t kSearchFirstEqual = 0;        // slot 11 mode in: first of equal elements
inline constexpr uint8_t kSearchLastEqual = 1;         // slot 11 mode in: last of equal elements
namespace sorted {
// 3: inserts the element at source at position (0: before the first element, kInsertAtEnd: last).
uint8_t* InsertAt(uint8_t* self, ObjRef ref, const uint8_t* source, uint32_t position);
// 4: inserts source unless an equal element exists.
uint8_t* InsertUnlessPresent(uint8_t* self, ObjRef ref, const uint8_t* source);
// 5: inserts source after the last equal element, else at the insertion point.
uint8_t* InsertSorted(uint8_t* self, ObjRef ref, const uint8_t* source);
// 6: overwrites the first equal element with source, else inserts it at the insertion point.
uint8_t* InsertOrReplace(uint8_t* self, ObjRef ref, const uint8_t* source);
// 7: the generic compare: the first 32-bit words of key and element as unsigned numbers.
int32_t CompareUnsigned(uint8_t* self, ObjRef ref, const uint8_t* key, const uint8_t* element);
// 9: position of the first element whose bytes equal source's, or 0.
uint32_t FindEqual(uint8_t* self, ObjRef ref, const uint8_t* source);
// 10: position of the first element equal to key, or 0.
uint32_t Find(uint8_t* self, ObjRef ref, const uint8_t* key);
// 11: binary search by slot 7. *mode in: kSearchFirstEqual or kSearchLastEqual; out: 1 found (the
// position of that element), 0 not found (the insertion point; the first position when empty).
uint32_t Search(uint8_t* self, ObjRef ref, const uint8_t* key, uint8_t* mode);
// 12: removes the element at position.
uint8_t* RemoveAt(uint8_t* self, ObjRef ref, uint32_t position);
// 13: sorts the elements in place by slot 7 (unstable).
void Sort(uint8_t* self, ObjRef ref);
// 14: as slot 6, returning the inserted element's position or kReplaced.
uint32_t InsertOrReplaceAt(uint8_t* self, ObjRef ref, const uint8_t* source);
// 15: position of the first element whose first 32-bit word equals key (linear), or 0.
uint32_t FindFirstWord(uint8_t* self, ObjRef ref, uint32_t key);
}  // namespace sorted
// Their slot numbers, for senders.
namespace sorted_slot {
inline constexpr uint32_t kInsertSorted = 5;
inline constexpr uint32_t kCompare = 7;
inline constexpr uint32_t kFindEqual = 9;
inline constexpr uint32_t kFind = 10;
inline constexpr uint32_t kSearch = 11;
inline constexpr uint32_t kRemoveAt = 12;
inline constexpr uint32_t kSort = 13;
}  // namespace sorted_slot

// Text methods (slots 3-10): UTF-16 code units as 2-byte elements. Text positions are byte
// offsets from the start of the text object; 8-bit text is UTF-8.
namespace text {
// 3: the element bytes of a byte array, decoded.
uint8_t* SetFromBytes(uint8_t* self, ObjRef ref, ObjRef bytes);
// 4: replaces the element bytes of a byte array with the encoded text.
void WriteToBytes(uint8_t* self, ObjRef ref, ObjRef bytes);
// 5: the number formatted with `decimals` fraction digits (FormatNumber).
uint8_t* SetNumber(uint8_t* self, ObjRef ref, float value, int32_t decimals);
// 6: -1, 0 or 1 by the user's collation (CompareText).
int32_t Compare(uint8_t* self, ObjRef ref, ObjRef other);
// 7: searches for the text `pattern` from *position (FindText); stores the match's start, or
// the end going forward / one character before the first going backward, and reports whether
// found. An unprepared pattern is first uppercased in place when ignoring case.
bool Find(uint8_t* self, ObjRef ref, ObjRef pattern, bool forward, uint32_t* position,
          bool ignore_case, bool whole_word, bool* prepared);
// 8: the number at the start of the text and the count of characters after it (ParseNumber).
ParsedNumber Parse(uint8_t* self, ObjRef ref);
// 9: the text encoded.
std::string ToUtf8(uint8_t* self, ObjRef ref);
// 10: the text set from encoded bytes.
uint8_t* SetFromUtf8(uint8_t* self, ObjRef ref, std::string_view bytes);
}  // namespace text
inline constexpr uint32_t kSlotTextCompare = 6;

// Byte array methods (slots 3-6): each appends to the element bytes.
namespace bytearray {
uint8_t* AppendByte(uint8_t* self, ObjRef ref, uint8_t value);
uint8_t* AppendElements(uint8_t* self, ObjRef ref, ObjRef other);
// A NUL-terminated string without its NUL.
uint8_t* AppendString(uint8_t* self, ObjRef ref, const char* text);
// The counted string (length byte, then the bytes) at byte offset `at` of another object.
uint8_t* AppendCounted(uint8_t* self, ObjRef ref, ObjRef other, uint32_t at);
}  // namespace bytearray

// Store root methods (slots 3-5), sent to a store's root object.
namespace root {
// 3: withdraws the receiver's live registration and closes its store: a store never saved is
// deleted; otherwise it is closed, rewritten when slot 4 advises it.
void Close(uint8_t* self, ObjRef ref);
// 4: the compaction advice (StoreAdvisesRewrite).
bool AdvisesRewrite(uint8_t* self, ObjRef ref);
// 5: writes value into the first byte of the fixed part after the header.
void SetFirstByte(uint8_t* self, ObjRef ref, uint8_t value);
}  // namespace root

// Character table (class 0x3B0) slot 3: the 8-byte element for a UTF-16 code, or nullptr.
const uint8_t* LookupCharElement(uint8_t* self, ObjRef ref, uint16_t code);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_METHODS_H_
