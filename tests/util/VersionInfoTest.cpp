// Version resource reader on fixture programs built beside this test.
#include <windows.h>

#include <gtest/gtest.h>

#include "util/VersionFunc.h"

namespace {

// The folder of this test program, where the fixture programs are built.
std::string FixturePath(const std::string& name) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of('\\') + 1) + name;
}

TEST(GetVersionInfoString, ReadsTheFirstTranslation) {
  // Language 0407 and code page 04B0: the query must put the language in the high half.
  const std::string file = FixturePath("util_fixture_versioned.exe");
  ASSERT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file;
  EXPECT_EQ(GetVersionInfoString(file, kFileVersionItem), "1.0.9.0");
  EXPECT_EQ(FormatVersion(GetVersionInfoString(file, kFileVersionItem)), "1.0.9");
  EXPECT_EQ(GetVersionInfoString(file, 1), "Tarvenic");
  EXPECT_EQ(GetVersionInfoString(file, 2), "util_fixture_versioned");
  EXPECT_EQ(GetVersionInfoString(file, 8), "Vesk Download Manager");
  EXPECT_EQ(GetVersionInfoString(file, 4), "");  // an item the resource lacks
  EXPECT_EQ(GetVersionInfoString(file, 0), "");  // items outside 1..10
  EXPECT_EQ(GetVersionInfoString(file, 11), "");
}

TEST(GetVersionInfoString, GivesTheTextAsStored) {
  const std::string file = FixturePath("util_fixture_commas.exe");
  EXPECT_EQ(GetVersionInfoString(file, kFileVersionItem), "1, 0, 9, 0");
  EXPECT_EQ(FormatVersion(GetVersionInfoString(file, kFileVersionItem)), "0.0");
}

TEST(GetVersionInfoString, EmptyWithoutResourceTranslationOrFile) {
  const std::string plain = FixturePath("util_fixture_plain.exe");
  ASSERT_NE(GetFileAttributesA(plain.c_str()), INVALID_FILE_ATTRIBUTES) << plain;
  EXPECT_EQ(GetVersionInfoString(plain, kFileVersionItem), "");
  const std::string noTranslation = FixturePath("util_fixture_no_translation.exe");
  ASSERT_NE(GetFileAttributesA(noTranslation.c_str()), INVALID_FILE_ATTRIBUTES) << noTranslation;
  EXPECT_EQ(GetVersionInfoString(noTranslation, kFileVersionItem), "");
  EXPECT_EQ(GetVersionInfoString(FixturePath("no_such_file.exe"), kFileVersionItem), "");
  EXPECT_EQ(GetVersionInfoString("", kFileVersionItem), "");
}

}  // namespace
