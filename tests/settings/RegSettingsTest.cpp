// Registry settings over every store: round trips, layout, malformed stored data and saving rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "FailingReadStore.h"
#include "MemoryStore.h"
#include "StoreTestUtil.h"
#include "settings/RecordListSetting.h"
#include "settings/RegSettings.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// One setting of every kind, with defaults that a misread value would not produce.
void DeclareAll(TRegSettings& s) {
  // Declared defaults are set with an empty field name: for a plain kind it is the value itself,
  // for a list kind it is the value each item takes when it has none of its own. The later tests
  // check values against these defaults.
  s.AddSetting("Text", kKindString)->SetDefaultString("", "dt");
  s.AddInt("Number", 7);
  s.AddBool("Flag", false);
  s.AddSetting("Ratio", kKindFloat)->SetDefaultFloat("", 1.5f);
  // A backslash in a name puts the value into a subkey: this one is stored as value Deep under
  // Sub, as StoredLayoutFollowsTheKinds checks.
  s.AddInt("Sub\\Deep", 3);
  // List defaults apply per item. For example, Numbers items that are never set are saved as 11
  // once the count grows, and a text item stored with the wrong type loads as "ld".
  s.AddSetting("Texts", kKindStringList)->SetDefaultString("", "ld");
  s.AddSetting("Numbers", kKindIntList)->SetDefaultInt("", 11);
  s.AddSetting("Flags", kKindBoolList)->SetDefaultBool("", true);
  s.AddSetting("Ratios", kKindFloatList)->SetDefaultFloat("", 2.5f);
  // The record list is declared before its fields, which are then added by list name. Each record
  // is stored as its own numbered subkey holding one value per field.
  s.AddRecordList("Queue");
  s.AddRecordString("Queue", "Name", "nd");
  s.AddRecordInt("Queue", "Size", 9);
  s.AddRecordField("Queue", "On", kKindBool)->SetDefaultBool("", true);
  s.AddRecordField("Queue", "Gain", kKindFloat)->SetDefaultFloat("", 0.5f);
}

// The count is set first so the item setters address records that exist. Record i gets Name
// prefix+i and Size i*100: prefix "item" with i 2 gives "item2" and 200. On and Gain are left at
// their defaults.
void FillQueue(TRegSettings& s, int32_t count, const std::string& prefix) {
  s.SetCount("Queue", count);
  for (int32_t i = 0; i < count; ++i) {
    s.SetStringItem("Queue", "Name", i, prefix + std::to_string(i));
    s.SetIntItem("Queue", "Size", i, i * 100);
  }
}

// Each test runs once per backend name from BackendNames and gets a fresh backend in SetUp, so
// stored data never carries over between tests.
class RegSettingsTest : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override { backend = MakeBackend(GetParam()); }

  TSettingsStore& Store() { return backend->Store(); }
  // An empty sub gives the settings key itself; otherwise the sub is joined with one backslash,
  // e.g. Path("Queue\\1").
  std::string Path(const std::string& sub = "") const { return sub.empty() ? backend->Key : backend->Key + "\\" + sub; }

  // Declared but not loaded, so the values are whatever the declarations left until ResetAll or
  // Load runs.
  std::unique_ptr<TRegSettings> Declared() {
    auto s = std::make_unique<TRegSettings>(backend->Root, backend->Key, Store());
    DeclareAll(*s);
    return s;
  }
  // A second, independent instance whose values come only from the store, used to see what an
  // earlier Save really left there.
  std::unique_ptr<TRegSettings> Loaded() {
    auto s = Declared();
    s->Load();
    return s;
  }

  std::unique_ptr<TBackend> backend;
};

