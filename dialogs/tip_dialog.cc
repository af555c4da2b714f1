/*
 * Shows a tip beside a picture and lets the user step on or change the startup choice. The
 * constructor reads the stored choice, builds the widgets and ends in ShowNextTip, which is also
 * the slot of Next Tip, so opening the dialog already takes a tip. The tip text is kept only in
 * its label, where tip() reads it.
 */
#include "dialogs/tip_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/artwork.h"
#include "app/help_window.h"
#include "ledger/records.h"
#include "ledger/tips.h"

namespace dl {

namespace {

constexpr QSize kPictureSize{58, 74};

ObjRef PreferencesRef() {
  return MakeRef(kPreferencesStore, pref_ref::kPreferences);
}

}  // namespace

TipOfTheDayDialog::TipOfTheDayDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("165"));
  setWindowTitle(QStringLiteral("Tip of the Day"));
  setProperty("helpContext", help::CommandContext(cmd::kTipOfTheDay));

  // The panel behind the picture and the tip, in the window colour.
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("1078"));
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  // A filled background is painted with the Window colour and a label draws with WindowText. Both
  // are replaced as a pair so that the text keeps its contrast, and the tip label inherits them
  // from the panel.
  p.setColor(QPalette::Window, p.color(QPalette::Base));
  p.setColor(QPalette::WindowText, p.color(QPalette::Text));
  panel->setPalette(p);
  auto* picture = new Picture(QString::fromLatin1(art::kTip), kPictureSize, true, true, art::kWhite,
                              QPalette::Base, panel);
  picture->setObjectName(QStringLiteral("1077"));
  tip_ = new QLabel(panel);
  tip_->setObjectName(QStringLiteral("1057"));
  tip_->setWordWrap(true);
  tip_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  tip_->setTextFormat(Qt::PlainText);
  tip_->setMinimumWidth(300);
  auto* panel_layout = new QHBoxLayout(panel);
  panel_layout->setContentsMargins(12, 12, 12, 12);
  panel_layout->setSpacing(14);
  panel_layout->addWidget(picture, 0, Qt::AlignTop);
  panel_layout->addWidget(tip_, 1);

  at_startup_ = new QCheckBox(QStringLiteral("&Show tips at startup"), this);
  at_startup_->setObjectName(QStringLiteral("1058"));
  // Only a stored 1 counts as on; any other value shows the box unchecked.
  at_startup_->setChecked(Preferences::TipsAtStartup::Get(PreferencesRef()) == 1);
  next_ = new QPushButton(QStringLiteral("&Next Tip"), this);
  next_->setObjectName(QStringLiteral("1060"));
  // Otherwise Next Tip would become the default button when focused; this way Enter stays with
  // Close.
  next_->setAutoDefault(false);
  auto* close = new QPushButton(QStringLiteral("&Close"), this);
  close->setObjectName(QStringLiteral("1"));
  close->setDefault(true);
  connect(next_, &QPushButton::clicked, this, &TipOfTheDayDialog::ShowNextTip);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(at_startup_);
  buttons->addStretch(1);
  buttons->addWidget(next_);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel, 1);
  layout->addLayout(buttons);
  resize(440, 200);

  ShowNextTip();
}

QString TipOfTheDayDialog::tip() const {
  return tip_->text();
}

void TipOfTheDayDialog::ShowNextTip() {
  const std::u16string text =
      TakeNextTip(PreferencesRef(), MakeRef(kPreferencesStore, pref_ref::kTips));
  tip_->setText(QString::fromStdU16String(text));
}

// Close is connected here. Escape and the window's close box go through reject, which is not
// overridden, so they store nothing.
void TipOfTheDayDialog::accept() {
  // Set writes only a value that differs.
  Preferences::TipsAtStartup::Set(PreferencesRef(), at_startup_->isChecked() ? 1 : 0);
  QDialog::accept();
}

}  // namespace dl
