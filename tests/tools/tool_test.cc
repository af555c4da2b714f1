// divvyloom-tool as a script sees it: exit codes, standard output and one-line errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "document/csv_import.h"
#include "ledger/classes.h"
#include "platform/file.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"
#include "tools/json_reader.h"

namespace dl {
namespace {

// Runs the built command line tool as a child process and checks its exit code, its output and the
// files it leaves. Tool() starts one run through the shell and collects the result; the fixtures
// below add a private environment and helpers that write inputs and import ledgers. The early
// tests build store images byte by byte and look at dump, check and compact, while the later ones
// go through JSON or CSV and judge a command by what another command then prints. Throughout, exit
// code 1 stands for refused or faulty content, 2 for a file that cannot be used and 64 for bad
// usage.
struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// `env`: variable assignments for the tool's environment ("NAME=value ...").
ToolRun Tool(const std::string& args, const test::TempDir& dir, const std::string& env = "") {
  // The same file takes the error output of each run in this folder; the shell's redirection
  // empties it first, so one run's lines never mix with the next one's.
  const std::string err_path = dir.File("stderr.txt");
  // The line goes to the shell unquoted, so a space in a path would split it. For the same reason
  // `env` may hold shell commands as well as assignments, such as "cd folder && " or "umask 027;
  // ", and the redirection still applies to the tool alone.
  const std::string cmd = env + " " + std::string(DL_TOOL_PATH) + " " + args + " 2>" + err_path;
  ToolRun run{};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  // Called only once the output has been read to its end; waiting for the tool earlier could hang,
  // as a tool with much to print blocks on a full pipe.
  const int status = pclose(p);
  // A tool ended by a signal has no exit code and gives -1, which matches none of the codes the
  // tests expect.
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read after the tool has ended, when its error output is complete.
  const std::vector<uint8_t> err = test::ReadBytes(err_path);
  run.err.assign(err.begin(), err.end());
  return run;
}

TEST(ToolTest, DumpPrintsHeaderAndEveryEntry) {
  test::TempDir dir;
  test::StoreImage image;
  const uint32_t pos = image.AddBody({1, 2});
  // Both handles name the one body, so the entries form a ring: the entry of 0x1A0 must list 0x1B0
  // as its next.
  image.Share({0x1A0, 0x1B0}, pos);
  test::WriteBytes(dir.File("a.DL"), image.Build());
  const ToolRun run = Tool("dump " + dir.File("a.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"name\":\"Divvyloom Document 2\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"recordedId\":2"), std::string::npos);
  EXPECT_NE(run.out.find("\"otherByteOrder\":false"), std::string::npos);
  // Handle 416 is 0x1A0. The expected "where" is the body's position plus one, the length 26 is
  // the 24-byte object header plus two bytes, and "next" is a whole reference with store 2 in its
  // top byte.
  const std::string shared = "{\"handle\":416,\"where\":" + std::to_string(pos + 1) +
                             ",\"length\":26,\"next\":" + std::to_string((2u << 24) | 0x1B0) +
                             ",\"home\":2,\"state\":0}";
  EXPECT_NE(run.out.find(shared), std::string::npos) << run.out;
  // 816 is 0x330, a handle this image never sets.
  EXPECT_NE(run.out.find("{\"handle\":816,"), std::string::npos) << "free entries are listed too";
}

TEST(ToolTest, DumpOfSomethingElseExitsTwoWithOneLine) {
  test::TempDir dir;
  // An empty file, a file long enough but with the wrong content, and 127 zero bytes, which is one
  // byte short of the 128-byte header.
  for (const std::string& content :
       {std::string(""), std::string(300, 'x'), std::string(127, '\0')}) {
    test::WriteBytes(dir.File("b.DL"), std::vector<uint8_t>(content.begin(), content.end()));
    const ToolRun run = Tool("dump " + dir.File("b.DL"), dir);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(Tool("dump " + dir.File("missing.DL"), dir).code, 2);
}

TEST(ToolTest, CheckFindsWhatIsWrongAndPassesWhatIsSound) {
  test::TempDir dir;
  // Builds a document whose object 0x1A0 lists two references: a good one to 0x1B0 and the one
  // under test. The class and element size are parameters so that a case can make them disagree.
  auto document = [](ObjRef listed, uint32_t list_class, uint16_t element) {
    test::StoreImage image;
    image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0}), listed}),
                                   list_class, element));
    image.Set(0x1B0, image.AddBody({7}));
    return image.Build();
  };
  // 0x1C0 lies inside the table but is never set, so it is free, while 0x350 lies past the table's
  // end. In the last case class 0x230, whose elements are 4 bytes in the sound cases, is given
  // elements of 1 byte. A null reference and one into the preferences store are both sound.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
    const char* finding;
  } cases[] = {
      {"sound", document(ObjRef{}, 0x230, 4), 0, ""},
      {"store-0 reference", document(MakeRef(kPreferencesStore, Handle{0x460}), 0x230, 4), 0, ""},
      {"free handle", document(MakeRef(StoreId{2}, Handle{0x1C0}), 0x230, 4), 1,
       "free handle 0x1C0"},
      {"outside", document(MakeRef(StoreId{2}, Handle{0x350}), 0x230, 4), 1,
       "outside the table 0x350"},
      {"another store", document(MakeRef(StoreId{6}, Handle{0x1B0}), 0x230, 4), 1,
       "refers to store 6"},
      {"wrong class sizes", document(ObjRef{}, 0x230, 1), 1,
       "handle 0x1A0: does not match its class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(dir.File("c.DL"), c.bytes);
    const ToolRun run = Tool("check " + dir.File("c.DL"), dir);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    // An empty finding is found in any text, so for the sound cases this line proves nothing and
    // the test for empty output below does the work.
    EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
    if (c.code == 0) {
      EXPECT_TRUE(run.out.empty());
    }
  }
  // 64 bytes cannot hold a header, so this is no store at all and gives 2, not the 1 of a store
  // with findings.
  test::WriteBytes(dir.File("c.DL"), std::vector<uint8_t>(64, 1));
  EXPECT_EQ(Tool("check " + dir.File("c.DL"), dir).code, 2);
}

TEST(ToolTest, CheckFollowsEveryTableVersionOfASavedDocument) {
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1}));
  EngineInit(LedgerClasses());
  const ObjRef root = test::OpenDocumentBytes(dir, image.Build(), "s.DL");
  // Three rounds make three more table versions. Each has a changed object and a new clone, so the
  // versions differ in their entries and not just in their position.
  for (uint8_t v = 2; v < 5; ++v) {
    StoreCheckpoint(root, UndoLabel{v});
    ObjResolveForWrite(MakeRef(StoreId{2}, Handle{0x1A0}))[hdr::kBytes] = v;
    ObjClone(MakeRef(StoreId{2}, Handle{0x1A0}), MakeRef(StoreId{2}, Handle{0}));
    StoreSave(root);
  }
  // The document is closed and the engine reset before the tool starts, so that the tool reads a
  // finished file that no one else has open.
  StoreClose(root, kCloseStoreFile, nullptr);
  EngineReset();
  const ToolRun run = Tool("check " + dir.File("s.DL"), dir);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
}

