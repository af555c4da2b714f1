// Rewriting stores: dead handles over two rewrites, renumbering, shared bodies, class-size growth,
// byte order and store id, kept table versions, the reports of the next open, older revisions,
// the layered preferences store, and failures that must leave the store file as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <tuple>

#include "ledger/classes.h"
#include "store/class_sizes.h"
#include "store/handles.h"
#include "store/rewrite.h"
#include "store/save.h"
#include "store/store.h"
#include "store/store_file.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using test::Elements;
using test::RefBytes;
using test::StoreImage;

using Bytes = std::vector<uint8_t>;
using Report = std::pair<ObjRef, int>;

// Makes a reference into store 2, the id under which the test documents open, except where a case
// records another id.
constexpr ObjRef Doc(Handle h) {
  return MakeRef(StoreId{2}, Handle{h});
}

// Collects what the engine reports through RecordReport, a free function that has no test object
// to write to. The list outlives each test, so Start clears it whenever it sets up an engine.
std::vector<Report>& Reports() {
  static std::vector<Report> reports;
  return reports;
}
void RecordReport(ObjRef r, int slot) {
  Reports().push_back({r, slot});
}

// A document whose bodies may have any fixed size: StoreImage lays bodies out with a 24-byte
// fixed part, the real one is patched in after Build.
class AnyDocument {
 public:
  // The payload starts right after the 24-byte header and includes any fixed fields beyond it. An
  // object with fixed size 64 and no elements therefore takes 40 payload bytes.
  void Add(uint32_t h, uint32_t cls, uint16_t fixed, uint16_t element, const Bytes& payload) {
    const uint32_t pos = image.AddBody(payload, cls, element);
    fixed_.push_back({pos, fixed});
    image.Set(h, pos);
  }
  // A ClassSizeTable copy at 0x190 recording this program's sizes except `changed`.
  void AddSizes(const std::vector<std::tuple<uint32_t, uint16_t, uint16_t>>& changed,
                uint32_t first_after = kLastClass + kClassStep) {
    Bytes body = LedgerClasses().SizeTableBody();
    for (auto [cls, fixed, element] : changed) {
      // Each class has four bytes in the table, the fixed size in the first two and the element
      // size in the last two.
      Store16(body.data() + cst::kSizes + 4 * ClassIndex(cls), fixed);
      Store16(body.data() + cst::kSizes + 4 * ClassIndex(cls) + 2, element);
    }
    Store32(body.data() + cst::kFirstAfterClasses, first_after);
    // AddBody writes a header of its own, so only the bytes after the header are passed on. The
    // whole table counts as fixed part, hence element size 0.
    Add(kClassSizeTableHandle.value(), kClassSizeTableClass, cst::kFixedSize, 0,
        Bytes(body.begin() + hdr::kBytes, body.end()));
  }
  Bytes Build() {
    Bytes bytes = image.Build();
    // AddBody returned file positions, so they index the built image directly. The patch has to
    // follow Build, because only then do the final bytes exist.
    for (auto [pos, fixed] : fixed_) Store16(bytes.data() + pos + hdr::kFixed, fixed);
    return bytes;
  }
  StoreImage image;

 private:
  std::vector<std::pair<uint32_t, uint16_t>> fixed_;
};

// A file whose n-th write, flush or set-length fails as a full disk.
class FailingFile : public File {
 public:
  FailingFile(std::unique_ptr<File> f, int fail_at) : f_(std::move(f)), fail_at_(fail_at) {}
  void Read(uint64_t p, void* b, size_t n) override { f_->Read(p, b, n); }
  void Write(uint64_t p, const void* b, size_t n) override {
    Count();
    f_->Write(p, b, n);
  }
  uint64_t Length() override { return f_->Length(); }
  void SetLength(uint64_t n) override {
    Count();
    f_->SetLength(n);
  }
  void Flush() override {
    Count();
    f_->Flush();
  }
  FileTime LastWriteTime() override { return f_->LastWriteTime(); }
  void SetLastWriteTime(FileTime t) override { f_->SetLastWriteTime(t); }
  const std::string& Path() const override { return f_->Path(); }
  void Close(bool quiet) override { f_->Close(quiet); }

 private:
  void Count() {
    // Only the call with exactly this number fails. Later ones go through, and a number above the
    // total makes no call fail, which is how the interruption test finds its end.
    if (++calls_ == fail_at_) throw FileError(FileCause::kDiskFull, 28, Path(), "disk full");
  }
  std::unique_ptr<File> f_;
  int fail_at_;
  int calls_ = 0;
};

