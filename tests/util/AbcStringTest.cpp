// Sorted string list: order, duplicates, case handling and the empty key.
#include "util/AbcString.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Texts(const TAbcStringlist& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.Strings(i));
  return out;
}

TEST(AbcStringlist, InsertAndFindOnEmptyList) {
  TAbcStringlist list;
  EXPECT_EQ(list.FindSorted("b"), -1);
  EXPECT_EQ(list.InsertSorted("b"), 0);
  EXPECT_EQ(list.FindSorted("b"), 0);
}

TEST(AbcStringlist, InsertKeepsOrderAndReturnsIndex) {
  TAbcStringlist list;
  list.IgnoreCase = false;
  EXPECT_EQ(list.InsertSorted("b"), 0);
  EXPECT_EQ(list.InsertSorted("a"), 0);
  EXPECT_EQ(list.InsertSorted("c"), 2);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AbcStringlist, EqualKeyGoesInFrontOfTheEqualEntry) {
  TAbcStringlist list;
  int first = 0, second = 0, third = 0;
  list.InsertSortedObject("A", &first);
  list.InsertSortedObject("B", &second);
  EXPECT_EQ(list.InsertSortedObject("B", &third), 1);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"A", "B", "B"}));
  EXPECT_EQ(list.Objects(1), &third);
  EXPECT_EQ(list.Objects(2), &second);
}

TEST(AbcStringlist, FindAmongEqualEntriesReturnsFirstMetByBisection) {
  for (int n : {2, 3}) {
    TAbcStringlist list;
    for (int i = 0; i < n; ++i) list.Add("X");
    EXPECT_EQ(list.FindSorted("X"), 1) << n << " equal entries";
  }
}

TEST(AbcStringlist, IgnoreCaseStoresUpperCaseKeys) {
  TAbcStringlist list;
  EXPECT_TRUE(list.IgnoreCase);
  EXPECT_EQ(list.InsertSorted("abc"), 0);
  EXPECT_EQ(list.Strings(0), "ABC");
  EXPECT_EQ(list.FindSorted("Abc"), 0);
  // Only ASCII letters are folded: a byte above 127 keeps its value.
  list.InsertSorted("\xe9t\xe9");
  EXPECT_EQ(list.FindSorted("\xe9T\xe9"), 1);
}

TEST(AbcStringlist, CaseSensitiveOrdinalOrder) {
  TAbcStringlist list;
  list.IgnoreCase = false;
  for (const char* s : {"abc", "a", "\x80", "ABC", "ab", "B", "z"}) list.InsertSorted(s);
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"ABC", "B", "a", "ab", "abc", "z", "\x80"}));
  EXPECT_EQ(list.FindSorted("abc"), 4);
  EXPECT_EQ(list.FindSorted("ABC"), 0);
  EXPECT_EQ(list.FindSorted("Abc"), -1);
}

TEST(AbcStringlist, ChangingIgnoreCaseLeavesStoredEntries) {
  TAbcStringlist list;
  list.IgnoreCase = false;
  list.InsertSorted("Name");
  list.IgnoreCase = true;
  EXPECT_EQ(list.Strings(0), "Name");
  EXPECT_EQ(list.FindSorted("Name"), -1);  // looked up as "NAME"
}

TEST(AbcStringlist, EmptyKeyIsRefused) {
  TAbcStringlist list;
  int obj = 0;
  EXPECT_EQ(list.InsertSorted(""), -1);
  EXPECT_EQ(list.InsertSortedObject("", &obj), -1);
  EXPECT_EQ(list.FindSorted(""), -1);
  EXPECT_EQ(list.Count(), 0);
}

TEST(AbcStringlist, ManyKeysStayOrderedAndFindable) {
  TAbcStringlist list;
  list.IgnoreCase = false;
  for (int i = 0; i < 500; ++i) list.InsertSorted(std::to_string((i * 7919) % 1000));
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LE(list.Strings(i - 1), list.Strings(i));
  for (int i = 0; i < 500; ++i) {
    const std::string key = std::to_string((i * 7919) % 1000);
    const int32_t at = list.FindSorted(key);
    ASSERT_GE(at, 0) << key;
    EXPECT_EQ(list.Strings(at), key);
  }
  EXPECT_EQ(list.FindSorted("1000"), -1);
}

}  // namespace
