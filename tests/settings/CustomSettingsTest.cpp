// The settings store: declarations, look-up by name with its cache, case modes and logging.
#include <gtest/gtest.h>

#include "StoreTestUtil.h"
#include "settings/CustomSettings.h"
#include "settings/RecordListSetting.h"
#include "settings/SettingNames.h"

namespace {

// Tests of TCustomSettings, the store of named settings. Declaring a setting records only its
// default, and ResetAll copies defaults into the values. Reads of undeclared names give empty
// results, and writes to them declare nothing. Look-ups count case unless SetIgnoreCase is on,
// while a repeated declaration is matched by the store's name comparison, which ignores case
// unless SetNameComparison replaces it. Names gathers the declared names in the order Items holds
// them.
std::vector<std::string> Names(const TCustomSettings& store) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < store.Items().Count(); ++i) out.push_back(store.Items().Strings(i));
  return out;
}

TEST(CustomSettings, DeclaringSetsTheDefaultOnly) {
  TCustomSettings store;
  // AddInt and AddBool return true for a new name but leave the value empty (0 and false) until
  // ResetAll copies the defaults 100 and true in.
  EXPECT_TRUE(store.AddInt("Window\\Left", 100));
  EXPECT_TRUE(store.AddBool("Flag", true));
  EXPECT_EQ(store.GetInt("Window\\Left"), 0);
  EXPECT_FALSE(store.GetBool("Flag"));
  store.ResetAll();
  EXPECT_EQ(store.GetInt("Window\\Left"), 100);
  EXPECT_TRUE(store.GetBool("Flag"));
}

TEST(CustomSettings, UndeclaredNamesReadEmptyAndWritesDeclareNothing) {
  TCustomSettings store;
  store.AddInt("A", 1);
  EXPECT_FALSE(store.GetBool("Missing"));
  EXPECT_EQ(store.GetInt("Missing"), 0);
  EXPECT_EQ(store.GetStringItem("Missing", "", 0), "");
  EXPECT_EQ(store.GetCount("Missing"), 0);
  // Each setter is expected to ignore an undeclared name rather than create it, so afterwards the
  // store still holds only A.
  store.SetInt("Missing", 5);
  store.SetBool("Missing", true);
  store.SetStringItem("Missing", "F", 0, "x");
  store.SetCount("Missing", 3);
  store.ClearList("Missing");
  EXPECT_EQ(store.FindSetting("Missing"), nullptr);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"A"}));
}

TEST(CustomSettings, NamesMatchWithCaseCountingAndCannotBeDeclaredTwiceInOtherCase) {
  TCustomSettings store;
  ASSERT_TRUE(store.AddInt("Window\\Left", 100));
  // The pointer is kept so the test can check below that the redeclaration in other case changed
  // this same object.
  TSetting* setting = store.FindSetting("Window\\Left");
  store.ResetAll();
  // Look-up counts case by default, so the lower-case spelling finds nothing and reads 0 although
  // the value is 100 after ResetAll.
  EXPECT_EQ(store.GetInt("window\\left"), 0);
  EXPECT_EQ(store.FindSetting("WINDOW\\LEFT"), nullptr);

  // The redeclaration still matches because declarations ignore case: the existing setting's
  // default becomes 5, while its written name and its current value 100 stay.
  EXPECT_TRUE(store.AddInt("WINDOW\\LEFT", 5));
  EXPECT_EQ(setting->GetDefaultInt(""), 5);
  EXPECT_EQ(setting->Name, "Window\\Left");
  EXPECT_EQ(store.GetInt("Window\\Left"), 100) << "a second declaration leaves the value";
  // A redeclaration with another kind fails instead of adding a second entry, so the count stays
  // 1.
  EXPECT_FALSE(store.AddBool("WINDOW\\LEFT", true));
  EXPECT_EQ(store.Items().Count(), 1);
}

// Declarations match names with case ignored as the system compares them, beyond ASCII too:
// "Gr\xF6\xDF" "e" and "GR\xD6\xDF" "E" are the same name in the ANSI code page 1252.
TEST(CustomSettings, DeclarationsIgnoreCaseBeyondAscii) {
  const std::string declared = "Gr\xF6\xDF" "e", upper = "GR\xD6\xDF" "E";
  TCustomSettings store;
  ASSERT_TRUE(store.AddInt(declared, 1));
  EXPECT_FALSE(store.AddBool(upper, true));
  // The same kind in other case only updates the first setting's default, and Names keeps the
  // first spelling.
  EXPECT_TRUE(store.AddInt(upper, 5));
  EXPECT_EQ(Names(store), (std::vector<std::string>{declared}));
  ASSERT_NE(store.FindSetting(declared), nullptr);
  EXPECT_EQ(store.FindSetting(declared)->GetDefaultInt(""), 5);
  EXPECT_TRUE(store.AddInt("Gr\xF6\xDF" "er", 2)) << "a longer name is another setting";
  EXPECT_EQ(store.Items().Count(), 2);
}

