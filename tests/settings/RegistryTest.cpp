// The registry layer and the registry store under Wine: roots, keys, values, failures, raw layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "StoreTestUtil.h"
#include "base/Registry.h"
#include "settings/RegSettings.h"
#include "settings/RegistryStore.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// A unique key under HKEY_CURRENT_USER\Software, deleted afterwards.
class RegistryTest : public ::testing::Test {
protected:
  // The process id and a counter make each key unique across runs and tests; the key stays open
  // with full access for the test body.
  void SetUp() override {
    static int serial = 0;
    path = "Software\\VeskRegistryTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    ASSERT_EQ(key.CreateKeyEx(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS), ERROR_SUCCESS);
  }
  // The handle is closed before the whole test key tree is deleted.
  void TearDown() override {
    key.Close();
    EXPECT_EQ(RegDeleteKeyTree(HKEY_CURRENT_USER, path), ERROR_SUCCESS);
  }

  std::string path;
  TRegKey key;
};

// Converting a root back to a pointer must give the exact predefined handle. On 64-bit builds
// those handles are sign-extended, so the upper 32 bits of the stored root must be all ones as
// well.
TEST(RegistryRoots, RootsKeepEveryBitOfTheirHkey) {
  EXPECT_EQ(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(kHkeyCurrentUser)), HKEY_CURRENT_USER);
  EXPECT_EQ(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(kHkeyLocalMachine)), HKEY_LOCAL_MACHINE);
#ifdef _WIN64
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(HKEY_CURRENT_USER) >> 32, 0xFFFFFFFFu) << "sign-extended on x86_64";
  EXPECT_EQ(static_cast<std::uintptr_t>(kHkeyCurrentUser) >> 32, 0xFFFFFFFFu);
#endif
}