TEST_P(RegSettingsTest, EveryKindRoundTrips) {
  auto out = Declared();
  // Every setting starts from its default, so the saved state is fully known before single values
  // are overwritten.
  out->ResetAll();
  TSetting* text = out->FindSetting("Text");
  // Backslashes, a semicolon, quotes and an equals sign check that text is stored and read back
  // without escaping or splitting.
  text->SetString(0, "", "C:\\Program Files\\Vesk; \"quoted\" = text");
  out->SetInt("Number", -123456789);
  out->SetBool("Flag", true);
  out->FindSetting("Ratio")->SetFloat(0, "", 0.1f);
  // INT32_MIN in a subkey setting checks that the sign and all 32 bits survive.
  out->SetInt("Sub\\Deep", INT32_MIN);
  TSetting* texts = out->FindSetting("Texts");
  // An empty item and a duplicate of the first item must both come back as separate items in their
  // places.
  texts->SetCount(3);
  texts->SetString(0, "", "first");
  texts->SetString(1, "", "");
  texts->SetString(2, "", "first");
  TSetting* numbers = out->FindSetting("Numbers");
  numbers->SetCount(2);
  numbers->SetInt(0, "", INT32_MAX);
  numbers->SetInt(1, "", -1);
  TSetting* flags = out->FindSetting("Flags");
  // Only item 0 is set. Item 1 keeps the list default true, which the check for item 1 expects.
  flags->SetCount(2);
  flags->SetBool(0, "", false);
  TSetting* ratios = out->FindSetting("Ratios");
  ratios->SetCount(1);
  ratios->SetFloat(0, "", -3.25e-7f);
  FillQueue(*out, 3, "item");
  // Record fields can be set through the list-level setters or through the setting itself with an
  // index and field name; both are checked below.
  out->SetBoolItem("Queue", "On", 1, false);
  out->FindSetting("Queue")->SetFloat(2, "Gain", 0.3f);
  out->Save();

  // A separate instance proves the values come from the store and not from memory shared with out.
  auto in = Loaded();
  EXPECT_EQ(in->GetStringItem("Text", "", 0), "C:\\Program Files\\Vesk; \"quoted\" = text");
  EXPECT_EQ(in->GetInt("Number"), -123456789);
  EXPECT_TRUE(in->GetBool("Flag"));
  // Exact float equality holds because the float is stored as a double (see the layout test) and
  // narrowing that double back loses nothing.
  EXPECT_EQ(in->FindSetting("Ratio")->GetFloat(0, ""), 0.1f);
  EXPECT_EQ(in->GetInt("Sub\\Deep"), INT32_MIN);
  ASSERT_EQ(in->GetCount("Texts"), 3);
  EXPECT_EQ(in->GetStringItem("Texts", "", 0), "first");
  EXPECT_EQ(in->GetStringItem("Texts", "", 1), "");
  EXPECT_EQ(in->GetStringItem("Texts", "", 2), "first");
  ASSERT_EQ(in->GetCount("Numbers"), 2);
  EXPECT_EQ(in->GetIntItem("Numbers", "", 0), INT32_MAX);
  EXPECT_EQ(in->GetIntItem("Numbers", "", 1), -1);
  ASSERT_EQ(in->GetCount("Flags"), 2);
  EXPECT_FALSE(in->GetBoolItem("Flags", "", 0));
  EXPECT_TRUE(in->GetBoolItem("Flags", "", 1));
  ASSERT_EQ(in->GetCount("Ratios"), 1);
  EXPECT_EQ(in->FindSetting("Ratios")->GetFloat(0, ""), -3.25e-7f);
  ASSERT_EQ(in->GetCount("Queue"), 3);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(in->GetStringItem("Queue", "Name", i), "item" + std::to_string(i));
    EXPECT_EQ(in->GetIntItem("Queue", "Size", i), i * 100);
    EXPECT_EQ(in->GetBoolItem("Queue", "On", i), i != 1);
  }
  EXPECT_EQ(in->FindSetting("Queue")->GetFloat(2, "Gain"), 0.3f);
  // Gain of record 0 was never set, so it must still be the field default 0.5.
  EXPECT_EQ(in->FindSetting("Queue")->GetFloat(0, "Gain"), 0.5f);
}

// A value and a record count set before Load are replaced. Load resets each setting to its default
// when nothing is stored, and every list loads empty.
TEST_P(RegSettingsTest, LoadWithoutStoredDataGivesTheDefaults) {
  auto in = Declared();
  in->SetInt("Number", 99);
  in->SetCount("Queue", 2);
  in->Load();
  EXPECT_EQ(in->GetStringItem("Text", "", 0), "dt");
  EXPECT_EQ(in->GetInt("Number"), 7);
  EXPECT_FALSE(in->GetBool("Flag"));
  EXPECT_EQ(in->FindSetting("Ratio")->GetFloat(0, ""), 1.5f);
  EXPECT_EQ(in->GetInt("Sub\\Deep"), 3);
  // A list default describes items, not a count, so each list, the record list included, loads
  // with count 0.
  for (const char* list : {"Texts", "Numbers", "Flags", "Ratios", "Queue"}) EXPECT_EQ(in->GetCount(list), 0) << list;
}

TEST_P(RegSettingsTest, StoredLayoutFollowsTheKinds) {
  auto out = Declared();
  out->ResetAll();
  out->FindSetting("Text")->SetString(0, "", "abc");
  out->SetInt("Number", -2);
  out->SetBool("Flag", true);
  out->FindSetting("Ratio")->SetFloat(0, "", 0.1f);
  out->FindSetting("Numbers")->SetCount(2);
  FillQueue(*out, 2, "n");
  out->Save();

  // GetRaw returns the stored type and bytes without going through the settings layer.
  const TRawValue text = GetRaw(Store(), backend->Root, Path(), "Text");
  EXPECT_EQ(text.Type, kRegSz);
  // Text is stored as REG_SZ including its terminating zero byte.
  EXPECT_EQ(text.Data, (std::vector<uint8_t>{'a', 'b', 'c', 0}));
  const TRawValue number = GetRaw(Store(), backend->Root, Path(), "Number");
  EXPECT_EQ(number.Type, kRegDword);
  // -2 is stored as its 32-bit two's-complement bit pattern 0xFFFFFFFE.
  EXPECT_EQ(number.Data, DwordBytes(0xFFFFFFFEu));
  const TRawValue flag = GetRaw(Store(), backend->Root, Path(), "Flag");
  EXPECT_EQ(flag.Type, kRegDword);
  EXPECT_EQ(flag.Data, DwordBytes(1));
  const TRawValue ratio = GetRaw(Store(), backend->Root, Path(), "Ratio");
  EXPECT_EQ(ratio.Type, kRegBinary);
  // A single float is stored as the 8-byte double of its value, not as 4 bytes.
  EXPECT_EQ(ratio.Data, DoubleBytes(static_cast<double>(0.1f))) << "the double of the single value";
  // The backslash in "Sub\\Deep" made a subkey Sub holding value Deep.
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Sub"), "Deep").Data, DwordBytes(3));

  // Only plain settings are values of the main key. Sub and every list are subkeys, so they do not
  // appear here.
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path()), (std::vector<std::string>{"Flag", "Number", "Ratio", "Text"}));
  // A plain list holds one value per item, named by its index, plus Count.
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Numbers")), (std::vector<std::string>{"0", "1", "Count"}));
  // Item 1 was never set and holds the item default 11.
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Numbers"), "1").Data, DwordBytes(11));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Numbers"), "Count").Type, kRegDword);
  // An empty list still gets its key with Count 0 and no item values.
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Texts")), (std::vector<std::string>{"Count"}));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Texts"), "Count").Data, DwordBytes(0));
  // A record list key holds only Count; its records are subkeys "0" and "1".
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Queue")), (std::vector<std::string>{"Count"}));
  EXPECT_EQ(SubKeysOf(Store(), backend->Root, Path("Queue")), (std::vector<std::string>{"0", "1"}));
  // Every field of a record is written, including those left at their defaults.
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Queue\\1")),
            (std::vector<std::string>{"Gain", "Name", "On", "Size"}));
  const TRawValue name = GetRaw(Store(), backend->Root, Path("Queue\\1"), "Name");
  EXPECT_EQ(name.Type, kRegSz);
  EXPECT_EQ(name.Data, (std::vector<uint8_t>{'n', '1', 0}));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Queue\\1"), "Size").Data, DwordBytes(100));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Queue\\1"), "Gain").Data, DoubleBytes(0.5));
}