// Writes a store file, rewrites it while it is closed and opens it again to look at the result.
// Rewrite, Open and Header each go back to the file in path(), so the tests judge what was stored
// and not what an engine still has in memory. What a rewrite did to an object is reported at the
// next open, which is why Reports is compared after Open and not after Rewrite.
class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { EngineReset(); }
  static void Start() {
    EngineInit(LedgerClasses());
    // Set after EngineInit, because the hook belongs to the engine that call has just started.
    Eng().rewrite_report = RecordReport;
    Reports().clear();
  }

  std::string path() const { return dir_.File("doc.DL"); }
  StoreHeader Header() const { return DecodeHeader(test::ReadBytes(path()).data()); }

  // Rewrites the closed store in path() keeping `generations` previous versions, with the
  // program's classes (an engine of its own when none is running).
  void Rewrite(int generations = 1) {
    // Keeps an engine that is already running, so a test may rewrite without losing its state. An
    // engine started here has no report hook; Open starts another one with the hook before reports
    // are expected.
    if (!EngineRunning()) EngineInit(LedgerClasses());
    StoreRewrite(OpenFile(path(), OpenMode::kReadWrite), nullptr, 0, generations);
  }
  // Opens path() as a document in a fresh engine.
  ObjRef Open() {
    Start();
    std::unique_ptr<File> file = OpenFile(path(), OpenMode::kReadWrite);
    std::unique_ptr<File> none;
    // No template and no root reference are given, so the id comes from the file: a store saved
    // under id 4 opens as store 4.
    return StoreOpen(file, none, 0, ObjRef{});
  }
  // The table version `t` of path() in memory byte order, checked.
  Bytes TableAt(const TableTriple& t) {
    std::unique_ptr<File> file = OpenFile(path(), OpenMode::kReadOnly);
    FileContext ctx;
    ctx.store_file = file.get();
    ctx.base = t.base;
    // Begins with the current header, so that byte order and ids are right, and replaces only
    // position, base and length. An earlier version can then be read by the same code as the
    // current one.
    StoreHeader h = Header();
    h.table_position = t.position;
    h.base = t.base;
    h.table_length = t.length;
    Bytes table;
    std::string fault;
    EXPECT_TRUE(ReadTableImage(ctx, h, &table, &fault)) << fault;
    return table;
  }
  // A table version is stored as three 32-bit numbers in a row: position, base and length.
  static TableTriple Triple(const Bytes& table, uint32_t off) {
    return {Load32(table.data() + off), Load32(table.data() + off + 4),
            Load32(table.data() + off + 8)};
  }
  uint8_t State(uint32_t h) { return EState(EntryOf(Doc(Handle{h}))); }
  std::vector<std::string> Folder() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path()))
      names.push_back(e.path().filename().string());
    return names;
  }

  test::TempDir dir_;
};

// An object that no owning reference reaches is marked by the first rewrite and dropped by the
// second. Class 0x230 owns what it refers to and class 0x3D0 does not, so 0x360 is kept by the
// list at 0x1A0, while 0x350 has only a plain reference.
TEST_F(RewriteTest, UnownedObjectSurvivesOneRewriteAndGoesAtTheNext) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(RefBytes({Doc(Handle{0x360})}), 0x230, 4));  // owning
  image.Set(0x1B0,
            image.AddBody(RefBytes({Doc(Handle{0x350}), Doc(Handle{0x360})}), 0x3D0, 4));  // plain
  image.Set(0x350, image.AddBody({5, 5}));
  image.Set(0x360, image.AddBody({6}));
  test::WriteBytes(path(), image.Build());  // 0x340 is free

  Rewrite();
  ASSERT_EQ(Open(), Doc(kRootHandle));
  // Handles from 0x340 on are closed up: 0x340 was free, so 0x350 becomes 0x340 and 0x360 becomes
  // 0x350, and the table ends at 0x360. Unused handles below that keep their places, or the fixed
  // numbers of the predefined objects would shift.
  EXPECT_EQ(TableLength(StoreId{2}), 0x360u) << "the free handle 0x340 is gone";
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})), RefBytes({Doc(Handle{0x350})}));
  EXPECT_EQ(Elements(Doc(Handle{0x1B0})), RefBytes({Doc(Handle{0x340}), Doc(Handle{0x350})}));
  EXPECT_EQ(Elements(Doc(Handle{0x340})), Bytes({5, 5})) << "the unowned object survives the first";
  EXPECT_TRUE(State(0x340) & kStateRewriteMark);
  EXPECT_FALSE(State(0x350) & kStateRewriteMark) << "an owning reference clears the mark";
  EXPECT_FALSE(State(0x1A0) & kStateRewriteMark) << "predefined handles are never marked";
  EXPECT_TRUE(Reports().empty());
  EngineReset();

  Rewrite();
  ASSERT_EQ(Open(), Doc(kRootHandle));
  // The marked object at 0x340 still has no owner and goes, so the one at 0x350 moves down to
  // 0x340 and the table shrinks by one more entry. The owning list follows the move.
  EXPECT_EQ(TableLength(StoreId{2}), 0x350u);
  EXPECT_EQ(Elements(Doc(Handle{0x340})), Bytes({6}));
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})), RefBytes({Doc(Handle{0x340})}));
  EXPECT_EQ(Elements(Doc(Handle{0x1B0})), RefBytes({0, Doc(Handle{0x340})}))
      << "the plain reference is cleared";
  // Slot 2 reports a cleared reference, where slot 1 in the growth test below reports a grown
  // object.
  EXPECT_EQ(Reports(), std::vector<Report>({{Doc(Handle{0x1B0}), 2}}));
  EXPECT_FALSE(State(0x1B0) & kStateRefCleared) << "reported and cleared at open";
}

