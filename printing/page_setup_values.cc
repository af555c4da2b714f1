/*
 * Moves the page setup between the document's record and PageSetupValues, and converts lengths
 * among points, tenths of a millimetre and margin units. The conversions go through the inch: 72
 * points, 254 tenths of a millimetre, 2540 or 1000 margin units. Writing reads the stored setup
 * first to see whether there is anything to change.
 */
#include "printing/page_setup_values.h"

#include "ledger/records.h"

namespace dl {

namespace {

// Offsets of the values in DocumentMain::PageArea.
constexpr uint32_t kReservedA = 4, kReservedB = 5, kPaperWidth = 6, kPaperHeight = 7;

// Adds a half and drops the fraction, which rounds half up for zero and above: 2892.78 gives 2893.
int Trunc(double x) {
  return static_cast<int>(x + 0.5);
}

}  // namespace

PageSetupValues ReadPageSetup(ObjRef main) {
  PageSetupValues v;
  for (uint32_t i = 0; i < 4; ++i) v.area[i] = DocumentMain::PageArea::Get(main, i);
  v.paper_width = DocumentMain::PageArea::Get(main, kPaperWidth);
  v.paper_height = DocumentMain::PageArea::Get(main, kPaperHeight);
  v.paper_code = DocumentMain::PaperCode::Get(main);
  v.landscape = DocumentMain::Landscape::Get(main) == 1;
  for (uint32_t i = 0; i < 4; ++i) v.margins[i] = DocumentMain::Margins::Get(main, i);
  return v;
}

void WritePageSetup(ObjRef main, const PageSetupValues& v) {
  // An unchanged setup causes no writes, but one difference rewrites every field. The reserved
  // fields are checked apart because PageSetupValues doesn't carry them.
  if (ReadPageSetup(main) == v && DocumentMain::PageArea::Get(main, kReservedA) == 0 &&
      DocumentMain::PageArea::Get(main, kReservedB) == 0)
    return;
  for (uint32_t i = 0; i < 4; ++i) DocumentMain::PageArea::Set(main, i, v.area[i]);
  DocumentMain::PageArea::Set(main, kReservedA, 0.0f);
  DocumentMain::PageArea::Set(main, kReservedB, 0.0f);
  DocumentMain::PageArea::Set(main, kPaperWidth, v.paper_width);
  DocumentMain::PageArea::Set(main, kPaperHeight, v.paper_height);
  DocumentMain::PaperCode::Set(main, v.paper_code);
  DocumentMain::Landscape::Set(main, v.landscape ? 1 : 0);
  for (uint32_t i = 0; i < 4; ++i) DocumentMain::Margins::Set(main, i, v.margins[i]);
}

// Undoes the orientation: a landscape 792 by 612 points converts to 2794 and 2159, returned as
// 2159, 2794.
std::array<int, 2> PaperTenthsOfMm(const PageSetupValues& v) {
  const int w = Trunc(v.paper_width * 254.0 / 72.0), h = Trunc(v.paper_height * 254.0 / 72.0);
  return v.landscape ? std::array<int, 2>{h, w} : std::array<int, 2>{w, h};
}

float TenthsOfMmToPoints(int tenths) {
  return static_cast<float>(tenths * 72.0 / 254.0);
}

int MarginUnitsPerInch(MeasurementSystem system) {
  return system == MeasurementSystem::kMetric ? 2540 : 1000;
}

int PointsToMarginUnits(float points, MeasurementSystem system) {
  return Trunc(points * MarginUnitsPerInch(system) / 72.0);
}

// The result lies on the unit grid: 82 points become 2893 metric units, which come back as about
// 82.006 points.
float MarginUnitsToPoints(int units, MeasurementSystem system) {
  return static_cast<float>(units * 72.0 / MarginUnitsPerInch(system));
}

}  // namespace dl
