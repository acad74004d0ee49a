// Queue commands of the main window: restart, remove, move, clear, the two options, the close
// query, the error panel and the list's text colours.
#include <algorithm>

#include "app/DownloadController.h"

namespace {

constexpr char kAddCompleted[] = "Add completed";
constexpr char kAutoClose[] = "Auto close";

}  // namespace

void TDownloadController::RestartClick() {
  if (destroying_ || !queueExists_) return;
  int32_t row = services_.List.SelectedRow();
  if (row < 0 || row >= queue_.Count()) return;
  uint8_t status = queue_.At(row).Status;
  if (status != dsError && status != dsCancelled) return;
  std::unique_ptr<TDownload> item = TakeDownload(row);
  item->Status = dsQueued;
  item->Error.clear();
  // Behind the waiting entries; the first of them starts when nothing runs.
  InsertDownload(std::move(item));
  if (!current_) StartDownload(0);
  RefreshList();
  ListChange();
}

void TDownloadController::RemoveClick() {
  if (destroying_ || !queueExists_) return;
  int32_t row = services_.List.SelectedRow();
  if (row < 0 || row >= queue_.Count()) return;
  // The item goes with its row; its file stays where it is.
  TakeDownload(row);
  ListChange();
}

void TDownloadController::MoveClick(int32_t direction) {
  if (destroying_ || !queueExists_ || (direction != -1 && direction != 1)) return;
  int32_t from = services_.List.SelectedRow();
  int32_t to = from + direction;
  if (!CanMove(from, to)) return;
  queue_.Exchange(from, to);
  int32_t upper = std::min(from, to);
  services_.List.DeleteRow(upper + 1);
  services_.List.InsertRow(upper, RowOf(queue_.At(upper)));
  NoteQueueChanged();
  RefreshList();
  services_.List.SelectRow(to);
  ListChange();
}

void TDownloadController::ClearCompletedClick() {
  if (destroying_ || !queueExists_) return;
  for (int32_t i = queue_.Count() - 1; i >= 0; --i)
    if (IsDoneStatus(queue_.At(i).Status)) TakeDownload(i);
  RefreshList();
  ListChange();
}

void TDownloadController::RemoveActiveClick() {
  if (destroying_ || !queueExists_) return;
  // The running item is not in the queue and goes on.
  for (int32_t i = queue_.Count() - 1; i >= 0; --i)
    if (!IsDoneStatus(queue_.At(i).Status)) TakeDownload(i);
  RefreshList();
  ListChange();
}

void TDownloadController::AddCompletedClick(bool ticked) { services_.Settings.SetBool(kAddCompleted, ticked); }

void TDownloadController::AutoCloseClick(bool ticked) {
  services_.Settings.SetBool(kAutoClose, ticked);
  closeWhenDone_ = ticked;
}

void TDownloadController::ListChange() {
  if (destroying_) return;
  int32_t row = services_.List.SelectedRow();
  ShowItemError(row >= 0 && row < queue_.Count() ? &queue_.At(row) : nullptr);
  UpdateButtons();
}

void TDownloadController::ShowItemError(const TDownload* item) {
  services_.Controls.ShowStatusText(1, item && item->Status == dsError ? item->Error : std::string());
}

bool TDownloadController::CloseQuery() {
  if (!current_ || destroying_) return true;
  // A run that cannot save the list cannot keep the download for next time: it only asks.
  if (!queueUnreadable_.empty() || !queueRefused_.empty()) {
    const int32_t close = Ask(kCloseUnsavedQueryText, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNo);
    return destroying_ || close == mrYes;
  }
  int32_t answer = Ask(kCloseQueryText, TMsgDlgType::Confirmation, TMsgDlgButtons::YesNoCancel);
  if (destroying_) return true;
  if (answer == mrCancel) return false;
  // Yes keeps whatever runs now as a waiting item for the next start; No lets it go with the
  // window.
  if (answer == mrYes) PauseCurrent();
  return true;
}

uint32_t TDownloadController::RowTextColor(int32_t row, uint32_t listColor) const {
  if (destroying_ || row < 0 || row >= queue_.Count()) return listColor;
  switch (queue_.At(row).Status) {
    case dsCancelled:
    case dsFinished:
      return kGreyText;
    case dsError:
      return kDarkRedText;
  }
  return listColor;
}