TEST_F(RewriteTest, BodySharedByThreeHandlesIsWrittenOnce) {
  StoreImage image;
  image.AddBody(Bytes(100, 0xEE));  // dead space
  const uint32_t shared = image.AddBody({1, 2, 3});
  image.Share({0x1A0, 0x1B0, 0x1C0}, shared);
  image.Set(0x1D0, image.AddBody({4}));
  test::WriteBytes(path(), image.Build());

  Rewrite();
  // The 124 bytes of the unnamed body are gone. Each remaining body takes 28 bytes: 24 + 3 and 24
  // + 1, both rounded up to a multiple of four. Writing the shared body once per handle would add
  // 56 bytes more.
  EXPECT_EQ(test::ReadBytes(path()).size(), fh::kSize + 28 + 28 + kDocumentTableMin);
  ASSERT_EQ(Open(), Doc(kRootHandle));
  const uint32_t where = EWhere(EntryOf(Doc(Handle{0x1A0})));
  // The first body follows the header directly, and positions are stored plus one.
  EXPECT_EQ(where, fh::kSize + 1);
  EXPECT_EQ(EWhere(EntryOf(Doc(Handle{0x1B0}))), where);
  EXPECT_EQ(EWhere(EntryOf(Doc(Handle{0x1C0}))), where);
  EXPECT_EQ(ENext(EntryOf(Doc(Handle{0x1A0}))), Doc(Handle{0x1B0}));
  EXPECT_EQ(ENext(EntryOf(Doc(Handle{0x1B0}))), Doc(Handle{0x1C0}));
  EXPECT_EQ(ENext(EntryOf(Doc(Handle{0x1C0}))), Doc(Handle{0x1A0}));
  EXPECT_EQ(Elements(Doc(Handle{0x1C0})), Bytes({1, 2, 3}));
  EXPECT_EQ(Elements(Doc(Handle{0x1D0})), Bytes({4}));
}

