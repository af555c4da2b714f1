// Regional settings and a fixed date for the length of one test.
#ifndef DIVVYLOOM_TESTS_ENTRY_SETTINGS_SCOPE_H_
#define DIVVYLOOM_TESTS_ENTRY_SETTINGS_SCOPE_H_

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/regional_settings.h"
#include "values/value_text.h"

namespace dl {

// ICU's record for a locale the tests rely on.
inline RegionalSettings LocaleSettings(const std::string& name) {
  std::optional<RegionalSettings> s = RegionalSettingsForLocale(name);
  EXPECT_TRUE(s) << name;
  return s.value_or(RegionalSettings{});
}

class SettingsScope {
 public:
  explicit SettingsScope(const RegionalSettings& s) { SetRegionalOverride(s); }
  explicit SettingsScope(const std::string& locale) : SettingsScope(LocaleSettings(locale)) {}
  ~SettingsScope() { SetRegionalOverride(std::nullopt); }
  SettingsScope(const SettingsScope&) = delete;
  SettingsScope& operator=(const SettingsScope&) = delete;
};

// Today is 15 June 2024 and no default date is remembered.
class FixedToday : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTodayOverride(CivilDate{2024, 6, 15});
    SetDefaultDate(PackedDate{});
  }
  void TearDown() override {
    SetTodayOverride(std::nullopt);
    SetDefaultDate(PackedDate{});
  }
};

}  // namespace dl

#endif  // DIVVYLOOM_TESTS_ENTRY_SETTINGS_SCOPE_H_
