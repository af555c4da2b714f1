// Tip of the Day's walk through the tips text (preferences object 0x500): records of a uint16
// byte count n and n bytes of UTF-16 text, from object offset 24 (the fixed size) to the end.
// Preferences.nextTip holds the object offset of the record shown next.
//
// The offset comes from the per-user preferences file and the tips from the program's template,
// which a newer version may change, so an offset is used only when it is the start of a whole
// record of this tips text; any other value starts over at the first record.
#ifndef DIVVYLOOM_LEDGER_TIPS_H_
#define DIVVYLOOM_LEDGER_TIPS_H_

#include <string>

#include "store/format.h"

namespace dl {

// The tip at Preferences.nextTip of `prefs` (restarting at the first record when that offset is
// not a record of `tips`), and nextTip advanced to the record after it, wrapping to the first.
// A tips text without records gives "" and leaves nextTip at the first record's place.
std::u16string TakeNextTip(ObjRef prefs, ObjRef tips);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_TIPS_H_