TEST_F(RewriteTest, ObjectsGrowToThisProgramsClassSizes) {
  AnyDocument doc;
  // The store was written when 0x300's elements were 4 bytes and the store root 0x2F0 added no
  // fields to the root class, so 0x1D0 and its child 0x270 were 4 bytes shorter.
  doc.AddSizes({{0x300, 24, 4}, {0x2F0, 24, 0}, {0x1D0, 44, 0}, {0x270, 64, 0}});
  doc.Add(0x1A0, 0x300, 24, 4, RefBytes({Doc(Handle{0x1B0}), Doc(Handle{0x1C0})}));
  Bytes fields(40);
  // Distinct non-zero values, so that bytes shifted by the wrong amount or zeros put in the wrong
  // place show up below.
  for (int i = 0; i < 40; ++i) fields[i] = static_cast<uint8_t>(i + 1);
  doc.Add(0x1B0, 0x270, 64, 0, fields);
  doc.Add(0x1C0, 0x2F0, 24, 0, {});
  doc.Add(0x1D0, kClassByteArray, 24, 1, {9, 9});
  test::WriteBytes(path(), doc.Build());

  Rewrite();
  ASSERT_EQ(Open(), Doc(kRootHandle));
  EXPECT_EQ(Reports(),
            std::vector<Report>(
                {{Doc(Handle{0x1A0}), 1}, {Doc(Handle{0x1B0}), 1}, {Doc(Handle{0x1C0}), 1}}));

  const uint8_t* list = ObjResolve(Doc(Handle{0x1A0}));
  EXPECT_EQ(OElement(list), 8);
  // Two elements of 8 bytes after the 24-byte fixed part. Each old reference keeps the first half
  // of its element and zeros fill the second.
  EXPECT_EQ(ELength(EntryOf(Doc(Handle{0x1A0}))), 24u + 16u)
      << "each element 4 bytes longer at its end";
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})), RefBytes({Doc(Handle{0x1B0}), 0, Doc(Handle{0x1C0}), 0}));

  const uint8_t* child = ObjResolve(Doc(Handle{0x1B0}));
  // The old 64 bytes plus the 4 that class 0x2F0 gained. The new field belongs to an ancestor, so
  // it goes in at offset 24 and not at the end, and the 40 old bytes move from 24..63 to 28..67.
  ASSERT_EQ(ELength(EntryOf(Doc(Handle{0x1B0}))), 68u);
  EXPECT_EQ(OFixed(child), 68);
  EXPECT_EQ(Load32(child + 24), 0u) << "zeros at the end of the store root's slice";
  EXPECT_EQ(Bytes(child + 28, child + 68), fields) << "the descendants' fields moved up by 4";
  EXPECT_EQ(OFixed(ObjResolve(Doc(Handle{0x1C0}))), 28);
  EXPECT_EQ(Elements(Doc(Handle{0x1D0})), Bytes({9, 9}));

  const Bytes current = LedgerClasses().SizeTableBody();
  const uint8_t* sizes = ObjResolve(Doc(kClassSizeTableHandle));
  EXPECT_EQ(Bytes(sizes + hdr::kBytes, sizes + cst::kFixedSize),
            Bytes(current.begin() + hdr::kBytes, current.end()))
      << "the store now records this program's sizes";
  // Without this save the file would still hold the pending reports and the open after the next
  // rewrite would deliver them again. The store is then closed so that Rewrite can work on the
  // file.
  StoreCheckpoint(Doc(kRootHandle), UndoLabel{1});
  StoreSave(Doc(kRootHandle));  // the reports delivered, the file no longer holds them
  StoreClose(Doc(kRootHandle), kCloseStoreFile, nullptr);

  Rewrite();  // nothing grows twice
  ASSERT_EQ(Open(), Doc(kRootHandle));
  // The size table in the file now equals the program's, so the rewrite finds no class to grow and
  // object lengths stay at 68 and 40.
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(ELength(EntryOf(Doc(Handle{0x1B0}))), 68u);
  EXPECT_EQ(ELength(EntryOf(Doc(Handle{0x1A0}))), 40u);
}

// Whatever order and id the file had, a rewrite leaves nothing to convert at the next open: the
// file is in this machine's order, and recorded id and saved id are equal.
TEST_F(RewriteTest, WrittenInThisByteOrderUnderTheIdLastSavedUnder) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(RefBytes({Doc(Handle{0x1B0}), Doc(Handle{0x1C0}), 0}), 0x230, 4));
  image.Set(0x1B0, image.AddBody({0x11, 0x22}));
  image.Share({0x1C0, 0x1D0}, image.AddBody({0x33}));
  struct Case {
    const char* what;
    Bytes bytes;
    uint8_t id;
  } cases[] = {
      {"other byte order", image.BuildOtherOrder(), 2},
      {"saved under id 4", image.Build(), 4},
  };
  // The image still records id 2 and its references name store 2. Only the saved id says 4, so the
  // rewrite has to change references, ring links and home ids to 4.
  Store32(cases[1].bytes.data() + fh::kSavedId, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(path(), c.bytes);
    Rewrite();
    const StoreHeader h = Header();
    EXPECT_FALSE(h.other_order);
    // Looks at the raw byte as well, since the decoded header alone could hide a wrong flag in the
    // file.
    EXPECT_EQ(test::ReadBytes(path())[fh::kOtherOrder], 0);
    EXPECT_EQ(h.recorded_id, c.id);
    EXPECT_EQ(h.saved_id, c.id);
    const ObjRef root = Open();
    ASSERT_EQ(root, MakeRef(StoreId{c.id}, kRootHandle));
    EXPECT_EQ(TField8(StoreId{c.id}, tbl::kByteOrder), 0);
    // Zero byte order and zero relocation mean that references and entries are used just as they
    // stand in the file.
    EXPECT_EQ(TField8(StoreId{c.id}, tbl::kRelocate), 0);
    EXPECT_EQ(Elements(MakeRef(StoreId{c.id}, Handle{0x1A0})),
              RefBytes({MakeRef(StoreId{c.id}, Handle{0x1B0}),
                        MakeRef(StoreId{c.id}, Handle{0x1C0}), 0}));
    EXPECT_EQ(Elements(MakeRef(StoreId{c.id}, Handle{0x1B0})), Bytes({0x11, 0x22}));
    EXPECT_EQ(ENext(EntryOf(MakeRef(StoreId{c.id}, Handle{0x1D0}))),
              MakeRef(StoreId{c.id}, Handle{0x1C0}));
    EXPECT_EQ(EHome(EntryOf(MakeRef(StoreId{c.id}, Handle{0x1D0}))), StoreId{c.id});
    EngineReset();
  }
}

