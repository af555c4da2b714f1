// Opening stores: header checks, store ids, and files that are short, damaged or hostile.
#include <gtest/gtest.h>

#include <random>

#include "ledger/classes.h"
#include "store/handles.h"
#include "store/store.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

using test::StoreImage;

// Builds small store images in memory, damages chosen bytes in a copy and checks that opening
// refuses the result, or at least ends in nothing worse than an Error. A damage lambda patches the
// copy, and OpenAndTouch then opens it as a document in the test's own folder. The engine is
// global state, so SetUp starts it and TearDown resets it around each test.
class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses(), 256 * 1024); }
  void TearDown() override { EngineReset(); }

  // Gives the damage tests one entry of each kind: 0x1A0 and 0x1C0 share a body and so form a
  // ring, 0x1B0 has a body of its own, 0x1D0 is set without a body, and 0x1E0 is not set at all
  // and stays free. Cases below patch these handles by number, so changing the layout here changes
  // what they test.
  static std::vector<uint8_t> SmallDocument() {
    StoreImage image;
    const uint32_t shared = image.AddBody({1, 2, 3, 4, 5});
    image.Share({0x1A0, 0x1C0}, shared);
    image.Set(0x1B0, image.AddBody(std::vector<uint8_t>(40, 9)));
    image.Set(0x1D0, 0);
    return image.Build();
  }

  // Opens bytes; every handle that opens is resolved. Returns the root or 0; a thrown Error counts
  // as a refusal too. Anything else (a crash, a sanitizer report) fails the test.
  ObjRef OpenAndTouch(const std::vector<uint8_t>& bytes) {
    // A fresh engine for each call: a store left open by the previous case would still hold id 2,
    // and the next document would be given another id.
    EngineInit(LedgerClasses(), 256 * 1024);
    // Declared outside the try so that it outlives a throw. An Error from the open leaves it
    // empty, while an Error from a later ObjResolve still returns the root; a false result
    // therefore means that the open itself refused the bytes.
    ObjRef root = ObjRef{};
    try {
      root = test::OpenDocumentBytes(dir_, bytes);
      if (!root) return ObjRef{};
      const StoreId s = StoreIdOf(root);
      // Starts after the table's own entry and stops at the last whole entry, so EntryOf is not
      // asked for a handle beyond the table.
      for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(s);
           h += kEntrySize) {
        const uint8_t* e = EntryOf(MakeRef(s, Handle{h}));
        // Free entries and entries without a body have nothing to resolve.
        if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
        ObjResolve(MakeRef(s, Handle{h}));
      }
    } catch (const Error&) {
    }
    return root;
  }

  test::TempDir dir_;
};

TEST_F(OpenTest, OpensAFixtureDocumentUnderItsRecordedId) {
  const ObjRef root = test::OpenDocumentBytes(dir_, SmallDocument());
  ASSERT_EQ(root, MakeRef(StoreId{2}, kRootHandle));
  EXPECT_EQ(TField8(StoreId{2}, tbl::kAssignedId), 2);
  EXPECT_EQ(TField8(StoreId{2}, tbl::kRelocate), 0);
  // Compared with the image size because Build puts the handle table last; with nothing changed
  // yet, the projected end is the same number.
  const uint32_t end = TField32(StoreId{2}, tbl::kEndOfData);
  EXPECT_EQ(end, SmallDocument().size()) << "the table ends the data";
  EXPECT_EQ(TField32(StoreId{2}, tbl::kProjectedEnd), end);
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x1C0})),
            std::vector<uint8_t>({1, 2, 3, 4, 5}));
}

// Each case breaks one header field and leaves the rest sound, so a refusal can be traced to the
// check for that field. The length 0x345 is no multiple of the 16-byte entry. The huge length
// 0xFFFFFF00 is one, so it gets past that check, and added to a position in 32 bits it would wrap
// round to 256 bytes before the table.
TEST_F(OpenTest, RefusesWhatIsNotAStore) {
  std::vector<uint8_t> good = SmallDocument();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"127 bytes", [](auto& b) { b.resize(127); }},
      {"format 3", [](auto& b) { Store32(b.data() + fh::kFormat, 3); }},
      {"revision 4", [](auto& b) { Store32(b.data() + fh::kRevision, 4); }},
      {"table past the end", [](auto& b) { Store32(b.data() + fh::kTablePosition, 1u << 30); }},
      {"table length not whole entries",
       [](auto& b) { Store32(b.data() + fh::kTableLength, 0x345); }},
      {"table length huge", [](auto& b) { Store32(b.data() + fh::kTableLength, 0xFFFFFF00u); }},
      {"table inside the header", [](auto& b) { Store32(b.data() + fh::kTablePosition, 4); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(OpenAndTouch(bytes));
    // A refused open must not leave a half-registered store behind, or id 2 would stay taken.
    EXPECT_EQ(Eng().tables[2], 0u) << "the store array is left unchanged";
  }
}