TEST(ToolTest, DumpObjectsDecodesFieldsAndTexts) {
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0})}), 0x230, 4));
  // The text is stored as two-byte units with the low byte first, so these four bytes are the two
  // letters that the dump must print as "Hi".
  image.Set(0x1B0, image.AddBody({'H', 0, 'i', 0}, 0x210, 2));
  test::WriteBytes(dir.File("o.DL"), image.Build());
  const ToolRun run = Tool("dump --objects " + dir.File("o.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  // 560 is 0x230, the class given to the list above. Its only element is a reference, so it is
  // printed at offset 0 with the whole reference as its value.
  EXPECT_NE(run.out.find("\"class\":560"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"offset\":0,\"type\":\"oref\",\"value\":" +
                         std::to_string(MakeRef(StoreId{2}, Handle{0x1B0}).value()) + "}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"text\":\"Hi\""), std::string::npos) << run.out;
}

TEST(ToolTest, CompactDropsDeadSpaceAndKeepsTheDocument) {
  test::TempDir dir;
  test::StoreImage image;
  image.AddBody(std::vector<uint8_t>(500, 1));  // nothing names it
  image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0})}), 0x230, 4));
  image.Set(0x1B0, image.AddBody({7, 7}));
  // The table is 0x400 bytes long, 0xC0 more than the 0x340 that must remain, so compaction has
  // twelve free 16-byte entries to cut from its end.
  const std::vector<uint8_t> bytes = image.Build(0x400);  // free handles above the predefined
  const std::string path = dir.File("c.DL");
  test::WriteBytes(path, bytes);
  const ToolRun run = Tool("compact " + path, dir);
  ASSERT_EQ(run.code, 0) << run.err;
  const size_t after = test::ReadBytes(path).size();
  EXPECT_EQ(run.out, std::to_string(bytes.size()) + " -> " + std::to_string(after) + "\n");
  EXPECT_EQ(run.err, "divvyloom-tool compact: wrote " + path + "\n");
  // Each body is 28 bytes: one is the 24-byte header plus a 4-byte reference, the other 24 + 2 =
  // 26 rounded up to 28. With 128 for the header and 832 for the table the file comes to 1016
  // bytes.
  EXPECT_EQ(after, 128u + 28 + 28 + 0x340) << "header, two bodies, the shortened table";
  EXPECT_EQ(Tool("check " + path, dir).code, 0);
  // Opening the result in the engine shows that the bodies moved while the handles did not: the
  // reference stored in 0x1A0 still leads to 0x1B0.
  EngineInit(LedgerClasses());
  std::unique_ptr<File> file = OpenFile(path, OpenMode::kReadWrite);
  std::unique_ptr<File> none;
  ASSERT_EQ(StoreOpen(file, none, 0, ObjRef{}), MakeRef(StoreId{2}, kRootHandle));
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x1A0})),
            test::RefBytes({MakeRef(StoreId{2}, Handle{0x1B0})}));
  EXPECT_EQ(test::Elements(MakeRef(StoreId{2}, Handle{0x1B0})), std::vector<uint8_t>({7, 7}));
  EngineReset();

  // Content that is no store is refused with 2, whereas a command without its file is bad usage.
  test::WriteBytes(dir.File("d.DL"), std::vector<uint8_t>(300, 'x'));
  const ToolRun refused = Tool("compact " + dir.File("d.DL"), dir);
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(Tool("compact", dir).code, 64);
}

// A compacted file stays the user's file: its permission bits and group are kept, and a symbolic
// link to it stays a link while the file it names is compacted.
TEST(ToolTest, CompactKeepsTheFilesModeAndGroupAndFollowsALink) {
  test::TempDir dir;
  test::StoreImage image;
  image.AddBody(std::vector<uint8_t>(500, 1));  // dead space to drop
  image.Set(0x1A0, image.AddBody({7, 7}));
  const std::vector<uint8_t> bytes = image.Build();
  const std::string path = dir.File("house.DL");
  const std::string link = dir.File("link.DL");
  test::WriteBytes(path, bytes);
  // The target is a relative name, which is resolved from the link's own folder, so the link works
  // wherever the temporary folder is.
  std::filesystem::create_symlink("house.DL", link);
  // Set explicitly because the mode the file was created with depends on the umask of whoever runs
  // the test.
  ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // Another group of the user's where there is one (root may give any).
  const gid_t groups[] = {1, before.st_gid};
  // Group 1 is tried first so that the file's group differs from the one a new file would get;
  // this works only for a user allowed to give it. Otherwise the file's own group is set again and
  // the check below is weaker but still true. A user id of -1 leaves the owner alone.
  gid_t group = before.st_gid;
  for (gid_t g : groups)
    if (chown(path.c_str(), static_cast<uid_t>(-1), g) == 0) {
      group = g;
      break;
    }
  const ToolRun run = Tool("compact " + link, dir);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
  EXPECT_LT(test::ReadBytes(path).size(), bytes.size()) << "the file it names is compacted";
  // Taken through the real path and not the link, so it describes the file that was compacted.
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0664u) << "a 0664 household file stays 0664";
  EXPECT_EQ(after.st_gid, group);
  EXPECT_EQ(Tool("check " + path, dir).code, 0);
}

TEST(ToolTest, DumpObjectsNamesTheRecordsAndTheirFields) {
  test::TempDir dir;
  test::StoreImage image;
  // The fixed fields run up to offset 0x30 counted from the object's start, which includes the
  // 24-byte header. The data is therefore 48 - 24 = 24 bytes of fields and 32 bytes for the item,
  // 56 in all.
  std::vector<uint8_t> receipt(0x30 - hdr::kBytes + 32, 0);  // fixed fields and one item
  StoreF64(receipt.data(), 1234.0);
  const uint32_t pos = image.AddBody(receipt, 0x330, 32);
  image.Set(0x1E0, pos);
  std::vector<uint8_t> bytes = image.Build();
  // Written into the finished image at the body's header: it says that the fixed part ends at
  // 0x30, so the dump reads the last 32 bytes as an item and starts its offsets at 0 again.
  Store16(bytes.data() + pos + hdr::kFixed, 0x30);
  test::WriteBytes(dir.File("r.DL"), bytes);
  const ToolRun run = Tool("dump --objects " + dir.File("r.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  // The total is the first fixed field, so its offset is 24, just past the object header. The
  // value is matched without its closing brace, which leaves open how the number's fraction is
  // printed.
  for (const char* named :
       {"\"record\":\"Receipt\"",
        "{\"name\":\"Receipt.total\",\"offset\":24,\"type\":\"f64\",\"value\":1234",
        "\"name\":\"Receipt.paidBy\"", "{\"name\":\"ReceiptItem.amount\",\"offset\":0,"})
    EXPECT_NE(run.out.find(named), std::string::npos) << named << "\n" << run.out;
  // Reserved fields are left out of the dump, so their names must not appear.
  EXPECT_EQ(run.out.find("\"name\":\"Receipt.reserved"), std::string::npos);
}

// The tool's environment: a home whose preferences file a running program holds, and a folder of
// temporary files of its own, so that what it leaves behind shows.
class ToolBesideTheProgramTest : public ::testing::Test {
 protected:
  // The folder named as HOME is deliberately not created: TearDown can then tell whether the tool
  // made anything there. The preferences file stays open for the whole test, as it would be under
  // a running program.
  ToolBesideTheProgramTest() {
    std::filesystem::create_directories(dir_.File("config/divvyloom"));
    std::filesystem::create_directory(tmp_);
    test::WriteBytes(preferences_, {'p'});
    program_ = OpenFile(preferences_, OpenMode::kReadWrite);
  }
  // Runs the tool in `folder` (the test's own folder when empty).
  ToolRun Run(const std::string& args, const std::string& folder = "") {
    // The change of folder comes before the assignments, since those must stand directly in front
    // of the tool's name to reach its environment.
    return Tool(args, dir_,
                (folder.empty() ? "" : "cd " + folder + " && ") + "HOME=" + dir_.File("home") +
                    " XDG_CONFIG_HOME=" + dir_.File("config") + " TMPDIR=" + tmp_);
  }
  // Runs after every test of this fixture and of the one derived from it, so each command is also
  // checked for stray temporary files, for a change to the preferences and for a home folder
  // created by the way.
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "temporary files left behind";
    EXPECT_EQ(test::ReadBytes(preferences_), std::vector<uint8_t>({'p'}));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("home")));
  }
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order they are declared.
  test::TempDir dir_;
  const std::string tmp_ = dir_.File("tmp");
  const std::string preferences_ = dir_.File("config/divvyloom/Divvyloom.pref");
  std::unique_ptr<File> program_;
};

