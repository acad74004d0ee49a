// The program's own requests to the download service.
#include "app/ServiceUrl.h"

#include "engine/ServiceAccount.h"
#include "engine/ServiceFormats.h"

std::string VersionListUrl(const std::string& user, const std::string& pwd) {
  return BuildServiceUrl(UrlEncode(kVersionListFile), user, pwd, "", 0, 0, true);
}

// User and password go in empty here, unlike the version list's request; only the size in KB
// varies.
std::string UpdatePackageRequest(int32_t sizeKB) {
  return BuildServiceUrl(UrlEncode(kUpdatePackageFile), "", "", "", 0, sizeKB, false);
}

// Derived from the request itself, so the kept URL and the checked request differ only by what
// WithoutAccount removes.
std::string UpdatePackageUrl(int32_t sizeKB) { return WithoutAccount(UpdatePackageRequest(sizeKB)); }
