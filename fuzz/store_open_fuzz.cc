// Arbitrary bytes as a document file: opening it, resolving every handle and the tool's check end
// in a result or in a store or file error, never in a crash, a hang, a leak or another exception.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "platform/file.h"
#include "store/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  {
    dl::fuzz::InputScope scope;
    try {
      const dl::ObjRef root = dl::fuzz::OpenDocument(bytes);
      if (root) dl::fuzz::ResolveEveryHandle(dl::StoreIdOf(root));
    } catch (const dl::StoreError&) {
    } catch (const dl::FileError&) {
    } catch (const dl::OutOfMemory&) {
    }
  }
  dl::fuzz::CheckBytes(bytes);
  return 0;
}
