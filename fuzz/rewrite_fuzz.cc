// Rewriting damaged documents. The first byte picks the generations to keep (or an upgrade), the
// rest is the file. A rewrite either fails with a store or file error and leaves the file exactly
// as it was, or produces a store that opens and whose every handle resolves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/file.h"
#include "store/engine.h"
#include "store/handles.h"
#include "store/rewrite.h"
#include "store/store.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::unique_ptr<dl::File> f = dl::OpenFile(path, dl::OpenMode::kReadOnly);
  std::vector<uint8_t> bytes(f->Length());
  if (!bytes.empty()) f->Read(0, bytes.data(), bytes.size());
  f->Close(true);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  if (size == 0) return 0;
  const int choice = data[0] % 4;
  const int generations = choice == 3 ? kRewriteUpgrade : choice;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  const std::string path = fuzz::ScratchFolder() + "/rewrite.DL";
  fuzz::WriteScratch(path, bytes);
  bool rewritten = false;
  {
    fuzz::InputScope scope;
    try {
      std::unique_ptr<File> out =
          StoreRewrite(OpenFile(path, OpenMode::kReadWrite), nullptr, 0, generations);
      out->Close(false);
      rewritten = true;
    } catch (const StoreError&) {
    } catch (const FileError&) {
    } catch (const OutOfMemory&) {
    }
  }
  const std::vector<uint8_t> after = ReadAll(path);
  if (!rewritten) {
    if (after != std::vector<uint8_t>(bytes.begin(), bytes.end())) std::abort();
    return 0;
  }
  fuzz::InputScope scope;
  const ObjRef root = fuzz::OpenDocument(after);
  if (!root) std::abort();  // a rewrite never produces a file that does not open
  const StoreId s = StoreIdOf(root);
  int in_use = 0;
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(s);
       h += kEntrySize) {
    const uint8_t* e = EntryOf(MakeRef(s, Handle{h}));
    if (!(EState(e) & kStateFree) && EWhere(e) != 0) ++in_use;
  }
  if (fuzz::ResolveEveryHandle(s) != in_use) std::abort();  // every body of it resolves
  return 0;
}