TEST_F(RewriteTest, ACloseWhoseRewriteFailsClosesAndReportsIt) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody({1}));
  ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build()), Doc(kRootHandle));
  const Bytes before = test::ReadBytes(path());
  {
    // Lets the creation of the temporary file fail, which is the first thing a rewrite needs. The
    // block ends before the checks, so they run without the replacement.
    test::TempFileEnv env([](const std::string& folder,
                             const std::string&) -> std::unique_ptr<File> {
      throw FileError(FileCause::kAccessDenied, 13, folder, "cannot create a file in the folder");
    });
    try {
      StoreClose(Doc(kRootHandle), kCloseRewrite | kCloseStoreFile | kCloseTemplateFile, nullptr);
      ADD_FAILURE() << "a compaction that did not happen was not reported";
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), FileCause::kAccessDenied);
    }
  }
  // The exception must not leave the store half open: its table is gone, the file's bytes are
  // unchanged, and the file can be opened again for writing.
  EXPECT_EQ(TableOfStore(StoreId{2}), nullptr) << "the store is closed all the same";
  EXPECT_EQ(test::ReadBytes(path()), before);
  EXPECT_NO_THROW(OpenFile(path(), OpenMode::kReadWrite)) << "nothing keeps the file open";
}

// Saves two versions and closes with a rewrite, which keeps the current table and one previous.
// The bodies differ by one byte, 2 in the first save and 3 in the second, so a mix-up of versions
// shows in the value read.
TEST_F(RewriteTest, ClosingWithARewriteKeepsOnePreviousVersionLinked) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody({1}));
  image.Set(0x1B0, image.AddBody({7}));
  ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build()), Doc(kRootHandle));
  const ObjRef root = Doc(kRootHandle);
  StoreCheckpoint(root, UndoLabel{1});
  ObjResolveForWrite(Doc(Handle{0x1A0}))[hdr::kBytes] = 2;
  StoreSave(root);
  StoreCheckpoint(root, UndoLabel{2});
  ObjResolveForWrite(Doc(Handle{0x1A0}))[hdr::kBytes] = 3;
  // The clone is not written to, so it gets a handle but no body of its own and joins the ring of
  // 0x1B0. The rewrite must keep that sharing and not write the body twice.
  const ObjRef copy = ObjClone(Doc(Handle{0x1B0}), root);
  StoreSave(root);
  const StoreHeader saved = Header();
  StoreClose(root, kCloseRewrite | kCloseStoreFile | kCloseTemplateFile, nullptr);
  // The saved table ended the old file. A shorter file shows that bodies and tables of dropped
  // versions are gone.
  EXPECT_LT(test::ReadBytes(path()).size(), saved.table_position + saved.table_length);

  ASSERT_EQ(Open(), root);
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})), Bytes({3}));
  EXPECT_EQ(Elements(copy), Bytes({7}));
  EXPECT_EQ(ENext(EntryOf(copy)), Doc(Handle{0x1B0})) << "the lazy copy still shares the body";
  const StoreHeader h = Header();
  // The previous version stays in the file, but the undo must not step back to it: the value stays
  // 3 and the header still names the same table.
  StoreUndo(root);
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})), Bytes({3}))
      << "the first step after opening cannot be undone";
  EXPECT_EQ(Header().table_position, h.table_position);
  // Waste over the rewritten file: the first save's body of 0x1A0 and both tables.
  EXPECT_EQ(TField32(StoreId{2}, tbl::kWasted), 28 + 2 * kDocumentTableMin);
  EXPECT_EQ(TField32(StoreId{2}, tbl::kReclaimable), 0u);
  EXPECT_FALSE(StoreAdvisesRewrite(root));
  EngineReset();

  const Bytes current = TableAt({h.table_position, h.base, h.table_length});
  const TableTriple prev = Triple(current, tbl::kPreviousTable);
  ASSERT_NE(prev.length, 0u);
  const Bytes previous = TableAt(prev);
  // The two versions point at each other: the current table names the previous one, and this
  // triple must lead back to the table in the header. If the rewrite moved a table without
  // updating both sides, one direction would lead to old positions.
  const TableTriple next = Triple(previous, tbl::kNextTable);
  EXPECT_EQ(next.position, h.table_position);
  EXPECT_EQ(next.length, h.table_length);
  EXPECT_EQ(Triple(previous, tbl::kPreviousTable).length, 0u) << "older versions are gone";
  EXPECT_EQ(previous.size(), kDocumentTableMin) << "the first save knew no copy";
  // The stored position less one is where the body starts, and the payload follows its header. The
  // value 2 shows that the older table has its own body of 0x1A0 and does not name the current
  // one.
  const uint32_t where = Load32(previous.data() + 0x1A0 + ent::kWhere);
  EXPECT_EQ(test::ReadBytes(path())[where - 1 + hdr::kBytes], 2) << "the first save's state";
}

