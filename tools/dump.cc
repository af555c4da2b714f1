// divvyloom-tool dump FILE: the header and the current handle table of a store file as JSON.
// Reads the file only; anything that is not a sound store exits 2 with one line.
#include <iostream>
#include <memory>
#include <vector>

#include "platform/file.h"
#include "store/bytes.h"
#include "store/store_file.h"
#include "tools/commands.h"
#include "tools/json_writer.h"

namespace dl {

namespace {

int NotAStore(const std::string& path, const std::string& why) {
  std::cerr << "divvyloom-tool: " << path << " is not a store: " << why << "\n";
  return 2;
}

void WriteHeader(JsonWriter& w, const StoreHeader& h) {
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

}  // namespace

int DumpCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    std::cerr << "usage: divvyloom-tool dump FILE\n";
    return 64;
  }
  const std::string& path = args[0];
  try {
    std::unique_ptr<File> file = OpenFile(path, OpenMode::kReadOnly);
    if (file->Length() < fh::kSize) return NotAStore(path, "shorter than a store header");
    uint8_t raw[fh::kSize];
    file->Read(0, raw, sizeof raw);
    const StoreHeader h = DecodeHeader(raw);
    if (!HeaderValid(h, false)) return NotAStore(path, "unknown format or revision");
    FileContext ctx;
    ctx.store_file = file.get();
    ctx.base = h.base;
    std::vector<uint8_t> table;
    std::string fault;
    if (!ReadTableImage(ctx, h, &table, &fault)) return NotAStore(path, fault);

    JsonWriter w(std::cout);
    w.BeginObject();
    WriteHeader(w, h);
    w.Key("handles");
    w.BeginArray();
    for (uint32_t off = kRootHandle; off + kEntrySize <= table.size(); off += kEntrySize) {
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
    w.EndObject();
    std::cout << "\n";
    return 0;
  } catch (const FileError& e) {
    if (e.cause() == FileCause::kEndOfFile) return NotAStore(path, "truncated");
    std::cerr << "divvyloom-tool: " << e.what() << "\n";
    return 2;
  }
}

}  // namespace dl
