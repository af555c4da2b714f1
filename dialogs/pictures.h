// The setup wizard's pictures (resources/art/wizard_*.svg) at their stated sizes: a house (1051),
// coins (1052), the household (1053), a shopping bag (1054), a receipt with its tax (1055) and
// two people settling up (1056). Each is a picture control of app/artwork.h: its version follows
// the screen's colour depth and the wizard's activation, and the few-colour version's light grey
// takes the palette's button-face colour.
#ifndef DIVVYLOOM_DIALOGS_PICTURES_H_
#define DIVVYLOOM_DIALOGS_PICTURES_H_

#include "app/artwork.h"

namespace dl {

// The picture of control `control`, named by its id; null for an unknown id.
Picture* WizardPicture(int control);

}  // namespace dl

#endif  // DIVVYLOOM_DIALOGS_PICTURES_H_
