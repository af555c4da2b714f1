// divvyloom-tool as a script sees it: exit codes, standard output and one-line errors.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file.h"
#include "store/handles.h"
#include "store/save.h"
#include "store/store.h"
#include "store/undo.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

// `env`: variable assignments for the tool's environment ("NAME=value ...").
ToolRun Tool(const std::string& args, const test::TempDir& dir, const std::string& env = "") {
  const std::string err_path = dir.File("stderr.txt");
  const std::string cmd = env + " " + std::string(DL_TOOL_PATH) + " " + args + " 2>" + err_path;
  ToolRun run{};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
  const int status = pclose(p);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> err = test::ReadBytes(err_path);
  run.err.assign(err.begin(), err.end());
  return run;
}

TEST(ToolTest, DumpPrintsHeaderAndEveryEntry) {
  test::TempDir dir;
  test::StoreImage image;
  const uint32_t pos = image.AddBody({1, 2});
  image.Share({0x1A0, 0x1B0}, pos);
  test::WriteBytes(dir.File("a.DL"), image.Build());
  const ToolRun run = Tool("dump " + dir.File("a.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"name\":\"Divvyloom Document 2\""), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"recordedId\":2"), std::string::npos);
  EXPECT_NE(run.out.find("\"otherByteOrder\":false"), std::string::npos);
  const std::string shared = "{\"handle\":416,\"where\":" + std::to_string(pos + 1) +
                             ",\"length\":26,\"next\":" + std::to_string((2u << 24) | 0x1B0) +
                             ",\"home\":2,\"state\":0}";
  EXPECT_NE(run.out.find(shared), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"handle\":816,"), std::string::npos) << "free entries are listed too";
}

TEST(ToolTest, DumpOfSomethingElseExitsTwoWithOneLine) {
  test::TempDir dir;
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
  auto document = [](ObjRef listed, uint32_t list_class, uint16_t element) {
    test::StoreImage image;
    image.Set(0x1A0,
              image.AddBody(test::RefBytes({MakeRef(2, 0x1B0), listed}), list_class, element));
    image.Set(0x1B0, image.AddBody({7}));
    return image.Build();
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int code;
    const char* finding;
  } cases[] = {
      {"sound", document(0, 0x230, 4), 0, ""},
      {"store-0 reference", document(MakeRef(0, 0x460), 0x230, 4), 0, ""},
      {"free handle", document(MakeRef(2, 0x1C0), 0x230, 4), 1, "free handle 0x1C0"},
      {"outside", document(MakeRef(2, 0x350), 0x230, 4), 1, "outside the table 0x350"},
      {"another store", document(MakeRef(6, 0x1B0), 0x230, 4), 1, "refers to store 6"},
      {"wrong class sizes", document(0, 0x230, 1), 1, "handle 0x1A0: does not match its class"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteBytes(dir.File("c.DL"), c.bytes);
    const ToolRun run = Tool("check " + dir.File("c.DL"), dir);
    EXPECT_EQ(run.code, c.code) << run.out << run.err;
    EXPECT_NE(run.out.find(c.finding), std::string::npos) << run.out;
    if (c.code == 0) {
      EXPECT_TRUE(run.out.empty());
    }
  }
  test::WriteBytes(dir.File("c.DL"), std::vector<uint8_t>(64, 1));
  EXPECT_EQ(Tool("check " + dir.File("c.DL"), dir).code, 2);
}

TEST(ToolTest, CheckFollowsEveryTableVersionOfASavedDocument) {
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody({1}));
  EngineInit();
  const ObjRef root = test::OpenDocumentBytes(dir, image.Build(), "s.DL");
  for (uint8_t v = 2; v < 5; ++v) {
    StoreCheckpoint(root, v);
    ObjResolveForWrite(MakeRef(2, 0x1A0))[hdr::kBytes] = v;
    ObjClone(MakeRef(2, 0x1A0), MakeRef(2, 0));
    StoreSave(root);
  }
  StoreClose(root, kCloseStoreFile, nullptr);
  EngineReset();
  const ToolRun run = Tool("check " + dir.File("s.DL"), dir);
  EXPECT_EQ(run.code, 0) << run.out << run.err;
}