// Only settings added by a declaration are saved.
TEST_P(RegSettingsTest, UndeclaredNamesAreNeverWritten) {
  auto out = std::make_unique<TRegSettings>(backend->Root, backend->Key, Store());
  out->AddInt("Declared", 1);
  out->ResetAll();
  // Setters on names that were never declared write nothing, neither a value nor a record subkey.
  out->SetInt("Undeclared", 5);
  out->SetStringItem("Other", "F", 0, "x");
  out->Save();
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path()), (std::vector<std::string>{"Declared"}));
  EXPECT_TRUE(SubKeysOf(Store(), backend->Root, Path()).empty());
}

// Any nonzero DWORD loads as true, and Save writes true back as exactly 1, so a stored 2 becomes
// 1.
TEST_P(RegSettingsTest, BooleanStoredAsTwoLoadsTrueAndIsSavedAsOne) {
  PutDword(Store(), backend->Root, Path(), "Flag", 2);
  auto s = Loaded();
  EXPECT_TRUE(s->GetBool("Flag"));
  s->Save();
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path(), "Flag").Data, DwordBytes(1));
}

// A colon splits a name like a backslash but stays with the key part: "Group:Item" is value Item
// under key "Group:". A leading backslash makes the rest a path from the root instead of from the
// settings key.
TEST_P(RegSettingsTest, NamesWithColonsAndRootPathsResolveToTheirKeys) {
  auto out = std::make_unique<TRegSettings>(backend->Root, backend->Key, Store());
  out->AddInt("Group:Item", 4);
  const std::string absolute = "\\" + backend->Key + "\\Abs\\Value";
  out->AddInt(absolute, 5);
  out->ResetAll();
  out->Save();
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Group:"), "Item").Data, DwordBytes(4));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Abs"), "Value").Data, DwordBytes(5));
  // The stored value is changed behind the settings, so Load must read the absolute path and not
  // keep 5.
  PutDword(Store(), backend->Root, Path("Abs"), "Value", 6);
  out->Load();
  EXPECT_EQ(out->GetInt(absolute), 6);
  EXPECT_EQ(out->GetInt("Group:Item"), 4);
}

