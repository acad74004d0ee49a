// Record lists: records made from the prototypes, field addressing, counts and deletion.
#include <gtest/gtest.h>

#include "settings/RecordListSetting.h"

namespace {

// A record list with fields declared as the store declares them.
class RecordList : public ::testing::Test {
protected:
  // Tests TRecordListSetting directly. AddField puts a prototype setting of the given kind into
  // Fields under a name, and SetUp makes Fields count case. SetCount creates records from the
  // prototypes' defaults of that moment, and each record owns its own field settings; reads of
  // missing records or fields are empty and writes to them are dropped. Other tests cover Delete
  // moving later records down, SetCount clamping to 0 and 65536, Reset keeping the prototypes, and
  // records taking the prototypes' case mode.
  TSetting* AddField(const std::string& name, int32_t kind) {
    auto proto = NewSetting(kind);
    list.Fields.InsertSortedObject(name, proto.get());
    return proto.release();
  }

  // The store tests show that a new field table ignores case, so the fixture switches it to
  // counting case to match the store's default.
  void SetUp() override { list.Fields.IgnoreCase = false; }

  TRecordListSetting list;
};

TEST_F(RecordList, NewRecordsTakeTheFieldDefaultsOfTheirMoment) {
  AddField("N", kKindInt)->SetDefaultInt("", 5);
  list.SetCount(2);
  EXPECT_EQ(list.GetInt(0, "N"), 5);
  EXPECT_EQ(list.GetInt(1, "N"), 5);
  list.SetInt(0, "N", 9);
  list.SetCount(3);
  EXPECT_EQ(list.GetInt(0, "N"), 9);
  EXPECT_EQ(list.GetInt(2, "N"), 5);

  // SetDefaultInt on the list changes only the prototype, so records made earlier keep 5 and the
  // next one made takes 7.
  list.SetDefaultInt("N", 7);
  EXPECT_EQ(list.GetDefaultInt("N"), 7);
  EXPECT_EQ(list.GetInt(1, "N"), 5) << "existing records keep their values";
  list.SetCount(4);
  EXPECT_EQ(list.GetInt(3, "N"), 7);
}

TEST_F(RecordList, MissingRecordsAndFieldsReadEmptyAndIgnoreWrites) {
  AddField("N", kKindInt)->SetDefaultInt("", 5);
  AddField("S", kKindString)->SetDefaultString("", "s");
  list.SetCount(2);
  EXPECT_EQ(list.GetInt(2, "N"), 0) << "a missing record is empty, not the default";
  EXPECT_EQ(list.GetInt(-1, "N"), 0);
  list.SetInt(2, "N", 1);
  EXPECT_EQ(list.GetCount(), 2);
  // X is undeclared, an empty name is never declared, and n differs in case from N under this
  // fixture; each reads empty, and writes to it change neither a record nor a default.
  for (const std::string field : {"X", "", "n"}) {
    EXPECT_EQ(list.GetString(0, field), "") << field;
    EXPECT_EQ(list.GetInt(0, field), 0) << field;
    EXPECT_FALSE(list.GetBool(0, field)) << field;
    EXPECT_EQ(list.GetFloat(0, field), 0.0f) << field;
    list.SetInt(0, field, 3);
    EXPECT_EQ(list.GetDefaultInt(field), 0);
  }
  // Record 0 still holds the default 5, so the lower-case write went nowhere.
  EXPECT_EQ(list.GetInt(0, "N"), 5);
  // A field of another type answers as the base class does.
  EXPECT_EQ(list.GetString(0, "N"), "");
  list.SetString(0, "N", "9");
  EXPECT_EQ(list.GetInt(0, "N"), 5);
  EXPECT_EQ(list.GetString(1, "S"), "s");
}

TEST_F(RecordList, DeleteMovesLaterRecordsDown) {
  AddField("N", kKindInt);
  list.SetCount(3);
  for (int32_t i = 0; i < 3; ++i) list.SetInt(i, "N", i * 10);
  // Deleting index 0 of 0, 10, 20 leaves 10, 20; index 2, now past the end, and index -1 are
  // ignored.
  list.Delete(0);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetInt(0, "N"), 10);
  EXPECT_EQ(list.GetInt(1, "N"), 20);
  list.Delete(2);
  list.Delete(-1);
  EXPECT_EQ(list.GetCount(), 2);
  // Growing to 4 and deleting one record leaves 3.
  list.SetCount(4);
  list.Delete(1);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(RecordList, CountIsClampedAndResetKeepsThePrototypes) {
  AddField("A", kKindString);
  AddField("B", kKindBool)->SetDefaultBool("", true);
  list.SetCount(3);
  // A negative count clamps to 0.
  list.SetCount(-3);
  EXPECT_EQ(list.GetCount(), 0);
  list.SetCount(2);
  list.Reset();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Fields.Count(), 2);
  EXPECT_TRUE(list.GetDefaultBool("B"));
  // 100000 is clamped to 65536 records, and the last record still holds both fields, with B's
  // default true.
  list.SetCount(100000);
  ASSERT_EQ(list.GetCount(), 65536);
  EXPECT_EQ(list.Records.back()->Count(), 2);
  EXPECT_TRUE(list.GetBool(65535, "B"));
}

