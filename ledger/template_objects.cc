/*
 * Builds the starting objects of the program in memory: the image of an empty document, and the
 * set of preferences, prototypes and tips that carries this image as a byte array. Record puts
 * together one object at a time, with sizes taken from the class table, and its At pairs the bytes
 * with a handle and a state. DocumentObjects collects the document's objects,
 * BuildTemplateDocument turns them into an image, and LedgerTemplateObjects embeds that image.
 * References within the document are made by D, so they carry the id that the image is also
 * recorded under.
 */
#include "ledger/template_objects.h"

#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "ledger/classes.h"
#include "ledger/records.h"
#include "store/bytes.h"
#include "store/format.h"

namespace dl {

namespace {

// A record in memory form being put together: its class's header fields, a zeroed fixed part,
// then the elements as they are appended.
class Record {
 public:
  // An unknown class is a mistake in the program, hence the logic_error. The buffer starts exactly
  // as long as the fixed part, so the first appended element lands right behind it, whichever
  // fields are set before or after.
  explicit Record(uint32_t cls) {
    if (!LedgerClasses().Find(cls)) throw std::logic_error("template record of no class");
    fixed_ = LedgerClasses().Fixed(cls);
    bytes_.assign(fixed_, 0);
    Store32(bytes_.data() + hdr::kClass, cls);
    Store16(bytes_.data() + hdr::kFixed, fixed_);
    Store16(bytes_.data() + hdr::kElement, LedgerClasses().Element(cls));
  }

  // The setters write into the fixed part only and return the record, so that calls chain. Each
  // goes through Field with its own width, which stops a value from running over into the
  // elements.
  Record& U8(uint32_t offset, uint8_t v) {
    Store8(Field(offset, 1), v);
    return *this;
  }
  Record& U16(uint32_t offset, uint16_t v) {
    Store16(Field(offset, 2), v);
    return *this;
  }
  Record& U32(uint32_t offset, uint32_t v) {
    Store32(Field(offset, 4), v);
    return *this;
  }
  // A reference is stored as its raw 32-bit value, so its field takes four bytes.
  Record& Ref(uint32_t offset, ObjRef r) { return U32(offset, r.value()); }
  Record& F32(uint32_t offset, float v) {
    StoreF32(Field(offset, 4), v);
    return *this;
  }
  Record& F64(uint32_t offset, double v) {
    StoreF64(Field(offset, 8), v);
    return *this;
  }

  // Elements.
  Record& Units(std::initializer_list<uint16_t> units) {
    // Appends in call order: elements have no index here, so the order of the calls is the order
    // in the object.
    for (uint16_t u : units) Append16(u);
    return *this;
  }
  // One 16-bit unit per character, with neither a length nor a terminator; a reader has to take
  // the length from the object's size. Empty text leaves just the fixed part.
  Record& Text(std::u16string_view text) {
    for (char16_t c : text) Append16(c);
    return *this;
  }
  Record& Refs(std::initializer_list<ObjRef> refs) {
    for (ObjRef r : refs) Append32(r.value());
    return *this;
  }
  // Taken as they are, without a check that they make whole elements; the caller passes complete
  // ones, as FirstItem does.
  Record& Bytes(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }

  // Copies the bytes, so the result does not depend on the record, which may be a temporary. The
  // state stays 0 unless the caller passes another.
  ImageObject At(Handle handle, uint8_t state = 0) const { return {handle, bytes_, state}; }

 private:
  // Guards both ends: offsets below hdr::kBytes belong to the header the constructor filled, and
  // the last byte must lie within the fixed part. With a fixed part of 48, a four-byte field fits
  // at 44 but throws at 45.
  uint8_t* Field(uint32_t offset, uint32_t width) {
    if (offset < hdr::kBytes || offset + width > fixed_)
      throw std::logic_error("template field outside the fixed part");
    return bytes_.data() + offset;
  }
  void Append16(uint16_t v) {
    // The buffer grows first and data() is asked afterwards, because resize may move the bytes.
    bytes_.resize(bytes_.size() + 2);
    Store16(bytes_.data() + bytes_.size() - 2, v);
  }
  void Append32(uint32_t v) {
    bytes_.resize(bytes_.size() + 4);
    Store32(bytes_.data() + bytes_.size() - 4, v);
  }

