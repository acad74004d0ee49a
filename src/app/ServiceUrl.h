// The program's own requests to the download service, and keeping the account out of URLs that
// are stored, shown or copied.
#pragma once

#include <cstdint>
#include <string>

// Service paths of the version list and of the update package.
inline constexpr char kVersionListFile[] = "VeskInstallerFiles\\versions_free.zip";
inline constexpr char kUpdatePackageFile[] = "VeskInstallerFiles\\downloader_free.veskinstaller";

// The version list's request URL, with the account (from the base URL for free files).
std::string VersionListUrl(const std::string& user, const std::string& pwd);
// The update package's request URL without its usr and pwd parameters (from the base URL for
// paid files). This is the URL the queue keeps, saves and shows; WithServiceAccount completes it
// when the transfer starts.
std::string UpdatePackageUrl(int32_t sizeKB);
// An account-free service URL with usr and pwd inserted before its cd parameter, as the request
// builder writes them (URL-encoded, the fallback word for an empty text). A URL that has no
// query, or already names a user, comes back unchanged.
std::string WithServiceAccount(const std::string& url, const std::string& user, const std::string& pwd);
// The URL with the value of every pwd parameter of its query replaced by asterisks, for showing
// and copying.
std::string MaskUrlPassword(const std::string& url);