// The header stays sound here and the damage lies in the entries, the free list or the table's own
// class, so the refusal has to come from checking the table's contents while opening.
TEST_F(OpenTest, RefusesHostileHandleTables) {
  const std::vector<uint8_t> good = SmallDocument();
  const uint32_t table = Load32(good.data() + fh::kTablePosition);
  // A handle is the byte offset of its entry within the table, so the entry lies at the table's
  // file position plus the handle.
  auto entry = [&](std::vector<uint8_t>& b, uint32_t h) { return b.data() + table + h; };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"body past the end", [&](auto& b) { Store32(entry(b, 0x1B0) + ent::kWhere, 0x7FFFFFF1); }},
      {"memory address", [&](auto& b) { Store32(entry(b, 0x1B0) + ent::kWhere, 0x1000); }},
      {"body in the header", [&](auto& b) { Store32(entry(b, 0x1B0) + ent::kWhere, 5); }},
      {"length below a header", [&](auto& b) { Store32(entry(b, 0x1B0) + ent::kLength, 3); }},
      {"ring into nowhere",
       [&](auto& b) {
         StoreRef(entry(b, 0x1A0) + ent::kNext, MakeRef(StoreId{2}, Handle{0x9990}));
       }},
      {"ring of another store",
       [&](auto& b) {
         StoreRef(entry(b, 0x1A0) + ent::kNext, MakeRef(StoreId{6}, Handle{0x1B0}));
       }},
      {"ring that never closes",
       [&](auto& b) {
         // 0x1C0 now names itself: a walk from 0x1A0 goes to 0x1C0 and stays there without coming
         // back to its start. A check that only waits for the starting handle would loop for ever.
         StoreRef(entry(b, 0x1C0) + ent::kNext, MakeRef(StoreId{2}, Handle{0x1C0}));
       }},
      {"ring through the table's own entry",
       [&](auto& b) {
         // Where and length are copied from 0x1B0 to the root's entry so that both ring members
         // agree on their body. What remains wrong is that the table's own entry is in a ring at
         // all.
         StoreRef(entry(b, 0x1B0) + ent::kNext, MakeRef(StoreId{2}, kRootHandle));
         Store32(entry(b, kRootHandle.value()) + ent::kWhere,
                 Load32(entry(b, 0x1B0) + ent::kWhere));
         Store32(entry(b, kRootHandle.value()) + ent::kLength,
                 Load32(entry(b, 0x1B0) + ent::kLength));
       }},
      {"free list cycle",
       [&](auto& b) {
         // 0x1E0 is free in the small document, so the list starts at a proper entry and the only
         // fault is that this entry names itself as the next one.
         StoreRef(b.data() + table + tbl::kFreeHead, MakeRef(StoreId{2}, Handle{0x1E0}));
         StoreRef(entry(b, 0x1E0) + ent::kNext, MakeRef(StoreId{2}, Handle{0x1E0}));
       }},
      {"free list into a used handle",
       [&](auto& b) {
         // 0x1B0 has a body. Handing it out as a free handle would overwrite a live object's
         // entry.
         StoreRef(b.data() + table + tbl::kFreeHead, MakeRef(StoreId{2}, Handle{0x1B0}));
       }},
      {"wrong table class", [&](auto& b) { Store32(b.data() + table + hdr::kClass, 0x210); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(OpenAndTouch(bytes));
  }
}

