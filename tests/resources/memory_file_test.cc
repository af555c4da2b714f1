// MemoryFile: reads within the bytes, short reads past them, and refusal of every change.
#include "platform/memory_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace dl {
namespace {

// Five bytes, so position 5 is the end and the last byte sits at 4; the cases below are built on
// that length.
const std::vector<uint8_t> kBytes = {1, 2, 3, 4, 5};

TEST(MemoryFileTest, ReadsInsideTheBytesAndFailsShortPastThem) {
  MemoryFile f(kBytes, "mem");
  EXPECT_EQ(f.Length(), 5u);
  uint8_t buf[5] = {};
  f.Read(1, buf, 3);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 3), (std::vector<uint8_t>{2, 3, 4}));
  f.Read(5, buf, 0);  // an empty read at the end is fine
  struct Case {
    uint64_t position;
    size_t count;
  };
  // The first case starts inside and runs one byte over; the second asks for nothing but starts
  // past the end. In the last, position plus count wraps round to 1 in 64 bits, so a bounds check
  // on the plain sum would let it through.
  for (const Case& c : {Case{4, 2}, Case{6, 0}, Case{0, 6}, Case{UINT64_MAX, 2}}) {
    SCOPED_TRACE(c.position);
    try {
      f.Read(c.position, buf, c.count);
      ADD_FAILURE() << "read did not fail";
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), FileCause::kEndOfFile);
      EXPECT_EQ(e.code(), 14);
    }
  }
}

TEST(MemoryFileTest, EveryChangeIsRefusedAndLeavesTheBytes) {
  // A separate copy, so that comparing it with kBytes afterwards would show a refused change that
  // still wrote something.
  std::vector<uint8_t> bytes = kBytes;
  MemoryFile f(bytes, "mem");
  const uint8_t data[2] = {9, 9};
  const std::vector<std::function<void()>> changes = {
      [&] { f.Write(0, data, 2); },
      [&] { f.Write(5, data, 2); },
      [&] { f.SetLength(0); },
      [&] { f.SetLastWriteTime(7); },
  };
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    try {
      changes[i]();
      ADD_FAILURE() << "change was not refused";
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), FileCause::kAccessDenied);
    }
  }
  EXPECT_EQ(bytes, kBytes);
  EXPECT_EQ(f.Length(), 5u);
  // Flush has nothing to refuse: an exception from it would fail the test.
  f.Flush();
  EXPECT_EQ(f.LastWriteTime(), 0);
}

TEST(MemoryFileTest, ClosedFileRefusesEverything) {
  MemoryFile f(kBytes, "mem");
  f.Close(false);
  uint8_t b;
  EXPECT_THROW(f.Read(0, &b, 1), FileError);
  EXPECT_THROW(f.Length(), FileError);
  EXPECT_THROW(f.Close(false), FileError);
  // Only the argument differs from the call above: closing again with true must return quietly.
  f.Close(true);
}

}  // namespace
}  // namespace dl
