/*
 * Answers date questions from a mutex-guarded override first, then from the Env in force; the
 * date-and-time text ignores the override.
 */
#include "platform/clock.h"

#include <ctime>
#include <mutex>

#include "platform/env.h"

namespace dl {

namespace {

std::mutex& OverrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<CivilDate>& Override() {
  static std::optional<CivilDate> date;
  return date;
}

}  // namespace

CivilDate LocalToday() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (Override()) return *Override();
  }
  // The override's lock is already released here, so the Env call runs without it.
  const std::tm local = CurrentEnv().LocalTimeNow();
  if (local.tm_mday == 0) return CivilDate{1970, 1, 1};  // the clock could not be read
  // tm counts years from 1900 and months from 0: 126, 2, 5 becomes 2026, 3, 5.
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetTodayOverride(std::optional<CivilDate> date) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Override() = date;
}

std::string LocalDateTimeText() {
  const std::tm local = CurrentEnv().LocalTimeNow();
  char buf[128];
  const size_t n = std::strftime(buf, sizeof buf, "%c", &local);
  return std::string(buf, n);
}

}  // namespace dl
