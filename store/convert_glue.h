// Conversion of bodies between file form and memory form for one store: byte order and the store
// id recorded in the file versus the id the store was opened under.
#ifndef DIVVYLOOM_STORE_CONVERT_GLUE_H_
#define DIVVYLOOM_STORE_CONVERT_GLUE_H_

#include <cstdint>

#include "store/format.h"

namespace dl {

// True when bodies of store s need conversion on the way in or out.
bool StoreNeedsConversion(StoreId s);
// Converts a body just read from store s's file into memory form, in place.
void ConvertBodyFromFile(StoreId s, uint8_t* obj, uint32_t length);
// Converts a copy of a body into the file form of store s, in place.
void ConvertBodyToFile(StoreId s, uint8_t* obj, uint32_t length);

}  // namespace dl

#endif  // DIVVYLOOM_STORE_CONVERT_GLUE_H_