  uint16_t fixed_;
  std::vector<uint8_t> bytes_;
};

// A reference to an object of the template document.
constexpr ObjRef D(Handle handle) {
  // Good only for objects inside the template document: the store id is part of the reference, so
  // the objects of LedgerTemplateObjects do not use it.
  return MakeRef(kDocumentTemplateId, handle);
}

Record PlainText(std::u16string_view text) {
  // Text returns a reference to the temporary record; the move takes over its buffer before the
  // temporary ends, where a plain return would copy it.
  return std::move(Record(kClassText).Text(text));
}

Record Choice(std::u16string_view name) {
  // Only the name is set; the fixed fields of the choice stay zero.
  return std::move(Record(ChargeChoice::kClass).Text(name));
}

Record Widths(std::initializer_list<uint16_t> widths) {
  // One 16-bit width per column, left to right. The number of widths has to match the columns of
  // the table that uses the record: the summary has five.
  return std::move(Record(ColumnWidths::kClass).Units(widths));
}

// The new-receipt template's only item: nothing yet, charged to Split Equally, owned by nobody.
std::vector<uint8_t> FirstItem() {
  // The offsets here count from the start of the item, not of the receipt, so the item is built as
  // plain bytes and appended whole to the receipt record. Fields not set below stay zero.
  std::vector<uint8_t> item(ReceiptItem::kSize, 0);
  StoreRef(item.data() + ReceiptItem::ChargeTo::kOffset, D(doc_ref::kSplitEqually));
  StoreRef(item.data() + ReceiptItem::OwnedBy::kOffset, D(doc_ref::kNobody));
  return item;
}

Record EmptyBalances() {
  // LinesEnd counts from the start of the object, so with no lines it equals the size of the fixed
  // part and not 0.
  return std::move(
      Record(BalanceSheet::kClass).U32(BalanceSheet::LinesEnd::kOffset, BalanceSheet::kFixed));
}

Record MainWindow() {
  Record r(WindowRecord::kMainClass);
  const uint16_t rect[] = {0, 0, 551, 446};
  // Four 16-bit values side by side, hence the step of 2 bytes: the third, 551, lands at the Rect
  // offset plus 4.
  for (uint32_t i = 0; i < 4; ++i) r.U16(WindowRecord::Rect::kOffset + 2 * i, rect[i]);
  r.U16(WindowRecord::Position::kOffset, 0xFFFF).U16(WindowRecord::Position::kOffset + 2, 0xFFFF);
  // Words the window record carries unchanged.
  r.U16(36, 8).U16(38, 128).U16(40, 8).U8(42, 2).U8(43, 6);
  // The window points at the same two width records that DocumentObjects puts under these handles;
  // without them the references would lead nowhere.
  r.Ref(WindowRecord::ItemWidths::kOffset, D(doc_ref::kItemWidths));
  r.Ref(WindowRecord::SummaryWidths::kOffset, D(doc_ref::kSummaryWidths));
  r.U16(WindowRecord::PaneHeight::kOffset, 87);
  return r;
}

Record PageSetup() {
  Record r(DocumentMain::kClass);
  // The same rectangle twice, as eight floats at steps of 4 bytes. The margins follow in the same
  // way, and the last of them is larger than the other three.
  const float area[] = {0, 0, 612.0f, 792.0f, 0, 0, 612.0f, 792.0f};
  for (uint32_t i = 0; i < 8; ++i) r.F32(DocumentMain::PageArea::kOffset + 4 * i, area[i]);
  const float margins[] = {72.0f, 72.0f, 72.0f, 82.0f};
  for (uint32_t i = 0; i < 4; ++i) r.F32(DocumentMain::Margins::kOffset + 4 * i, margins[i]);
  return r;
}

// The objects windows show carry the live-registration state.
std::vector<ImageObject> DocumentObjects() {
  constexpr uint8_t kLive = kStateLive;
  const std::vector<uint8_t>& class_sizes = LedgerClasses().SizeTableBody();
  // References are made from fixed handles, so an entry may point to one further down, as the
  // charge choices do to Split Equally. Each handle used in D needs its own entry here. The class
  // size table goes in as a ready body and not through Record, so no header is written for it.
  return {
      {doc_ref::kClassSizes, class_sizes},
      Record(RefList::kClass)
          .Refs({D(doc_ref::kCustomChoice), D(doc_ref::kSplitEqually)})
          .At(doc_ref::kChargeChoices, kLive),
      PlainText(u"COMPACTED RECEIPTS").At(doc_ref::kCompactedText),
      Choice(u"Custom...").At(doc_ref::kCustomChoice),
      PlainText(u"Custom").At(doc_ref::kCustomText),
      Record(Receipt::kClass).Bytes(FirstItem()).At(doc_ref::kNewReceipt, kLive),
      Record(PlainRefList::kClass).At(doc_ref::kInactiveChoices),
      Record(PlainRefList::kClass).At(doc_ref::kInactivePersons),
      Widths({98, 75, 59, 150, 98}).At(doc_ref::kItemWidths, kLive),
      PageSetup().At(doc_ref::kMain, kLive),
      Record(EditContext::kClass)
          .Ref(EditContext::ItemSelection::kOffset, D(doc_ref::kItemSelection))
          .U8(EditContext::FocusField::kOffset, EditContext::kFocusDate)
          .U8(EditContext::FocusWindow::kOffset, EditContext::kFocusFormField)
          .At(doc_ref::kEditContext, kLive),
      Record(ReceiptList::kClass).At(doc_ref::kReceipts, kLive),
      PlainText(u"").At(doc_ref::kEmptyText),
      Record(SelectionBytes::kClass).At(doc_ref::kItemSelection, kLive),
      PlainText(u"Itemized").At(doc_ref::kItemizedText),
      MainWindow().At(doc_ref::kMainWindow, kLive),
      PlainText(u"nobody").At(doc_ref::kNobody),
      Record(RefList::kClass)
          .Refs({D(doc_ref::kCustomChoice), D(doc_ref::kNobody), D(doc_ref::kSplitEqually)})
          .At(doc_ref::kOwnedByChoices, kLive),
      Record(RefList::kClass).At(doc_ref::kPersons, kLive),
      Record(PaidToList::kClass).At(doc_ref::kPaidToNames, kLive),
      PlainText(u"PAY UP!").At(doc_ref::kPayUpText),
      Choice(u"Split Equally").At(doc_ref::kSplitEqually),
      Widths({70, 170, 75, 98, 98}).At(doc_ref::kSummaryWidths, kLive),
      EmptyBalances().At(doc_ref::kDisplayBalances, kLive),
      EmptyBalances().At(doc_ref::kWorkingBalances),
      Record(BalancePair::kClass)
          .Ref(BalancePair::Display::kOffset, D(doc_ref::kDisplayBalances))
          .Ref(BalancePair::Working::kOffset, D(doc_ref::kWorkingBalances))
          .At(doc_ref::kBalances),
      Widths({150, 75, 98, 70}).At(doc_ref::kWhoOwnsWidths, kLive),
  };
}

Record Tips() {
  Record r(TipsText::kClass);
  for (const std::u16string& tip : TipTexts()) {
    // The length is stored in bytes in 16 bits: 0x7FFF characters give 0xFFFE, which still fits,
    // while 0x8000 would give 0x10000 and wrap to 0.
    if (tip.size() > 0x7FFF) throw std::logic_error("tip too long");
    // Each tip is its byte length followed by its text, the length not counting itself: a tip of
    // 80 characters stores 160 and takes 162 bytes. A reader can step from tip to tip this way.
    r.Units({static_cast<uint16_t>(2 * tip.size())}).Text(tip);
  }
  return r;
}

}  // namespace

const std::vector<std::u16string>& TipTexts() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid. Tips() writes the texts in this order, so a tip that changes its length shifts the
  // position of each one after it.
  static const std::vector<std::u16string> tips = {
      u"Press Tab to move to the next field of the receipt form, and Shift+Tab to go back.",
      u"In the Date field the arrow keys step through the day, the month and the year, so a date "
      u"close to today takes only a few key presses.",
      u"A receipt whose date you leave empty takes the date of the last receipt in the list, or "
      u"today's date when the list is empty.",
      u"Paid To remembers every store name you enter. Type its first letters and Divvyloom "
      u"completes the name.",
      u"The store names Divvyloom remembers are listed in the Settings dialog, where you can "
      u"correct or remove them.",
      u"Split Equally divides an item among everyone who lives in the household on the date of "
      u"the receipt.",
      u"Give a person the dates of moving in and moving out in Settings, and Split Equally "
      u"charges them only for the time they live in the household.",
      u"Choose Custom... under Charge To to divide a single item in shares of your own.",
      u"In the Custom dialog a share can be typed as an amount or as a percentage, whichever is "
      u"at hand.",
      u"A category divides costs by fixed percentages, for example the rent by room size. Set it "
      u"up once in Settings and choose it under Charge To.",
      u"Uncheck a person or a category in Settings to take it off the lists without losing the "
      u"receipts that mention it.",
      u"Split a receipt into items when the things on it are shared in different ways.",
      u"The receipt list shows Itemized under Charge To when the items of a receipt are charged "
      u"in more than one way.",
      u"Tick Tax for an item and Divvyloom charges its amount with the tax added.",
      u"A new item takes its tax rate from the default in Settings, so you set the rate only "
      u"once.",
      u"Owned By tells who keeps something bought together, like a sofa or a kettle. Leave it at "
      u"nobody for things that get used up.",
      u"Who Owns What lists every item that belongs to someone. It helps when a person moves out "
      u"and the shared things are divided.",
      u"The balance box shows who owes money and who is owed. It changes with every figure you "
      u"type.",
      u"When someone pays back what they owe, choose that line in the balance box and click Pay "
      u"Up: Divvyloom records the payment as a receipt.",
      u"A Pay Up receipt is a receipt like any other. Delete it if the money did not change hands "
      u"after all.",
      u"Compact folds old receipts into one, keeping every balance exactly as it was. Use it when "
      u"the receipt list grows long.",
      u"Receipts with items that someone owns are never compacted, so Who Owns What stays "
      u"complete.",
      u"Click a column heading of the receipt list to sort the receipts by that column.",
      u"Drag the border between two column headings to widen a column. The document remembers "
      u"the widths.",
      u"Find looks for a word in the receipts: in the store names, the descriptions and the "
      u"names of the people.",
      u"Undo takes back your last change, even typing in a field, and Redo brings it back.",
      u"Undo still works after you save: the previous version stays in the file until the "
      u"document is closed.",
      u"Click Next when a receipt is done to start the next one at once.",
      u"Values shown in blue were filled in by Divvyloom. Keep them, or type over them.",
      u"Amounts can be typed with or without the currency symbol.",
      u"Each document holds one household. Keep a document per household, or start a new one "
      u"each year.",
      u"Save As puts the document under a new name and leaves the old file as it was.",
      u"A document keeps its own window layout, column widths and page setup, and brings them "
      u"back when it is opened.",
      u"A new document starts with a short setup that asks for the people of the household. You "
      u"can add more people later in Settings.",
      u"A person added later starts with a balance of zero and is charged only for the receipts "
      u"that include them.",
      u"Paid By is the person who paid at the till. Make whoever pays most often the default in "
      u"Settings.",
      u"Every new item starts with the default Charge To from Settings.",
      u"To delete a receipt, select it in the receipt list and press the Delete key.",
      u"Print puts the receipts and the balances on paper; Print Preview shows the pages first.",
      u"Page Setup chooses the paper and the margins, and the document remembers them.",
      u"When the items of a receipt add up to less than its total, the rest becomes one more "
      u"item, so nothing goes uncharged.",
      u"A receipt with a negative total records money coming back, such as a returned purchase.",
      u"Paying the same bill every month? Type the store name under Paid To, and Divvyloom fills "
      u"in the rest the way you entered it the last time.",
      u"The balance box pairs the people who owe with the people who are owed, so a few payments "
      u"settle everything.",
      u"Everything you type is kept in the document as you type it. Save to make it final.",
      u"Closing a document you never saved asks whether to keep it, so nothing is lost by "
      u"accident.",
      u"Settings is the place for the people, the categories, the default tax rate and the "
      u"remembered store names.",
      u"Tips like this one appear when Divvyloom starts. Clear Show tips at startup to turn them "
      u"off.",
      u"Help describes every part of the window and every dialog. It opens from the Help menu.",
  };
  return tips;
}

