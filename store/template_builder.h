// The engine half of the preferences template that the program carries: a complete store file
// image (store 0, recorded id 0) holding the ClassSizeTable, the 39 class objects built from this
// program's method table, the empty prototypes, the empty undo-log image, the FieldLayoutTable and
// the character table, with its only handle table version last in the image and the header's base
// equal to the image's length. Every other predefined handle up to 0x550 is an empty handle, kept
// for the objects the application adds. The same program always builds the same bytes.
#ifndef DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_
#define DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_

#include <cstdint>
#include <vector>

namespace dl {

inline constexpr char kPreferencesTemplateName[] = "Divvyloom Preferences 2";

// Store-0 handles of the template's engine objects (besides the ClassSizeTable, the class objects
// and the FieldLayoutTable, whose handles their own headers give).
inline constexpr uint32_t kEmptyByteArrayHandle = 0x430;
inline constexpr uint32_t kEmptyTextHandle = 0x460;
inline constexpr uint32_t kEmptyUndoLogHandle = 0x490;
inline constexpr uint32_t kCharTableHandle = 0x520;
inline constexpr uint32_t kCharTableClass = 0x3B0;
// The store id the template's empty undo-log image is made out for.
inline constexpr uint8_t kEmptyUndoLogId = 3;

// The complete template image in file form, in this machine's byte order.
std::vector<uint8_t> BuildTemplateImage();

}  // namespace dl

#endif  // DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_
