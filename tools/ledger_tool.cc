/*
 * Runs the document commands' shared work: a session holds the engine and one document, and helper
 * functions convert dates and text and list receipts. A command constructs the session first,
 * since that starts the engine, then opens a document in place or through a temporary copy.
 * Commands that change a document call Close themselves, because the destructor swallows its
 * errors.
 */
#include "tools/ledger_tool.h"

#include "document/engine_start.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "resources/strings.h"
#include "store/text_ops.h"

namespace dl {

ToolSession::ToolSession() {
  EngineStartPrivate();
}

// The order matters: document_ as a member is destroyed only after this body, when the engine has
// already stopped, so it is closed here first. The copy is deleted once the document on it is
// closed.
ToolSession::~ToolSession() {
  try {
    document_.Close();
  } catch (const std::exception&) {
  }
  if (!copy_.empty()) DeleteFileQuietly(copy_);
  EngineStopPrivate();
}

namespace {

// A store's positions are 32-bit: no document is larger.
constexpr uint64_t kMaxDocumentBytes = uint64_t{1} << 32;

[[noreturn]] void NotADocument(const std::string& path) {
  throw Error(ErrorKind::kDamaged, path + ": not a Divvyloom document");
}

}  // namespace

void ToolSession::OpenForChange(const std::string& path) {
  if (document_.Open(path) != Document::OpenResult::kOpened) NotADocument(path);
  // Refused before any change: a document that may only be read is never written.
  document_.RequireWritable();
}

void ToolSession::Close() {
  document_.Close();
}

void ToolSession::OpenForReading(const std::string& path) {
  // Read without a lock: the program may hold the file open while a script looks at it.
  const std::string bytes = ReadWholeFile(path, kMaxDocumentBytes);
  std::unique_ptr<File> copy = CreateTempFile(TempFolder(), kNewDocumentPrefix);
  // Recorded before the write, so the destructor still removes the file if a later step throws.
  copy_ = copy->Path();
  copy->Write(0, bytes.data(), bytes.size());
  copy->Close(true);
  // The error names the path the user gave, not the temporary copy.
  if (document_.Open(copy_) != Document::OpenResult::kOpened) NotADocument(path);
}

std::string Utf8Of(std::u16string_view text) {
  return Utf16ToUtf8(text);
}

std::u16string Utf16Of(std::string_view text) {
  return Utf8ToUtf16(text);
}

std::string IsoDate(PackedDate packed) {
  if (!packed) return std::string();
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", DateYear(packed), DateMonth(packed),
                DateDay(packed));
  return buf;
}

bool ParseIsoDate(std::string_view text, PackedDate* packed) {
  // The fixed length makes zero padding compulsory: "2026-03-05" passes, "2026-3-5" has 8
  // characters and fails. *packed is left untouched on every failure.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  auto number = [&](size_t at, size_t n, uint32_t* v) {
    *v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      *v = *v * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    return true;
  };
  uint32_t y, m, d;
  if (!number(0, 4, &y) || !number(5, 2, &m) || !number(8, 2, &d)) return false;
  if (!IsCalendarDate(y, m, d)) return false;
  *packed = PackDate(y, m, d);
  return true;
}

void WarnNobodyPresent() {
  Say(LoadString(kStringNobodyPresent));
}

namespace {

// A receipt as New Receipt leaves it: nothing confirmed, no Paid To, no amounts, no text.
bool IsEntryRow(ObjRef r) {
  constexpr uint8_t kItemConfirmedBits =
      ReceiptItem::kAmountConfirmed | ReceiptItem::kDescriptionConfirmed |
      ReceiptItem::kChargeToConfirmed | ReceiptItem::kOwnedByConfirmed;
  if (Receipt::Confirmed::Get(r) != 0 || Receipt::PaidTo::Get(r) || Receipt::Total::Get(r) != 0)
    return false;
  // A confirmed flag on one item is enough to make the receipt count as entered, even with a zero
  // amount.
  for (uint32_t i = 0; i < ElementCount(r, ReceiptItem::kSize); ++i) {
    if ((ReceiptItem::Flags::Get(r, i) & kItemConfirmedBits) ||
        ReceiptItem::Amount::Get(r, i) != 0 || ReceiptItem::Description::Get(r, i))
      return false;
  }
  return true;
}

}  // namespace

std::vector<ObjRef> LedgerReceipts(StoreId store) {
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  std::vector<ObjRef> receipts;
  for (uint32_t i = 0; i < ElementCount(list, ReceiptList::kElement); ++i)
    receipts.push_back(ReceiptList::Entry::Get(list, i));
  // Only the last row is tested, so a blank receipt further up keeps its place and the numbering
  // holds.
  if (!receipts.empty() && IsEntryRow(receipts.back())) receipts.pop_back();
  return receipts;
}

}  // namespace dl