TEST_F(ToolBesideTheProgramTest, TemplateWritesThePreferencesAndTheDocumentImages) {
  const ToolRun prefs = Run("template --preferences " + dir_.File("p.img"));
  ASSERT_EQ(prefs.code, 0) << prefs.err;
  EXPECT_EQ(prefs.err, "divvyloom-tool template: wrote " + dir_.File("p.img") + "\n");
  const std::vector<uint8_t> image = test::ReadBytes(dir_.File("p.img"));
  ASSERT_GT(image.size(), fh::kSize);
  // The name has 23 characters and starts at the file's first byte.
  EXPECT_EQ(std::string(image.begin(), image.begin() + 23), "Divvyloom Preferences 2");
  // A template records a base in its header, and this image must give its whole length there. An
  // image cut short or padded would fail here.
  EXPECT_EQ(Load32(image.data() + fh::kBase), image.size()) << "the base is its own length";
  const ToolRun check = Run("check " + dir_.File("p.img"));
  EXPECT_EQ(check.code, 0) << "check reads a template image as the template it is\n"
                           << check.out << check.err;

  // Neither a missing kind nor an unknown one picks a default; both are usage errors.
  EXPECT_EQ(Run("template").code, 64);
  EXPECT_EQ(Run("template --other " + dir_.File("x")).code, 64);

  const ToolRun doc = Run("template --document " + dir_.File("d.DL"));
  ASSERT_EQ(doc.code, 0) << doc.err;
  const std::vector<uint8_t> document = test::ReadBytes(dir_.File("d.DL"));
  ASSERT_GT(document.size(), fh::kSize);
  EXPECT_EQ(std::string(document.begin(), document.begin() + 20), "Divvyloom Document 2");
  EXPECT_EQ(Run("check " + dir_.File("d.DL")).code, 0);
}

TEST_F(ToolBesideTheProgramTest, NewMakesADocumentAsTheProgramDoes) {
  const std::string path = dir_.File("n.DL");
  // Three bytes that are no document stand in the way, so the run needs --force and must replace
  // them entirely for the check below to pass.
  test::WriteBytes(path, {'o', 'l', 'd'});
  const ToolRun made = Run("new " + path + " --force");
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err, "divvyloom-tool new: wrote " + path + "\n");
  const ToolRun check = Run("check " + path);
  EXPECT_EQ(check.code, 0) << check.out << check.err;
  const ToolRun dump = Run("dump --objects " + path);
  ASSERT_EQ(dump.code, 0) << dump.err;
  EXPECT_NE(dump.out.find(
                "{\"name\":\"ReceiptList.sortKey\",\"offset\":26,\"type\":\"byte\",\"value\":0}"),
            std::string::npos)
      << dump.out;
  EXPECT_NE(dump.out.find("\"record\":\"DocumentMain\""), std::string::npos);
  EXPECT_EQ(Run("new").code, 64);
  // A folder that does not exist is not created; the path is a file problem and gives 2.
  EXPECT_EQ(Run("new " + dir_.File("missing/n.DL")).code, 2);
}

// --- The ledger commands: import, export, tally, payup, compact-receipts ---

// The JSON text with every object's members sorted by key, so two texts compare equal up to the
// order of keys.
std::string Canonical(const JsonValue& v) {
  switch (v.type) {
    case JsonValue::Type::kNull:
      return "null";
    case JsonValue::Type::kBool:
      return v.boolean ? "true" : "false";
    case JsonValue::Type::kNumber: {
      char buf[40];
      // Seventeen significant digits tell any two doubles apart, so numbers that differ at all
      // give different texts. The longest such text has 24 characters and fits the buffer.
      std::snprintf(buf, sizeof buf, "%.17g", v.number);
      return buf;
    }
    case JsonValue::Type::kString:
      // The text is not escaped again. The result is only ever compared with another one made
      // here, never parsed.
      return "\"" + v.text + "\"";
    case JsonValue::Type::kArray: {
      std::string out = "[";
      // Array items keep their order, because the order of people, receipts and items is part of
      // the ledger.
      for (const JsonValue& item : v.items) out += Canonical(item) + ",";
      return out + "]";
    }
    case JsonValue::Type::kObject: {
      std::vector<std::string> members;
      for (const JsonMember& m : v.members) members.push_back(m.key + ":" + Canonical(m.value));
      // Each member is already a whole "key:value" text, so sorting these texts puts the members
      // in one order however the input had them.
      std::sort(members.begin(), members.end());
      std::string out = "{";
      for (const std::string& m : members) out += m + ",";
      return out + "}";
    }
  }
  return "";
}
std::string Canonical(const std::string& text) {
  return Canonical(ParseJson(text));
}

// Two people; Ann paid 30.00 for Split Equally, so Bob owes her 15.00. Names and texts outside
// ASCII, an inactive person and category, items with a custom choice, a description and tax.
constexpr const char* kLedger = R"({
 "people":[{"name":"Ann","movedIn":"2026-03-01","movedOut":null,"active":true},
           {"name":"Bob","movedIn":null,"movedOut":null,"active":true},
           {"name":"Zoë","movedIn":null,"movedOut":"2026-01-31","active":false}],
 "categories":[{"name":"Food","shares":{"Ann":0.6,"Bob":0.4},"active":true},
               {"name":"Old","shares":{"Bob":0.5,"Zoë":0.5},"active":false}],
 "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.08},
 "receipts":[
  {"date":"2026-03-05","paidTo":"Corner Shop","paidBy":"Ann","total":3000,
   "items":[{"amount":3000,"taxed":false,"taxRate":0,"description":null,
             "chargeTo":"Split Equally","ownedBy":"nobody"}]},
  {"date":"2026-03-06","paidTo":"Café","paidBy":"Bob","total":1060,
   "items":[{"amount":600,"taxed":true,"taxRate":0.1,"description":"toaster","chargeTo":"Food",
             "ownedBy":"Ann"},
            {"amount":400,"taxed":false,"taxRate":0,"description":null,
             "chargeTo":{"Ann":0.25,"Bob":0.75},"ownedBy":"nobody"}]},
  {"date":"2026-03-07","paidTo":"Café","paidBy":"Bob","total":-200,
   "items":[{"amount":-200,"taxed":false,"taxRate":0,"description":null,"chargeTo":"Bob",
             "ownedBy":"nobody"}]}]})";

