// divvyloom-tool import IN.json OUT.DL: builds a new document from a JSON ledger, the way the
// program would have built it: people and categories as the setup wizard and Settings add them,
// receipts appended as the summary appends them and then filled in with every field confirmed,
// the balances recomputed, and one new empty receipt after them as the entry row. Nothing is
// written to OUT.DL unless the whole input is accepted.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "ledger/balances.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/methods.h"
#include "store/send.h"
#include "store/text_ops.h"
#include "tools/commands.h"
#include "tools/json_reader.h"
#include "tools/ledger_io.h"
#include "tools/ledger_tool.h"
#include "values/value_text.h"

namespace dl {

namespace {

constexpr uint64_t kMaxInputBytes = 64u << 20;
// Every new name is compared with all the others: a household's worth, not an unbounded count.
constexpr size_t kMaxNames = 1000;
constexpr uint8_t kAllReceiptFields = Receipt::kDateConfirmed | Receipt::kPaidByConfirmed |
                                      Receipt::kPaidToConfirmed | Receipt::kTotalConfirmed;
constexpr uint8_t kAllItemFields = ReceiptItem::kAmountConfirmed |
                                   ReceiptItem::kDescriptionConfirmed |
                                   ReceiptItem::kChargeToConfirmed | ReceiptItem::kOwnedByConfirmed;
constexpr const char* kSplitEqually = "Split Equally";
constexpr const char* kNobody = "nobody";
// Names the program's lists already hold or show for nameless choices.
constexpr const char* kReservedNames[] = {"Split Equally", "nobody", "Custom...", "Custom"};

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

// Checked access to the parsed input, every failure naming its place.
const JsonValue& Member(const JsonValue& object, const char* key, const std::string& place) {
  const JsonValue* v = object.Find(key);
  if (v == nullptr) throw InputError(place, std::string("\"") + key + "\" is missing");
  return *v;
}
const JsonValue* Optional(const JsonValue& object, const char* key) {
  const JsonValue* v = object.Find(key);
  return v == nullptr || v->is_null() ? nullptr : v;
}
void RequireType(const JsonValue& v, JsonValue::Type type, const char* what,
                 const std::string& place) {
  if (v.type != type) throw InputError(place, std::string("must be ") + what);
}
const std::string& Text(const JsonValue& v, const std::string& place) {
  RequireType(v, JsonValue::Type::kString, "a string", place);
  return v.text;
}
bool Flag(const JsonValue& object, const char* key, bool absent, const std::string& place) {
  const JsonValue* v = Optional(object, key);
  if (v == nullptr) return absent;
  RequireType(*v, JsonValue::Type::kBool, "true or false", place + "." + key);
  return v->boolean;
}
// Whole cents within the range an amount may have.
double Cents(const JsonValue& v, const std::string& place) {
  RequireType(v, JsonValue::Type::kNumber, "a number of cents", place);
  if (std::fabs(v.number) > kMaxAmountCents) throw InputError(place, "the amount is out of range");
  if (v.number != std::trunc(v.number))
    throw InputError(place, "fractions of a cent are not allowed");
  return v.number == 0 ? 0.0 : v.number;  // -0 is 0
}
double Fraction(const JsonValue& v, const std::string& place) {
  RequireType(v, JsonValue::Type::kNumber, "a number from 0 to 1", place);
  if (!(v.number >= 0 && v.number <= 1)) throw InputError(place, "must be a number from 0 to 1");
  return v.number;
}
PackedDate Date(const JsonValue& object, const char* key, const std::string& place) {
  const JsonValue* v = Optional(object, key);
  if (v == nullptr) return PackedDate{};
  PackedDate packed;
  if (!ParseIsoDate(Text(*v, place + "." + key), &packed))
    throw InputError(place + "." + key, "not a date of the form YYYY-MM-DD: " + Quoted(v->text));
  return packed;
}
void RefuseUnknownKeys(const JsonValue& object, std::initializer_list<const char*> keys,
                       const std::string& place) {
  for (const JsonMember& m : object.members) {
    if (std::none_of(keys.begin(), keys.end(), [&](const char* k) { return m.key == k; }))
      throw InputError(place, "unknown key " + Quoted(m.key));
  }
}
const JsonValue& Array(const JsonValue& object, const char* key, const std::string& place) {
  static const JsonValue kEmpty = [] {
    JsonValue empty;
    empty.type = JsonValue::Type::kArray;
    return empty;
  }();
  const JsonValue* v = Optional(object, key);
  if (v == nullptr) return kEmpty;
  RequireType(*v, JsonValue::Type::kArray, "an array", place.empty() ? key : place + "." + key);
  return *v;
}

std::string At(const std::string& list, size_t i) {
  return list + "[" + std::to_string(i) + "]";
}

// Moves `r` from the sorted list `from` to the sorted list `to`.
void MoveBetweenLists(ObjRef r, ObjRef from, ObjRef to) {
  RemoveRef(from, r);
  InsertSortedRef(to, r);
}

class Importer {
 public:
  explicit Importer(StoreId store) : s_(store) {}