// Save removes record subkeys whose names are decimal indexes at or above the new count, and keeps
// subkeys of any other name.
TEST_P(RegSettingsTest, SavingFiveRecordsThenThreeLeavesExactlyThree) {
  auto out = Declared();
  out->ResetAll();
  FillQueue(*out, 5, "old");
  out->Save();
  ASSERT_EQ(SubKeysOf(Store(), backend->Root, Path("Queue")), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  // Leftovers of older saves and keys that are no record index.
  PutText(Store(), backend->Root, Path("Queue\\9"), "Name", "stale");
  PutText(Store(), backend->Root, Path("Queue\\Notes"), "Name", "kept");
  PutText(Store(), backend->Root, Path("Queue\\03"), "Name", "kept");

  FillQueue(*out, 3, "new");
  out->Save();
  // Records 3 and 4 from the first save and the planted 9 are gone; "03" and "Notes" stay.
  EXPECT_EQ(SubKeysOf(Store(), backend->Root, Path("Queue")), (std::vector<std::string>{"0", "03", "1", "2", "Notes"}));
  EXPECT_EQ(GetRaw(Store(), backend->Root, Path("Queue"), "Count").Data, DwordBytes(3));
  auto in = Loaded();
  ASSERT_EQ(in->GetCount("Queue"), 3);
  EXPECT_EQ(in->GetStringItem("Queue", "Name", 2), "new2");

  // A count of zero removes every index record and still keeps the other subkeys.
  out->SetCount("Queue", 0);
  out->Save();
  EXPECT_EQ(SubKeysOf(Store(), backend->Root, Path("Queue")), (std::vector<std::string>{"03", "Notes"}));
}

// Save removes each item value whose index is at or above the count, including "12", which this
// program never wrote.
TEST_P(RegSettingsTest, SavingAShorterListRemovesTheItemsAboveTheCount) {
  auto out = Declared();
  out->ResetAll();
  out->SetCount("Numbers", 5);
  out->Save();
  PutDword(Store(), backend->Root, Path("Numbers"), "12", 1);
  out->SetCount("Numbers", 3);
  out->Save();
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Numbers")), (std::vector<std::string>{"0", "1", "2", "Count"}));
  EXPECT_EQ(Loaded()->GetCount("Numbers"), 3);
}

// On Save a record key is rebuilt from the declared fields. Values and child keys added from
// outside are removed; the write log in RegSettingsSaving shows the record key being deleted and
// recreated.
TEST_P(RegSettingsTest, ARecordIsRewrittenWhole) {
  auto out = Declared();
  out->ResetAll();
  FillQueue(*out, 1, "r");
  out->Save();
  PutText(Store(), backend->Root, Path("Queue\\0"), "Extra", "x");
  PutText(Store(), backend->Root, Path("Queue\\0\\Child"), "Deep", "x");
  out->Save();
  EXPECT_EQ(ValuesOf(Store(), backend->Root, Path("Queue\\0")), (std::vector<std::string>{"Gain", "Name", "On", "Size"}));
  EXPECT_TRUE(SubKeysOf(Store(), backend->Root, Path("Queue\\0")).empty());
}

// Malformed stored values: each row stores raw data into a fresh key, loads, and checks the setting.
struct TMalformedRow {
  // Label shown by SCOPED_TRACE when a row fails.
  const char* what;
  // Writes the malformed data below the given root and key of a fresh backend.
  std::function<void(TSettingsStore&, TRegRoot, const std::string&)> put;
  // Checks the loaded setting against the expected default or value.
  std::function<void(TRegSettings&)> check;
};

// The lambda captures by value, so sub, name and data outlive this call. An empty sub writes
// straight into the key.
std::function<void(TSettingsStore&, TRegRoot, const std::string&)> Raw(const std::string& sub, const std::string& name,
                                                                       uint32_t type, std::vector<uint8_t> data) {
  return [=](TSettingsStore& store, TRegRoot root, const std::string& key) {
    PutRaw(store, root, sub.empty() ? key : key + "\\" + sub, name, type, data);
  };
}

// Plain text bytes plus the terminating zero that a REG_SZ written by the settings carries.
std::vector<uint8_t> Text0(const std::string& text) {
  std::vector<uint8_t> data = Bytes(text);
  data.push_back(0);
  return data;
}

std::vector<TMalformedRow> MalformedRows() {
  // Each helper returns a check for one setting of DeclareAll, whose defaults are Number 7, Flag
  // false, Ratio 1.5 and Text "dt".
  auto number = [](int32_t expected) {
    return [=](TRegSettings& s) { EXPECT_EQ(s.GetInt("Number"), expected); };
  };
  auto flag = [](bool expected) { return [=](TRegSettings& s) { EXPECT_EQ(s.GetBool("Flag"), expected); }; };
  auto ratio = [](float expected) {
    return [=](TRegSettings& s) { EXPECT_EQ(s.FindSetting("Ratio")->GetFloat(0, ""), expected); };
  };
  auto text = [](const std::string& expected) {
    return [=](TRegSettings& s) { EXPECT_EQ(s.GetStringItem("Text", "", 0), expected); };
  };
  auto count = [](const char* list, int32_t expected) {
    return [=](TRegSettings& s) { EXPECT_EQ(s.GetCount(list), expected); };
  };
  // A double infinity must survive narrowing to float, unlike NaN or a finite value beyond the
  // float range.
  const double inf = std::numeric_limits<double>::infinity();
  // The rows show that an integer loads only from a 4-byte DWORD, and a Boolean only from one, as
  // true for any nonzero bits. A float loads only from 8 bytes of binary holding a value inside
  // the float range or an infinity. Text loads from REG_SZ and REG_EXPAND_SZ up to the first zero,
  // or whole when no zero follows, and unexpanded. Counts load only from a 4-byte DWORD that is
  // not negative. Anything else leaves the default.
  return {
      {"integer as text of digits", Raw("", "Number", kRegSz, Text0("42")), number(7)},
      {"integer as 2-byte DWORD", Raw("", "Number", kRegDword, {1, 0}), number(7)},
      {"integer as 5-byte DWORD", Raw("", "Number", kRegDword, {1, 0, 0, 0, 0}), number(7)},
      {"integer as QWORD", Raw("", "Number", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}), number(7)},
      {"integer as 4-byte binary", Raw("", "Number", kRegBinary, {1, 0, 0, 0}), number(7)},
      {"integer as big-endian DWORD", Raw("", "Number", 5, {0, 0, 0, 1}), number(7)},
      {"integer as empty DWORD", Raw("", "Number", kRegDword, {}), number(7)},
      {"integer stored well", Raw("", "Number", kRegDword, DwordBytes(0x80000000u)), number(INT32_MIN)},
      {"Boolean 2", Raw("", "Flag", kRegDword, DwordBytes(2)), flag(true)},
      {"Boolean with only a high byte", Raw("", "Flag", kRegDword, DwordBytes(0x01000000u)), flag(true)},
      {"Boolean as text 1", Raw("", "Flag", kRegSz, Text0("1")), flag(false)},
      {"Boolean as 1-byte DWORD", Raw("", "Flag", kRegDword, {1}), flag(false)},
      {"float as DWORD", Raw("", "Ratio", kRegDword, DwordBytes(0x40000000u)), ratio(1.5f)},
      {"float as 4-byte binary", Raw("", "Ratio", kRegBinary, {0, 0, 0, 0x40}), ratio(1.5f)},
      {"float as 9-byte binary", Raw("", "Ratio", kRegBinary, {0, 0, 0, 0, 0, 0, 0, 0x40, 0}), ratio(1.5f)},
      {"float as text", Raw("", "Ratio", kRegSz, Text0("2.0")), ratio(1.5f)},
      {"float NaN", Raw("", "Ratio", kRegBinary, DoubleBytes(std::nan(""))), ratio(1.5f)},
      {"float beyond single precision", Raw("", "Ratio", kRegBinary, DoubleBytes(1e300)), ratio(1.5f)},
      {"float infinity", Raw("", "Ratio", kRegBinary, DoubleBytes(-inf)), ratio(-std::numeric_limits<float>::infinity())},
      {"float stored well", Raw("", "Ratio", kRegBinary, DoubleBytes(-0.25)), ratio(-0.25f)},
      {"text as DWORD", Raw("", "Text", kRegDword, DwordBytes(65)), text("dt")},
      {"text as binary", Raw("", "Text", kRegBinary, Bytes("abc")), text("dt")},
      {"text as multi-string", Raw("", "Text", kRegMultiSz, Bytes(std::string("a\0b\0\0", 5))), text("dt")},
      {"text without terminating zero", Raw("", "Text", kRegSz, Bytes("abc")), text("abc")},
      {"text with an inner zero", Raw("", "Text", kRegSz, Bytes(std::string("ab\0cd\0", 6))), text("ab")},
      {"text missing from a key that exists", Raw("", "Number", kRegDword, DwordBytes(5)), text("dt")},
      {"text without data", Raw("", "Text", kRegSz, {}), text("")},
      {"expandable text read as stored", Raw("", "Text", kRegExpandSz, Text0("%TEMP%\\x")), text("%TEMP%\\x")},
      {"Count missing", Raw("Numbers", "0", kRegDword, DwordBytes(5)), count("Numbers", 0)},
      {"Count as text", Raw("Numbers", "Count", kRegSz, Text0("2")), count("Numbers", 0)},
      {"Count as 2-byte DWORD", Raw("Numbers", "Count", kRegDword, {2, 0}), count("Numbers", 0)},
      {"Count negative", Raw("Numbers", "Count", kRegDword, DwordBytes(0xFFFFFFFFu)), count("Numbers", 0)},
      {"Count most negative", Raw("Queue", "Count", kRegDword, DwordBytes(0x80000000u)), count("Queue", 0)},
      {"Count huge without items",
       Raw("Numbers", "Count", kRegDword, DwordBytes(70000)),
       [](TRegSettings& s) {
         // A count of 70000 is clamped to 65536. No items are stored, so the first and last items
         // both take the item default 11.
         ASSERT_EQ(s.GetCount("Numbers"), 65536);
         EXPECT_EQ(s.GetIntItem("Numbers", "", 0), 11);
         EXPECT_EQ(s.GetIntItem("Numbers", "", 65535), 11);
       }},
      {"list items of the wrong type",
       [](TSettingsStore& store, TRegRoot root, const std::string& key) {
         // Item 0 is text where an integer is expected and falls back to 11; item 1 is sound and
         // loads 6.
         PutDword(store, root, key + "\\Numbers", "Count", 2);
         PutText(store, root, key + "\\Numbers", "0", "5");
         PutDword(store, root, key + "\\Numbers", "1", 6);
         // A text item with the wrong type takes the list default "ld", but a missing text item
         // loads as empty, as the checks below show.
         PutDword(store, root, key + "\\Texts", "Count", 3);
         PutDword(store, root, key + "\\Texts", "0", 5);
         PutText(store, root, key + "\\Texts", "2", "two");
         PutDword(store, root, key + "\\Ratios", "Count", 1);
         // Four bytes of binary are not a valid float item, so the item gets the list default 2.5.
         PutRaw(store, root, key + "\\Ratios", "0", kRegBinary, {1, 2, 3, 4});
       },
       [](TRegSettings& s) {
         EXPECT_EQ(s.GetIntItem("Numbers", "", 0), 11);
         EXPECT_EQ(s.GetIntItem("Numbers", "", 1), 6);
         EXPECT_EQ(s.GetStringItem("Texts", "", 0), "ld") << "not text: the list's default";
         EXPECT_EQ(s.GetStringItem("Texts", "", 1), "") << "missing: empty";
         EXPECT_EQ(s.GetStringItem("Texts", "", 2), "two");
         EXPECT_EQ(s.FindSetting("Ratios")->GetFloat(0, ""), 2.5f);
       }},
      {"records missing or with bad fields",
       [](TSettingsStore& store, TRegRoot root, const std::string& key) {
         // Record 0 has every field mistyped or out of range, record 1 has one sound field and an
         // unknown value, and record 2 has no key, all under a count of 3.
         PutDword(store, root, key + "\\Queue", "Count", 3);
         PutDword(store, root, key + "\\Queue\\0", "Name", 1);
         PutText(store, root, key + "\\Queue\\0", "Size", "12");
         PutRaw(store, root, key + "\\Queue\\0", "Gain", kRegBinary, DoubleBytes(1e300));
         PutDword(store, root, key + "\\Queue\\1", "On", 0);
         PutText(store, root, key + "\\Queue\\1", "Unknown", "ignored");
         // Record 2 has no key at all.
       },
       [](TRegSettings& s) {
         ASSERT_EQ(s.GetCount("Queue"), 3);
         EXPECT_EQ(s.GetStringItem("Queue", "Name", 0), "nd");
         EXPECT_EQ(s.GetIntItem("Queue", "Size", 0), 9);
         EXPECT_EQ(s.FindSetting("Queue")->GetFloat(0, "Gain"), 0.5f);
         // Unlike the mistyped Name of record 0, which keeps "nd", a Name missing from a record
         // key that exists loads as empty text.
         EXPECT_EQ(s.GetStringItem("Queue", "Name", 1), "") << "a missing text field is empty";
         EXPECT_EQ(s.GetIntItem("Queue", "Size", 1), 9);
         EXPECT_FALSE(s.GetBoolItem("Queue", "On", 1));
         // A record without a key keeps every field default, including On true.
         EXPECT_EQ(s.GetStringItem("Queue", "Name", 2), "nd") << "a missing record keeps its defaults";
         EXPECT_TRUE(s.GetBoolItem("Queue", "On", 2));
       }},
      {"list stored as a value instead of a key", Raw("", "Queue", kRegDword, DwordBytes(3)), count("Queue", 0)},
  };
}

