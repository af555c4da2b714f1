/*
 * Reads and writes row selection bits and column widths straight in their stored objects. Readers
 * stop at the smaller of the caller's count and the stored element count, so an array of another
 * length is not read past its end. Writers settle the length first, then touch just the values
 * that differ; SelectRowOnly builds a full set of flags and leaves the writing to WriteSelection.
 */
#include "ledger/list_state.h"

#include <algorithm>

#include "ledger/records.h"
#include "store/handles.h"
#include "store/send.h"
#include "store/store.h"

namespace dl {

namespace {

struct Bytes {
  uint32_t fixed, count;
};

Bytes BytesOf(ObjRef bytes) {
  const uint32_t count = ElementCount(bytes, SelectionBytes::kElement);
  return {OFixed(ObjResolve(bytes)), count};
}

bool Bit(uint8_t byte) {
  return (byte & SelectionBytes::kSelected) != 0;
}

}  // namespace

bool RowSelected(ObjRef bytes, uint32_t row) {
  const Bytes b = BytesOf(bytes);
  return row < b.count && Bit(ObjResolve(bytes)[b.fixed + row]);
}

std::vector<uint32_t> SelectedRows(ObjRef bytes, uint32_t rows) {
  const Bytes b = BytesOf(bytes);
  const uint8_t* obj = ObjResolve(bytes);
  std::vector<uint32_t> out;
  for (uint32_t i = 0; i < std::min(rows, b.count); ++i)
    if (Bit(obj[b.fixed + i])) out.push_back(i);
  return out;
}

int32_t FirstSelectedRow(ObjRef bytes, uint32_t rows) {
  const Bytes b = BytesOf(bytes);
  const uint8_t* obj = ObjResolve(bytes);
  for (uint32_t i = 0; i < std::min(rows, b.count); ++i)
    if (Bit(obj[b.fixed + i])) return static_cast<int32_t>(i);
  return -1;
}

void FitSelection(ObjRef bytes, uint32_t rows) {
  const Bytes b = BytesOf(bytes);
  if (b.count != rows) ObjSetLength(bytes, b.fixed + rows, 0);
}

void WriteSelection(ObjRef bytes, const std::vector<bool>& selected) {
  const uint32_t rows = static_cast<uint32_t>(selected.size());
  FitSelection(bytes, rows);
  // Layout and pointer are taken after FitSelection, which may have changed the count.
  const Bytes b = BytesOf(bytes);
  const uint8_t* obj = ObjResolve(bytes);
  // Here first == rows stands for "no difference found". With stored bits 1,0,0 and wanted 1,0,1
  // the scan stops at 2 and only byte 2 is rewritten.
  uint32_t first = rows;
  for (uint32_t i = 0; i < rows && first == rows; ++i)
    if (Bit(obj[b.fixed + i]) != selected[i]) first = i;
  if (first == rows) return;
  uint8_t* w = ObjResolveForWrite(bytes);
  for (uint32_t i = first; i < rows; ++i) {
    uint8_t& byte = w[b.fixed + i];
    byte = selected[i] ? byte | SelectionBytes::kSelected
                       : byte & static_cast<uint8_t>(~SelectionBytes::kSelected);
  }
}

void SelectRowOnly(ObjRef bytes, uint32_t rows, int64_t row) {
  std::vector<bool> selected(rows, false);
  // The comparison is done in signed 64 bits, so -1 or a row past the end leaves every flag false
  // and clears the selection.
  if (row >= 0 && row < rows) selected[static_cast<size_t>(row)] = true;
  WriteSelection(bytes, selected);
}

std::vector<uint16_t> StoredWidths(ObjRef widths, uint32_t columns) {
  const uint32_t n = std::min(columns, ElementCount(widths, ColumnWidths::kElement));
  std::vector<uint16_t> out(n);
  for (uint32_t i = 0; i < n; ++i) out[i] = ColumnWidths::Width::Get(widths, i);
  return out;
}

bool WriteWidths(ObjRef widths, std::span<const uint16_t> columns) {
  const uint32_t stored = ElementCount(widths, ColumnWidths::kElement);
  const uint32_t n = static_cast<uint32_t>(columns.size());
  bool wrote = false;
  if (stored < n) {
    ObjSetLength(widths, OFixed(ObjResolve(widths)) + n * ColumnWidths::kElement, 0);
    wrote = true;
  }
  // The |= calls Set for each column; a short-circuiting || would skip the remaining widths after
  // the first change.
  for (uint32_t i = 0; i < n; ++i) wrote |= ColumnWidths::Width::Set(widths, i, columns[i]);
  return wrote;
}

}  // namespace dl
