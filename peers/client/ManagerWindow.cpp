// The running manager's window read from another process: messages that the system carries
// across processes, and the list view's texts through a buffer in the manager's memory.
#include "ManagerWindow.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

namespace {

// Send gives up after this long on a window that answers slowly; with SMTO_ABORTIFHUNG it returns
// without waiting the full time when the receiving thread counts as hung.
constexpr UINT kSendTimeoutMs = 5000;
// The size in chars of every text buffer here, local and remote, so a text is at most 4095 chars
// plus its terminator.
constexpr int kTextMax = 4096;

// False on timeout or failure, and result is then left as it was, so a caller's earlier value
// survives a failed send.
bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutA(window, msg, wParam, lParam, SMTO_NORMAL | SMTO_ABORTIFHUNG, kSendTimeoutMs, &answer))
    return false;
  result = static_cast<LRESULT>(answer);
  return true;
}

// Class names longer than 255 chars are cut off; on failure the zeroed buffer gives an empty
// string.
std::string ClassOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Class names are matched regardless of case, so "static" and "Static" both match.
bool SameText(const std::string& a, const char* b) { return lstrcmpiA(a.c_str(), b) == 0; }

// Memory in another process, freed with it.
class TRemoteMemory {
public:
  // When VirtualAllocEx fails, the address stays null and Get returns null, so callers must check
  // it before use.
  TRemoteMemory(HANDLE process, size_t size)
      : process_(process), address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT, PAGE_READWRITE)) {}
  // MEM_RELEASE needs size 0 and frees the whole region reserved by the constructor.
  ~TRemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  // Copying is deleted so the region is freed exactly once.
  TRemoteMemory(const TRemoteMemory&) = delete;
  TRemoteMemory& operator=(const TRemoteMemory&) = delete;
  char* Get() const { return static_cast<char*>(address_); }

private:
  HANDLE process_;
  void* address_;
};

// A failed query counts as not WOW64.
bool IsWow64(HANDLE process) {
  BOOL wow = FALSE;
  return IsWow64Process(process, &wow) && wow;
}

// Each cell is fetched by writing an LVITEMA into the manager's memory, sending LVM_GETITEMTEXTA
// with that remote address and reading the text back from the same region.
bool ReadRows(const TManagerWindow& manager, HWND list, int32_t count, std::vector<TRowText>& rows,
              std::string& error) {
  // VM_OPERATION covers VirtualAllocEx and VirtualFreeEx, VM_READ and VM_WRITE the copies, and the
  // query right IsWow64Process.
  UniqueKernelHandle process(OpenProcess(
      PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
      manager.ProcessId));
  if (!process) {
    error = "cannot open the manager's process (error code " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // The item structure holds a pointer: both sides must agree on its size.
  if (IsWow64(process.Get()) != IsWow64(GetCurrentProcess())) {
    error = "the list rows of a manager of another bitness cannot be read";
    return false;
  }
  // One region holds the item structure at its start and the text buffer right after it.
  TRemoteMemory remote(process.Get(), sizeof(LVITEMA) + kTextMax);
  if (!remote.Get()) {
    error = "cannot reserve memory in the manager's process (error code " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // On a failure partway, rows keeps the complete rows read before the failing one.
  rows.clear();
  for (int32_t row = 0; row < count; ++row) {
    std::string texts[3];
    for (int column = 0; column < 3; ++column) {
      // The item is rebuilt and written again for each cell because iSubItem changes, and the list
      // view reads it in its own process, not from this stack copy.
      LVITEMA item{};
      item.mask = LVIF_TEXT;
      item.iItem = row;
      item.iSubItem = column;
      // The address is valid only in the manager's process; the list view writes the text there.
      item.pszText = remote.Get() + sizeof(LVITEMA);
      item.cchTextMax = kTextMax;
      LRESULT length = 0;
      if (!WriteProcessMemory(process.Get(), remote.Get(), &item, sizeof item, nullptr) ||
          !Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.Get()), length)) {
        error = "cannot read row " + std::to_string(row);
        return false;
      }
      // The message returns the text's length without its terminator; a value above 4095 is cut to
      // 4095 and a negative one becomes 0.
      length = std::clamp<LRESULT>(length, 0, kTextMax - 1);
      std::string text(static_cast<size_t>(length), '\0');
      // An empty cell skips the read and stays an empty string.
      if (length > 0 &&
          !ReadProcessMemory(process.Get(), remote.Get() + sizeof(LVITEMA), text.data(), text.size(), nullptr)) {
        error = "cannot read row " + std::to_string(row);
        return false;
      }
      texts[column] = text;
    }
    // Columns 0, 1 and 2 become Name, Size and Status.
    rows.push_back({texts[0], texts[1], texts[2]});
  }
  return true;
}

}  // namespace

bool FindManager(TManagerWindow& manager, const TStampPlace& place) {
  int32_t lastTime = 0;
  HWND main = nullptr;
  // Reset first, so a false return leaves every field empty.
  manager = {};
  if (!IsManagerRunning(lastTime, main, place)) return false;
  manager.Main = main;
  // App is null when the main window has no owner; ReadWindowState then leaves Title empty.
  manager.App = GetWindow(main, GW_OWNER);
  manager.ThreadId = GetWindowThreadProcessId(main, &manager.ProcessId);
  // A zero thread id means the window had already gone.
  return manager.ThreadId != 0;
}