TEST_P(RegSettingsTest, MalformedStoredValuesLoadAsDefaults) {
  for (const TMalformedRow& row : MalformedRows()) {
    SCOPED_TRACE(row.what);
    // Each row gets its own backend, so data from one row cannot satisfy the check of another.
    auto fresh = MakeBackend(GetParam());
    row.put(fresh->Store(), fresh->Root, fresh->Key);
    TRegSettings s(fresh->Root, fresh->Key, fresh->Store());
    DeclareAll(s);
    s.Load();
    row.check(s);
  }
}

// Every value of DeclareAll's settings as text.
std::string AllValues(TRegSettings& s) {
  // Joins the values of every setting in DeclareAll except the float ones and Flags, with "|"
  // between them, so two whole states can be compared as one string.
  std::string text = s.GetStringItem("Text", "", 0) + "|" + std::to_string(s.GetInt("Number")) + "|" +
                     std::to_string(s.GetBool("Flag")) + "|" +
                     std::to_string(s.GetInt("Sub\\Deep"));
  for (int32_t i = 0; i < s.GetCount("Texts"); ++i) text += "|t" + s.GetStringItem("Texts", "", i);
  for (int32_t i = 0; i < s.GetCount("Numbers"); ++i) text += "|n" + std::to_string(s.GetIntItem("Numbers", "", i));
  for (int32_t i = 0; i < s.GetCount("Queue"); ++i)
    text += "|q" + s.GetStringItem("Queue", "Name", i) + "," + std::to_string(s.GetIntItem("Queue", "Size", i));
  return text;
}

