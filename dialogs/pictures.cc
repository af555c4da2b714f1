/*
 * Looks a control id up in a fixed table and builds a new picture from the row's resource path and
 * size.
 */
#include "dialogs/pictures.h"

namespace dl {

namespace {

struct WizardArt {
  int control;
  const char* path;
  QSize size;
};

constexpr WizardArt kWizardArt[] = {
    {1051, ":/art/wizard_house.svg", {209, 221}},     {1052, ":/art/wizard_coins.svg", {117, 101}},
    {1053, ":/art/wizard_household.svg", {191, 230}}, {1054, ":/art/wizard_bag.svg", {207, 220}},
    {1055, ":/art/wizard_receipt.svg", {197, 214}},   {1056, ":/art/wizard_settle.svg", {204, 218}},
};

}  // namespace

Picture* WizardPicture(int control) {
  for (const WizardArt& a : kWizardArt) {
    if (a.control != control) continue;
    auto* picture = new Picture(QString::fromLatin1(a.path), a.size, true, true, art::kLightGrey,
                                QPalette::Button);
    picture->setObjectName(QString::number(control));
    return picture;
  }
  // An id outside the table, such as 1057, ends here, so callers must test the result before using
  // it.
  return nullptr;
}

}  // namespace dl
