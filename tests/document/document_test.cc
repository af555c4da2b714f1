// The Document's file lifecycle over small document files and, once the template carries it, the
// template document: open read-write or read-only, not-a-store against file errors, save as by
// moving or copying, and close leaving files as they were saved (or deleting never-saved ones).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/actions.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/env.h"
#include "platform/file.h"
#include "store/file_form.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

constexpr Handle kBytesHandle{0x1A0};
constexpr uint32_t kDocumentMainFixed = 0x50;

// A document file: a DocumentMain at 0x220 and a byte array holding `content` at 0x1A0.
std::vector<uint8_t> DocumentBytes(bool saved_once, const std::vector<uint8_t>& content = {1, 2}) {
  test::StoreImage image;
  const uint32_t main =
      image.AddBody(std::vector<uint8_t>(kDocumentMainFixed - hdr::kBytes), kDocumentMainClass, 0);
  image.Set(kDocumentMainHandle.value(), main);
  image.Set(kBytesHandle.value(), image.AddBody(content));
  std::vector<uint8_t> bytes = image.Build();
  Store16(bytes.data() + main + hdr::kFixed, kDocumentMainFixed);
  bytes[Load32(bytes.data() + fh::kTablePosition) + tbl::kSavedOnce] = saved_once;
  return bytes;
}

std::u16string FileNameText(StoreId store) {
  return ReadTableText(TableOfStore(store) + tbl::kFileNameText, kFileNameUnits);
}

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      ScopedVariable engine_tmp("TMPDIR", engine_tmp_.path().c_str());
      EngineStartPrivate();
    }
    tmpdir_.emplace("TMPDIR", tmp_.path().c_str());
  }
  void TearDown() override {
    try {
      doc_.Close();
    } catch (const std::exception&) {
    }
    EngineStopPrivate();
    tmpdir_.reset();
  }

  ObjRef Bytes() const { return MakeRef(StoreIdOf(doc_.main()), kBytesHandle); }
  // Starts the engine again with another heap.
  void Restart(uint32_t heap_size) {
    doc_.Close();
    EngineStopPrivate();
    ScopedVariable engine_tmp("TMPDIR", engine_tmp_.path().c_str());
    EngineStartPrivate(heap_size);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteBytes(dir_.File(name), bytes);
    return dir_.File(name);
  }

  test::TempDir engine_tmp_, tmp_, dir_;
  std::optional<ScopedVariable> tmpdir_;
  Document doc_;
};

TEST_F(DocumentTest, OpenedChangedAndClosedUnsavedLeavesTheFileAsItWas) {
  const std::string path = Write("a.DL", DocumentBytes(true));
  const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(path, stamp);
  const std::vector<uint8_t> before = ReadBytes(path);

  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_FALSE(doc_.read_only());
  EXPECT_FALSE(doc_.never_saved());
  EXPECT_EQ(doc_.path(), path);
  ObjSetLength(Bytes(), 9000, 0);  // pre-extends the file
  SpillObject(Bytes());            // and writes past the committed table
  EXPECT_GT(std::filesystem::file_size(path), before.size());
  doc_.Close();

  EXPECT_FALSE(doc_.is_open());
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(std::filesystem::last_write_time(path), stamp);
}

