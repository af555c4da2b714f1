// The one error type of every layer. A failure is thrown as an Error, or as one of the types
// derived from it (FileError for the system's file calls, StoreError and OutOfMemory for the
// store); its kind tells a caller what happened in terms it can act on -- the tool maps kinds to
// exit codes, the windows map them to messages -- and what() is one line for a person.
#ifndef DIVVYLOOM_PLATFORM_ERROR_H_
#define DIVVYLOOM_PLATFORM_ERROR_H_

#include <cstdint>
#include <stdexcept>
#include <string>

namespace dl {

enum class ErrorKind : uint8_t {
  kDamaged,      // a file's content fails a check: not a store, or a store that contradicts itself
  kIo,           // the system refused a file operation; a FileError carries its cause and code
  kInUse,        // another program holds the file
  kReadOnly,     // the file or its folder may only be read
  kRefused,      // an operation or an entry refused by a rule; entry_code() names the rule
  kOutOfMemory,  // the object heap cannot hold what is asked of it
};

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& what, uint8_t entry_code = 0)
      : std::runtime_error(what), kind_(kind), entry_code_(entry_code) {}
  ErrorKind kind() const { return kind_; }
  // The entry error code of a refused entry (values/entry_errors.h); 0 for none.
  uint8_t entry_code() const { return entry_code_; }

 private:
  ErrorKind kind_;
  uint8_t entry_code_;
};

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_ERROR_H_
