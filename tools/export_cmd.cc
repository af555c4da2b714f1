// divvyloom-tool export FILE.DL [--csv]: the document's ledger as the JSON that import reads
// (people, categories, defaults, receipts; amounts in cents, ISO dates, null for what is not
// set), or with --csv one row per item with its receipt's columns, in the locale's text forms.
// The entry row, a last receipt still as New Receipt made it, is not part of the ledger.
#include <cmath>
#include <iostream>
#include <sstream>

#include "ledger/item_rows.h"
#include "ledger/records.h"
#include "store/handles.h"
#include "store/text_ops.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/ledger_io.h"
#include "tools/ledger_tool.h"
#include "values/value_text.h"

namespace dl {

namespace {

// Reads one store and writes it in either form. The JSON keys are a contract with Importer, which
// refuses keys it does not know: a key added or renamed here needs the same change there.
class Exporter {
 public:
  explicit Exporter(StoreId store) : s_(store) {}

  void Json(std::ostream& out) {
    JsonWriter w(out);
    w.BeginObject();
    w.Key("people");
    w.BeginArray();
    // The checked entries come first, then the inactive ones; the loop variable picks the list and
    // is also written as "active".
    for (const bool active : {true, false}) {
      const ObjRef list = Ref(active ? doc_ref::kPersons : doc_ref::kInactivePersons);
      for (uint32_t i = 0; i < ElementCount(list, 4); ++i) {
        const ObjRef p = RefList::Entry::Get(list, i);
        w.BeginObject();
        w.Key("name"), w.Value(NameOf(p));
        w.Key("movedIn"), DateValue(w, Person::MovedIn::Get(p));
        w.Key("movedOut"), DateValue(w, Person::MovedOut::Get(p));
        w.Key("active"), w.Value(active);
        w.EndObject();
      }
    }
    w.EndArray();
    w.Key("categories");
    w.BeginArray();
    for (const bool active : {true, false}) {
      const ObjRef list = Ref(active ? doc_ref::kChargeChoices : doc_ref::kInactiveChoices);
      // The person list must match the choice list: when import makes a person inactive, the own
      // choice moves to the inactive choices as well, so each list of choices is compared with the
      // people of the same state.
      const ObjRef persons = Ref(active ? doc_ref::kPersons : doc_ref::kInactivePersons);
      for (uint32_t i = 0; i < ElementCount(list, 4); ++i) {
        const ObjRef c = RefList::Entry::Get(list, i);
        // Import creates a person's own choice along with the person. Writing it as a category too
        // would repeat the name, and import refuses a category named like a person.
        if (!IsCategory(c, persons)) continue;
        w.BeginObject();
        w.Key("name"), w.Value(NameOf(c));
        w.Key("shares"), SharesValue(w, c);
        w.Key("active"), w.Value(active);
        w.EndObject();
      }
    }
    w.EndArray();
    // The defaults are stored as a receipt that serves as the pattern for new ones; what it says
    // about items is in its item 0.
    const ObjRef defaults = Ref(doc_ref::kNewReceipt);
    w.Key("defaults");
    w.BeginObject();
    w.Key("paidBy"), NameValue(w, Receipt::PaidBy::Get(defaults));
    w.Key("chargeTo"), ChoiceValue(w, ReceiptItem::ChargeTo::Get(defaults, 0));
    w.Key("taxed"), w.Value((ReceiptItem::Flags::Get(defaults, 0) & ReceiptItem::kTaxed) != 0);
    w.Key("taxRate"), w.Value(ReceiptItem::TaxRate::Get(defaults, 0));
    w.EndObject();
    w.Key("receipts");
    w.BeginArray();
    for (const ObjRef r : LedgerReceipts(s_)) {
      w.BeginObject();
      w.Key("date"), DateValue(w, Receipt::Date::Get(r));
      w.Key("paidTo"), NameValue(w, Receipt::PaidTo::Get(r));
      w.Key("paidBy"), NameValue(w, Receipt::PaidBy::Get(r));
      // The total is written as stored, not added up from the items.
      w.Key("total"), CentsValue(w, Receipt::Total::Get(r));
      w.Key("items");
      w.BeginArray();
      for (uint32_t i = 0; i < ElementCount(r, ReceiptItem::kSize); ++i) {
        w.BeginObject();
        w.Key("amount"), CentsValue(w, ReceiptItem::Amount::Get(r, i));
        w.Key("taxed"), w.Value((ReceiptItem::Flags::Get(r, i) & ReceiptItem::kTaxed) != 0);
        w.Key("taxRate"), w.Value(ReceiptItem::TaxRate::Get(r, i));
        w.Key("description"), NameValue(w, ReceiptItem::Description::Get(r, i));
        w.Key("chargeTo"), ChoiceValue(w, ReceiptItem::ChargeTo::Get(r, i));
        w.Key("ownedBy"), ChoiceValue(w, ReceiptItem::OwnedBy::Get(r, i));
        w.EndObject();
      }
      w.EndArray();
      w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    out << "\n";
  }

  // Writes a row for each item and repeats the receipt's own columns in it. A receipt of 30.00
  // with three items shows that total three times, so adding up the Total column counts it more
  // than once. A receipt without items would give no row.
  void Csv(std::ostream& out) {
    out << "Date,Paid To,Paid By,Total,Item,Amount,Taxed,Tax Rate,Description,Charge To,"
           "Owned By\n";
    for (const ObjRef r : LedgerReceipts(s_)) {
      for (uint32_t i = 0; i < ElementCount(r, ReceiptItem::kSize); ++i) {
        const uint8_t flags = ReceiptItem::Flags::Get(r, i);
        // The order must follow the heading line above, column by column. Items are numbered from
        // 1 within their receipt, unlike receipts, whose row numbers start at 0.
        const std::string fields[] = {
            FormatDate(Receipt::Date::Get(r)),
            NameOf(Receipt::PaidTo::Get(r)),
            NameOf(Receipt::PaidBy::Get(r)),
            FormatAmount(Receipt::Total::Get(r)),
            std::to_string(i + 1),
            FormatAmount(ReceiptItem::Amount::Get(r, i)),
            (flags & ReceiptItem::kTaxed) ? "yes" : "no",
            FormatPercent(ReceiptItem::TaxRate::Get(r, i)),
            NameOf(ReceiptItem::Description::Get(r, i)),
            Utf16ToUtf8(ChoiceText(ReceiptItem::ChargeTo::Get(r, i))),
            Utf16ToUtf8(ChoiceText(ReceiptItem::OwnedBy::Get(r, i))),
        };
        bool first = true;
        for (const std::string& f : fields) {
          if (!first) out << ',';
          first = false;
          CsvField(out, f);
        }
        out << "\n";
      }
    }
  }

 private:
  ObjRef Ref(Handle handle) const { return MakeRef(s_, handle); }

  // A category: a named choice of the list other than Split Equally, Custom... and the own choice
  // of a person of `persons` (the one of the same name).
  bool IsCategory(ObjRef c, ObjRef persons) const {
    // The two built-in choices are recognized by reference, not by name. The people's own choices
    // have no fixed handle to test and are found by name below, with the same comparison import
    // uses to detect a repeated name.
    if (c == Ref(doc_ref::kSplitEqually) || c == Ref(doc_ref::kCustomChoice)) return false;
    const std::u16string name = ReadText(c);
    for (uint32_t i = 0; i < ElementCount(persons, 4); ++i)
      if (CompareText(ReadText(RefList::Entry::Get(persons, i)), name) == 0) return false;
    return true;
  }

  // Null rather than an empty string for a date that is not set: import treats null like a missing
  // key, but would refuse text that is not a date.
  static void DateValue(JsonWriter& w, PackedDate date) {
    if (!date)
      w.Null();
    else
      w.Value(IsoDate(date));
  }
  static void NameValue(JsonWriter& w, ObjRef named) {
    if (!named)
      w.Null();
    else
      w.Value(NameOf(named));
  }
  // The range test also guards the cast, since converting a double that does not fit an int64_t is
  // undefined. 1250.0 is written as the integer 1250, while 1250.5 or a NaN goes to the double
  // overload.
  static void CentsValue(JsonWriter& w, double cents) {
    // A stored double comes from the file: only a whole number in the amount range is an integer.
    if (std::fabs(cents) <= kMaxAmountCents && cents == std::trunc(cents))
      w.Value(static_cast<int64_t>(cents));
    else
      w.Value(cents);
  }
  // Writes an object from person name to fraction. A choice without a share list gives an empty
  // object, not null, because import requires a category's "shares" to be an object.
  static void SharesValue(JsonWriter& w, ObjRef choice) {
    const ObjRef list = ChargeChoice::Shares::Get(choice);
    w.BeginObject();
    if (list) {
      for (uint32_t i = 0; i < ElementCount(list, ShareEntry::kSize); ++i) {
        w.Key(NameOf(ShareEntry::Person::Get(list, i)));
        w.Value(ShareEntry::Fraction::Get(list, i));
      }
    }
    w.EndObject();
  }
  // A Charge To or Owned By value: its name, or the shares of a nameless custom choice.
  static void ChoiceValue(JsonWriter& w, ObjRef choice) {
    // The null test comes first because the next branch reads the object. That branch also checks
    // the class, as only a ChargeChoice has shares to read. Import tells the two forms apart by
    // JSON type: a string is looked up as a name, an object becomes a custom choice.
    if (!choice) {
      w.Null();
    } else if (ReadText(choice).empty() && OClass(ObjResolve(choice)) == ChargeChoice::kClass) {
      SharesValue(w, choice);
    } else {
      w.Value(NameOf(choice));
    }
  }

  // Quotes a field only when it needs it, for instance an amount written with a decimal comma:
  // 12,50 becomes "12,50" and stays one column.
  static void CsvField(std::ostream& out, const std::string& f) {
    // Spaces at either end are quoted too, so that a reader which trims plain fields keeps them.
    // The empty test must precede front() and back(), which are undefined on an empty string.
    if (f.find_first_of(",\"\r\n") == std::string::npos &&
        (f.empty() || (f.front() != ' ' && f.back() != ' '))) {
      out << f;
      return;
    }
    out << '"';
    for (const char c : f) {
      // A quote inside the field is doubled, so that it does not end the field: 5" pipe is written
      // as "5"" pipe".
      if (c == '"') out << '"';
      out << c;
    }
    out << '"';
  }

  StoreId s_;
};

}  // namespace

void ExportLedgerJson(StoreId s, std::ostream& out) {
  Exporter(s).Json(out);
}

void ExportLedgerCsv(StoreId s, std::ostream& out) {
  Exporter(s).Csv(out);
}

// Picks the form by --csv; JSON is the default.
int ExportCommand(const ToolArgs& args) {
  ToolSession session;
  session.OpenForReading(args.files[0]);
  // The whole export is collected in memory first. If reading the document throws halfway, nothing
  // has reached standard output and a script is not left with half a ledger.
  std::ostringstream out;
  if (args.Has("--csv"))
    ExportLedgerCsv(session.store(), out);
  else
    ExportLedgerJson(session.store(), out);
  std::cout << out.str();
  return kExitOk;
}

}  // namespace dl