TEST_F(RegistryTest, ValuesAreWrittenReadEnumeratedAndDeleted) {
  const DWORD one = 1;
  ASSERT_EQ(key.SetValueEx("Number", REG_DWORD, &one, sizeof one), ERROR_SUCCESS);
  const std::string big(3000, 'x');
  ASSERT_EQ(key.SetValueEx("Big", REG_SZ, big.c_str(), static_cast<DWORD>(big.size() + 1)), ERROR_SUCCESS);

  DWORD type = 0;
  std::vector<uint8_t> data;
  // RegistryCallCount counts calls into the registry, so a small value must take exactly one
  // query.
  const uint64_t before = RegistryCallCount();
  ASSERT_EQ(key.QueryValueEx("Number", type, data), ERROR_SUCCESS);
  EXPECT_EQ(RegistryCallCount() - before, 1u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data, DwordBytes(1));
  // Starting from a 16-byte buffer, the 3001-byte value needs a second query after the first
  // reports its size: two more calls, three in all.
  ASSERT_EQ(key.QueryValueEx("Big", type, data, 16), ERROR_SUCCESS) << "read again into a larger buffer";
  EXPECT_EQ(RegistryCallCount() - before, 3u);
  ASSERT_EQ(data.size(), big.size() + 1);
  EXPECT_EQ(std::string(data.begin(), data.end() - 1), big);
  EXPECT_EQ(key.QueryValueEx("Missing", type, data), ERROR_FILE_NOT_FOUND);
  // A missing value also empties the output data.
  EXPECT_TRUE(data.empty());

  // subKeys starts at 9, so the check shows it is overwritten with 0.
  DWORD subKeys = 9, values = 0;
  ASSERT_EQ(key.QueryInfoKey(&subKeys, &values), ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 0u);
  EXPECT_EQ(values, 2u);
  std::vector<std::string> names;
  std::string name;
  // Values are enumerated until a call fails; the order is not fixed, so the names are sorted
  // before comparing.
  for (DWORD i = 0; key.EnumValue(i, name) == ERROR_SUCCESS; ++i) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Big", "Number"}));
  EXPECT_EQ(key.DeleteValue("Big"), ERROR_SUCCESS);
  EXPECT_EQ(key.DeleteValue("Big"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, KeysAreCreatedOpenedEnumeratedAndDeletedAsTrees) {
  TRegKey child;
  // Creating "A\\B" also creates the intermediate key A.
  ASSERT_EQ(child.CreateKeyEx(key.Get(), "A\\B", KEY_ALL_ACCESS), ERROR_SUCCESS);
  // Moving a key hands over its handle and leaves the source invalid.
  TRegKey moved = std::move(child);
  EXPECT_FALSE(child.Valid());
  EXPECT_TRUE(moved.Valid());
  moved.Close();
  EXPECT_FALSE(moved.Valid());

  TRegKey opened;
  EXPECT_EQ(opened.OpenKeyEx(key.Get(), "A\\B", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(opened.OpenKeyEx(key.Get(), "Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
  // A failed open leaves the key invalid even though an earlier open on it succeeded.
  EXPECT_FALSE(opened.Valid());
  std::string name;
  ASSERT_EQ(key.EnumKeyEx(0, name), ERROR_SUCCESS);
  EXPECT_EQ(name, "A");
  EXPECT_EQ(key.EnumKeyEx(1, name), ERROR_NO_MORE_ITEMS);

  // An empty subkey is refused, because it would delete everything below the test key.
  EXPECT_EQ(RegDeleteKeyTree(key.Get(), ""), ERROR_INVALID_PARAMETER) << "would empty the parent";
  EXPECT_EQ(RegDeleteKeyTree(key.Get(), "A"), ERROR_SUCCESS);
  EXPECT_EQ(opened.OpenKeyEx(key.Get(), "A", KEY_READ), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyTree(key.Get(), "A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, StorePathsIgnoreOuterBackslashesAndReadOnlyKeysRefuseWrites) {
  TRegistryStore store;
  // Leading and trailing backslashes are dropped, so the key created is path\Sub.
  store.CreateKey(kHkeyCurrentUser, "\\" + path + "\\Sub\\");
  EXPECT_TRUE(KeyExists(store, kHkeyCurrentUser, path + "\\Sub"));
  EXPECT_FALSE(KeyExists(store, kHkeyCurrentUser, path + "\\Other"));
  TReadResult opened = TReadResult::Missing;
  // OpenKey reports Found or Missing through opened and returns an empty handle when the key is
  // missing.
  auto readOnly = store.OpenKey(kHkeyCurrentUser, path, opened);
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(opened, TReadResult::Found);
  EXPECT_FALSE(store.OpenKey(kHkeyCurrentUser, path + "\\Other", opened));
  EXPECT_EQ(opened, TReadResult::Missing);
  const uint8_t byte = 1;
  // A key from OpenKey is opened for reading only, so any write throws.
  EXPECT_THROW(readOnly->WriteValue("x", kRegBinary, &byte, 1), ESettingsError);
}

TEST_F(RegistryTest, ARefusedWriteRaisesOutOfSaveAfterTheEarlierValues) {
  TRegistryStore store;
  TRegSettings s(kHkeyCurrentUser, path, store);
  s.AddInt("A first", 1);
  // A 20000-character value name makes RegSetValueExA fail with code 87, which must reach the
  // caller as an error naming the key.
  s.AddInt("B " + std::string(20000, 'x'), 2);  // a value name longer than the registry allows
  s.AddInt("C last", 3);
  s.ResetAll();
  ASSERT_THAT([&] { s.Save(); },
              ThrowsMessage<ESettingsError>(AllOf(HasSubstr("RegSetValueExA failed with error code 87"),
                                                  HasSubstr("HKEY_CURRENT_USER\\" + path))));
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, path, "A first").Data, DwordBytes(1));
  // Values are written in name order and Save stops at the failure, so "A first" is stored and "C
  // last" is not.
  EXPECT_FALSE(GetRaw(store, kHkeyCurrentUser, path, "C last").Found);
}

TEST_F(RegistryTest, AKeyThatCannotBeCreatedRaisesOutOfSave) {
  TRegistryStore store;
  TRegSettings s(kHkeyCurrentUser, path, store);
  // A 300-character key name is too long for the list subkey, so creating it fails inside Save.
  s.AddSetting(std::string(300, 'k'), kKindIntList);  // a key name longer than the registry allows
  EXPECT_THAT([&] { s.Save(); }, ThrowsMessage<ESettingsError>(HasSubstr("RegCreateKeyExA failed")));
}

TEST_F(RegistryTest, TextsWrittenOutsideTheProgramLoadSafely) {
  // A wide text of an odd number of bytes, and an ANSI text without terminating zero.
  const wchar_t wide[] = L"abc";
  // Five bytes hold two whole wide characters and half of a third.
  ASSERT_EQ(RegSetValueExW(key.Get(), L"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), 5), ERROR_SUCCESS);
  ASSERT_EQ(key.SetValueEx("NoZero", REG_SZ, "abc", 3), ERROR_SUCCESS);
  TRegistryStore store;
  TRegSettings s(kHkeyCurrentUser, path, store);
  s.AddSetting("Odd", kKindString)->SetDefaultString("", "default");
  s.AddSetting("NoZero", kKindString);
  s.Load();
  // Wine gives the whole characters ("ab"); any prefix of the text is sound, a crash or garbage is not.
  const std::string odd = s.GetStringItem("Odd", "", 0);
  EXPECT_TRUE(odd == "ab" || odd == "abc") << odd;
  // ANSI text without a terminating zero loads whole.
  EXPECT_EQ(s.GetStringItem("NoZero", "", 0), "abc");
}

TEST_F(RegistryTest, SavedValuesHaveTheRegistryTypesAndSizes) {
  TRegistryStore store;
  TRegSettings s(kHkeyCurrentUser, path, store);
  s.AddSetting("Text", kKindString);
  s.AddBool("Flag", false);
  s.AddSetting("Ratio", kKindFloat);
  s.AddRecordList("Queue");
  s.AddRecordString("Queue", "Destination", "");
  s.ResetAll();
  s.SetStringItem("Text", "", 0, "abc");
  s.SetBool("Flag", true);
  s.FindSetting("Ratio")->SetFloat(0, "", 0.1f);
  s.SetCount("Queue", 1);
  s.SetStringItem("Queue", "Destination", 0, "C:\\x");
  s.Save();

  // Read back with plain advapi32 calls, independent of the layer under test.
  auto query = [&](const std::string& sub, const char* name, DWORD& type) {
    // RRF_NOEXPAND returns expandable text as stored. The 64-byte buffer is cut to the size the
    // call reports.
    std::vector<uint8_t> data(64);
    DWORD size = static_cast<DWORD>(data.size());
    EXPECT_EQ(RegGetValueA(HKEY_CURRENT_USER, (path + sub).c_str(), name, RRF_RT_ANY | RRF_NOEXPAND, &type,
                           data.data(), &size),
              ERROR_SUCCESS)
        << name;
    data.resize(size);
    return data;
  };
  DWORD type = 0;
  EXPECT_EQ(query("", "Text", type), (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(query("", "Flag", type), DwordBytes(1));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The float is stored as REG_BINARY holding the 8-byte double of 0.1f.
  EXPECT_EQ(query("", "Ratio", type), DoubleBytes(static_cast<double>(0.1f)));
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(query("\\Queue", "Count", type), DwordBytes(1));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(query("\\Queue\\0", "Destination", type), (std::vector<uint8_t>{'C', ':', '\\', 'x', 0}));
  // The value name keeps its case.
  char name[32];
  DWORD nameSize = sizeof name;
  TRegKey record;
  ASSERT_EQ(record.OpenKeyEx(HKEY_CURRENT_USER, path + "\\Queue\\0", KEY_READ), ERROR_SUCCESS);
  // RegEnumValueA sets nameSize to the name length without its terminator, which sizes the string
  // below.
  ASSERT_EQ(RegEnumValueA(record.Get(), 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::string(name, nameSize), "Destination");
}

}  // namespace
