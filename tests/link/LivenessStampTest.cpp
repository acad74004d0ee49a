// The liveness stamp in the registry, read and written at a test key with a fake clock.
#include "link/LivenessStamp.h"

#include <gtest/gtest.h>

#include "base/Registry.h"
#include "link/DownloadManager.h"
#include "link/LinkMessages.h"
#include "link/LinkWindow.h"

namespace {

class LivenessStamp : public ::testing::Test {
protected:
  void SetUp() override {
    // The key is named after this process and the running test, so parallel test processes and the
    // tests of one run never share a stamp; TearDown removes the whole tree again.
    place_.KeyPath = "Software\\Tarvenic\\Shared\\VeskLinkTests\\" + std::to_string(GetCurrentProcessId()) + "\\" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The clock reads now_ at every call, so a test moves time just by assigning now_ before the
    // next read or write.
    place_.Clock = [this] { return now_; };
  }
  void TearDown() override { RegDeleteKeyTree(HKEY_CURRENT_USER, place_.KeyPath); }

  // RegSetKeyValueA creates the key when it is missing, so a test can build a stamp value by value
  // from nothing.
  void PutDword(const char* name, uint32_t value) {
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, place_.KeyPath.c_str(), name, REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
  }
  void PutText(const char* name, const char* text) {
    // The stored length counts the terminating null, as REG_SZ expects.
    ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, place_.KeyPath.c_str(), name, REG_SZ, text,
                              static_cast<DWORD>(strlen(text) + 1)),
              ERROR_SUCCESS);
  }
  bool Read(DWORD& type, uint32_t& value, const char* name) {
    // The buffer holds four bytes, so only values up to a DWORD's size are read back.
    DWORD size = sizeof value;
    return RegGetValueA(HKEY_CURRENT_USER, place_.KeyPath.c_str(), name, RRF_RT_ANY, &type, &value, &size) ==
           ERROR_SUCCESS;
  }
  // Runs the reader and checks that a False verdict leaves -1 and 0.
  bool Running(int32_t& lastTime, HWND& handle) {
    // Seeding both outputs with 77 makes the checks below prove that a false verdict overwrites
    // them rather than leaving them as they were.
    lastTime = 77;
    handle = reinterpret_cast<HWND>(77);
    bool running = IsManagerRunning(lastTime, handle, place_);
    if (!running) {
      EXPECT_EQ(lastTime, -1);
      EXPECT_EQ(handle, nullptr);
    }
    return running;
  }

  TStampPlace place_;
  uint32_t now_ = 5000000;
};

// Each step changes one value, so every verdict is caused by that change alone: a text Handle
// fails, the DWORD pair passes, and then Last time as text or as a 64-bit value fails again.
TEST_F(LivenessStamp, MissingOrMalformedStampMeansNoManager) {
  int32_t lastTime;
  HWND handle;
  EXPECT_FALSE(Running(lastTime, handle)) << "no key";
  PutDword("Last time", now_);
  EXPECT_FALSE(Running(lastTime, handle)) << "no Handle value";
  PutText("Handle", "1234");
  EXPECT_FALSE(Running(lastTime, handle)) << "Handle is text";
  PutDword("Handle", 0x1234);
  EXPECT_TRUE(Running(lastTime, handle)) << "both values right";
  PutText("Last time", "5000000");
  EXPECT_FALSE(Running(lastTime, handle)) << "Last time is text";
  uint64_t wide = now_;
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, place_.KeyPath.c_str(), "Last time", REG_QWORD, &wide, sizeof wide),
            ERROR_SUCCESS);
  EXPECT_FALSE(Running(lastTime, handle)) << "Last time is 64-bit";
}

TEST_F(LivenessStamp, StoredValuesAgainstTheClock) {
  struct Case {
    uint32_t lastTime;
    uint32_t handle;
    bool running;
  };
  // With now_ at 5000000, 999 ms behind still counts and 1000 behind does not; 500 ms ahead counts
  // too; 0 is 5000000 ms behind and is stale.
  const Case cases[] = {
      {now_, 0, false},                 // no window
      {0xFFFFFFFFu, 0, false},          // cleared
      {now_ - 999, 0x1234, true},
      {now_ - 1000, 0x1234, false},     // stale
      {now_ + 500, 0x1234, true},       // ahead of this reader's clock
      {0, 0x1234, false},
  };
  for (const Case& c : cases) {
    // Both values are rewritten in every case, so nothing carries over from the case before.
    PutDword("Last time", c.lastTime);
    PutDword("Handle", c.handle);
    int32_t lastTime;
    HWND handle;
    EXPECT_EQ(Running(lastTime, handle), c.running) << c.lastTime << " " << c.handle;
    if (c.running) {
      EXPECT_EQ(lastTime, static_cast<int32_t>(c.lastTime));
      EXPECT_EQ(handle, WindowFromValue(c.handle));
    }
  }
}