std::vector<uint8_t> BuildTemplateDocument() {
  ImageFormat format;
  format.name = kDocumentTemplateName;
  // Must be the id that D puts into the references, or the objects would point into another store.
  // The field holds one byte, so the id has to fit in 8 bits.
  format.recorded_id = static_cast<uint8_t>(kDocumentTemplateId.value());
  format.table_length = kDocumentTableMin;
  format.save_time = u"Never Saved";
  format.file_name = u"Empty Document";
  return BuildStoreImage(format, DocumentObjects());
}

std::vector<ImageObject> LedgerTemplateObjects() {
  // The records without setters are prototypes and empty objects: just a header and a zeroed fixed
  // part. NextTip starts at the first record of the tips object built below, so the two have to
  // agree on its layout. The document image is built anew on each call and stored as the elements
  // of a byte array, a whole store within one object. The bare class numbers must be in the class
  // table too, or Record throws.
  return {
      Record(Preferences::kClass)
          .U32(Preferences::NextTip::kOffset, TipsText::kFirstRecord)
          .U8(Preferences::TipsAtStartup::kOffset, 1)
          .F64(Preferences::QuickStartBase::kOffset, 10716.75)
          .F64(Preferences::QuickStartShared::kOffset, 9396.5)
          .U8(Preferences::QuickStartPending::kOffset, 1)
          .At(pref_ref::kPreferences),
      Record(0x1E0).At(pref_ref::kLiveObjectMap),
      Record(0x300).At(pref_ref::kListPrototype),
      Record(FindSettings::kClass)
          .U16(FindSettings::Left::kOffset, 0xFFFF)
          .U16(FindSettings::Top::kOffset, 0xFFFF)
          .At(pref_ref::kFindSettings),
      Record(kClassByteArray).Bytes(BuildTemplateDocument()).At(pref_ref::kTemplateDocument),
      PlainText(u"").At(pref_ref::kLastDocument),
      Record(ChargeChoice::kClass).At(pref_ref::kChoicePrototype),
      Record(ShareList::kClass).At(pref_ref::kShareListPrototype),
      Record(Person::kClass).At(pref_ref::kPersonPrototype),
      Tips().At(pref_ref::kTips),
  };
}

}  // namespace dl
