// Tests of the request builder's registry overrides and of GetHostRoot against the system's
// own full-path rules.
#include "engine/ServiceSettingsRegistry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "engine/ServiceFormats.h"

namespace {

// Writes a string value under the settings key; the length passed counts the terminating NUL,
// which REG_SZ data includes. A failed write ends only this helper, and the test goes on.
void SetValue(const char* name, const std::string& text) {
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kServiceSettingsKey, name, REG_SZ, text.c_str(),
                            static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

// Results are ignored, since a value that is already absent is the state wanted.
void DeleteValues() {
  for (const char* name : {kFreeBaseUrlValue, kPaidBaseUrlValue, kFallbackAccountValue})
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kServiceSettingsKey, name);
}

TEST(ServiceSettingsRegistry, OverridesAndDefaults) {
  // Starts with no overrides, so values left by an earlier run cannot change the defaults checked
  // below; each LoadServiceSettings call rereads the registry.
  DeleteValues();
  LoadServiceSettings();
  EXPECT_EQ(ServiceSettings().FreeBaseUrl, DefaultServiceSettings().FreeBaseUrl);
  EXPECT_EQ(ServiceSettings().FallbackAccount, DefaultServiceSettings().FallbackAccount);

  SetValue(kFreeBaseUrlValue, "http://127.0.0.1:8080/free");
  SetValue(kPaidBaseUrlValue, "not a url");  // ignored: the default stays
  SetValue(kFallbackAccountValue, " TEST ");
  LoadServiceSettings();
  // The test expects a trailing slash added to the URL and the blanks around the account trimmed.
  EXPECT_EQ(ServiceSettings().FreeBaseUrl, "http://127.0.0.1:8080/free/");
  EXPECT_EQ(ServiceSettings().PaidBaseUrl, DefaultServiceSettings().PaidBaseUrl);
  EXPECT_EQ(ServiceSettings().FallbackAccount, "TEST");
  EXPECT_EQ(BuildServiceUrl("F", "", "", "", 0, 0, true),
            "http://127.0.0.1:8080/free/?interface=simpleMachine&file=F&usr=TEST&pwd=TEST&cd=&pc=0&size=0");

  // A value of another type counts as missing.
  DWORD number = 5;
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, kServiceSettingsKey, kFreeBaseUrlValue, REG_DWORD, &number,
                            sizeof number),
            ERROR_SUCCESS);
  LoadServiceSettings();
  EXPECT_EQ(ServiceSettings().FreeBaseUrl, DefaultServiceSettings().FreeBaseUrl);

  DeleteValues();
  LoadServiceSettings();
  EXPECT_EQ(ServiceSettings().FallbackAccount, DefaultServiceSettings().FallbackAccount);
}

TEST(ServiceFormatsOnWindows, GetHostRootMatchesSystemFullPath) {
  for (const char* dir : {"C:\\A\\B\\C\\D\\", "C:\\A\\", "C:\\", "C:\\Program Files\\Vesk\\Manager\\",
                          "C:\\A\\.\\B\\C\\D\\E\\", "D:\\x\\y\\z\\w\\"}) {
    // Goes three levels up from dir and lets the system resolve it, clamped at the drive root:
    // "C:\A\.\B\C\D\E\" becomes "C:\A\B\" and "C:\A\" becomes "C:\".
    std::string joined = std::string(dir) + "..\\..\\..\\";
    char full[MAX_PATH];
    ASSERT_GT(GetFullPathNameA(joined.c_str(), MAX_PATH, full, nullptr), 0u);
    std::string expected = full;
    // The expected root always ends in a backslash, whatever form the system's result takes.
    if (expected.back() != '\\') expected += '\\';
    EXPECT_EQ(GetHostRoot(dir), expected) << dir;
  }
}

}  // namespace
