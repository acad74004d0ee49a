// TMemoryStore: a tree of keys with case-blind names and typed values.
#include "MemoryStore.h"

#include "util/AbcString.h"

namespace {

// Keeps one tree of TNode per root, with subkeys and values in maps keyed by upper-cased name next
// to the name as first written. TMemoryStore::OpenKey and CreateKey walk the path split by
// SplitPath and return TMemoryKey objects that hold the node through shared_ptr, so a key stays
// usable after its node leaves the tree; deleting a key marks its node and all descendants
// Deleted. Keys from CreateKey and CreateSubKey are writable and the others are not, and each
// write passes CheckWrite and is then added to Log. SplitPath cuts the normalized path at
// backslashes and keeps empty parts so callers can reject them.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : NormalizeKeyPath(path)) {
    if (c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() || !parts.empty()) parts.push_back(part);
  return parts;
}

}  // namespace

class TMemoryKey final : public TSettingsKey {
public:
  TMemoryKey(TMemoryStore& store, std::shared_ptr<TMemoryStore::TNode> node, std::string path, bool writable)
      : store_(store), node_(std::move(node)), path_(std::move(path)), writable_(writable) {}

  TReadResult ReadValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data) override {
    data.clear();
    type = 0;
    // The upper-cased look-up lets any ASCII case find the value; a deleted node answers Missing,
    // with type 0 and no data.
    auto it = node_->Values.find(AsciiUpper(name));
    if (node_->Deleted || it == node_->Values.end()) return TReadResult::Missing;
    type = it->second.Type;
    data = it->second.Data;
    return TReadResult::Found;
  }

  void WriteValue(const std::string& name, uint32_t type, const void* data, std::size_t size) override {
    CheckWritable(name);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // operator[] creates the entry on its first write, and Name is set only then, so later writes
    // in other case keep the first spelling.
    auto& value = node_->Values[AsciiUpper(name)];
    if (value.Name.empty()) value.Name = name;
    value.Type = type;
    value.Data.assign(bytes, bytes + size);
    store_.Log.push_back(path_ + "|" + name);
  }

  void DeleteValue(const std::string& name) override {
    CheckWritable("-" + name);
    node_->Values.erase(AsciiUpper(name));
    store_.Log.push_back(path_ + "|-" + name);
  }

  std::unique_ptr<TSettingsKey> OpenSubKey(const std::string& name, TReadResult& result) override {
    // Subkeys opened here are read-only, and their path uses the subkey's stored spelling rather
    // than the spelling asked for.
    auto it = node_->SubKeys.find(AsciiUpper(name));
    result = TReadResult::Missing;
    if (node_->Deleted || name.empty() || it == node_->SubKeys.end()) return nullptr;
    result = TReadResult::Found;
    return std::make_unique<TMemoryKey>(store_, it->second.second, path_ + "\\" + it->second.first, false);
  }

  std::unique_ptr<TSettingsKey> CreateSubKey(const std::string& name) override {
    const std::string full = path_ + "\\" + name;
    // A name with a backslash is refused, so one call creates exactly one level.
    if (node_->Deleted || name.empty() || name.find('\\') != std::string::npos)
      throw ESettingsError("Cannot create the key \"" + full + "\"");
    store_.CheckWrite(full, "+");
    // An existing subkey is reused with its first spelling, yet the log still records a creation
    // under the name as passed.
    auto& entry = node_->SubKeys[AsciiUpper(name)];
    if (!entry.second) entry = {name, std::make_shared<TMemoryStore::TNode>()};
    store_.Log.push_back(full + "|+");
    return std::make_unique<TMemoryKey>(store_, entry.second, path_ + "\\" + entry.first, true);
  }

  void DeleteSubKey(const std::string& name) override {
    CheckWritable("-" + name);
    auto it = node_->SubKeys.find(AsciiUpper(name));
    if (it == node_->SubKeys.end()) return;
    // The node is marked before it is erased, so open keys on it or any descendant refuse writes
    // and read empty.
    MarkDeleted(*it->second.second);
    node_->SubKeys.erase(it);
    store_.Log.push_back(path_ + "\\" + name + "|-");
  }

  uint32_t SubKeyCount() override { return static_cast<uint32_t>(node_->SubKeys.size()); }
  uint32_t ValueCount() override { return static_cast<uint32_t>(node_->Values.size()); }

  std::vector<std::string> SubKeyNames() override {
    std::vector<std::string> names;
    for (auto& [upper, entry] : node_->SubKeys) names.push_back(entry.first);
    return names;
  }

  std::vector<std::string> ValueNames() override {
    std::vector<std::string> names;
    for (auto& [upper, value] : node_->Values) names.push_back(value.Name);
    return names;
  }

