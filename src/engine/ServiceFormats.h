// Download service formats: the info string, the request URL and its encoding, the service's
// error reply, key-value lines of the version list, and the host-product folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The request builder's settings. Built-in defaults; LoadServiceSettings (Windows) applies the
// registry overrides at start.
struct TServiceSettings {
  std::string FreeBaseUrl;      // absolute web address ending in "/"
  std::string PaidBaseUrl;      // likewise
  std::string FallbackAccount;  // stands in for an empty user name or password
};
TServiceSettings DefaultServiceSettings();
const TServiceSettings& ServiceSettings();
void SetServiceSettings(const TServiceSettings& settings);

// A base URL as a setting accepts it: an address that ReadRequestUrl fetches, without query,
// fragment, user information, "\" or characters beyond ASCII, written as it is fetched (scheme
// and host in lower case) and ending in "/". Empty when the text is not such an address.
std::string NormalizeBaseUrl(std::string_view text);

// The error text a failed download keeps when its reply carries no message.
inline constexpr char kDefaultServiceError[] = "ERROR: Something went wrong";
// At most this many bytes of a reply are read.
inline constexpr size_t kServiceReplyMax = 4096;

// Characters with codes up to 32 removed at both ends.
std::string Trim(std::string_view s);

// The folder three levels above dir (a folder path ending in a backslash), with a trailing
// backslash; ".." at the drive root (or at a UNC share) removes nothing.
std::string GetHostRoot(const std::string& dir);

std::string MakeDownloadInfo(const std::string& f0, const std::string& f1, const std::string& name,
                             int32_t sizeKB, int32_t a, int32_t b);
void ParseDownloadInfo(const std::string& info, std::string& f0, std::string& f1, std::string& name,
                       int64_t& sizeKB, int32_t& a, int32_t& b);

std::string UrlEncode(std::string_view s);
std::string PlusToSpace(std::string s);
void SplitKeyValue(const std::string& s, bool upper, std::string& key, std::string& value);

// Reads the error code and message of a service reply (its first kServiceReplyMax bytes).
// errText starts as kDefaultServiceError and becomes "ERROR: " and the message when the reply
// has an ERRMSG part. The result is the ERRCODE value, 0 when absent.
int32_t ParseServiceReply(std::string_view reply, std::string& errText);
// The first line of a file (up to CR or LF), reading at most kServiceReplyMax bytes. False when
// the file cannot be opened or is empty.
bool ReadServiceReplyLine(const std::string& fileName, std::string& line);

// The request URL; the file name is encoded by the caller, user name and password are encoded
// here.
std::string BuildServiceUrl(const std::string& file, const std::string& user, const std::string& pwd,
                            const std::string& cd, int32_t pc, int64_t size, bool free);
