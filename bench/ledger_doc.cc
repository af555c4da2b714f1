/*
 * Builds document files from generated ledgers and walks the records of open documents.
 * EntryRowDocumentFile makes a file on first request and remembers its path; WriteEntryRowDocument
 * has the ledger written by WriteLedgerDocument under a larger heap, then reopens it to add one
 * more receipt. Making a file stops and restarts the engine, so it has to come before the caller
 * opens a document of its own. ReadTally, WhoOwnsWhat and FindAll only read the store they are
 * given, and return numbers that depend on what they read.
 */
#include "bench/ledger_doc.h"

#include <map>
#include <utility>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/balances.h"
#include "ledger/household.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/locale.h"
#include "store/bytes.h"
#include "store/handles.h"
#include "store/store.h"

namespace dl::bench {

namespace {

void Append(ObjRef list, const std::vector<uint8_t>& bytes) {
  ObjInsertBytes(list, ObjLength(list), bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The document's empty text is cloned, not written to, so it stays empty for the next call.
ObjRef NewText(StoreId s, std::u16string_view text) {
  const ObjRef t = ObjClone(MakeRef(s, doc_ref::kEmptyText), MakeRef(s, kRootHandle));
  WriteText(t, text);
  return t;
}

// True when the text of r holds `needle`, compared in place.
bool TextHolds(ObjRef r, std::u16string_view needle) {
  if (!r) return false;
  // An element is one 2-byte unit, so n counts UTF-16 units, not bytes.
  const uint32_t n = ElementCount(r, 2);
  const uint8_t* obj = ObjResolve(r);
  const uint8_t* units = obj + OFixed(obj);
  // An empty needle counts as not found; the loop below would match it at once.
  if (needle.empty() || needle.size() > n) return false;
  for (uint32_t at = 0; at + needle.size() <= n; ++at) {
    size_t k = 0;
    while (k < needle.size() && Load16(units + 2 * (at + k)) == needle[k]) ++k;
    if (k == needle.size()) return true;
  }
  return false;
}

}  // namespace

// The indices in g are used unchecked: persons, categories and shops must all exist for the
// receipts that name them.
void WriteLedgerDocument(const GenLedger& g, const std::string& path) {
  Document d;
  d.New();
  const StoreId s = StoreIdOf(d.main());
  const ObjRef root = MakeRef(s, kRootHandle);
  std::vector<NewPerson> persons;
  for (const GenPerson& p : g.persons) {
    persons.push_back(AddPerson(s, p.name));
    Person::MovedIn::Set(persons.back().person, p.moved_in);
    Person::MovedOut::Set(persons.back().person, p.moved_out);
  }
  // Persons come first, then categories, because charge_to indexes this joined list: with 6
  // persons, 5 is the last person and 6 the first category.
  std::vector<ObjRef> targets;
  for (const NewPerson& p : persons) targets.push_back(p.choice);
  for (const GenCategory& c : g.categories) {
    std::vector<Share> shares;
    for (const GenShare& sh : c.shares) shares.push_back({persons[sh.person].person, sh.fraction});
    targets.push_back(AddCategory(s, c.name, shares));
  }
  // The shops are given in name order, so the paid-to list is sorted as it is.
  std::vector<ObjRef> shops;
  for (const std::u16string& name : g.shops) shops.push_back(NewText(s, name));
  // Overwritten by each receipt of the shop, so it ends as the last one in the order of
  // g.receipts.
  std::vector<ObjRef> last_receipt(shops.size());

  const ObjRef split_equally = MakeRef(s, doc_ref::kSplitEqually);
  const ObjRef nobody = MakeRef(s, doc_ref::kNobody);
  // The references are gathered here as bytes and inserted once, so the stored list does not grow
  // receipt by receipt.
  std::vector<uint8_t> list;
  list.reserve(g.receipts.size() * ReceiptList::kElement);
  for (const GenReceipt& gr : g.receipts) {
    const ObjRef r = ObjClone(MakeRef(s, doc_ref::kNewReceipt), root);
    // The cloned receipt already has one item, so three items need room for only two more.
    if (gr.items.size() > 1)
      ObjSetLength(
          r, ObjLength(r) + static_cast<uint32_t>(gr.items.size() - 1) * ReceiptItem::kSize, 0);
    for (uint32_t i = 0; i < gr.items.size(); ++i) {
      const GenItem& it = gr.items[i];
      ReceiptItem::Amount::Set(r, i, it.amount);
      ReceiptItem::TaxRate::Set(r, i, it.tax_rate);
      ReceiptItem::ChargeTo::Set(
          r, i, it.charge_to == kSplitEqually ? split_equally : targets[it.charge_to]);
      ReceiptItem::OwnedBy::Set(r, i,
                                it.owned_by == kNoOwner ? nobody : persons[it.owned_by].person);
      if (!it.description.empty()) ReceiptItem::Description::Set(r, i, NewText(s, it.description));
      uint8_t flags = ReceiptItem::kAmountConfirmed | ReceiptItem::kChargeToConfirmed;
      if (it.taxed) flags |= ReceiptItem::kTaxed | ReceiptItem::kTaxRateTyped;
      ReceiptItem::Flags::Set(r, i, flags);
    }
    Receipt::Total::Set(r, gr.total);
    Receipt::Date::Set(r, gr.date);
    Receipt::PaidBy::Set(r, persons[gr.paid_by].person);
    Receipt::PaidTo::Set(r, shops[gr.paid_to]);
    Receipt::Confirmed::Set(r, Receipt::kDateConfirmed | Receipt::kPaidByConfirmed |
                                   Receipt::kPaidToConfirmed | Receipt::kTotalConfirmed);
    last_receipt[gr.paid_to] = r;
    uint8_t slot[4];
    StoreRef(slot, r);
    list.insert(list.end(), slot, slot + 4);
  }
  Append(MakeRef(s, doc_ref::kReceipts), list);
  // One zero byte per receipt keeps this list in step with the receipts just appended.
  Append(MakeRef(s, doc_ref::kEditContext), std::vector<uint8_t>(g.receipts.size(), 0));
  std::vector<uint8_t> paid_to;
  for (size_t i = 0; i < shops.size(); ++i) {
    uint8_t entry[PaidToList::kElement];
    StoreRef(entry, shops[i]);
    StoreRef(entry + 4, last_receipt[i]);
    paid_to.insert(paid_to.end(), entry, entry + sizeof entry);
  }
  Append(MakeRef(s, doc_ref::kPaidToNames), paid_to);
  bool nobody_present = false;
  // The fields and lists were written directly, so the balances are computed here, once the
  // receipt list is in place and before the save.
  RecomputeAll(MakeRef(s, doc_ref::kReceipts), MakeRef(s, doc_ref::kBalances), &nobody_present);
  d.SaveAs(path);
  d.Close();
}

void WriteEntryRowDocument(uint32_t receipts, const std::string& path) {
  constexpr uint32_t kBuildHeap = 64u * 1024 * 1024;
  EngineStopPrivate();
  EngineStartPrivate(kBuildHeap);
  WriteLedgerDocument(MakeLedger(receipts), path);
  {
    // The inner scope destroys the document before the engine under it is stopped.
    Document d;
    d.Open(path);
    AddReceipt(StoreIdOf(d.main()));
    d.Save();
    d.Close();
  }
  EngineStopPrivate();
  // The engine is left running with the default heap, whatever size the caller had started it
  // with.
  EngineStartPrivate(kDefaultHeapSize);
}

uint32_t ReadTally(StoreId store) {
  const ObjRef display = BalancePair::Display::Get(MakeRef(store, doc_ref::kBalances));
  const uint32_t n = ElementCount(display, BalanceEntry::kSize);
  double sum = 0;
  size_t names = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += BalanceEntry::Balance::Get(display, i);
    names += ReadText(BalanceEntry::Person::Get(display, i)).size();
    const ObjRef counterpart = BalanceEntry::Counterpart::Get(display, i);
    if (counterpart) names += ReadText(counterpart).size();
  }
  BalanceSheet::LinesEnd::Get(display);
  BalanceSheet::SelectedLine::Get(display);
  // The sum differs from itself only when it is NaN. Six lines normally give 6, and 7 if a balance
  // is NaN; using both totals here keeps the reads above from being idle.
  return n + static_cast<uint32_t>(sum != sum) + static_cast<uint32_t>(names == 0 && n > 0);
}

size_t WhoOwnsWhat(StoreId store) {
  struct Owned {
    ObjRef receipt;
    uint32_t item;
    ObjRef owner;
    double amount;
  };
  std::vector<Owned> owned;
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const ObjRef nobody = MakeRef(store, doc_ref::kNobody);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  for (uint32_t i = 0; i < n; ++i) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    const uint32_t items = ElementCount(r, ReceiptItem::kSize);
    for (uint32_t k = 0; k < items; ++k) {
      const ObjRef owner = ReceiptItem::OwnedBy::Get(r, k);
      // An item without an owner may hold a null reference or the document's nobody object, which
      // WriteLedgerDocument stores; both are passed over.
      if (owner && owner != nobody) owned.push_back({r, k, owner, ReceiptItem::Amount::Get(r, k)});
    }
  }
  return owned.size();
}

// Counts matching fields, not receipts: a total and one item amount that both equal `number` add
// 2, while a needle occurring twice in one text adds 1.
size_t FindAll(StoreId store, std::u16string_view needle, double number) {
  const ObjRef list = MakeRef(store, doc_ref::kReceipts);
  const uint32_t n = ElementCount(list, ReceiptList::kElement);
  size_t found = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const ObjRef r = ReceiptList::Entry::Get(list, i);
    found += Receipt::Total::Get(r) == number;
    // The cast drops the fraction, so 12.5 is compared with the packed date value 12; `number` has
    // to fit a uint32_t.
    found += Receipt::Date::Get(r) == PackedDate{static_cast<uint32_t>(number)};
    found += TextHolds(Receipt::PaidTo::Get(r), needle);
    found += TextHolds(Receipt::PaidBy::Get(r), needle);
    const uint32_t items = ElementCount(r, ReceiptItem::kSize);
    for (uint32_t k = 0; k < items; ++k) {
      found += ReceiptItem::Amount::Get(r, k) == number;
      found += TextHolds(ReceiptItem::Description::Get(r, k), needle);
      found += TextHolds(ReceiptItem::ChargeTo::Get(r, k), needle);
      found += TextHolds(ReceiptItem::OwnedBy::Get(r, k), needle);
    }
  }
  return found;
}

const std::string& EntryRowDocumentFile(const std::string& folder, uint32_t receipts) {
  // Lasts for the whole process. Map entries do not move when others are added, so the returned
  // references stay valid.
  static std::map<std::pair<std::string, uint32_t>, std::string> made;
  const auto key = std::make_pair(folder, receipts);
  auto it = made.find(key);
  if (it != made.end()) return it->second;
  const std::string path = folder + "/" + std::to_string(receipts) + ".DL";
  WriteEntryRowDocument(receipts, path);
  // Set after the engine restarts in the call above; a remembered path returns earlier and leaves
  // the locale as it is.
  SetCollationLocale("en_US");
  return made.emplace(key, path).first->second;
}

}  // namespace dl::bench
