// Queue persistence: the stored records, the window state and bounds, loading at creation,
// saving after changes and at destruction.
#include "app/QueuePersistence.h"

#include <algorithm>
#include <exception>

#include "app/DownloadController.h"
#include "engine/ServiceAccount.h"
#include "util/Paths.h"

namespace {

constexpr char kWindowState[] = "Window\\State";
constexpr char kWindowLeft[] = "Window\\Left";
constexpr char kWindowTop[] = "Window\\Top";
constexpr char kWindowWidth[] = "Window\\Width";
constexpr char kWindowHeight[] = "Window\\Height";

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

// The values a save of the settings writes besides the queue, which has its own writer: a save
// that would write the same again is left out. The program declares no list besides the queue.
std::string ScalarSettingsText(const TCustomSettings& settings) {
  std::string text;
  const TAbcStringlist& items = settings.Items();
  for (int32_t i = 0; i < items.Count(); ++i) {
    const TSetting& s = *static_cast<const TSetting*>(items.Objects(i));
    text += items.Strings(i);
    text += '=';
    switch (s.Kind()) {
      case kKindString: text += s.GetString(0, {}); break;
      case kKindInt: text += std::to_string(s.GetInt(0, {})); break;
      case kKindBool: text += s.GetBool(0, {}) ? '1' : '0'; break;
      case kKindFloat: text += std::to_string(s.GetFloat(0, {})); break;
      default: break;
    }
    text += '\n';
  }
  return text;
}

// The item's stored form, made again only when the item differs from it.
const std::shared_ptr<const TStoredForm>& StoredFormOf(const TDownload& item, uint8_t status) {
  const TStoredForm* form = item.StoredForm.get();
  if (form && form->FromUrl == item.URL && form->FromAccountRemoved == item.AccountRemoved) {
    const TQueueRecord& r = form->Record;
    if (r.Status == status && r.Flags == item.Flags && r.Destination == item.Destination && r.Info == item.Info &&
        r.SubPath == item.SubPath && r.Error == item.Error && r.VeskPath == item.VeskPath)
      return item.StoredForm;
  }
  auto made = std::make_shared<TStoredForm>();
  std::string url = WithoutAccount(item.URL);
  const bool removed = item.AccountRemoved || url != item.URL;
  made->Record = {std::move(url), item.Destination, item.Info, item.SubPath, item.Flags, status, item.Error,
                  item.VeskPath, removed ? 1 : 0};
  made->FromUrl = item.URL;
  made->FromAccountRemoved = item.AccountRemoved;
  item.StoredForm = std::move(made);
  return item.StoredForm;
}

}  // namespace

TQueueSnapshot QueueSnapshot(const TDownloadQueue& queue, const TDownload* running) {
  TQueueSnapshot snapshot;
  snapshot.reserve(static_cast<size_t>(queue.Count()) + 1);
  auto add = [&](const TDownload& item, uint8_t status) {
    const std::shared_ptr<const TStoredForm>& form = StoredFormOf(item, status);
    // Shares the form's ownership and points at its record.
    snapshot.emplace_back(form, &form->Record);
  };
  // The running item is stored as waiting: it is what a restart resumes.
  if (running) add(*running, dsQueued);
  for (int32_t i = 0; i < queue.Count(); ++i) add(queue.At(i), queue.At(i).Status);
  return snapshot;
}

std::vector<TQueueRecord> QueueRecords(const TDownloadQueue& queue, const TDownload* running) {
  std::vector<TQueueRecord> records;
  records.reserve(static_cast<size_t>(queue.Count()) + 1);
  for (const std::shared_ptr<const TQueueRecord>& r : QueueSnapshot(queue, running)) records.push_back(*r);
  return records;
}

std::vector<std::unique_ptr<TDownload>> ReadStoredQueue(const std::vector<TQueueRecord>& records) {
  std::vector<std::unique_ptr<TDownload>> items;
  for (const TQueueRecord& r : records) {
    const uint8_t status = StoredStatus(r.Status);
    auto item = std::make_unique<TDownload>(r.URL, r.Destination, r.Info);
    item->SubPath = r.SubPath;
    item->Flags = r.Flags;
    item->Status = status;
    item->Error = r.Error;
    item->VeskPath = r.VeskPath;
    item->AccountRemoved = r.AccountRemoved != 0;
    // The install step joins the host folder and the sub-folder as they are.
    if (!item->VeskPath.empty()) AddBackslash(item->VeskPath);
    items.push_back(std::move(item));
  }
  return items;
}

void TDownloadController::LoadDownloads() {
  TCustomSettings& settings = services_.Settings;
  queueStore_ = services_.StoredQueue;
  if (!queueStore_) {
    if (auto* registry = dynamic_cast<TRegSettings*>(&settings)) {
      ownQueueStore_ = std::make_unique<TQueueStore>(*registry, false);
      queueStore_ = ownQueueStore_.get();
    }
  }
  settings.Load();
  if (auto* registry = dynamic_cast<TRegSettings*>(&settings)) settingsUnread_ = registry->UnreadNames();
  if (queueStore_) {
    // A background store reads on its worker: the window answers clients meanwhile, and what
    // arrives is queued behind the stored list once it is shown (CompleteLoad).
    queueLoading_ = true;
    queueStore_->StartRead();
    if (!queueStore_->Background()) CompleteLoad(false);
  } else if (!settingsUnread_.empty()) {
    services_.Window.Post(kMsgNotice, kNoticeQueueUnreadable, 0);
  }
  int32_t state = settings.GetInt(kWindowState);
  if (state < wsNormal || state > wsMaximized) state = wsNormal;
  services_.Placement.SetWindowState(state);
  if (state == wsNormal) services_.Window.Post(kMsgRestoreBounds, 0, 0);
  // The stored queue stays as it is until the queue changes: a run that ends without its
  // destruction (killed, crashed, logged off) finds it again at the next start.
  queueDirty_ = false;
  savedSettings_ = ScalarSettingsText(settings);
  lastSnapshot_ = services_.Clock.Now() - kQueueSnapshotInterval;
}

