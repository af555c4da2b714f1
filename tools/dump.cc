// divvyloom-tool dump FILE: the header and the current handle table of a store file as JSON;
// --objects adds every body, with the names of the ledger records and their fields. Reads the file
// only; anything that is not a sound store is a damaged-file error.
#include <iostream>
#include <memory>
#include <vector>

#include "ledger/classes.h"
#include "platform/file.h"
#include "store/bytes.h"
#include "store/field_layout.h"
#include "store/store_file.h"
#include "store/text_ops.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/store_reader.h"

namespace dl {

namespace {

// Writes a "header" member into the object the caller has open, so it may only be called between
// that object's begin and end.
void WriteHeader(JsonWriter& w, const StoreHeader& h) {
  // The name is a fixed-size array that may be filled to its last byte with no terminator. Taking
  // its full size first and then cutting at the first NUL avoids reading beyond it, and drops the
  // padding after a shorter name.
  std::string name(h.name, sizeof h.name);
  name.resize(name.find('\0') == std::string::npos ? name.size() : name.find('\0'));
  w.Key("header");
  w.BeginObject();
  w.Key("name"), w.Value(name);
  w.Key("format"), w.Value(int64_t{h.format});
  w.Key("tablePosition"), w.Value(int64_t{h.table_position});
  w.Key("base"), w.Value(int64_t{h.base});
  w.Key("tableLength"), w.Value(int64_t{h.table_length});
  w.Key("savedId"), w.Value(int64_t{h.saved_id});
  w.Key("revision"), w.Value(int64_t{h.revision});
  w.Key("recordedId"), w.Value(int64_t{h.recorded_id});
  w.Key("otherByteOrder"), w.Value(h.other_order);
  w.Key("layout"), w.Value(int64_t{h.layout});
  w.EndObject();
}

// The names are indexed by field type number, so their order must follow the numbering of the
// kField constants, with one name for each number below kFieldTypeCount. Other numbers give "?"
// instead of an access outside the array.
const char* TypeName(int type) {
  static const char* names[] = {"none", "close", "byte", "u16",  "u32", "wide",
                                "f32",  "f64",   "code", "oref", "ref", "sid"};
  return type >= 0 && type < kFieldTypeCount ? names[type] : "?";
}

// `p` points at the field itself; `offset` is only printed and is not added again. A null `name`
// leaves the "name" member out.
void WriteField(JsonWriter& w, const uint8_t* p, int type, uint32_t offset, const char* name) {
  w.BeginObject();
  if (name) w.Key("name"), w.Value(std::string(name));
  w.Key("offset"), w.Value(int64_t{offset});
  w.Key("type"), w.Value(std::string(TypeName(type)));
  w.Key("value");
  switch (type) {
    case kFieldByte:
    case kFieldStoreId:
      w.Value(int64_t{p[0]});
      break;
    case kFieldU16:
      w.Value(int64_t{Load16(p)});
      break;
    case kFieldF32:
      w.Value(static_cast<double>(LoadF32(p)));
      break;
    case kFieldF64:
      w.Value(LoadF64(p));
      break;
    case kFieldWide:
      // A 64-bit value with its top bit set comes out negative, as the writer is given a signed
      // number.
      w.Value(static_cast<int64_t>(Load64(p)));
      break;
    // The remaining types are read as four bytes and printed as a plain number, so a reference
    // shows its stored value and is not followed.
    default:
      w.Value(int64_t{Load32(p)});
  }
  w.EndObject();
}

// `base` is the start of the part being decoded: the body for the fixed part, one element for the
// element part. Offsets count from there, so each element of an array reports the same offsets and
// field names.
void WriteFields(JsonWriter& w, const uint8_t* base, uint32_t cls, FieldPart part, uint32_t len) {
  const std::vector<uint8_t>& layouts = LedgerClasses().LayoutTableBody();
  std::vector<std::pair<int, uint32_t>> fields;
  // The walk only collects type and offset, because the fields are printed in the reverse of the
  // order it visits them.
  WalkFields(layouts.data(), static_cast<uint32_t>(layouts.size()), cls, part, len,
             [&](int type, uint32_t offset) { fields.emplace_back(type, offset); });
  w.BeginArray();
  for (auto it = fields.rbegin(); it != fields.rend(); ++it)
    WriteField(w, base + it->second, it->first, it->second,
               LedgerClasses().FieldNameAt(cls, part, it->second));
  w.EndArray();
}

// Classes whose two-byte elements are UTF-16 units, which can be shown as one string. The caller
// also checks the element size; any other class is printed element by element.
bool IsTextClass(uint32_t cls) {
  return cls == 0x200 || cls == 0x210 || cls == 0x290 || cls == 0x320 || cls == 0x350;
}

// Every body of the current table decoded by its class's field layout.
void WriteObjects(JsonWriter& w, const StoreReader& reader) {
  const std::vector<uint8_t>& t = reader.table();
  w.Key("objects");
  w.BeginArray();
  // A handle's value is its byte offset in the table, so `h` serves as both. The root entry is
  // skipped here although the "handles" list shows it, and an incomplete entry at the table's end
  // is not read.
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= t.size(); h += kEntrySize) {
    const uint8_t* e = t.data() + h;
    // Free entries and those with a zero position have no body to decode. They still appear in the
    // "handles" list.
    if ((e[ent::kState] & kStateFree) || Load32(e + ent::kWhere) == 0) continue;
    std::vector<uint8_t> body;
    std::string why;
    w.BeginObject();
    w.Key("handle"), w.Value(int64_t{h});
    // An unreadable body is reported inside its own object and the dump goes on with the next
    // handle. The object must be closed before continuing, or the JSON would be unbalanced.
    if (!reader.ReadBody(t, h, &body, &why)) {
      w.Key("error"), w.Value(why);
      w.EndObject();
      continue;
    }
    const uint32_t cls = Load32(body.data() + hdr::kClass);
    const uint16_t fixed = Load16(body.data() + hdr::kFixed);
    const uint16_t element = Load16(body.data() + hdr::kElement);
    w.Key("class"), w.Value(int64_t{cls});
    if (const char* record = LedgerClasses().RecordName(cls))
      w.Key("record"), w.Value(std::string(record));
    w.Key("length"), w.Value(static_cast<int64_t>(body.size()));
    w.Key("fixed"), w.Value(int64_t{fixed});
    w.Key("element"), w.Value(int64_t{element});
    w.Key("fields");
    WriteFields(w, body.data(), cls, FieldPart::kFixed, fixed);
    // An element size of zero means there is no repeating part, and it would also keep the loop
    // over elements from advancing.
    if (element != 0) {
      if (IsTextClass(cls) && element == 2) {
        std::u16string text;
        // Only whole units are read: with a fixed part of 12 and a body of 17 bytes, the units at
        // 12 and 14 are taken and the odd byte at 16 is left.
        for (uint32_t at = fixed; at + 2 <= body.size(); at += 2)
          text.push_back(Load16(body.data() + at));
        w.Key("text"), w.Value(Utf16ToUtf8(text));
      } else {
        w.Key("elements");
        w.BeginArray();
        for (uint32_t at = fixed; at + element <= body.size(); at += element)
          WriteFields(w, body.data() + at, cls, FieldPart::kElement, element);
        w.EndArray();
      }
    }
    w.EndObject();
  }
  w.EndArray();
}

}  // namespace

