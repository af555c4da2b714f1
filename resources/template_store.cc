/*
 * Exposes the store image linked into the executable as bytes or as a File, and opens store 0 with
 * it beneath the caller's preferences.
 */
#include "resources/template_store.h"

#include "platform/memory_file.h"
#include "store/store.h"

namespace dl {

// Defined by the source dl_gen_template writes.
extern const uint8_t kTemplateImageData[];
// The array's type is incomplete here, so sizeof cannot supply its length.
extern const size_t kTemplateImageSize;

std::span<const uint8_t> TemplateImage() {
  return {kTemplateImageData, kTemplateImageSize};
}

std::unique_ptr<File> OpenTemplateFile() {
  return std::make_unique<MemoryFile>(TemplateImage(), "<preferences template>");
}

ObjRef OpenStoreZero(std::unique_ptr<File> preferences) {
  std::unique_ptr<File> templ = OpenTemplateFile();
  return StoreOpen(preferences, templ, 0, MakeRef(kPreferencesStore, kRootHandle));
}

}  // namespace dl