  // Builds the household; returns the number of receipts.
  size_t Run(const JsonValue& root, bool* nobody_present) {
    RequireType(root, JsonValue::Type::kObject, "a JSON object", "");
    RefuseUnknownKeys(root, {"people", "categories", "defaults", "receipts"}, "");
    const JsonValue& people = Array(root, "people", "");
    for (size_t i = 0; i < people.items.size(); ++i)
      AddPersonFrom(people.items[i], At("people", i));
    const JsonValue& categories = Array(root, "categories", "");
    for (size_t i = 0; i < categories.items.size(); ++i)
      AddCategoryFrom(categories.items[i], At("categories", i));
    if (const JsonValue* defaults = Optional(root, "defaults")) SetDefaults(*defaults);
    const JsonValue& receipts = Array(root, "receipts", "");
    // Appended first, as the summary appends them, and then filled: what a receipt is given
    // never depends on what the next append does to the previous one.
    std::vector<ObjRef> added;
    try {
      for (size_t i = 0; i <= receipts.items.size(); ++i) added.push_back(AddReceipt(s_).receipt);
    } catch (const OutOfMemory&) {
      throw InputError("receipts", std::to_string(receipts.items.size()) +
                                       " receipts are more than a document holds in the "
                                       "program's memory (it took " +
                                       std::to_string(added.size()) + ")");
    }
    for (size_t i = 0; i < receipts.items.size(); ++i)
      FillReceipt(added[i], receipts.items[i], At("receipts", i));
    UpdateLastReceipts();
    RecomputeAll(Ref(doc_ref::kReceipts), Ref(doc_ref::kBalances), nobody_present);
    SelectOnly(Ref(doc_ref::kEditContext), static_cast<int32_t>(receipts.items.size()));
    return receipts.items.size();
  }

 private:
  struct PersonEntry {
    ObjRef person;
    bool active;
  };
  struct CategoryEntry {
    ObjRef choice;
    bool active;
  };

  ObjRef Ref(Handle handle) const { return MakeRef(s_, handle); }

  // A name must be new to both the people and the categories, as the lists compare names.
  void RequireNewName(const std::string& name, const std::string& place) {
    if (name.empty()) throw InputError(place, "a name cannot be empty");
    if (people_.size() + categories_.size() >= kMaxNames)
      throw InputError(
          place, "more than " + std::to_string(kMaxNames) + " people and categories together");
    const std::u16string text = Utf16Of(name);
    for (const char* reserved : kReservedNames)
      if (CompareText(text, Utf16Of(reserved)) == 0)
        throw InputError(place, Quoted(name) + " is a name the program reserves");
    for (const auto& [other, entry] : people_)
      if (CompareText(text, Utf16Of(other)) == 0)
        throw InputError(place, Quoted(name) + " is already the name of a person");
    for (const auto& [other, entry] : categories_)
      if (CompareText(text, Utf16Of(other)) == 0)
        throw InputError(place, Quoted(name) + " is already the name of a category");
  }

