// Regional settings from ICU, the override, the environment's locale categories, and the entry
// error messages of the string table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/regional_settings.h"
#include "resources/strings.h"
#include "settings_scope.h"
#include "values/entry_errors.h"

namespace dl {
namespace {

// Checks where regional settings come from and which source wins, then the messages for entry
// errors. A locale name is turned into a record by RegionalSettingsForLocale;
// CurrentRegionalSettings returns the override if one is set and otherwise builds the record from
// the environment, category by category. Override and environment outlive a single test, so tests
// that change them must put them back, through SettingsScope, EnvironmentTest or by hand. The last
// test ties EntryError codes to string numbers.
TEST(RegionalSettingsTest, EnUsAndItsAliasesGiveTheDefaultRecord) {
  for (const char* name : {"en_US", "en_US.UTF-8", "en-US", "en", "C", "POSIX", "C.UTF-8"}) {
    const std::optional<RegionalSettings> s = RegionalSettingsForLocale(name);
    ASSERT_TRUE(s) << name;
    EXPECT_EQ(*s, RegionalSettings{}) << name;
  }
}

TEST(RegionalSettingsTest, LocalesAsTheirUsersWriteThem) {
  struct Case {
    const char* locale;
    const char* symbol;
    int currency_digits;
    const char* decimal;
    const char* grouping;
    // The group next to the decimal separator, then the size of the further ones: {3, 2} writes
    // 1234567 as 12,34,567.
    Grouping groups;
    int positive, negative;
    const char* date_separator;
    DateOrder order;
    bool day_zero, month_zero;
    MeasurementSystem measurement;
  };
  const auto kDmy = DateOrder::kDayMonthYear;
  const auto kMetric = MeasurementSystem::kMetric;
  const Case kCases[] = {
      {"de_DE", "\u20AC", 2, ",", ".", {3, 3}, 3, 8, ".", kDmy, true, true, kMetric},
      {"fr_FR", "\u20AC", 2, ",", "\u202F", {3, 3}, 3, 8, "/", kDmy, true, true, kMetric},
      {"en_GB", "\u00A3", 2, ".", ",", {3, 3}, 0, 1, "/", kDmy, true, true, kMetric},
      {"ja_JP",
       "\uFFE5",
       0,
       ".",
       ",",
       {3, 3},
       0,
       1,
       "/",
       DateOrder::kYearMonthDay,
       true,
       true,
       kMetric},
      {"en_IN", "\u20B9", 2, ".", ",", {3, 2}, 0, 1, "/", kDmy, true, true, kMetric},
      {"de_CH", "CHF", 2, ".", "\u2019", {3, 3}, 2, 2, ".", kDmy, true, true, kMetric},
      {"nl_NL", "\u20AC", 2, ",", ".", {3, 3}, 2, 12, "-", kDmy, true, true, kMetric},
      {"de_AT", "\u20AC", 2, ",", ".", {3, 3}, 2, 9, ".", kDmy, true, true, kMetric},
  };
  for (const Case& c : kCases) {
    // Names the locale in any failure below, since the expectations carry no text of their own.
    SCOPED_TRACE(c.locale);
    // For a refused name this records a failure and returns the default record, so the remaining
    // rows still run.
    const RegionalSettings s = LocaleSettings(c.locale);
    EXPECT_EQ(s.currency_symbol, c.symbol);
    EXPECT_EQ(s.currency_digits, c.currency_digits);
    EXPECT_EQ(s.currency_decimal_separator, c.decimal);
    EXPECT_EQ(s.currency_grouping_separator, c.grouping);
    EXPECT_EQ(s.currency_grouping, c.groups);
    EXPECT_EQ(s.positive_currency_pattern, c.positive);
    EXPECT_EQ(s.negative_currency_pattern, c.negative);
    EXPECT_EQ(s.date_separator, c.date_separator);
    EXPECT_EQ(s.date_order, c.order);
    EXPECT_EQ(s.day_leading_zero, c.day_zero);
    EXPECT_EQ(s.month_leading_zero, c.month_zero);
    EXPECT_EQ(s.measurement, c.measurement);
    // Plain numbers keep two digits in every row, even for ja_JP, whose currency has none.
    EXPECT_EQ(s.number_digits, 2);
    EXPECT_TRUE(s.leading_zero);
  }
  // Money and plain numbers may differ within one locale.
  const RegionalSettings at = LocaleSettings("de_AT");
  // The same locale groups money with "." in the table above, so the two separators need separate
  // fields.
  EXPECT_EQ(at.grouping_separator, "\u00A0");
  const RegionalSettings ch = LocaleSettings("fr_CH");
  EXPECT_EQ(ch.decimal_separator, ",");
  EXPECT_EQ(ch.currency_decimal_separator, ".");
  // A language alone takes its likely region's currency; a POSIX modifier picks the script.
  EXPECT_EQ(LocaleSettings("de").currency_symbol, "\u20AC");
  EXPECT_EQ(LocaleSettings("sr_RS@latin").decimal_separator, ",");
}

TEST(RegionalSettingsTest, UnknownLocaleIsRefusedAndLeavesTheOverride) {
  EXPECT_FALSE(RegionalSettingsForLocale("xx_YY"));
  // Must succeed, or the euro sign checked below would not prove that the refused call left the
  // German override in place.
  ASSERT_TRUE(SetRegionalLocale("de_DE"));
  EXPECT_FALSE(SetRegionalLocale("xx_YY"));
  EXPECT_EQ(CurrentRegionalSettings().currency_symbol, "\u20AC");
  RegionalSettings custom;
  custom.currency_symbol = "Kc";
  SetRegionalOverride(custom);
  EXPECT_EQ(CurrentRegionalSettings(), custom);
  // No SettingsScope guards this test. Left in place, the custom record would win over the
  // environment in later tests.
  SetRegionalOverride(std::nullopt);
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentTest : public ::testing::Test {
 protected:
  // The order matters only in that saved_ follows it: entry i of one belongs to entry i of the
  // other.
  static constexpr const char* kVariables[] = {"LC_ALL",  "LC_MONETARY",    "LC_NUMERIC",
                                               "LC_TIME", "LC_MEASUREMENT", "LANG"};
  // Clears the variables as well as saving them, so the locale of the machine running the tests
  // has no effect.
  void SetUp() override {
    for (const char* v : kVariables) {
      const char* value = std::getenv(v);
      // Copies the text, because the pointer from getenv may not outlive the unsetenv below. An
      // empty optional means the variable was not set, which differs from being set to an empty
      // string.
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(v);
    }
  }
  void TearDown() override {
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        // The 1 lets setenv overwrite the value the test left behind.
        setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kVariables[i]);
      }
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(EnvironmentTest, EachGroupOfFieldsFollowsItsCategoryAndEveryCallRereads) {
  EXPECT_EQ(CurrentRegionalSettings(), RegionalSettings{});  // nothing set: en_US

  setenv("LANG", "ja_JP.UTF-8", 1);
  setenv("LC_MONETARY", "de_DE.UTF-8", 1);
  setenv("LC_TIME", "en_GB.UTF-8", 1);
  setenv("LC_MEASUREMENT", "en_US.UTF-8", 1);
  // LC_NUMERIC is not set yet, so one record mixes four locales: money from de_DE, plain numbers
  // from ja_JP, dates from en_GB and measurement from en_US.
  RegionalSettings s = CurrentRegionalSettings();
  EXPECT_EQ(s.currency_symbol, "\u20AC");  // LC_MONETARY
  EXPECT_EQ(s.currency_decimal_separator, ",");
  EXPECT_EQ(s.decimal_separator, ".");                // LANG, for want of LC_NUMERIC
  EXPECT_EQ(s.date_order, DateOrder::kDayMonthYear);  // LC_TIME
  EXPECT_EQ(s.measurement, MeasurementSystem::kUnitedStates);

  setenv("LC_NUMERIC", "fr_FR.UTF-8", 1);
  // No reload comes between setenv and this call; a cached record would still give ".".
  EXPECT_EQ(CurrentRegionalSettings().decimal_separator, ",");

  setenv("LC_ALL", "ja_JP.UTF-8", 1);  // above every category
  EXPECT_EQ(CurrentRegionalSettings(), LocaleSettings("ja_JP"));

  // The unknown name does not fall through to LC_MONETARY or LANG, which still hold valid locales:
  // the whole record is the default.
  setenv("LC_ALL", "xx_YY.UTF-8", 1);  // unknown: en_US
  EXPECT_EQ(CurrentRegionalSettings(), RegionalSettings{});

  {
    SettingsScope forced("de_DE");  // the override wins over the environment
    EXPECT_EQ(CurrentRegionalSettings(), LocaleSettings("de_DE"));
  }
}

TEST(EntryErrorsTest, MessagesAreStrings32908PlusCode) {
  // Code 1 is string 32909 and code 13 is string 32921, the last message.
  for (uint32_t k = 1; k <= 13; ++k) {
    const auto code = static_cast<EntryError>(k);
    EXPECT_EQ(EntryErrorStringId(code), StringId{32908 + k});
    // Stops the test on null before the text comparison.
    ASSERT_NE(EntryErrorMessage(code), nullptr) << k;
    EXPECT_STREQ(EntryErrorMessage(code), LoadString(StringId{32908 + k}));
  }
  // Codes outside 1 to 13 need an explicit refusal: adding 14 to 32908 gives 32922, which exists
  // but is a column string and not a message.
  for (int k : {0, 14, 15, 16, 255}) {
    EXPECT_FALSE(EntryErrorStringId(static_cast<EntryError>(k))) << k;
    EXPECT_EQ(EntryErrorMessage(static_cast<EntryError>(k)), nullptr) << k;
  }
  EXPECT_EQ(LoadString(StringId{32908}), nullptr);
  EXPECT_STREQ(LoadString(StringId{32922}),
               "LDescription\nRAmount\nLOwned By\nLDate\n");  // a column string
  EXPECT_STREQ(EntryErrorMessage(EntryError::kFractionalCents),
               "Sorry, Divvyloom doesn't deal with fractional cents.");
  // The description message keeps its missing and doubled blanks and ends in a line break.
  const std::string description = EntryErrorMessage(EntryError::kNoDescription);
  EXPECT_TRUE(
      description.starts_with("Please enter a description, like toaster or lawn mower, "
                              "for the\"Who Owns What\" list.\n\nOnly"));
  // Two blanks stand between the words; tidying the string table would break this on purpose.
  EXPECT_NE(description.find("ownership  you"), std::string::npos);
  EXPECT_TRUE(description.ends_with("in the \"Owned by\" field.\n"));
}

}  // namespace
}  // namespace dl
