/*
 * Picks a locale name from the environment and, for collation, lets a process-wide override come
 * first. The override is stored already normalized, under a mutex; without one, the environment is
 * read and normalized again on each call, so later changes to it are seen.
 */
#include "platform/locale.h"

#include <mutex>
#include <optional>

#include "platform/env.h"

namespace dl {

namespace {

struct Override {
  std::mutex mutex;
  std::string name;
};

Override& TheOverride() {
  static Override o;
  return o;
}

// "de_DE.UTF-8@euro" -> "de_DE@euro"; C and POSIX -> en_US, as ICU collates them.
std::string Normalize(std::string_view name) {
  std::string n(name);
  const size_t dot = n.find('.');
  if (dot != std::string::npos) {
    const size_t at = n.find('@', dot);
    n = n.substr(0, dot) + (at == std::string::npos ? std::string() : n.substr(at));
  }
  // The encoding is gone by now, so "C.UTF-8" has become "C" and matches here.
  if (n == "C" || n == "POSIX" || n == "c" || n == "posix" || n == "en_US_POSIX" || n.empty())
    return "en_US";
  return n;
}

}  // namespace

std::string EnvironmentLocale(const char* category) {
  Env& env = CurrentEnv();
  for (const char* variable : {"LC_ALL", category, "LANG"}) {
    const std::optional<std::string> value = env.GetVariable(variable);
    // An empty variable counts as unset, and the search moves on to the next one.
    if (value && !value->empty()) return *value;
  }
  return "C";
}

void SetCollationLocale(std::string_view name) {
  Override& o = TheOverride();
  std::lock_guard<std::mutex> lock(o.mutex);
  o.name = name.empty() ? std::string() : Normalize(name);
}

std::string CollationLocale() {
  {
    Override& o = TheOverride();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (!o.name.empty()) return o.name;
  }
  return Normalize(EnvironmentLocale("LC_COLLATE"));
}

}  // namespace dl
