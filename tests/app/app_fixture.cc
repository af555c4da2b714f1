/*
 * Gives each test a scratch folder, an engine and one main window. SetUp points the environment at
 * subfolders before it starts the engine, whose options come from there; Start then builds the
 * window, and TearDown takes the parts down in the opposite order. Restart replaces the engine but
 * keeps the environment, so the next run finds the same preferences folder. D and Rows read the
 * open document and need Start first.
 */
#include "tests/app/app_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdlib>

#include "ledger/records.h"

namespace dl::test {

// Bob pays 3000 + 6000 = 9000 and Ann 1000 + 2000 = 3000. Split equally, each bears 6000 of the
// 12000, so Ann owes Bob 3000.
const char kHouseholdJson[] = R"({
  "people":[{"name":"Ann","movedIn":null,"movedOut":null,"active":true},
            {"name":"Bob","movedIn":null,"movedOut":null,"active":true}],
  "categories":[],
  "defaults":{"paidBy":"Ann","chargeTo":"Split Equally","taxed":false,"taxRate":0.0},
  "receipts":[
    {"date":"2026-03-05","paidTo":"Corner Shop","paidBy":"Bob","total":3000,
     "items":[{"amount":3000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-03-06","paidTo":"Power Company","paidBy":"Bob","total":6000,
     "items":[{"amount":6000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-03-07","paidTo":"Bakery","paidBy":"Ann","total":1000,
     "items":[{"amount":1000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]},
    {"date":"2026-03-08","paidTo":"Cinema","paidBy":"Ann","total":2000,
     "items":[{"amount":2000,"taxed":false,"taxRate":0.0,"description":null,
               "chargeTo":"Split Equally","ownedBy":"nobody"}]}]})";

void AppTest::SetUp() {
  ASSERT_TRUE(dir_.isValid());
  for (const char* sub : {"cfg", "rt", "tmp"}) QDir(dir_.path()).mkdir(QLatin1String(sub));
  // The XDG convention wants the runtime folder open to its owner alone.
  QFile::setPermissions(Path("rt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  setenv("XDG_CONFIG_HOME", Path("cfg").toLocal8Bit().constData(), 1);
  setenv("XDG_RUNTIME_DIR", Path("rt").toLocal8Bit().constData(), 1);
  setenv("TMPDIR", Path("tmp").toLocal8Bit().constData(), 1);
  ASSERT_EQ(EngineStart(EngineStartOptions::FromEnvironment()), EngineStartResult::kOpen);
}

void AppTest::TearDown() {
  // Watchers go first, so that a timer still armed cannot answer a dialog opened while the window
  // closes.
  StopWatchers();
  StopWindow();
  EngineStop();
  // The folders go with the test: later tests of the same run must not write into them.
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) unsetenv(name);
}

MainWindow& AppTest::Start(const QString& file) {
  window_ = std::make_unique<MainWindow>();
  // EXPECT, since an ASSERT returns without a value and cannot stand in a function that returns a
  // reference.
  EXPECT_TRUE(window_->Start(file));
  window_->UpdateCommands();
  window_->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  return *window_;
}

void AppTest::StopWindow() {
  if (!window_) return;
  window_->document().Close();
  window_.reset();
}

// A reference returned by an earlier Start dangles after this; the test must call Start again.
void AppTest::Restart() {
  StopWindow();
  EngineStop();
  ASSERT_EQ(EngineStart(EngineStartOptions::FromEnvironment()), EngineStartResult::kOpen);
}

QString AppTest::ImportLedger(const QString& name, const std::string& json) {
  const QString in = Path(name + ".json");
  QFile f(in);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(json.data(), static_cast<qint64>(json.size()));
  // Closed before the tool starts, so that buffered text has reached the file.
  f.close();
  const QString out = Path(name);
  QProcess tool;
  tool.start(QStringLiteral(DL_TOOL_PATH), {QStringLiteral("import"), in, out});
  EXPECT_TRUE(tool.waitForFinished(30000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  return out;
}

ObjRef AppTest::D(Handle handle) const {
  return MakeRef(StoreIdOf(window_->document().main()), handle);
}

uint32_t AppTest::Rows() const {
  return ElementCount(D(doc_ref::kReceipts), ReceiptList::kElement);
}

}  // namespace dl::test