// A key or value that is there but cannot be read loads as the default, and Save then leaves
// what is stored alone (the rest is saved): the next Load finds it as it was.
TEST_P(RegSettingsTest, WhatCannotBeReadIsKeptAsStored) {
  struct Row {
    // "open " or "read ", then a path below the store's key, with "|name" for a value.
    const char* point;     // below the store's key
    const char* setting;   // a setting that could not be read
    const char* readable;  // an integer setting that was read, changed and saved
  };
  const Row rows[] = {
      {"open ", "Number", "Sub\\Deep"},  // the store's own key: every single value in it
      {"read |Number", "Number", "Sub\\Deep"},
      {"read |Text", "Text", "Number"},
      {"open \\Sub", "Sub\\Deep", "Number"},
      {"open \\Texts", "Texts", "Number"},
      {"read \\Texts|Count", "Texts", "Number"},
      {"read \\Numbers|1", "Numbers", "Number"},  // one item: the list is kept whole
      {"open \\Queue\\1", "Queue", "Number"},     // one record
      {"read \\Queue\\0|Name", "Queue", "Number"},
  };
  for (const Row& row : rows) {
    auto fresh = MakeBackend(GetParam());
    std::string point = row.point;
    // The root name and key are put after the space, so "read |Number" becomes "read " +
    // RootName(root) + "\\" + key + "|Number" and "open \\Sub" ends in key + "\\Sub".
    point.insert(point.find(' ') + 1, RootName(fresh->Root) + "\\" + fresh->Key);
    SCOPED_TRACE(point);
    std::string stored;
    {
      // A full, known state is saved through the sound store and kept as text for the final
      // comparison.
      TRegSettings s(fresh->Root, fresh->Key, fresh->Store());
      DeclareAll(s);
      s.Load();
      s.SetStringItem("Text", "", 0, "stored");
      s.SetInt("Number", 41);
      s.SetInt("Sub\\Deep", 42);
      s.SetCount("Texts", 2);
      s.SetStringItem("Texts", "", 0, "x");
      s.SetStringItem("Texts", "", 1, "y");
      s.SetCount("Numbers", 3);
      s.SetIntItem("Numbers", "", 1, 5);
      FillQueue(s, 3, "q");
      s.Save();
      stored = AllValues(s);
    }
    int32_t readable = 0;
    {
      // Same data seen through a store that fails at the chosen point.
      TFailingReadBackend failing(*fresh);
      failing.store.FailAt(point, false);
      TRegSettings s(failing.Root, failing.Key, failing.store);
      DeclareAll(s);
      s.Load();
      // The point must really have been hit, or the rest of the row would prove nothing.
      ASSERT_GT(failing.store.Failures(), 0);
      // The failed setting is marked unread, while the chosen integer setting read normally.
      EXPECT_TRUE(s.Unread(row.setting));
      EXPECT_FALSE(s.Unread(row.readable));
      // The loaded state must differ, so the check at the end shows that Save put nothing over
      // what was stored.
      EXPECT_NE(AllValues(s), stored);
      // Kept so the final state can be restored and compared with the first save.
      readable = s.GetInt(row.readable);
      s.SetInt(row.readable, 99);
      // This Save writes 99 for the readable setting and must leave the unread setting as it is
      // stored, not overwrite it with its default.
      s.Save();
    }
    TRegSettings after(fresh->Root, fresh->Key, fresh->Store());
    DeclareAll(after);
    after.Load();
    // Once the failing store is gone, the setting reads normally again.
    EXPECT_FALSE(after.Unread(row.setting));
    EXPECT_EQ(after.GetInt(row.readable), 99) << "what was read is saved";
    // Putting back the value read in the failing pass makes the whole state equal to the first
    // save only if nothing else changed.
    after.SetInt(row.readable, readable);
    EXPECT_EQ(AllValues(after), stored);
  }
}

