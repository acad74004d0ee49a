// The program's settings: declarations, defaults, stored layout and the global Settings.
#include <gtest/gtest.h>

#include <stdexcept>

#include "MemoryStore.h"
#include "StoreTestUtil.h"
#include "settings/MySettings.h"
#include "settings/RecordListSetting.h"

namespace {

// Runs TMySettings against each backend named by BackendNames. The tests check that nothing is
// readable before Load and that Load fills in the declared defaults. They check that Save lays out
// a queue as a Downloads key holding Count and one numbered subkey per record, which a fresh
// instance loads back. The fixture's Make builds the settings on the backend's store, root and
// key, and Path gives key paths under that key. The global tests check SettingsStartUp and
// SettingsShutDown around the Settings pointer, and kFields lists the Downloads fields expected to
// be stored as strings.
const char* const kFields[] = {"URL", "Destination", "Info", "SubPath", "Error", "VeskPath"};

class MySettingsTest : public ::testing::TestWithParam<std::string> {
protected:
  // MakeBackend turns each parameter into a backend, so every test runs once per store kind.
  void SetUp() override { backend = MakeBackend(GetParam()); }
  std::unique_ptr<TMySettings> Make() {
    return std::make_unique<TMySettings>(backend->Store(), backend->Root, backend->Key);
  }
  std::string Path(const std::string& sub = "") const { return sub.empty() ? backend->Key : backend->Key + "\\" + sub; }
  std::unique_ptr<TBackend> backend;
};

TEST_P(MySettingsTest, ValuesAreEmptyUntilTheFirstLoadThenTakeTheDefaults) {
  auto s = Make();
  EXPECT_FALSE(s->GetBool("Add completed"));
  EXPECT_FALSE(s->GetBool("Auto close"));
  EXPECT_EQ(s->GetInt("Window\\Width"), 0);
  EXPECT_EQ(s->GetCount("Downloads"), 0);

  s->Load();
  EXPECT_TRUE(s->GetBool("Add completed"));
  EXPECT_FALSE(s->GetBool("Auto close"));
  EXPECT_EQ(s->GetInt("Window\\State"), 0);
  EXPECT_EQ(s->GetInt("Window\\Left"), 100);
  EXPECT_EQ(s->GetInt("Window\\Top"), 100);
  EXPECT_EQ(s->GetInt("Window\\Width"), 340);
  EXPECT_EQ(s->GetInt("Window\\Height"), 375);
  EXPECT_EQ(s->GetInt("Last update check"), 0);
  EXPECT_EQ(s->GetCount("Downloads"), 0);
}

// Eighteen counts nine names plus nine Downloads fields; both lists are expected in sorted order
// and in their declared case.
TEST_P(MySettingsTest, DeclaresEighteenNamesWithTheirCase) {
  auto s = Make();
  std::vector<std::string> names;
  for (int32_t i = 0; i < s->Items().Count(); ++i) names.push_back(s->Items().Strings(i));
  EXPECT_EQ(names, (std::vector<std::string>{"Add completed", "Auto close", "Downloads", "Last update check",
                                             "Window\\Height", "Window\\Left", "Window\\State", "Window\\Top",
                                             "Window\\Width"}));
  auto* downloads = static_cast<TRecordListSetting*>(s->FindSetting("Downloads"));
  std::vector<std::string> fields;
  for (int32_t i = 0; i < downloads->Fields.Count(); ++i) fields.push_back(downloads->Fields.Strings(i));
  EXPECT_EQ(fields, (std::vector<std::string>{"AccountRemoved", "Destination", "Error", "Flags", "Info", "Status",
                                              "SubPath", "URL", "VeskPath"}));
  // Built from a store alone, TMySettings is expected to use the current user's root and the
  // program's own key.
  TMySettings program(backend->Store());
  EXPECT_EQ(program.RootKey(), kHkeyCurrentUser);
  EXPECT_EQ(program.Key(), "Software\\Tarvenic\\Vesk Download Manager");
}

TEST_P(MySettingsTest, AQueueOfThreeIsStoredAsThreeRecordsOfNineValues) {
  auto out = Make();
  out->Load();
  out->SetCount("Downloads", 3);
  for (int32_t i = 0; i < 3; ++i) {
    out->SetStringItem("Downloads", "URL", i, "http://127.0.0.1/file" + std::to_string(i));
    out->SetStringItem("Downloads", "Destination", i, "C:\\Down\\file" + std::to_string(i));
    out->SetStringItem("Downloads", "Info", i, "A|B|Name|0|10|0");
    // Flags is written as 1 | 2, which reads back as 3 below.
    out->SetIntItem("Downloads", "Flags", i, 1 | 2);
    out->SetIntItem("Downloads", "Status", i, 0);
    out->SetStringItem("Downloads", "VeskPath", i, "C:\\Vesk\\");
  }
  out->SetBool("Auto close", true);
  out->SetInt("Window\\Left", -8);
  out->Save();

  // A name containing a backslash is stored as a value in a subkey, so Window\Left becomes value
  // Left of key Window.
  EXPECT_EQ(ValuesOf(backend->Store(), backend->Root, Path()),
            (std::vector<std::string>{"Add completed", "Auto close", "Last update check"}));
  EXPECT_EQ(ValuesOf(backend->Store(), backend->Root, Path("Window")),
            (std::vector<std::string>{"Height", "Left", "State", "Top", "Width"}));
  EXPECT_EQ(SubKeysOf(backend->Store(), backend->Root, Path("Downloads")), (std::vector<std::string>{"0", "1", "2"}));
  // Count holds the record count as DWORD bytes, 3 here.
  EXPECT_EQ(GetRaw(backend->Store(), backend->Root, Path("Downloads"), "Count").Data, DwordBytes(3));
  EXPECT_EQ(ValuesOf(backend->Store(), backend->Root, Path("Downloads\\2")),
            (std::vector<std::string>{"AccountRemoved", "Destination", "Error", "Flags", "Info", "Status", "SubPath",
                                      "URL", "VeskPath"}));
  // Every record stores all nine fields even when unset, so SubPath and Error exist as strings and
  // AccountRemoved as a zero DWORD.
  for (const char* field : kFields)
    EXPECT_EQ(GetRaw(backend->Store(), backend->Root, Path("Downloads\\2"), field).Type, kRegSz) << field;
  EXPECT_EQ(GetRaw(backend->Store(), backend->Root, Path("Downloads\\2"), "Flags").Type, kRegDword);
  EXPECT_EQ(GetRaw(backend->Store(), backend->Root, Path("Downloads\\2"), "AccountRemoved").Data, DwordBytes(0));
  // -8 is stored as its two's-complement DWORD 0xFFFFFFF8 and loads back as -8.
  EXPECT_EQ(GetRaw(backend->Store(), backend->Root, Path("Window"), "Left").Data, DwordBytes(0xFFFFFFF8u));

  auto in = Make();
  in->Load();
  ASSERT_EQ(in->GetCount("Downloads"), 3);
  EXPECT_EQ(in->GetStringItem("Downloads", "Destination", 1), "C:\\Down\\file1");
  EXPECT_EQ(in->GetIntItem("Downloads", "Flags", 2), 3);
  EXPECT_EQ(in->GetStringItem("Downloads", "SubPath", 0), "");
  EXPECT_TRUE(in->GetBool("Auto close"));
  EXPECT_EQ(in->GetInt("Window\\Left"), -8);
}

TEST_P(MySettingsTest, ARecordLackingValuesLoadsThemAsEmptyOrZero) {
  // Only Count and one value of record 0 are written directly, so the record's other fields are
  // absent from the store.
  PutDword(backend->Store(), backend->Root, Path("Downloads"), "Count", 1);
  PutText(backend->Store(), backend->Root, Path("Downloads\\0"), "Info", "x|y|z|0|1|0");
  auto s = Make();
  s->Load();
  ASSERT_EQ(s->GetCount("Downloads"), 1);
  EXPECT_EQ(s->GetIntItem("Downloads", "Flags", 0), 0);
  EXPECT_EQ(s->GetStringItem("Downloads", "URL", 0), "");
  EXPECT_EQ(s->GetStringItem("Downloads", "Info", 0), "x|y|z|0|1|0");
}

// The name generator uses each backend's name as the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Stores, MySettingsTest, ::testing::ValuesIn(BackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST(GlobalSettings, StartUpCreatesAndShutDownFrees) {
  TMemoryStore store;
  ASSERT_EQ(Settings, nullptr);
  SettingsStartUp(store);
  ASSERT_NE(Settings, nullptr);
  // A second start-up while Settings is set throws std::logic_error.
  EXPECT_THROW(SettingsStartUp(store), std::logic_error);
  EXPECT_EQ(&Settings->Store(), &store);
  EXPECT_FALSE(Settings->GetBool("Add completed")) << "nothing is loaded at start-up";
  EXPECT_TRUE(store.Log.empty()) << "nothing is written at start-up";
  SettingsShutDown();
  EXPECT_EQ(Settings, nullptr);
  // A second shut-down with Settings already null is expected to do nothing.
  SettingsShutDown();
}

#ifdef _WIN32
// On Windows, start-up with no store is expected to use the real current-user registry under
// kProgramSettingsKey.
TEST(GlobalSettings, StartUpWithoutAStoreUsesTheCurrentUsersRegistry) {
  SettingsStartUp();
  ASSERT_NE(Settings, nullptr);
  EXPECT_EQ(Settings->RootKey(), kHkeyCurrentUser);
  EXPECT_EQ(Settings->Key(), kProgramSettingsKey);
  SettingsShutDown();
  EXPECT_EQ(Settings, nullptr);
}
#endif

}  // namespace
