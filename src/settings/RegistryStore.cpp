// TRegistryStore: TSettingsKey over an open registry key of the base layer.
#include "settings/RegistryStore.h"

#include <cstdint>
#include <limits>

#include "base/Registry.h"

// ToHkey rebuilds an HKEY from a TRegRoot through uintptr_t, so the root type must be as wide as a
// handle or the round trip would cut off bits.
static_assert(sizeof(TRegRoot) == sizeof(HKEY), "a registry root must keep every bit of its HKEY");

namespace {

HKEY ToHkey(TRegRoot root) { return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(root)); }

// Only a key or value that is not there is Missing; anything else the system refuses is Failed.
TReadResult OpenResult(LONG rc) {
  // Missing and Failed differ in Load: per the settings layout, a value that cannot be read keeps
  // its stored data from being overwritten by Save, while a missing one simply loads the default.
  if (rc == ERROR_SUCCESS) return TReadResult::Found;
  return rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND ? TReadResult::Missing : TReadResult::Failed;
}

// Always throws: the message joins the caller's text with the system's wording for the failed call
// and its error code.
[[noreturn]] void Fail(const std::string& what, const char* call, LONG rc) {
  throw ESettingsError(what + " (" + CallFailedMessage(call, static_cast<uint32_t>(rc)) + ")");
}

// Owns one open key and its full text path (root name, then subkeys joined by backslashes); the
// path is used only to build error messages and the paths of subkeys.
class TRegistrySettingsKey final : public TSettingsKey {
public:
  TRegistrySettingsKey(TRegKey key, std::string fullPath) : key_(std::move(key)), path_(std::move(fullPath)) {}

  TReadResult ReadValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data) override {
    // Starts as REG_NONE so a query that does not set the type reports no type.
    DWORD t = REG_NONE;
    const LONG rc = key_.QueryValueEx(name, t, data);
    type = t;
    return OpenResult(rc);
  }

  void WriteValue(const std::string& name, uint32_t type, const void* data, std::size_t size) override {
    // A size is passed to the system as a 32-bit DWORD, so anything larger is refused up front
    // with ERROR_INVALID_PARAMETER rather than being cut short.
    if (size > std::numeric_limits<DWORD>::max()) Fail(ValueText(name), "RegSetValueExA", ERROR_INVALID_PARAMETER);
    const LONG rc = key_.SetValueEx(name, type, data, static_cast<DWORD>(size));
    if (rc != ERROR_SUCCESS) Fail(ValueText(name), "RegSetValueExA", rc);
  }

  void DeleteValue(const std::string& name) override {
    const LONG rc = key_.DeleteValue(name);
    // A value that is already absent counts as deleted, so removing numbered items past a list's
    // count can run again without error.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      Fail("Cannot delete the registry value \"" + name + "\" of \"" + path_ + "\"", "RegDeleteValueA", rc);
  }

  std::unique_ptr<TSettingsKey> OpenSubKey(const std::string& name, TReadResult& result) override {
    TRegKey sub;
    // Subkeys are opened read-only; on Missing or Failed the caller gets null and the result code.
    result = OpenResult(sub.OpenKeyEx(key_.Get(), name, KEY_READ));
    if (result != TReadResult::Found) return nullptr;
    return std::make_unique<TRegistrySettingsKey>(std::move(sub), path_ + "\\" + name);
  }

  std::unique_ptr<TSettingsKey> CreateSubKey(const std::string& name) override {
    TRegKey sub;
    const std::string full = path_ + "\\" + name;
    // Opened for reading and writing, so the new key can take values and have subkeys deleted.
    const LONG rc = sub.CreateKeyEx(key_.Get(), name, KEY_READ | KEY_WRITE);
    if (rc != ERROR_SUCCESS) Fail("Cannot create the registry key \"" + full + "\"", "RegCreateKeyExA", rc);
    return std::make_unique<TRegistrySettingsKey>(std::move(sub), full);
  }

  void DeleteSubKey(const std::string& name) override {
    // A subkey that is already absent counts as deleted, as with values.
    const LONG rc = RegDeleteKeyTree(key_.Get(), name);
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
      Fail("Cannot delete the registry key \"" + path_ + "\\" + name + "\"", "RegDeleteTreeA", rc);
  }

  uint32_t SubKeyCount() override {
    DWORD n = 0;
    // kUnknownCount stands for a failed query, so a caller can tell it apart from an empty key.
    return key_.QueryInfoKey(&n, nullptr) == ERROR_SUCCESS ? n : kUnknownCount;
  }

  uint32_t ValueCount() override {
    DWORD n = 0;
    return key_.QueryInfoKey(nullptr, &n) == ERROR_SUCCESS ? n : kUnknownCount;
  }

  std::vector<std::string> SubKeyNames() override {
    std::vector<std::string> names;
    std::string name;
    // Stops at the first code other than success, so an error partway through returns a shorter
    // list that looks complete.
    for (DWORD i = 0; key_.EnumKeyEx(i, name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
  }

  TReadResult ReadSubKeyNames(std::vector<std::string>& names) override {
    names.clear();
    std::string name;
    // Only ERROR_NO_MORE_ITEMS ends with Found; any other error gives Failed, with the names read
    // up to that point still in names.
    for (DWORD i = 0;; ++i) {
      const LONG rc = key_.EnumKeyEx(i, name);
      if (rc == ERROR_NO_MORE_ITEMS) return TReadResult::Found;
      if (rc != ERROR_SUCCESS) return TReadResult::Failed;
      names.push_back(name);
    }
  }

  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    std::string name;
    // Like SubKeyNames, an enumeration error ends the list early without any sign.
    for (DWORD i = 0; key_.EnumValue(i, name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
  }

private:
  std::string ValueText(const std::string& name) const {
    return "Cannot write the registry value \"" + name + "\" of \"" + path_ + "\"";
  }

  TRegKey key_;
  std::string path_;
};

// An empty path gives the root's name alone, otherwise the root's name, a backslash, then the
// path.
std::string FullPath(TRegRoot root, const std::string& path) {
  return path.empty() ? RootName(root) : RootName(root) + "\\" + path;
}

}  // namespace

std::unique_ptr<TSettingsKey> TRegistryStore::OpenKey(TRegRoot root, const std::string& path, TReadResult& result) {
  // The normalized path is used both to open the key and to name it, so error texts show the path
  // that was actually tried.
  const std::string normal = NormalizeKeyPath(path);
  TRegKey key;
  result = OpenResult(key.OpenKeyEx(ToHkey(root), normal, KEY_READ));
  if (result != TReadResult::Found) return nullptr;
  return std::make_unique<TRegistrySettingsKey>(std::move(key), FullPath(root, normal));
}

std::unique_ptr<TSettingsKey> TRegistryStore::CreateKey(TRegRoot root, const std::string& path) {
  const std::string normal = NormalizeKeyPath(path);
  TRegKey key;
  const LONG rc = key.CreateKeyEx(ToHkey(root), normal, KEY_READ | KEY_WRITE);
  if (rc != ERROR_SUCCESS)
    Fail("Cannot create the registry key \"" + FullPath(root, normal) + "\"", "RegCreateKeyExA", rc);
  return std::make_unique<TRegistrySettingsKey>(std::move(key), FullPath(root, normal));
}