  void AddPersonFrom(const JsonValue& v, const std::string& place) {
    RequireType(v, JsonValue::Type::kObject, "an object", place);
    RefuseUnknownKeys(v, {"name", "movedIn", "movedOut", "active"}, place);
    const std::string& name = Text(Member(v, "name", place), place + ".name");
    RequireNewName(name, place + ".name");
    const PackedDate moved_in = Date(v, "movedIn", place);
    const PackedDate moved_out = Date(v, "movedOut", place);
    const bool active = Flag(v, "active", true, place);
    const NewPerson added = AddPerson(s_, Utf16Of(name));
    Person::MovedIn::Set(added.person, moved_in);
    Person::MovedOut::Set(added.person, moved_out);
    if (!active) {
      // Unchecked in Settings: the person and the own choice move to the inactive lists.
      MoveBetweenLists(added.person, Ref(doc_ref::kPersons), Ref(doc_ref::kInactivePersons));
      RemoveRef(Ref(doc_ref::kOwnedByChoices), added.person);
      MoveBetweenLists(added.choice, Ref(doc_ref::kChargeChoices), Ref(doc_ref::kInactiveChoices));
    }
    people_[name] = {added.person, active};
  }

  // Share entries in the persons' name order, as the Settings and Custom dialogs write them.
  std::vector<Share> Shares(const JsonValue& v, const std::string& place) {
    RequireType(v, JsonValue::Type::kObject, "an object of shares", place);
    std::vector<std::pair<std::u16string, Share>> named;
    for (const JsonMember& m : v.members) {
      const std::string& name = m.key;
      const JsonValue& fraction = m.value;
      const auto person = people_.find(name);
      if (person == people_.end())
        throw InputError(place + "." + name, Quoted(name) + " is not a person");
      named.push_back(
          {Utf16Of(name), {person->second.person, Fraction(fraction, place + "." + name)}});
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
      return CompareText(a.first, b.first) < 0;
    });
    std::vector<Share> shares;
    for (const auto& [name, share] : named) shares.push_back(share);
    return shares;
  }

  void AddCategoryFrom(const JsonValue& v, const std::string& place) {
    RequireType(v, JsonValue::Type::kObject, "an object", place);
    RefuseUnknownKeys(v, {"name", "shares", "active"}, place);
    const std::string& name = Text(Member(v, "name", place), place + ".name");
    RequireNewName(name, place + ".name");
    const std::vector<Share> shares = Shares(Member(v, "shares", place), place + ".shares");
    const bool active = Flag(v, "active", true, place);
    const ObjRef choice = AddCategory(s_, Utf16Of(name), shares);
    if (!active)
      MoveBetweenLists(choice, Ref(doc_ref::kChargeChoices), Ref(doc_ref::kInactiveChoices));
    categories_[name] = {choice, active};
  }

  const PersonEntry& PersonNamed(const JsonValue& v, const std::string& place) {
    const std::string& name = Text(v, place);
    const auto it = people_.find(name);
    if (it == people_.end()) throw InputError(place, Quoted(name) + " is not a person");
    return it->second;
  }

  // A Charge To name: Split Equally, a person's own choice or a category; `active_only` for the
  // defaults, which offer only the checked ones.
  ObjRef ChargeChoiceNamed(const JsonValue& v, bool active_only, const std::string& place) {
    const std::string& name = Text(v, place);
    if (name == kSplitEqually) return Ref(doc_ref::kSplitEqually);
    if (const auto p = people_.find(name); p != people_.end()) {
      if (active_only && !p->second.active) throw InputError(place, Quoted(name) + " is inactive");
      return FindPersonChoice(p->second.person, p->second.active);
    }
    if (const auto c = categories_.find(name); c != categories_.end()) {
      if (active_only && !c->second.active) throw InputError(place, Quoted(name) + " is inactive");
      return c->second.choice;
    }
    throw InputError(place, Quoted(name) + " is neither a person, a category nor Split Equally");
  }

