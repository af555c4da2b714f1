// The program as a process: a second start while this test's window is the running copy (it
// holds the preferences) is refused and changes nothing here, a shell open hands its file over
// and ends with status 0; the switches that end without a window; the end on a termination
// signal, also while a start-up message waits; a start that cannot make even a new document.
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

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
      {{"--print", "house.DL"}, 1, "nothing was printed"},
      {{"--print-to", "Office", "house.DL"}, 1, "nothing was printed"},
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

namespace dl::test {
namespace {

// The program in a process of its own, with preferences of its own (this test holds none).
class OwnProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* sub : {"cfg", "rt", "tmp"}) QDir(dir_.path()).mkdir(QLatin1String(sub));
    QFile::setPermissions(dir_.filePath("rt"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("XDG_CONFIG_HOME", dir_.filePath("cfg"));
    env_.insert("XDG_RUNTIME_DIR", dir_.filePath("rt"));
    env_.insert("TMPDIR", dir_.filePath("tmp"));
    env_.insert("QT_QPA_PLATFORM", "offscreen");
  }
  QStringList TempFiles() const { return QDir(dir_.filePath("tmp")).entryList(QDir::Files); }

  QTemporaryDir dir_;
  QProcessEnvironment env_;
};

TEST_F(OwnProgramTest, ATerminationSignalEndsInOrderWithoutSaving) {
  QProcess program;
  program.setProcessEnvironment(env_);
  program.start(QStringLiteral(DL_PROGRAM_PATH), QStringList{});
  ASSERT_TRUE(program.waitForStarted());
  // Running: its new document lives in a temporary file.
  for (int i = 0; i < 2000 && TempFiles().isEmpty(); ++i) QTest::qWait(10);
  ASSERT_FALSE(TempFiles().isEmpty());
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(TempFiles().isEmpty());  // the never-saved document went with its file
  EXPECT_TRUE(QFileInfo(dir_.filePath("cfg/divvyloom/Divvyloom.pref")).isFile());
}

TEST_F(OwnProgramTest, WithoutEvenANewDocumentItDoesNotStart) {
  env_.insert("TMPDIR", dir_.filePath("missing"));  // where new documents cannot be made
  QProcess program;
  program.setProcessEnvironment(env_);
  program.start(QStringLiteral(DL_PROGRAM_PATH), QStringList{});
  ASSERT_TRUE(program.waitForStarted());
  QByteArray said;
  for (int i = 0; i < 2000 && !said.contains("couldn't start"); ++i) {
    program.waitForReadyRead(10);
    said += program.readAllStandardError();
  }
  EXPECT_TRUE(said.contains("Divvyloom couldn't start because an unexpected error occurred."))
      << said.toStdString();
  // It waits in its message box; a termination signal ends that wait and the program, in order.
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1);
}

TEST_F(OwnProgramTest, ATerminationSignalDuringAStartUpMessageEndsTheStart) {
  const QString junk = dir_.filePath("junk.DL");
  QFile f(junk);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("no document");
  f.close();
  QProcess program;
  program.setProcessEnvironment(env_);
  program.start(QStringLiteral(DL_PROGRAM_PATH), {junk});
  ASSERT_TRUE(program.waitForStarted());
  // Listening: the signals are caught. Its message about the file is up, or about to be (the new
  // document follows only once it has gone).
  const QString socket = dir_.filePath("rt/divvyloom.socket");
  for (int i = 0; i < 2000 && !QFileInfo::exists(socket); ++i) QTest::qWait(10);
  QTest::qWait(300);
  EXPECT_TRUE(TempFiles().isEmpty());
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_TRUE(TempFiles().isEmpty());  // the new document went with its file
}

}  // namespace
}  // namespace dl::test

namespace dl::test {
namespace {

TEST_F(OwnProgramTest, AShellOpenWithoutARunningCopyStartsWithTheFile) {
  // A document file made beside the program's own folders.
  QProcess tool;
  const QString json = dir_.filePath("house.json");
  QFile f(json);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kHouseholdJson);
  f.close();
  const QString file = dir_.filePath("house.DL");
  tool.start(QStringLiteral(DL_TOOL_PATH), {QStringLiteral("import"), json, file});
  ASSERT_TRUE(tool.waitForFinished(30000));
  ASSERT_EQ(tool.exitCode(), 0);

  QProcess program;
  program.setProcessEnvironment(env_);
  program.start(QStringLiteral(DL_PROGRAM_PATH), {QStringLiteral("--shell-open"), file});
  ASSERT_TRUE(program.waitForStarted());
  // Once it listens for other starts it has the document open, holding its write lock.
  const QString socket = dir_.filePath("rt/divvyloom.socket");
  for (int i = 0; i < 2000 && !QFileInfo::exists(socket); ++i) QTest::qWait(10);
  // Asks who holds a lock without taking one, so the probe never gets in the program's way.
  const auto locked = [&] {
    const int fd = ::open(file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    struct flock probe = {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    if (fd >= 0) ::close(fd);
    return held;
  };
  bool held = false;
  for (int i = 0; i < 500 && !(held = locked()); ++i) QTest::qWait(10);
  EXPECT_TRUE(held);
  program.terminate();
  ASSERT_TRUE(program.waitForFinished(20000));
  EXPECT_EQ(program.exitCode(), 0);
}

}  // namespace
}  // namespace dl::test