TEST_F(RewriteTest, DocumentOfAnOlderRevisionIsRewrittenAtOpen) {
  AnyDocument doc;
  // That revision's store-0 handles after the classes began at 0x400, here at 0x410.
  doc.AddSizes({}, 0x400);
  doc.Add(0x1A0, 0x3D0, 24, 4,
          RefBytes({MakeRef(kPreferencesStore, Handle{0x400}),
                    MakeRef(kPreferencesStore, Handle{0x300}), Doc(Handle{0x1B0})}));
  doc.Add(0x1B0, kClassByteArray, 24, 1, {8});
  Bytes bytes = doc.Build();
  Store32(bytes.data() + fh::kRevision, 2);

  ASSERT_EQ(test::OpenDocumentBytes(dir_, bytes), Doc(kRootHandle));
  // Read from the file, so it shows that the open wrote the new revision to disk and did not only
  // convert in memory.
  EXPECT_EQ(Header().revision, kRevisionCurrent);
  EXPECT_EQ(Elements(Doc(Handle{0x1A0})),
            RefBytes({MakeRef(kPreferencesStore, Handle{0x410}),
                      MakeRef(kPreferencesStore, Handle{0x300}), Doc(Handle{0x1B0})}));
  EXPECT_EQ(Elements(Doc(Handle{0x1B0})), Bytes({8}));
  EXPECT_EQ(Load32(ObjResolve(Doc(kClassSizeTableHandle)) + cst::kFirstAfterClasses), 0x410u);
}

