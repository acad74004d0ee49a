// TFailingReadStore: a wrapper store that refuses one chosen read and records reads and writes.
#include "FailingReadStore.h"

namespace {

// Wraps each key of another store so that every read point first asks TFailingReadStore::Refuses,
// and every write is added to Writes before it is passed on. OpenKey and CreateKey on the store
// name the key by root through KeyName and return a TFailingReadKey. Each such key builds its
// child's path from its own and wraps the subkeys it returns, so the naming reaches any depth. A
// refused value read answers Failed with type kRegNone and no data, and a refused open answers
// Failed with nullptr; neither calls the inner store.
class TFailingReadKey final : public TSettingsKey {
public:
  TFailingReadKey(TFailingReadStore& store, std::unique_ptr<TSettingsKey> inner, std::string path)
      : store_(store), inner_(std::move(inner)), path_(std::move(path)) {}

  TReadResult ReadValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data) override {
    if (store_.Refuses("read " + path_ + "|" + name)) {
      type = kRegNone;
      data.clear();
      return TReadResult::Failed;
    }
    return inner_->ReadValue(name, type, data);
  }
  void WriteValue(const std::string& name, uint32_t type, const void* data, std::size_t size) override {
    store_.Writes.push_back(path_ + "|" + name);
    inner_->WriteValue(name, type, data, size);
  }
  void DeleteValue(const std::string& name) override {
    store_.Writes.push_back(path_ + "|-" + name);
    inner_->DeleteValue(name);
  }
  std::unique_ptr<TSettingsKey> OpenSubKey(const std::string& name, TReadResult& result) override {
    const std::string path = path_ + "\\" + name;
    if (store_.Refuses("open " + path)) {
      result = TReadResult::Failed;
      return nullptr;
    }
    // Wrap passes through a nullptr from the inner store, leaving the inner result as the answer.
    return Wrap(inner_->OpenSubKey(name, result), path);
  }
  std::unique_ptr<TSettingsKey> CreateSubKey(const std::string& name) override {
    const std::string path = path_ + "\\" + name;
    store_.Writes.push_back(path + "|+");
    return Wrap(inner_->CreateSubKey(name), path);
  }
  void DeleteSubKey(const std::string& name) override {
    store_.Writes.push_back(path_ + "\\" + name + "|-");
    inner_->DeleteSubKey(name);
  }
  uint32_t SubKeyCount() override { return inner_->SubKeyCount(); }
  uint32_t ValueCount() override { return inner_->ValueCount(); }
  std::vector<std::string> SubKeyNames() override { return inner_->SubKeyNames(); }
  std::vector<std::string> ValueNames() override { return inner_->ValueNames(); }

  std::unique_ptr<TSettingsKey> Wrap(std::unique_ptr<TSettingsKey> key, const std::string& path) {
    if (!key) return nullptr;
    return std::make_unique<TFailingReadKey>(store_, std::move(key), path);
  }

private:
  TFailingReadStore& store_;
  std::unique_ptr<TSettingsKey> inner_;
  std::string path_;
};

// An empty normalized path gives only the root's name; otherwise the root's name and the path are
// joined by a backslash.
std::string KeyName(TRegRoot root, const std::string& path) {
  const std::string normal = NormalizeKeyPath(path);
  return normal.empty() ? RootName(root) : RootName(root) + "\\" + normal;
}

}  // namespace

// Points.size() is the number of earlier visits, so FailVisit(2) makes the third point reached the
// failing one, and any later visit of the same point fails too. With once_ set, only the first
// matching visit fails.
bool TFailingReadStore::Refuses(const std::string& point) {
  if (Points.size() == failVisit_) failAt_ = point;
  Points.push_back(point);
  if (point != failAt_ || (once_ && failures_ > 0)) return false;
  ++failures_;
  return true;
}

std::unique_ptr<TSettingsKey> TFailingReadStore::OpenKey(TRegRoot root, const std::string& path,
                                                         TReadResult& result) {
  const std::string name = KeyName(root, path);
  if (Refuses("open " + name)) {
    result = TReadResult::Failed;
    return nullptr;
  }
  // A key the inner store lacks returns nullptr with the inner result; a found key is wrapped
  // under its root-qualified name.
  std::unique_ptr<TSettingsKey> key = inner_.OpenKey(root, path, result);
  if (!key) return nullptr;
  return std::make_unique<TFailingReadKey>(*this, std::move(key), name);
}

std::unique_ptr<TSettingsKey> TFailingReadStore::CreateKey(TRegRoot root, const std::string& path) {
  const std::string name = KeyName(root, path);
  // The write is recorded before the inner store is called, so it appears in Writes even if the
  // inner creation throws.
  Writes.push_back(name + "|+");
  return std::make_unique<TFailingReadKey>(*this, inner_.CreateKey(root, path), name);
}