// Long runs of plain entries (a body of its own each) are checked together; damage to one
// entry inside such a run is found all the same, and bodies ending exactly at the end of the file
// are sound.
TEST_F(OpenTest, RefusesDamageInsideLongRunsOfPlainEntries) {
  StoreImage image;
  // Fills the handles 0x1A0 to 0x1570, 318 entries with 8-byte payloads. Each body is named by one
  // handle only, which is what makes the entries plain.
  for (uint32_t h = 0x1A0; h < 0x180 + 320 * kEntrySize; h += kEntrySize)
    image.Set(h, image.AddBody(std::vector<uint8_t>(8, static_cast<uint8_t>(h))));
  const std::vector<uint8_t> good = image.Build();
  const uint32_t table = Load32(good.data() + fh::kTablePosition);
  // Entry 174 counted from the start of the table: 0x180 / 16 = 24, plus 150. It has plain
  // neighbours on both sides, so a check that looks only at the ends of a run would miss it.
  const uint32_t mid = 0x180 + 150 * kEntrySize;  // inside the run of entries 128..191
  auto entry = [&](std::vector<uint8_t>& b, uint32_t h) { return b.data() + table + h; };
  auto where = [&](std::vector<uint8_t>& b, uint32_t h) { return entry(b, h) + ent::kWhere; };
  const uint32_t len = Load32(good.data() + table + mid + ent::kLength);
  const uint32_t size = static_cast<uint32_t>(good.size());
  ASSERT_TRUE(OpenAndTouch(good));
  {
    std::vector<uint8_t> at_end = good;  // the table's own bytes, read as a body: still a body
    // A file position is stored plus one, which makes it odd and tells it from a memory address.
    // Here position size - len gives a body whose last byte is the file's last byte. OpenAndTouch
    // returns the root even if resolving these bytes throws, so the expectation below is about the
    // open alone.
    Store32(where(at_end, mid), size - len + 1);
    Store32(entry(at_end, mid) + ent::kLength, len);
    EXPECT_TRUE(OpenAndTouch(at_end)) << "a body may end at the end of the file";
  }
  // The cases sit close to the limits. Size - len + 5 means position size - len + 4, which ends
  // four bytes past the file. Adding 2 keeps the value odd, so it is still a file position but no
  // longer a multiple of four, while subtracting 1 makes it even and so a memory address.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"body past the end", [&](auto& b) { Store32(where(b, mid), 0x7FFFFFF1); }},
      {"body ending past the file", [&](auto& b) { Store32(where(b, mid), size - len + 5); }},
      {"body in the header", [&](auto& b) { Store32(where(b, mid), 5); }},
      {"body not aligned", [&](auto& b) { Store32(where(b, mid), Load32(where(b, mid)) + 2); }},
      {"memory address", [&](auto& b) { Store32(where(b, mid), Load32(where(b, mid)) - 1); }},
      {"length below a header", [&](auto& b) { Store32(entry(b, mid) + ent::kLength, 3); }},
      {"length huge", [&](auto& b) { Store32(entry(b, mid) + ent::kLength, kMaxTableBytes); }},
      {"body of another store", [&](auto& b) { entry(b, mid)[ent::kHome] = 4; }},
      {"ring into nowhere",
       [&](auto& b) { StoreRef(entry(b, mid) + ent::kNext, MakeRef(StoreId{2}, Handle{0x9990})); }},
      {"entry named twice",
       [&](auto& b) {
         // Entry 124, which lies in the run 64..127. It gets mid's body position and length, so
         // the two entries agree on the body, yet mid's own ring does not lead back to this one.
         uint8_t* other = entry(b, 0x180 + 100 * kEntrySize);  // an earlier run names mid
         StoreRef(other + ent::kNext, MakeRef(StoreId{2}, Handle{mid}));
         Store32(other + ent::kWhere, Load32(where(b, mid)));
         Store32(other + ent::kLength, len);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes);
    EXPECT_FALSE(OpenAndTouch(bytes));
  }
}

TEST_F(OpenTest, TruncatedAndGarbledFilesNeverCrash) {
  const std::vector<uint8_t> good = SmallDocument();
  // Cuts the file at every third length, starting with an empty file, so cuts fall inside the
  // header, the bodies and the table. Results are ignored here and below, since some damaged files
  // may still open.
  for (size_t n = 0; n < good.size(); n += 3)
    OpenAndTouch(std::vector<uint8_t>(good.begin(), good.begin() + n));
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = good;
    // One to eight changes: round 0 makes one, round 7 makes eight. The mask is at least 1, so
    // each change alters its byte, though two may hit the same one.
    const int flips = 1 + round % 8;
    for (int i = 0; i < flips; ++i)
      bytes[rng() % bytes.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    OpenAndTouch(bytes);
  }
}

TEST_F(OpenTest, BodyWithImpossibleLayoutIsADamagedFile) {
  StoreImage image;
  const uint32_t pos = image.AddBody({1, 2, 3});
  image.Set(0x1A0, pos);
  std::vector<uint8_t> bytes = image.Build();
  // The table's entry stays sound, so opening succeeds. The bad value lies in the body's own
  // header, which is looked at only when the object is resolved.
  Store16(bytes.data() + pos + hdr::kFixed, 200);  // fixed part longer than the body
  ASSERT_TRUE(test::OpenDocumentBytes(dir_, bytes));
  try {
    ObjResolve(MakeRef(StoreId{2}, Handle{0x1A0}));
    ADD_FAILURE() << "resolved";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
  }
  // The failed resolve must not have replaced the file position with a memory address, or a later
  // access would take the damaged body for a loaded one.
  EXPECT_TRUE(InFile(EWhere(EntryOf(MakeRef(StoreId{2}, Handle{0x1A0}))))) << "left non-resident";
}

}  // namespace
}  // namespace dl

