// The fixture of the end-to-end tests and the small file and registry helpers they share.
#include "EndToEndFixture.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "FileTree.h"
#include "link/LivenessStamp.h"

// Below HKEY_CURRENT_USER; the tests write a stored queue under its "Downloads" subkey and
// settings as values of their own, and ResetRegistry deletes the whole tree.
const char kProgramKey[] = "Software\\Tarvenic\\Vesk Download Manager";
// These paths are built once, during static initialisation, from values fixed at build time, so
// every test sees the same executables and artifacts folder.
const std::string kClientExe = WindowsPath(VESK_CLIENT_EXE);
const std::string kLinkTestClient = WindowsPath(VESK_LINK_TEST_CLIENT);
const std::string kArtifacts = WindowsPath(VESK_INTEGRATION_ARTIFACTS);

namespace {

const std::string kManagerExe = WindowsPath(VESK_MANAGER_EXE);
const std::string kEngineDll = WindowsPath(VESK_ENGINE_DLL);
const std::string kWorkRoot = WindowsPath(VESK_INTEGRATION_WORK);
// Deleted with the program key and the stamp key, so no engine state carries over from one test to
// the next.
const char kEngineKey[] = "Software\\Tarvenic\\Vesk Download Engine";

// Returns 0 when VESK_SERVICE_STATE is unset, when its file is missing or empty (ReadFile then
// gives ""), or when the file has no port entry; SetUp turns 0 into a fatal failure.
int ServicePort() {
  const char* state = std::getenv("VESK_SERVICE_STATE");
  if (!state) return 0;
  std::string json = ReadFile(WindowsPath(state));
  size_t at = json.find("\"port\": ");
  // The offset of 8 skips the quoted key, its colon and one space, and atoi stops at the first
  // non-digit: for {"port": 8123, ...} it returns 8123.
  return at == std::string::npos ? 0 : std::atoi(json.c_str() + at + 8);
}

}  // namespace

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    // The pattern repeats every 65521 bytes, so byte 65522 equals byte 1. For i = 300: 300 * 7 =
    // 2100, 300 >> 8 = 1, 2100 ^ 1 = 2101, and 2101 & 0xFF = 53.
    uint32_t j = static_cast<uint32_t>(i % 65521);
    bytes[i] = static_cast<char>(((j * 7) ^ (j >> 8)) & 0xFF);
  }
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Binary mode keeps every byte as it is, "\r\n" included. A file that cannot be opened reads as
  // an empty string, which no nonzero Pattern equals.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void DumpKey(HKEY root, const std::string& path, std::map<std::string, std::string>& out) {
  HKEY key = nullptr;
  // A missing key leaves out unchanged, so a dump of an absent tree is an empty map.
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  std::vector<BYTE> data(65536);
  for (DWORD i = 0;; ++i) {
    char name[16384];
    DWORD nameSize = sizeof name, type = 0, dataSize = static_cast<DWORD>(data.size());
    if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS) break;
    // Each value becomes "path|name" -> "type:raw bytes". A REG_DWORD of 2 becomes "4:" followed
    // by its four little-endian bytes, so two dumps compare exactly, type included.
    out[path + "|" + name] = std::to_string(type) + ":" + std::string(data.begin(), data.begin() + dataSize);
  }
  // Subkey names are collected first and the key is closed before recursing, so each level holds
  // at most one open handle during the descent.
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    subkeys.push_back(name);
  }
  RegCloseKey(key);
  for (const std::string& subkey : subkeys) {
    // The trailing "|" gives the key its own entry, which makes an empty subkey show up in the
    // dump and in a comparison of two dumps.
    out[path + "\\" + subkey + "|"] = "key";
    DumpKey(root, path + "\\" + subkey, out);
  }
}

void SetValue(const std::string& key, const char* name, const std::string& text) {
  // The size counts the terminating NUL, which REG_SZ data carries. A failed ASSERT returns only
  // from this helper, and the test goes on.
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name, REG_SZ, text.c_str(),
                            static_cast<DWORD>(text.size() + 1)),
            ERROR_SUCCESS);
}

void SetValue(const std::string& key, const char* name, DWORD number) {
  ASSERT_EQ(RegSetKeyValueA(HKEY_CURRENT_USER, key.c_str(), name, REG_DWORD, &number, sizeof number), ERROR_SUCCESS);
}