// Each backend name becomes the test name suffix, so failures name the store.
INSTANTIATE_TEST_SUITE_P(Stores, RegSettingsTest, ::testing::ValuesIn(BackendNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Saving rules that need the memory store's write log and refusals.
class RegSettingsSaving : public ::testing::Test {
protected:
  // ResetAll gives every setting a value, so Save writes the whole declared set under
  // HKEY_CURRENT_USER\K.
  std::unique_ptr<TRegSettings> Declared() {
    auto s = std::make_unique<TRegSettings>(kHkeyCurrentUser, "K", store);
    DeclareAll(*s);
    s->ResetAll();
    return s;
  }
  // Keeps log lines that start with prefix and strips it. In the expected lines "|+" marks a key
  // created, "|-" a key deleted, and "|name" a value written.
  std::vector<std::string> Writes(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : store.Log)
      if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
  }
  TMemoryStore store;
};

TEST_F(RegSettingsSaving, RecordsAreWrittenFirstCountNextStaleRecordsLast) {
  auto s = Declared();
  FillQueue(*s, 3, "x");
  s->Save();
  FillQueue(*s, 1, "y");
  store.Log.clear();
  s->Save();
  // Records are rebuilt before Count, and records 1 and 2 are deleted only after Count says 1. At
  // every step the stored count names records that exist.
  EXPECT_EQ(Writes("HKEY_CURRENT_USER\\K\\Queue"),
            (std::vector<std::string>{"|+", "\\0|-", "\\0|+", "\\0|Gain", "\\0|Name", "\\0|On", "\\0|Size", "|Count",
                                      "\\1|-", "\\2|-"}));
}

TEST_F(RegSettingsSaving, AFailedWriteRaisesAfterTheEarlierValuesAndKeepsTheOldCount) {
  auto s = Declared();
  FillQueue(*s, 5, "old");
  s->Save();
  FillQueue(*s, 3, "new");
  s->SetBool("Flag", true);
  s->SetInt("Number", 1);
  s->SetInt("Sub\\Deep", 42);
  // Only the Size value of record 2 is refused, so records 0 and 1 are written before the failure.
  store.RefuseWrite = [](const std::string& path, const std::string& name) {
    return path == "HKEY_CURRENT_USER\\K\\Queue\\2" && name == "Size";
  };
  // The error names both the value and the record path where the write failed.
  ASSERT_THAT([&] { s->Save(); }, ThrowsMessage<ESettingsError>(AllOf(HasSubstr("Size"), HasSubstr("Queue\\2"))));
  // Settings before the list in name order are written; those after it are not.
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, "K", "Flag").Data, DwordBytes(1));
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, "K", "Number").Data, DwordBytes(1));
  // Sub\Deep sorts after Queue, so it still holds its earlier 3 and not 42.
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, "K\\Sub", "Deep").Data, DwordBytes(3));
  // The stored count still describes records that exist; nothing was removed.
  EXPECT_EQ(GetRaw(store, kHkeyCurrentUser, "K\\Queue", "Count").Data, DwordBytes(5));
  EXPECT_EQ(SubKeysOf(store, kHkeyCurrentUser, "K\\Queue").size(), 5u);

  store.RefuseWrite = nullptr;
  // With writes allowed again, the same instance saves its whole state.
  s->Save();
  auto in = std::make_unique<TRegSettings>(kHkeyCurrentUser, "K", store);
  DeclareAll(*in);
  in->Load();
  EXPECT_EQ(in->GetCount("Queue"), 3);
  EXPECT_EQ(in->GetInt("Sub\\Deep"), 42);
}

TEST_F(RegSettingsSaving, AKeyThatCannotBeCreatedRaises) {
  auto s = Declared();
  store.RefuseWrite = [](const std::string& path, const std::string& name) {
    // The name "+" stands for creating the Sub key, as the write log shows, so the key for
    // Sub\Deep cannot be made.
    return path == "HKEY_CURRENT_USER\\K\\Sub" && name == "+";
  };
  EXPECT_THROW(s->Save(), ESettingsError);
}

