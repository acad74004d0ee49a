// TDownload: one queued, running or ended download, its statuses and flags, its derived texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IFileSystem;
struct TStoredForm;

// Statuses. 2, 3 and 4 are the done statuses.
inline constexpr uint8_t dsQueued = 0;  // waiting, also paused
inline constexpr uint8_t dsActive = 1;  // running; never in the queue
inline constexpr uint8_t dsError = 2;
inline constexpr uint8_t dsCancelled = 3;
inline constexpr uint8_t dsFinished = 4;

// Flags; other bits are carried and ignored.
inline constexpr int32_t dfInstall = 1;             // install after a successful transfer
inline constexpr int32_t dfDeleteFile = 2;          // delete the file when the item ends
inline constexpr int32_t dfShowFolders = 4;         // display name shows the info folders
inline constexpr int32_t dfInstallIntoFolders = 8;  // install target gets the info folders
inline constexpr int32_t dfSelfUpdate = 16;         // the program's own update package

// Error code with which the download service says it is unavailable.
inline constexpr int32_t kServiceUnavailable = 503;

bool IsDoneStatus(uint8_t status);

class TDownload {
public:
  TDownload(const std::string& url, const std::string& destination, const std::string& info);

  int32_t Client = 0;
  std::string URL;
  std::string Destination;
  std::string Info;
  std::string SubPath;
  int32_t Flags = 0;
  int32_t TransferId = 0;
  uint8_t Status = dsQueued;
  std::string Error;
  std::string VeskPath;  // empty, or ending with a backslash
  // The URL was read back from the store, which keeps it without its password: the account
  // goes back in when the transfer starts.
  bool AccountRemoved = false;
  // The item as last handed to the store, shared with the writer's copies; made again only when
  // the item no longer matches it.
  mutable std::shared_ptr<const TStoredForm> StoredForm;

  // The info string's name, after its folders when Flags has dfShowFolders.
  std::string GetDisplayName() const;
  // The folder the package installs into: SubPath with a backslash, then with dfInstallIntoFolders
  // the info folders each with a backslash; empty when SubPath is empty.
  std::string GetInstallTarget() const;
  // The declared size in bytes (kilobytes times 1024 on 32 bits); 0 when none is declared.
  int32_t GetSize() const;
  // The declared size as the list shows it ("1.5 MB").
  std::string GetSizeText() const;
  // "error", "cancelled", "finished"; empty for waiting and running items.
  std::string GetStatusText() const;
  // Sets Error from the service's reply left in the downloaded file and returns the reply's
  // error code (0 when none). Error keeps "ERROR: Something went wrong" when the file is
  // missing, unreadable, empty, or its reply carries no message.
  int32_t ReadServerError(IFileSystem& files);
};
