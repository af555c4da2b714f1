// Tip of the Day as the user meets it: the tips in turn with Next Tip, where the next opening
// goes on, and what Close, Escape and the check box leave in the preferences.
#include "dialogs/tip_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "ledger/records.h"
#include "ledger/template_objects.h"
#include "tests/dialogs/dialog_fixture.h"

namespace dl::test {
namespace {

class TipDialogTest : public DialogTest {
 protected:
  static ObjRef Prefs() { return MakeRef(kPreferencesStore, pref_ref::kPreferences); }
  static QString Tip(size_t i) { return QString::fromStdU16String(TipTexts()[i]); }
  static uint32_t NextTip() { return Preferences::NextTip::Get(Prefs()); }
  static uint8_t AtStartup() { return Preferences::TipsAtStartup::Get(Prefs()); }
  template <typename T>
  static T* Child(QWidget* d, const char* id) {
    return d->findChild<T*>(QLatin1String(id));
  }
  // Opens the dialog, lets `act` use it while it is up, and returns how it ended.
  static int Run(const std::function<void(TipOfTheDayDialog*)>& act) {
    TipOfTheDayDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
      EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
      act(&dialog);
      if (dialog.isVisible()) dialog.reject();
    });
    return dialog.exec();
  }
};

TEST_F(TipDialogTest, NextTipCyclesAndTheNextOpeningGoesOnFromThere) {
  ASSERT_EQ(Run([](TipOfTheDayDialog* d) {
              EXPECT_EQ(d->tip(), Tip(0));
              EXPECT_EQ(Child<QLabel>(d, "1057")->text(), Tip(0));
              Screenshot(d, "tip_of_the_day");
              for (size_t i = 1; i <= 3; ++i) {
                QTest::mouseClick(Child<QPushButton>(d, "1060"), Qt::LeftButton);
                EXPECT_EQ(d->tip(), Tip(i));
              }
              QTest::mouseClick(Child<QPushButton>(d, "1"), Qt::LeftButton);
            }),
            QDialog::Accepted);
  // Four tips shown: the next opening starts with the fifth.
  Run([](TipOfTheDayDialog* d) { EXPECT_EQ(d->tip(), Tip(4)); });

  // After the last tip the first comes again.
  TipOfTheDayDialog probe;  // takes tip 5
  while (probe.tip() != Tip(TipTexts().size() - 1))
    QTest::mouseClick(Child<QPushButton>(&probe, "1060"), Qt::LeftButton);
  QTest::mouseClick(Child<QPushButton>(&probe, "1060"), Qt::LeftButton);
  EXPECT_EQ(probe.tip(), Tip(0));
}

TEST_F(TipDialogTest, CloseKeepsTheCheckBoxEscapeDoesNotButBothKeepTheNextTip) {
  ASSERT_EQ(AtStartup(), 1);
  // Unchecked with the mnemonic, then Escape: nothing but the tip position changes.
  const uint32_t before = NextTip();
  Run([](TipOfTheDayDialog* d) {
    EXPECT_TRUE(Child<QCheckBox>(d, "1058")->isChecked());
    QTest::keyClick(d, Qt::Key_S, Qt::AltModifier);
    // A mnemonic clicks its button a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Child<QCheckBox>(d, "1058")->isChecked(); }));
    QTest::keyClick(d, Qt::Key_Escape);
  });
  EXPECT_EQ(AtStartup(), 1);
  EXPECT_NE(NextTip(), before);

  // Unchecked and closed with Enter (Close is the default button): cleared.
  Run([](TipOfTheDayDialog* d) {
    Child<QCheckBox>(d, "1058")->setChecked(false);
    QTest::keyClick(d, Qt::Key_Return);
  });
  EXPECT_EQ(AtStartup(), 0);
  // The next opening shows the stored choice; Next Tip does not touch it.
  Run([](TipOfTheDayDialog* d) {
    EXPECT_FALSE(Child<QCheckBox>(d, "1058")->isChecked());
    const QString shown = d->tip();
    QTest::keyClick(d, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return d->tip() != shown; }));
    EXPECT_FALSE(Child<QCheckBox>(d, "1058")->isChecked());
  });
}

}  // namespace
}  // namespace dl::test
