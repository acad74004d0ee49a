// Raw store access for tests and the memory and registry test backends.
#include "StoreTestUtil.h"

#include <algorithm>
#include <cstring>

#include "MemoryStore.h"

#ifdef _WIN32
#include "base/Registry.h"
#include "settings/RegistryStore.h"
#endif

namespace {

// A test store can always be read: a key that cannot be opened is a fault of the test.
std::unique_ptr<TSettingsKey> OpenForTest(TSettingsStore& store, TRegRoot root, const std::string& path) {
  // Starts at Missing. Only Failed throws; a missing key comes back as a null pointer, which the
  // callers below treat as absent.
  TReadResult opened = TReadResult::Missing;
  std::unique_ptr<TSettingsKey> key = store.OpenKey(root, path, opened);
  if (opened == TReadResult::Failed) throw ESettingsError("The test cannot open \"" + path + "\"");
  return key;
}

}  // namespace

void PutRaw(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name, uint32_t type,
            const std::vector<uint8_t>& data) {
  // CreateKey is used so that writing a raw value also creates the whole path when it does not
  // exist yet.
  store.CreateKey(root, path)->WriteValue(name, type, data.data(), data.size());
}

void PutDword(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name, uint32_t v) {
  // DwordBytes gives the four bytes low first, the order a DWORD value is stored in.
  PutRaw(store, root, path, name, kRegDword, DwordBytes(v));
}

void PutText(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name,
             const std::string& text) {
  std::vector<uint8_t> data = Bytes(text);
  // A terminating zero byte is added, so the stored text has its terminator inside the data.
  data.push_back(0);
  PutRaw(store, root, path, name, kRegSz, data);
}

TRawValue GetRaw(TSettingsStore& store, TRegRoot root, const std::string& path, const std::string& name) {
  TRawValue raw;
  // Found is set only on a Found result. For a missing key or value, Type stays 0 and Data stays
  // empty.
  if (auto key = OpenForTest(store, root, path)) raw.Found = key->ReadValue(name, raw.Type, raw.Data) == TReadResult::Found;
  return raw;
}

bool KeyExists(TSettingsStore& store, TRegRoot root, const std::string& path) {
  return OpenForTest(store, root, path) != nullptr;
}

std::vector<std::string> SubKeysOf(TSettingsStore& store, TRegRoot root, const std::string& path) {
  std::vector<std::string> names;
  if (auto key = OpenForTest(store, root, path)) names = key->SubKeyNames();
  // Sorted so that results do not depend on the store's enumeration order.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ValuesOf(TSettingsStore& store, TRegRoot root, const std::string& path) {
  std::vector<std::string> names;
  if (auto key = OpenForTest(store, root, path)) names = key->ValueNames();
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the characters one for one, without a terminator.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<uint8_t> DwordBytes(uint32_t v) {
  // Low byte first: 0x12345678 gives 78 56 34 12.
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> DoubleBytes(double v) {
  uint64_t bits = 0;
  // memcpy takes the double's bits without conversion; the loop then writes them low byte first on
  // any host.
  std::memcpy(&bits, &v, sizeof bits);
  std::vector<uint8_t> out;
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  return out;
}

namespace {

// Each instance owns its own TMemoryStore, so the fixed key name is never shared between tests.
class TMemoryBackend final : public TBackend {
public:
  TMemoryBackend() { Key = "Software\\Tarvenic\\Test"; }
  TSettingsStore& Store() override { return store_; }

private:
  TMemoryStore store_;
};

#ifdef _WIN32
class TRegistryBackend final : public TBackend {
public:
  TRegistryBackend() {
    // One counter for the whole process, so each backend in a run gets a new key.
    static int serial = 0;
    // The process id keeps parallel test processes apart. Any tree left under the name is deleted
    // first, and the destructor deletes it again.
    Key = "Software\\VeskSettingsTest-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    RegDeleteKeyTree(HKEY_CURRENT_USER, Key);
  }
  ~TRegistryBackend() override { RegDeleteKeyTree(HKEY_CURRENT_USER, Key); }
  TSettingsStore& Store() override { return store_; }

private:
  TRegistryStore store_;
};
#endif

}  // namespace

std::vector<std::string> BackendNames() {
#ifdef _WIN32
  // The registry backend is offered only where it is compiled in.
  return {"Memory", "Registry"};
#else
  return {"Memory"};
#endif
}

std::unique_ptr<TBackend> MakeBackend(const std::string& name) {
#ifdef _WIN32
  if (name == "Registry") return std::make_unique<TRegistryBackend>();
#endif
  (void)name;
  return std::make_unique<TMemoryBackend>();
}