// Adds the ledger commands to the guarded environment. Write makes an input file and returns its
// path for use in a command line, Imported turns JSON into a document, and RunIn fixes the locale
// so that amounts and dates in the expected texts do not depend on the machine.
class LedgerToolTest : public ToolBesideTheProgramTest {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    test::WriteBytes(dir_.File(name), std::vector<uint8_t>(text.begin(), text.end()));
    return dir_.File(name);
  }
  // A document imported from `ledger`.
  std::string Imported(const std::string& name, const std::string& ledger = kLedger) {
    // The input always goes to in.json, so a second call in the same test replaces the first one's
    // JSON but not its document. A failed import is reported here and the path is still returned.
    const ToolRun run = Run("import " + Write("in.json", ledger) + " " + dir_.File(name));
    EXPECT_EQ(run.code, 0) << run.err;
    return dir_.File(name);
  }
  ToolRun RunIn(const std::string& args) { return Run(args + " --locale en_US"); }
};

// Commands that make a file never replace one silently: an existing output is refused (exit 1, one
// line saying so) unless --force, an output that is one of the inputs always is, and what was
// there stays as it was.
TEST_F(LedgerToolTest, CommandsThatMakeAFileRefuseAnExistingOneUnlessForced) {
  const std::string json = Write("x.json", kLedger);
  const std::string out = dir_.File("a.DL");
  struct Case {
    std::string args;
    std::string target;
  } const cases[] = {
      {"new " + out, out},
      {"template --document " + out, out},
      {"import " + json + " " + out, out},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Put back before every case, because the forced run of the case before has replaced it with a
    // document.
    test::WriteBytes(c.target, {'m', 'i', 'n', 'e'});
    // Checks in turn that the refusal gives 1, that it is one line, and that the four bytes are
    // still there; only then does the same command with --force have to succeed.
    const ToolRun refused = Run(c.args);
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(test::ReadBytes(c.target), std::vector<uint8_t>({'m', 'i', 'n', 'e'}));
    const ToolRun forced = Run(c.args + " --force");
    EXPECT_EQ(forced.code, 0) << forced.err;
    EXPECT_EQ(Run("check " + c.target).code, 0);
  }
  // The input named again as the output, directly or through a link.
  std::filesystem::create_symlink(json, dir_.File("same.DL"));
  const std::vector<uint8_t> ledger = test::ReadBytes(json);
  for (const std::string& output : {json, dir_.File("same.DL")}) {
    SCOPED_TRACE(output);
    // Here --force does not help: replacing the output would destroy the very file being read.
    const ToolRun same = Run("import " + json + " " + output + " --force");
    EXPECT_EQ(same.code, 1);
    EXPECT_NE(same.err.find("is also an input"), std::string::npos) << same.err;
    EXPECT_EQ(test::ReadBytes(json), ledger) << "the JSON input is never replaced";
  }
}

// A new document, moved into place from its temporary file, gets the mode any file the user makes
// gets (0666 less the umask), not the temporary file's 0600.
TEST_F(LedgerToolTest, NewDocumentsGetTheModeOfANewFile) {
  const std::string made = dir_.File("made.DL");
  const std::string imported = dir_.File("imported.DL");
  ASSERT_EQ(Run("new " + made, "").code, 0);
  // Calls Tool directly to put a umask in front of the command. With 027 the mode 0666 becomes
  // 0640, which differs from the 0600 of a temporary file.
  ASSERT_EQ(Tool("import " + Write("in.json", kLedger) + " " + imported, dir_,
                 "umask 027; TMPDIR=" + tmp_)
                .code,
            0);
  struct stat st;
  ASSERT_EQ(stat(imported.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // umask can only be read by setting it, so it is set to 0 for a moment and put back at once. The
  // first document was made under this inherited value.
  const mode_t mask = umask(0);
  umask(mask);
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

// A document another program holds (so it opens read-only) is refused before any change, with a
// message that says why; the file is left as it was.
TEST_F(LedgerToolTest, ChangingCommandsRefuseADocumentThatMayOnlyBeRead) {
  const std::string path = Imported("held.DL");
  const std::vector<uint8_t> before = test::ReadBytes(path);
  // Stays open across both commands and stands for the other program.
  const std::unique_ptr<File> reader = OpenFile(path, OpenMode::kReadOnly);
  for (const std::string& args : {"payup " + path, "compact-receipts " + path + " --rows 0,1"}) {
    SCOPED_TRACE(args);
    const ToolRun run = RunIn(args);
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("in use by another program"), std::string::npos) << run.err;
    // The refusal must come from the check made on opening and not from a write that failed later
    // with the system's own message.
    EXPECT_EQ(run.err.find("Bad file descriptor"), std::string::npos) << run.err;
    EXPECT_EQ(test::ReadBytes(path), before);
  }
}

TEST_F(LedgerToolTest, ExportOfAnImportGivesTheLedgerBack) {
  const std::string path = Imported("a.DL");
  const std::vector<uint8_t> file = test::ReadBytes(path);
  const ToolRun run = RunIn("export " + path);
  ASSERT_EQ(run.code, 0) << run.err;
  // Compared in canonical form, since the export may order the keys differently from the text
  // above.
  EXPECT_EQ(Canonical(run.out), Canonical(kLedger)) << run.out;
  EXPECT_EQ(test::ReadBytes(path), file) << "reading leaves the file as it was";
  EXPECT_EQ(Run("check " + path).code, 0);
  // The first export is now the input, so both sides have the tool's own key order and number
  // forms and can be compared as plain text.
  const ToolRun again = RunIn("export " + Imported("b.DL", run.out));
  EXPECT_EQ(again.out, run.out) << "a second round trip is byte for byte the same";
}

TEST_F(LedgerToolTest, ExportCsvHasOneRowPerItemInTheLocalesForms) {
  const ToolRun run = Run("export " + Imported("c.DL") + " --csv --locale de_DE");
  ASSERT_EQ(run.code, 0) << run.err;
  // One heading and four items, since the Café receipt of the 6th has two, make five lines. The
  // row looked for is its second item: a custom split prints as "Custom", and amounts are quoted
  // because their decimal comma would otherwise end the field. The total is 600 plus 10 percent
  // tax plus 400, or 10.60.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << run.out;
  // The German currency form puts a no-break space before the sign.
  EXPECT_NE(run.out.find("06.03.2026,Café,Bob,\"10,60\u00a0€\",2,\"4,00\u00a0€\",no,\"0,00%\",,"
                         "Custom,nobody\n"),
            std::string::npos)
      << run.out;
}

TEST_F(LedgerToolTest, TallyPrintsThePayUpLinesAndBalances) {
  const std::string path = Imported("t.DL", R"({"people":[{"name":"Ann"},{"name":"Bob"}],
    "receipts":[{"date":"2026-03-05","paidTo":"Shop","paidBy":"Ann","total":3000,
                 "items":[{"amount":3000,"chargeTo":"Split Equally","ownedBy":"nobody"}]}]})");
  const ToolRun lines = RunIn("tally " + path);
  ASSERT_EQ(lines.code, 0) << lines.err;
  // Ann paid 3000 and half of it is Bob's, so he owes 1500 cents. The star marks the selected line
  // and the number is what payup --line takes.
  EXPECT_EQ(lines.out, "* 0 Bob owes Ann $15.00\n");
  EXPECT_EQ(lines.err, "") << "reading says nothing";
  const ToolRun json = RunIn("tally " + path + " --json");
  // A positive balance is money owed to the person and a negative one is money the person owes, so
  // the two add up to zero.
  EXPECT_EQ(Canonical(json.out), Canonical(R"({"lines":[{"line":0,"text":"Bob owes Ann $15.00",
                            "debtor":"Bob","creditor":"Ann","amount":1500,"cents":1500,
                            "selected":true}],
                          "balances":[{"name":"Ann","balance":1500,"cents":1500},
                                      {"name":"Bob","balance":-1500,"cents":-1500}]})"))
      << json.out;
}

