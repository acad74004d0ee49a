// Scalar and list settings: defaults versus values, addressing, counts and cross-type answers.
#include <gtest/gtest.h>

#include "settings/ListSettings.h"
#include "settings/Setting.h"

namespace {

// SetDefault* changes only the default. The value keeps its starting zero, empty or false until
// Reset copies the default into it.
TEST(ScalarSetting, DefaultReachesTheValueOnlyThroughReset) {
  TIntSetting i;
  i.SetDefaultInt("", 100);
  EXPECT_EQ(i.GetInt(0, ""), 0);
  i.Reset();
  EXPECT_EQ(i.GetInt(0, ""), 100);

  TStringSetting s;
  // The field argument is ignored for defaults too: the default set under "any field" is read back
  // under "".
  s.SetDefaultString("any field", "text");
  EXPECT_EQ(s.GetString(0, ""), "");
  EXPECT_EQ(s.GetDefaultString(""), "text");
  s.Reset();
  EXPECT_EQ(s.GetString(0, ""), "text");

  TBoolSetting b;
  b.SetBool(0, "", true);
  // Reset sets the value to the default of that moment, here the starting false, and drops the
  // true written just before.
  b.Reset();
  EXPECT_FALSE(b.GetBool(0, ""));
  b.SetDefaultBool("", true);
  EXPECT_FALSE(b.GetBool(0, "")) << "a new default waits for the next reset";
  b.Reset();
  EXPECT_TRUE(b.GetBool(0, ""));

  TFloatSetting f;
  f.SetDefaultFloat("", 2.5f);
  f.Reset();
  EXPECT_EQ(f.GetFloat(0, ""), 2.5f);
}

// A scalar holds exactly one value. Index and field are ignored, GetCount is always 1, and
// SetCount, Clear and Delete leave the value alone.
TEST(ScalarSetting, IgnoresIndexAndFieldAndHoldsOneValue) {
  TIntSetting i;
  i.SetInt(-1, "whatever", 42);
  EXPECT_EQ(i.GetInt(7, "field"), 42);
  EXPECT_EQ(i.GetCount(), 1);
  i.SetCount(0);
  i.Clear();
  i.Delete(0);
  EXPECT_EQ(i.GetCount(), 1);
  EXPECT_EQ(i.GetInt(0, ""), 42);
}

// A scalar answers reads of another value type with false, "" or 0, and ignores writes of another
// type. No text such as "7" is converted to its own type.
TEST(ScalarSetting, OtherValueTypesAnswerEmptyAndChangeNothing) {
  TIntSetting i;
  i.SetInt(0, "", 5);
  i.SetDefaultInt("", 6);
  EXPECT_FALSE(i.GetBool(0, ""));
  EXPECT_EQ(i.GetString(0, ""), "");
  EXPECT_EQ(i.GetFloat(0, ""), 0.0f);
  EXPECT_EQ(i.GetDefaultFloat(""), 0.0f);
  EXPECT_EQ(i.GetDefaultString(""), "");
  i.SetString(0, "", "7");
  i.SetBool(0, "", true);
  i.SetDefaultString("", "8");
  EXPECT_EQ(i.GetInt(0, ""), 5);
  EXPECT_EQ(i.GetDefaultInt(""), 6);

  TStringSetting s;
  s.SetString(0, "", "x");
  s.SetInt(0, "", 3);
  EXPECT_EQ(s.GetInt(0, ""), 0);
  EXPECT_EQ(s.GetString(0, ""), "x");
}

TEST(ScalarSetting, FloatIsSinglePrecision) {
  TFloatSetting f;
  f.SetFloat(0, "", 0.1f);
  const double held = f.GetFloat(0, "");
  EXPECT_EQ(held, static_cast<double>(0.1f));
  EXPECT_NE(held, 0.1);
  // 0.1f is 0.100000001490116..., so the held value exceeds the double 0.1 by about 1.49e-9.
  EXPECT_NEAR(held - 0.1, 1.49e-9, 0.01e-9);
}

// Codes 1 to 9 each give a setting whose Kind() returns that code and whose Name is empty. Codes
// outside that range give an empty pointer.
TEST(SettingKinds, NewSettingMakesEachKindWithItsCode) {
  for (int32_t kind = 1; kind <= 9; ++kind) {
    auto s = NewSetting(kind);
    ASSERT_TRUE(s) << kind;
    EXPECT_EQ(s->Kind(), kind);
    EXPECT_EQ(s->Name, "");
  }
  EXPECT_FALSE(NewSetting(0));
  EXPECT_FALSE(NewSetting(10));
  EXPECT_FALSE(NewSetting(-1));
}

// Reads every item through GetInt up to GetCount, so a test can compare the whole list at once.
std::vector<int32_t> Items(const TIntListSetting& list) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetInt(i, ""));
  return out;
}

