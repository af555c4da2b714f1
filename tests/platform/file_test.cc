/*
 * Tests the file layer against real files in a temporary folder made anew for each FileTest:
 * reading and writing, times, locking, replacing, links and the errors thrown. Failures are caught
 * as FileError values, whose cause, code and path are then compared. Where a second process
 * matters, a forked child makes the call and reports its outcome through its exit status. Files
 * opened for writing are held exclusively, so a test has to close its own file before it opens the
 * same path again. The clock and path tests at the end need no folder.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/env.h"

namespace dl {
namespace {

// Runs `body` in a forked child. Returns nullopt when it completed, else the cause it threw.
std::optional<FileCause> InChild(const std::function<void()>& body) {
  // The exit status carries either one of these two codes or a FileCause, so both must differ from
  // the value of each cause.
  constexpr int kDone = 100;
  constexpr int kOther = 101;
  pid_t pid = fork();
  if (pid == 0) {
    // Starts as kOther, so an exception of another type, swallowed by the last handler, still
    // reaches the parent as a failure.
    int code = kOther;
    try {
      body();
      code = kDone;
    } catch (const FileError& e) {
      code = static_cast<int>(e.cause());
    } catch (...) {
    }
    // _exit ends the child at once. A normal return or exit would run the parent's test code, exit
    // handlers and buffered output a second time in the copy.
    _exit(code);
  }
  int status = 0;
  // Waits for this child only, so no ended child is left over and its status is known to be final.
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  int code = WEXITSTATUS(status);
  EXPECT_NE(code, kOther) << "child threw something other than FileError";
  if (code == kDone) return std::nullopt;
  return static_cast<FileCause>(code);
}

// Tries to open the path from another process. The file it gets is dropped straight away, so a
// successful try leaves no lock behind for the next one.
std::optional<FileCause> OpenInChild(const std::string& path, OpenMode mode) {
  return InChild([&] { OpenFile(path, mode); });
}

// Runs `f` and hands back a copy of the FileError it threw, so that a test can look at cause, code
// and path in turn. When nothing is thrown, the failure is recorded and a generic error with code
// 0 is returned, which lets the calling test run on.
template <typename F>
FileError CatchFileError(F&& f) {
  try {
    f();
  } catch (const FileError& e) {
    return e;
  }
  ADD_FAILURE() << "no FileError thrown";
  return FileError(FileCause::kGeneric, 0, "", "");
}

// Gives each test an empty folder of its own and removes it with its contents afterwards, so that
// tests can use plain names such as "a" without meeting each other's files.
class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, which is why the pattern is a writable string.
    // Afterwards it holds the name of the folder created.
    std::string pattern = TempFolder() + "/dl-file-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }

  // Makes a file with the given contents and returns its path. It is closed before the return,
  // since a file still held for writing would refuse the opens that follow.
  std::string MakeFile(const std::string& name, const std::string& contents) {
    std::string path = PathOf(name);
    auto file = CreateFile(path);
    file->Write(0, contents.data(), contents.size());
    file->Close(false);
    return path;
  }

  // Reads the whole file through a fresh read-only open. This throws while the path is held for
  // writing, so tests close their file first.
  static std::string Contents(const std::string& path) {
    auto file = OpenFile(path, OpenMode::kReadOnly);
    std::string s(file->Length(), '\0');
    file->Read(0, s.data(), s.size());
    return s;
  }

  std::string dir_;
};

TEST_F(FileTest, ReadWriteAndLengthRoundTrip) {
  std::string path = PathOf("a");
  auto file = CreateFile(path);
  EXPECT_EQ(file->Path(), path);
  EXPECT_EQ(file->Length(), 0u);

  file->Write(0, "hello", 5);
  file->Write(100, "xyz", 3);  // past the end: the gap reads as zeros
  EXPECT_EQ(file->Length(), 103u);
  // 5 bytes of text, 95 zeros and 3 bytes of text make up the 103.
  std::vector<char> all(103);
  file->Read(0, all.data(), all.size());
  EXPECT_EQ(std::string(all.data(), 5), "hello");
  EXPECT_EQ(std::string(all.data() + 5, 95), std::string(95, '\0'));
  EXPECT_EQ(std::string(all.data() + 100, 3), "xyz");

  // Cutting to 3 and growing to 10 must give "hel" and seven zeros. The "lo" that was cut off may
  // not come back.
  file->SetLength(3);
  EXPECT_EQ(file->Length(), 3u);
  file->SetLength(10);
  char grown[10];
  file->Read(0, grown, 10);
  EXPECT_EQ(std::string(grown, 10), std::string("hel") + std::string(7, '\0'));

  file->Flush();
  file->Close(false);
  EXPECT_EQ(Contents(path), std::string("hel") + std::string(7, '\0'));
}

TEST_F(FileTest, ModificationTimeRoundTripKeepsAccessTime) {
  std::string path = MakeFile("t", "x");
  // The access time is set to a known value, and UTIME_OMIT leaves the modification time alone.
  // Reading it back after each change shows whether setting one time disturbs the other.
  const struct timespec atime[2] = {{1000, 500}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), atime, 0), 0);

  auto file = OpenFile(path, OpenMode::kReadWrite);
  // One time after the epoch with digits down to its last place, and one before it, which is
  // negative. Both must come back exactly.
  for (FileTime t : {FileTime{1700000000123456789}, FileTime{-1500000000}}) {
    SCOPED_TRACE(t);
    file->SetLastWriteTime(t);
    EXPECT_EQ(file->LastWriteTime(), t);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000);
    EXPECT_EQ(st.st_atim.tv_nsec, 500);
  }
}

TEST_F(FileTest, ShortReadIsEndOfFile) {
  std::string path = MakeFile("s", "0123456789");
  auto file = OpenFile(path, OpenMode::kReadOnly);
  char buffer[8];
  // Reading nothing at the very end of the file is allowed and must not throw.
  file->Read(10, buffer, 0);
  // The file has 10 bytes. Reading 6 from position 5 would need an eleventh, and the partly
  // available data doesn't count as success. In the last case position plus count wraps round to 2
  // in 64 bits, so a plain sum compared with the length would let it through.
  struct {
    uint64_t position;
    size_t count;
  } cases[] = {{10, 1}, {5, 6}, {1000, 1}, {UINT64_MAX - 1, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    FileError e = CatchFileError([&] { file->Read(c.position, buffer, c.count); });
    EXPECT_EQ(e.cause(), FileCause::kEndOfFile);
    EXPECT_EQ(e.code(), 14);
    EXPECT_EQ(e.path(), path);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
  }
}

// Small reads that follow one another are served from a window read ahead; they must see
// exactly the file, across window edges, after writes and after the file shrinks.
TEST_F(FileTest, SmallReadsInSequenceAlwaysSeeTheFile) {
  // The pattern repeats after 251 bytes, a prime, so it doesn't line up with block sizes that are
  // powers of two, and data served from a wrong offset shows up as a difference.
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  auto file = CreateFile(PathOf("w"));
  file->Write(0, bytes.data(), bytes.size());
  // Compares a read with `bytes`, the copy in memory. Each change to the file below has to be made
  // to that copy as well.
  auto expect_read = [&](uint64_t position, size_t count) {
    std::string got(count, '\0');
    file->Read(position, got.data(), count);
    EXPECT_EQ(got, bytes.substr(position, count)) << "at " << position;
  };

  // Reads 236 bytes and skips 64 each time, so the reads move forward without touching one
  // another.
  for (uint64_t at = 0; at + 300 <= 70000; at += 300) expect_read(at, 236);  // across edges
  const std::string patch = "patched";
  // The first read after the patch covers it from the middle, at offset 100, and the second starts
  // right on it.
  file->Write(70100, patch.data(), patch.size());  // lies in the window read ahead
  bytes.replace(70100, patch.size(), patch);
  expect_read(70000, 300);
  expect_read(70100, 50);

  file->SetLength(70500);
  expect_read(70300, 200);
  char buffer[64];
  // 70480 + 40 is 70520, which is 20 bytes beyond the new length.
  EXPECT_EQ(CatchFileError([&] { file->Read(70480, buffer, 40); }).cause(), FileCause::kEndOfFile)
      << "a read past the new end fails although the window held those bytes";
  file->SetLength(80000);  // grown again: the gap reads as zeros
  bytes.replace(70500, 9500, std::string(9500, '\0'));
  bytes.resize(80000);
  // Starts 100 bytes before the old end, so the reads cross from kept data into the zeros. 150
  // steps of 64 end exactly at 80000.
  for (uint64_t at = 70400; at + 64 <= 80000; at += 64) expect_read(at, 64);
}

TEST_F(FileTest, OpenFailuresNameTheirCause) {
  std::string missing = PathOf("missing");
  FileError e = CatchFileError([&] { OpenFile(missing, OpenMode::kReadOnly); });
  EXPECT_EQ(e.cause(), FileCause::kNotFound);
  EXPECT_EQ(e.path(), missing);
  EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
  // The message stays on one line.
  EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);

  EXPECT_EQ(CatchFileError([&] { CreateTempFile(missing, "p"); }).cause(), FileCause::kNotFound);

  // The system lets a folder be opened for reading, so the read-only case has to be refused by the
  // file layer's own check.
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadWrite}) {
    e = CatchFileError([&] { OpenFile(dir_, mode); });
    EXPECT_EQ(e.cause(), FileCause::kGeneric);
    EXPECT_EQ(e.code(), EISDIR);
  }

  // An ordinary open of a pipe for reading waits until someone opens it for writing. Nobody does
  // here, so without the refusal the test would hang.
  std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Refused at once, never waited on, by every way in.
  for (OpenMode mode : {OpenMode::kReadOnly, OpenMode::kReadUnlocked})
    EXPECT_EQ(CatchFileError([&] { OpenFile(fifo, mode); }).cause(), FileCause::kGeneric);
  EXPECT_EQ(CatchFileError([&] { ReadWholeFile(fifo, 100); }).code(), EINVAL);

  std::string present = MakeFile("present", "x");
  // Done in a child because the lowered limit and the used-up descriptors would spoil the rest of
  // the tests. The loop takes descriptors until none is left, and the next open must name that as
  // its cause.
  EXPECT_EQ(InChild([&] {
              struct rlimit limit = {32, 32};
              setrlimit(RLIMIT_NOFILE, &limit);
              while (open("/dev/null", O_RDONLY) >= 0) {
              }
              OpenFile(present, OpenMode::kReadOnly);
            }),
            FileCause::kTooManyOpenFiles);

  if (geteuid() != 0) {  // root opens anything
    std::string locked = MakeFile("locked", "x");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    EXPECT_EQ(CatchFileError([&] { OpenFile(locked, OpenMode::kReadOnly); }).cause(),
              FileCause::kAccessDenied);
  }
}

TEST_F(FileTest, SharingAcrossProcesses) {
  // Only two readers can share a file. As soon as either side may write, the second open is
  // refused.
  struct {
    OpenMode held;
    OpenMode asked;
    std::optional<FileCause> outcome;
  } cases[] = {
      {OpenMode::kReadWrite, OpenMode::kReadWrite, FileCause::kSharingViolation},
      {OpenMode::kReadWrite, OpenMode::kReadOnly, FileCause::kSharingViolation},
      {OpenMode::kReadOnly, OpenMode::kReadWrite, FileCause::kSharingViolation},
      {OpenMode::kReadOnly, OpenMode::kReadOnly, std::nullopt},
  };
  std::string path = MakeFile("shared", "data");
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.held) * 2 + static_cast<int>(c.asked));
    auto held = OpenFile(path, c.held);
    EXPECT_EQ(OpenInChild(path, c.asked), c.outcome);
    held->Close(false);
    EXPECT_EQ(OpenInChild(path, c.asked), std::nullopt) << "lock outlived Close";
  }
}

TEST_F(FileTest, SecondOpenInOneProcessConflictsToo) {
  std::string path = MakeFile("twice", "data");
  // Record locks of the fcntl kind belong to the whole process and would let the second open
  // through. The lock must therefore belong to the single open file.
  auto held = OpenFile(path, OpenMode::kReadWrite);
  EXPECT_EQ(CatchFileError([&] { OpenFile(path, OpenMode::kReadOnly); }).cause(),
            FileCause::kSharingViolation);
}

TEST_F(FileTest, CreateFileTruncatesButNotAFileInUse) {
  std::string path = MakeFile("c", "old contents");
  {
    // The refused CreateFile must leave the 12 bytes of "old contents" in place, which means that
    // it may not cut the file before it holds the lock.
    auto held = OpenFile(path, OpenMode::kReadOnly);
    EXPECT_EQ(InChild([&] { CreateFile(path); }), FileCause::kSharingViolation);
    EXPECT_EQ(held->Length(), 12u);
  }
  auto file = CreateFile(path);
  EXPECT_EQ(file->Length(), 0u);
  EXPECT_EQ(OpenInChild(path, OpenMode::kReadOnly), FileCause::kSharingViolation);
}

TEST_F(FileTest, ClosedFileRejectsEveryCall) {
  auto file = CreateFile(PathOf("closed"));
  file->Close(false);
  char byte = 0;
  // Even calls with nothing to do, such as reading 0 bytes, have to report the closed file.
  std::vector<std::function<void()>> calls = {
      [&] { file->Read(0, &byte, 0); },
      [&] { file->Write(0, &byte, 1); },
      [&] { file->Length(); },
      [&] { file->SetLength(0); },
      [&] { file->Flush(); },
      [&] { file->LastWriteTime(); },
      [&] { file->SetLastWriteTime(0); },
      [&] { file->Close(false); },
  };
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    FileError e = CatchFileError(calls[i]);
    EXPECT_EQ(e.cause(), FileCause::kGeneric);
    EXPECT_EQ(e.code(), EBADF);
  }
  // With true, closing a file that is closed already is accepted without an error, unlike
  // Close(false) in the list above.
  file->Close(true);
}

TEST_F(FileTest, CreateTempFileMakesUniqueLockedFiles) {
  std::vector<std::string> paths;
  std::vector<std::unique_ptr<File>> files;
  for (int i = 0; i < 3; ++i) {
    // The files are kept open in the vector, so the first one is still locked when a child tries
    // it at the end. A name is the prefix and six more characters: 4 + 6 = 10.
    files.push_back(CreateTempFile(dir_, "doc-"));
    const std::string& path = files.back()->Path();
    EXPECT_EQ(FolderOf(path), dir_);
    EXPECT_EQ(BaseName(path).rfind("doc-", 0), 0u);
    EXPECT_EQ(BaseName(path).size(), 10u);
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 0);
    paths.push_back(path);
  }
  EXPECT_EQ(OpenInChild(paths[0], OpenMode::kReadOnly), FileCause::kSharingViolation);
}

TEST_F(FileTest, ReplaceFileNeverLeavesTargetMissing) {
  std::string target = MakeFile("target", "version 0");
  std::atomic<bool> done = false;
  std::atomic<int> missing = 0;
  // Watches from a second thread while the replacements run, and counts the moments at which the
  // target's name was gone. The count is compared only after the join, when the thread can't
  // change it any more.
  std::thread watcher([&] {
    while (!done) missing += !FileExists(target);
  });
  for (int i = 1; i <= 20; ++i) {
    // The source is made anew on each turn, because the replacement takes it away.
    std::string source = MakeFile("source", "version " + std::to_string(i));
    ReplaceFile(source, target);
    EXPECT_FALSE(FileExists(source));
  }
  done = true;
  watcher.join();
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(Contents(target), "version 20");

  // Replacing with a source that is not there must fail before the target is touched.
  FileError e = CatchFileError([&] { ReplaceFile(PathOf("nothing"), target); });
  EXPECT_EQ(e.cause(), FileCause::kNotFound);
  EXPECT_EQ(Contents(target), "version 20");
}

// A whole file written anew keeps the mode and content of the one it replaces until the rename,
// and leaves no temporary file behind.
TEST_F(FileTest, WriteWholeFileReplacesTheFileAndKeepsItsMode) {
  // 0640 differs from the 0600 that temporary files are commonly created with, so a mode that was
  // not carried over would show.
  const std::string path = MakeFile("image", "old");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string text = "new image";
  WriteWholeFile(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  EXPECT_EQ(Contents(path), text);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Counts the entries of the folder: the image itself must be the only one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);

  // A folder that is not there: the error names the file asked for, not the temporary one.
  const std::string missing = PathOf("missing/image");
  const FileError e = CatchFileError([&] {
    WriteWholeFile(missing, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  });
  EXPECT_EQ(e.cause(), FileCause::kNotFound);
  EXPECT_EQ(e.path(), missing);
}

// Links are followed from the folder each one lies in, to the file at the end of the chain; a
// loop gives the path back as it is.
TEST_F(FileTest, ResolveLinksFollowsAChainOfRelativeLinks) {
  // "a" leads to "sub/b", which leads to "../real". The second step is right only when taken from
  // "sub", the folder its link lies in.
  const std::string real = MakeFile("real", "x");
  std::filesystem::create_directory(PathOf("sub"));
  std::filesystem::create_symlink("../real", PathOf("sub/b"));
  std::filesystem::create_symlink("sub/b", PathOf("a"));
  const std::string end = CurrentEnv().ResolveLinks(PathOf("a"));
  EXPECT_FALSE(std::filesystem::is_symlink(end));
  // Compared as files and not as text, since the resolved path may be spelled differently, for
  // example with "sub/.." in it.
  EXPECT_TRUE(SameFile(end, real));
  EXPECT_EQ(CurrentEnv().ResolveLinks(real), real);
  std::filesystem::create_symlink("y", PathOf("x"));
  std::filesystem::create_symlink("x", PathOf("y"));
  EXPECT_EQ(CurrentEnv().ResolveLinks(PathOf("x")), PathOf("x"));
}

// The clock is the Env's: a test that fixes it fixes today's date and the save time text.
TEST(ClockTest, TheDateAndTimeComeFromTheEnv) {
  // A tm counts years from 1900 and months from 0, so 127 and 1 stand for February 2027.
  struct FixedClock : PosixEnv {
    std::tm LocalTimeNow() override {
      std::tm t{};
      t.tm_year = 127;
      t.tm_mon = 1;
      t.tm_mday = 28;
      t.tm_hour = 9;
      return t;
    }
  } env;
  // Declared after env, so it is destroyed first and the fixed clock outlives its use.
  ScopedEnv scoped(&env);
  EXPECT_EQ(LocalToday(), (CivilDate{2027, 2, 28}));
  EXPECT_NE(LocalDateTimeText().find("2027"), std::string::npos) << LocalDateTimeText();
}

TEST_F(FileTest, DeleteFileToleratesMissingFile) {
  std::string path = MakeFile("d", "x");
  EXPECT_TRUE(FileExists(path));
  DeleteFile(path);
  EXPECT_FALSE(FileExists(path));
  // The second deletion finds nothing. An exception here would fail the test.
  DeleteFile(path);
}

TEST(PathTest, FolderOfAndBaseName) {
  // Covers a name without a folder, a file in the root, a doubled slash, which is dropped from the
  // folder, and a trailing slash, which leaves the base name empty.
  struct {
    const char* path;
    const char* folder;
    const char* base;
  } cases[] = {
      {"/a/b/c.dl", "/a/b", "c.dl"}, {"c.dl", ".", "c.dl"}, {"/c.dl", "/", "c.dl"},
      {"a//c.dl", "a", "c.dl"},      {"a/b/", "a/b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FolderOf(c.path), c.folder);
    EXPECT_EQ(BaseName(c.path), c.base);
  }
}

TEST(PathTest, TempFolderFollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before the changes below, because setenv and unsetenv may make the pointer that getenv
  // returned invalid.
  std::string restore = saved != nullptr ? saved : "";
  struct {
    const char* tmpdir;
    const char* folder;
  } cases[] = {{nullptr, "/tmp"}, {"", "/tmp"}, {"/var/tmp/", "/var/tmp"}, {"/x", "/x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    if (c.tmpdir == nullptr) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", c.tmpdir, 1);
    }
    EXPECT_EQ(TempFolder(), c.folder);
  }
  // Puts the variable back for later tests. One that was not set is removed again instead of being
  // set to an empty text.
  if (saved != nullptr) {
    setenv("TMPDIR", restore.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace dl
