/*
 * Turns the text into rows in one pass over its bytes, switching between quoted and unquoted
 * state. Plain characters gather in a cell, a comma moves the cell into the current row, and a
 * line break moves the row into the table. The two closing lambdas share that state and return
 * false once a limit is hit, after setting the error, which ends the read with the earlier rows
 * kept.
 */
#include "document/csv_table.h"

#include <algorithm>

namespace dl {

namespace {

bool AllEmpty(const std::vector<std::string>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

}  // namespace

CsvTable ReadCsv(std::string_view text) {
  CsvTable table;
  if (text.size() > kMaxCsvBytes) {
    table.error = "the file is larger than " + std::to_string(kMaxCsvBytes >> 20) + " MiB";
    return table;
  }
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  size_t line = 1;
  size_t i = 0;
  CsvRow row;
  row.line = line;
  std::string cell;
  bool quoted = false;     // inside a quoted field
  bool had_quote = false;  // the current field began with a quote
  size_t cells_kept = 0;   // in table.rows
  const auto end_cell = [&]() -> bool {
    if (row.cells.size() >= kMaxCsvCells) {
      table.error = "line " + std::to_string(row.line) + ": more than " +
                    std::to_string(kMaxCsvCells) + " fields";
      return false;
    }
    row.cells.push_back(std::move(cell));
    // A moved-from string has unspecified contents, so it is emptied before the next field.
    cell.clear();
    had_quote = false;
    return true;
  };
  const auto end_row = [&]() -> bool {
    if (!end_cell()) return false;
    // A blank line arrives as one empty cell and is dropped here, so it uses up neither the row
    // nor the total cell limit.
    if (!AllEmpty(row.cells)) {
      if (table.rows.size() >= kMaxCsvRows) {
        table.error = "more than " + std::to_string(kMaxCsvRows) + " rows";
        return false;
      }
      if (cells_kept + row.cells.size() > kMaxCsvTableCells) {
        table.error = "line " + std::to_string(row.line) + ": more than " +
                      std::to_string(kMaxCsvTableCells) + " fields in all";
        return false;
      }
      cells_kept += row.cells.size();
      table.rows.push_back(std::move(row));
    }
    row = CsvRow();
    row.line = line;
    return true;
  };
  while (i < text.size()) {
    const char c = text[i++];
    if (quoted) {
      if (c == '"') {
        // Looks one character ahead: "a""b" gives a"b, while a quote followed by anything else
        // closes the field.
        if (i < text.size() && text[i] == '"') {
          cell += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // CRLF inside quotes counts once, at its LF, though both characters stay in the cell.
        if (c == '\n' || (c == '\r' && (i == text.size() || text[i] != '\n'))) ++line;
        cell += c;
      }
      continue;
    }
    if (c == '"' && cell.empty() && !had_quote) {
      quoted = had_quote = true;
    } else if (c == ',') {
      if (!end_cell()) return table;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      // Counted before end_row, which stamps the next row with this number.
      ++line;
      if (!end_row()) return table;
    } else {
      cell += c;
    }
  }
  if (quoted) {
    table.error = "line " + std::to_string(row.line) + ": a quoted field is not closed";
    return table;
  }
  // Closes a last record that has no line break; "a," still gets its empty second cell.
  if (!row.cells.empty() || !cell.empty() || had_quote) end_row();
  return table;
}

}  // namespace dl