  // A per-item custom choice: nameless, with its own shares typed as percentages.
  ObjRef CustomChoice(const JsonValue& v, const std::string& place) {
    const std::vector<Share> shares = Shares(v, place);
    const ObjRef list = NewShareList(s_, shares, ShareEntry::kTypedPercentage);
    const ObjRef choice =
        ObjClone(MakeRef(kPreferencesStore, pref_ref::kChoicePrototype), Ref(kRootHandle));
    ChargeChoice::Shares::Set(choice, list);
    return choice;
  }

  ObjRef ChargeTo(const JsonValue& v, const std::string& place) {
    if (v.type == JsonValue::Type::kObject) return CustomChoice(v, place);
    return ChargeChoiceNamed(v, false, place);
  }

  ObjRef OwnedBy(const JsonValue& v, const std::string& place) {
    if (v.type == JsonValue::Type::kObject) return CustomChoice(v, place);
    const std::string& name = Text(v, place);
    if (name == kNobody) return Ref(doc_ref::kNobody);
    if (name == kSplitEqually) return Ref(doc_ref::kSplitEqually);
    return PersonNamed(v, place).person;
  }

  ObjRef NewText(const std::string& text) {
    const ObjRef t = ObjClone(Ref(doc_ref::kEmptyText), Ref(kRootHandle));
    WriteText(t, Utf16Of(text));
    return t;
  }

  // The Paid To box's name object: the remembered one of that name, else a new one that the
  // Paid To names remember from this receipt on.
  // The receipts are filled in list order, so the last one given a name is its last receipt.
  ObjRef PaidTo(const std::string& name, ObjRef receipt) {
    const auto known = paid_to_.find(name);
    if (known != paid_to_.end()) {
      last_receipt_[known->second] = receipt;
      return known->second;
    }
    const ObjRef t = NewText(name);
    uint8_t element[PaidToList::kElement];
    StoreRef(element, t);
    StoreRef(element + 4, receipt);
    const uint8_t* source = element;
    ObjSend<uint8_t*>(SlotOffset(sorted_slot::kInsertSorted), Ref(doc_ref::kPaidToNames), source);
    paid_to_[name] = t;
    return t;
  }

  // Each remembered name's last receipt, once all are filled.
  void UpdateLastReceipts() {
    const ObjRef list = Ref(doc_ref::kPaidToNames);
    for (uint32_t i = 0; i < ElementCount(list, PaidToList::kElement); ++i) {
      const auto last = last_receipt_.find(PaidToList::Name::Get(list, i));
      if (last != last_receipt_.end()) PaidToList::LastReceipt::Set(list, i, last->second);
    }
  }

  void SetDefaults(const JsonValue& v) {
    const std::string place = "defaults";
    RequireType(v, JsonValue::Type::kObject, "an object", place);
    RefuseUnknownKeys(v, {"paidBy", "chargeTo", "taxed", "taxRate"}, place);
    const ObjRef receipt = Ref(doc_ref::kNewReceipt);
    if (const JsonValue* paid_by = Optional(v, "paidBy")) {
      const PersonEntry& p = PersonNamed(*paid_by, place + ".paidBy");
      if (!p.active) throw InputError(place + ".paidBy", Quoted(paid_by->text) + " is inactive");
      Receipt::PaidBy::Set(receipt, p.person);
    }
    if (const JsonValue* charge_to = Optional(v, "chargeTo"))
      ReceiptItem::ChargeTo::Set(receipt, 0,
                                 ChargeChoiceNamed(*charge_to, true, place + ".chargeTo"));
    uint8_t flags = ReceiptItem::Flags::Get(receipt, 0);
    flags = Flag(v, "taxed", (flags & ReceiptItem::kTaxed) != 0, place)
                ? flags | ReceiptItem::kTaxed
                : flags & ~ReceiptItem::kTaxed;
    ReceiptItem::Flags::Set(receipt, 0, flags);
    if (const JsonValue* rate = Optional(v, "taxRate"))
      ReceiptItem::TaxRate::Set(receipt, 0, Fraction(*rate, place + ".taxRate"));
  }