// Growth fills new items with the default current at that call; older items keep theirs. Default 7
// then count 3 gives 7,7,7; default 9 then count 5 adds 9,9.
TEST(ListSetting, GrowthTakesTheDefaultOfThatMoment) {
  TIntListSetting list;
  list.SetDefaultInt("", 7);
  list.SetCount(3);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 7, 7}));
  list.SetDefaultInt("", 9);
  list.SetCount(5);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{7, 7, 7, 9, 9}));
}

// SetCount clamps to 0..65536: -1 and INT32_MIN give 0, and 100000 gives 65536.
TEST(ListSetting, CountIsClampedToTheAllowedRange) {
  TIntListSetting list;
  list.SetCount(4);
  list.SetCount(-1);
  EXPECT_EQ(list.GetCount(), 0);
  list.SetCount(100000);
  EXPECT_EQ(list.GetCount(), 65536);
  list.SetCount(INT32_MIN);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ListSetting, ShrinkKeepsTheFirstItems) {
  TIntListSetting list;
  list.SetCount(3);
  for (int32_t i = 0; i < 3; ++i) list.SetInt(i, "", (i + 1) * 10);
  list.SetCount(2);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{10, 20}));
}

// Reads outside 0..count-1 give the current default (5), not the 4 stored at growth. Out-of-range
// writes neither store nor grow the list.
TEST(ListSetting, OutOfRangeReadsGiveTheDefaultAndWritesAreIgnored) {
  TIntListSetting list;
  list.SetDefaultInt("", 4);
  list.SetCount(2);
  list.SetInt(0, "", 1);
  list.SetDefaultInt("", 5);
  EXPECT_EQ(list.GetInt(-1, ""), 5);
  EXPECT_EQ(list.GetInt(2, ""), 5);
  list.SetInt(2, "", 8);
  list.SetInt(-1, "", 8);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{1, 4}));
}

// After the first Delete the count is 2, so indexes 3, 2 and -1 are all out of range and change
// nothing.
TEST(ListSetting, DeleteMovesLaterItemsDown) {
  TIntListSetting list;
  list.SetCount(3);
  for (int32_t i = 0; i < 3; ++i) list.SetInt(i, "", (i + 1) * 10);
  list.Delete(1);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{10, 30}));
  list.Delete(3);
  list.Delete(2);
  list.Delete(-1);
  EXPECT_EQ(Items(list), (std::vector<int32_t>{10, 30}));
}

// Reset empties the list but keeps its default, which the next growth uses.
TEST(ListSetting, ResetEmptiesAndKeepsTheDefault) {
  TIntListSetting list;
  list.SetDefaultInt("", 3);
  list.SetCount(5);
  list.Reset();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetDefaultInt(""), 3);
  list.SetCount(1);
  EXPECT_EQ(list.GetInt(0, ""), 3);
}

// Reads of another type give empty answers even past the end (index 5). SetString leaves the int
// item at 1.
TEST(ListSetting, OtherValueTypesAnswerEmpty) {
  TIntListSetting list;
  list.SetDefaultInt("", 1);
  list.SetCount(2);
  EXPECT_EQ(list.GetString(0, ""), "");
  EXPECT_EQ(list.GetString(5, ""), "");
  EXPECT_FALSE(list.GetDefaultBool(""));
  EXPECT_FALSE(list.GetBool(0, ""));
  list.SetString(0, "", "9");
  EXPECT_EQ(list.GetInt(0, ""), 1);
}

// Duplicates and empty texts are stored as given, in index order. Index 4 equals the count, so it
// reads the default.
TEST(ListSetting, StringListKeepsEqualAndEmptyTextsInIndexOrder) {
  TStringListSetting list;
  list.SetDefaultString("", "d");
  list.SetCount(4);
  list.SetString(0, "", "b");
  list.SetString(1, "", "");
  list.SetString(2, "", "b");
  EXPECT_EQ(list.Values, (std::vector<std::string>{"b", "", "b", "d"}));
  EXPECT_EQ(list.GetString(4, "field ignored"), "d");
}

// Bool and float lists keep the same range and default rules. Reads of other types give 0.
TEST(ListSetting, BoolAndFloatListsHoldTheirOwnType) {
  TBoolListSetting bools;
  bools.SetDefaultBool("", true);
  bools.SetCount(2);
  bools.SetBool(1, "", false);
  EXPECT_TRUE(bools.GetBool(0, ""));
  EXPECT_FALSE(bools.GetBool(1, ""));
  EXPECT_TRUE(bools.GetBool(2, ""));
  EXPECT_EQ(bools.GetInt(0, ""), 0);

  TFloatListSetting floats;
  floats.SetDefaultFloat("", 1.5f);
  floats.SetCount(2);
  floats.SetFloat(0, "", 0.1f);
  EXPECT_EQ(floats.GetFloat(0, ""), 0.1f);
  EXPECT_EQ(floats.GetFloat(1, ""), 1.5f);
  EXPECT_EQ(floats.GetFloat(-1, ""), 1.5f);
  EXPECT_EQ(floats.GetDefaultInt(""), 0);
}

}  // namespace
