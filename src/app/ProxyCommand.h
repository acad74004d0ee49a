// The proxy command's logic: the dialog's fields, what reaches the engine, what the clients hear.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/EngineObject.h"

class ITransferEngine;

// The port field: a spin edit of at most five digits.
inline constexpr int32_t kProxyPortMin = 0;
inline constexpr int32_t kProxyPortMax = 65535;
inline constexpr int32_t kProxyPortDigits = 5;
inline constexpr int32_t kProxyPortAtDesign = 80;
// The engine takes a host of at most this many characters (its buffer holds them and a zero).
inline constexpr size_t kProxyHostCommandMax = kEngineTextMax;

// A proxy server as the engine keeps it.
struct TProxyServer {
  std::string Host;
  int32_t Port = 0;
  bool operator==(const TProxyServer&) const = default;
};

// The proxy dialog as the command uses it: filled before it is shown, read after it closed.
class IProxyDialog {
public:
  virtual ~IProxyDialog() = default;
  virtual void SetHost(const std::string& host) = 0;
  // The field keeps the value within its limits.
  virtual void SetPort(int32_t port) = 0;
  // Shows the dialog modally; true when it was closed with OK.
  virtual bool Execute() = 0;
  virtual std::string Host() const = 0;
  virtual int32_t Port() const = 0;
};

// Whether the port field is enabled for this host text: something is left once blanks and
// control characters are taken off both ends.
bool ProxyPortEnabled(const std::string& hostText);

// The host text as the command hands it to the engine: untrimmed, at most 4096 characters.
std::string ProxyCommandHost(const std::string& hostText);

// Whether this proxy host switches the diagnostic mode on: the diagnostic word, letter case aside.
bool IsDiagnosticProxy(const std::string& host);

// Fills the dialog with the proxy the engine keeps (the port field keeps the port within its
// limits).
void FillProxyDialog(IProxyDialog& dialog, ITransferEngine& engine);
// Hands the dialog's host and port to the engine, and returns the proxy that the engine keeps
// afterwards: that, not what was typed, is what the clients are told.
TProxyServer ApplyProxyDialog(const IProxyDialog& dialog, ITransferEngine& engine);
