// One HTTP or HTTPS download through WinHTTP, run on a worker thread.
#pragma once

#include <cstdint>
#include <string>

#include "EngineJobs.h"

struct TTransferRequest {
  std::string Url;
  std::string Destination;
  std::string ProxyHost;  // trimmed; empty for a direct connection
  int32_t ProxyPort = 0;
};

// The URL as sent: bytes that may not stand in a request line (blanks, control characters,
// non-ASCII) are percent-encoded, everything else, "\" included, is kept; a fragment is dropped.
// A host that holds such bytes (or a "%") is not fetched.
std::string PrepareRequestUrl(const std::string& url);

// Downloads the URL into the destination file and reports reset, total, progress and the end
// (1 for a complete 2xx body, else 0; a non-2xx body is written to the file all the same).
void RunTransfer(const TTransferRequest& request, TJobReporter& reporter);
