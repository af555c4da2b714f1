// Comma-separated text as rows of cells (RFC 4180): fields separated by commas, records by CRLF or
// LF (or a lone CR), a field in double quotes may hold commas, line breaks and doubled quotes. A
// UTF-8 byte-order mark before the first field is no part of it. The reader is lenient where the
// format is not: a quote inside an unquoted field is an ordinary character, text after a closing
// quote joins the field. It is bounded: the input, the cells of a row, the rows it keeps and the
// cells of all of them are limited, so a hostile file costs at most a few times its size in memory
// (a cell costs more than the one comma it may take) and one pass in time.
#ifndef DIVVYLOOM_DOCUMENT_CSV_TABLE_H_
#define DIVVYLOOM_DOCUMENT_CSV_TABLE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dl {

inline constexpr size_t kMaxCsvBytes = 16u << 20;
inline constexpr size_t kMaxCsvRows = 100000;
inline constexpr size_t kMaxCsvCells = 256;           // per row
inline constexpr size_t kMaxCsvTableCells = 2000000;  // in all the rows kept

struct CsvRow {
  size_t line = 0;  // the file's line (from 1) where the row begins
  std::vector<std::string> cells;
};

struct CsvTable {
  std::vector<CsvRow> rows;  // rows whose cells are all empty are left out
  // Why the text was not read to its end ("" when it was): too large, too many rows or cells, or
  // a quoted field still open at the end. The rows before the fault are kept.
  std::string error;
};

CsvTable ReadCsv(std::string_view text);

}  // namespace dl

#endif  // DIVVYLOOM_DOCUMENT_CSV_TABLE_H_
