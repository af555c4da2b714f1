// Reads a store file for the tool without opening it in the engine: the header, the current and
// older handle table versions, and bodies in this machine's byte order. Read-only; every value is
// checked before use, so a damaged file yields a reason, never a crash.
#ifndef DIVVYLOOM_TOOLS_STORE_READER_H_
#define DIVVYLOOM_TOOLS_STORE_READER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "store/store_file.h"

namespace dl {

class StoreReader {
 public:
  // False with `why` set when the file is not a store (or cannot be read). A template image (a
  // file whose base is its own length, as `template --preferences` writes it) is read as the
  // template it is: every position lies in the file itself. A preferences file is read on the
  // template this program carries.
  bool Open(const std::string& path, std::string* why);
  // The same on a file already open (the reader keeps it).
  bool Open(std::unique_ptr<File> file, std::string* why);

  const StoreHeader& header() const { return header_; }
  const std::vector<uint8_t>& table() const { return table_; }
  const FileContext& context() const { return ctx_; }

  // The table version at `position` of `length` bytes, checked like the current one.
  bool ReadVersion(uint32_t position, uint32_t length, std::vector<uint8_t>* table,
                   std::string* why) const;
  // The body of in-use handle h of `table` in memory byte order; false with `why` when it cannot
  // be read or does not match its class.
  bool ReadBody(const std::vector<uint8_t>& table, uint32_t handle, std::vector<uint8_t>* body,
                std::string* why) const;

 private:
  std::unique_ptr<File> file_;
  std::unique_ptr<File> nothing_;   // a template image's own part: empty
  std::unique_ptr<File> template_;  // what a preferences file lies on
  bool image_ = false;
  StoreHeader header_;
  FileContext ctx_;
  std::vector<uint8_t> table_;
};

}  // namespace dl

#endif  // DIVVYLOOM_TOOLS_STORE_READER_H_
