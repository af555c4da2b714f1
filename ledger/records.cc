// The checks behind the typed record access, and the text of text-family records.
#include "ledger/records.h"

#include <limits>
#include <type_traits>

#include "store/handles.h"
#include "store/send.h"
#include "store/text_ops.h"

namespace dl {

namespace {

// Whether a field of C++ type T may stand for a stored field of layout type `type`.
template <typename T>
constexpr bool Fits(int type) {
  // The floating types are tested before the sizes, because a float would otherwise fall through
  // to the four-byte line and be compared with the integer and reference types. A reference passes
  // here whether the registry calls it owning or plain; Ref below tells the two apart.
  if constexpr (std::is_same_v<T, double>) return type == kFieldF64;
  if constexpr (std::is_same_v<T, float>) return type == kFieldF32;
  if constexpr (sizeof(T) == 1) return type == kFieldByte;
  if constexpr (sizeof(T) == 2) return type == kFieldU16;
  return type == kFieldU32 || type == kFieldOwnRef || type == kFieldRef;
}

// Each accessor of records.h against the registry's layout of its record's class.
template <typename Rec, typename F>
constexpr bool Fixed() {
  // Looks up, at compile time, what the registry has at the accessor's byte offset. A moved offset
  // or a changed type therefore stops the build at the asserts below.
  return Fits<typename F::Type>(
      FieldTypeAt(LedgerClass(Rec::kClass), FieldPart::kFixed, F::kOffset));
}
// Checks each array member at its own offset: member i lies at kOffset + i * sizeof(Type), so a
// layout that is right for the first member but too short for the rest still fails.
template <typename Rec, typename F>
constexpr bool Array() {
  for (uint32_t i = 0; i < F::kCount; ++i) {
    const uint32_t at = F::kOffset + i * sizeof(typename F::Type);
    if (!Fits<typename F::Type>(FieldTypeAt(LedgerClass(Rec::kClass), FieldPart::kFixed, at)))
      return false;
  }
  return true;
}
// Here kOffset counts from the start of one element, not from the start of the object.
template <typename Rec, typename F>
constexpr bool Element() {
  return Fits<typename F::Type>(
      FieldTypeAt(LedgerClass(Rec::kClass), FieldPart::kElement, F::kOffset));
}
// A reference field: owning or plain as the registry says.
template <typename Rec, typename F>
constexpr bool Ref(FieldPart part, int type) {
  return FieldTypeAt(LedgerClass(Rec::kClass), part, F::kOffset) == type;
}
constexpr FieldPart kF = FieldPart::kFixed, kE = FieldPart::kElement;

static_assert(Fixed<Person, Person::MovedIn>() && Fixed<Person, Person::MovedOut>());
static_assert(Ref<ChargeChoice, ChargeChoice::Shares>(kF, kFieldOwnRef));
// The entry accessors step through the list by ShareEntry's size, so it has to equal the element
// size the list declares. The same equality is asserted for Receipt with ReceiptItem and for
// BalanceSheet with BalanceEntry.
static_assert(ShareList::kElement == ShareEntry::kSize && Fixed<ShareList, ShareList::Basis>());
static_assert(Element<ShareList, ShareEntry::Fraction>() &&
              Ref<ShareList, ShareEntry::Person>(kE, kFieldOwnRef) &&
              Element<ShareList, ShareEntry::Marks>());
static_assert(Receipt::kElement == ReceiptItem::kSize && Fixed<Receipt, Receipt::Total>() &&
              Fixed<Receipt, Receipt::Date>() && Ref<Receipt, Receipt::PaidBy>(kF, kFieldOwnRef) &&
              Ref<Receipt, Receipt::PaidTo>(kF, kFieldOwnRef) &&
              Fixed<Receipt, Receipt::Confirmed>());
static_assert(Element<Receipt, ReceiptItem::Amount>() && Element<Receipt, ReceiptItem::TaxRate>() &&
              Ref<Receipt, ReceiptItem::Description>(kE, kFieldOwnRef) &&
              Ref<Receipt, ReceiptItem::ChargeTo>(kE, kFieldOwnRef) &&
              Ref<Receipt, ReceiptItem::OwnedBy>(kE, kFieldOwnRef) &&
              Element<Receipt, ReceiptItem::Flags>());
static_assert(Fixed<ReceiptList, ReceiptList::SortKey>() &&
              Ref<ReceiptList, ReceiptList::Entry>(kE, kFieldOwnRef));
// These two lists are told apart by the kind of their reference, owning in RefList and plain in
// PlainRefList, so an accessor must not be moved from one to the other.
static_assert(Ref<RefList, RefList::Entry>(kE, kFieldOwnRef) &&
              Ref<PlainRefList, PlainRefList::Entry>(kE, kFieldRef));
// The two references of one element differ in kind: the name is plain and the last receipt is
// owning.
static_assert(Ref<PaidToList, PaidToList::Name>(kE, kFieldRef) &&
              Ref<PaidToList, PaidToList::LastReceipt>(kE, kFieldOwnRef));
// Both references of a balance entry are plain, unlike the person of a share entry, which is
// owning.
static_assert(BalanceSheet::kElement == BalanceEntry::kSize &&
              Element<BalanceSheet, BalanceEntry::Balance>() &&
              Ref<BalanceSheet, BalanceEntry::Person>(kE, kFieldRef) &&
              Ref<BalanceSheet, BalanceEntry::Counterpart>(kE, kFieldRef) &&
              Element<BalanceSheet, BalanceEntry::Marks>());
static_assert(Fixed<BalanceSheet, BalanceSheet::HighWater>() &&
              Ref<BalanceSheet, BalanceSheet::Selected>(kF, kFieldRef) &&
              Fixed<BalanceSheet, BalanceSheet::LatestDate>() &&
              Fixed<BalanceSheet, BalanceSheet::EarliestDate>() &&
              Fixed<BalanceSheet, BalanceSheet::LinesEnd>() &&
              Fixed<BalanceSheet, BalanceSheet::SelectedLine>());
static_assert(Ref<BalancePair, BalancePair::OpenReceipt>(kF, kFieldOwnRef) &&
              Ref<BalancePair, BalancePair::Display>(kF, kFieldOwnRef) &&
              Ref<BalancePair, BalancePair::Working>(kF, kFieldOwnRef));
static_assert(Fixed<ColumnWidths, ColumnWidths::SortColumn>() &&
              Element<ColumnWidths, ColumnWidths::Width>());
// The checks take the class from Rec::kClass, so this tag lets some WindowRecord fields be checked
// against the layout of the main window's class, while Rect and Position are checked against
// WindowRecord's own.
struct MainWindowRecord : RecordClass<WindowRecord::kMainClass> {};
static_assert(Array<WindowRecord, WindowRecord::Rect>() &&
              Array<WindowRecord, WindowRecord::Position>() &&
              Ref<MainWindowRecord, WindowRecord::ItemWidths>(kF, kFieldOwnRef) &&
              Ref<MainWindowRecord, WindowRecord::SummaryWidths>(kF, kFieldOwnRef) &&
              Fixed<MainWindowRecord, WindowRecord::PaneHeight>());
static_assert(Fixed<DocumentMain, DocumentMain::Modified>() &&
              Array<DocumentMain, DocumentMain::PageArea>() &&
              Fixed<DocumentMain, DocumentMain::PaperCode>() &&
              Fixed<DocumentMain, DocumentMain::Landscape>() &&
              Array<DocumentMain, DocumentMain::Margins>());
static_assert(Fixed<EditContext, EditContext::SelEnd>() &&
              Ref<EditContext, EditContext::TypingText>(kF, kFieldOwnRef) &&
              Ref<EditContext, EditContext::ItemSelection>(kF, kFieldOwnRef) &&
              Fixed<EditContext, EditContext::SelStart>() &&
              Fixed<EditContext, EditContext::PendingMessage>() &&
              Fixed<EditContext, EditContext::FocusField>() &&
              Fixed<EditContext, EditContext::FocusWindow>());
static_assert(Fixed<Preferences, Preferences::HomePage>() &&
              Fixed<Preferences, Preferences::NextTip>() &&
              Fixed<Preferences, Preferences::TipsAtStartup>() &&
              Fixed<Preferences, Preferences::SplashCount>() &&
              Fixed<Preferences, Preferences::QuickStartBase>() &&
              Fixed<Preferences, Preferences::QuickStartShared>() &&
              Fixed<Preferences, Preferences::QuickStartPending>());
static_assert(Fixed<FindSettings, FindSettings::Left>() &&
              Fixed<FindSettings, FindSettings::Top>());

}  // namespace

namespace record {

// Returns the start of the object, not of the field, so the caller still has to add the offset.
const uint8_t* FixedAt(ObjRef r, uint32_t offset, uint32_t width) {
  const uint8_t* obj = ObjResolveChecked(r);
  // The field must lie wholly between the header and the end of the fixed part. The sum is taken
  // in 64 bits because an offset near the 32-bit limit would wrap: 0xFFFFFFFE + 4 would become 2
  // and pass.
  if (offset < hdr::kBytes || uint64_t{offset} + width > OFixed(obj))
    throw StoreError("A record is too short for its fields.");
  return obj;
}

// Gives a byte offset from the start of the object, not a pointer. With a fixed part of 40 bytes
// and elements of 24, index 2 gives 40 + 48 = 88. An empty record throws for index 0 already.
uint32_t ElementAt(ObjRef r, uint16_t size, uint32_t index) {
  if (index >= ElementCount(r, size)) throw StoreError("A record has no such element.");
  return OFixed(ObjResolve(r)) + index * uint32_t{size};
}

}  // namespace record

// The size passed in must match the one stored in the object, which catches a reference to the
// wrong kind of record. The division rounds down: 70 bytes after the fixed part with elements of
// 24 count as 2, and the last 22 bytes are ignored.
uint32_t ElementCount(ObjRef r, uint16_t size) {
  const uint8_t* obj = ObjResolveChecked(r);
  if (OElement(obj) != size) throw StoreError("A record's elements have the wrong size.");
  return (ObjLength(r) - OFixed(obj)) / size;
}

// The length is in UTF-16 code units, so a character outside the basic plane counts as two. A
// record whose elements are not two bytes wide throws in ElementCount.
std::u16string ReadText(ObjRef r) {
  const uint32_t n = ElementCount(r, 2);
  const uint8_t* obj = ObjResolve(r);
  const uint8_t* units = obj + OFixed(obj);
  std::u16string text(n, u'\0');
  for (uint32_t i = 0; i < n; ++i) text[i] = Load16(units + 2 * i);
  return text;
}

std::string NameOf(ObjRef named) {
  return Utf16ToUtf8(NameText(named));
}

// A null reference reads as an empty name, so NameOf also returns an empty string for it.
std::u16string NameText(ObjRef named) {
  return named == ObjRef{} ? std::u16string() : ReadText(named);
}

NameListShape NameListShapeOf(ObjRef list) {
  const uint8_t* obj = ObjResolveChecked(list);
  const uint32_t fixed = OFixed(obj), element = OElement(obj), length = ObjLength(list);
  // The order of the tests matters: an element size of 0 is refused before the remainder is taken,
  // and a fixed part longer than the object before the unsigned subtraction could wrap. Unlike
  // ElementCount, this refuses leftover bytes. A fixed part of 32, elements of 8 and a length of
  // 56 give 3 entries.
  if (element < 4 || fixed > length || (length - fixed) % element != 0)
    throw StoreError("A name list's elements do not hold a reference.");
  return {fixed, element, (length - fixed) / element};
}

// The reference is read from the start of element i. The caller must keep i below the count in the
// shape and take a new shape after the list changes length, as neither is checked here.
ObjRef NameListEntry(ObjRef list, const NameListShape& shape, uint32_t i) {
  return LoadRef(ObjResolve(list) + shape.fixed + i * shape.element);
}

bool WriteText(ObjRef r, std::u16string_view text) {
  // Equal text returns before the object is resized or resolved for writing, so rewriting the same
  // value changes nothing; the result tells the caller whether it did.
  if (ReadText(r) == text) return false;
  const uint32_t fixed = OFixed(ObjResolve(r));
  // Keeps fixed + 2 * size within 32 bits, so the cast and the sum below cannot wrap.
  if (text.size() > (std::numeric_limits<uint32_t>::max() - fixed) / 2)
    throw StoreError(ErrorKind::kRefused, "A text is too long.");
  ObjSetLength(r, fixed + 2 * static_cast<uint32_t>(text.size()), 0);
  // Resolved after the resize, so the pointer belongs to the object at its new length.
  uint8_t* obj = ObjResolveForWrite(r);
  for (size_t i = 0; i < text.size(); ++i) Store16(obj + fixed + 2 * i, text[i]);
  return true;
}

}  // namespace dl
