// The receipt form's controls as the dialog template places them: one rectangle per control in
// dialog units (x: a quarter of the font's average character width, y: an eighth of its height),
// with what each does when the form grows beyond the template size.
#ifndef DIVVYLOOM_RESOURCES_RECEIPT_FORM_LAYOUT_H_
#define DIVVYLOOM_RESOURCES_RECEIPT_FORM_LAYOUT_H_

#include <cstdint>
#include <span>

namespace dl {

// How a control follows the extra width (dw) and height (dh) of the form.
namespace grow {
inline constexpr uint8_t kWiden = 1, kMoveRight = 2, kHeighten = 4, kMoveDown = 8;
}

struct FormControlRect {
  uint16_t id;  // control id; the Next button under 1021 whatever id it carries
  int16_t x, y, width, height;
  uint8_t grow;
};

// The template's whole size.
inline constexpr int kReceiptFormWidth = 359, kReceiptFormHeight = 131;

inline constexpr FormControlRect kReceiptFormControls[] = {
    {1000, 4, 2, 351, 44, grow::kWiden},  // group "Who Paid What"
    {1001, 10, 15, 30, 8, 0},             // "Date:"
    {1002, 42, 13, 60, 12, 0},
    {1005, 240, 15, 32, 8, grow::kMoveRight},  // "Total:"
    {1006, 274, 13, 75, 12, grow::kMoveRight},
    {1003, 10, 30, 30, 8, 0},  // "Paid To:"
    {1004, 42, 28, 190, 12, grow::kWiden},
    {1007, 240, 30, 32, 8, grow::kMoveRight},  // "Paid By:"
    {1008, 274, 28, 75, 12, grow::kMoveRight},
    {1009, 4, 48, 351, 81, grow::kWiden | grow::kHeighten},  // group "How to Divvyloom"
    {1010, 10, 58, 339, 34, grow::kWiden | grow::kHeighten},
    {1011, 10, 98, 40, 8, grow::kMoveDown},  // "Charge To:"
    {1012, 52, 96, 146, 12, grow::kMoveDown | grow::kWiden},
    {1013, 202, 98, 38, 8, grow::kMoveRight | grow::kMoveDown},  // "Amount:"
    {1014, 242, 96, 48, 12, grow::kMoveRight | grow::kMoveDown},
    {1015, 294, 96, 26, 12, grow::kMoveRight | grow::kMoveDown},  // check box "Tax:"
    {1016, 320, 96, 29, 12, grow::kMoveRight | grow::kMoveDown},
    {1017, 10, 114, 40, 8, grow::kMoveDown},  // "Description:"
    {1018, 52, 112, 146, 12, grow::kMoveDown | grow::kWiden},
    {1019, 202, 114, 38, 8, grow::kMoveRight | grow::kMoveDown},  // "Owned By:"
    {1020, 242, 112, 48, 12, grow::kMoveRight | grow::kMoveDown},
    {1021, 294, 111, 55, 14, grow::kMoveRight | grow::kMoveDown},  // the Next button
};

}  // namespace dl

#endif  // DIVVYLOOM_RESOURCES_RECEIPT_FORM_LAYOUT_H_