// Layers a preferences file over a read-only template. Positions below the base lie in the
// template; those from the base on lie in the preferences file, at position minus base. A rewrite
// must therefore copy only bodies at or above the base and leave the others where they are.
TEST_F(RewriteTest, LayeredPreferencesAreRebuiltFromTheTemplateAndCompactedAboveIt) {
  StoreImage templ(0);
  templ.Set(0x1A0, templ.AddBody({1, 2}));
  templ.Set(0x1B0, templ.AddBody({3}));
  Bytes image = templ.Build(kPreferencesTableMin);
  // The base is the template's whole length, so the first position of the layered file follows the
  // template's last byte.
  Store32(image.data() + fh::kBase, static_cast<uint32_t>(image.size()));
  // The predefined handles the template does not use are empty, not free, as in the program's
  // template: new preferences objects get handles from 0x560 on.
  uint8_t* table = image.data() + Load32(image.data() + fh::kTablePosition);
  // The head is emptied together with the entries. If only the entries were cleared, the list
  // would lead to handles that no longer count as free.
  Store32(table + tbl::kFreeHead, 0);
  for (uint32_t h = kRootHandle.value() + kEntrySize; h < kPreferencesTableMin; h += kEntrySize) {
    if (table[h + ent::kState] != kStateFree) continue;
    table[h + ent::kState] = 0;
    Store32(table + h + ent::kNext, 0);
  }
  const uint32_t base = static_cast<uint32_t>(image.size());
  const std::string template_path = dir_.File("template.img");
  const std::string prefs_path = dir_.File("Divvyloom.pref");
  test::WriteBytes(template_path, image);
  // Just a header with an older revision and no table or body of its own. Its table position still
  // points into the template, from which the open has to rebuild the file.
  Bytes old_prefs(image.begin(), image.begin() + fh::kSize);
  Store32(old_prefs.data() + fh::kRevision, 2);
  test::WriteBytes(prefs_path, old_prefs);
  auto open = [&] {
    Start();
    std::unique_ptr<File> file = OpenFile(prefs_path, OpenMode::kReadWrite);
    std::unique_ptr<File> t = OpenFile(template_path, OpenMode::kReadOnly);
    return StoreOpen(file, t, 0, MakeRef(kPreferencesStore, kRootHandle));
  };
  constexpr ObjRef kPrefs = MakeRef(kPreferencesStore, kRootHandle);

  ASSERT_EQ(open(), kPrefs);
  StoreHeader h = DecodeHeader(test::ReadBytes(prefs_path).data());
  EXPECT_EQ(h.revision, kRevisionCurrent);
  EXPECT_EQ(h.derived, 1);
  EXPECT_EQ(h.base, base);
  // In the file itself the table starts right after the header: table position less base gives
  // fh::kSize.
  EXPECT_EQ(h.table_position, base + fh::kSize);
  EXPECT_EQ(test::ReadBytes(prefs_path).size(), fh::kSize + kPreferencesTableMin)
      << "a header and the template's table, no template body";
  EXPECT_EQ(Elements(MakeRef(kPreferencesStore, Handle{0x1A0})), Bytes({1, 2}));

  StoreCheckpoint(kPrefs, UndoLabel{1});
  // Both clones start out sharing the template's body. Writing to the first gives it a body in the
  // preferences file, while the second is not written and goes on sharing.
  const ObjRef own = ObjClone(MakeRef(kPreferencesStore, Handle{0x1B0}), kPrefs);
  ObjResolveForWrite(own)[hdr::kBytes] = 9;
  const ObjRef lazy = ObjClone(MakeRef(kPreferencesStore, Handle{0x1B0}), kPrefs);
  // The first new handle lies just past the predefined ones, because the template's free list was
  // emptied above.
  ASSERT_EQ(HandleOf(own), Handle{kPreferencesTableMin});
  StoreSave(kPrefs);
  StoreClose(kPrefs, kCloseRewrite | kCloseStoreFile | kCloseTemplateFile, nullptr);
  // Header, one 28-byte body for the changed clone, the previous table at its minimum length, and
  // the current table with two entries more for the two clones.
  EXPECT_EQ(test::ReadBytes(prefs_path).size(),
            fh::kSize + 28 + kPreferencesTableMin + kPreferencesTableMin + 2 * kEntrySize)
      << "the own body once, both versions, nothing of the template";

  ASSERT_EQ(open(), kPrefs);
  EXPECT_EQ(Elements(own), Bytes({9}));
  EXPECT_EQ(Elements(lazy), Bytes({3}));
  // The entry holds the position plus one. A position below the base means that the rewrite did
  // not copy the template's body for the unchanged clone.
  EXPECT_LT(EWhere(EntryOf(lazy)) - 1, base) << "still read from the template";
  EXPECT_EQ(Elements(MakeRef(kPreferencesStore, Handle{0x1A0})), Bytes({1, 2}));
}

