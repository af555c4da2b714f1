// Engine start-up and shutdown over temporary folders: the preferences file and Install.log, the
// lock against a second running program, the save at every exit with the compaction advice, and
// the private store 0 of the tools. The environment points at temporary folders throughout.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/engine_start.h"
#include "platform/fault_env.h"
#include "platform/file.h"
#include "resources/template_store.h"
#include "store/bytes.h"
#include "store/handles.h"
#include "store/send.h"
#include "tests/store/fixture.h"

namespace dl {
namespace {

// Returns the bytes unchanged, so the comparisons below see the exact CR LF line ends of
// Install.log.
std::string Text(const std::string& path) {
  const std::vector<uint8_t> b = test::ReadBytes(path);
  return std::string(b.begin(), b.end());
}

// Gives each test its own folder tree with separate preferences and program folders. Tests drive
// EngineStart with options_ directly, and HOME and XDG_CONFIG_HOME point into the same tree.
class EngineStartTest : public ::testing::Test {
 protected:
  EngineStartTest()
      : home_("HOME", (root_.path() + "/home").c_str()),
        config_("XDG_CONFIG_HOME", (root_.path() + "/config").c_str()) {
    // Only named here, not created: the first start has to make this folder itself. The program
    // folder is created below, because tests put Install.log into it before any start.
    options_.preferences_folder = root_.path() + "/config/divvyloom";
    options_.program_folder = root_.File("program");
    std::filesystem::create_directory(options_.program_folder);
  }
  // Also runs when a failed ASSERT leaves a test before its EngineStop, so a started engine does
  // not carry over into the next test.
  void TearDown() override { EngineReset(); }

  std::string Preferences() const {
    return options_.preferences_folder + "/" + kPreferencesFileName;
  }
  std::string InstallLog() const { return options_.program_folder + "/" + kInstallLogName; }

  // Must stay declared before home_ and config_: members are initialized in declaration order, and
  // both are built from root_.path().
  test::TempDir root_;
  test::ScopedEnvVar home_, config_;
  EngineStartOptions options_;
};

TEST_F(EngineStartTest, FirstStartCreatesThePreferencesFileAndRegistersItOnce) {
  // An existing line shows that registering appends to the log instead of replacing it.
  test::WriteBytes(InstallLog(), {'o', 'l', 'd', '\r', '\n'});
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  EXPECT_TRUE(FileExists(Preferences())) << "created together with its folder";
  EngineStop();
  const std::string registered = "old\r\nFile Copy: " + Preferences() + "\r\n";
  EXPECT_EQ(Text(InstallLog()), registered);
  EXPECT_GT(std::filesystem::file_size(Preferences()), fh::kSize) << "saved at exit";
  // The path goes to the shell unquoted, so the temporary folder's name must hold no spaces or
  // shell characters.
  const std::string check = std::string(DL_TOOL_PATH) + " check " + Preferences();
  EXPECT_EQ(std::system(check.c_str()), 0) << "the tool's check reads a preferences file";

  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  EngineStop();
  EXPECT_EQ(Text(InstallLog()), registered) << "an existing file is not registered again";

  // Only the preferences file goes; its line stays in Install.log. The next start therefore
  // creates the file again but finds it already registered.
  DeleteFile(Preferences());
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  EngineStop();
  EXPECT_EQ(Text(InstallLog()), registered) << "a created file whose line is there adds none";
}

// The preferences file the first start creates is in its folder for good: a power loss during
// the run leaves the file, and one after it the bytes the run saved at its end (the file may keep
// the length it had before the close cut it back).
TEST(EngineStartPowerLossTest, TheCreatedPreferencesFileSurvivesAPowerLoss) {
  FaultEnv env;
  dl::ScopedEnv scoped(&env);
  EngineStartOptions options;
  options.preferences_folder = "/home/u/.config/divvyloom";
  const std::string path = options.preferences_folder + "/" + kPreferencesFileName;
  ASSERT_EQ(EngineStart(options), EngineStartResult::kOpen);
  // Checked before EngineStop, so it is the start itself, not the save at exit, that must make the
  // file's folder entry durable.
  EXPECT_TRUE(env.PowerLossImage(path, false).has_value()) << "the new entry is not durable";
  EngineStop();
  const std::optional<std::vector<uint8_t>> image = env.PowerLossImage(path, false);
  ASSERT_TRUE(image.has_value());
  const std::vector<uint8_t> saved = *env.Bytes(path);
  // std::equal reads saved.size() bytes from the image, so a shorter image has to end the test
  // here.
  ASSERT_GE(image->size(), saved.size());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), image->begin()));
}

TEST_F(EngineStartTest, ASecondProgramIsToldTheFileIsInUseAndLeavesItAlone) {
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  const std::vector<uint8_t> before = test::ReadBytes(Preferences());
  const auto time_before = std::filesystem::last_write_time(Preferences());
  const std::string log_before = Text(InstallLog());

  // Empties the stdio buffers first, so the child inherits no pending output that could be written
  // twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child passes its result back as its exit status. It leaves through _exit, since returning
  // would run TearDown and the remaining tests in a second process.
  if (child == 0) _exit(static_cast<int>(EngineStart(options_)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Tells a normal exit from a child killed by a signal, whose WEXITSTATUS would mean nothing.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), static_cast<int>(EngineStartResult::kInUse));

  EXPECT_EQ(test::ReadBytes(Preferences()), before);
  EXPECT_EQ(std::filesystem::last_write_time(Preferences()), time_before);
  EXPECT_EQ(Text(InstallLog()), log_before);
  EngineStop();
}

