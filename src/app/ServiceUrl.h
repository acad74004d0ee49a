// The program's own requests to the download service.
#pragma once

#include <cstdint>
#include <string>

// Service paths of the version list and of the update package.
inline constexpr char kVersionListFile[] = "VeskInstallerFiles\\versions_free.zip";
inline constexpr char kUpdatePackageFile[] = "VeskInstallerFiles\\downloader_free.veskinstaller";

// The version list's request URL, with the account (from the base URL for free files).
std::string VersionListUrl(const std::string& user, const std::string& pwd);
// The update package's request URL as the service receives it, with the fallback account (from
// the base URL for paid files): what is checked before the package is offered.
std::string UpdatePackageRequest(int32_t sizeKB);
// The same with empty usr and pwd parameters. This is the URL the queue keeps, saves and shows;
// WithAccount completes it when the transfer starts.
std::string UpdatePackageUrl(int32_t sizeKB);