// The receipt list is one object: a heap that holds it but not it and its grown copy refuses the
// next receipt with that limit named, a heap that cannot hold it refuses the open; each time the
// command or the open changes nothing, in memory or in the file.
TEST_F(DocumentTest, ReceiptListsBeyondTheHeapNameTheLimit) {
  constexpr uint32_t kReceipts = 75000;  // a list of 300 KB
  const std::string path = dir_.File("big.DL");
  Restart(8u << 20);
  doc_.New();
  const StoreId s = StoreIdOf(doc_.main());
  const ObjRef receipt = AddReceipt(s).receipt;
  std::vector<uint8_t> slots(4 * (kReceipts - 1));
  for (uint32_t i = 0; i + 1 < kReceipts; ++i) StoreRef(slots.data() + 4 * i, receipt);
  const ObjRef list = MakeRef(s, doc_ref::kReceipts), context = MakeRef(s, doc_ref::kEditContext);
  ObjInsertBytes(list, ObjLength(list), slots.data(), static_cast<uint32_t>(slots.size()));
  ObjInsertBytes(context, ObjLength(context), nullptr, kReceipts - 1);
  doc_.SaveAs(path);
  doc_.Close();
  const std::vector<uint8_t> saved = ReadBytes(path);

  Restart(512 * 1024);
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  try {
    doc_.RunAction(action::kNewReceipt, true, [&] { AddReceipt(s); });
    ADD_FAILURE() << "a receipt was added";
  } catch (const OutOfMemory& e) {
    EXPECT_NE(std::string(e.what()).find("as many receipts as the program's memory allows (75000)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(ElementCount(list, ReceiptList::kElement), kReceipts);
  EXPECT_FALSE(doc_.modified());
  doc_.Close();
  EXPECT_EQ(ReadBytes(path), saved);

  Restart(256 * 1024);
  try {
    doc_.Open(path);
    ADD_FAILURE() << "the document opened";
  } catch (const OutOfMemory& e) {
    EXPECT_EQ(std::string(e.what()).rfind("This document is too large to open", 0), 0u) << e.what();
  }
  EXPECT_FALSE(doc_.is_open());
  EXPECT_EQ(ReadBytes(path), saved);
  const std::string small = Write("small.DL", DocumentBytes(true));
  EXPECT_EQ(doc_.Open(small), Document::OpenResult::kOpened) << "the engine goes on";
}

TEST_F(DocumentTest, OpenTellsFilesThatAreNoDocumentFromFileErrors) {
  const std::string current = Write("current.DL", DocumentBytes(true));
  ASSERT_EQ(doc_.Open(current), Document::OpenResult::kOpened);
  const ObjRef main = doc_.main();

  test::StoreImage no_main;
  no_main.Set(kBytesHandle.value(), no_main.AddBody({1}));
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"text", std::vector<uint8_t>(300, 'x')},
      {"a store without a DocumentMain", no_main.Build()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("other.DL", c.bytes);
    EXPECT_EQ(doc_.Open(path), Document::OpenResult::kNotAStore);
    EXPECT_EQ(doc_.main(), main) << "the current document stays";
    EXPECT_EQ(ReadBytes(path), c.bytes);
    EXPECT_NO_THROW(OpenFile(path, OpenMode::kReadWrite)) << "nothing keeps it open";
  }

  try {
    doc_.Open(dir_.File("missing.DL"));
    ADD_FAILURE() << "a missing file opened";
  } catch (const FileError& e) {
    EXPECT_EQ(e.cause(), FileCause::kNotFound);
  }
  const std::string busy = Write("busy.DL", DocumentBytes(true));
  const std::unique_ptr<File> holder = OpenFile(busy, OpenMode::kReadWrite);
  try {
    doc_.Open(busy);
    ADD_FAILURE() << "a file another program writes opened";
  } catch (const FileError& e) {
    EXPECT_EQ(e.cause(), FileCause::kSharingViolation);
  }
  // A report left by a rewrite is sent at open; one the store cannot deliver fails the open after
  // the store took the file, which must be closed again.
  test::StoreImage undeliverable;
  undeliverable.Set(kDocumentMainHandle.value(), undeliverable.AddBody({}, 0x7770));
  undeliverable.SetState(kDocumentMainHandle.value(), kStateRefCleared);
  const std::string hostile = Write("hostile.DL", undeliverable.Build());
  EXPECT_ANY_THROW(doc_.Open(hostile));
  EXPECT_NO_THROW(OpenFile(hostile, OpenMode::kReadWrite)) << "nothing keeps it open";

  EXPECT_EQ(doc_.main(), main);
  EXPECT_EQ(doc_.path(), current);
}

TEST_F(DocumentTest, AFileOthersReadOpensReadOnlyAndSavingItFails) {
  const std::string path = Write("r.DL", DocumentBytes(true));
  const std::vector<uint8_t> before = ReadBytes(path);
  const std::unique_ptr<File> reader = OpenFile(path, OpenMode::kReadOnly);
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_TRUE(doc_.read_only());
  EXPECT_THROW(doc_.Save(), FileError);
  EXPECT_TRUE(doc_.is_open());
  doc_.Close();
  EXPECT_EQ(ReadBytes(path), before);
}

// A document whose file wastes enough space is compacted when it closes, unless it was opened
// read-only: such a document is never written, so its file is neither cut nor replaced.
TEST_F(DocumentTest, ClosingCompactsAWastefulDocumentUnlessItIsReadOnly) {
  std::vector<uint8_t> bytes = DocumentBytes(true);
  Store32(bytes.data() + Load32(bytes.data() + fh::kTablePosition) + tbl::kWasted, 20000);
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only);
    const std::string path = Write("w.DL", bytes);
    std::unique_ptr<File> reader;
    if (read_only) reader = OpenFile(path, OpenMode::kReadOnly);
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    ASSERT_EQ(doc_.read_only(), read_only);
    EXPECT_TRUE(StoreAdvisesRewrite(doc_.main()));
    doc_.Close();
    reader.reset();
    EXPECT_EQ(ReadBytes(path) == bytes, read_only);
  }
}

