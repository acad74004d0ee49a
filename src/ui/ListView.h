// TListView: a report-style list view with columns, one data reference per row, selection
// notices and custom-drawn text colours.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/Control.h"

enum class TColumnAlignment { Left, Right };

class TListView : public TControl {
public:
  TListView() = default;
  ~TListView() override;

  // Single selection, whole-row selection, headers that do not sort, captions not editable.
  void Create(TForm& parent, int left, int top, int width, int height);
  // A column with AutoSize takes the width the other columns leave.
  void AddColumn(const std::string& caption, int width, TColumnAlignment alignment, bool autoSize = false);
  int ColumnWidth(int column) const;

  // Stops redrawing while rows are rebuilt; the calls nest.
  void BeginUpdate();
  void EndUpdate();
  void Clear();
  int AddItem(const std::string& caption, const std::vector<std::string>& subItems, void* data);
  // Inserts a row before the row at index (at the end when index is the count).
  int InsertItem(int index, const std::string& caption, const std::vector<std::string>& subItems, void* data);
  void DeleteItem(int index);
  int Count() const;
  std::string ItemText(int index, int subItem) const;
  void* Data(int index) const;
  // Index of the selected row, -1 when none. Kept from the control's change notices, so that
  // asking costs nothing however many rows there are.
  int Selected() const { return selected_; }
  void SetSelected(int index);

  // A row's state changed (selection, focus).
  std::function<void()> OnChange;
  // Before a row is drawn: color starts as the list's text colour and may be changed.
  std::function<void(int index, void* data, COLORREF& color)> OnCustomDrawItem;
  // Before a sub-item (column 1 and up) is drawn: color starts as the row's colour.
  std::function<void(int index, int subItem, void* data, COLORREF& color)> OnCustomDrawSubItem;
  // A mouse button was pressed on the list, at client coordinates x, y.
  std::function<void(TMouseButton button, int x, int y)> OnMouseDown;

protected:
  LRESULT HandleNotify(NMHDR* header) override;
  void ParentResized(int clientWidth, int clientHeight) override;

private:
  struct Column {
    int width;
    bool autoSize;
  };
  void FitAutoColumn();
  LRESULT CustomDraw(NMHDR* header);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR refData);

  std::vector<Column> columns_;
  int updateCount_ = 0;
  int selected_ = -1;
  COLORREF rowColor_ = 0;
};