void TDownloadController::CompleteLoad(bool closing) {
  if (!queueLoading_) return;
  std::vector<TQueueRecord> records = queueStore_->TakeRead();
  queueLoading_ = false;
  // What could be read is shown; the list is then left as it is stored for the whole run.
  queueUnreadable_ = queueStore_->Unreadable();
  queueRefused_ = queueUnreadable_.empty() ? queueStore_->WriteRefusal() : std::string();
  if (!queueUnreadable_.empty() || !queueRefused_.empty() || !settingsUnread_.empty())
    services_.Window.Post(kMsgNotice, kNoticeQueueUnreadable, 0);
  services_.List.BeginRowChanges();
  for (std::unique_ptr<TDownload>& item : ReadStoredQueue(records)) {
    // Appended as stored: the stored order is the order the user left.
    queue_.Append(std::move(item));
    int32_t index = queue_.Count() - 1;
    // Made now, so the first snapshot copies only what changed since the start.
    StoredFormOf(queue_.At(index), queue_.At(index).Status);
    services_.List.InsertRow(index, RowOf(queue_.At(index)));
  }
  services_.List.EndRowChanges();
  // The stored queue stays as it is until the queue changes: a run that ends without its
  // destruction (killed, crashed, logged off) finds it again at the next start.
  queueDirty_ = false;
  // A loaded queue is offered for resuming, never started by itself.
  if (!current_ && queue_.Count() > 0) SetCancelRole(1);
  // Requests that came while the list was read go behind it, as they came.
  std::vector<TPendingAdd> pending = std::move(pendingAdds_);
  pendingAdds_.clear();
  for (TPendingAdd& a : pending)
    AddDownload(a.Client, a.URL, a.Destination, a.Info, a.SubPath, a.VeskPath, a.Flags, a.StartNow && !closing);
  RefreshList();
  UpdateButtons();
}

bool TDownloadController::SavesQueue() const {
  return queueStore_ && !queueLoading_ && queueUnreadable_.empty() && queueRefused_.empty();
}

void TDownloadController::SaveDownloads() {
  TCustomSettings& settings = services_.Settings;
  if (SavesQueue()) {
    std::string failure;
    try {
      // Only what differs from the stored records is written.
      queueStore_->WriteNow(QueueRecords(queue_, nullptr));
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) ReportSaveFailure(failure, true);
  }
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
  if (!queueExists_ || destroying_ || !queueStore_ || queueLoading_) return;
  uint32_t now = services_.Clock.Now();
  // Wrap-safe, as the stamp's clock wraps after 49.7 days.
  if (queueDirty_ && !saving_ && !queueStore_->Busy() &&
      static_cast<int32_t>(now - lastSnapshot_) >= static_cast<int32_t>(kQueueSnapshotInterval)) {
    queueDirty_ = false;
    lastSnapshot_ = now;
    // The running item is stored too, as the first waiting one: it is what a restart resumes.
    // The writer takes a copy, so the window goes on while the registry is written. A list that
    // could not be read at start is not written.
    if (SavesQueue()) queueStore_->Submit(QueueSnapshot(queue_, current_.get()));
    if (ScalarSettingsText(services_.Settings) != savedSettings_ && !SaveSettings(false)) return;
  }
  std::string failure = queueStore_->TakeFailure();
  if (failure.empty()) return;
  // Written again at a later tick, reported once a run.
  queueDirty_ = true;
  ReportSaveFailure(failure, false);
}

bool TDownloadController::SaveSettings(bool reportAlways) {
  std::string failure;
  std::string saved = ScalarSettingsText(services_.Settings);
  saving_ = true;
  try {
    services_.Settings.Save();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  saving_ = false;
  if (failure.empty()) {
    savedSettings_ = std::move(saved);
    return true;
  }
  // Written again at a later tick, without another report.
  if (!reportAlways) queueDirty_ = true;
  ReportSaveFailure(failure, reportAlways);
  return false;
}

void TDownloadController::ShowNotice(uintptr_t notice) {
  if (notice == kNoticeQueueUnreadable) {
    std::string text;
    if (!queueUnreadable_.empty()) text = kQueueUnreadableText + queueUnreadable_ + kQueueNotSavedText;
    if (!queueRefused_.empty()) text = kQueueRefusedText + queueRefused_ + kQueueNotSavedText;
    if (!settingsUnread_.empty()) {
      std::string names;
      for (const std::string& name : settingsUnread_) names += (names.empty() ? "\"" : ", \"") + name + "\"";
      text += (text.empty() ? "" : "\n\n") + (kSettingsUnreadableText + names) + kSettingsDefaultText;
    }
    Ask(text, TMsgDlgType::Error, TMsgDlgButtons::Ok);
  } else if (notice == kNoticeQueueFull) {
    Ask(kQueueFullText, TMsgDlgType::Error, TMsgDlgButtons::Ok);
    queueFullNoticed_ = false;
  }
}

void TDownloadController::ReportSaveFailure(const std::string& failure, bool reportAlways) {
  if (!reportAlways && saveFailureShown_) return;
  saveFailureShown_ = true;
  Ask(kQueueSaveFailedText + failure, TMsgDlgType::Error, TMsgDlgButtons::Ok);
}