// Lets the k-th changing call on the temporary file fail, for k = 1, 2, 3 and so on, until a
// rewrite gets through. After each failure the store must have its old bytes, no other file may be
// left in the folder, and the document must open as before.
TEST_F(RewriteTest, InterruptedRewriteLeavesTheStoreFileAsItWas) {
  StoreImage image;
  image.Set(0x1A0, image.AddBody(Bytes(70000, 4)));  // larger than the copy buffer
  // With 0x340 free, a finished rewrite renumbers 0x350. The new file therefore differs from the
  // original, which the loop needs in order to end.
  image.Share({0x1B0, 0x350}, image.AddBody({5}));
  const Bytes original = image.Build();
  test::WriteBytes(path(), original);

  int stops = 0;
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    test::TempFileEnv env([k](const std::string& folder, const std::string& prefix) {
      return std::make_unique<FailingFile>(PosixEnv().CreateTempFile(folder, prefix), k);
    });
    try {
      Rewrite();
    } catch (const FileError& e) {
      EXPECT_EQ(e.cause(), FileCause::kDiskFull);
    }
    // Changed bytes mean that k has gone past the last counted call and the rewrite completed. Up
    // to then, each round is a failure at another step.
    if (test::ReadBytes(path()) != original) break;
    ++stops;
    EXPECT_EQ(Folder(), std::vector<std::string>({"doc.DL"})) << "no temporary file is left";
    ASSERT_EQ(Open(), Doc(kRootHandle));
    EXPECT_EQ(Elements(Doc(Handle{0x350})), Bytes({5}));
    EngineReset();
  }
  // Guards against a loop that ends too early, as it would if the rewrite went round the wrapped
  // file and changed the store directly.
  EXPECT_GE(stops, 6) << "set-length, direct and buffered writes, header, set-length, flush";
  EXPECT_NE(test::ReadBytes(path()), original);
  ASSERT_EQ(Open(), Doc(kRootHandle));
  // The completed rewrite closed the gap at 0x340, so the object that was at 0x350 in the failed
  // rounds is now found here.
  EXPECT_EQ(Elements(Doc(Handle{0x340})), Bytes({5}));

  // No temporary file at all (a folder the user cannot write): a compaction and an upgrade both
  // report it, and the file stays as it was.
  EngineReset();
  const Bytes compacted = test::ReadBytes(path());
  test::TempFileEnv env([](const std::string& folder, const std::string&) -> std::unique_ptr<File> {
    throw FileError(FileCause::kAccessDenied, 13, folder, "read-only folder");
  });
  for (int generations : {1, kRewriteUpgrade})
    EXPECT_THROW(StoreRewrite(OpenFile(path(), OpenMode::kReadWrite), nullptr, 0, generations),
                 FileError);
  EXPECT_EQ(test::ReadBytes(path()), compacted);
}

// Two outcomes are allowed: the rewrite throws and the file keeps its damaged bytes, or it
// succeeds and the new file has to be sound throughout. This asks more than the opening tests,
// where a damaged body may still fail when it is resolved.
TEST_F(RewriteTest, DamagedFilesFailCleanlyOrRewriteIntoSoundStores) {
  StoreImage image;
  // The owning list at 0x1A0 and the plain one at 0x350 refer to each other, so damage also meets
  // a cycle of references, besides the ring of 0x1B0 and 0x1C0.
  image.Set(0x1A0, image.AddBody(RefBytes({Doc(Handle{0x350}), Doc(Handle{0x1B0})}), 0x230, 4));
  image.Share({0x1B0, 0x1C0}, image.AddBody({1, 2, 3}));
  image.Set(0x350, image.AddBody(RefBytes({Doc(Handle{0x1A0})}), 0x3D0, 4));
  const Bytes good = image.Build();
  std::mt19937 rng(5);
  int rewritten = 0;
  for (int round = 0; round < 300; ++round) {
    Bytes bytes = good;
    // One round in ten cuts the file to a random shorter length. The others change one to four
    // bytes with masks that are not zero.
    if (round % 10 == 0) {
      bytes.resize(rng() % bytes.size());
    } else {
      for (int i = 0, n = 1 + round % 4; i < n; ++i)
        bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    test::WriteBytes(path(), bytes);
    try {
      Rewrite();
    } catch (const Error& e) {
      EXPECT_TRUE(e.kind() == ErrorKind::kDamaged || e.kind() == ErrorKind::kIo) << e.what();
      EXPECT_EQ(test::ReadBytes(path()), bytes) << round;
      // The engine stays up after a failure and the next Rewrite goes on using it, so a failed
      // rewrite must not leave anything in it that disturbs a later one.
      continue;
    }
    ++rewritten;
    const ObjRef root = Open();
    ASSERT_TRUE(root) << "round " << round;
    // Taken from the root and not assumed to be 2, because damage to the id fields may make the
    // store open under another id.
    const StoreId s = StoreIdOf(root);
    for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(s);
         h += kEntrySize) {
      const uint8_t* e = EntryOf(MakeRef(s, Handle{h}));
      if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
      // A rewrite copies bodies into a new file, so damage it let through would now be part of a
      // store that claims to be good. That is why each used handle must resolve.
      EXPECT_NO_THROW(ObjResolve(MakeRef(s, Handle{h}))) << "round " << round;
    }
    EngineReset();
  }
  // Keeps the test meaningful: if nearly all damaged files were refused, the checks on rewritten
  // stores would hardly run.
  EXPECT_GT(rewritten, 20);
}

}  // namespace
}  // namespace dl