  void FillReceipt(ObjRef receipt, const JsonValue& v, const std::string& place) {
    RequireType(v, JsonValue::Type::kObject, "an object", place);
    RefuseUnknownKeys(v, {"date", "paidTo", "paidBy", "total", "items"}, place);
    Receipt::Date::Set(receipt, Date(v, "date", place));
    const JsonValue* paid_to = Optional(v, "paidTo");
    Receipt::PaidTo::Set(receipt,
                         paid_to ? PaidTo(Text(*paid_to, place + ".paidTo"), receipt) : ObjRef{});
    const JsonValue* paid_by = Optional(v, "paidBy");
    Receipt::PaidBy::Set(receipt,
                         paid_by ? PersonNamed(*paid_by, place + ".paidBy").person : ObjRef{});
    const JsonValue* total = Optional(v, "total");
    Receipt::Total::Set(receipt, total ? Cents(*total, place + ".total") : 0.0);
    Receipt::Confirmed::Set(receipt, kAllReceiptFields);

    const JsonValue& items = Member(v, "items", place);
    RequireType(items, JsonValue::Type::kArray, "an array", place + ".items");
    if (items.items.empty()) throw InputError(place + ".items", "a receipt has at least one item");
    const std::vector<uint8_t> blank = ItemBytes(Ref(doc_ref::kNewReceipt), 0);
    for (size_t i = 1; i < items.items.size(); ++i)
      ObjInsertBytes(receipt, ObjLength(receipt), blank.data(), ReceiptItem::kSize);
    for (size_t i = 0; i < items.items.size(); ++i)
      FillItem(receipt, static_cast<uint32_t>(i), items.items[i], At(place + ".items", i));
    RequireChargesMatchTotal(receipt, place);
  }

  // The payer is credited with every item's charge, the total plays no part in the balances: a
  // total the charges do not add up to (within half a cent per item, the rounding of taxed
  // amounts) would put money in the ledger that nobody paid.
  static void RequireChargesMatchTotal(ObjRef receipt, const std::string& place) {
    const uint32_t items = ElementCount(receipt, ReceiptItem::kSize);
    double charges = 0;
    for (uint32_t i = 0; i < items; ++i) {
      const double amount = ReceiptItem::Amount::Get(receipt, i);
      const bool taxed = ReceiptItem::Flags::Get(receipt, i) & ReceiptItem::kTaxed;
      charges += taxed ? (ReceiptItem::TaxRate::Get(receipt, i) + 1.0) * amount : amount;
    }
    const double total = Receipt::Total::Get(receipt);
    if (std::fabs(charges - total) <= 0.5 * items) return;
    std::string name = NameOf(Receipt::PaidTo::Get(receipt));
    const std::string date = IsoDate(Receipt::Date::Get(receipt));
    if (!date.empty()) name += (name.empty() ? "" : ", ") + date;
    throw InputError(place + (name.empty() ? "" : " (" + name + ")"),
                     "the items' charges add up to " + CentsText(charges) +
                         " cents, but the total is " + CentsText(total) + " cents");
  }

  // Cents as the input writes them, with up to two decimals for a taxed charge.
  static std::string CentsText(double cents) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", cents);
    std::string text = buf;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text == "-0" ? "0" : text;
  }

