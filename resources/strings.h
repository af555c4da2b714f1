// The program's string table: every message and label text by its numeric id, as UTF-8. The ids
// are those the documents and the rest of the program use (an entry error's message is string
// 32908 + code), so they never change once given out.
#ifndef DIVVYLOOM_RESOURCES_STRINGS_H_
#define DIVVYLOOM_RESOURCES_STRINGS_H_

#include <cstdint>

namespace dl {

// The text of string `id`, or nullptr when the table has no such string. The text lives as long
// as the program.
const char* LoadString(uint32_t id);

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_STRINGS_H_