private:
  static void MarkDeleted(TMemoryStore::TNode& node) {
    node.Deleted = true;
    for (auto& [upper, entry] : node.SubKeys) MarkDeleted(*entry.second);
  }

  void CheckWritable(const std::string& name) {
    // The key's own write flag and its deleted state are checked before the store's RefuseWrite
    // hook.
    if (!writable_ || node_->Deleted) throw ESettingsError("Key \"" + path_ + "\" is not open for writing");
    store_.CheckWrite(path_, name);
  }

  TMemoryStore& store_;
  std::shared_ptr<TMemoryStore::TNode> node_;
  std::string path_;
  bool writable_;
};

void TMemoryStore::CheckWrite(const std::string& path, const std::string& name) {
  // With no hook set, every write goes through.
  if (RefuseWrite && RefuseWrite(path, name))
    throw ESettingsError("Cannot write \"" + name + "\" of \"" + path + "\" (refused)");
}

std::unique_ptr<TSettingsKey> TMemoryStore::OpenKey(TRegRoot root, const std::string& path, TReadResult& result) {
  result = TReadResult::Missing;
  // A root that was never created has no node, so reading it reports Missing.
  auto it = roots_.find(static_cast<std::uintptr_t>(root));
  if (it == roots_.end()) return nullptr;
  std::shared_ptr<TNode> node = it->second;
  std::string full = RootName(root);
  for (const std::string& part : SplitPath(path)) {
    auto sub = node->SubKeys.find(AsciiUpper(part));
    // A missing step or an empty part returns nullptr with result still Missing.
    if (part.empty() || sub == node->SubKeys.end()) return nullptr;
    node = sub->second.second;
    full += "\\" + sub->second.first;
  }
  result = TReadResult::Found;
  return std::make_unique<TMemoryKey>(*this, node, full, false);
}

std::unique_ptr<TSettingsKey> TMemoryStore::CreateKey(TRegRoot root, const std::string& path) {
  // The root node is made on demand, then each missing level, each checked by CheckWrite before it
  // is touched, so a refusal partway leaves the earlier levels created.
  std::shared_ptr<TNode>& rootNode = roots_[static_cast<std::uintptr_t>(root)];
  if (!rootNode) rootNode = std::make_shared<TNode>();
  std::shared_ptr<TNode> node = rootNode;
  std::string full = RootName(root);
  for (const std::string& part : SplitPath(path)) {
    if (part.empty()) throw ESettingsError("Cannot create the key \"" + full + "\\" + path + "\"");
    CheckWrite(full + "\\" + part, "+");
    auto& entry = node->SubKeys[AsciiUpper(part)];
    if (!entry.second) entry = {part, std::make_shared<TNode>()};
    node = entry.second;
    full += "\\" + entry.first;
  }
  Log.push_back(full + "|+");
  return std::make_unique<TMemoryKey>(*this, node, full, true);
}

// Find throws instead of returning null, which makes LinkSubKey fail when either path is missing.
std::shared_ptr<TMemoryStore::TNode> TMemoryStore::Find(TRegRoot root, const std::string& path) {
  auto it = roots_.find(static_cast<std::uintptr_t>(root));
  if (it == roots_.end()) throw ESettingsError("No root");
  std::shared_ptr<TNode> node = it->second;
  for (const std::string& part : SplitPath(path)) {
    auto sub = node->SubKeys.find(AsciiUpper(part));
    if (sub == node->SubKeys.end()) throw ESettingsError("No key \"" + path + "\"");
    node = sub->second.second;
  }
  return node;
}

void TMemoryStore::LinkSubKey(TRegRoot root, const std::string& path, const std::string& name,
                              const std::string& target) {
  // Both paths then share one node, so a write through either shows in both, and deleting one
  // marks the shared node deleted for the other as well.
  Find(root, path)->SubKeys[AsciiUpper(name)] = {name, Find(root, target)};
}
