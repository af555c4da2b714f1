// A second start of the program while this test's window is the running copy (it holds the
// preferences): a plain start is refused and changes nothing here, a shell open hands its file
// over and ends with status 0.
#include <QProcess>

#include "app/instance_channel.h"
#include "tests/app/app_fixture.h"

namespace dl::test {
namespace {

using SecondCopyTest = AppTest;

// Waits for `p` to end while this process goes on answering its own events.
bool WaitWhileServing(QProcess& p, int ms = 20000) {
  for (int waited = 0; p.state() != QProcess::NotRunning && waited < ms; waited += 10)
    QTest::qWait(10);
  return p.state() == QProcess::NotRunning;
}

TEST_F(SecondCopyTest, APlainSecondStartIsRefusedAndTheFirstCopyGoesOn) {
  const QString file = ImportLedger("house.DL", kHouseholdJson);
  MainWindow& w = Start(file);
  for (const QStringList& args : {QStringList{}, QStringList{Path("other.DL")}}) {
    QProcess second;
    second.start(QStringLiteral(DL_PROGRAM_PATH), args);
    ASSERT_TRUE(second.waitForStarted());
    // It says so on stderr too, then waits in its message box: enough to know it was refused.
    QByteArray said;
    for (int i = 0; i < 2000 && !said.contains("already open"); ++i) {
      second.waitForReadyRead(10);
      said += second.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("OOPS! Divvyloom is already open")) << said.toStdString();
    second.kill();
    second.waitForFinished();
  }
  EXPECT_EQ(QString::fromStdString(w.document().path()), file);
  EXPECT_FALSE(w.isWindowModified());
}

TEST_F(SecondCopyTest, AShellOpenHandsTheFileToTheRunningCopy) {
  const QString a = ImportLedger("a.DL", kHouseholdJson);
  const QString b = ImportLedger("b.DL", kHouseholdJson);
  MainWindow& w = Start(a);
  InstanceServer server;
  ASSERT_TRUE(server.Listen());
  QObject::connect(&server, &InstanceServer::openRequested, &w,
                   [&w](const QString& p) { w.OpenRequested({p}); });
  QProcess second;
  second.setWorkingDirectory(dir_.path());
  second.start(QStringLiteral(DL_PROGRAM_PATH), {QStringLiteral("--shell-open"), "b.DL"});
  ASSERT_TRUE(WaitWhileServing(second));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
  QTest::qWait(20);
  EXPECT_EQ(QString::fromStdString(w.document().path()), b);
}

}  // namespace
}  // namespace dl::test

namespace dl::test {
namespace {

// The switches that end without a window.
TEST(ProgramSwitchesTest, EndWithTheirStatusAndNoWindow) {
  const struct {
    QStringList args;
    int status;
    const char* said;
  } cases[] = {
      {{"--version"}, 0, "divvyloom 0.1"},
      {{"--help"}, 0, "usage: divvyloom"},
      {{"--print", "house.DL"}, 1, "printing is not available"},
      {{"--print-to", "Office", "house.DL"}, 1, "printing is not available"},
      {{"--frobnicate"}, 64, "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    QProcess p;
    p.start(QStringLiteral(DL_PROGRAM_PATH), c.args);
    ASSERT_TRUE(p.waitForFinished(20000));
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    EXPECT_EQ(p.exitCode(), c.status) << c.args.join(' ').toStdString();
    EXPECT_TRUE(out.contains(c.said)) << out.toStdString();
  }
}

}  // namespace
}  // namespace dl::test
