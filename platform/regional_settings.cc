#include "platform/regional_settings.h"

#include <unicode/localpointer.h>
#include <unicode/ucurr.h>
#include <unicode/udat.h>
#include <unicode/uloc.h>
#include <unicode/ulocdata.h>
#include <unicode/unum.h>
#include <unicode/ures.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/locale.h"

namespace dl {

namespace {

// Bidirectional marks that ICU puts into some patterns and symbols; they carry no meaning for
// left-to-right 8-bit text and are dropped.
bool IsBidiMark(char16_t c) {
  return c == 0x200E || c == 0x200F || c == 0x061C;
}

bool IsSpaceChar(char16_t c) {
  return c == u' ' || c == 0x00A0 || c == 0x202F;
}

// Calls an ICU function of the form f(buffer, capacity, &status) that returns the full length,
// growing the buffer once when it was too small. Any failure gives an empty string.
template <typename F>
std::u16string IcuText(F f) {
  std::u16string text(64, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = f(text.data(), static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
    text.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = f(text.data(), length, &status);
  }
  if (U_FAILURE(status) || length < 0) return {};
  text.resize(std::min(text.size(), static_cast<size_t>(length)));
  return text;
}

std::string ToUtf8(std::u16string_view text) {
  std::u16string clean;
  for (char16_t c : text)
    if (!IsBidiMark(c)) clean.push_back(c);
  std::string out(clean.size() * 3, '\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, clean.data(),
                     static_cast<int32_t>(clean.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<size_t>(length));
  return out;
}

// The ICU id of a locale name. POSIX names lose their code set; the modifiers "latin" and
// "cyrillic" become scripts, others are dropped.
std::string IcuLocaleId(std::string_view name) {
  const size_t base_end = std::min(name.find('.'), name.find('@'));
  std::string base(name.substr(0, base_end));
  std::string_view modifier;
  if (const size_t at = name.find('@'); at != std::string_view::npos)
    modifier = name.substr(at + 1);
  if (base.empty() || base == "C" || base == "POSIX") return "en_US";
  const char* script = modifier == "latin" ? "Latn" : modifier == "cyrillic" ? "Cyrl" : nullptr;
  if (script) {
    const size_t language_end = std::min(base.find('_'), base.size());
    base.insert(language_end, std::string("_") + script);
  }
  char id[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_canonicalize(base.c_str(), id, sizeof(id), &status);
  if (U_FAILURE(status) || length >= static_cast<int32_t>(sizeof(id))) return base;
  std::string canonical(id, static_cast<size_t>(length));
  return canonical == "en_US_POSIX" ? "en_US" : canonical;
}

// Whether ICU has data for the locale itself or a parent other than the root.
bool IcuHasLocale(const std::string& id) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUResourceBundlePointer bundle(ures_open(nullptr, id.c_str(), &status));
  return U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
}

std::string WithKeyword(const std::string& id, const char* key, const char* value) {
  char out[ULOC_FULLNAME_CAPACITY];
  if (id.size() >= sizeof(out)) return id;
  std::copy(id.begin(), id.end(), out);
  out[id.size()] = '\0';
  UErrorCode status = U_ZERO_ERROR;
  uloc_setKeywordValue(key, value, out, sizeof(out), &status);
  return U_SUCCESS(status) ? std::string(out) : id;
}

std::string Symbol(const UNumberFormat* format, UNumberFormatSymbol symbol) {
  return ToUtf8(IcuText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_getSymbol(format, symbol, buffer, capacity, status);
  }));
}

std::u16string Pattern(const UNumberFormat* format) {
  return IcuText([&](UChar* buffer, int32_t capacity, UErrorCode* status) {
    return unum_toPattern(format, false, buffer, capacity, status);
  });
}

Grouping GroupingOf(const UNumberFormat* format) {
  const int32_t first = unum_getAttribute(format, UNUM_GROUPING_SIZE);
  const int32_t rest = unum_getAttribute(format, UNUM_SECONDARY_GROUPING_SIZE);
  if (!unum_getAttribute(format, UNUM_GROUPING_USED) || first <= 0 || first > 9)
    return Grouping{0, 0};
  const int32_t repeat = rest > 0 && rest <= 9 ? rest : first;
  return Grouping{static_cast<uint8_t>(first), static_cast<uint8_t>(repeat)};
}

std::u16string_view PositiveSubpattern(std::u16string_view pattern) {
  return pattern.substr(0, pattern.find(u';'));
}

// A number pattern shows a zero before the decimal separator when its integer part ends in "0".
bool PatternHasLeadingZero(std::u16string_view pattern) {
  const std::u16string_view positive = PositiveSubpattern(pattern);
  const size_t point = positive.find(u'.');
  if (point == std::u16string_view::npos) return positive.find(u'0') != std::u16string_view::npos;
  return point > 0 && positive[point - 1] == u'0';
}

// One currency subpattern reduced to the alphabet of kNegativeCurrencyShapes: "$" for the symbol,
// "n" for the number, " " for a space, and "-", "(" and ")". nullopt for anything else.
std::optional<std::string> CurrencyShape(std::u16string_view subpattern) {
  std::string shape;
  for (char16_t c : subpattern) {
    char k;
    if (IsBidiMark(c)) continue;
    if (c == 0x00A4) {
      k = '$';
    } else if (c == u'#' || (c >= u'0' && c <= u'9') || c == u',' || c == u'.' || c == u'@') {
      k = 'n';
    } else if (IsSpaceChar(c)) {
      k = ' ';
    } else if (c == u'-' || c == u'(' || c == u')') {
      k = static_cast<char>(c);
    } else {
      return std::nullopt;
    }
    if (!shape.empty() && shape.back() == k && k != '(' && k != ')') continue;
    shape.push_back(k);
  }
  return shape;
}

template <size_t N>
int ShapeCode(const std::string_view (&shapes)[N], const std::optional<std::string>& shape) {
  if (!shape) return -1;
  for (size_t i = 0; i < N; ++i)
    if (shapes[i] == *shape) return static_cast<int>(i);
  return -1;
}

// The pattern codes of a currency pattern. Without a negative subpattern, ICU writes a minus sign
// in front of the positive form.
void SetCurrencyPatterns(std::u16string_view pattern, RegionalSettings& s) {
  const std::u16string_view positive = PositiveSubpattern(pattern);
  const std::optional<std::string> positive_shape = CurrencyShape(positive);
  const int p = ShapeCode(kPositiveCurrencyShapes, positive_shape);
  s.positive_currency_pattern = p < 0 ? 0 : p;
  std::optional<std::string> negative_shape;
  if (positive.size() < pattern.size()) {
    negative_shape = CurrencyShape(pattern.substr(positive.size() + 1));
  } else if (positive_shape) {
    negative_shape = "-" + *positive_shape;
  }
  const int n = ShapeCode(kNegativeCurrencyShapes, negative_shape);
  s.negative_currency_pattern = n < 0 ? 1 : n;
}

void FillNumbers(const std::string& id, RegionalSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUNumberFormatPointer format(unum_open(
      UNUM_DECIMAL, nullptr, 0, WithKeyword(id, "numbers", "latn").c_str(), nullptr, &status));
  if (U_FAILURE(status)) return;
  s.decimal_separator = Symbol(format.getAlias(), UNUM_DECIMAL_SEPARATOR_SYMBOL);
  s.grouping_separator = Symbol(format.getAlias(), UNUM_GROUPING_SEPARATOR_SYMBOL);
  s.grouping = GroupingOf(format.getAlias());
  s.leading_zero = PatternHasLeadingZero(Pattern(format.getAlias()));
  // ICU keeps no count of fraction digits for plain numbers; two is the common convention.
  s.number_digits = 2;
}

// Money follows the currency of the locale's region ("de" means Germany, hence the euro).
void FillMoney(const std::string& id, const std::string& full_id, RegionalSettings& s) {
  std::string money_id = WithKeyword(id, "numbers", "latn");
  UChar code[4] = {};
  UErrorCode status = U_ZERO_ERROR;
  if (ucurr_forLocale(full_id.c_str(), code, 4, &status) == 3 && U_SUCCESS(status)) {
    char ascii[4];
    u_UCharsToChars(code, ascii, 3);
    ascii[3] = '\0';
    money_id = WithKeyword(money_id, "currency", ascii);
    s.currency_code = ascii;
  }
  status = U_ZERO_ERROR;
  icu::LocalUNumberFormatPointer format(
      unum_open(UNUM_CURRENCY, nullptr, 0, money_id.c_str(), nullptr, &status));
  if (U_FAILURE(status)) return;
  s.currency_symbol = Symbol(format.getAlias(), UNUM_CURRENCY_SYMBOL);
  s.currency_decimal_separator = Symbol(format.getAlias(), UNUM_MONETARY_SEPARATOR_SYMBOL);
  s.currency_grouping_separator =
      Symbol(format.getAlias(), UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL);
  s.currency_grouping = GroupingOf(format.getAlias());
  s.currency_digits =
      std::clamp(unum_getAttribute(format.getAlias(), UNUM_MAX_FRACTION_DIGITS), 0, 9);
  SetCurrencyPatterns(Pattern(format.getAlias()), s);
}

// Order, separator and zero padding of the short date pattern ("M/d/yy", "dd.MM.yy", "y/MM/dd").
// The separator is the literal text between the first two fields. A pattern without day, month
// and year leaves the fields as they are.
void FillDates(const std::string& id, RegionalSettings& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUDateFormatPointer format(
      udat_open(UDAT_NONE, UDAT_SHORT, id.c_str(), nullptr, 0, nullptr, 0, &status));
  if (U_FAILURE(status)) return;
  const std::u16string pattern = IcuText([&](UChar* buffer, int32_t capacity, UErrorCode* error) {
    return udat_toPattern(format.getAlias(), false, buffer, capacity, error);
  });
  std::string order;  // the field letters y, M and d in pattern order
  std::u16string literal, separator;
  int day_width = 0, month_width = 0;
  for (size_t i = 0; i < pattern.size();) {
    const char16_t c = pattern[i];
    if (c == u'\'') {  // quoted literal; '' is a quote
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == u'\'') {
        literal.push_back(u'\'');
        i = j + 1;
        continue;
      }
      while (j < pattern.size() && pattern[j] != u'\'') literal.push_back(pattern[j++]);
      i = j + 1;
      continue;
    }
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      size_t j = i;
      while (j < pattern.size() && pattern[j] == c) ++j;
      const int width = static_cast<int>(j - i);
      const char field = c == u'y' ? 'y' : (c == u'M' || c == u'L') ? 'M' : c == u'd' ? 'd' : 0;
      if (field && order.find(field) == std::string::npos) {
        if (order.size() == 1) separator = literal;
        order.push_back(field);
        if (field == 'd') day_width = width;
        if (field == 'M') month_width = width;
        literal.clear();
      }
      i = j;
      continue;
    }
    if (!IsBidiMark(c)) literal.push_back(c);
    ++i;
  }
  DateOrder date_order;
  if (order == "Mdy") {
    date_order = DateOrder::kMonthDayYear;
  } else if (order == "dMy") {
    date_order = DateOrder::kDayMonthYear;
  } else if (order == "yMd") {
    date_order = DateOrder::kYearMonthDay;
  } else {
    return;
  }
  const std::string text = ToUtf8(separator);
  if (text.empty()) return;
  s.date_order = date_order;
  s.date_separator = text;
  s.day_leading_zero = day_width >= 2;
  s.month_leading_zero = month_width >= 2;
}