int32_t StampValue(const char* name) {
  DWORD value = 0, size = sizeof value;
  // RRF_RT_REG_DWORD rejects a value of any other type. A missing key or value, or a wrong type,
  // gives 12345, which no check expects.
  if (RegGetValueA(HKEY_CURRENT_USER, kStampKeyPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return 12345;
  // The cast makes a stored 0xFFFFFFFF read as -1, the time value of the closed stamp.
  return static_cast<int32_t>(value);
}

bool WaitUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  DWORD start = GetTickCount();
  // done() is evaluated at least once, even when timeoutMs is 0.
  while (!done()) {
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps past zero
    // between start and now.
    if (GetTickCount() - start >= timeoutMs) return false;
    Sleep(50);
  }
  return true;
}

void EndToEnd::SetUp() {
  // The port is read before anything else changes, so a missing service fails the test before the
  // registry or any folder is touched.
  port_ = ServicePort();
  ASSERT_GT(port_, 0) << "loopback service not running (VESK_SERVICE_STATE)";
  ResetRegistry();
  // Each test's folder is named after the test, so a folder kept by a failed test does not clash
  // with the folders of other tests.
  work_ = kWorkRoot + "\\" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  RemoveTree(work_ + "\\");
  // The failure of this call is ignored because the root folder may already exist. The per-test
  // folder below it must be made afresh, or the test stops.
  CreateDirectoryA(kWorkRoot.c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA(work_.c_str(), nullptr)) << work_;
}

void EndToEnd::TearDown() {
  // The manager is ended before the children are dropped and before the registry is reset, so
  // nothing it writes while closing outlives the reset.
  EndManager();
  processes_.clear();
  ResetRegistry();
  // A failed test leaves its folder for a look at what the manager wrote.
  if (!HasFailure()) RemoveTree(work_ + "\\");
}

void EndToEnd::ResetRegistry() {
  // Each tree is deleted whether or not it exists; the results are not checked.
  RegDeleteTreeA(HKEY_CURRENT_USER, kProgramKey);
  RegDeleteTreeA(HKEY_CURRENT_USER, kEngineKey);
  RegDeleteTreeA(HKEY_CURRENT_USER, kStampKeyPath);
}

void EndToEnd::EndManager() {
  TManagerWindow manager;
  if (!FindManager(manager)) return;
  // A result of 0 or more means the manager closed within 5 seconds. Only a failed close leads to
  // the forced end below.
  if (CloseManager(manager, 5000) >= 0) return;
  UniqueKernelHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, manager.ProcessId));
  if (process) {
    // Exit code 99 marks the forced end. The wait of up to 5 seconds lets the process go before
    // the registry is reset.
    TerminateProcess(process.Get(), 99);
    WaitForSingleObject(process.Get(), 5000);
  }
}

std::string EndToEnd::MakeProgramFolder(bool withEngine) {
  std::string folder = work_ + "\\Program";
  CreateDirectoryA(folder.c_str(), nullptr);
  std::string exe = folder + "\\VeskDownloadManager.exe";
  // FALSE allows an existing copy to be overwritten. EXPECT keeps the test going, so a failed copy
  // shows up later as a manager that does not start.
  EXPECT_TRUE(CopyFileA(kManagerExe.c_str(), exe.c_str(), FALSE)) << GetLastError();
  if (withEngine) {
    // With withEngine false the folder has no engine library, which is how the failed-load test
    // gets its error.
    EXPECT_TRUE(CopyFileA(kEngineDll.c_str(), (folder + "\\VeskDownload.dll").c_str(), FALSE)) << GetLastError();
  }
  return exe;
}

TChild& EndToEnd::Start(const std::string& exe, const std::string& args) {
  // The children are owned by the deque and started in the fixture's job. Each one lives on its
  // own heap allocation, so references returned earlier stay valid as more are added.
  processes_.push_back(std::make_unique<TChild>(job_, exe, args));
  return *processes_.back();
}

TChild& EndToEnd::Request(const std::string& url, const std::string& dest, const std::string& info,
                          const std::string& more) {
  return Start(kClientExe, "--url \"" + url + "\" --dest \"" + dest + "\" --info \"" + info + "\" --timeout " +
                               std::to_string(kWaitMs) + " " + more);
}

TChild& EndToEnd::Listener(const std::string& exe) {
  // The listener's own timeout of 60 seconds is longer than kWaitMs, so it can outlast every wait
  // in a test.
  TChild& listener = Start(kClientExe, "--listen --manager \"" + exe + "\" --timeout 60000");
  listener.Expect("connected");
  return listener;
}

TManagerWindow EndToEnd::Manager() {
  TManagerWindow manager;
  // The manager counts only once its main window is visible. On a timeout the test records a
  // failure and gets back whatever FindManager last filled in.
  EXPECT_TRUE(WaitUntil([&] { return FindManager(manager) && IsWindowVisible(manager.Main); })) << "no manager window";
  return manager;
}

TWindowState EndToEnd::WaitForWindow(const TManagerWindow& manager, bool withRows,
                                     const std::function<bool(const TWindowState&)>& done) {
  TWindowState state;
  std::string error;
  // ReadWindowState must succeed before done() sees the state; a failed read leaves its reason in
  // error for the message below.
  bool seen = WaitUntil([&] { return ReadWindowState(manager, withRows, state, error) && done(state); });
  EXPECT_TRUE(seen) << "window: name \"" << state.Name << "\", progress \"" << state.Progress << "\", title \""
                    << state.Title << "\", rows " << state.RowCount << " " << error;
  return state;
}

HWND EndToEnd::WaitForDialog(DWORD processId, const std::string& text) {
  HWND dialog = nullptr;
  // The lambda keeps the last handle it found, which is nullptr after a timeout.
  EXPECT_TRUE(WaitUntil([&] { return (dialog = FindDialog(processId, text)) != nullptr; }))
      << "no dialog \"" << text << "\"";
  return dialog;
}