// Ann +2000, Bob -500, Cal -1500: two lines, the first selected; payup --line takes the numbers
// tally prints, and the balances of a three-way split keep their fractions next to whole cents.
TEST_F(LedgerToolTest, TallyNumbersTheLinesThatPayUpTakes) {
  const std::string path = Imported("l.DL", R"({"people":[{"name":"Ann"},{"name":"Bob"},
      {"name":"Cal"}],
    "categories":[{"name":"Trip","shares":{"Bob":0.25,"Cal":0.75}}],
    "receipts":[{"paidTo":"Inn","paidBy":"Ann","total":2000,
                 "items":[{"amount":2000,"chargeTo":"Trip"}]},
                {"paidTo":"Bus","paidBy":"Ann","total":1000,
                 "items":[{"amount":1000,"chargeTo":"Split Equally"}]}]})");
  // The trip leaves Bob at -500 and Cal at -1500, and the bus adds a third of 1000 to each debt.
  // Cal then owes 1833.33 cents and Bob 833.33, shown as whole cents with the larger debt first.
  EXPECT_EQ(RunIn("tally " + path).out,
            "* 0 Cal owes Ann $18.33\n"
            "  1 Bob owes Ann $8.33\n");
  const JsonValue json = ParseJson(RunIn("tally " + path + " --json").out);
  const std::vector<JsonValue>& balances = json.Find("balances")->items;
  // Looked up by name, so the test does not rest on the order of the balances.
  const auto ann = std::find_if(balances.begin(), balances.end(),
                                [](const JsonValue& b) { return b.Find("name")->text == "Ann"; });
  ASSERT_NE(ann, balances.end());
  // 2000 plus two thirds of 1000. The tolerance allows for floating-point sums, while the cents
  // next to it must be exactly 2667.
  EXPECT_NEAR(ann->Find("balance")->number, 2666.6666666666665, 1e-9) << "exact, as kept";
  EXPECT_EQ(ann->Find("cents")->number, 2667) << "whole cents, as shown";

  const ToolRun paid = RunIn("payup " + path + " --line 1");
  ASSERT_EQ(paid.code, 0) << paid.err;
  EXPECT_EQ(paid.err, "divvyloom-tool payup: wrote " + path + ": paid up \"Bob owes Ann $8.33\"\n");
  // Paying the shown $8.33 leaves Bob with a third of a cent, which must not appear as a line of
  // its own. Cal's line remains as number 0.
  EXPECT_EQ(RunIn("tally " + path).out, "* 0 Cal owes Ann $18.33\n");
  // The same command again now names a line that is gone, and the message gives the range that is
  // left.
  const ToolRun none = RunIn("payup " + path + " --line 1");
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.err.find("no pay-up line 1 (tally numbers the lines from 0 to 0)"),
            std::string::npos)
      << none.err;
}

TEST_F(LedgerToolTest, PayUpEntersTheReconcilingReceiptAndSaves) {
  const std::string path = Imported("p.DL", R"({"people":[{"name":"Ann"},{"name":"Bob"}],
    "receipts":[{"date":"2026-03-05","paidTo":"Shop","paidBy":"Ann","total":3000,
                 "items":[{"amount":3000,"chargeTo":"Split Equally","ownedBy":"nobody"}]}]})");
  // Without --line the selected line is paid, which here is the only one.
  const ToolRun run = RunIn("payup " + path);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(RunIn("tally " + path).out, "");
  const JsonValue ledger = ParseJson(RunIn("export " + path).out);
  // The new receipt is the last one. Bob pays 1500 and the whole of it is charged to Ann, which
  // moves her from +1500 to 0 and him from -1500 to 0.
  const JsonValue& last = ledger.Find("receipts")->items.back();
  EXPECT_EQ(last.Find("paidTo")->text, "PAY UP!");
  EXPECT_EQ(last.Find("paidBy")->text, "Bob");
  EXPECT_EQ(last.Find("total")->number, 1500);
  EXPECT_EQ(last.Find("items")->items[0].Find("chargeTo")->text, "Ann");
  EXPECT_EQ(Run("check " + path).code, 0);

  const ToolRun again = RunIn("payup " + path);
  EXPECT_EQ(again.code, 1) << "nothing is left to pay up";
  EXPECT_EQ(std::count(again.err.begin(), again.err.end(), '\n'), 1) << again.err;
}

// Name lists sorted under one locale's collation are searched under another's: "Ärla" sorts after
// "Zed" in Swedish and before "Bob" in English.
TEST_F(LedgerToolTest, ADocumentSortedUnderAnotherLocaleFindsEveryName) {
  const std::string json = Write("sv.json", R"({"people":[{"name":"Ärla"},{"name":"Bob"}],
    "receipts":[{"date":"2026-03-05","paidTo":"Shop","paidBy":"Ärla","total":3000,
                 "items":[{"amount":3000,"chargeTo":"Split Equally","ownedBy":"nobody"}]}]})");
  const std::string path = dir_.File("sv.DL");
  // Imported with an explicit Swedish locale, not through Imported, so that the lists are stored
  // in Swedish order before the commands below search them in English.
  ASSERT_EQ(Run("import " + json + " " + path + " --locale sv_SE").code, 0);
  const ToolRun run = RunIn("payup " + path);
  ASSERT_EQ(run.code, 0) << run.err;
  const JsonValue ledger = ParseJson(RunIn("export " + path).out);
  // Paying up has to find the creditor's name. A search that trusted the stored order would miss
  // it, and the charge and the empty tally below would fail.
  EXPECT_EQ(ledger.Find("receipts")->items.back().Find("items")->items[0].Find("chargeTo")->text,
            "Ärla");
  EXPECT_EQ(RunIn("tally " + path).out, "");
}