std::optional<RegionalSettings> FromIcu(std::string_view name) {
  const std::string id = IcuLocaleId(name);
  if (!IcuHasLocale(id)) return std::nullopt;
  char full[ULOC_FULLNAME_CAPACITY];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = uloc_addLikelySubtags(id.c_str(), full, sizeof(full), &status);
  const std::string full_id = U_SUCCESS(status) && length < static_cast<int32_t>(sizeof(full))
                                  ? std::string(full, static_cast<size_t>(length))
                                  : id;
  RegionalSettings s;
  FillNumbers(id, s);
  FillMoney(id, full_id, s);
  FillDates(id, s);
  status = U_ZERO_ERROR;
  const UMeasurementSystem system = ulocdata_getMeasurementSystem(full_id.c_str(), &status);
  s.measurement = U_SUCCESS(status) && system == UMS_US ? MeasurementSystem::kUnitedStates
                                                        : MeasurementSystem::kMetric;
  return s;
}

// The override and the records already filled from ICU, by locale name as the environment gives
// it. Filling a record costs several ICU look-ups, so each name is filled once.
struct State {
  std::mutex mutex;
  std::optional<RegionalSettings> forced;
  std::map<std::string, RegionalSettings, std::less<>> by_name;
};

State& TheState() {
  static State state;
  return state;
}

