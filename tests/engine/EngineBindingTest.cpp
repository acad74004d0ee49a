// Tests of the engine binding against a recording fake library and a library without the export.
#include "engine/EngineLibrary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeEngine.h"
#include "TestSupport.h"

namespace {

struct TCallbackArgs {
  int32_t p, event, value;
  void* owner;
};
std::vector<TCallbackArgs> Callbacks;

void VESK_STDCALL RecordCallback(int32_t p, void* owner, int32_t event, int32_t value) {
  Callbacks.push_back({p, event, value, owner});
}

class EngineBinding : public testing::Test {
protected:
  void TearDown() override { UnloadEngine(); }
};

TEST_F(EngineBinding, MissingLibraryOrExportLoadsNothing) {
  UnloadEngine();  // without a library: nothing to do
  EXPECT_FALSE(EngineLibrary.Valid());
  EXPECT_FALSE(LoadEngine(HostPath(VESK_NOEXPORT_DLL) + ".missing"));
  EXPECT_FALSE(EngineLibrary.Valid());
  EXPECT_EQ(AddInstanceProc, nullptr);

  EXPECT_FALSE(LoadEngine(HostPath(VESK_NOEXPORT_DLL)));
  EXPECT_FALSE(EngineLibrary.Valid());
  EXPECT_EQ(AddInstanceProc, nullptr);
  EXPECT_EQ(GetModuleHandleA("NoExportEngine.dll"), nullptr);
  EXPECT_EQ(CreateEngine(nullptr), nullptr);
}

TEST_F(EngineBinding, CallsGoThroughTheRightSlotsAndOffsets) {
  ASSERT_TRUE(LoadEngine(HostPath(VESK_FAKE_DLL)));
  ASSERT_NE(AddInstanceProc, nullptr);
  auto record = reinterpret_cast<TFakeRecordProc>(
      reinterpret_cast<void*>(GetProcAddress(EngineLibrary.Get(), "FakeEngineRecord")))();
  int owner = 0;
  TDownloadEngine* engine = CreateEngine(&owner);
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(record->AddInstanceOwner, &owner);
  EXPECT_EQ(EngineProxyHost(engine), "proxy.example");
  EXPECT_EQ(engine->ProxyPort, 8080);

  engine->Owner = &owner;
  engine->Callback = &RecordCallback;
  Callbacks.clear();
  EngineCommand(engine, 99, 4, -17, 0);
  ASSERT_EQ(Callbacks.size(), 1u);
  EXPECT_EQ(Callbacks[0].p, 7);
  EXPECT_EQ(Callbacks[0].owner, &owner);
  EXPECT_EQ(Callbacks[0].event, 4);
  EXPECT_EQ(Callbacks[0].value, -17);

  EXPECT_EQ(EngineGetUserName(engine), "fake-user");
  EXPECT_EQ(EngineGetPassword(engine), std::string(4097, 'p'));  // no zero: all 4097 bytes

  EngineSetProxy(engine, "  host ", 3128);
  EXPECT_EQ(EngineProxyHost(engine), "  host ");
  EXPECT_EQ(engine->ProxyPort, 3128);
  EngineSetProxy(engine, std::string(5000, 'h'), 1);
  EXPECT_EQ(EngineProxyHost(engine), std::string(4096, 'h'));

  EXPECT_EQ(EngineStart(engine, "http://x/a", "C:\\d.bin"), 42);
  EngineStop(engine, 42);
  EngineSetInstallPath(engine, std::string(5000, 'i'));
  EXPECT_EQ(EngineInstall(engine, "target", "C:\\pkg.zip"), 0);
  EngineSetInstallPath(engine, "C:\\Host\\");
  EXPECT_EQ(EngineInstall(engine, "t", "refuse"), -2);
  EngineRelease(engine);

  const std::vector<TFakeCall>& calls = record->Calls;
  ASSERT_EQ(calls.size(), 10u);
  EXPECT_EQ(calls[0].Slot, 1);
  EXPECT_EQ(calls[0].Code, 99);
  for (int i : {1, 2}) {
    EXPECT_EQ(calls[i].Slot, 1);
    EXPECT_EQ(calls[i].Code, i == 1 ? 9 : 10);
    EXPECT_EQ(calls[i].A, 0);
    EXPECT_EQ(calls[i].B, 0);
    EXPECT_TRUE(calls[i].BufferWasZero);
  }
  EXPECT_EQ(calls[3].Code, 11);
  EXPECT_EQ(calls[3].B, 3128);
  EXPECT_EQ(calls[3].Text1, "  host ");  // untrimmed
  EXPECT_EQ(calls[4].TextLength, 4096u);
  EXPECT_EQ(calls[5].Slot, 3);
  EXPECT_EQ(calls[5].Text1, "http://x/a");
  EXPECT_EQ(calls[5].Text2, "C:\\d.bin");
  EXPECT_EQ(calls[6].Slot, 1);
  EXPECT_EQ(calls[6].Code, 1);
  EXPECT_EQ(calls[6].A, 0);
  EXPECT_EQ(calls[6].B, 42);
  EXPECT_EQ(calls[6].C, 0);
  EXPECT_EQ(calls[7].Slot, 5);
  EXPECT_EQ(calls[7].Text1, "target");
  EXPECT_EQ(calls[7].InstallPath, std::string(4095, 'i'));
  EXPECT_TRUE(calls[7].InstallPathBounded);
  EXPECT_EQ(calls[8].InstallPath, "C:\\Host\\");
  EXPECT_EQ(calls[9].Slot, 0);
  EXPECT_FALSE(record->UnusedSlotCalled);
}

TEST_F(EngineBinding, UnloadFreesTheLibrary) {
  ASSERT_TRUE(LoadEngine(HostPath(VESK_FAKE_DLL)));
  EXPECT_NE(GetModuleHandleA("FakeVeskDownload.dll"), nullptr);
  UnloadEngine();
  EXPECT_FALSE(EngineLibrary.Valid());
  EXPECT_EQ(AddInstanceProc, nullptr);
  EXPECT_EQ(GetModuleHandleA("FakeVeskDownload.dll"), nullptr);
}

}  // namespace