TEST(ToolTest, DumpObjectsDecodesFieldsAndTexts) {
  test::TempDir dir;
  test::StoreImage image;
  image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(2, 0x1B0)}), 0x230, 4));
  image.Set(0x1B0, image.AddBody({'H', 0, 'i', 0}, 0x210, 2));
  test::WriteBytes(dir.File("o.DL"), image.Build());
  const ToolRun run = Tool("dump --objects " + dir.File("o.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("\"class\":560"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("{\"offset\":0,\"type\":\"oref\",\"value\":" +
                         std::to_string(MakeRef(2, 0x1B0)) + "}"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\"text\":\"Hi\""), std::string::npos) << run.out;
}

TEST(ToolTest, CompactDropsDeadSpaceAndKeepsTheDocument) {
  test::TempDir dir;
  test::StoreImage image;
  image.AddBody(std::vector<uint8_t>(500, 1));  // nothing names it
  image.Set(0x1A0, image.AddBody(test::RefBytes({MakeRef(2, 0x1B0)}), 0x230, 4));
  image.Set(0x1B0, image.AddBody({7, 7}));
  const std::vector<uint8_t> bytes = image.Build(0x400);  // free handles above the predefined
  const std::string path = dir.File("c.DL");
  test::WriteBytes(path, bytes);
  const ToolRun run = Tool("compact " + path, dir);
  ASSERT_EQ(run.code, 0) << run.err;
  const size_t after = test::ReadBytes(path).size();
  EXPECT_EQ(run.out, std::to_string(bytes.size()) + " -> " + std::to_string(after) + "\n");
  EXPECT_EQ(after, 128u + 28 + 28 + 0x340) << "header, two bodies, the shortened table";
  EXPECT_EQ(Tool("check " + path, dir).code, 0);
  EngineInit();
  std::unique_ptr<File> file = OpenFile(path, OpenMode::kReadWrite);
  std::unique_ptr<File> none;
  ASSERT_EQ(StoreOpen(file, none, 0, 0), MakeRef(2, kRootHandle));
  EXPECT_EQ(test::Elements(MakeRef(2, 0x1A0)), test::RefBytes({MakeRef(2, 0x1B0)}));
  EXPECT_EQ(test::Elements(MakeRef(2, 0x1B0)), std::vector<uint8_t>({7, 7}));
  EngineReset();

  test::WriteBytes(dir.File("d.DL"), std::vector<uint8_t>(300, 'x'));
  const ToolRun refused = Tool("compact " + dir.File("d.DL"), dir);
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
  EXPECT_EQ(Tool("compact", dir).code, 64);
}

TEST(ToolTest, DumpObjectsNamesTheRecordsAndTheirFields) {
  test::TempDir dir;
  test::StoreImage image;
  std::vector<uint8_t> receipt(0x30 - hdr::kBytes + 32, 0);  // fixed fields and one item
  StoreF64(receipt.data(), 1234.0);
  const uint32_t pos = image.AddBody(receipt, 0x330, 32);
  image.Set(0x1E0, pos);
  std::vector<uint8_t> bytes = image.Build();
  Store16(bytes.data() + pos + hdr::kFixed, 0x30);
  test::WriteBytes(dir.File("r.DL"), bytes);
  const ToolRun run = Tool("dump --objects " + dir.File("r.DL"), dir);
  ASSERT_EQ(run.code, 0) << run.err;
  for (const char* named :
       {"\"record\":\"Receipt\"",
        "{\"name\":\"Receipt.total\",\"offset\":24,\"type\":\"f64\",\"value\":1234",
        "\"name\":\"Receipt.paidBy\"", "{\"name\":\"ReceiptItem.amount\",\"offset\":0,"})
    EXPECT_NE(run.out.find(named), std::string::npos) << named << "\n" << run.out;
  EXPECT_EQ(run.out.find("\"name\":\"Receipt.reserved"), std::string::npos);
}

