// Crash and power loss over a scripted household session, run by the shipped code over an
// in-memory file system: the engine starts (the preferences file made), a new document is filled
// as an import fills it and saved under a name where an older document lies (Save As of a
// never-saved document), edited and saved three times with a compaction of receipts, saved under
// another name where another document lies (Save As of a saved document), edited, saved and
// closed; the tool's compact rewrites that file and the engine stops (the preferences saved).
// The session is stopped before every changing file call in turn (write, set-length, flush,
// create, rename, delete, folder flush, permission change). At each stop, what a process crash
// leaves and what a power loss leaves (unflushed writes and renames not yet flushed in their
// folder dropped, and also with the sector of the last unflushed write filled with garbage) must
// open, pass `check`, and hold exactly the last
// committed state of each file or the one being committed: the older document or the complete new
// one, never a mixture and never nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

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
#include "platform/fault_env.h"
#include "platform/fault_file.h"
#include "resources/template_store.h"
#include "store/format.h"
#include "store/handles.h"
#include "store/store.h"
#include "tests/store/fixture.h"
#include "tools/commands.h"

namespace dl {
namespace {

constexpr char kPrefsFolder[] = "/home/u/.config/divvyloom";
constexpr char kPrefs[] = "/home/u/.config/divvyloom/Divvyloom.pref";
constexpr char kHouse[] = "/home/u/house.DL";  // an older document lies there
constexpr char kCopy[] = "/home/u/copy.DL";    // and another one here
const char* const kWatched[] = {kPrefs, kHouse, kCopy};

// What a file holds once opened: every in-use handle's body, and the tally lines of a document.
struct Content {
  std::map<uint32_t, std::vector<uint8_t>> bodies;
  std::vector<std::string> tally;
  bool operator==(const Content&) const = default;
};

// How many states of each watched file the session has committed; in the run without a stop,
// also the bytes of each state.
struct Progress {
  FaultEnv* env = nullptr;
  std::map<std::string, int> commits;
  std::map<std::string, std::vector<std::vector<uint8_t>>>* states = nullptr;
  void Committed(const std::string& path) {
    ++commits[path];
    if (states) (*states)[path].push_back(env->Bytes(path).value_or(std::vector<uint8_t>{}));
  }
};

// The ledger an import builds, through the ledger API as the import command does: three people,
// a category, receipts with every field confirmed, balances recomputed, and the entry row.
void Import(StoreId s) {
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
    Receipt::Date::Set(r, PackDate(2024u, 3u, static_cast<uint32_t>(i + 1)));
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

ObjRef ReceiptAt(StoreId s, uint32_t i) {
  return ReceiptList::Entry::Get(MakeRef(s, doc_ref::kReceipts), i);
}

// A typed change to receipt `i`'s total and amount, as an action, with the balances recomputed.
void EditTotal(Document& doc, uint32_t i, double cents) {
  const StoreId s = StoreIdOf(doc.main());
  doc.RunAction(action::kTyping, true, [&] {
    const ObjRef r = ReceiptAt(s, i);
    Receipt::Total::Set(r, cents);
    ReceiptItem::Amount::Set(r, 0, cents);
    bool nobody = false;
    RecomputeAll(MakeRef(s, doc_ref::kReceipts), MakeRef(s, doc_ref::kBalances), &nobody);
  });
}

void ThrowIfStopped(const FaultEnv& env) {
  if (env.Stopped()) throw SimulatedCrash();
}

// The whole session; throws SimulatedCrash at the stop.
void Session(FaultEnv& env, Progress& p) {
  EngineStartOptions options;
  options.preferences_folder = kPrefsFolder;
  options.program_folder = FolderOf(env.ProgramPath());
  const EngineStartResult started = EngineStart(options);
  ThrowIfStopped(env);
  if (started != EngineStartResult::kOpen) throw StoreError("the engine does not start");
  p.Committed(kPrefs);
  {
    Document doc;
    doc.New();
    const StoreId s = StoreIdOf(doc.main());
    doc.RunAction(action::kSetup, true, [&] { Import(s); });
    doc.SaveAs(kHouse);
    p.Committed(kHouse);
    EditTotal(doc, 1, 2500);
    doc.Save();
    p.Committed(kHouse);
    EditTotal(doc, 4, 777);
    doc.Save();
    p.Committed(kHouse);
    // Compact receipts 0 to 3, selected in the summary.
    doc.RunAction(action::kCompact, true, [&] {
      const ObjRef context = MakeRef(s, doc_ref::kEditContext);
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = record::ElementAt(context, EditContext::kElement, i);
        ObjResolveForWrite(context)[at] |= SelectionBytes::kSelected;
      }
      CompactReceipts(s);
    });
    doc.Save();
    p.Committed(kHouse);
    doc.SaveAs(kCopy);
    p.Committed(kCopy);
    EditTotal(doc, 0, 1234);
    doc.Save();
    p.Committed(kCopy);
    doc.Close();
    p.Committed(kCopy);
  }
  // The tool's compact, its report kept off the test's output.
  std::ostringstream quiet;
  std::streambuf* const out = std::cout.rdbuf(quiet.rdbuf());
  std::streambuf* const err = std::cerr.rdbuf(quiet.rdbuf());
  ToolArgs compact;
  compact.files = {kCopy};
  try {
    CompactCommand(compact);
  } catch (...) {
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    throw;
  }
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  p.Committed(kCopy);
  EngineStop();
  p.Committed(kPrefs);
}

std::map<uint32_t, std::vector<uint8_t>> Bodies(StoreId s) {
  std::map<uint32_t, std::vector<uint8_t>> bodies;
  for (uint32_t h = kRootHandle.value() + kEntrySize; h + kEntrySize <= TableLength(s);
       h += kEntrySize) {
    const uint8_t* e = EntryOf(MakeRef(s, Handle{h}));
    if ((EState(e) & kStateFree) || EWhere(e) == 0) continue;
    bodies[h] = test::Elements(MakeRef(s, Handle{h}));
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
    if (OpenStoreZero(std::make_unique<FaultFile>(prefs, dir.File("check.pref"))) != ObjRef{}) {
      out.prefs.emplace();
      out.prefs->bodies = Bodies(kPreferencesStore);
    }
  } catch (const std::exception&) {
  }
  if (out.prefs && doc) {
    try {
      std::unique_ptr<File> file = std::make_unique<FaultFile>(*doc, dir.File("check.DL"));
      std::unique_ptr<File> none;
      const ObjRef root = StoreOpen(file, none, 0, ObjRef{});
      if (root) {
        const StoreId s = StoreIdOf(root);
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

// The older documents at kHouse and kCopy: the template document, with modes and groups of
// their own that the replacements must keep.
struct OlderFiles {
  std::vector<uint8_t> older;
  void Apply(FaultEnv& env) const {
    env.Put(kHouse, older, 0664, 42);
    env.Put(kCopy, older, 0640, 43);
  }
};

// One run of the session under `stop` (0: none).
struct SessionRun {
  bool crashed = false;
  std::map<std::string, int> commits;
  // Per watched file: process crash, power loss, power loss with garbage; nullopt when missing.
  std::map<std::string, std::optional<std::vector<uint8_t>>> process, power, garbage;
  std::map<std::string, bool> header_pending;
  std::map<std::string, FileInfo> info;
};
SessionRun RunSession(int stop, const OlderFiles& older,
                      std::map<std::string, std::vector<std::vector<uint8_t>>>* states) {
  FaultEnv env;
  older.Apply(env);
  env.StopAt(stop);
  SessionRun run;
  Progress p;
  p.env = &env;
  p.states = states;
  {
    ScopedEnv scoped(&env);
    try {
      Session(env, p);
    } catch (...) {
      // After the stop, whatever the unwinding code throws is part of the process dying.
      if (!env.Stopped()) throw;
      run.crashed = true;
    }
    EngineReset();
  }
  run.commits = p.commits;
  for (const char* path : kWatched) {
    run.process[path] = env.ProcessCrashImage(path);
    run.power[path] = env.PowerLossImage(path, false);
    run.garbage[path] = env.PowerLossImage(path, true);
    const auto w = env.LastUnflushedWrite(path);
    run.header_pending[path] =
        w && w->position == fh::kTablePosition && w->count == fh::kCommitBytes;
    if (const auto i = env.Stat(path)) run.info[path] = *i;
  }
  return run;
}

TEST(SessionCrashTest, EveryStopLeavesACommittedStateOfEachFile) {
  test::TempDir check_dir;
  const OlderFiles setup{TemplateDocument()};
  std::map<std::string, std::vector<std::vector<uint8_t>>> states;
  states[kPrefs].push_back({});
  states[kHouse].push_back(setup.older);
  states[kCopy].push_back(setup.older);
  const SessionRun clean = RunSession(0, setup, &states);
  ASSERT_FALSE(clean.crashed);
  ASSERT_EQ(states[kHouse].size(), 5u) << "Save As and three saves commit the first document";
  ASSERT_EQ(states[kCopy].size(), 5u) << "Save As, a save, the close and compact the second";
  EXPECT_EQ(clean.info.at(kHouse).mode, 0664u) << "a replaced file keeps its permission bits";
  EXPECT_EQ(clean.info.at(kHouse).gid, 42u) << "and its group";
  EXPECT_EQ(clean.info.at(kCopy).mode, 0640u);
  EXPECT_EQ(clean.info.at(kCopy).gid, 43u);

  // The committed states as the next run sees them.
  const std::vector<uint8_t> last_prefs = states[kPrefs].back();
  std::map<std::string, std::vector<Content>> contents;
  for (const char* path : {kHouse, kCopy}) {
    for (const auto& bytes : states[path]) {
      const Reopened r = Reopen(last_prefs, &bytes, check_dir);
      ASSERT_TRUE(r.doc.has_value());
      EXPECT_EQ(r.check, 0);
      contents[path].push_back(*r.doc);
    }
  }
  for (const auto& bytes : states[kPrefs]) {
    const Reopened r = Reopen(bytes, nullptr, check_dir);
    ASSERT_TRUE(r.prefs.has_value());
    contents[kPrefs].push_back(Content{r.prefs->bodies, {}});
  }
  for (size_t i = 1; i < 4; ++i) EXPECT_NE(contents[kHouse][i], contents[kHouse][i - 1]) << i;
  EXPECT_NE(contents[kHouse][1], contents[kHouse][0]) << "Save As replaced the older document";
  EXPECT_EQ(contents[kCopy][1], contents[kHouse][4]) << "Save As wrote the document's state";
  EXPECT_NE(contents[kCopy][2].tally, contents[kCopy][1].tally) << "the edit changes the tally";
  EXPECT_NE(states[kCopy][4], states[kCopy][3]) << "compact rewrote the file";
  EXPECT_EQ(contents[kCopy][4].tally, contents[kCopy][3].tally);

  int stops = 0, header_stops = 0, header_refused = 0;
  for (int stop = 1;; ++stop) {
    const SessionRun run = RunSession(stop, setup, nullptr);
    if (!run.crashed) break;
    ++stops;
    for (const char* path : kWatched) {
      const bool is_prefs = std::string(path) == kPrefs;
      const int at = run.commits.count(path) ? run.commits.at(path) : 0;
      const std::vector<Content>& committed = contents[path];
      auto in_states = [&](const std::optional<Content>& c) {
        return c && (*c == committed[at] ||
                     (static_cast<size_t>(at + 1) < committed.size() && *c == committed[at + 1]));
      };
      struct Image {
        const char* what;
        const std::optional<std::vector<uint8_t>>* bytes;
        bool garbage;
      };
      const Image images[] = {{"process crash", &run.process.at(path), false},
                              {"power loss", &run.power.at(path), false},
                              {"power loss, garbage", &run.garbage.at(path), true}};
      for (const Image& image : images) {
        SCOPED_TRACE(testing::Message() << "stop " << stop << ", " << path << ", " << image.what
                                        << ", " << at << " commits");
        if (is_prefs) {
          // A preferences file not made yet, or refused, starts afresh from the template.
          const std::vector<uint8_t> bytes = image.bytes->value_or(std::vector<uint8_t>{});
          const Reopened r = Reopen(bytes, nullptr, check_dir);
          ASSERT_TRUE(r.prefs.has_value()) << "the preferences open";
          EXPECT_TRUE(in_states(Content{r.prefs->bodies, {}}))
              << "the preferences hold a committed state";
          continue;
        }
        ASSERT_TRUE(image.bytes->has_value()) << "the document is never missing";
        const Reopened r = Reopen(last_prefs, &**image.bytes, check_dir);
        if (image.garbage && run.header_pending.at(path)) {
          // A torn header: the file opens at one of the two states or is refused cleanly.
          ++header_stops;
          if (!r.doc) {
            ++header_refused;
            continue;
          }
          EXPECT_TRUE(in_states(r.doc)) << "a torn header opens at a committed state";
          continue;
        }
        ASSERT_TRUE(r.doc.has_value()) << "the document opens";
        EXPECT_EQ(r.check, 0) << "check finds the document sound";
        EXPECT_TRUE(in_states(r.doc)) << "the document holds a committed state, never a mixture";
      }
    }
  }
  std::printf("%d stops; torn header: %d, %d refused\n", stops, header_stops, header_refused);
  EXPECT_GT(stops, 100);
}

// Every changing file call of the session failing in turn, as a full disk makes it fail: the
// session ends with the error it reports (or goes on where the error is of no harm), the document
// is closed, and each file holds one of its committed states, never a mixture.
TEST(SessionIoErrorTest, EveryFailedCallLeavesACommittedStateOfEachFile) {
  test::TempDir check_dir;
  const OlderFiles older{TemplateDocument()};
  std::map<std::string, std::vector<std::vector<uint8_t>>> states;
  states[kPrefs].push_back({});
  states[kHouse].push_back(older.older);
  states[kCopy].push_back(older.older);
  ASSERT_FALSE(RunSession(0, older, &states).crashed);
  const std::vector<uint8_t> last_prefs = states[kPrefs].back();
  std::map<std::string, std::vector<Content>> contents;
  for (const char* path : {kHouse, kCopy})
    for (const auto& bytes : states[path])
      contents[path].push_back(*Reopen(last_prefs, &bytes, check_dir).doc);

  int failures = 0, reported = 0;
  for (int call = 1;; ++call) {
    FaultEnv env;
    older.Apply(env);
    env.FailAt(call, FileCause::kDiskFull);
    Progress p;
    p.env = &env;
    {
      ScopedEnv scoped(&env);
      try {
        Session(env, p);
      } catch (const std::exception&) {
        ++reported;
      }
      EngineReset();
    }
    if (env.Calls() < call) break;  // the session made fewer calls: none failed
    ++failures;
    for (const char* path : {kHouse, kCopy}) {
      SCOPED_TRACE(testing::Message() << "call " << call << " fails, " << path);
      const int at = p.commits.count(path) ? p.commits.at(path) : 0;
      const std::vector<Content>& committed = contents[path];
      const std::optional<std::vector<uint8_t>> bytes = env.ProcessCrashImage(path);
      ASSERT_TRUE(bytes.has_value()) << "the document is never missing";
      const Reopened r = Reopen(last_prefs, &*bytes, check_dir);
      ASSERT_TRUE(r.doc.has_value()) << "the document opens";
      EXPECT_EQ(r.check, 0);
      EXPECT_TRUE(*r.doc == committed[at] ||
                  (static_cast<size_t>(at + 1) < committed.size() && *r.doc == committed[at + 1]))
          << "a committed state, never a mixture";
    }
  }
  std::printf("%d failed calls, %d reported\n", failures, reported);
  EXPECT_GT(failures, 100);
  EXPECT_GT(reported, failures / 2) << "most failures reach the caller";
}

// The tool's import, run whole over an older document at its output: stopped before every file
// call, the output is the older document or the complete import, never an empty or partial one.
TEST(ImportCrashTest, TheOutputIsTheOlderDocumentOrTheWholeImport) {
  test::TempDir check_dir;
  // The older document is another household's, so that an empty new one cannot pass for it.
  std::vector<uint8_t> older = TemplateDocument();
  std::string ledger = R"({"people": [{"name": "Cy"}, {"name": "Di"}],
    "receipts": [{"date": "2025-01-01", "paidTo": "Inn", "paidBy": "Di", "total": 800,
                  "items": [{"amount": 800}]}]})";
  constexpr char kIn[] = "/home/u/in.json";
  // The import under `stop`; the output's images afterwards, nullopt when it did not stop.
  auto run = [&](int stop, std::vector<std::vector<uint8_t>>* images, bool* header_pending) {
    FaultEnv env;
    env.Put(kIn, std::vector<uint8_t>(ledger.begin(), ledger.end()));
    env.Put(kHouse, older);
    env.StopAt(stop);
    bool crashed = false;
    {
      ScopedEnv scoped(&env);
      std::ostringstream quiet;
      std::streambuf* const out = std::cout.rdbuf(quiet.rdbuf());
      std::streambuf* const err = std::cerr.rdbuf(quiet.rdbuf());
      ToolArgs args;
      args.files = {kIn, kHouse};
      args.flags = {"--force"};
      try {
        ImportCommand(args);
      } catch (...) {
        crashed = env.Stopped();
      }
      std::cout.rdbuf(out);
      std::cerr.rdbuf(err);
      EngineReset();
    }
    *images = {*env.ProcessCrashImage(kHouse), *env.PowerLossImage(kHouse, false),
               *env.PowerLossImage(kHouse, true)};
    const auto w = env.LastUnflushedWrite(kHouse);
    *header_pending = w && w->position == fh::kTablePosition && w->count == fh::kCommitBytes;
    return crashed;
  };
  std::vector<std::vector<uint8_t>> images;
  bool header_pending = false;
  ASSERT_FALSE(run(0, &images, &header_pending));
  older = images[0];
  ledger = R"({"people": [{"name": "Ann"}, {"name": "Bo"}],
    "receipts": [{"date": "2026-03-01", "paidTo": "Shop", "paidBy": "Ann", "total": 1200,
                  "items": [{"amount": 1200}]},
                 {"date": "2026-03-02", "paidTo": "Shop", "paidBy": "Bo", "total": 300,
                  "items": [{"amount": 300, "description": "milk"}]}]})";
  ASSERT_FALSE(run(0, &images, &header_pending));
  const std::vector<uint8_t> prefs;  // a fresh preferences store reads every document
  const Reopened whole = Reopen(prefs, &images[0], check_dir);
  const Reopened before = Reopen(prefs, &older, check_dir);
  ASSERT_TRUE(whole.doc && before.doc);
  ASSERT_EQ(whole.doc->tally.size(), 1u) << "Bo owes Ann";
  ASSERT_NE(*whole.doc, *before.doc);
  int stops = 0;
  for (int stop = 1;; ++stop) {
    if (!run(stop, &images, &header_pending)) break;
    ++stops;
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "stop " << stop << ", image " << i);
      const Reopened r = Reopen(prefs, &images[i], check_dir);
      if (i == 2 && header_pending && !r.doc) continue;  // a torn header is refused cleanly
      ASSERT_TRUE(r.doc.has_value()) << "the output opens";
      EXPECT_EQ(r.check, 0);
      EXPECT_TRUE(*r.doc == *before.doc || *r.doc == *whole.doc)
          << "the older document or the whole import";
    }
  }
  EXPECT_GT(stops, 20);
}

}  // namespace
}  // namespace dl
