// Comparing setting names through the system's locale comparison.
#include <windows.h>

#include <cstdint>

#include "settings/SettingNames.h"

bool SystemSameName(const std::string& a, const std::string& b) {
  // A length above INT32_MAX cannot be passed as the int count, so such names count as different
  // instead of being compared cut short.
  if (a.size() > INT32_MAX || b.size() > INT32_MAX) return false;
  return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size())) == CSTR_EQUAL;
}
