// The page setup a document keeps in its DocumentMain record: the printable area, the paper size
// in points as oriented, the platform's paper code (0 = a size given by width and height alone),
// the orientation and the four margins in points. And the unit conversions the page setup dialog
// and the paper matching work in. No Qt here.
#ifndef DIVVYLOOM_PRINTING_PAGE_SETUP_VALUES_H_
#define DIVVYLOOM_PRINTING_PAGE_SETUP_VALUES_H_

#include <array>
#include <cstdint>

#include "platform/regional_settings.h"
#include "store/format.h"

namespace dl {

struct PageSetupValues {
  std::array<float, 4> area{};  // printable area: left, top, right, bottom, points
  float paper_width = 612.0f;   // points, as oriented
  float paper_height = 792.0f;
  uint16_t paper_code = 0;
  bool landscape = false;
  std::array<float, 4> margins{72.0f, 72.0f, 72.0f, 82.0f};  // left, top, right, bottom
  bool operator==(const PageSetupValues&) const = default;
};

PageSetupValues ReadPageSetup(ObjRef main);
// Writes the values that differ (the reserved fields are written 0); inside the caller's action.
void WritePageSetup(ObjRef main, const PageSetupValues& values);

// The paper size in tenths of a millimetre, in portrait order (width, then length).
std::array<int, 2> PaperTenthsOfMm(const PageSetupValues& values);
// Tenths of a millimetre in points.
float TenthsOfMmToPoints(int tenths);

// The margin unit of the page setup dialog: hundredths of a millimetre (metric) or thousandths
// of an inch.
int MarginUnitsPerInch(MeasurementSystem system);
// A margin in points in the dialog's units (rounded half up), and back.
int PointsToMarginUnits(float points, MeasurementSystem system);
float MarginUnitsToPoints(int units, MeasurementSystem system);

}  // namespace dl

#endif  // DIVVYLOOM_PRINTING_PAGE_SETUP_VALUES_H_
