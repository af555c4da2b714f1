// Typed access to the ledger's stored records. Each record kind is a struct naming its class (its
// sizes come from the class registry, ledger/classes.h, and records.cc checks every field below
// against the registry's layout at compile time) and its fields; a field is read through the object
// reference every time it is used (resolving it for reading) and written only when its value
// changes (resolving it for writing, which records the before-image for undo), so no pointer into
// the heap outlives one access. Offsets count from the first byte of the object, header included:
// they are the file format. A document's records come from a file, so every access checks that the
// field lies inside the record (its fixed part, or an element that exists) and throws StoreError
// otherwise.
#ifndef DIVVYLOOM_LEDGER_RECORDS_H_
#define DIVVYLOOM_LEDGER_RECORDS_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "ledger/classes.h"
#include "store/bytes.h"
#include "store/format.h"
#include "store/store.h"
#include "values/packed_date.h"

namespace dl {

// --- Field access ---

namespace record {

template <typename T>
inline constexpr bool kFieldType =
    std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t> ||
    std::is_same_v<T, uint32_t> || std::is_same_v<T, PackedDate> || std::is_same_v<T, ObjRef> ||
    std::is_same_v<T, float> || std::is_same_v<T, double>;

template <typename T>
T LoadAs(const uint8_t* p) {
  static_assert(kFieldType<T>);
  if constexpr (std::is_same_v<T, uint8_t>) return Load8(p);
  if constexpr (std::is_same_v<T, uint16_t>) return Load16(p);
  if constexpr (std::is_same_v<T, int16_t>) return static_cast<int16_t>(Load16(p));
  if constexpr (std::is_same_v<T, uint32_t>) return Load32(p);
  if constexpr (std::is_same_v<T, PackedDate>) return PackedDate{Load32(p)};
  if constexpr (std::is_same_v<T, ObjRef>) return LoadRef(p);
  if constexpr (std::is_same_v<T, float>) return LoadF32(p);
  if constexpr (std::is_same_v<T, double>) return LoadF64(p);
}

template <typename T>
void StoreAs(uint8_t* p, T v) {
  static_assert(kFieldType<T>);
  if constexpr (std::is_same_v<T, uint8_t>) Store8(p, v);
  if constexpr (std::is_same_v<T, uint16_t>) Store16(p, v);
  if constexpr (std::is_same_v<T, int16_t>) Store16(p, static_cast<uint16_t>(v));
  if constexpr (std::is_same_v<T, uint32_t>) Store32(p, v);
  if constexpr (std::is_same_v<T, PackedDate>) Store32(p, v.value());
  if constexpr (std::is_same_v<T, ObjRef>) StoreRef(p, v);
  if constexpr (std::is_same_v<T, float>) StoreF32(p, v);
  if constexpr (std::is_same_v<T, double>) StoreF64(p, v);
}

// The resolved record r, checked to hold `width` bytes at `offset` of its fixed part.
const uint8_t* FixedAt(ObjRef r, uint32_t offset, uint32_t width);
// The resolved record r, checked to have elements of `size` bytes and an element `index`; returns
// the offset of that element from the start of the object.
uint32_t ElementAt(ObjRef r, uint16_t size, uint32_t index);

// Writes v at `offset` of r unless the bytes there already equal it; true when it wrote. The
// offset has been checked by the caller's resolve.
template <typename T>
bool Write(ObjRef r, const uint8_t* current, uint32_t offset, T v) {
  uint8_t bytes[sizeof(T)];
  StoreAs<T>(bytes, v);
  if (std::memcmp(current + offset, bytes, sizeof(T)) == 0) return false;
  StoreAs<T>(ObjResolveForWrite(r) + offset, v);
  return true;
}

}  // namespace record

// A field of the fixed part.
template <typename T, uint32_t Offset>
struct Field {
  using Type = T;
  static constexpr uint32_t kOffset = Offset;
  static T Get(ObjRef r) {
    return record::LoadAs<T>(record::FixedAt(r, Offset, sizeof(T)) + Offset);
  }
  // Writes v unless the field already holds it, bit for bit; true when it wrote.
  static bool Set(ObjRef r, T v) {
    return record::Write<T>(r, record::FixedAt(r, Offset, sizeof(T)), Offset, v);
  }
};

// N consecutive fields of the fixed part.
template <typename T, uint32_t Offset, uint32_t N>
struct FieldArray {
  using Type = T;
  static constexpr uint32_t kOffset = Offset;
  static constexpr uint32_t kCount = N;
  static T Get(ObjRef r, uint32_t i) {
    return record::LoadAs<T>(record::FixedAt(r, At(i), sizeof(T)) + At(i));
  }
  static bool Set(ObjRef r, uint32_t i, T v) {
    return record::Write<T>(r, record::FixedAt(r, At(i), sizeof(T)), At(i), v);
  }

