// Crash and power loss over a scripted household session: import a ledger, edit, save, edit, save,
// compact receipts, save, close with a rewrite, reopen, and save the preferences. The session is
// stopped at every write, flush and set-length of any of its files (the document, the preferences
// file, the rewrite's temporary file) in turn. At each stop, what a process crash leaves and what a
// power loss leaves (unflushed writes dropped, and also with the sector of the last unflushed write
// filled with garbage) must open, pass `check`, and hold exactly the last committed state of each
// file or the one being committed: the same body bytes for every in-use handle and the same tally.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "document/document.h"
#include "document/engine_start.h"
#include "ledger/actions.h"
#include "ledger/balances.h"
#include "ledger/classes.h"
#include "ledger/compact.h"
#include "ledger/household.h"
#include "ledger/methods.h"
#include "ledger/payup.h"
#include "ledger/receipts.h"
#include "ledger/records.h"
#include "platform/fault_file.h"
#include "resources/template_store.h"
#include "store/format.h"
#include "store/handles.h"
#include "store/methods.h"
#include "store/rewrite.h"
#include "store/save.h"
#include "store/send.h"
#include "store/store.h"
#include "tests/store/fixture.h"
#include "tools/commands.h"

namespace dl {
namespace {

constexpr uint32_t kRootCloseSlot = 3;

// What a file holds once opened: every in-use handle's body, and the tally lines of a document.
struct Content {
  std::map<uint32_t, std::vector<uint8_t>> bodies;
  std::vector<std::string> tally;
  bool operator==(const Content&) const = default;
};

// The session's files and the stop: call number `stop` of a write, flush or set-length on any of
// them crashes every file at once, as the process dies.
struct World {
  int stop = 0;
  int calls = 0;
  std::vector<FaultFile*> files;
  // Of each file, whether its last write since the last flush was the 20-byte header: the one
  // write made in place, which a torn sector can only turn into a file that is refused.
  struct Pending {
    bool header = false;
  };
  std::map<const FaultFile*, Pending> pending;

  void Enter() {
    if (++calls != stop) return;
    for (FaultFile* f : files) f->Crash();
    throw SimulatedCrash();
  }
};

// A borrowed FaultFile whose every changing call is one possible stop.
class Tracked : public BorrowedFile {
 public:
  Tracked(FaultFile* f, World* w) : BorrowedFile(f), f_(f), w_(w) {}
  void Write(uint64_t p, const void* b, size_t n) override {
    w_->Enter();
    BorrowedFile::Write(p, b, n);
    if (n == 0) return;
    w_->pending[f_] = {p == fh::kTablePosition && n == fh::kCommitBytes};
  }
  void SetLength(uint64_t n) override {
    w_->Enter();
    BorrowedFile::SetLength(n);
  }
  void Flush() override {
    w_->Enter();
    BorrowedFile::Flush();
    w_->pending.erase(f_);
  }

 private:
  FaultFile* f_;
  World* w_;
};

// Where the session stands: how many states of each file are committed, and, once a rewrite has
// replaced a file, the durable image of its replacement.
struct Progress {
  int doc_commits = 0;
  int pref_commits = 0;
  std::optional<std::vector<uint8_t>> doc_replaced, pref_replaced;
  // True once every file written by a rewrite was flushed before it was renamed into place.
  bool replacements_durable = true;
  // Filled in the run without a stop: each file's bytes after each commit.
  std::vector<std::vector<uint8_t>>* doc_states = nullptr;
  std::vector<std::vector<uint8_t>>* pref_states = nullptr;
};

// The rewrite's temporary file: a FaultFile whose bytes reach the real file `path` when it is
// closed for the rename, which then replaces the file of the store being closed.
class SpooledTemp : public File {
 public:
  SpooledTemp(std::string path, World* w, Progress* p, bool doc)
      : path_(std::move(path)), tracked_(&image_, w), w_(w), p_(p), doc_(doc) {
    w_->files.push_back(&image_);
  }
  ~SpooledTemp() override { std::erase(w_->files, &image_); }
  void Read(uint64_t p, void* b, size_t n) override { tracked_.Read(p, b, n); }
  void Write(uint64_t p, const void* b, size_t n) override { tracked_.Write(p, b, n); }
  uint64_t Length() override { return tracked_.Length(); }
  void SetLength(uint64_t n) override { tracked_.SetLength(n); }
  void Flush() override { tracked_.Flush(); }
  FileTime LastWriteTime() override { return image_.LastWriteTime(); }
  void SetLastWriteTime(FileTime t) override { image_.SetLastWriteTime(t); }
  const std::string& Path() const override { return path_; }
  void Close(bool quiet) override {
    image_.Close(quiet);
    if (quiet) return;
    test::WriteBytes(path_, image_.Bytes());
    if (image_.DurableImage() != image_.Bytes()) p_->replacements_durable = false;
    (doc_ ? p_->doc_replaced : p_->pref_replaced) = image_.DurableImage();
  }