TEST(CustomSettings, DeclarationsUseTheGivenNameComparison) {
  TCustomSettings store;
  // This comparison calls two names equal whenever their lengths match, so xyz is the name abc
  // (both length 3) and wxyz (length 4) is a new one.
  store.SetNameComparison([](const std::string& a, const std::string& b) { return a.size() == b.size(); });
  ASSERT_TRUE(store.AddInt("abc", 1));
  EXPECT_FALSE(store.AddBool("xyz", true));
  EXPECT_TRUE(store.AddInt("xyz", 7));
  EXPECT_EQ(Names(store), (std::vector<std::string>{"abc"}));
  EXPECT_TRUE(store.AddBool("wxyz", true));
}

TEST(SettingNames, AnsiLettersFoldByteByByte) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"Window\\Left", "WINDOW\\LEFT", true},
      {"\xE0\xE9\xEE\xF5\xFC\xFE", "\xC0\xC9\xCE\xD5\xDC\xDE", true},  // accented letters
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F", true},              // the pairs outside that block
      {"\xF7", "\xD7", false},                                      // division and multiplication signs
      {"\xDF", "SS", false},                                         // sharp s has no upper case here
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"", "", true},
  };
  // Each pair is checked in both orders, so the fold must give the same answer whichever side
  // holds the upper-case letter.
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiFoldedSameName(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(AnsiFoldedSameName(c.b, c.a), c.same) << c.b << " " << c.a;
  }
}

TEST(CustomSettings, SecondDeclarationOfTheSameKindGivesTheSameSetting) {
  TCustomSettings store;
  // AddSetting returns the setting itself: the same name and kind give back that one object, and
  // another kind gives nullptr without adding an entry.
  TSetting* first = store.AddSetting("X", kKindString);
  TSetting* second = store.AddSetting("X", kKindString);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(store.AddSetting("X", kKindInt), nullptr);
  EXPECT_EQ(store.Items().Count(), 1);
}

TEST(CustomSettings, OnlyKnownKindsAndNonEmptyNamesAreDeclared) {
  TCustomSettings store;
  // Both kind values are expected to be refused, and an empty name is refused through AddSetting
  // and through the typed AddInt alike.
  EXPECT_EQ(store.AddSetting("Zero", 0), nullptr);
  EXPECT_EQ(store.AddSetting("Ten", 10), nullptr);
  EXPECT_EQ(store.AddSetting("", kKindInt), nullptr);
  EXPECT_FALSE(store.AddInt("", 1));
  EXPECT_EQ(store.Items().Count(), 0);
}

TEST(CustomSettings, CountOfScalarsIsOneAndOfRecordListsTheirRecords) {
  TCustomSettings store;
  store.AddBool("B", false);
  store.AddRecordList("R");
  // A scalar reports a count of 1, while a record list reports its records; SetCount makes 4
  // records so that item 2 can be written and read.
  store.AddRecordInt("R", "F", 0);
  EXPECT_EQ(store.GetCount("B"), 1);
  store.SetCount("R", 4);
  EXPECT_EQ(store.GetCount("R"), 4);
  store.SetIntItem("R", "F", 2, 8);
  EXPECT_EQ(store.GetIntItem("R", "F", 2), 8);
  EXPECT_EQ(store.GetInt("R"), 0) << "the plain form passes an empty field";
  store.ClearList("R");
  EXPECT_EQ(store.GetCount("R"), 0);
}

TEST(CustomSettings, OtherKindsAnswerAsTheBaseClass) {
  TCustomSettings store;
  // An Int setting read or written through the Bool or string accessors falls to the base class,
  // so reads are empty, writes are dropped and the value stays 3.
  store.AddInt("I", 3);
  store.ResetAll();
  EXPECT_FALSE(store.GetBool("I"));
  EXPECT_EQ(store.GetStringItem("I", "", 0), "");
  store.SetStringItem("I", "", 0, "9");
  store.SetBool("I", true);
  EXPECT_EQ(store.GetInt("I"), 3);
}

TEST(CustomSettings, RecordFieldsNeedARecordListAndOneKindPerName) {
  TCustomSettings store;
  // A field needs an existing record list, so both an unknown name and a scalar setting refuse it.
  EXPECT_FALSE(store.AddRecordString("Nowhere", "F", "x"));
  store.AddInt("Int", 0);
  EXPECT_FALSE(store.AddRecordString("Int", "F", "x"));
  ASSERT_TRUE(store.AddRecordList("R"));
  // AddRecordField returns the field prototype; the same name and kind return it again, while
  // another kind gives nullptr and makes AddRecordInt report false.
  TSetting* first = store.AddRecordField("R", "F", kKindString);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(store.AddRecordField("R", "F", kKindString), first);
  EXPECT_EQ(store.AddRecordField("R", "F", kKindInt), nullptr);
  EXPECT_FALSE(store.AddRecordInt("R", "F", 1));
  // A list kind cannot be a field, and an empty field name is refused.
  EXPECT_EQ(store.AddRecordField("R", "L", kKindIntList), nullptr);
  EXPECT_EQ(store.AddRecordField("R", "", kKindInt), nullptr);
  // With case counting, field names differing in case are two fields.
  EXPECT_TRUE(store.AddRecordInt("R", "f", 2));
  auto* list = static_cast<TRecordListSetting*>(store.FindSetting("R"));
  EXPECT_EQ(list->Fields.Count(), 2);
  // Redeclaring F as a string replaces its prototype's default with y, read back through the
  // list's GetDefaultString; the prototype itself carries an empty Name.
  EXPECT_TRUE(store.AddRecordString("R", "F", "y"));
  EXPECT_EQ(list->GetDefaultString("F"), "y");
  EXPECT_EQ(first->Name, "");
}