std::string TextOf(HWND window) {
  std::vector<char> buffer(kTextMax, '\0');
  LRESULT length = 0;
  if (!Send(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), length)) return {};
  // The length comes from the buffer, not the reply, and is bounded by its size; a failed send
  // gives an empty string.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

std::vector<TChildControl> ChildControls(HWND parent) {
  struct Search {
    HWND parent;
    std::vector<TChildControl> found;
  } search{parent, {}};
  // EnumChildWindows visits every descendant, not only direct children.
  EnumChildWindows(
      parent,
      [](HWND child, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        // Only windows whose parent is the given window are kept.
        if (GetAncestor(child, GA_PARENT) != s->parent) return TRUE;
        TChildControl control;
        control.Handle = child;
        control.ClassName = ClassOf(child);
        control.Text = TextOf(child);
        GetWindowRect(child, &control.Bounds);
        // The RECT's two corners are converted from screen coordinates to the parent's client
        // coordinates.
        MapWindowPoints(nullptr, s->parent, reinterpret_cast<POINT*>(&control.Bounds), 2);
        control.Visible = IsWindowVisible(child) != FALSE;
        s->found.push_back(control);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool ReadWindowState(const TManagerWindow& manager, bool withRows, TWindowState& state, std::string& error) {
  state = {};
  if (!IsWindow(manager.Main)) {
    error = "the manager's window is gone";
    return false;
  }
  state.Caption = TextOf(manager.Main);
  // Without an application window, Title stays empty.
  if (manager.App) state.Title = TextOf(manager.App);
  std::vector<TChildControl> labels;
  HWND list = nullptr;
  for (const TChildControl& control : ChildControls(manager.Main)) {
    if (SameText(control.ClassName, "Static")) {
      labels.push_back(control);
    } else if (SameText(control.ClassName, PROGRESS_CLASSA)) {
      state.BarVisible = control.Visible;
      LRESULT value = 0;
      // PBM_GETRANGE with FALSE returns the high limit; each value is set only when its send
      // succeeds.
      if (Send(control.Handle, PBM_GETPOS, 0, 0, value)) state.BarPosition = static_cast<int32_t>(value);
      if (Send(control.Handle, PBM_GETRANGE, FALSE, 0, value)) state.BarMax = static_cast<int32_t>(value);
    } else if (SameText(control.ClassName, WC_LISTVIEWA)) {
      // With several list views, the last one enumerated is used.
      list = control.Handle;
    }
  }
  // The name label sits above the progress label.
  std::sort(labels.begin(), labels.end(),
            [](const TChildControl& a, const TChildControl& b) { return a.Bounds.top < b.Bounds.top; });
  // Exactly two static labels are required; with tops 10 and 40, the label at 10 becomes Name and
  // the one at 40 becomes Progress.
  if (labels.size() != 2 || !list) {
    error = "the window does not hold the manager's two labels and list";
    return false;
  }
  state.Name = labels[0].Text;
  state.Progress = labels[1].Text;
  LRESULT count = 0;
  if (!Send(list, LVM_GETITEMCOUNT, 0, 0, count)) {
    error = "the list does not answer";
    return false;
  }
  state.RowCount = static_cast<int32_t>(count);
  // Without withRows this succeeds at once and Rows stays empty.
  return !withRows || ReadRows(manager, list, state.RowCount, state.Rows, error);
}

// The first window in enumeration order wins; text is matched as a case-sensitive substring of a
// static control's text.
HWND FindDialog(DWORD processId, const std::string& text) {
  struct Search {
    DWORD processId;
    const std::string& text;
    HWND found;
  } search{processId, text, nullptr};
  EnumWindows(
      [](HWND window, LPARAM param) CALLBACK -> BOOL {
        auto* s = reinterpret_cast<Search*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->processId || !IsWindowVisible(window)) return TRUE;
        for (const TChildControl& control : ChildControls(window)) {
          if (SameText(control.ClassName, "Static") && control.Text.find(s->text) != std::string::npos) {
            s->found = window;
            // Returning FALSE ends EnumWindows early.
            return FALSE;
          }
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The class is matched regardless of case but the caption exactly; true only means BM_CLICK was
// delivered to the first matching button.
bool PressButton(HWND dialog, const std::string& caption) {
  for (const TChildControl& control : ChildControls(dialog)) {
    if (SameText(control.ClassName, "Button") && control.Text == caption) {
      LRESULT ignored = 0;
      return Send(control.Handle, BM_CLICK, 0, 0, ignored);
    }
  }
  return false;
}

int32_t CloseManager(const TManagerWindow& manager, DWORD timeoutMs) {
  // The handle is opened before WM_CLOSE is posted, so the wait does not depend on the process
  // still being found afterwards.
  UniqueKernelHandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, manager.ProcessId));
  // -1 also comes back when the process cannot be opened or the post fails.
  if (!process || !PostMessageA(manager.Main, WM_CLOSE, 0, 0)) return -1;
  // PostMessageA does not wait for the window to handle the message, so the end is awaited on the
  // process handle.
  if (WaitForSingleObject(process.Get(), timeoutMs) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(process.Get(), &code);
  return static_cast<int32_t>(code);
}
