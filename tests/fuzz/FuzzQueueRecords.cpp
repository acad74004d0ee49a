// Fuzz target: the saved queue read back from the settings store after its stored values were
// changed behind the program's back: any value of the stored records (the count among them)
// replaced by any type and bytes, or deleted.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MemoryStore.h"
#include "app/Download.h"
#include "app/QueuePersistence.h"
#include "app/StoredQueue.h"
#include "settings/MySettings.h"

namespace {

constexpr char kKey[] = "Software\\Fuzz\\Queue";
constexpr char kList[] = "Software\\Fuzz\\Queue\\Downloads";

// The queue as the program saves it: three records with every field set.
void SaveQueue(TMemoryStore& store) {
  TMySettings settings(store, kHkeyCurrentUser, kKey);
  settings.Load();
  TDownloadQueue queue;
  for (int i = 0; i < 3; ++i) {
    auto item = std::make_unique<TDownload>("http://127.0.0.1/f" + std::to_string(i) + "?usr=u&pwd=p",
                                            "C:\\dl\\f" + std::to_string(i), "A|B|File " + std::to_string(i) + "|0|1|0");
    item->SubPath = "Sub";
    item->VeskPath = "C:\\Host";
    item->Flags = 1 << i;
    item->Status = static_cast<uint8_t>(i == 0 ? dsQueued : i == 1 ? dsError : dsFinished);
    item->Error = "ERROR: x";
    queue.Insert(std::move(item));
  }
  settings.Save();
  TStoredQueue(store, kHkeyCurrentUser, kList).Write(QueueRecords(queue, nullptr));
}

// Every stored value below path, as its key path and name.
void ListValues(TSettingsStore& store, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
  std::unique_ptr<TSettingsKey> key = store.OpenKey(kHkeyCurrentUser, path);
  if (!key) return;
  for (const std::string& name : key->ValueNames()) out.emplace_back(path, name);
  for (const std::string& sub : key->SubKeyNames()) ListValues(store, path + "\\" + sub, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStore store;
  SaveQueue(store);
  std::vector<std::pair<std::string, std::string>> values;
  ListValues(store, kKey, values);
  if (values.empty()) std::abort();

  // Edits of three bytes each, then the new bytes: which value, its new type (255 deletes it),
  // and how many bytes follow.
  size_t pos = 0;
  while (pos + 3 <= size) {
    const auto& [path, name] = values[data[pos] % values.size()];
    const uint8_t type = data[pos + 1];
    const size_t length = std::min<size_t>(data[pos + 2], size - pos - 3);
    pos += 3;
    std::unique_ptr<TSettingsKey> key = store.CreateKey(kHkeyCurrentUser, path);
    if (type == 255)
      key->DeleteValue(name);
    else
      key->WriteValue(name, type % 12, data + pos, length);
    pos += length;
  }

  TStoredQueue reader(store, kHkeyCurrentUser, kList);
  for (const std::unique_ptr<TDownload>& item : ReadStoredQueue(reader.Read())) {
    // Only records the program can fetch again come back, each with a status it can show.
    if (item->URL.empty() || item->Destination.empty() || item->Info.empty()) std::abort();
    if (item->Status != dsQueued && item->Status != dsError && item->Status != dsCancelled &&
        item->Status != dsFinished)
      std::abort();
    if (!item->VeskPath.empty() && item->VeskPath.back() != '\\') std::abort();
  }
  return 0;
}
