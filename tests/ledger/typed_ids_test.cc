// The ids that travel as 32-bit numbers are types of their own: no bare number becomes one, none
// becomes a bare number, and none stands for another. An implicit constructor or conversion
// added later would let the old mix-ups compile again.
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "ledger/actions.h"
#include "resources/strings.h"
#include "store/format.h"
#include "store/undo.h"
#include "values/packed_date.h"

namespace dl {
namespace {

template <typename A, typename B>
constexpr bool kMixes = std::is_convertible_v<A, B> || std::is_convertible_v<B, A>;

template <typename T>
constexpr bool kDistinct = !kMixes<T, uint32_t> && !kMixes<T, int> && !kMixes<T, ObjRef> &&
                           std::is_constructible_v<T, uint32_t> && sizeof(T) == 4;

TEST(TypedIdsTest, NoBareNumberBecomesAnIdAndNoIdStandsForAnother) {
  static_assert(kDistinct<StringId>);
  static_assert(kDistinct<UndoLabel>);
  static_assert(kDistinct<StoreId>);
  static_assert(kDistinct<Handle>);
  static_assert(kDistinct<PackedDate>);
  static_assert(!kMixes<ObjRef, uint32_t> && !kMixes<ObjRef, int> && !kMixes<ObjRef, StoreId> &&
                !kMixes<ObjRef, Handle> && !kMixes<ObjRef, PackedDate>);
  static_assert(!kMixes<StoreId, Handle> && !kMixes<StringId, UndoLabel> &&
                !kMixes<StringId, StoreId> && !kMixes<PackedDate, Handle>);
  // The 0 that means "none" is the default value, and tests false where "none" is a test.
  static_assert(!StringId{} && !PackedDate{} && !ObjRef{} && UndoLabel{} == action::kNone);
}

}  // namespace
}  // namespace dl