TEST_F(LedgerToolTest, CompactReceiptsKeepsTheBalances) {
  const std::string path = Imported("k.DL", R"({"people":[{"name":"Ann"},{"name":"Bob"}],
    "receipts":[
     {"date":"2026-03-05","paidTo":"Shop","paidBy":"Ann","total":3000,
      "items":[{"amount":3000,"chargeTo":"Split Equally","ownedBy":"nobody"}]},
     {"date":"2026-03-09","paidTo":"Shop","paidBy":"Bob","total":1000,
      "items":[{"amount":1000,"chargeTo":"Split Equally","ownedBy":"nobody"}]}]})");
  // Ann is owed 1500 for the first receipt and owes 500 for the second, so the balances are +1000
  // and -1000. This text is compared again after compaction.
  const std::string before = RunIn("tally " + path + " --json").out;
  // Two receipts are rows 0 and 1. The command has to refuse a list with any bad row as a whole,
  // even though row 0 exists.
  const ToolRun entry_row = RunIn("compact-receipts " + path + " --rows 0,2");
  EXPECT_EQ(entry_row.code, 1);
  EXPECT_NE(entry_row.err.find("row 2 does not exist (the receipts are rows 0 to 1)"),
            std::string::npos)
      << "the entry row is not numbered: " << entry_row.err;
  EXPECT_EQ(RunIn("compact-receipts " + path + " --rows 0").code, 1) << "one row";
  EXPECT_EQ(RunIn("compact-receipts " + path + " --rows 0,7").code, 1) << "no row 7";
  // Leaving the option out is bad usage, unlike the wrong row numbers above, which are judged
  // against the document.
  EXPECT_EQ(RunIn("compact-receipts " + path).code, 64);
  const ToolRun run = RunIn("compact-receipts " + path + " --rows 0,1");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err,
            "divvyloom-tool compact-receipts: wrote " + path + ": 2 receipts compacted into 1\n");
  EXPECT_EQ(RunIn("tally " + path + " --json").out, before);
  const JsonValue ledger = ParseJson(RunIn("export " + path).out);
  ASSERT_EQ(ledger.Find("receipts")->items.size(), 1u);
  EXPECT_EQ(ledger.Find("receipts")->items[0].Find("paidTo")->text, "COMPACTED RECEIPTS");
  // The compacted receipt carries the later of the two dates.
  EXPECT_EQ(ledger.Find("receipts")->items[0].Find("date")->text, "2026-03-09");
}

TEST_F(LedgerToolTest, BadInputNamesThePlaceAndWritesNothing) {
  // Each case has one fault, and the place is the text the message must contain: a line and column
  // for broken JSON, a path such as people[1].name for a bad value. In the first case the bracket
  // after the stray comma is the 27th character. "ANN" counts as a second "Ann" because names are
  // compared without regard to case. In the last case 1000 with 8 percent tax comes to 1080, not
  // 1000.
  const struct {
    const char* what;
    std::string json;
    const char* place;
  } cases[] = {
      {"malformed", R"({"people":[{"name":"Ann"},]})", "line 1, column 27"},
      {"not an object", "[]", "a JSON object"},
      {"unknown key", R"({"persons":[]})", "unknown key \"persons\""},
      {"reserved name", R"({"people":[{"name":"nobody"}]})", "people[0].name"},
      {"twice", R"({"people":[{"name":"Ann"},{"name":"ANN"}]})", "people[1].name"},
      {"unknown person", R"({"categories":[{"name":"Food","shares":{"Cy":1}}]})",
       "categories[0].shares.Cy"},
      {"fraction of a cent", R"({"receipts":[{"total":10.5,"items":[{"amount":0}]}]})",
       "receipts[0].total"},
      {"amount out of range", R"({"receipts":[{"total":0,"items":[{"amount":1e16}]}]})",
       "receipts[0].items[0].amount"},
      {"unknown charge", R"({"receipts":[{"total":0,"items":[{"amount":0,"chargeTo":"Pets"}]}]})",
       "receipts[0].items[0].chargeTo"},
      {"bad date", R"({"receipts":[{"date":"2026-02-30","items":[{}]}]})", "receipts[0].date"},
      {"no items", R"({"receipts":[{"total":0,"items":[]}]})", "receipts[0].items"},
      {"share out of range", R"({"people":[{"name":"Ann"}],
         "categories":[{"name":"F","shares":{"Ann":1.5}}]})",
       "categories[0].shares.Ann"},
      {"inactive default", R"({"people":[{"name":"Ann","active":false}],
         "defaults":{"paidBy":"Ann"}})",
       "defaults.paidBy"},
      {"deep", std::string(100, '[') + std::string(100, ']'), "nested too deeply"},
      {"not UTF-8", "{\"people\":[{\"name\":\"\xff\"}]}", "not UTF-8"},
      {"charges short of the total", R"({"people":[{"name":"Ann"}],
         "receipts":[{"paidTo":"Shop","paidBy":"Ann","total":2999,"items":[{"amount":3000}]}]})",
       "receipts[0] (Shop): the items' charges add up to 3000 cents, but the total is 2999 cents"},
      {"taxed charges beyond the total", R"({"receipts":[{"date":"2026-03-05","total":1000,
         "items":[{"amount":1000,"taxed":true,"taxRate":0.08}]}]})",
       "receipts[0] (2026-03-05): the items' charges add up to 1080 cents, but the total is 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ToolRun run = RunIn("import " + Write("bad.json", c.json) + " " + dir_.File("bad.DL"));
    // All of these are faults in the content, so the code is 1 even for text that is not JSON at
    // all.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(c.place), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bad.json"), std::string::npos) << run.err;
    // The output does not exist beforehand, so this shows that a refused import leaves not even a
    // partial file.
    EXPECT_FALSE(FileExists(dir_.File("bad.DL")));
  }
}

TEST_F(LedgerToolTest, ImportReadsWhatScriptsWriteAndSaysWhatItWrote) {
  // Three taxed items of 3.33 at 8.25 % charge 10.814175; a receipt shows 10.81.
  const std::string ledger = R"({"people":[{"name":"Ann"}],
    "receipts":[{"paidTo":"Shop","paidBy":"Ann","total":1081,
                 "items":[{"amount":333,"taxed":true,"taxRate":0.0825},
                          {"amount":333,"taxed":true,"taxRate":0.0825},
                          {"amount":333,"taxed":true,"taxRate":0.0825}]}]})";
  // The three bytes in front are the UTF-8 byte-order mark, which some programs write and the
  // reader has to skip.
  const std::string bom = Write("bom.json", "\xEF\xBB\xBF" + ledger);
  const ToolRun run = RunIn("import " + bom + " " + dir_.File("bom.DL"));
  // The exact charges are 999 * 1.0825 = 1081.4175 cents against a total of 1081. The import must
  // compare them in whole cents, or every receipt with such tax would be refused.
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "divvyloom-tool import: wrote " + dir_.File("bom.DL") + ": 1 receipt\n");
  EXPECT_EQ(ParseJson(RunIn("export " + dir_.File("bom.DL")).out).Find("receipts")->items.size(),
            1u);

  // Ann is the only person and moved in two months after the receipt's date, so an equal split has
  // no one to charge. That is a warning on the error output and not a failure: the document is
  // still written.
  const ToolRun early = RunIn("import " + Write("early.json", R"({"people":[{"name":"Ann",
      "movedIn":"2026-03-01"}],"receipts":[{"date":"2026-01-01","paidBy":"Ann","total":100,
      "items":[{"amount":100,"chargeTo":"Split Equally"}]}]})") +
                              " " + dir_.File("early.DL"));
  ASSERT_EQ(early.code, 0) << early.err;
  EXPECT_EQ(
      early.err.rfind("divvyloom-tool import: At least one receipt charges Split Equally on a "
                      "date no one was in your household",
                      0),
      0u)
      << "the program's warning, as payup and compact-receipts give it: " << early.err;
}

