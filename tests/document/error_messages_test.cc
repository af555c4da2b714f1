// Errors as the windows will report them: each kind, and each cause of a file error, reaches its
// message; errors raised by the real file layer carry the kind a caller acts on.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "document/error_messages.h"
#include "platform/file.h"
#include "store/engine.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// Checks the mapping from exceptions to an error kind and a message ID in two ways. The first test
// throws hand-built exceptions from a table and compares both values. The second provokes real
// failures on a temporary file and checks the kind, and for refused writes the wording too.
TEST(ErrorMessagesTest, EveryKindAndCauseHasItsMessage) {
  const struct {
    const char* what;
    std::function<void()> raise;
    ErrorKind kind;
    // The kind alone does not settle the message: kIo appears below with three different ones,
    // depending on the file cause.
    StringId message;
  } cases[] = {
      {"damaged", [] { throw StoreError("A handle ring does not close."); }, ErrorKind::kDamaged,
       kIncompatibleDocumentMessage},
      {"missing", [] { throw FileError(FileCause::kNotFound, ENOENT, "a", "a"); }, ErrorKind::kIo,
       kFileNotFoundMessage},
      {"disk full", [] { throw FileError(FileCause::kDiskFull, ENOSPC, "a", "a"); }, ErrorKind::kIo,
       kFileDiskFullMessage},
      {"short read", [] { throw FileError(FileCause::kEndOfFile, 14, "a", "a"); }, ErrorKind::kIo,
       kFileGenericMessage},
      {"in use", [] { throw FileError(FileCause::kSharingViolation, EAGAIN, "a", "a"); },
       ErrorKind::kInUse, kFileSharingMessage},
      {"read-only file system", [] { throw FileError(FileCause::kAccessDenied, EROFS, "a", "a"); },
       ErrorKind::kReadOnly, kFileAccessDeniedMessage},
      {"flush failed before", [] { throw StoreError(ErrorKind::kIo, "cannot be saved"); },
       ErrorKind::kIo, kFileGenericMessage},
      {"refused entry", [] { throw Error(ErrorKind::kRefused, "cents", 6); }, ErrorKind::kRefused,
       StringId{32914}},
      {"refused, no entry", [] { throw StoreError(ErrorKind::kRefused, "No document is open."); },
       ErrorKind::kRefused, kUnexpectedErrorMessage},
      {"out of memory", [] { throw OutOfMemory(); }, ErrorKind::kOutOfMemory,
       kUnexpectedErrorMessage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.raise();
      // Records a failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "nothing thrown";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_EQ(ErrorMessageId(e), c.message);
    }
  }
}

TEST(ErrorMessagesTest, TheFileLayerSaysInUseAndReadOnly) {
  test::TempDir dir;
  const std::string path = dir.File("a.DL");
  test::WriteBytes(path, {1, 2, 3});
  // Must stay open for the rest of the test: the second open has to collide with it, and both
  // writes go through it.
  const std::unique_ptr<File> reader = OpenFile(path, OpenMode::kReadOnly);
  try {
    OpenFile(path, OpenMode::kReadWrite);
    ADD_FAILURE() << "opened beside a reader";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInUse) << e.what();
  }
  const uint8_t byte = 9;
  // Each lambda has its own type, so both are wrapped in std::function to let the braced list
  // deduce one element type.
  for (const std::function<void()>& write :
       {std::function<void()>([&] { reader->Write(0, &byte, 1); }),
        std::function<void()>([&] { reader->SetLength(0); })}) {
    try {
      write();
      ADD_FAILURE() << "a file open read-only was written";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kReadOnly) << e.what();
      EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
    }
  }
  // Throwing is not enough; the contents must be untouched too. A write that got through would
  // leave 9, 2, 3, and a truncation would leave nothing.
  EXPECT_EQ(test::ReadBytes(path), std::vector<uint8_t>({1, 2, 3}));
}

}  // namespace
}  // namespace dl
