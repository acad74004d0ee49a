// TControl: a child window of a form, placed by bounds and anchors, with the form's font.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

class TForm;

// Which sides of the form a control keeps its distance to when the form is resized.
enum TAnchor : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };

enum class TMouseButton { Left, Right, Middle };

class TControl {
public:
  TControl() = default;
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // The window is owned by its parent window and is destroyed with it.
  HWND Handle() const { return handle_; }
  TForm* Parent() const { return parent_; }

  // Bounds in the parent's client coordinates. Setting them also fixes the distances that the
  // anchors keep from now on.
  void SetBounds(int left, int top, int width, int height);
  RECT BoundsRect() const;
  int Left() const { return BoundsRect().left; }
  int Top() const { return BoundsRect().top; }
  int Width() const;
  int Height() const;

  void SetAnchors(uint8_t anchors);
  uint8_t Anchors() const { return anchors_; }

  // Virtual for controls made of more than one window.
  virtual void SetEnabled(bool enabled);
  bool Enabled() const;
  virtual void SetVisible(bool visible);
  bool Visible() const;
  void SetCaption(const std::string& text);
  std::string Caption() const;
  // A font of the control's own instead of the form's; the caller keeps it alive.
  void SetFont(HFONT font);
  HFONT Font() const;

  // A free value for the owner's use (the program marks button roles and move directions with it).
  int32_t Tag = 0;

protected:
  // Creates the child window inside the form with the form's font and registers it there.
  void CreateChild(TForm& parent, const char* className, const std::string& text, DWORD style,
                   DWORD exStyle, int left, int top, int width, int height, int id = 0);

  // Notifications the form passes on from its window procedure.
  virtual void HandleCommand(WORD /*code*/) {}
  virtual LRESULT HandleNotify(NMHDR* /*header*/) { return 0; }
  // The form's client area changed size: move by the anchors.
  virtual void ParentResized(int clientWidth, int clientHeight);

private:
  friend class TForm;
  void RememberMargins();

  HWND handle_ = nullptr;
  TForm* parent_ = nullptr;
  uint8_t anchors_ = akLeft | akTop;
  int rightMargin_ = 0;
  int bottomMargin_ = 0;
};
