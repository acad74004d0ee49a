// TDownloadEngine: the engine object's layout, method table, commands and events, shared by the
// program's binding and the engine library VeskDownload.dll.
//
// The layout is fixed by the 32-bit program: on i686 the fields sit at 8 (ProxyHost), 12
// (ProxyPort), 16 (Owner), 24 (Callback) and 32 (InstallPath); on x86_64 the same order with
// natural sizes. Methods are stdcall with the object first. Arguments that carry a pointer on
// some calls (command argument C, the callback's Owner) are pointer-sized, which is 32 bits on
// i686.
//
// Units of the transfer events: a transfer whose size is known and below 2 GiB reports event 4
// and event 2 in bytes; a larger one reports both in KiB (rounded up for the total, down for the
// position), so every value fits a signed 32-bit number. A transfer of unknown size reports a
// total of 0 and its position in bytes, held at 2^31-1 beyond that. The install events 8 and 6
// follow the same rule for the bytes unpacked.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define VESK_STDCALL __stdcall
#else
#define VESK_STDCALL
#endif

struct TDownloadEngine;

// Callback: first argument the transfer (or install) id the event belongs to, then the Owner
// field, the event code and its value.
using TEngineCallback = void(VESK_STDCALL*)(int32_t transferId, void* owner, int32_t event, int32_t value);

struct TDownloadEngineMethods {
  void(VESK_STDCALL* Release)(TDownloadEngine* self);                                          // 0
  void(VESK_STDCALL* Command)(TDownloadEngine* self, int32_t code, intptr_t a, intptr_t b, intptr_t c);  // 1
  void* Reserved2;                                                                             // 2
  int32_t(VESK_STDCALL* Start)(TDownloadEngine* self, const char* url, const char* destination);  // 3
  void* Reserved4;                                                                             // 4
  int32_t(VESK_STDCALL* Install)(TDownloadEngine* self, const char* target, const char* file);   // 5
};

struct TDownloadEngine {
  const TDownloadEngineMethods* Methods;
  void* Reserved0;
  char* ProxyHost;        // NUL-terminated, engine-owned
  int32_t ProxyPort;
  void* Owner;            // written by the program, handed back to the callback
  void* Reserved1;
  TEngineCallback Callback;
  void* Reserved2;
  char* InstallPath;      // engine-owned buffer of kEngineInstallPathSize bytes
};

// addinstance: stdcall, one 32-bit argument (the owner), returns a new engine object.
using TAddInstanceProc = TDownloadEngine*(VESK_STDCALL*)(void* owner);

inline constexpr char kEngineLibraryName[] = "VeskDownload.dll";
inline constexpr char kAddInstanceName[] = "addinstance";

// Buffers exchanged with the engine.
inline constexpr size_t kEngineTextMax = 4096;              // characters of account and proxy texts
inline constexpr size_t kEngineTextBufferSize = kEngineTextMax + 1;
inline constexpr size_t kEngineInstallPathSize = 4096;      // the program writes at most 4095 + NUL

// Command codes.
inline constexpr int32_t kEngineStop = 1;            // A 0, B transfer or install id, C 0
inline constexpr int32_t kEngineGetUserName = 9;     // C: zero-filled buffer of kEngineTextBufferSize
inline constexpr int32_t kEngineGetPassword = 10;    // likewise
inline constexpr int32_t kEngineSetProxy = 11;       // B port, C NUL-terminated host text
inline constexpr int32_t kEngineSetUserName = 12;    // C NUL-terminated text (this engine's own addition)
inline constexpr int32_t kEngineSetPassword = 13;    // likewise
// C: zero-filled buffer of kEngineTextBufferSize that receives why the engine object's latest
// install was refused or ended with 0 (this engine's own addition; empty when it did not fail).
inline constexpr int32_t kEngineGetInstallError = 14;

// Events.
inline constexpr int32_t kEventTransferReset = 1;
inline constexpr int32_t kEventTransferProgress = 2;
inline constexpr int32_t kEventTransferEnd = 3;      // 1 completed, 0 failed or stopped
inline constexpr int32_t kEventTransferTotal = 4;    // 0 when the size is unknown
inline constexpr int32_t kEventInstallReset = 5;
inline constexpr int32_t kEventInstallProgress = 6;
inline constexpr int32_t kEventInstallEnd = 7;       // 0 error, 1 finished, 2 cancelled
inline constexpr int32_t kEventInstallTotal = 8;

// Install results: an id (above 0) when accepted; below -1 when refused at once.
inline constexpr int32_t kInstallNoFile = -2;        // package missing, unreadable or not a ZIP archive
inline constexpr int32_t kInstallUnsafeEntry = -3;   // an entry name would write outside the target or onto a device
inline constexpr int32_t kInstallBadTarget = -4;     // no absolute target folder
inline constexpr int32_t kInstallBusy = -5;          // the engine is being released

static_assert(offsetof(TDownloadEngineMethods, Release) == 0 * sizeof(void*));
static_assert(offsetof(TDownloadEngineMethods, Command) == 1 * sizeof(void*));
static_assert(offsetof(TDownloadEngineMethods, Start) == 3 * sizeof(void*));
static_assert(offsetof(TDownloadEngineMethods, Install) == 5 * sizeof(void*));

#if INTPTR_MAX == INT32_MAX
static_assert(offsetof(TDownloadEngine, ProxyHost) == 8);
static_assert(offsetof(TDownloadEngine, ProxyPort) == 12);
static_assert(offsetof(TDownloadEngine, Owner) == 16);
static_assert(offsetof(TDownloadEngine, Callback) == 24);
static_assert(offsetof(TDownloadEngine, InstallPath) == 32);
static_assert(sizeof(intptr_t) == 4, "command arguments are 32-bit on i686");
#else
static_assert(offsetof(TDownloadEngine, ProxyHost) == 16);
static_assert(offsetof(TDownloadEngine, ProxyPort) == 24);
static_assert(offsetof(TDownloadEngine, Owner) == 32);
static_assert(offsetof(TDownloadEngine, Callback) == 48);
static_assert(offsetof(TDownloadEngine, InstallPath) == 64);
#endif