TEST_F(LivenessStamp, StampWrittenAfter24DaysOfUptimeCounts) {
  // 0x90000000 is above INT32_MAX, so as a signed count it is negative; the stamp must still
  // count, and lastTime comes back as that negative value.
  now_ = 0x90000000u;
  ASSERT_TRUE(WriteLivenessStamp(false, WindowFromValue(0x1234), place_));
  now_ += 250;
  int32_t lastTime;
  HWND handle;
  EXPECT_TRUE(Running(lastTime, handle));
  EXPECT_EQ(lastTime, static_cast<int32_t>(0x90000000u));
  // Across the wrap of the count.
  now_ = 0xFFFFFF80u;
  ASSERT_TRUE(WriteLivenessStamp(false, WindowFromValue(0x1234), place_));
  now_ = 0x00000100u;
  EXPECT_TRUE(Running(lastTime, handle));
}

TEST_F(LivenessStamp, WriteCreatesTheKeyWithTwoDwords) {
  ASSERT_TRUE(WriteLivenessStamp(false, WindowFromValue(0x00ABCDEF), place_));
  DWORD type = 0;
  uint32_t value = 0;
  ASSERT_TRUE(Read(type, value, "Last time"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, now_);
  ASSERT_TRUE(Read(type, value, "Handle"));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(value, 0x00ABCDEFu);
}

TEST_F(LivenessStamp, ClearedStampCountsAtOnce) {
  ASSERT_TRUE(WriteLivenessStamp(false, WindowFromValue(0x1234), place_));
  int32_t lastTime;
  HWND handle;
  EXPECT_TRUE(Running(lastTime, handle));
  // A clean close stores 0xFFFFFFFF and handle 0, and the reader must treat that as not running at
  // once, with the clock unchanged.
  ASSERT_TRUE(WriteLivenessStamp(true, WindowFromValue(0x1234), place_));
  EXPECT_FALSE(Running(lastTime, handle)) << "no 1000 ms wait after a clean close";
  DWORD type = 0;
  uint32_t value = 0;
  ASSERT_TRUE(Read(type, value, "Last time"));
  EXPECT_EQ(value, 0xFFFFFFFFu);
  ASSERT_TRUE(Read(type, value, "Handle"));
  EXPECT_EQ(value, 0u);
}

TEST_F(LivenessStamp, TickEqualToTheClosedMarkerIsStoredOneLower) {
  // The tick 0xFFFFFFFF equals the closed marker, so the writer is expected to store 0xFFFFFFFE,
  // one millisecond earlier, which still reads as fresh.
  now_ = 0xFFFFFFFFu;
  ASSERT_TRUE(WriteLivenessStamp(false, WindowFromValue(0x1234), place_));
  int32_t lastTime;
  HWND handle;
  EXPECT_TRUE(Running(lastTime, handle));
  EXPECT_EQ(lastTime, static_cast<int32_t>(0xFFFFFFFEu));
}

TEST_F(LivenessStamp, LinkObjectWritesItsManagerWindow) {
  LinkStartUp();
  // A hidden message-only STATIC window stands in for the manager's window, whose handle the stamp
  // must carry.
  HWND wnd = CreateWindowExA(0, "STATIC", "manager", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  {
    // Constructing the link writes the stamp; the inner scope destroys the link before its window
    // is destroyed below.
    TDownloadManager link(wnd, place_);
    int32_t lastTime;
    HWND handle;
    EXPECT_TRUE(Running(lastTime, handle)) << "written as soon as the link exists";
    EXPECT_EQ(handle, wnd);
    EXPECT_EQ(lastTime, static_cast<int32_t>(now_));
    // 5000 ms later the stamp is stale until WriteStamp(false) refreshes it with the new time;
    // WriteStamp(true) then clears it.
    now_ += 5000;
    EXPECT_FALSE(Running(lastTime, handle));
    ASSERT_TRUE(link.WriteStamp(false));
    EXPECT_TRUE(Running(lastTime, handle));
    EXPECT_EQ(lastTime, static_cast<int32_t>(now_));
    ASSERT_TRUE(link.WriteStamp(true));
    EXPECT_FALSE(Running(lastTime, handle));
  }
  DestroyWindow(wnd);
}

TEST_F(LivenessStamp, KeyThatCannotBeCreatedIsReported) {
  // The system refuses a lasting key below a volatile one.
  TRegKey parent;
  ASSERT_EQ(parent.CreateKeyEx(HKEY_CURRENT_USER, place_.KeyPath, KEY_ALL_ACCESS, REG_OPTION_VOLATILE), ERROR_SUCCESS);
  parent.Close();
  TStampPlace below = place_;
  below.KeyPath += "\\stamp";
  // Both the refresh and the clearing path must report the failure as false.
  EXPECT_FALSE(WriteLivenessStamp(false, WindowFromValue(0x1234), below));
  EXPECT_FALSE(WriteLivenessStamp(true, nullptr, below));
}

}  // namespace