  static std::vector<uint8_t> ItemBytes(ObjRef receipt, uint32_t index) {
    const uint32_t at = record::ElementAt(receipt, ReceiptItem::kSize, index);
    const uint8_t* obj = ObjResolve(receipt);
    return std::vector<uint8_t>(obj + at, obj + at + ReceiptItem::kSize);
  }

  void FillItem(ObjRef receipt, uint32_t i, const JsonValue& v, const std::string& place) {
    RequireType(v, JsonValue::Type::kObject, "an object", place);
    RefuseUnknownKeys(v, {"amount", "taxed", "taxRate", "description", "chargeTo", "ownedBy"},
                      place);
    const JsonValue* amount = Optional(v, "amount");
    ReceiptItem::Amount::Set(receipt, i, amount ? Cents(*amount, place + ".amount") : 0.0);
    const JsonValue* rate = Optional(v, "taxRate");
    ReceiptItem::TaxRate::Set(receipt, i, rate ? Fraction(*rate, place + ".taxRate") : 0.0);
    const JsonValue* description = Optional(v, "description");
    ReceiptItem::Description::Set(
        receipt, i, description ? NewText(Text(*description, place + ".description")) : ObjRef{});
    const JsonValue* charge_to = Optional(v, "chargeTo");
    ReceiptItem::ChargeTo::Set(
        receipt, i,
        charge_to ? ChargeTo(*charge_to, place + ".chargeTo") : Ref(doc_ref::kSplitEqually));
    const JsonValue* owned_by = Optional(v, "ownedBy");
    ReceiptItem::OwnedBy::Set(
        receipt, i, owned_by ? OwnedBy(*owned_by, place + ".ownedBy") : Ref(doc_ref::kNobody));
    uint8_t flags = ReceiptItem::Flags::Get(receipt, i) | kAllItemFields;
    flags =
        Flag(v, "taxed", false, place) ? flags | ReceiptItem::kTaxed : flags & ~ReceiptItem::kTaxed;
    ReceiptItem::Flags::Set(receipt, i, flags);
  }

  StoreId s_;
  std::map<std::string, PersonEntry> people_;
  std::map<std::string, CategoryEntry> categories_;
  std::map<std::string, ObjRef> paid_to_;  // name -> its text object
  std::map<ObjRef, ObjRef> last_receipt_;  // text object -> the last receipt paid to it
};

// The JSON text of `path`; a UTF-8 byte-order mark before it is no part of the text.
std::string ReadInput(const std::string& path) {
  std::string text = ReadWholeFile(path, kMaxInputBytes);
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace

size_t ImportLedger(StoreId s, const JsonValue& root, bool* nobody_present) {
  bool ignored = false;
  return Importer(s).Run(root, nobody_present ? nobody_present : &ignored);
}

int ImportCommand(const ToolArgs& args) {
  if (args.Has("--csv")) return ImportCsvCommand(args);
  for (const char* option : {"--add-people", "--date-order", "--decimal"})
    if (args.Has(option) || args.Value(option) != nullptr)
      throw UsageError(std::string(option) + " goes with --csv");
  const std::string& in = args.files[0];
  const std::string& out = args.files[1];
  RequireNewOutput(args, out, {in});
  JsonValue root;
  try {
    root = ParseJson(ReadInput(in));
  } catch (const JsonError& e) {
    throw InputError(in, e.what());
  }
  ToolSession session;
  Document& doc = session.document();
  // Built in a temporary file beside OUT and moved into place only once complete.
  doc.New(FolderOf(out));
  size_t receipts = 0;
  bool nobody_present = false;
  try {
    receipts = ImportLedger(session.store(), root, &nobody_present);
  } catch (const InputError& e) {
    throw InputError(in, e.what());
  }
  if (nobody_present) WarnNobodyPresent();
  doc.SaveAs(out);
  session.Close();
  Say("wrote " + out + ": " + Counted(receipts, "receipt"));
  return kExitOk;
}

}  // namespace dl