int DumpCommand(const ToolArgs& args) {
  StoreReader reader;
  std::string why;
  // Opening comes before the first write, so a file that is not a store leaves standard output
  // empty.
  if (!reader.Open(args.files[0], &why))
    throw Error(ErrorKind::kDamaged, args.files[0] + " is not a store: " + why);
  const std::vector<uint8_t>& table = reader.table();
  JsonWriter w(std::cout);
  w.BeginObject();
  WriteHeader(w, reader.header());
  w.Key("handles");
  w.BeginArray();
  for (uint32_t off = kRootHandle.value(); off + kEntrySize <= table.size(); off += kEntrySize) {
    const uint8_t* e = table.data() + off;
    w.BeginObject();
    w.Key("handle"), w.Value(int64_t{off});
    w.Key("where"), w.Value(int64_t{Load32(e + ent::kWhere)});
    w.Key("length"), w.Value(int64_t{Load32(e + ent::kLength)});
    w.Key("next"), w.Value(int64_t{Load32(e + ent::kNext)});
    w.Key("home"), w.Value(int64_t{e[ent::kHome]});
    w.Key("state"), w.Value(int64_t{e[ent::kState]});
    w.EndObject();
  }
  w.EndArray();
  // Must come before the outer object is closed, since it adds a further member to it.
  if (args.Has("--objects")) WriteObjects(w, reader);
  w.EndObject();
  std::cout << "\n";
  return 0;
}

}  // namespace dl
