#include "platform/clock.h"

#include <time.h>

#include <mutex>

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
  const time_t now = time(nullptr);
  struct tm local {};
  if (localtime_r(&now, &local) == nullptr) return CivilDate{1970, 1, 1};
  return CivilDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetTodayOverride(std::optional<CivilDate> date) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  Override() = date;
}

}  // namespace dl