TEST(CustomSettings, IgnoreCaseBeforeDeclaringStoresUpperCaseNames) {
  TCustomSettings store;
  // When the mode is turned on before declaring, Items holds the upper-cased name while the
  // setting keeps its written Name, and names and fields are found in any case.
  store.SetIgnoreCase(true);
  store.AddInt("Last update check", 7);
  EXPECT_EQ(Names(store), (std::vector<std::string>{"LAST UPDATE CHECK"}));
  TSetting* s = store.FindSetting("last UPDATE check");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->Name, "Last update check");
  store.AddRecordList("Downloads");
  store.AddRecordInt("Downloads", "Flags", 1);
  store.SetCount("Downloads", 1);
  EXPECT_EQ(store.GetIntItem("DOWNLOADS", "flags", 0), 1);
}

TEST(CustomSettings, IgnoreCaseAfterDeclaringLeavesOnlyTheCache) {
  TCustomSettings store;
  store.AddInt("Window\\Left", 1);
  store.AddInt("Window\\Top", 2);
  store.ResetAll();
  EXPECT_EQ(store.GetInt("Window\\Left"), 1);  // now in the cache
  // Switching modes does not re-key existing entries: the cached Left still answers, but Top is
  // searched under its upper-cased form, which the store holds only in written case, so it reads
  // 0.
  store.SetIgnoreCase(true);
  EXPECT_TRUE(store.IgnoreCase());
  EXPECT_EQ(store.GetInt("Window\\Left"), 1) << "answered by the cache";
  EXPECT_EQ(store.GetInt("Window\\Top"), 0) << "the search looks for the upper-cased name";
  EXPECT_EQ(store.GetInt("Window\\Left"), 1);
}

TEST(CustomSettings, SetIgnoreCaseReachesRecordListsAndTheirRecords) {
  TCustomSettings store;
  store.AddRecordList("R");
  store.AddRecordInt("R", "Flags", 0);
  store.SetCount("R", 2);
  auto* list = static_cast<TRecordListSetting*>(store.FindSetting("R"));
  // SetIgnoreCase is expected to pass the mode to each record list's field table and to every
  // record it already has, in both directions.
  store.SetIgnoreCase(true);
  EXPECT_TRUE(list->Fields.IgnoreCase);
  for (auto& record : list->Records) EXPECT_TRUE(record->IgnoreCase);
  store.SetIgnoreCase(false);
  EXPECT_FALSE(list->Fields.IgnoreCase);
  EXPECT_FALSE(list->Records[1]->IgnoreCase);
}

TEST(CustomSettings, RecordListFieldTableFollowsTheStoreOnlyThroughAddRecordList) {
  TCustomSettings store;
  // A list declared through AddSetting keeps the field table's own mode; only AddRecordList, here
  // called on the existing list, sets it to the store's case-counting mode.
  auto* bare = static_cast<TRecordListSetting*>(store.AddSetting("Bare", kKindRecordList));
  EXPECT_TRUE(bare->Fields.IgnoreCase) << "a new sorted list ignores case";
  EXPECT_TRUE(store.AddRecordList("Bare"));
  EXPECT_FALSE(bare->Fields.IgnoreCase);
}

TEST(CustomSettings, FreeSettingsForgetsEverythingIncludingTheCache) {
  TCustomSettings store;
  store.AddInt("A", 1);
  store.ResetAll();
  EXPECT_EQ(store.GetInt("A"), 1);
  // FreeSettings drops the cache as well, so the name that the GetInt before it cached now reads
  // 0.
  store.FreeSettings();
  EXPECT_EQ(store.FindSetting("A"), nullptr);
  EXPECT_EQ(store.GetInt("A"), 0);
  EXPECT_EQ(store.Items().Count(), 0);
}

TEST(CustomSettings, LogGoesToTheLoggerOnlyWhenOneIsSet) {
  TCustomSettings store;
  // Without a logger, Log is expected to do nothing; once one is set, each line holds the level, a
  // space and the text.
  store.Log("nobody hears this", 0);
  TRecordingLogger logger;
  store.SetLogger(&logger);
  store.Log("start", 1);
  store.Log("end", -1);
  EXPECT_EQ(logger.lines, (std::vector<std::string>{"1 start", "-1 end"}));
}

}  // namespace
