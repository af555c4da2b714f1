// The setup wizard's pictures, drawn for this program at their stated sizes: a house (1051),
// coins (1052), the household (1053), a shopping bag (1054), a receipt with its tax (1055) and
// two people settling up (1056). The background is the button-face colour of the palette.
#ifndef DIVVYLOOM_DIALOGS_PICTURES_H_
#define DIVVYLOOM_DIALOGS_PICTURES_H_

#include <QPixmap>

class QLabel;

namespace dl {

// The picture of control `control`; a null pixmap for an unknown id.
QPixmap WizardPicture(int control);
// A label showing that picture, with the control id as its name.
QLabel* WizardPictureLabel(int control);

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_PICTURES_H_
