/*
 * Puts a FaultFile, built from a vector of bytes, through armed errors, simulated crashes, short
 * reads and closing, and checks both what is thrown and which bytes survive. A fault is armed
 * first, by kind of call and call number, and the calls that follow run up to it. The outcome is
 * then read from the current bytes, the durable image and the two crash images, which differ in
 * how they treat writes that were not flushed. Filled and Call supply the contents and the calls,
 * so one loop can cover several kinds of operation.
 */
#include "platform/fault_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dl {
namespace {

std::vector<uint8_t> Filled(size_t size, uint8_t value) {
  return std::vector<uint8_t>(size, value);
}

// Performs call number `i` of `op`, each with a visible effect.
void Call(FaultFile& f, FaultOp op, int i) {
  // The index is also the value written, so calls 1 to 4 differ from the 0xAA or 0 that the tests
  // fill the file with.
  uint8_t byte = static_cast<uint8_t>(i);
  switch (op) {
    case FaultOp::kWrite:
      f.Write(static_cast<uint64_t>(i), &byte, 1);
      break;
    case FaultOp::kFlush:
      // The write gives the flush something to make durable; a flush that went through when it
      // should fail would show in DurableImage.
      f.Write(0, &byte, 1);
      f.Flush();
      break;
    case FaultOp::kSetLength:
      f.SetLength(16 + static_cast<uint64_t>(i));
      break;
  }
}

TEST(FaultFileTest, ArmedFailureFiresAtExactlyTheKthCall) {
  for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush, FaultOp::kSetLength}) {
    for (bool sticky : {false, true}) {
      for (FileCause cause : {FileCause::kGeneric, FileCause::kDiskFull}) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " sticky " << sticky
                                        << " cause " << static_cast<int>(cause));
        FaultFile f(Filled(16, 0xAA));
        f.FailAt(op, 3, cause, sticky);
        Call(f, op, 1);
        Call(f, op, 2);
        // Taken after two calls that succeed, so the failing third call is compared with the state
        // just before it.
        std::vector<uint8_t> bytes = f.Bytes();
        std::vector<uint8_t> durable = f.DurableImage();
        try {
          Call(f, op, 3);
          ADD_FAILURE() << "third call succeeded";
        } catch (const FileError& e) {
          EXPECT_EQ(e.cause(), cause);
          EXPECT_EQ(e.code(), cause == FileCause::kDiskFull ? ENOSPC : EIO);
          EXPECT_EQ(e.path(), f.Path());
        }
        if (op != FaultOp::kFlush) {  // a flush call writes first
          EXPECT_EQ(f.Bytes(), bytes);
        }
        // For kFlush the durable byte 0 is still 2, from the second flush, although the third call
        // has already written a 3.
        EXPECT_EQ(f.DurableImage(), durable);
        if (sticky) {
          EXPECT_THROW(Call(f, op, 4), FileError);
        } else {
          EXPECT_NO_THROW(Call(f, op, 4));
        }
        // Failed calls count too: the third one, and with sticky the fourth.
        EXPECT_EQ(f.Count(op), 4);
      }
    }
  }
}

TEST(FaultFileTest, ArmedKindDoesNotAffectOthers) {
  FaultFile f(Filled(16, 0));
  f.FailAt(FaultOp::kFlush, 1, FileCause::kGeneric, true);
  uint8_t byte = 1;
  f.Write(0, &byte, 1);
  f.SetLength(8);
  f.Read(0, &byte, 1);
  EXPECT_THROW(f.Flush(), FileError);
  EXPECT_EQ(f.Count(FaultOp::kWrite), 1);
  EXPECT_EQ(f.Count(FaultOp::kSetLength), 1);
  EXPECT_EQ(f.Count(FaultOp::kFlush), 1);
}

TEST(FaultFileTest, CrashAtKthCallStopsEveryLaterCall) {
  for (FaultOp op : {FaultOp::kWrite, FaultOp::kFlush}) {
    SCOPED_TRACE(static_cast<int>(op));
    FaultFile f(Filled(16, 0));
    f.CrashAt(op, 2);
    Call(f, op, 1);
    EXPECT_FALSE(f.Crashed());
    // For kFlush the write inside Call still goes through; the crash comes from the Flush after
    // it.
    EXPECT_THROW(Call(f, op, 2), SimulatedCrash);
    EXPECT_TRUE(f.Crashed());
    uint8_t byte = 0;
    EXPECT_THROW(f.Read(0, &byte, 1), SimulatedCrash);
    EXPECT_THROW(f.Write(0, &byte, 1), SimulatedCrash);
    EXPECT_THROW(f.Length(), SimulatedCrash);
    EXPECT_THROW(f.SetLength(0), SimulatedCrash);
    EXPECT_THROW(f.Flush(), SimulatedCrash);
    EXPECT_THROW(f.Close(false), SimulatedCrash);
    // With true, Close must stay silent even after a crash, where Close(false) throws.
    f.Close(true);
  }
}

