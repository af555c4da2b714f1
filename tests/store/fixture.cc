/*
 * Moves fixture stores between memory, disk and the engine. A byte image is written to a temporary
 * folder and opened as a document store, and its objects are read back as plain vectors. An image
 * can also be turned into the other byte order, by converting each body and the table and then the
 * header words. Opening a store and reading its elements need an engine that is already
 * initialised.
 */
#include "tests/store/fixture.h"
#include "ledger/classes.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "store/convert.h"
#include "store/field_layout.h"
#include "store/handles.h"
#include "store/store.h"

namespace dl::test {

TempDir::TempDir() {
  std::string templ = TempFolder() + "/dltestXXXXXX";
  // mkdtemp fills in the X characters in place, so p points into templ until path_ takes a copy.
  char* p = mkdtemp(templ.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path_ = p;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

ObjRef OpenDocumentBytes(const TempDir& dir, const std::vector<uint8_t>& bytes,
                         const std::string& name) {
  const std::string path = dir.File(name);
  WriteBytes(path, bytes);
  std::unique_ptr<dl::File> file = OpenFile(path, OpenMode::kReadWrite);
  std::unique_ptr<dl::File> none;
  return StoreOpen(file, none, 0, ObjRef{});
}

std::vector<uint8_t> StoreImage::BuildOtherOrder(uint32_t table_bytes) {
  std::vector<uint8_t> out = Build(table_bytes);
  const std::vector<uint8_t> layouts = LedgerClasses().LayoutTableBody();
  auto convert = [&](uint32_t pos, uint32_t length) {
    ConvertContext c;
    c.record = out.data() + pos;
    c.length = length;
    c.layouts = layouts.data();
    c.layouts_len = static_cast<uint32_t>(layouts.size());
    c.swap_after = true;
    if (!ConvertObject(c)) throw std::runtime_error("fixture body does not convert");
  };
  for (const auto& [pos, length] : lengths_) convert(pos, length);
  // Read before the header is swapped below: afterwards a length of 0x340 would load as
  // 0x40030000.
  const uint32_t table = Load32(out.data() + fh::kTablePosition);
  const uint32_t length = Load32(out.data() + fh::kTableLength);
  convert(table, length);
  for (uint32_t off : {fh::kFormat, fh::kTablePosition, fh::kBase, fh::kTableLength, fh::kSavedId,
                       fh::kRevision, fh::kIdMark})
    Store32(out.data() + off, Swap32(Load32(out.data() + off)));
  return out;
}

std::vector<uint8_t> RefBytes(const std::vector<Word>& words) {
  std::vector<uint8_t> out(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) Store32(out.data() + 4 * i, words[i].value);
  return out;
}

std::vector<uint8_t> Elements(ObjRef r) {
  const uint8_t* obj = ObjResolve(r);
  // The entry's length leaves out the padding: a fixture body with one element is 25 bytes long in
  // a size of 28, and one byte comes back.
  const uint32_t length = ELength(EntryOf(r));
  return std::vector<uint8_t>(obj + OFixed(obj), obj + length);
}

}  // namespace dl::test
