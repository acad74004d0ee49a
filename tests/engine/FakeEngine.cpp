// A recording stand-in for VeskDownload.dll: lays out its object by the raw byte offsets
// (pointer-size multiples: 8, 12, 16, 24, 32 on i686) and records every call.
#include <windows.h>

#include <cstring>

#include "FakeEngine.h"

namespace {

constexpr size_t kPtr = sizeof(void*);
// Slots are counted in pointers, so on x64 the same fields sit at 16, 24, 32, 48 and 64.
constexpr size_t kProxyHostAt = 2 * kPtr, kProxyPortAt = 3 * kPtr, kOwnerAt = 4 * kPtr, kCallbackAt = 6 * kPtr,
                 kInstallPathAt = 8 * kPtr;
// The 4096 bytes a caller may write, plus 64 sentinel bytes that Install checks.
constexpr size_t kInstallPathBuffer = 4096 + 64;

TFakeRecord Record;
// Slot 0 holds Methods, the table the caller calls through, and the other slots hold the fields at
// the offsets above.
unsigned char Object[16 * sizeof(void*)];
char ProxyHost[8192];
char InstallPath[kInstallPathBuffer];

template <typename T>
T Field(size_t offset) {
  T value;
  std::memcpy(&value, Object + offset, sizeof value);
  return value;
}
template <typename T>
void SetField(size_t offset, T value) {
  std::memcpy(Object + offset, &value, sizeof value);
}

using Callback = void(__stdcall*)(int32_t, void*, int32_t, int32_t);

TFakeCall MakeCall(int slot) {
  TFakeCall call;
  call.Slot = slot;
  return call;
}

void __stdcall Release(void*) { Record.Calls.push_back(MakeCall(0)); }

void __stdcall Command(void*, int32_t code, intptr_t a, intptr_t b, intptr_t c) {
  TFakeCall call = MakeCall(1);
  call.Code = code;
  call.A = a;
  call.B = b;
  call.C = c;
  char* text = reinterpret_cast<char*>(c);
  // Commands 9 and 10 record whether the caller handed over a zeroed 4097-byte buffer. Code 9
  // writes a terminated name, while code 10 fills every byte.
  if (code == 9 || code == 10) {
    call.BufferWasZero = true;
    for (size_t i = 0; i < 4097; ++i)
      if (text[i] != 0) call.BufferWasZero = false;
    if (code == 9) {
      std::strcpy(text, "fake-user");
    } else {
      std::memset(text, 'p', 4097);  // no terminator: the caller must stop at its buffer's end
    }
  } else if (code == 11) {
    call.TextLength = strnlen(text, 8192);
    call.Text1.assign(text, call.TextLength);
    std::memcpy(ProxyHost, text, call.TextLength);
    ProxyHost[call.TextLength] = 0;
    // The port is stored at its raw offset, so the caller sees it change through the object.
    SetField<int32_t>(kProxyPortAt, static_cast<int32_t>(b));
  } else if (code == 99) {
    // Calls back with the callback and owner found at their raw offsets: P 7, event A, value B.
    Field<Callback>(kCallbackAt)(7, Field<void*>(kOwnerAt), static_cast<int32_t>(a), static_cast<int32_t>(b));
  }
  // The call is recorded after any callback from command 99 has run, so calls made inside that
  // callback come first in Calls.
  Record.Calls.push_back(call);
}

int32_t __stdcall Start(void*, const char* url, const char* destination) {
  TFakeCall call = MakeCall(3);
  call.Text1 = url;
  call.Text2 = destination;
  Record.Calls.push_back(call);
  // 42 is a fixed transfer id returned for every Start.
  return 42;
}

int32_t __stdcall Install(void*, const char* target, const char* file) {
  TFakeCall call = MakeCall(5);
  call.Text1 = target;
  call.Text2 = file;
  call.InstallPath.assign(InstallPath, strnlen(InstallPath, sizeof InstallPath));
  call.InstallPathBounded = true;
  // The bytes from 4096 on still hold the '#' that addinstance set only if the caller wrote at
  // most 4096 bytes.
  for (size_t i = 4096; i < sizeof InstallPath; ++i)
    if (InstallPath[i] != '#') call.InstallPathBounded = false;
  Record.Calls.push_back(call);
  // A file named "refuse" gets -2. Every other install gets 0.
  return std::strcmp(file, "refuse") == 0 ? -2 : 0;
}

void __stdcall Unused(void*) { Record.UnusedSlotCalled = true; }

// Positions in this table match the slot numbers MakeCall records, and slots 2 and 4 both set
// UnusedSlotCalled.
void* Methods[6] = {reinterpret_cast<void*>(&Release), reinterpret_cast<void*>(&Command),
                    reinterpret_cast<void*>(&Unused),  reinterpret_cast<void*>(&Start),
                    reinterpret_cast<void*>(&Unused),  reinterpret_cast<void*>(&Install)};

}  // namespace

extern "C" __declspec(dllexport) TFakeRecord* FakeEngineRecord() { return &Record; }

extern "C" void* __stdcall addinstance(void* owner) {
  // Each addinstance clears the record and every buffer, so a new instance starts from nothing.
  Record = {};
  Record.AddInstanceOwner = owner;
  std::memset(Object, 0, sizeof Object);
  std::memset(InstallPath, '#', sizeof InstallPath);
  // The path starts empty, with sentinels after its terminator.
  InstallPath[0] = 0;
  std::strcpy(ProxyHost, "proxy.example");
  SetField<void*>(0, Methods);
  SetField<char*>(kProxyHostAt, ProxyHost);
  SetField<int32_t>(kProxyPortAt, 8080);
  SetField<char*>(kInstallPathAt, InstallPath);
  return Object;
}
