// The preferences template the program carries: the store image generated at build time (see
// store/template_builder.h) and compiled into the executable, exposed as a read-only File, and the
// opening of the preferences store layered on it.
#ifndef DIVVYLOOM_RESOURCES_TEMPLATE_STORE_H_
#define DIVVYLOOM_RESOURCES_TEMPLATE_STORE_H_

#include <cstdint>
#include <memory>
#include <span>

#include "platform/file.h"
#include "store/format.h"

namespace dl {

// The embedded image; it lives as long as the program.
std::span<const uint8_t> TemplateImage();

// A read-only File over the embedded image; the image starts at offset 0.
std::unique_ptr<File> OpenTemplateFile();

// Opens the preferences store (store 0) layered on the embedded image, as the program does at
// start-up. A file shorter than a header, or not a preferences store, is made a new layered file
// of 128 bytes. Returns the root reference (0x180), or 0 when the store cannot be opened. The
// engine must be running; the store owns the file from then on.
ObjRef OpenStoreZero(std::unique_ptr<File> preferences);

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_TEMPLATE_STORE_H_
