// The program's own service requests, and URLs without the account in the clear.
#include "app/ServiceUrl.h"

#include <vector>

#include "engine/ServiceFormats.h"
#include "util/AbcString.h"

namespace {

// One parameter of a URL's query: where it starts (its name), where its value starts and where
// it ends (the next "&" or the end of the URL).
struct TQueryParameter {
  size_t Begin = 0;
  size_t Value = 0;
  size_t End = 0;
  std::string Name;
};

std::vector<TQueryParameter> QueryParameters(const std::string& url) {
  std::vector<TQueryParameter> parameters;
  size_t query = url.find('?');
  if (query == std::string::npos) return parameters;
  size_t begin = query + 1;
  while (begin <= url.size()) {
    size_t end = url.find('&', begin);
    if (end == std::string::npos) end = url.size();
    size_t equals = url.find('=', begin);
    TQueryParameter parameter;
    parameter.Begin = begin;
    parameter.End = end;
    parameter.Value = equals < end ? equals + 1 : end;
    parameter.Name = AsciiLower(url.substr(begin, (equals < end ? equals : end) - begin));
    parameters.push_back(parameter);
    begin = end + 1;
  }
  return parameters;
}

// Removes the first parameter of that name together with the "&" in front of it (or behind it,
// when it is the first one).
std::string RemoveQueryParameter(std::string url, const std::string& name) {
  for (const TQueryParameter& p : QueryParameters(url)) {
    if (p.Name != name) continue;
    if (url[p.Begin - 1] == '&')
      url.erase(p.Begin - 1, p.End - p.Begin + 1);
    else
      url.erase(p.Begin, p.End < url.size() ? p.End - p.Begin + 1 : p.End - p.Begin);
    break;
  }
  return url;
}

std::string AccountWord(const std::string& text) {
  return Trim(text).empty() ? ServiceSettings().FallbackAccount : text;
}

}  // namespace

std::string VersionListUrl(const std::string& user, const std::string& pwd) {
  return BuildServiceUrl(UrlEncode(kVersionListFile), user, pwd, "", 0, 0, true);
}

std::string UpdatePackageUrl(int32_t sizeKB) {
  std::string url = BuildServiceUrl(UrlEncode(kUpdatePackageFile), "", "", "", 0, sizeKB, false);
  return RemoveQueryParameter(RemoveQueryParameter(url, "usr"), "pwd");
}

std::string WithServiceAccount(const std::string& url, const std::string& user, const std::string& pwd) {
  std::vector<TQueryParameter> parameters = QueryParameters(url);
  if (parameters.empty()) return url;
  std::string account = "usr=" + UrlEncode(AccountWord(user)) + "&pwd=" + UrlEncode(AccountWord(pwd));
  for (const TQueryParameter& p : parameters)
    if (p.Name == "usr") return url;
  for (const TQueryParameter& p : parameters)
    if (p.Name == "cd") return url.substr(0, p.Begin) + account + "&" + url.substr(p.Begin);
  return url + (url.back() == '?' ? "" : "&") + account;
}

std::string MaskUrlPassword(const std::string& url) {
  std::string masked = url;
  std::vector<TQueryParameter> parameters = QueryParameters(url);
  // From the last parameter back, so that earlier positions stay valid.
  for (auto it = parameters.rbegin(); it != parameters.rend(); ++it)
    if (it->Name == "pwd" && it->End > it->Value) masked.replace(it->Value, it->End - it->Value, "*****");
  return masked;
}