// --- import --csv ---

constexpr const char* kHousehold = R"({"people":[{"name":"Ann"},{"name":"Bob"},{"name":"Cal"}],
  "categories":[{"name":"Food","shares":{"Ann":0.6,"Bob":0.4}}]})";

// The export of a document read back into another with the same household gives the same
// balances, without any mapping.
TEST_F(LedgerToolTest, CsvImportReadsTheExportBack) {
  const std::string ledger = R"({"people":[{"name":"Ann"},{"name":"Bob"},{"name":"Cal"}],
   "categories":[{"name":"Food","shares":{"Ann":0.6,"Bob":0.4}}],
   "receipts":[
    {"date":"2026-03-05","paidTo":"Corner Shop","paidBy":"Ann","total":3000,
     "items":[{"amount":3000,"chargeTo":"Split Equally"}]},
    {"date":"2026-03-16","paidTo":"Café, \"Le Coin\"","paidBy":"Bob","total":1060,
     "items":[{"amount":600,"taxed":true,"taxRate":0.1,"description":"toaster","chargeTo":"Food",
               "ownedBy":"Ann"},
              {"amount":400,"chargeTo":"Cal"}]},
    {"date":"2026-03-17","paidTo":"Refund","paidBy":"Cal","total":-250,
     "items":[{"amount":-250,"chargeTo":"Ann"}]}]})";
  // The two locales differ in decimal sign and date form, so the export has to be read back under
  // the locale it was written with. Plain Run is used because RunIn would add en_US.
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    const std::string from = Imported(std::string("from-") + locale + ".DL", ledger);
    // This document starts with the household alone, so everything compared below reached it
    // through the CSV text.
    const std::string into = Imported(std::string("into-") + locale + ".DL", kHousehold);
    const std::string l = std::string(" --locale ") + locale;
    const std::string csv = Write("export.csv", Run("export " + from + " --csv" + l).out);
    const ToolRun run = Run("import --csv " + csv + " " + into + l);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "divvyloom-tool import: wrote " + into + ": 3 receipts imported\n");
    // Equal balances alone could hide a lost field, so the CSV of both documents is compared as
    // well. The shop name with a comma and quotes tests the quoting in both directions.
    EXPECT_EQ(Run("tally --json " + into + l).out, Run("tally --json " + from + l).out);
    EXPECT_EQ(Run("export " + into + " --csv" + l).out, Run("export " + from + " --csv" + l).out);
    EXPECT_EQ(Run("check " + into).code, 0);
  }
}