// Another program moves the open document away, or puts another file at its path: Save refuses
// to write into the lost file, and the close's compaction never replaces the file now there.
TEST_F(DocumentTest, AFileMovedAwayIsNeitherSavedIntoNorReplaced) {
  std::vector<uint8_t> bytes = DocumentBytes(true);
  Store32(bytes.data() + Load32(bytes.data() + fh::kTablePosition) + tbl::kWasted, 20000);
  for (bool other_file_there : {false, true}) {
    SCOPED_TRACE(other_file_there);
    const std::string path = Write("m.DL", bytes);
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    std::filesystem::rename(path, dir_.File("moved.DL"));
    if (other_file_there) WriteBytes(path, {'o', 't', 'h', 'e', 'r'});
    try {
      doc_.Save();
      ADD_FAILURE() << "saved into a file that is no longer at its path";
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), FileCause::kNotFound);
    }
    EXPECT_THROW(doc_.Close(), FileError) << "the compaction is refused, and said so";
    if (other_file_there) {
      EXPECT_EQ(ReadBytes(path), std::vector<uint8_t>({'o', 't', 'h', 'e', 'r'}));
    } else {
      EXPECT_FALSE(FileExists(path)) << "no file appears where the document was";
    }
    EXPECT_EQ(ReadBytes(dir_.File("moved.DL")), bytes);
    std::filesystem::remove(path);
  }
}

TEST_F(DocumentTest, ClosingANeverSavedDocumentDeletesItsFile) {
  const std::string path = Write("t.DL", DocumentBytes(false));
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_TRUE(doc_.never_saved());
  doc_.Close();
  EXPECT_FALSE(FileExists(path));
}

TEST_F(DocumentTest, SaveAsOfANeverSavedDocumentMovesItsFile) {
  const std::string temp = Write("t.DL", DocumentBytes(false, {4, 4}));
  const std::string target = Write("b.DL", {'o', 'l', 'd'});
  ASSERT_EQ(doc_.Open(temp), Document::OpenResult::kOpened);
  doc_.SaveAs(target);
  EXPECT_FALSE(FileExists(temp));
  EXPECT_EQ(doc_.path(), target);
  EXPECT_EQ(doc_.StoreFilePath(), target);
  EXPECT_FALSE(doc_.never_saved());
  doc_.Close();

  ASSERT_EQ(doc_.Open(target), Document::OpenResult::kOpened);
  EXPECT_FALSE(doc_.never_saved());
  EXPECT_EQ(FileNameText(StoreIdOf(doc_.main())), u"b.DL");
  EXPECT_EQ(Load16(TableOfStore(StoreIdOf(doc_.main())) + tbl::kFileNameText), 4)
      << "a save counts UTF-16 units, where the template counts bytes";
  EXPECT_EQ(test::Elements(Bytes()), std::vector<uint8_t>({4, 4}));
}

TEST_F(DocumentTest, SaveAsOfASavedDocumentCopiesItAndContinuesInTheCopy) {
  const std::string first = Write("a.DL", DocumentBytes(true, {1}));
  const std::vector<uint8_t> saved = ReadBytes(first);
  const std::string second = dir_.File("b.DL");
  ASSERT_EQ(doc_.Open(first), Document::OpenResult::kOpened);
  ObjSetLength(Bytes(), 5000, 0);
  ObjResolveForWrite(Bytes())[hdr::kBytes] = 2;
  SpillObject(Bytes());
  doc_.SaveAs(second);
  EXPECT_EQ(ReadBytes(first), saved) << "the old file keeps its last saved content";
  EXPECT_EQ(doc_.StoreFilePath(), second);
  ObjResolveForWrite(Bytes())[hdr::kBytes] = 3;
  doc_.Save();

  ASSERT_EQ(doc_.Open(first), Document::OpenResult::kOpened);
  EXPECT_NO_THROW(OpenFile(second, OpenMode::kReadWrite)) << "the previous document is closed";
  EXPECT_EQ(test::Elements(Bytes()), std::vector<uint8_t>({1}));
  ASSERT_EQ(doc_.Open(second), Document::OpenResult::kOpened);
  EXPECT_EQ(test::Elements(Bytes())[0], 3);
  EXPECT_EQ(test::Elements(Bytes()).size(), 5000u - hdr::kBytes);
}

