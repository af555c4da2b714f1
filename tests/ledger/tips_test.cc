// Tip of the Day's walk: every tip in turn, the wrap after the last, and a stored position that
// does not fit the tips (from an older program, or a damaged preferences file).
#include "ledger/tips.h"

#include <gtest/gtest.h>

#include "ledger/records.h"
#include "ledger/template_objects.h"
#include "store/store.h"
#include "tests/ledger/household_fixture.h"

namespace dl {
namespace {

class TipsTest : public test::HouseholdTest {
 protected:
  static constexpr ObjRef kPrefsRef = MakeRef(kPreferencesStore, pref_ref::kPreferences);
  static constexpr ObjRef kTipsRef = MakeRef(kPreferencesStore, pref_ref::kTips);
  static uint32_t Next() { return Preferences::NextTip::Get(kPrefsRef); }
  static std::u16string Take() { return TakeNextTip(kPrefsRef, kTipsRef); }
  // The object offset of tip i of the template's tips.
  static uint32_t OffsetOf(size_t i) {
    uint32_t at = TipsText::kFirstRecord;
    for (size_t k = 0; k < i; ++k) at += 2 + 2 * static_cast<uint32_t>(TipTexts()[k].size());
    return at;
  }
};

TEST_F(TipsTest, ShowsEveryTipInTurnAndWrapsAfterTheLast) {
  const auto& tips = TipTexts();
  ASSERT_EQ(Next(), TipsText::kFirstRecord);
  for (size_t i = 0; i < tips.size(); ++i) {
    ASSERT_EQ(Take(), tips[i]) << i;
    ASSERT_EQ(Next(), i + 1 < tips.size() ? OffsetOf(i + 1) : TipsText::kFirstRecord) << i;
  }
  EXPECT_EQ(Take(), tips[0]);
  EXPECT_EQ(Next(), OffsetOf(1));
}

TEST_F(TipsTest, AStoredPositionThatIsNoRecordStartsOverAtTheFirst) {
  const auto& tips = TipTexts();
  const uint32_t end = ObjLength(kTipsRef);
  const struct {
    uint32_t stored;
    const char* what;
  } cases[] = {
      {OffsetOf(1) + 1, "odd"},
      {0, "inside the header"},
      {22, "below the first record"},
      {OffsetOf(1) + 2, "inside a record"},
      {end, "at the end"},
      {end + 400, "past the end"},
      {0xFFFFFFFE, "far past the end"},
  };
  for (const auto& c : cases) {
    Preferences::NextTip::Set(kPrefsRef, c.stored);
    EXPECT_EQ(Take(), tips[0]) << c.what;
    EXPECT_EQ(Next(), OffsetOf(1)) << c.what;
  }
  // A real record start is kept.
  Preferences::NextTip::Set(kPrefsRef, OffsetOf(7));
  EXPECT_EQ(Take(), tips[7]);
}

TEST_F(TipsTest, TipsThatChangedOrRunOutAreReadOnlyInsideTheObject) {
  // A later record claims more bytes than remain: the walk stops before it.
  const uint32_t second = OffsetOf(1);
  Store16(ObjResolveForWrite(kTipsRef) + second, 0xFFFE);
  Preferences::NextTip::Set(kPrefsRef, second);
  EXPECT_EQ(Take(), TipTexts()[0]);
  EXPECT_EQ(Take(), TipTexts()[0]) << "the broken record is never read";

  // No records at all: an empty tip, and the position stays at the first record's place.
  ObjSetLength(kTipsRef, TipsText::kFirstRecord, 0);
  Preferences::NextTip::Set(kPrefsRef, 300);
  EXPECT_EQ(Take(), u"");
  EXPECT_EQ(Next(), TipsText::kFirstRecord);
}

}  // namespace
}  // namespace dl
