// TListView: SysListView32 in report view.
#include "ui/ListView.h"

#include <commctrl.h>

#include "ui/Form.h"

namespace {
// The same id installs and removes the subclass.
constexpr UINT_PTR kSubclassId = 1;
}

// Once the form's WM_NCDESTROY has run, Handle() is null and SubclassProc has already removed
// itself.
TListView::~TListView() {
  if (Handle()) RemoveWindowSubclass(Handle(), &TListView::SubclassProc, kSubclassId);
}

void TListView::Create(TForm& parent, int left, int top, int width, int height) {
  CreateChild(parent, WC_LISTVIEWA, "",
              WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
              WS_EX_CLIENTEDGE, left, top, width, height);
  if (!Handle()) return;
  // Full-row selection highlights and hit-tests the whole row, not just the first column.
  SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  // The object is the subclass's reference data; SubclassProc reads it back from there, so the
  // destructor removes the subclass while a window remains.
  SetWindowSubclass(Handle(), &TListView::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void TListView::AddColumn(const std::string& caption, int width, TColumnAlignment alignment, bool autoSize) {
  if (!Handle()) return;
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
  column.fmt = alignment == TColumnAlignment::Right ? LVCFMT_RIGHT : LVCFMT_LEFT;
  column.cx = width;
  column.pszText = const_cast<char*>(caption.c_str());
  // Column n shows sub-item n; columns are only ever appended.
  column.iSubItem = static_cast<int>(columns_.size());
  SendMessageA(Handle(), LVM_INSERTCOLUMNA, columns_.size(), reinterpret_cast<LPARAM>(&column));
  // The requested width is remembered, for FitAutoColumn's arithmetic.
  columns_.push_back({width, autoSize});
  FitAutoColumn();
}

int TListView::ColumnWidth(int column) const {
  if (!Handle()) return 0;
  return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
}

// Gives the last autoSize column whatever client width the fixed columns leave; other autoSize
// columns count toward neither. Example: client 500, fixed 120 and 80: width 300. Fixed widths are
// the requested ones, not those the user dragged.
void TListView::FitAutoColumn() {
  if (!Handle()) return;
  RECT client;
  GetClientRect(Handle(), &client);
  int fixed = 0, autoIndex = -1;
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i].autoSize)
      autoIndex = static_cast<int>(i);
    else
      fixed += columns_[i].width;
  }
  if (autoIndex < 0) return;
  int width = client.right - fixed;
  if (width < 0) width = 0;
  SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(autoIndex), MAKELPARAM(width, 0));
}

void TListView::ParentResized(int clientWidth, int clientHeight) {
  TControl::ParentResized(clientWidth, clientHeight);
  // The column is refitted after the control has moved or stretched.
  FitAutoColumn();
}