TEST_F(DocumentTest, SaveAsOverAFileAnotherProgramHoldsFailsAndKeepsTheDocument) {
  for (bool saved_once : {false, true}) {
    SCOPED_TRACE(saved_once);
    const std::string path = Write("s.DL", DocumentBytes(saved_once));
    const std::string target = Write("held.DL", {'h'});
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    {
      const std::unique_ptr<File> holder = OpenFile(target, OpenMode::kReadWrite);
      try {
        doc_.SaveAs(target);
        ADD_FAILURE() << "saved over a held file";
      } catch (const FileError& e) {
        EXPECT_EQ(e.cause(), FileCause::kSharingViolation);
      }
    }
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>({'h'}));
    EXPECT_EQ(doc_.StoreFilePath(), path);
    EXPECT_EQ(doc_.never_saved(), !saved_once);
    doc_.SaveAs(target);  // the document still works
    EXPECT_EQ(doc_.StoreFilePath(), target);
    doc_.Close();
  }
}

TEST_F(DocumentTest, NewDocumentStartsEmptyInATemporaryFile) {
  doc_.New();
  const std::string temp = doc_.StoreFilePath();
  EXPECT_EQ(FolderOf(temp), tmp_.path());
  EXPECT_EQ(BaseName(temp).rfind(kNewDocumentPrefix, 0), 0u);
  EXPECT_TRUE(doc_.never_saved());
  EXPECT_TRUE(doc_.path().empty());
  const StoreId s = StoreIdOf(doc_.main());
  const ObjRef receipts = MakeRef(s, kReceiptListHandle);
  EXPECT_EQ(ObjElementBytes(receipts), 0u);
  EXPECT_EQ(ObjResolve(receipts)[26], 0) << "sorted by Date";
  for (uint32_t sheet : {0x300u, 0x310u}) EXPECT_EQ(ObjElementBytes(MakeRef(s, Handle{sheet})), 0u);
  EXPECT_THROW(doc_.Save(), StoreError) << "a new document has no name yet";
  doc_.Close();
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "the temporary file is deleted";

  doc_.New();
  doc_.SaveAs(dir_.File("n.DL"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp_.path())) << "the temporary file moved";
  doc_.Close();
  ASSERT_EQ(doc_.Open(dir_.File("n.DL")), Document::OpenResult::kOpened);
  EXPECT_FALSE(doc_.never_saved());
}

// The real OS with one kind of call failing, as a full disk, a folder the user cannot write or a
// temporary folder on another file system make it fail.
class FailingEnv : public PosixEnv {
 public:
  enum class Fault { kTempFile, kRename, kRenameAcrossFileSystems };
  explicit FailingEnv(Fault fault) : fault_(fault), scoped_(this) {}
  std::unique_ptr<File> CreateTempFile(const std::string& folder,
                                       const std::string& prefix) override {
    if (fault_ == Fault::kTempFile) ThrowSystemError(EACCES, "create a file in", folder);
    return PosixEnv::CreateTempFile(folder, prefix);
  }
  void RenameFile(const std::string& from, const std::string& to) override {
    if (fault_ == Fault::kRename) ThrowSystemError(EIO, "move a file to", to);
    if (fault_ == Fault::kRenameAcrossFileSystems && !renamed_across_) {
      renamed_across_ = true;
      ThrowSystemError(EXDEV, "move a file to", to);
    }
    PosixEnv::RenameFile(from, to);
  }

 private:
  Fault fault_;
  bool renamed_across_ = false;
  ScopedEnv scoped_;
};

uint32_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mode & 07777) : 0;
}