constexpr size_t kMaxCachedLocales = 16;

RegionalSettings SettingsNamed(State& state, const std::string& name) {
  if (auto it = state.by_name.find(name); it != state.by_name.end()) return it->second;
  if (state.by_name.size() >= kMaxCachedLocales) state.by_name.clear();
  const RegionalSettings s = FromIcu(name).value_or(RegionalSettings{});
  state.by_name.emplace(name, s);
  return s;
}

}  // namespace

RegionalSettings CurrentRegionalSettings() {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.forced) return *state.forced;
  RegionalSettings s = SettingsNamed(state, EnvironmentLocale("LC_NUMERIC"));
  const RegionalSettings money = SettingsNamed(state, EnvironmentLocale("LC_MONETARY"));
  s.currency_symbol = money.currency_symbol;
  s.currency_code = money.currency_code;
  s.currency_digits = money.currency_digits;
  s.currency_decimal_separator = money.currency_decimal_separator;
  s.currency_grouping_separator = money.currency_grouping_separator;
  s.currency_grouping = money.currency_grouping;
  s.positive_currency_pattern = money.positive_currency_pattern;
  s.negative_currency_pattern = money.negative_currency_pattern;
  const RegionalSettings dates = SettingsNamed(state, EnvironmentLocale("LC_TIME"));
  s.date_separator = dates.date_separator;
  s.date_order = dates.date_order;
  s.day_leading_zero = dates.day_leading_zero;
  s.month_leading_zero = dates.month_leading_zero;
  s.measurement = SettingsNamed(state, EnvironmentLocale("LC_MEASUREMENT")).measurement;
  return s;
}

std::optional<RegionalSettings> RegionalSettingsForLocale(std::string_view name) {
  return FromIcu(name);
}

void SetRegionalOverride(std::optional<RegionalSettings> settings) {
  State& state = TheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.forced = std::move(settings);
}

bool SetRegionalLocale(std::string_view name) {
  std::optional<RegionalSettings> settings = FromIcu(name);
  if (!settings) return false;
  SetRegionalOverride(std::move(settings));
  return true;
}

}  // namespace dl
