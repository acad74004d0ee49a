// Registry overrides of the request builder's settings (Windows).
#pragma once

// Registry key (HKEY_CURRENT_USER) and value names that override the built-in defaults.
inline constexpr char kServiceSettingsKey[] = "Software\\Tarvenic\\Vesk Download Manager";
inline constexpr char kFreeBaseUrlValue[] = "Service free base URL";
inline constexpr char kPaidBaseUrlValue[] = "Service paid base URL";
inline constexpr char kFallbackAccountValue[] = "Service fallback account";

// Start-up of the service settings: built-in defaults, then each REG_SZ override that is a valid
// base URL (or a non-blank account word) replaces its default.
void LoadServiceSettings();