// Save As over an existing file replaces it whole or not at all: whatever fails, the file there
// keeps its bytes and mode, and the document goes on in its own file under its own path.
TEST_F(DocumentTest, SaveAsReplacesTheFileThereWholeOrNotAtAll) {
  using Fault = FailingEnv::Fault;
  struct Case {
    bool saved_once;
    Fault fault;
    bool saves;
  } const cases[] = {
      {false, Fault::kRenameAcrossFileSystems, true},  // copied beside the target, renamed over
      {false, Fault::kRename, false},
      {true, Fault::kTempFile, false},
      {true, Fault::kRename, false},
  };
  const std::vector<uint8_t> old_bytes{'o', 'l', 'd'};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "saved once " << c.saved_once << ", fault " << static_cast<int>(c.fault));
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directory(dir_.path());
    const std::string path = Write("s.DL", DocumentBytes(c.saved_once, {7}));
    const std::vector<uint8_t> saved = ReadBytes(path);
    const std::string target = Write("target.DL", old_bytes);
    chmod(target.c_str(), 0640);
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    const std::string path_before = doc_.path();
    {
      FailingEnv env(c.fault);
      if (c.saves) {
        doc_.SaveAs(target);
      } else {
        EXPECT_THROW(doc_.SaveAs(target), FileError);
      }
    }
    EXPECT_EQ(ModeOf(target), 0640u) << "the file there keeps its mode";
    const std::vector<std::string> left = [&] {
      std::vector<std::string> names;
      for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
        names.push_back(e.path().filename().string());
      std::sort(names.begin(), names.end());
      return names;
    }();
    if (c.saves) {
      EXPECT_EQ(doc_.path(), target);
      EXPECT_EQ(left, std::vector<std::string>({"target.DL"})) << "the temporary file is gone";
      doc_.Close();
      ASSERT_EQ(doc_.Open(target), Document::OpenResult::kOpened);
      EXPECT_EQ(test::Elements(Bytes()), std::vector<uint8_t>({7}));
    } else {
      EXPECT_EQ(ReadBytes(target), old_bytes) << "never truncated or deleted first";
      EXPECT_EQ(left, std::vector<std::string>({"s.DL", "target.DL"})) << "no copy is left";
      EXPECT_EQ(doc_.path(), path_before);
      EXPECT_EQ(doc_.StoreFilePath(), path);
      EXPECT_EQ(doc_.never_saved(), !c.saved_once);
      doc_.SaveAs(target);  // the document still works
      EXPECT_EQ(doc_.StoreFilePath(), target);
      if (c.saved_once) {
        EXPECT_EQ(ReadBytes(path), saved) << "the old file keeps its last saved content";
      }
    }
    doc_.Close();
  }
}

TEST_F(DocumentTest, ANewDocumentSavedUnderANameGetsTheModeOfANewFile) {
  const mode_t mask = umask(027);
  doc_.New();
  doc_.SaveAs(dir_.File("n.DL"));
  umask(mask);
  EXPECT_EQ(ModeOf(dir_.File("n.DL")), 0640u) << "0666 less the umask, not the temporary 0600";
}

// Another spelling of the open document's own file (a "./" in it, a symbolic link) is that file:
// Save As writes it in place and Open does nothing, and nothing is copied onto itself.
// Save As under the document's own name after another program moved its file away, or put another
// file there: the document is saved at that name (not into the lost file, reported as saved), and
// the moved file keeps its last saved state.
TEST_F(DocumentTest, SaveAsUnderTheNameOfAFileMovedAwaySavesThere) {
  const std::vector<uint8_t> bytes = DocumentBytes(true, {5});
  for (bool other_file_there : {false, true}) {
    SCOPED_TRACE(other_file_there);
    const std::string path = Write("m.DL", bytes), moved = dir_.File("moved.DL");
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    std::filesystem::rename(path, moved);
    if (other_file_there) WriteBytes(path, {'o', 't', 'h', 'e', 'r'});
    ObjResolveForWrite(Bytes())[hdr::kBytes] = 6;
    doc_.SaveAs(path);
    doc_.Close();
    EXPECT_EQ(ReadBytes(moved), bytes);
    ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
    EXPECT_EQ(test::Elements(Bytes()), std::vector<uint8_t>({6}));
    doc_.Close();
  }
}

TEST_F(DocumentTest, AnotherSpellingOfTheOpenFileIsTheSameFile) {
  const std::string path = Write("a.DL", DocumentBytes(true, {5}));
  const std::string link = dir_.File("link.DL");
  std::filesystem::create_symlink(path, link);
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  for (const std::string& other : {dir_.path() + "/./a.DL", link}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(doc_.Open(other), Document::OpenResult::kAlreadyOpen);
    ObjResolveForWrite(Bytes())[hdr::kBytes] = 6;
    doc_.SaveAs(other);
    EXPECT_EQ(doc_.StoreFilePath(), path);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
  doc_.Close();
  ASSERT_EQ(doc_.Open(path), Document::OpenResult::kOpened);
  EXPECT_EQ(test::Elements(Bytes()), std::vector<uint8_t>({6}));
}

}  // namespace
}  // namespace dl
