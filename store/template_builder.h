// Store file images built by the program itself: the preferences template that the program
// carries and the template document it holds. An image is a header, the bodies laid out one after
// another in the order given, and its only handle table version last; every handle of the table
// that is given no body is an empty handle. The same input always builds the same bytes.
//
// The preferences template (store 0, recorded id 0, base equal to its own length) holds the
// engine's objects: the ClassSizeTable, the 39 class objects built from the program's class table
// (classes with equal slot vectors sharing one body), the empty prototypes, the empty
// undo-log image, the FieldLayoutTable and the character table; the application adds its own
// objects at the predefined handles the engine leaves empty (up to 0x550).
#ifndef DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_
#define DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/format.h"

namespace dl {

class ClassTable;

inline constexpr char kPreferencesTemplateName[] = "Divvyloom Preferences 2";

// Store-0 handles of the template's engine objects (besides the ClassSizeTable, the class objects
// and the FieldLayoutTable, whose handles their own headers give).
inline constexpr Handle kEmptyByteArrayHandle{0x430};
inline constexpr Handle kEmptyTextHandle{0x460};
inline constexpr Handle kEmptyUndoLogHandle{0x490};
inline constexpr Handle kCharTableHandle{0x520};
// The store id the template's empty undo-log image is made out for.
inline constexpr StoreId kEmptyUndoLogId{3};

// One object of an image: its handle, its bytes in memory form (the header's class, fixed and
// element set; size, pad, flags, stamp, self and link are the writer's) and its entry's state.
struct ImageObject {
  Handle handle;
  std::vector<uint8_t> bytes;
  uint8_t state = 0;
};

// The header and table control fields of an image.
struct ImageFormat {
  std::string name;
  uint8_t recorded_id = 0;
  uint32_t table_length = 0;    // handles 0x180 up to this length
  bool base_is_length = false;  // a template image: its base is its own length, else 0
  uint8_t saved_once = 0;
  uint8_t store_state = 0;
  std::u16string save_time;  // the table's texts; the counts are written in bytes
  std::u16string file_name;
};

// A standalone store image of `objects`, all bodies of their own, in the order given.
std::vector<uint8_t> BuildStoreImage(const ImageFormat& format,
                                     const std::vector<ImageObject>& objects);

// The complete preferences template of the program whose classes are `classes`, in file form, in
// this machine's byte order: the engine's objects followed by `application` (handles the engine
// leaves empty; a handle given twice throws std::logic_error).
std::vector<uint8_t> BuildTemplateImage(const ClassTable& classes,
                                        const std::vector<ImageObject>& application = {});

}  // namespace dl

#endif  // DIVVYLOOM_STORE_TEMPLATE_BUILDER_H_
