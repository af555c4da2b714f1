// Which locale the user's texts follow: the environment's choice per category (LC_ALL, else the
// category's own variable, else LANG, read through the Env), and the one override of the collation
// locale that a tool's --locale or a test sets.
#ifndef DIVVYLOOM_PLATFORM_LOCALE_H_
#define DIVVYLOOM_PLATFORM_LOCALE_H_

#include <string>
#include <string_view>

namespace dl {

// The locale the environment names for `category` ("LC_NUMERIC", "LC_COLLATE", ...); "C" when
// none is set.
std::string EnvironmentLocale(const char* category);

// Collates by locale `name` from now on; "" returns to the environment's LC_COLLATE choice.
void SetCollationLocale(std::string_view name);
// The locale names are collated by: the override, else the environment's. "C" and "POSIX" (with
// or without an encoding) mean en_US.
std::string CollationLocale();

}  // namespace dl

#endif  // DIVVYLOOM_PLATFORM_LOCALE_H_