 private:
  static uint32_t At(uint32_t i) {
    if (i >= N) throw StoreError("A field index is out of range.");
    return Offset + i * static_cast<uint32_t>(sizeof(T));
  }
};

// A field of each element of `Size` bytes.
template <typename T, uint32_t Offset, uint16_t Size>
struct ElementField {
  static_assert(Offset + sizeof(T) <= Size);
  using Type = T;
  static constexpr uint32_t kOffset = Offset;  // from the start of the element
  static T Get(ObjRef r, uint32_t index) {
    const uint32_t at = record::ElementAt(r, Size, index) + Offset;
    return record::LoadAs<T>(ObjResolve(r) + at);
  }
  static bool Set(ObjRef r, uint32_t index, T v) {
    const uint32_t at = record::ElementAt(r, Size, index) + Offset;
    return record::Write<T>(r, ObjResolve(r), at, v);
  }
};

// The number of elements of r, checked to be of `size` bytes.
uint32_t ElementCount(ObjRef r, uint16_t size);

// The name or text of a text-family record (plain text, Person, ChargeChoice, the find settings):
// its UTF-16 elements.
std::u16string ReadText(ObjRef r);
// Replaces the text unless it already is `text`; true when it wrote.
bool WriteText(ObjRef r, std::u16string_view text);
// The name of a named record (a text, a person, a choice) as UTF-8; "" for the reference 0.
std::string NameOf(ObjRef named);
// The same as UTF-16.
std::u16string NameText(ObjRef named);

// A name list (RefList, the plain reference lists, PaidToList): elements of at least 4 bytes, each
// beginning with a reference to a named object (0 = none).
struct NameListShape {
  uint32_t fixed, element, count;
};
// The shape of `list`; StoreError when its elements cannot hold a reference or do not fill it
// exactly.
NameListShape NameListShapeOf(ObjRef list);
// The reference element i begins with, read afresh: reading a name may move the list's block.
ObjRef NameListEntry(ObjRef list, const NameListShape& shape, uint32_t i);

// --- Records ---

// A record kind's class, with its sizes as the ledger's class registry defines them.
template <uint32_t Cls>
struct RecordClass {
  static constexpr uint32_t kClass = Cls;
  static constexpr uint32_t kFixed = FixedSizeOf(LedgerClass(Cls));
  static constexpr uint32_t kElement = ElementSizeOf(LedgerClass(Cls));
};

struct Person : RecordClass<0x320> {
  using MovedIn = Field<PackedDate, 24>;   // Split Equally charges from this date; 0 = always
  using MovedOut = Field<PackedDate, 28>;  // Split Equally stops from this date; 0 = never
};

struct ChargeChoice : RecordClass<0x200> {
  using Shares = Field<ObjRef, 24>;  // owning: the ShareList; 0 for Split Equally and Custom...
};

struct ShareEntry {
  static constexpr uint16_t kSize = 16;
  using Fraction = ElementField<double, 0, kSize>;
  using Person = ElementField<ObjRef, 8, kSize>;  // owning
  using Marks = ElementField<uint8_t, 15, kSize>;
  static constexpr uint8_t kTypedAmount = 0x01;
  static constexpr uint8_t kTypedPercentage = 0x02;
};

struct ShareList : RecordClass<0x2B0> {
  using Basis = Field<double, 24>;  // cents the typed amounts were divided by; 0 = percentages
};

struct ReceiptItem {
  static constexpr uint16_t kSize = 32;
  using Amount = ElementField<double, 0, kSize>;   // cents, before tax
  using TaxRate = ElementField<double, 8, kSize>;  // 0.08 = 8 %
  using Description = ElementField<ObjRef, 16, kSize>;
  using ChargeTo = ElementField<ObjRef, 20, kSize>;
  using OwnedBy = ElementField<ObjRef, 24, kSize>;
  using Flags = ElementField<uint8_t, 31, kSize>;
  static constexpr uint8_t kAmountConfirmed = 0x01;
  static constexpr uint8_t kDescriptionConfirmed = 0x02;
  static constexpr uint8_t kChargeToConfirmed = 0x04;
  static constexpr uint8_t kOwnedByConfirmed = 0x08;
  static constexpr uint8_t kTaxRateTyped = 0x10;
  static constexpr uint8_t kTaxClicked = 0x20;
  static constexpr uint8_t kTaxed = 0x40;
};

struct Receipt : RecordClass<0x330> {
  using Total = Field<double, 24>;     // cents, as typed
  using Date = Field<PackedDate, 32>;  // 0 = the default date
  using PaidBy = Field<ObjRef, 36>;
  using PaidTo = Field<ObjRef, 40>;
  using Confirmed = Field<uint8_t, 47>;
  static constexpr uint8_t kDateConfirmed = 0x01;
  static constexpr uint8_t kPaidByConfirmed = 0x02;
  static constexpr uint8_t kPaidToConfirmed = 0x04;
  static constexpr uint8_t kTotalConfirmed = 0x08;
};

struct ReceiptList : RecordClass<0x260> {
  using SortKey = Field<uint8_t, 26>;
  using Entry = ElementField<ObjRef, 0, kElement>;  // owning, in display order
  static constexpr uint8_t kByDate = 0, kByPaidTo = 1, kByTotal = 2, kByPaidBy = 3, kByChargeTo = 4;
};

// The name lists: sorted by the text of the names they refer to.
struct RefList : RecordClass<0x380> {  // owning references
  using Entry = ElementField<ObjRef, 0, kElement>;
};
struct PlainRefList : RecordClass<0x3E0> {  // the inactive choices and persons
  using Entry = ElementField<ObjRef, 0, kElement>;
};
struct PaidToList : RecordClass<0x310> {
  using Name = ElementField<ObjRef, 0, kElement>;         // plain: a text object
  using LastReceipt = ElementField<ObjRef, 4, kElement>;  // owning; 0 = none
};

struct BalanceEntry {
  static constexpr uint16_t kSize = 24;
  using Balance = ElementField<double, 0, kSize>;  // cents; positive = owed money
  using Person = ElementField<ObjRef, 8, kSize>;
  using Counterpart = ElementField<ObjRef, 12, kSize>;
  using Marks = ElementField<uint8_t, 23, kSize>;
  static constexpr uint8_t kPresent = 0x01;
};

struct BalanceSheet : RecordClass<0x360> {
  using HighWater = Field<double, 24>;
  using Selected = Field<ObjRef, 32>;
  using LatestDate = Field<PackedDate, 36>;
  using EarliestDate = Field<PackedDate, 40>;
  using LinesEnd = Field<uint32_t, 44>;      // object offset past the last pay-up line
  using SelectedLine = Field<uint32_t, 48>;  // object offset of the selected line; 0 = none
};

struct BalancePair : RecordClass<0x370> {
  using OpenReceipt = Field<ObjRef, 24>;
  using Display = Field<ObjRef, 28>;
  using Working = Field<ObjRef, 32>;
};

struct ColumnWidths : RecordClass<0x2A0> {
  using SortColumn = Field<uint8_t, 26>;
  using Width = ElementField<uint16_t, 0, kElement>;
};

// A window's placement; the main window's record (class 0x280) adds the fields from offset 44.
struct WindowRecord : RecordClass<0x3C0> {
  static constexpr uint32_t kMainClass = 0x280;
  static constexpr uint32_t kMainFixed = FixedSizeOf(LedgerClass(kMainClass));
  using Rect = FieldArray<uint16_t, 24, 4>;     // left, top, right, bottom
  using Position = FieldArray<int16_t, 32, 2>;  // x, y; -1, -1 = never placed
  using ItemWidths = Field<ObjRef, 44>;
  using SummaryWidths = Field<ObjRef, 48>;
  using PaneHeight = Field<uint16_t, 52>;
};

struct DocumentMain : RecordClass<0x240> {
  using Modified = Field<uint8_t, 24>;
  using PageArea = FieldArray<float, 28, 8>;  // printable area and paper size, in points
  using PaperCode = Field<uint16_t, 60>;
  using Landscape = Field<uint8_t, 62>;
  using Margins = FieldArray<float, 64, 4>;  // left, top, right, bottom, in points
};

// Its elements: one selection byte per receipt of the ReceiptList.
struct EditContext : RecordClass<0x250> {
  using SelEnd = Field<uint32_t, 24>;
  using TypingText = Field<ObjRef, 28>;
  using ItemSelection = Field<ObjRef, 32>;
  using SelStart = Field<uint32_t, 36>;
  using PendingMessage = Field<uint8_t, 40>;
  using FocusField = Field<uint8_t, 41>;  // control id - 1000
  using FocusWindow = Field<uint8_t, 42>;
  static constexpr uint8_t kFocusDate = 2;
  static constexpr uint8_t kFocusItemList = 0, kFocusFormField = 1, kFocusSummary = 2;
};

// The selection bytes (class 0x340; EditContext derives from it): bit 0 of byte i = row i selected.
struct SelectionBytes : RecordClass<0x340> {
  static constexpr uint8_t kSelected = 0x01;
};

struct Preferences : RecordClass<0x270> {
  using HomePage = Field<ObjRef, 28>;   // text in store 0: the web-site command's address; 0 = ours
  using NextTip = Field<uint32_t, 32>;  // object offset of the next record in the tips text
  using TipsAtStartup = Field<uint8_t, 38>;
  using SplashCount = Field<uint8_t, 39>;
  using QuickStartBase = Field<double, 48>;
  using QuickStartShared = Field<double, 56>;
  using QuickStartPending = Field<uint8_t, 67>;
};

// The find settings (store 0, class 0x290): where the Find window was last placed, and its text.
struct FindSettings : RecordClass<0x290> {
  using Left = Field<int16_t, 24>;
  using Top = Field<int16_t, 26>;
};

// The tips text (class 0x350): records of a uint16 byte count n and n bytes of UTF-16 text.
struct TipsText : RecordClass<0x350> {
  static constexpr uint32_t kFirstRecord = kFixed;
};

// --- Fixed references ---

// The objects every document holds at these handles (the open document's store id goes in the
// high byte: MakeRef(store, doc_ref::kPersons)).
namespace doc_ref {
inline constexpr Handle kClassSizes{0x190};
inline constexpr Handle kChargeChoices{0x1A0};  // RefList: active Charge To choices
inline constexpr Handle kCompactedText{0x1B0};  // "COMPACTED RECEIPTS"
inline constexpr Handle kCustomChoice{0x1C0};   // "Custom..."
inline constexpr Handle kCustomText{0x1D0};     // "Custom"
inline constexpr Handle kNewReceipt{0x1E0};     // what new receipts and items are copied from
inline constexpr Handle kInactiveChoices{0x1F0};
inline constexpr Handle kInactivePersons{0x200};
inline constexpr Handle kItemWidths{0x210};
inline constexpr Handle kMain{0x220};  // DocumentMain
inline constexpr Handle kEditContext{0x230};
inline constexpr Handle kReceipts{0x240};  // ReceiptList
inline constexpr Handle kEmptyText{0x250};
inline constexpr Handle kItemSelection{0x260};
inline constexpr Handle kItemizedText{0x270};  // "Itemized"
inline constexpr Handle kMainWindow{0x280};
inline constexpr Handle kNobody{0x290};          // "nobody"
inline constexpr Handle kOwnedByChoices{0x2A0};  // RefList
inline constexpr Handle kPersons{0x2B0};         // RefList: active persons
inline constexpr Handle kPaidToNames{0x2C0};     // PaidToList
inline constexpr Handle kPayUpText{0x2D0};       // "PAY UP!"
inline constexpr Handle kSplitEqually{0x2E0};    // ChargeChoice
inline constexpr Handle kSummaryWidths{0x2F0};
inline constexpr Handle kDisplayBalances{0x300};
inline constexpr Handle kWorkingBalances{0x310};
inline constexpr Handle kBalances{0x320};  // BalancePair
inline constexpr Handle kWhoOwnsWidths{0x330};
}  // namespace doc_ref

// The preferences store's objects (store-0 handles: MakeRef(kPreferencesStore, pref_ref::kTips)).
namespace pref_ref {
inline constexpr Handle kPreferences{0x410};
inline constexpr Handle kLiveObjectMap{ledger_classes::kLiveObjectMapHandle};
inline constexpr Handle kListPrototype{0x440};  // an empty list of 8-byte elements
inline constexpr Handle kFindSettings{0x470};
inline constexpr Handle kTemplateDocument{0x480};  // byte array: a document store file
inline constexpr Handle kLastDocument{0x4A0};      // text: the last document opened or saved
inline constexpr Handle kChoicePrototype{0x4B0};
inline constexpr Handle kShareListPrototype{0x4C0};
inline constexpr Handle kPersonPrototype{0x4D0};
inline constexpr Handle kTips{0x500};
}  // namespace pref_ref

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_RECORDS_H_
