// Queue persistence: the stored records, the window state and bounds, loading at creation,
// saving after changes and at destruction.
#include "app/QueuePersistence.h"

#include <algorithm>
#include <exception>

#include "app/DownloadController.h"
#include "engine/ServiceAccount.h"
#include "util/Paths.h"

namespace {

constexpr char kDownloads[] = "Downloads";
constexpr char kWindowState[] = "Window\\State";
constexpr char kWindowLeft[] = "Window\\Left";
constexpr char kWindowTop[] = "Window\\Top";
constexpr char kWindowWidth[] = "Window\\Width";
constexpr char kWindowHeight[] = "Window\\Height";

void StoreRecord(TCustomSettings& settings, int32_t index, const TDownload& item, uint8_t status) {
  std::string url = WithoutAccount(item.URL);
  settings.SetStringItem(kDownloads, "URL", index, url);
  settings.SetStringItem(kDownloads, "Destination", index, item.Destination);
  settings.SetStringItem(kDownloads, "Info", index, item.Info);
  settings.SetStringItem(kDownloads, "SubPath", index, item.SubPath);
  settings.SetIntItem(kDownloads, "Flags", index, item.Flags);
  settings.SetIntItem(kDownloads, "Status", index, status);
  settings.SetStringItem(kDownloads, "Error", index, item.Error);
  settings.SetStringItem(kDownloads, "VeskPath", index, item.VeskPath);
  settings.SetIntItem(kDownloads, "AccountRemoved", index, item.AccountRemoved || url != item.URL ? 1 : 0);
}

uint8_t StoredStatus(int32_t value) {
  switch (value) {
    case dsError:
    case dsCancelled:
    case dsFinished:
      return static_cast<uint8_t>(value);
  }
  // Waiting, and anything a stored item cannot be (running, unknown): it is fetched again.
  return dsQueued;
}

}  // namespace

void StoreQueue(TCustomSettings& settings, const TDownloadQueue& queue, const TDownload* running) {
  int32_t first = running ? 1 : 0;
  settings.SetCount(kDownloads, queue.Count() + first);
  if (running) StoreRecord(settings, 0, *running, dsQueued);
  for (int32_t i = 0; i < queue.Count(); ++i) StoreRecord(settings, first + i, queue.At(i), queue.At(i).Status);
}

std::vector<std::unique_ptr<TDownload>> ReadStoredQueue(TCustomSettings& settings) {
  std::vector<std::unique_ptr<TDownload>> items;
  int32_t count = settings.GetCount(kDownloads);
  for (int32_t i = 0; i < count; ++i) {
    std::string url = settings.GetStringItem(kDownloads, "URL", i);
    std::string destination = settings.GetStringItem(kDownloads, "Destination", i);
    std::string info = settings.GetStringItem(kDownloads, "Info", i);
    if (url.empty() || destination.empty() || info.empty() || !IsAbsolutePath(destination)) continue;
    auto item = std::make_unique<TDownload>(url, destination, info);
    item->SubPath = settings.GetStringItem(kDownloads, "SubPath", i);
    item->Flags = settings.GetIntItem(kDownloads, "Flags", i);
    item->Status = StoredStatus(settings.GetIntItem(kDownloads, "Status", i));
    item->Error = settings.GetStringItem(kDownloads, "Error", i);
    item->VeskPath = settings.GetStringItem(kDownloads, "VeskPath", i);
    item->AccountRemoved = settings.GetIntItem(kDownloads, "AccountRemoved", i) != 0;
    // The install step joins the host folder and the sub-folder as they are.
    if (!item->VeskPath.empty()) AddBackslash(item->VeskPath);
    items.push_back(std::move(item));
  }
  return items;
}

void TDownloadController::LoadDownloads() {
  TCustomSettings& settings = services_.Settings;
  settings.Load();
  for (std::unique_ptr<TDownload>& item : ReadStoredQueue(settings)) {
    // Appended as stored: the stored order is the order the user left.
    queue_.Append(std::move(item));
    int32_t index = queue_.Count() - 1;
    services_.List.InsertRow(index, RowOf(queue_.At(index)));
  }
  int32_t state = settings.GetInt(kWindowState);
  if (state < wsNormal || state > wsMaximized) state = wsNormal;
  services_.Placement.SetWindowState(state);
  if (state == wsNormal) services_.Window.Post(kMsgRestoreBounds, 0, 0);
  // The stored queue stays as it is until the queue changes: a run that ends without its
  // destruction (killed, crashed, logged off) finds it again at the next start.
  queueDirty_ = false;
  snapshotInterval_ = kQueueSnapshotInterval;
  lastSnapshot_ = services_.Clock.Now() - snapshotInterval_;
}

void TDownloadController::SaveDownloads() {
  TCustomSettings& settings = services_.Settings;
  StoreQueue(settings, queue_, nullptr);
  int32_t state = services_.Placement.WindowState();
  settings.SetInt(kWindowState, state);
  // A minimised or maximised window keeps the last normal bounds stored.
  if (state == wsNormal) {
    TWindowRect bounds = services_.Placement.WindowBounds();
    settings.SetInt(kWindowLeft, bounds.Left);
    settings.SetInt(kWindowTop, bounds.Top);
    settings.SetInt(kWindowWidth, bounds.Width);
    settings.SetInt(kWindowHeight, bounds.Height);
  }
  queueDirty_ = false;
  SaveSettings(true);
}

void TDownloadController::RestoreBounds() {
  TCustomSettings& settings = services_.Settings;
  TWindowRect stored{settings.GetInt(kWindowLeft), settings.GetInt(kWindowTop), settings.GetInt(kWindowWidth),
                     settings.GetInt(kWindowHeight)};
  services_.Placement.SetWindowBounds(FitOnScreen(stored, services_.Placement.WorkAreas()));
}

void TDownloadController::SaveSnapshotIfDue() {
  if (!queueDirty_ || saving_ || !queueExists_ || destroying_) return;
  uint32_t now = services_.Clock.Now();
  // Wrap-safe, as the stamp's clock wraps after 49.7 days.
  if (static_cast<int32_t>(now - lastSnapshot_) < static_cast<int32_t>(snapshotInterval_)) return;
  queueDirty_ = false;
  // Not due again while this write, or the report of its failure, is under way.
  lastSnapshot_ = now;
  // The running item is stored too, as the first waiting one: it is what a restart resumes.
  StoreQueue(services_.Settings, queue_, current_.get());
  SaveSettings(false);
  // Writing a long queue takes a while (about a second for 10,000 items): the window spends
  // at most a tenth of its time on it.
  lastSnapshot_ = services_.Clock.Now();
  uint32_t took = lastSnapshot_ - now;
  snapshotInterval_ = std::clamp<uint32_t>(took, 0, kQueueSnapshotMaxInterval / 10) * 10;
  snapshotInterval_ = std::max(snapshotInterval_, kQueueSnapshotInterval);
}

bool TDownloadController::SaveSettings(bool reportAlways) {
  std::string failure;
  saving_ = true;
  try {
    services_.Settings.Save();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  saving_ = false;
  if (failure.empty()) return true;
  // Written again at a later tick, without another report.
  if (!reportAlways) queueDirty_ = true;
  if (reportAlways || !saveFailureShown_) {
    saveFailureShown_ = true;
    Ask(kQueueSaveFailedText + failure, TMsgDlgType::Error, TMsgDlgButtons::Ok);
  }
  return false;
}
