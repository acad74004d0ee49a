// TUpdateCheck: looks for a newer program or engine library in the download service's version
// list with an engine object of its own, offers the update package, and queues it as the
// program's own download. Also the version list format, the decision and the due test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/SystemServices.h"
#include "app/TransferEngine.h"
#include "app/WindowMessages.h"
#include "settings/CustomSettings.h"
#include "ui/DialogTypes.h"

inline constexpr char kUpdateOfferText[] =
    "There's a new version of Orbalune Download Manager available. Do you want to download it now?";
inline constexpr char kNoNewVersionText[] = "There is no new version of Orbalune Download Manager";
inline constexpr char kUpdateCheckFailedText[] =
    "The check for a new version of Orbalune Download Manager failed: the version list could not be "
    "downloaded or read. Please try again later.";
// A check whose request URL is refused (a base URL from the settings that reads two ways) says so,
// followed by the reason.
inline constexpr char kUpdateAddressRefusedText[] =
    "The check for a new version of Orbalune Download Manager failed: the address of the download service "
    "was refused: ";
// The package's display name in its info string.
inline constexpr char kUpdateDisplayName[] = "Orbalune Download Manager update";
// Where the package goes, in the program folder's update folder.
inline constexpr char kUpdatePackageName[] = "downloader.veskinstaller";
// The version list is stored in the temporary folder under this name.
inline constexpr char kVersionListName[] = "veskdownloader_versions_free.zip";
// The setting that holds the day of the last check that read a version list.
inline constexpr char kLastUpdateCheck[] = "Last update check";
// A check is due when more than this many days have passed since that day.
inline constexpr double kUpdateCheckDays = 15.0;
// A version list is a few lines; a bigger file is not one.
inline constexpr size_t kVersionListMax = 64 * 1024;

// What a version list says.
struct TVersionList {
  std::string Dll = "0.0.0.0";  // newest engine library
  std::string Exe = "0.0.0.0";  // newest program
  bool HasVersion = false;      // a line for the library or the program was read
  bool SizeValid = true;        // no FILESIZE line, or one whose value is 0 to 2^31-1
  int32_t Size = 0;             // the package size in bytes, when valid
};

// Reads lines (ending at CR LF, LF or CR) of key, "=" and value, both trimmed, the key
// upper-cased; the last line of a key counts. A FILESIZE that is not a whole decimal number from
// 0 to 2^31-1 makes the list's size invalid.
TVersionList ParseVersionList(std::string_view text);

enum class TUpdateVerdict {
  Failed,   // no version list: nothing read, or nothing usable in it
  Current,  // installed versions as new as the listed ones
  Newer,    // an update to offer, of Size bytes
};
struct TUpdateDecision {
  TUpdateVerdict Verdict = TUpdateVerdict::Failed;
  int32_t Size = 0;
};
// Compares the listed versions with the installed ones (empty texts count as 0.0.0.0). A newer
// version with an invalid size offers nothing: such a list counts as failed.
TUpdateDecision DecideUpdate(const TVersionList& list, const std::string& installedDll,
                             const std::string& installedExe);

// Local date and time as days since 30 December 1899, the time of day as the fraction.
double DateTimeFromParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                         int32_t milliseconds);
// Whether a check is due at now (a date-and-time value) after the check recorded on day last.
bool IsUpdateCheckDue(double now, int32_t last);

// What the check needs of the main window.
class IUpdateCheckHost {
public:
  virtual ~IUpdateCheckHost() = default;
  // A modal message dialog; the message loop runs while it is open.
  virtual int32_t AskUser(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
  // Queues the update package as the program's own download and starts it when nothing runs.
  virtual void QueueUpdatePackage(const std::string& url, const std::string& destination, const std::string& info) = 0;
};

struct TUpdateCheckServices {
  IEngineLibrary& Engines;
  IClock& Clock;
  IFileSystem& Files;
  IWindowMessages& Window;
  TCustomSettings& Settings;
};

// Where the check looks, and the account it asks with; set once the engine library is loaded.
struct TUpdateCheckSetup {
  std::string ProgramFile;  // the program's own file
  std::string DllPath;      // the engine library
  std::string UpdateDir;    // the folder of the downloaded package, with a trailing backslash
  std::string UserName;
  std::string Password;
};

// One check runs at a time: from Check until its end report has been handled and its dialogs
// answered. The end report comes as a private message (kMsgUpdateInfoReady, WParam the
// transfer's end value, LParam the check's serial), so only the check that is running acts on it.
class TUpdateCheck : public ITransferEvents {
public:
  TUpdateCheck(const TUpdateCheckServices& services, IUpdateCheckHost& host);
  ~TUpdateCheck() override;
  TUpdateCheck(const TUpdateCheck&) = delete;
  TUpdateCheck& operator=(const TUpdateCheck&) = delete;

  // Makes checks possible.
  void Setup(const TUpdateCheckSetup& setup);
  // Starts a silent check when more than 15 days have passed since the recorded one.
  void CheckIfDue();
  // Starts fetching the version list. Silent checks show nothing. A manual check while a silent
  // one fetches makes that one manual; otherwise a running check is left alone.
  void Check(bool silent);
  // The update engine's events: the end of the transfer is posted to the window.
  void EngineEvent(int32_t id, int32_t event, int32_t value) override;
  // The end report, from the message loop.
  void InfoReady(uintptr_t wParam, intptr_t lParam);
  // The window's end: releases the engine and deletes the version list of an unfinished check;
  // nothing starts afterwards.
  void Shutdown();

  bool Running() const { return phase_ != TPhase::Idle; }
  bool Manual() const { return manual_; }
  bool HasEngine() const { return engine_ != nullptr; }
  const std::string& UpdateFile() const { return updateFile_; }
  uint32_t Serial() const { return serial_; }

private:
  enum class TPhase { Idle, Fetching, Reporting };

  // Reads the list, records the day when it named a version, and decides.
  TUpdateDecision ReadVersionsFile(const std::string& fileName);
  // Releases the engine and deletes the version list.
  void EndTransfer();
  void Report(TUpdateDecision decision);
  // The failure of a manual check; with a refused address, its reason.
  void ReportFailure(const std::string& refusal = {});

  TUpdateCheckServices services_;
  IUpdateCheckHost& host_;
  TUpdateCheckSetup setup_;
  bool ready_ = false;
  TPhase phase_ = TPhase::Idle;
  bool manual_ = false;
  std::unique_ptr<ITransferEngine> engine_;
  int32_t transferId_ = 0;
  std::string updateFile_;
  uint32_t serial_ = 0;
};