// Calls nest; redraw is switched off only by the outermost.
void TListView::BeginUpdate() {
  if (updateCount_++ == 0 && Handle()) SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TListView::EndUpdate() {
  // An unbalanced EndUpdate is ignored. Only the outermost turns redraw back on and repaints
  // everything.
  if (updateCount_ == 0 || --updateCount_ > 0 || !Handle()) return;
  SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
  InvalidateRect(Handle(), nullptr, TRUE);
}

void TListView::Clear() {
  if (Handle()) SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
  // selected_ is reset even without a window.
  selected_ = -1;
}

int TListView::AddItem(const std::string& caption, const std::vector<std::string>& subItems, void* data) {
  return InsertItem(Count(), caption, subItems, data);
}

void TListView::DeleteItem(int index) {
  if (!Handle() || !SendMessageA(Handle(), LVM_DELETEITEM, static_cast<WPARAM>(index), 0)) return;
  // Rows after the deleted one move up. Example: selected 5, delete 2: selected becomes 4.
  if (selected_ == index)
    selected_ = -1;
  else if (selected_ > index)
    --selected_;
}

int TListView::InsertItem(int index, const std::string& caption, const std::vector<std::string>& subItems,
                          void* data) {
  if (!Handle()) return -1;
  LVITEMA item{};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = const_cast<char*>(caption.c_str());
  item.lParam = reinterpret_cast<LPARAM>(data);
  // The returned index is where the row actually went; an index past the end appends.
  int inserted = static_cast<int>(SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
  if (inserted < 0) return -1;
  // A row inserted at or before the selection pushes it down by one.
  if (selected_ >= inserted) ++selected_;
  // Sub-item i goes to column i + 1; the caption is column 0.
  for (size_t i = 0; i < subItems.size(); ++i) {
    LVITEMA sub{};
    sub.iSubItem = static_cast<int>(i + 1);
    sub.pszText = const_cast<char*>(subItems[i].c_str());
    SendMessageA(Handle(), LVM_SETITEMTEXTA, static_cast<WPARAM>(inserted), reinterpret_cast<LPARAM>(&sub));
  }
  return inserted;
}

int TListView::Count() const {
  return Handle() ? static_cast<int>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::string TListView::ItemText(int index, int subItem) const {
  if (!Handle()) return {};
  // Longer cell texts come back cut to the buffer.
  char buffer[1100] = {};
  LVITEMA item{};
  item.iSubItem = subItem;
  item.pszText = buffer;
  item.cchTextMax = sizeof(buffer);
  SendMessageA(Handle(), LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  return buffer;
}

void* TListView::Data(int index) const {
  if (!Handle()) return nullptr;
  LVITEMA item{};
  item.mask = LVIF_PARAM;
  item.iItem = index;
  // Null for a bad index as well as for null data; callers cannot tell them apart.
  if (!SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<void*>(item.lParam);
}

void TListView::SetSelected(int index) {
  if (!Handle()) return;
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  // The old row loses selection and focus first. The state changes come back as LVN_ITEMCHANGED,
  // which keeps selected_ current.
  if (selected_ >= 0) {
    item.state = 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(selected_), reinterpret_cast<LPARAM>(&item));
  }
  // An index out of range, such as -1, leaves no row selected.
  if (index < 0 || index >= Count()) return;
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  SendMessageA(Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), FALSE);
}

LRESULT TListView::HandleNotify(NMHDR* header) {
  switch (header->code) {
    case NM_CUSTOMDRAW:
      return CustomDraw(header);
    case LVN_ITEMCHANGED: {
      auto* change = reinterpret_cast<NMLISTVIEW*>(header);
      if (!(change->uChanged & LVIF_STATE)) return 0;
      // Only a change of the selected bit moves selected_; iItem -1 stands for all rows.
      if ((change->uNewState ^ change->uOldState) & LVIS_SELECTED) {
        if (change->uNewState & LVIS_SELECTED)
          selected_ = change->iItem;
        else if (change->iItem == selected_ || change->iItem < 0)
          selected_ = -1;
      }
      // OnChange runs for every state change, focus changes included.
      if (OnChange) OnChange();
      return 0;
    }
    case LVN_DELETEALLITEMS:
      selected_ = -1;
      return 0;
  }
  return 0;
}

LRESULT TListView::CustomDraw(NMHDR* header) {
  auto* draw = reinterpret_cast<NMLVCUSTOMDRAW*>(header);
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Per-item notifications are asked for only when a handler is set.
      return (OnCustomDrawItem || OnCustomDrawSubItem) ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
    case CDDS_ITEMPREPAINT: {
      int index = static_cast<int>(draw->nmcd.dwItemSpec);
      // Each row starts from the window text colour, which the item handler may change.
      rowColor_ = GetSysColor(COLOR_WINDOWTEXT);
      if (OnCustomDrawItem) OnCustomDrawItem(index, reinterpret_cast<void*>(draw->nmcd.lItemlParam), rowColor_);
      draw->clrText = rowColor_;
      // CDRF_NEWFONT makes the list use the clrText set here.
      return OnCustomDrawSubItem ? CDRF_NOTIFYSUBITEMDRAW : CDRF_NEWFONT;
    }
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      // Each cell is given its colour: the first column keeps the row's, the others ask.
      int index = static_cast<int>(draw->nmcd.dwItemSpec);
      COLORREF color = rowColor_;
      if (draw->iSubItem > 0 && OnCustomDrawSubItem)
        OnCustomDrawSubItem(index, draw->iSubItem, reinterpret_cast<void*>(draw->nmcd.lItemlParam), color);
      draw->clrText = color;
      return CDRF_NEWFONT;
    }
  }
  return CDRF_DODEFAULT;
}

LRESULT CALLBACK TListView::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                                         DWORD_PTR refData) {
  auto* self = reinterpret_cast<TListView*>(refData);
  TMouseButton button;
  switch (msg) {
    case WM_LBUTTONDOWN:
      button = TMouseButton::Left;
      break;
    case WM_RBUTTONDOWN:
      button = TMouseButton::Right;
      break;
    case WM_MBUTTONDOWN:
      button = TMouseButton::Middle;
      break;
    // The subclass removes itself before the window is gone.
    case WM_NCDESTROY:
      RemoveWindowSubclass(hwnd, &TListView::SubclassProc, kSubclassId);
      return DefSubclassProc(hwnd, msg, wParam, lParam);
    default:
      return DefSubclassProc(hwnd, msg, wParam, lParam);
  }
  // The list selects the row under the mouse first, so the handler sees the new selection.
  LRESULT result = DefSubclassProc(hwnd, msg, wParam, lParam);
  // IsWindow guards against the default handling having destroyed the list.
  if (self->OnMouseDown && IsWindow(hwnd)) {
    try {
      // The short casts keep negative coordinates negative.
      self->OnMouseDown(button, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    } catch (const std::exception& e) {
      // Without a parent form the exception is swallowed.
      if (self->Parent()) self->Parent()->App().HandleException(e.what());
    }
  }
  return result;
}