// The tool's environment: a home whose preferences file a running program holds, and a folder of
// temporary files of its own, so that what it leaves behind shows.
class ToolBesideTheProgramTest : public ::testing::Test {
 protected:
  ToolBesideTheProgramTest() {
    std::filesystem::create_directories(dir_.File("config/divvyloom"));
    std::filesystem::create_directory(tmp_);
    test::WriteBytes(preferences_, {'p'});
    program_ = OpenFile(preferences_, OpenMode::kReadWrite);
  }
  ToolRun Run(const std::string& args) {
    return Tool(args, dir_,
                "HOME=" + dir_.File("home") + " XDG_CONFIG_HOME=" + dir_.File("config") +
                    " TMPDIR=" + tmp_);
  }
  void TearDown() override {
    EXPECT_TRUE(std::filesystem::is_empty(tmp_)) << "temporary files left behind";
    EXPECT_EQ(test::ReadBytes(preferences_), std::vector<uint8_t>({'p'}));
    EXPECT_FALSE(std::filesystem::exists(dir_.File("home")));
  }
  // True when the template has no document yet: the tool then says so.
  static bool NoTemplateDocument(const ToolRun& run) {
    return run.code == 2 && run.err.find("holds no document") != std::string::npos;
  }

  test::TempDir dir_;
  const std::string tmp_ = dir_.File("tmp");
  const std::string preferences_ = dir_.File("config/divvyloom/Divvyloom.pref");
  std::unique_ptr<File> program_;
};

TEST_F(ToolBesideTheProgramTest, TemplateWritesThePreferencesAndTheDocumentImages) {
  const ToolRun prefs = Run("template --preferences " + dir_.File("p.img"));
  ASSERT_EQ(prefs.code, 0) << prefs.err;
  const std::vector<uint8_t> image = test::ReadBytes(dir_.File("p.img"));
  ASSERT_GT(image.size(), fh::kSize);
  EXPECT_EQ(std::string(image.begin(), image.begin() + 23), "Divvyloom Preferences 2");
  EXPECT_EQ(Load32(image.data() + fh::kBase), image.size()) << "the base is its own length";

  EXPECT_EQ(Run("template").code, 64);
  EXPECT_EQ(Run("template --other " + dir_.File("x")).code, 64);

  const ToolRun doc = Run("template --document " + dir_.File("d.DL"));
  if (NoTemplateDocument(doc)) GTEST_SKIP() << "the template has no document yet";
  ASSERT_EQ(doc.code, 0) << doc.err;
  const std::vector<uint8_t> document = test::ReadBytes(dir_.File("d.DL"));
  ASSERT_GT(document.size(), fh::kSize);
  EXPECT_EQ(std::string(document.begin(), document.begin() + 20), "Divvyloom Document 2");
  EXPECT_EQ(Run("check " + dir_.File("d.DL")).code, 0);
}

TEST_F(ToolBesideTheProgramTest, NewMakesADocumentAsTheProgramDoes) {
  const std::string path = dir_.File("n.DL");
  test::WriteBytes(path, {'o', 'l', 'd'});
  const ToolRun made = Run("new " + path);
  if (NoTemplateDocument(made)) GTEST_SKIP() << "the template has no document yet";
  ASSERT_EQ(made.code, 0) << made.err;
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
  EXPECT_EQ(Run("new " + dir_.File("missing/n.DL")).code, 2);
}

TEST(ToolTest, HelpAndUsage) {
  test::TempDir dir;
  EXPECT_EQ(Tool("--help", dir).code, 0);
  EXPECT_EQ(Tool("frobnicate", dir).code, 64);
}

}  // namespace
}  // namespace dl