 private:
  std::string path_;
  FaultFile image_;
  Tracked tracked_;
  World* w_;
  Progress* p_;
  bool doc_;
};

// The ledger an import builds, through the ledger API as the import command does: three people,
// a category, receipts with every field confirmed, balances recomputed, and the entry row.
void Import(uint32_t s) {
  const NewPerson ann = AddPerson(s, u"Ann");
  const NewPerson bo = AddPerson(s, u"Bo");
  const NewPerson cy = AddPerson(s, u"Cy");
  const ObjRef rent = AddCategory(
      s, u"Rent", std::vector<Share>{{ann.person, 0.5}, {bo.person, 0.25}, {cy.person, 0.25}});
  const ObjRef payers[] = {ann.person, bo.person, cy.person};
  std::vector<ObjRef> receipts;
  for (int i = 0; i <= 6; ++i) receipts.push_back(AddReceipt(s).receipt);
  for (int i = 0; i < 6; ++i) {
    const ObjRef r = receipts[i];
    Receipt::Date::Set(r, (2024u << 9) | (3u << 5) | static_cast<uint32_t>(i + 1));
    Receipt::PaidBy::Set(r, payers[i % 3]);
    Receipt::Total::Set(r, 1000.0 * (i + 1));
    Receipt::Confirmed::Set(r, Receipt::kDateConfirmed | Receipt::kPaidByConfirmed |
                                   Receipt::kPaidToConfirmed | Receipt::kTotalConfirmed);
    ReceiptItem::Amount::Set(r, 0, 1000.0 * (i + 1));
    ReceiptItem::ChargeTo::Set(r, 0, i % 2 ? rent : MakeRef(s, doc_ref::kSplitEqually));
    ReceiptItem::OwnedBy::Set(r, 0, MakeRef(s, doc_ref::kNobody));
    ReceiptItem::Flags::Set(r, 0,
                            ReceiptItem::Flags::Get(r, 0) | ReceiptItem::kAmountConfirmed |
                                ReceiptItem::kChargeToConfirmed | ReceiptItem::kOwnedByConfirmed |
                                ReceiptItem::kDescriptionConfirmed);
  }
  bool nobody = false;
  RecomputeAll(MakeRef(s, doc_ref::kReceipts), MakeRef(s, doc_ref::kBalances), &nobody);
}

ObjRef ReceiptAt(uint32_t s, uint32_t i) {
  return ReceiptList::Entry::Get(MakeRef(s, doc_ref::kReceipts), i);
}

// A typed change to receipt `i`'s total and amount, as an action, with the balances recomputed.
void EditTotal(ObjRef main, uint32_t i, double cents) {
  const uint32_t s = StoreIdOf(main);
  RunAction(main, action::kTyping, true, [&] {
    const ObjRef r = ReceiptAt(s, i);
    Receipt::Total::Set(r, cents);
    ReceiptItem::Amount::Set(r, 0, cents);
    bool nobody = false;
    RecomputeAll(MakeRef(s, doc_ref::kReceipts), MakeRef(s, doc_ref::kBalances), &nobody);
  });
}

// The Save command: an action clearing `modified`, then the store written in place.
void Save(ObjRef main) {
  RunAction(main, action::kSave, false, [&] {
    DocumentMain::Modified::Set(main, 0);
    Eng().file_reserve = 0;
    StoreSave(main);
  });
}

// The whole session; throws SimulatedCrash at the stop.
void Session(World* w, FaultFile* prefs, FaultFile* doc, const std::string& folder, Progress* p) {
  SetRewriteTempFileMaker([&, n = 0](const std::string&, const std::string& prefix) mutable {
    return std::make_unique<SpooledTemp>(folder + "/" + prefix + std::to_string(n++), w, p,
                                         p->doc_commits < 5);
  });
  auto committed = [&](bool is_doc) {
    ++(is_doc ? p->doc_commits : p->pref_commits);
    auto* states = is_doc ? p->doc_states : p->pref_states;
    if (states) states->push_back((is_doc ? doc : prefs)->Bytes());
  };
  if (OpenStoreZero(std::make_unique<Tracked>(prefs, w)) == 0)
    throw StoreError("store 0 does not open");
  committed(false);
  ObjClearElements(kLiveObjectMap);

  std::unique_ptr<File> owned = std::make_unique<Tracked>(doc, w);
  std::unique_ptr<File> none;
  const ObjRef root = StoreOpen(owned, none, 0, 0);
  const uint32_t s = StoreIdOf(root);
  const ObjRef main = MakeRef(s, kDocumentMainHandle);
  RunAction(main, action::kSetup, true, [&] { Import(s); });
  Save(main);
  committed(true);
  EditTotal(main, 1, 2500);
  Save(main);
  committed(true);
  EditTotal(main, 4, 777);
  Save(main);
  committed(true);
  // Compact receipts 0 to 3, selected in the summary.
  const ObjRef context = MakeRef(s, doc_ref::kEditContext);
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t at = record::ElementAt(context, EditContext::kElement, i);
    ObjResolveForWrite(context)[at] |= SelectionBytes::kSelected;
  }
  RunAction(main, action::kCompact, true, [&] { CompactReceipts(s); });
  Save(main);
  committed(true);
  // Close, rewriting the file.
  ObjWithdrawLive(MakeRef(s, kReceiptListHandle));
  ObjWithdrawLive(MakeRef(s, kMainWindowRecordHandle));
  StoreClose(root, kCloseStoreFile | kCloseTemplateFile | kCloseRewrite, nullptr);
  ++p->doc_commits;
  if (p->doc_states) p->doc_states->push_back(test::ReadBytes(doc->Path()));
  // The program's exit: the preferences saved and closed.
  Eng().file_reserve = 0;
  StoreSave(MakeRef(0, kRootHandle));
  committed(false);
  ObjSend<void>(SlotOffset(kRootCloseSlot), kPreferencesRoot);
  if (p->pref_replaced) {
    ++p->pref_commits;
    if (p->pref_states) p->pref_states->push_back(test::ReadBytes(prefs->Path()));
  }
}

std::map<uint32_t, std::vector<uint8_t>> Bodies(uint32_t s) {
  std::map<uint32_t, std::vector<uint8_t>> bodies;
  for (uint32_t h = kRootHandle + kEntrySize; h + kEntrySize <= TableLength(s); h += kEntrySize) {
    const uint8_t* e = EntryOf(MakeRef(s, h));
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    bodies[h] = test::Elements(MakeRef(s, h));
  }
  return bodies;
}

// Opens a preferences image and a document image in a fresh engine, as the next run of the
// program would; nothing for a file that does not open. The document is also checked.
struct Reopened {
  std::optional<Content> prefs, doc;
  int check = -1;
};
Reopened Reopen(const std::vector<uint8_t>& prefs, const std::vector<uint8_t>* doc,
                const test::TempDir& dir) {
  Reopened out;
  EngineInit(LedgerClasses());
  InstallLedgerMethods();
  try {
    if (OpenStoreZero(std::make_unique<FaultFile>(prefs, dir.File("check.pref"))) != 0) {
      out.prefs.emplace();
      out.prefs->bodies = Bodies(0);
    }
  } catch (const std::exception&) {
  }
  if (out.prefs && doc) {
    try {
      std::unique_ptr<File> file = std::make_unique<FaultFile>(*doc, dir.File("check.DL"));
      std::unique_ptr<File> none;
      const ObjRef root = StoreOpen(file, none, 0, 0);
      if (root) {
        const uint32_t s = StoreIdOf(root);
        Content c;
        c.bodies = Bodies(s);
        const ObjRef sheet = BalancePair::Display::Get(MakeRef(s, doc_ref::kBalances));
        for (const PayUpLine& line : PayUpLines(sheet)) c.tally.push_back(PayUpLineText(line));
        out.doc = std::move(c);
      }
    } catch (const std::exception&) {
    }
  }
  EngineReset();
  if (doc) {
    const std::string path = dir.File("check.DL");
    test::WriteBytes(path, *doc);
    out.check = CheckCommand({path});
  }
  return out;
}

std::vector<uint8_t> TemplateDocument() {
  EngineInit(LedgerClasses());
  InstallLedgerMethods();
  OpenStoreZero(std::make_unique<FaultFile>(std::vector<uint8_t>{}, "template.pref"));
  std::vector<uint8_t> image = TemplateDocumentImage();
  EngineReset();
  return image;
}

// One run of the session under `stop` (0: none), in a fresh folder state.
struct SessionRun {
  bool crashed = false;
  std::vector<uint8_t> doc_process, doc_power, doc_garbage, pref_process, pref_power, pref_garbage;
  World::Pending doc_pending, pref_pending;
  Progress progress;
};
SessionRun RunSession(int stop, const std::vector<uint8_t>& initial, const test::TempDir& dir,
                      std::vector<std::vector<uint8_t>>* doc_states,
                      std::vector<std::vector<uint8_t>>* pref_states) {
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    std::filesystem::remove_all(e.path());
  SessionRun run;
  run.progress.doc_states = doc_states;
  run.progress.pref_states = pref_states;
  FaultFile prefs({}, dir.File(kPreferencesFileName));
  FaultFile doc(initial, dir.File("house.DL"));
  World w;
  w.stop = stop;
  w.files = {&prefs, &doc};
  EngineInit(LedgerClasses());
  InstallLedgerMethods();
  try {
    Session(&w, &prefs, &doc, dir.path(), &run.progress);
  } catch (const SimulatedCrash&) {
    run.crashed = true;
  }
  EngineReset();
  SetRewriteTempFileMaker({});
  run.doc_pending = w.pending[&doc];
  run.pref_pending = w.pending[&prefs];
  const Progress& p = run.progress;
  if (p.doc_replaced) {
    run.doc_process = test::ReadBytes(doc.Path());
    run.doc_power = run.doc_garbage = *p.doc_replaced;
  } else {
    run.doc_process = doc.ProcessCrashImage();
    run.doc_power = doc.PowerLossImage(false);
    run.doc_garbage = doc.PowerLossImage(true);
  }
  if (p.pref_replaced) {
    run.pref_process = test::ReadBytes(prefs.Path());
    run.pref_power = run.pref_garbage = *p.pref_replaced;
  } else {
    run.pref_process = prefs.ProcessCrashImage();
    run.pref_power = prefs.PowerLossImage(false);
    run.pref_garbage = prefs.PowerLossImage(true);
  }
  return run;
}

TEST(SessionCrashTest, EveryStopLeavesACommittedStateOfEachFile) {
  test::TempDir dir, check_dir;
  const std::vector<uint8_t> initial = TemplateDocument();
  std::vector<std::vector<uint8_t>> doc_states{initial}, pref_states{{}};
  const SessionRun clean = RunSession(0, initial, dir, &doc_states, &pref_states);
  ASSERT_FALSE(clean.crashed);
  ASSERT_EQ(doc_states.size(), 6u) << "import, three saves and the rewrite commit the document";
  ASSERT_TRUE(clean.progress.doc_replaced.has_value()) << "closing rewrote the document";
  EXPECT_TRUE(clean.progress.replacements_durable) << "a rewrite renames only a flushed file";

  // The committed states as the next run sees them; the last preferences state with each.
  std::vector<Content> docs, prefs;
  for (const auto& bytes : doc_states) {
    const Reopened r = Reopen(pref_states.back(), &bytes, check_dir);
    ASSERT_TRUE(r.doc.has_value());
    EXPECT_EQ(r.check, 0);
    docs.push_back(*r.doc);
  }
  for (size_t i = 1; i + 1 < docs.size(); ++i) EXPECT_NE(docs[i], docs[i - 1]) << "state " << i;
  EXPECT_NE(docs[3].tally, docs[1].tally) << "the edits change the tally";
  for (const auto& bytes : pref_states) {
    const Reopened r = Reopen(bytes, nullptr, check_dir);
    ASSERT_TRUE(r.prefs.has_value());
    prefs.push_back(*r.prefs);
  }
  // The reopened document, rewritten, tallies as the last save did.
  EXPECT_EQ(docs[5].tally, docs[4].tally);

  int stops = 0, header_stops = 0, header_refused = 0;
  for (int stop = 1;; ++stop) {
    const SessionRun run = RunSession(stop, initial, dir, nullptr, nullptr);
    if (!run.crashed) break;
    ++stops;
    const int dc = run.progress.doc_commits, pc = run.progress.pref_commits;
    struct Image {
      const char* what;
      const std::vector<uint8_t>* doc;
      const std::vector<uint8_t>* pref;
      bool garbage;
    };
    const Image images[] = {{"process crash", &run.doc_process, &run.pref_process, false},
                            {"power loss", &run.doc_power, &run.pref_power, false},
                            {"power loss, garbage", &run.doc_garbage, &run.pref_garbage, true}};
    for (const Image& image : images) {
      SCOPED_TRACE(testing::Message() << "stop " << stop << ", " << image.what << ", document "
                                      << dc << " commits, preferences " << pc);
      const Reopened r = Reopen(*image.pref, image.doc, check_dir);
      auto in_states = [](const std::optional<Content>& c, const std::vector<Content>& states,
                          int at) {
        return c && (*c == states[at] ||
                     (static_cast<size_t>(at + 1) < states.size() && *c == states[at + 1]));
      };
      // Appends start on a fresh sector after every commit, so garbage in the last sector written
      // never reaches committed bytes; only the 20-byte header is written in place.
      const bool doc_header = image.garbage && run.doc_pending.header;
      ASSERT_TRUE(r.prefs.has_value()) << "the preferences open";
      EXPECT_TRUE(in_states(r.prefs, prefs, pc)) << "the preferences hold a committed state";
      if (!r.prefs) continue;
      if (doc_header) {
        // A torn header: the file opens at one of the two states or is refused cleanly.
        ++header_stops;
        if (!r.doc) {
          ++header_refused;
          continue;
        }
        EXPECT_TRUE(in_states(r.doc, docs, dc)) << "a torn header opens at a committed state";
      } else {
        ASSERT_TRUE(r.doc.has_value()) << "the document opens";
        EXPECT_EQ(r.check, 0) << "check finds the document sound";
        EXPECT_TRUE(in_states(r.doc, docs, dc))
            << "the document holds a committed state, never a mixture";
      }
    }
  }
  std::printf("%d stops; torn header: %d, %d refused\n", stops, header_stops, header_refused);
  EXPECT_GT(stops, 50);
}

}  // namespace
}  // namespace dl