TEST(RegSettingsPath, ResolvePathSplitsRootKeyAndValue) {
  TMemoryStore store;
  TRegSettings s(kHkeyLocalMachine, "Software\\Own", store);
  struct Row {
    std::string name;
    TRegRoot root;
    std::string keyPath, valueName;
  };
  // Plain names get the settings key with a trailing backslash. A single leading backslash keeps
  // its backslash and stays under the given root. A double backslash names a root, in any case,
  // before the key. A colon ends the key part and stays in it. An empty name gives the bare key
  // and an empty value name.
  const std::vector<Row> rows = {
      {"Plain", kHkeyLocalMachine, "Software\\Own\\", "Plain"},
      {"Window\\State", kHkeyLocalMachine, "Software\\Own\\Window\\", "State"},
      {"\\Software\\Other\\V", kHkeyLocalMachine, "\\Software\\Other\\", "V"},
      {"\\\\HKLM\\Software\\X\\Limit", kHkeyLocalMachine, "Software\\X\\", "Limit"},
      {"\\\\hklm\\Software\\X\\Limit", kHkeyLocalMachine, "Software\\X\\", "Limit"},
      {"\\\\HKEY_LOCAL_MACHINE\\Software\\X\\Limit", kHkeyCurrentUser, "Software\\X\\", "Limit"},
      {"\\\\HKCU\\Software\\X\\Limit", kHkeyCurrentUser, "Software\\X\\", "Limit"},
      {"\\\\HKLM", kHkeyLocalMachine, "", ""},
      {"\\\\HKLM\\Top", kHkeyLocalMachine, "", "Top"},
      {"A:B", kHkeyLocalMachine, "Software\\Own\\A:", "B"},
      {"A\\B:C\\D:E", kHkeyLocalMachine, "Software\\Own\\A\\B:C\\D:", "E"},
      {"", kHkeyLocalMachine, "Software\\Own", ""},
  };
  for (const Row& row : rows) {
    // Both outputs start as junk, so each row proves ResolvePath sets them rather than leaving old
    // text.
    TRegRoot root{};
    std::string keyPath = "junk", valueName = "junk";
    EXPECT_TRUE(s.ResolvePath(row.name, root, keyPath, valueName));
    EXPECT_EQ(root, row.root) << row.name;
    EXPECT_EQ(keyPath, row.keyPath) << row.name;
    EXPECT_EQ(valueName, row.valueName) << row.name;
  }
}

// A derived store can leave settings out of loading and saving.
class TPartialSettings : public TRegSettings {
public:
  using TRegSettings::TRegSettings;
  bool ResolvePath(const std::string& Name, TRegRoot& Root, std::string& KeyPath, std::string& ValueName) override {
    // Names that start with "Skip" resolve to nothing; any other name goes through the base rules.
    return Name.rfind("Skip", 0) != 0 && TRegSettings::ResolvePath(Name, Root, KeyPath, ValueName);
  }
};

TEST(RegSettingsPath, SettingsResolvedToNothingAreNeitherLoadedNorSaved) {
  TMemoryStore store;
  PutDword(store, kHkeyCurrentUser, "K", "SkipInt", 5);
  PutDword(store, kHkeyCurrentUser, "K\\SkipList", "Count", 2);
  TPartialSettings s(kHkeyCurrentUser, "K", store);
  s.AddInt("SkipInt", 1);
  s.AddSetting("SkipList", kKindIntList);
  s.AddInt("Kept", 2);
  s.Load();
  // SkipInt is never read, so it keeps the value from its declaration and not the stored 5.
  EXPECT_EQ(s.GetInt("SkipInt"), 1);
  EXPECT_EQ(s.GetCount("SkipList"), 0);
  store.Log.clear();
  s.Save();
  // Save creates K and writes Kept only; skipped settings cause no write at all.
  EXPECT_EQ(store.Log, (std::vector<std::string>{"HKEY_CURRENT_USER\\K|+", "HKEY_CURRENT_USER\\K|Kept"}));
}

TEST(RegSettingsLog, ReadListLogsItsPathAndCount) {
  TMemoryStore store;
  TRegSettings s(kHkeyCurrentUser, "K", store);
  s.AddRecordList("Queue");
  TRecordingLogger logger;
  s.SetLogger(&logger);
  s.Load();
  // With no stored Count, ReadList logs only its path between the opening and closing lines.
  EXPECT_EQ(logger.lines,
            (std::vector<std::string>{"1 TRegSettings.ReadList - Queue", "0 path=K\\Queue", "-1 Finished"}));
  logger.lines.clear();
  PutDword(store, kHkeyCurrentUser, "K\\Queue", "Count", 2);
  s.Load();
  // Once Count is stored, the count is logged too, between the path and Finished.
  EXPECT_EQ(logger.lines, (std::vector<std::string>{"1 TRegSettings.ReadList - Queue", "0 path=K\\Queue", "0 count=2",
                                                    "-1 Finished"}));

  // A list that ResolvePath refuses closes its group with "Aborted" and reads nothing.
  PutDword(store, kHkeyCurrentUser, "K\\SkipList", "Count", 2);
  TPartialSettings partial(kHkeyCurrentUser, "K", store);
  partial.AddSetting("SkipList", kKindIntList);
  partial.SetLogger(&logger);
  logger.lines.clear();
  partial.Load();
  // A refused list logs no path, and the stored count of 2 is never read.
  EXPECT_EQ(logger.lines, (std::vector<std::string>{"1 TRegSettings.ReadList - SkipList", "-1 Aborted"}));
  EXPECT_EQ(partial.GetCount("SkipList"), 0);
}

}  // namespace