TEST_F(EngineStartTest, EveryRunSavesThePreferencesUntilTheAdviceRewritesThem) {
  std::vector<uintmax_t> sizes;
  bool rewritten = false;
  // Stops at the first run that leaves the file smaller than the run before; 40 only bounds the
  // loop if that never happens.
  for (int run = 0; run < 40 && !rewritten; ++run) {
    ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen) << "run " << run;
    EngineStop();
    sizes.push_back(std::filesystem::file_size(Preferences()));
    if (sizes.size() > 1) {
      // Compares with the previous run: sizes of 900, 1000 and 700 would pass run 1 as growth and
      // end the loop at run 2. An equal size counts as a run that saved nothing.
      rewritten = sizes.back() < sizes[sizes.size() - 2];
      if (!rewritten) {
        EXPECT_GT(sizes.back(), sizes[sizes.size() - 2]) << "run " << run << " saved nothing";
      }
    }
  }
  EXPECT_TRUE(rewritten) << "the file only grew over " << sizes.size() << " runs";
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen) << "the rewritten file opens";
  EngineStop();
}

// EngineStop would save first, so the test sends to the preferences root directly and leaves the
// rest of the shutdown to EngineReset in TearDown.
TEST_F(EngineStartTest, APreferencesFileHoldingOnlyItsHeaderIsDeletedAtClose) {
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  // Closed without the save of EngineStop, the new file still holds only the header.
  ObjSend<void>(SlotOffset(3), kPreferencesRoot);
  EXPECT_FALSE(FileExists(Preferences()));
}

TEST_F(EngineStartTest, ShortAndForeignFilesAreRebuiltOnTheTemplate) {
  // No start has run yet to create the folder, and the foreign file must be in it beforehand.
  std::filesystem::create_directories(options_.preferences_folder);
  for (const std::vector<uint8_t>& content :
       {std::vector<uint8_t>{}, std::vector<uint8_t>(100, 'x'), std::vector<uint8_t>(300, 'x')}) {
    SCOPED_TRACE(content.size());
    // Replaces the valid file the previous round saved, so each round starts from foreign content
    // again.
    test::WriteBytes(Preferences(), content);
    ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
    EngineStop();
    const std::vector<uint8_t> now = test::ReadBytes(Preferences());
    // Ends the test before the header bytes below are read from a file too short to hold them.
    ASSERT_GT(now.size(), fh::kSize);
    EXPECT_EQ(std::string(now.begin(), now.begin() + 23), "Divvyloom Preferences 2");
    EXPECT_EQ(now[fh::kDerived], 1);
  }
}

TEST_F(EngineStartTest, WithoutAUsableHomeFolderTheProgramFolderIsUsed) {
  // A plain file in the middle of the path makes creating the folder fail whatever the user's
  // rights are, which a folder without write permission would not do for root.
  test::WriteBytes(root_.File("not-a-folder"), {1});
  options_.preferences_folder = root_.File("not-a-folder") + "/divvyloom";
  std::filesystem::create_directory(InstallLog());  // Install.log cannot be written: ignored
  ASSERT_EQ(EngineStart(options_), EngineStartResult::kOpen);
  EngineStop();
  EXPECT_TRUE(FileExists(options_.program_folder + "/" + kPreferencesFileName));
}

TEST_F(EngineStartTest, NoUsableFolderFailsWithNothingLeftOpen) {
  test::WriteBytes(root_.File("not-a-folder"), {1});
  options_.preferences_folder = root_.File("not-a-folder") + "/divvyloom";
  // The fallback folder does not exist either, and the last check shows that a failed start does
  // not create it.
  options_.program_folder = root_.File("missing");
  EXPECT_EQ(EngineStart(options_), EngineStartResult::kFailed);
  EXPECT_FALSE(EngineRunning());
  EXPECT_FALSE(FileExists(options_.program_folder));
}

TEST(EngineStartOptionsTest, FoldersComeFromTheEnvironment) {
  struct Case {
    const char* config;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/x/config", "/x/home", "/x/config/divvyloom"},
      {"relative", "/x/home", "/x/home/.config/divvyloom"},
      {nullptr, "/x/home", "/x/home/.config/divvyloom"},
      {nullptr, nullptr, ""},
  };
  // An absolute XDG_CONFIG_HOME wins; a relative one is ignored in favour of .config under HOME;
  // with neither variable the folder is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    test::ScopedEnvVar config("XDG_CONFIG_HOME", c.config);
    test::ScopedEnvVar home("HOME", c.home);
    const EngineStartOptions o = EngineStartOptions::FromEnvironment();
    EXPECT_EQ(o.preferences_folder, c.folder);
    // The link leads to the running test binary, so the expected program folder is the one holding
    // that binary, not the working directory.
    EXPECT_EQ(o.program_folder, FolderOf(std::filesystem::read_symlink("/proc/self/exe")));
    EXPECT_EQ(o.heap_size, kDefaultHeapSize);
  }
}

TEST(PrivateEngineTest, StoreZeroLivesInATemporaryFileThatStopDeletes) {
  test::TempDir tmp;
  // Set before the engine starts, so the store's file lands in a folder nothing else uses and the
  // empty folder at the end proves its deletion.
  test::ScopedEnvVar tmpdir("TMPDIR", tmp.path().c_str());
  EngineStartPrivate();
  ASSERT_NE(TableOfStore(kPreferencesStore), nullptr);
  // Taken while the engine runs, because the path is reached through store 0's table.
  const std::string path = FileAt(TField32(kPreferencesStore, tbl::kStoreFile))->Path();
  EXPECT_EQ(FolderOf(path), tmp.path());
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // name begins with the prefix.
  EXPECT_EQ(BaseName(path).rfind("Dl", 0), 0u);
  EngineStopPrivate();
  EXPECT_FALSE(EngineRunning());
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

}  // namespace
}  // namespace dl
