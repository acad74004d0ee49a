// Cut saves and starts of the stored queue, and the checks of what a start finds after them.
#include "StoredQueueCut.h"

#include <algorithm>
#include <cctype>

#include "app/QueuePersistence.h"
#include "settings/RegSettings.h"

namespace {

// Wraps a key so that every write through it, or through any subkey it opens or creates, is
// counted by the owning TCutStore first; reads pass straight through.
class TCutKey final : public TSettingsKey {
public:
  TCutKey(TCutStore& store, std::unique_ptr<TSettingsKey> inner) : store_(store), inner_(std::move(inner)) {}
  TReadResult ReadValue(const std::string& name, uint32_t& type, std::vector<uint8_t>& data) override {
    return inner_->ReadValue(name, type, data);
  }
  void WriteValue(const std::string& name, uint32_t type, const void* data, std::size_t size) override {
    // Counting comes before forwarding, so a refused write throws and never reaches the inner
    // store.
    store_.CountWrite();
    inner_->WriteValue(name, type, data, size);
  }
  void DeleteValue(const std::string& name) override {
    store_.CountWrite();
    inner_->DeleteValue(name);
  }
  std::unique_ptr<TSettingsKey> OpenSubKey(const std::string& name, TReadResult& result) override {
    // Subkeys are wrapped too, so their writes are counted; a null result passes through as null.
    return Wrap(inner_->OpenSubKey(name, result));
  }
  std::unique_ptr<TSettingsKey> CreateSubKey(const std::string& name) override {
    store_.CountWrite();
    // Counted as a write even when the subkey already exists.
    return Wrap(inner_->CreateSubKey(name));
  }
  void DeleteSubKey(const std::string& name) override {
    store_.CountWrite();
    inner_->DeleteSubKey(name);
  }
  uint32_t SubKeyCount() override { return inner_->SubKeyCount(); }
  uint32_t ValueCount() override { return inner_->ValueCount(); }
  std::vector<std::string> SubKeyNames() override { return inner_->SubKeyNames(); }
  std::vector<std::string> ValueNames() override { return inner_->ValueNames(); }

private:
  std::unique_ptr<TSettingsKey> Wrap(std::unique_ptr<TSettingsKey> key) {
    if (!key) return nullptr;
    return std::make_unique<TCutKey>(store_, std::move(key));
  }
  // A reference: the TCutStore must outlive every key it hands out.
  TCutStore& store_;
  std::unique_ptr<TSettingsKey> inner_;
};

// True for a drive path such as "C:\x" or "C:/x", and for a share such as "\\srv\x". "C:x", a bare
// "C:" and "\\\x" are false.
bool OwnAbsolute(const std::string& path) {
  auto slash = [](char c) { return c == '\\' || c == '/'; };
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     slash(path[2]);
  const bool share = path.size() >= 3 && slash(path[0]) && slash(path[1]) && !slash(path[2]);
  return drive || share;
}

std::string Describe(const TQueueRecord& r) {
  return "{" + r.URL + ", " + r.Destination + ", " + r.Info + ", status " + std::to_string(r.Status) + "}";
}

}  // namespace

// With a negative allowed_ nothing is refused. With allowed_ 2, the first two writes pass and the
// third throws. A refused write is not counted, and refused_ stays set until the next Cut.
void TCutStore::CountWrite() {
  if (allowed_ >= 0 && operations_ >= allowed_) {
    refused_ = true;
    throw ESettingsError("cut short");
  }
  ++operations_;
}

// Opening only reads, so it is not counted; only a key that was found is wrapped.
std::unique_ptr<TSettingsKey> TCutStore::OpenKey(TRegRoot root, const std::string& path, TReadResult& result) {
  std::unique_ptr<TSettingsKey> key = inner_.OpenKey(root, path, result);
  if (!key) return nullptr;
  return std::make_unique<TCutKey>(*this, std::move(key));
}

std::unique_ptr<TSettingsKey> TCutStore::CreateKey(TRegRoot root, const std::string& path) {
  // Counted before the inner store is called, so a refused creation makes no key.
  CountWrite();
  return std::make_unique<TCutKey>(*this, inner_.CreateKey(root, path));
}

std::string Describe(const std::vector<TQueueRecord>& records) {
  std::string text = "[";
  // After the "[" the text is longer than 1 only once a record is in it, so the separator goes
  // between records only.
  for (const TQueueRecord& r : records) text += (text.size() > 1 ? " " : "") + Describe(r);
  return text + "]";
}

std::vector<TQueueRecord> LoadedRecords(TSettingsStore& store, const std::string& listPath) {
  return LoadedRecordsCut(store, listPath, -1);
}

// Runs a whole start through a TCutStore, so a start that completes a journal has those writes
// counted and possibly refused. The failure text is collected but not checked; AccountRemoved
// becomes 1 or 0.
std::vector<TQueueRecord> LoadedRecordsCut(TSettingsStore& store, const std::string& listPath, int64_t allowed) {
  TCutStore cut(store);
  cut.Cut(allowed);
  std::string failure;
  std::vector<TQueueRecord> records;
  for (const std::unique_ptr<TDownload>& d : ReadStoredQueue(TStoredQueue(cut, kHkeyCurrentUser, listPath).Read(&failure)))
    records.push_back({d->URL, d->Destination, d->Info, d->SubPath, d->Flags, d->Status, d->Error, d->VeskPath,
                       d->AccountRemoved ? 1 : 0});
  return records;
}

