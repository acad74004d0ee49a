// The proxy command's logic: field rules, the command to the engine, the proxy it then keeps.
#include "app/ProxyCommand.h"

#include "app/DownloadController.h"
#include "app/TransferEngine.h"
#include "util/AbcString.h"

namespace {

// Blanks and control characters, as the class library's Trim takes them off. Bytes above 127
// are text of the ANSI code page, never blanks.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

bool ProxyPortEnabled(const std::string& hostText) {
  for (char c : hostText)
    if (!IsTrimmed(c)) return true;
  return false;
}

std::string ProxyCommandHost(const std::string& hostText) { return hostText.substr(0, kProxyHostCommandMax); }

bool IsDiagnosticProxy(const std::string& host) { return AsciiLower(host) == kDiagnosticWord; }

void FillProxyDialog(IProxyDialog& dialog, ITransferEngine& engine) {
  dialog.SetHost(engine.ProxyHost());
  dialog.SetPort(engine.ProxyPort());
}

TProxyServer ApplyProxyDialog(const IProxyDialog& dialog, ITransferEngine& engine) {
  engine.SetProxy(ProxyCommandHost(dialog.Host()), dialog.Port());
  return {engine.ProxyHost(), engine.ProxyPort()};
}