TEST(FaultFileTest, CrashedWriteLeavesNoTrace) {
  FaultFile f(Filled(4, 0));
  f.CrashAt(FaultOp::kWrite, 2);
  f.Write(0, "a", 1);
  EXPECT_THROW(f.Write(1, "b", 1), SimulatedCrash);
  EXPECT_EQ(f.ProcessCrashImage(), (std::vector<uint8_t>{'a', 0, 0, 0}));
  // The first write succeeded but was never flushed, so a power loss takes it as well.
  EXPECT_EQ(f.PowerLossImage(false), Filled(4, 0));
}

TEST(FaultFileTest, CrashImagesKeepOrDropUnflushedWrites) {
  FaultFile f(Filled(2000, 'a'));
  f.Write(0, "bbbb", 4);
  f.Flush();
  std::vector<uint8_t> flushed = f.Bytes();
  f.Write(10, "cc", 2);
  f.SetLength(2500);
  f.Crash();

  EXPECT_EQ(f.DurableImage(), flushed);
  EXPECT_EQ(f.PowerLossImage(false), flushed);
  std::vector<uint8_t> all = f.ProcessCrashImage();
  ASSERT_EQ(all.size(), 2500u);
  EXPECT_EQ(all[10], 'c');
  EXPECT_EQ(all[11], 'c');
  EXPECT_EQ(all[2499], 0);
}

TEST(FaultFileTest, PowerLossGarblesTheLastSectorOfTheLastUnflushedWrite) {
  // Sectors are 512 bytes. The write at 1000 ends with byte 1099, in 1024 to 1535; the one at 1530
  // ends with byte 1539, whose sector is cut at the file's end, 2000.
  struct {
    uint64_t position;
    size_t count;
    size_t sector_begin;
    size_t sector_end;  // also the expected image size when beyond the durable 2000 bytes
  } cases[] = {
      {1000, 100, 1024, 1536},  // ends inside the file: the whole sector
      {1530, 10, 1536, 2000},   // spans a boundary: only the sector of its last byte
      {2100, 100, 2048, 2200},  // extends the file: up to the write's end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    FaultFile f(Filled(2000, 'a'));
    f.Flush();
    f.Write(0, "early", 5);  // unflushed, but not the last
    std::vector<uint8_t> data(c.count, 'c');
    f.Write(c.position, data.data(), data.size());
    f.Crash();

    std::vector<uint8_t> image = f.PowerLossImage(true);
    ASSERT_EQ(image.size(), std::max<size_t>(2000, c.sector_end));
    std::vector<uint8_t> expected = Filled(2000, 'a');
    // Growth is filled with zeros, so in the third case bytes 2000 to 2047 must read as zero.
    expected.resize(image.size());
    int changed = 0;
    for (size_t i = 0; i < image.size(); ++i) {
      if (i >= c.sector_begin && i < c.sector_end) {
        // Counts bytes that hold neither the old content nor the new. More than half is enough
        // below, since a garbled byte can match either by chance.
        changed += image[i] != expected[i] && image[i] != 'c';
      } else {
        ASSERT_EQ(image[i], expected[i]) << "at " << i;
      }
    }
    EXPECT_GT(changed, static_cast<int>(c.sector_end - c.sector_begin) / 2);
  }
  FaultFile clean(Filled(10, 'a'));
  EXPECT_EQ(clean.PowerLossImage(true), Filled(10, 'a'));
}

TEST(FaultFileTest, ShortReads) {
  FaultFile f(Filled(200, 'a'));
  uint8_t buffer[4];
  f.ShortNextRead();
  try {
    f.Read(0, buffer, 4);
    ADD_FAILURE() << "read succeeded";
  } catch (const FileError& e) {
    EXPECT_EQ(e.cause(), FileCause::kEndOfFile);
    EXPECT_EQ(e.code(), 14);
  }
  // The short read was armed for one call, so the same read now succeeds.
  f.Read(0, buffer, 4);

  f.ShortReadsFrom(100);
  // Ends exactly at 100 and passes; the next one, from 97, would need byte 100 and fails.
  f.Read(96, buffer, 4);
  EXPECT_THROW(f.Read(97, buffer, 4), FileError);
  EXPECT_THROW(f.Read(150, buffer, 1), FileError);
  EXPECT_THROW(f.Read(300, buffer, 1), FileError);
  // Position plus count wraps round to 3 here, which must not pass for a read inside the file.
  EXPECT_THROW(f.Read(UINT64_MAX, buffer, 4), FileError);
}

TEST(FaultFileTest, ClosedFileRejectsCalls) {
  FaultFile f(Filled(4, 0));
  f.Close(false);
  try {
    f.Write(0, "x", 1);
    ADD_FAILURE() << "write succeeded";
  } catch (const FileError& e) {
    EXPECT_EQ(e.cause(), FileCause::kGeneric);
    EXPECT_EQ(e.code(), EBADF);
  }
  EXPECT_THROW(f.Close(false), FileError);
  f.Close(true);
}

}  // namespace
}  // namespace dl