// Mirrors a start. A record without a URL or an Info, or whose destination is not absolute, is
// dropped. A status outside 2 to 4 becomes 0, so 1 becomes 0 and 3 stays. "C:\Host" becomes
// "C:\Host\", and an empty VeskPath stays empty.
std::vector<TQueueRecord> AsStarted(const std::vector<TQueueRecord>& records) {
  std::vector<TQueueRecord> started;
  for (TQueueRecord r : records) {
    if (r.URL.empty() || r.Info.empty() || !OwnAbsolute(r.Destination)) continue;
    if (r.Status < 2 || r.Status > 4) r.Status = 0;
    if (!r.VeskPath.empty() && r.VeskPath.back() != '\\') r.VeskPath += '\\';
    started.push_back(std::move(r));
  }
  return started;
}

bool CutWrite(TSettingsStore& store, const std::string& listPath, const std::vector<TQueueRecord>& target,
              int64_t allowed) {
  TCutStore cut(store);
  TStoredQueue writer(cut, kHkeyCurrentUser, listPath);
  std::string failure;
  // The read comes before Cut, so any writes it makes are not counted. A failed read gives false
  // without writing anything.
  writer.Read(&failure);
  if (!failure.empty()) return false;
  // Counting restarts here, so Allowed covers only the writes of Write.
  cut.Cut(allowed);
  try {
    return writer.Write(target);
  } catch (const ESettingsError&) {
    return false;
  }
}

std::vector<std::string> NotOneOf(const std::vector<TQueueRecord>& found, const std::vector<TQueueRecord>& before,
                                  const std::vector<TQueueRecord>& after) {
  if (found == before || found == after) return {};
  return {"found " + Describe(found), "neither the old queue " + Describe(before), "nor the new one " + Describe(after)};
}

std::vector<std::string> StoredFaults(TSettingsStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target) {
  std::vector<std::string> faults;
  TReadResult opened = TReadResult::Missing;
  // Reads the store directly, not through a TCutStore, so nothing here is counted or refused.
  std::unique_ptr<TSettingsKey> list = store.OpenKey(kHkeyCurrentUser, listPath, opened);
  if (opened == TReadResult::Failed) return {"the list key cannot be read"};
  // A missing list key is correct only when no record is expected.
  if (!list) return target.empty() ? std::vector<std::string>{} : std::vector<std::string>{"no list key"};
  // No count is no record, as for every reader.
  uint32_t count = 0;
  const bool counted = ReadDword(*list, "Count", count) == TValueRead::Read;
  // When Count cannot be read, count stays 0. That passes for an empty target and is reported as
  // "the count is 0" otherwise.
  if ((!counted && !target.empty()) || count != target.size())
    faults.push_back("the count is " + std::to_string(count) + ", not " + std::to_string(target.size()));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  // Any answer other than Missing, including a failed read, counts as a journal left behind.
  if (list->ReadValue("Journal", type, data) != TReadResult::Missing) faults.push_back("a journal is left");
  for (const std::string& name : list->SubKeyNames())
    if (name.find_first_not_of("0123456789") != std::string::npos || std::stoul(name) >= target.size())
      faults.push_back("a subkey " + name + " is left above the records");
  for (size_t i = 0; i < target.size(); ++i) {
    const std::string at = "record " + std::to_string(i) + ": ";
    std::unique_ptr<TSettingsKey> key = list->OpenSubKey(std::to_string(i), opened);
    if (!key) {
      faults.push_back(at + "missing");
      continue;
    }
    const TQueueRecord& r = target[i];
    const std::pair<const char*, const std::string*> texts[] = {{"URL", &r.URL},         {"Destination", &r.Destination},
                                                                {"Info", &r.Info},       {"SubPath", &r.SubPath},
                                                                {"Error", &r.Error},     {"VeskPath", &r.VeskPath}};
    for (const auto& [name, value] : texts) {
      std::string text;
      // A value that cannot be read is reported with the empty text it left.
      if (ReadText(*key, name, text) != TValueRead::Read || text != *value)
        faults.push_back(at + name + " is \"" + text + "\", not \"" + *value + "\"");
    }
    const std::pair<const char*, int32_t> numbers[] = {
        {"Flags", r.Flags}, {"Status", r.Status}, {"AccountRemoved", r.AccountRemoved}};
    for (const auto& [name, value] : numbers) {
      uint32_t v = 0;
      // Compared as signed, so a stored 0xFFFFFFFF matches a value of -1.
      if (ReadDword(*key, name, v) != TValueRead::Read || static_cast<int32_t>(v) != value)
        faults.push_back(at + name + " is " + std::to_string(static_cast<int32_t>(v)) + ", not " +
                         std::to_string(value));
    }
    // After a finished write, no record may still hold an Id value.
    if (key->ReadValue("Id", type, data) != TReadResult::Missing) faults.push_back(at + "a serial is left");
  }
  return faults;
}

std::vector<std::string> LoadedFaults(TSettingsStore& store, const std::string& listPath,
                                      const std::vector<TQueueRecord>& target) {
  // Compares an uncut start with the AsStarted model of Target, record for record.
  const std::vector<TQueueRecord> found = LoadedRecords(store, listPath);
  const std::vector<TQueueRecord> expected = AsStarted(target);
  if (found == expected) return {};
  return {"a start finds " + Describe(found) + " for " + Describe(expected)};
}
