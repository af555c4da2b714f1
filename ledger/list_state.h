// The stored state of a list window: its row selection and its column widths. A selection is a
// byte array (class 0x340, or EditContext's elements) with bit 0 of byte i set when row i is
// selected; a document may hold fewer or more bytes than the list has rows, so a missing byte
// reads as not selected, and every write first makes the array exactly one byte per row. Widths
// are the uint16 elements of a ColumnWidths record, one per column in order; a record may hold
// more or fewer than the list has columns. Writes happen only where a value changes, inside
// whatever undo step is in progress.
#ifndef DIVVYLOOM_LEDGER_LIST_STATE_H_
#define DIVVYLOOM_LEDGER_LIST_STATE_H_

#include <cstdint>
#include <span>
#include <vector>

#include "store/format.h"

namespace dl {

// Whether row `row` is selected: bit 0 of its byte, false when the array has no such byte.
bool RowSelected(ObjRef bytes, uint32_t row);
// The selected rows among the first `rows`, ascending.
std::vector<uint32_t> SelectedRows(ObjRef bytes, uint32_t rows);
// The first selected row among the first `rows`, -1 when none.
int32_t FirstSelectedRow(ObjRef bytes, uint32_t rows);

// Makes the array hold exactly `rows` bytes: missing bytes are added unselected, surplus ones
// dropped. Writes nothing when it already does.
void FitSelection(ObjRef bytes, uint32_t rows);
// Makes the selection of `selected.size()` rows exactly `selected`, changing only bit 0 of the
// bytes that differ (after FitSelection).
void WriteSelection(ObjRef bytes, const std::vector<bool>& selected);
// Selects row `row` alone among `rows` (none when row is out of range).
void SelectRowOnly(ObjRef bytes, uint32_t rows, int64_t row);

// The stored widths of the first min(columns, stored) columns.
std::vector<uint16_t> StoredWidths(ObjRef widths, uint32_t columns);
// Stores one width per column: appends elements when the record holds fewer, writes only the
// widths that differ and leaves stored widths beyond the last column as they are. True when it
// wrote.
bool WriteWidths(ObjRef widths, std::span<const uint16_t> columns);

}  // namespace dl

#endif  // DIVVYLOOM_LEDGER_LIST_STATE_H_