namespace dl {
namespace {

class ConvertOpenTest : public ::testing::Test {
 protected:
  void SetUp() override { EngineInit(LedgerClasses()); }
  void TearDown() override { EngineReset(); }
  // A reference list at 0x1A0 naming 0x1B0 and 0x1C0, and two byte arrays.
  static test::StoreImage ListDocument() {
    test::StoreImage image;
    image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0}),
                                                   MakeRef(StoreId{2}, Handle{0x1C0}), 0}),
                                   0x230, 4));
    image.Set(0x1B0, image.AddBody({0x11, 0x22}));
    const uint32_t shared = image.AddBody({0x33});
    image.Share({0x1C0, 0x1D0}, shared);
    return image;
  }
  test::TempDir dir_;
};

TEST_F(ConvertOpenTest, SecondDocumentWithTheSameIdIsRelocatedBothWays) {
  test::StoreImage image = ListDocument();
  ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build(), "first.DL"),
            MakeRef(StoreId{2}, kRootHandle));
  // Both files record id 2. The first open holds it, so the second store gets id 4, and its ring
  // links, home ids and references must name store 4 in memory.
  ASSERT_EQ(test::OpenDocumentBytes(dir_, image.Build(), "second.DL"),
            MakeRef(StoreId{4}, kRootHandle));
  EXPECT_EQ(ENext(EntryOf(MakeRef(StoreId{4}, Handle{0x1C0}))), MakeRef(StoreId{4}, Handle{0x1D0}));
  EXPECT_EQ(EHome(EntryOf(MakeRef(StoreId{4}, Handle{0x1C0}))), StoreId{4});
  const ObjRef list = MakeRef(StoreId{4}, Handle{0x1A0});
  EXPECT_EQ(test::Elements(list), test::RefBytes({MakeRef(StoreId{4}, Handle{0x1B0}),
                                                  MakeRef(StoreId{4}, Handle{0x1C0}), 0}));
  EXPECT_EQ(test::Elements(MakeRef(StoreId{4}, Handle{0x1B0})), std::vector<uint8_t>({0x11, 0x22}));

  // Written back, the references carry the recorded id again.
  ObjResolveForWrite(list);
  SpillObject(list);
  // The resolved body's link holds its file position plus one, hence the minus one. The references
  // start 24 bytes after that position, and three of them make the 36 bytes checked next.
  const uint32_t at = OLink(ObjResolve(list)) - 1;
  const std::vector<uint8_t> file = test::ReadBytes(dir_.File("second.DL"));
  ASSERT_GE(file.size(), at + 36u);
  EXPECT_EQ(LoadRef(file.data() + at + 24), MakeRef(StoreId{2}, Handle{0x1B0}));
  EXPECT_EQ(LoadRef(file.data() + at + 28), MakeRef(StoreId{2}, Handle{0x1C0}));
  // Reading the spilled body back converts it a second time, which shows that the two directions
  // undo each other.
  EXPECT_EQ(test::Elements(list), test::RefBytes({MakeRef(StoreId{4}, Handle{0x1B0}),
                                                  MakeRef(StoreId{4}, Handle{0x1C0}), 0}));
}

TEST_F(ConvertOpenTest, FileOfTheOtherByteOrderReadsAndWritesInItsOwnOrder) {
  test::StoreImage image = ListDocument();
  const ObjRef root = test::OpenDocumentBytes(dir_, image.BuildOtherOrder());
  ASSERT_EQ(root, MakeRef(StoreId{2}, kRootHandle));
  EXPECT_EQ(TField8(StoreId{2}, tbl::kByteOrder), 3);
  EXPECT_EQ(ENext(EntryOf(MakeRef(StoreId{2}, Handle{0x1D0}))), MakeRef(StoreId{2}, Handle{0x1C0}));
  const ObjRef list = MakeRef(StoreId{2}, Handle{0x1A0});
  EXPECT_EQ(test::Elements(list), test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0}),
                                                  MakeRef(StoreId{2}, Handle{0x1C0}), 0}));
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x1D0})), std::vector<uint8_t>({0x33}));
  ObjResolveForWrite(list);
  SpillObject(list);
  const uint32_t at = OLink(ObjResolve(list)) - 1;
  const std::vector<uint8_t> file = test::ReadBytes(dir_.File("doc.DL"));
  // Load32 reads in this machine's order, so bytes in the file's order appear swapped. The class
  // in the body's header is swapped as well as the references: 0x230 reads as 0x30020000.
  EXPECT_EQ(Load32(file.data() + at + 24), Swap32(MakeRef(StoreId{2}, Handle{0x1B0}).value()));
  EXPECT_EQ(Load32(file.data() + at + hdr::kClass), Swap32(0x230u));
}

}  // namespace
}  // namespace dl
