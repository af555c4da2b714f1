// The text forms of amounts, percentages and dates. The first byte picks the locale, the second
// the value kind and the required sign, the rest is the typed text. A parse that succeeds gives a
// value inside the documented range, and the display text of any parsed value reads back as a
// value with the same display text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/regional_settings.h"
#include "values/value_text.h"

namespace dl {
namespace {

const std::vector<RegionalSettings>& Locales() {
  static const std::vector<RegionalSettings> all = [] {
    std::vector<RegionalSettings> v;
    for (const char* name : {"en_US", "de_DE", "fr_FR", "de_CH", "en_IN", "ja_JP", "nl_NL", "sv_SE",
                             "ar_EG", "fa_IR", "pt_BR", "it_CH"}) {
      if (std::optional<RegionalSettings> s = RegionalSettingsForLocale(name)) v.push_back(*s);
    }
    if (v.empty()) std::abort();
    return v;
  }();
  return all;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

void Amount(std::string_view text, int sign) {
  double cents = 1.5;
  if (ParseAmount(text, sign, &cents) != EntryError::kNone) {
    Check(cents == 1.5);  // a failed parse leaves the value alone
    return;
  }
  Check(std::fabs(cents) <= kMaxAmountCents && cents == std::trunc(cents));
  Check(sign == 0 || (sign > 0 ? cents >= 0 : cents <= 0));
  const std::string shown = FormatAmount(cents);
  double again = 0;
  Check(ParseAmount(shown, 0, &again) == EntryError::kNone && FormatAmount(again) == shown);
}

void Percent(std::string_view text) {
  double fraction = 7.0;
  if (ParsePercent(text, &fraction) != EntryError::kNone) {
    Check(fraction == 7.0);
    return;
  }
  Check(fraction >= 0 && fraction <= 1.0);
  const std::string shown = FormatPercent(fraction);
  double again = 0;
  Check(ParsePercent(shown, &again) == EntryError::kNone && FormatPercent(again) == shown);
}

void Date(std::string_view text) {
  const PackedDate low_bits{0x7FF};  // bits 0-10 are kept by a successful parse
  PackedDate date = low_bits;
  if (ParseDate(text, &date) != EntryError::kNone) {
    Check(date == low_bits);
    return;
  }
  Check((date.value() & 0x7FF) == 0x7FF);
  const std::string shown = FormatDate(date);
  if (shown.empty()) return;  // a date the calendar cannot hold shows as nothing
  PackedDate again;
  Check(ParseDate(shown, &again) == EntryError::kNone && FormatDate(again) == shown);
}

}  // namespace
}  // namespace dl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dl;
  if (size < 2) return 0;
  static const bool once = [] {
    SetTodayOverride(CivilDate{2024, 6, 15});
    return true;
  }();
  (void)once;
  SetRegionalOverride(Locales()[data[0] % Locales().size()]);
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  switch (data[1] % 5) {
    case 0:
      Amount(text, 0);
      break;
    case 1:
      Amount(text, 1);
      break;
    case 2:
      Amount(text, -1);
      break;
    case 3:
      Percent(text);
      break;
    default:
      Date(text);
      break;
  }
  return 0;
}