TEST_F(RecordList, EveryRecordHasItsOwnFieldSettings) {
  TSetting* proto = AddField("S", kKindString);
  proto->SetDefaultString("", "d");
  list.SetCount(2);
  TSetting* f0 = list.GetField(0, "S");
  TSetting* f1 = list.GetField(1, "S");
  ASSERT_TRUE(f0 && f1);
  EXPECT_NE(f0, f1);
  EXPECT_NE(f0, proto);
  EXPECT_EQ(f0->Name, "");
  EXPECT_EQ(f0->GetString(0, ""), "d");
  // Reset clears only this record's copy, which has no default of its own, and leaves record 1
  // untouched.
  f0->Reset();
  EXPECT_EQ(f0->GetString(0, ""), "") << "a record's field has no default of its own";
  EXPECT_EQ(f1->GetString(0, ""), "d");
  // Index 2 is past the count and an empty field name is never declared, so both give nullptr.
  EXPECT_EQ(list.GetField(2, "S"), nullptr);
  EXPECT_EQ(list.GetField(0, ""), nullptr);
}

TEST_F(RecordList, FieldsDeclaredLaterAreMissingFromExistingRecords) {
  AddField("A", kKindInt);
  list.SetCount(1);
  // B, declared after record 0 exists, is absent from that record, so the write is dropped; the
  // next record made has B with its default 3.
  AddField("B", kKindInt)->SetDefaultInt("", 3);
  EXPECT_EQ(list.GetField(0, "B"), nullptr);
  list.SetInt(0, "B", 9);
  EXPECT_EQ(list.GetInt(0, "B"), 0);
  list.SetCount(2);
  EXPECT_EQ(list.GetInt(1, "B"), 3);
}

TEST(RecordListCase, RecordsTakeTheCaseModeOfThePrototypes) {
  for (const bool ignoreCase : {true, false}) {
    TRecordListSetting list;
    list.Fields.IgnoreCase = ignoreCase;
    auto proto = NewSetting(kKindInt);
    list.Fields.InsertSortedObject("Flags", proto.release());
    list.SetDefaultInt("FLAGS", 4);  // reaches the prototype only when case is ignored
    list.SetCount(1);
    // The lower-case write lands only when the field table ignores case; otherwise both reads give
    // 0, because the default 4 never reached the prototype and the write missed too.
    list.SetInt(0, "flags", 6);
    EXPECT_EQ(list.GetInt(0, "Flags"), ignoreCase ? 6 : 0) << ignoreCase;
    EXPECT_EQ(list.GetInt(0, "fLAGS"), ignoreCase ? 6 : 0) << ignoreCase;
  }
}

}  // namespace
