// TConfigureProxyDlg: the modal dialog in which the user edits the engine's proxy host and port.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "app/ProxyCommand.h"
#include "ui/Button.h"
#include "ui/Edit.h"
#include "ui/Form.h"
#include "ui/GroupBox.h"
#include "ui/Handles.h"
#include "ui/Label.h"
#include "ui/SpinEdit.h"

class TConfigureProxyDlg : public TForm, public IProxyDialog {
public:
  explicit TConfigureProxyDlg(TApplication& app);
  ~TConfigureProxyDlg() override;

  // Creates the hidden dialog window, owned by owner (the main window), and its controls.
  void Create(HWND owner);

  // Shows the dialog modally, centred on the main window; true when it was closed with OK.
  bool Execute() override;
  // The port field is enabled exactly when the host text holds more than blanks.
  void UpdatePortEnabled();

  // IProxyDialog
  void SetHost(const std::string& host) override { ProxyEdit.SetText(host); }
  void SetPort(int32_t port) override { ProxyPortSpin.SetValue(port); }
  std::string Host() const override { return ProxyEdit.Text(); }
  int32_t Port() const override { return ProxyPortSpin.Value(); }

  // The controls, in tab order: the buttons, then the box with the host and the port.
  TButton OKBtn;
  TButton CancelBtn;
  TGroupBox GroupBox1;
  TLabel Label1;
  TEdit ProxyEdit;
  TLabel Label2;
  TSpinEdit ProxyPortSpin;

protected:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;

private:
  void OKBtnClick();
  void CancelBtnClick();
  void ProxyEditChange();
  // A key released while the dialog itself has the focus.
  void FormKeyUp(WORD key);
  void CenterOnMainForm();

  UniqueFont buttonFont_;
};

// The one proxy dialog, made by the program after the main window; nullptr before, and again
// once the dialog is destroyed.
extern TConfigureProxyDlg* ConfigureProxyDlg;