// Files as other programs write them: the tally after the import, or the refused rows.
TEST_F(LedgerToolTest, CsvImportOfSharesAndMappedColumns) {
  // The columns after the currency are one per member and hold what the row does to that member's
  // balance: a payer of 30.00 with half of it for himself stands at 15.00, the other at -15.00.
  const std::string shares = "Date,Description,Category,Cost,Currency,Ann,Bob";
  // In the row with two payers Ann and Bob each stand at +15 and Cal at -30, which gives two
  // lines. In the mapped case Dee is added first, so the equal split has four people and 12.00
  // makes 3.00 each.
  const struct {
    const char* what;
    std::string csv;
    std::string options;
    std::string tally;  // tally's output after a successful import
  } cases[] = {
      {"two members", shares + "\n2026-03-05,Groceries,Food,30.00,USD,15.00,-15.00\n", "",
       "* 0 Bob owes Ann $15.00\n"},
      {"three members, one payer",
       shares + ",Cal\n2026-03-05,Groceries,Food,30.00,USD,20.00,-10.00,-10.00\n", "",
       "* 0 Bob owes Ann $10.00\n  1 Cal owes Ann $10.00\n"},
      {"a row with two payers",
       shares + ",Cal\n2026-03-05,Dinner,Food,60.00,USD,15.00,15.00,-30.00\n", "",
       "* 0 Cal owes Ann $15.00\n  1 Cal owes Bob $15.00\n"},
      {"byte-order mark and Windows line ends",
       "\xEF\xBB\xBF" + shares + "\r\n2026-03-05,Groceries,Food,30.00,,15.00,-15.00\r\n", "",
       "* 0 Bob owes Ann $15.00\n"},
      {"the locale's decimal comma",
       shares + "\n05.03.2026,Markt,Essen,\"30,00\",EUR,\"15,00\",\"-15,00\"\n", " --locale de_DE",
       "* 0 Bob owes Ann 15,00\u00a0€\n"},
      {"mapped columns, an unknown payer added",
       "When,Payee,Amount,Payer,Split\n3/5/2026,Shop,$12.00,Dee,Split Equally\n", " --add-people",
       "* 0 Ann owes Dee $3.00\n  1 Bob owes Dee $3.00\n  2 Cal owes Dee $3.00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case imports into a fresh household. The document is removed at the end of the round
    // because importing JSON onto an existing file is refused.
    const std::string doc = Imported("s.DL", kHousehold);
    const ToolRun run =
        Run("import --csv " + Write("in.csv", c.csv) + " " + doc +
            (c.options.find("--locale") == std::string::npos ? " --locale en_US" : "") + c.options);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(
        Run("tally " + doc +
            (c.options.find("de_DE") != std::string::npos ? " --locale de_DE" : " --locale en_US"))
            .out,
        c.tally);
    std::filesystem::remove(doc);
  }
}

// Every refused row is named by its line with its reason, and nothing is written.
TEST_F(LedgerToolTest, CsvImportRefusesRowsWithTheirReasonsAndWritesNothing) {
  const std::string doc = Imported("r.DL", kHousehold);
  const std::vector<uint8_t> before = test::ReadBytes(doc);
  const std::string csv = Write("in.csv",
                                "Date,Description,Category,Cost,Currency,Ann,Bob,Zed\n"
                                "2026-03-05,Fine,Food,30.00,USD,15.00,-15.00,\n"
                                "2026-03-06,Stranger,Food,10.00,USD,5.00,,-5.00\n"
                                "2026-02-30,Bad date,Food,10.00,USD,5.00,-5.00,\n"
                                "2026-03-07,Bad amount,Food,ten,USD,5.00,-5.00,\n"
                                "2026-03-08,\"Two\nlines\",Food,10.00,EUR,5.00,-5.00,\n"
                                "2026-03-09,Uneven,Food,10.00,USD,5.00,-4.00,\n");
  const ToolRun run = RunIn("import --csv " + csv + " " + doc);
  EXPECT_EQ(run.code, 1);
  const std::string p = "divvyloom-tool import: " + csv;
  // The rows come in file order with one reason each, and the last line gives the count. The hint
  // about --add-people belongs here because one refusal was for an unknown person.
  EXPECT_EQ(run.err, p + ":3: unknown person: Zed\n" +  //
                         p + ":4: bad date: \"2026-02-30\"\n" + p +
                         ":5: bad amount: not an amount: \"ten\"\n" + p +
                         ":6: the currency EUR is not the document's (USD)\n" + p +
                         ":8: bad amount: the members' shares add up to $1.00, not to zero\n" + p +
                         ": 5 rows refused, nothing imported (--add-people adds the unknown "
                         "people)\n");
  EXPECT_EQ(test::ReadBytes(doc), before);
  // CSV options without --csv, and a date order that is not offered, are found wrong before any
  // file matters.
  EXPECT_EQ(RunIn("import " + csv + " " + doc + " --decimal ,").code, 64) << "--csv only";
  EXPECT_EQ(RunIn("import --csv " + csv + " " + doc + " --date-order ydm").code, 64);
}

// --add-people adds a household's worth of people; a row naming one more is refused, without the
// hint to add them.
TEST_F(LedgerToolTest, CsvImportAddsAHouseholdsWorthOfPeople) {
  const std::string doc = Imported("r.DL", kHousehold);
  std::string text = "Date,Paid To,Total,Paid By\n";
  // Runs one past the limit on purpose. Row i stands on line i + 2, after the heading, so the
  // first person too many is on line kMaxCsvNewPeople + 2.
  for (size_t i = 0; i <= kMaxCsvNewPeople; ++i)
    text += "2026-03-05,Shop,1.00,P" + std::to_string(i) + "\n";
  const std::string csv = Write("many.csv", text);
  const ToolRun run = RunIn("import --csv " + csv + " " + doc + " --add-people");
  EXPECT_EQ(run.code, 1);
  const std::string p = "divvyloom-tool import: " + csv;
  EXPECT_EQ(run.err, p + ":" + std::to_string(kMaxCsvNewPeople + 2) + ": unknown person: P" +
                         std::to_string(kMaxCsvNewPeople) + "\n" + p +
                         ": 1 row refused, nothing imported\n");
}

// What each kind of failure gives, whichever command meets it: the exit code of its kind and one
// line "divvyloom-tool COMMAND: ..." saying why.
TEST_F(LedgerToolTest, EveryCommandReportsAFailureTheSameWay) {
  const std::string text = Write("text.DL", "not a document at all, but long enough to be read");
  const std::string json = Write("in.json", R"({"people":[{"name":"Ann"}]})");
  const std::string missing = dir_.File("missing.DL");
  // Codes follow the kind of failure and not the command: 2 where a file cannot be opened, is no
  // document or has no folder to go to, and 1 only for the import that could read its input but
  // found no JSON in it.
  const struct {
    std::string args;
    int code;
    std::string says;
  } cases[] = {
      {"dump " + text, 2, "divvyloom-tool dump: " + text + " is not a store"},
      {"check " + text, 2, "divvyloom-tool check: " + text + " is not a store"},
      {"compact " + text, 2, "divvyloom-tool compact: " + text + " is not a store"},
      {"export " + text, 2, "divvyloom-tool export: " + text + ": not a Divvyloom document"},
      {"tally " + text, 2, "divvyloom-tool tally: " + text + ": not a Divvyloom document"},
      {"payup " + text, 2, "divvyloom-tool payup: " + text + ": not a Divvyloom document"},
      {"compact-receipts " + text + " --rows 0,1", 2,
       "divvyloom-tool compact-receipts: " + text + ": not a Divvyloom document"},
      {"tally " + missing, 2,
       "divvyloom-tool tally: cannot open '" + missing + "': No such file or directory"},
      {"import " + missing + " " + dir_.File("o.DL"), 2,
       "divvyloom-tool import: cannot open '" + missing + "': No such file or directory"},
      {"import " + dir_.path() + " " + dir_.File("o.DL"), 2,
       "divvyloom-tool import: cannot open '" + dir_.path() + "': Is a directory"},
      {"import " + text + " " + dir_.File("o.DL"), 1,
       "divvyloom-tool import: " + text + ": line 1, column 1: not a JSON value"},
      {"import " + json + " " + dir_.File("no/o.DL"), 2,
       "divvyloom-tool import: cannot write '" + dir_.File("no/o.DL") + "': the folder '" +
           dir_.File("no") + "' does not exist"},
      {"new " + dir_.File("no/n.DL"), 2,
       "divvyloom-tool new: cannot write '" + dir_.File("no/n.DL") + "': the folder '" +
           dir_.File("no") + "' does not exist"},
      {"template --document " + dir_.File("no/t.DL"), 2, "divvyloom-tool template: cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun run = Run(c.args);
    EXPECT_EQ(run.code, c.code);
    // rfind with position 0 matches only at the very start, so the line must begin with the tool's
    // and the command's name. Texts may go on after the part given.
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  EXPECT_FALSE(FileExists(dir_.File("o.DL")));
}

// --help after any command prints its usage and does nothing else; bad usage, an unknown locale
// among it, is 64 with the problem and the usage.
TEST_F(LedgerToolTest, HelpAndBadUsageOfEveryCommand) {
  // Help is run inside an empty folder of its own, so that a file made under the relative name
  // x.DL would show up there.
  const std::string in = dir_.File("help");
  std::filesystem::create_directory(in);
  for (const char* command : {"dump", "check", "compact", "template", "new", "import", "export",
                              "tally", "payup", "compact-receipts"}) {
    SCOPED_TRACE(command);
    // The second form puts the option after an operand: help must win although x.DL does not
    // exist.
    for (const std::string& args : {std::string(" --help"), std::string(" x.DL -h")}) {
      const ToolRun help = Run(command + args, in);
      EXPECT_EQ(help.code, 0) << help.err;
      EXPECT_EQ(help.out.rfind(std::string("usage: divvyloom-tool ") + command + " ", 0), 0u)
          << help.out;
      EXPECT_EQ(help.err, "");
    }
    const ToolRun bad = Run(std::string(command) + " --frobnicate");
    EXPECT_EQ(bad.code, 64);
    EXPECT_EQ(bad.err.rfind(std::string("divvyloom-tool ") + command + ": unknown option", 0), 0u)
        << bad.err;
    EXPECT_NE(bad.err.find(std::string("usage: divvyloom-tool ") + command), std::string::npos);
    // Two operands that name no files are given to every command, so the locale has to be refused
    // before anything tries to open them.
    const ToolRun locale = Run(std::string(command) + " a b --locale xx_NOWHERE");
    EXPECT_EQ(locale.code, 64);
    EXPECT_NE(locale.err.find("unknown locale 'xx_NOWHERE'"), std::string::npos) << locale.err;
  }
  EXPECT_TRUE(std::filesystem::is_empty(in)) << "help made no file";
  EXPECT_EQ(Run("export").code, 64);
  EXPECT_EQ(Run("compact-receipts " + dir_.File("k.DL")).code, 64) << "--rows is required";
  // The two kinds of template exclude each other.
  EXPECT_EQ(Run("template --document a --preferences b").code, 64);
}

// Checks the tool without any command: help succeeds, and a word that is no command is bad usage.
TEST(ToolTest, HelpAndUsage) {
  test::TempDir dir;
  EXPECT_EQ(Tool("--help", dir).code, 0);
  EXPECT_EQ(Tool("frobnicate", dir).code, 64);
}

}  // namespace
}  // namespace dl
