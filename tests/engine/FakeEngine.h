// What the recording fake engine library saw: shared by the fake and the binding test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TFakeCall {
  int Slot = 0;
  int32_t Code = 0;
  intptr_t A = 0, B = 0, C = 0;
  std::string Text1, Text2;
  bool BufferWasZero = false;  // commands 9 and 10: all 4097 bytes were zero on entry
  size_t TextLength = 0;       // command 11: length of the host text (searched up to 8192)
  std::string InstallPath;     // Install: the InstallPath buffer as the engine read it
  bool InstallPathBounded = false;  // Install: the bytes after 4096 of the buffer still hold their sentinel
};

struct TFakeRecord {
  void* AddInstanceOwner = nullptr;
  std::vector<TFakeCall> Calls;
  bool UnusedSlotCalled = false;
};

// Exported by the fake as FakeEngineRecord.
using TFakeRecordProc = TFakeRecord*(*)();
