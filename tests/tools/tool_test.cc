// divvyloom-tool as a script sees it: exit codes, standard output and one-line errors.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

#include "tests/store/fixture.h"

namespace dl {
namespace {

struct ToolRun {
  int code;
  std::string out;
  std::string err;
};

ToolRun Tool(const std::string& args, const test::TempDir& dir) {
  const std::string err_path = dir.File("stderr.txt");
  const std::string cmd = std::string(DL_TOOL_PATH) + " " + args + " 2>" + err_path;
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
  for (const std::string& content : {std::string(""), std::string(300, 'x'), std::string(127, '\0')}) {
    test::WriteBytes(dir.File("b.DL"), std::vector<uint8_t>(content.begin(), content.end()));
    const ToolRun run = Tool("dump " + dir.File("b.DL"), dir);
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.out.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(Tool("dump " + dir.File("missing.DL"), dir).code, 2);
}

TEST(ToolTest, HelpAndUsage) {
  test::TempDir dir;
  EXPECT_EQ(Tool("--help", dir).code, 0);
  EXPECT_EQ(Tool("frobnicate", dir).code, 64);
}

}  // namespace
}  // namespace dl
