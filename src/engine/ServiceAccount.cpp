// The account parameters of download service URLs: removed, masked and filled in.
#include "engine/ServiceAccount.h"

#include <functional>
#include <vector>

#include "engine/ServiceFormats.h"

namespace {

constexpr char kMask[] = "*****";

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// One parameter of a URL's query: where its value starts and ends in the URL.
struct TQueryParam {
  std::string name;  // upper-cased
  size_t valueBegin = 0;
  size_t valueEnd = 0;
};

// The query's parameters, from after the first "?" up to a "#" or the end.
std::vector<TQueryParam> QueryParams(const std::string& url) {
  std::vector<TQueryParam> params;
  size_t query = url.find('?');
  if (query == std::string::npos) return params;
  size_t end = url.find('#', query);
  if (end == std::string::npos) end = url.size();
  size_t pos = query + 1;
  while (pos <= end) {
    size_t next = url.find('&', pos);
    if (next == std::string::npos || next > end) next = end;
    size_t equals = url.find('=', pos);
    if (equals != std::string::npos && equals < next)
      params.push_back({Upper(url.substr(pos, equals - pos)), equals + 1, next});
    else
      params.push_back({Upper(url.substr(pos, next - pos)), next, next});
    pos = next + 1;
  }
  return params;
}

const TQueryParam* FindParam(const std::vector<TQueryParam>& params, const char* name) {
  for (const TQueryParam& param : params)
    if (param.name == name) return &param;
  return nullptr;
}

// The URL with the values of the named parameters replaced, back to front so that the
// positions of the earlier ones hold.
std::string ReplaceValues(const std::string& url, const std::vector<TQueryParam>& params,
                          const std::function<bool(const TQueryParam&, std::string&)>& replacement) {
  std::string result = url;
  for (auto it = params.rbegin(); it != params.rend(); ++it) {
    std::string value;
    if (replacement(*it, value)) result.replace(it->valueBegin, it->valueEnd - it->valueBegin, value);
  }
  return result;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.size() >= prefix.size() && Upper(text.substr(0, prefix.size())) == Upper(prefix);
}

}  // namespace

std::string WithoutAccount(const std::string& url) {
  std::vector<TQueryParam> params = QueryParams(url);
  bool hasPassword = false;
  for (const TQueryParam& param : params)
    if (param.name == "PWD" && param.valueEnd > param.valueBegin) hasPassword = true;
  if (!hasPassword) return url;
  return ReplaceValues(url, params, [](const TQueryParam& param, std::string& value) {
    value.clear();
    return param.name == "USR" || param.name == "PWD";
  });
}

std::string MaskPassword(const std::string& url) {
  std::vector<TQueryParam> params = QueryParams(url);
  return ReplaceValues(url, params, [](const TQueryParam& param, std::string& value) {
    if (param.name != "PWD" || param.valueEnd == param.valueBegin) return false;
    value = kMask;
    return true;
  });
}

bool IsServiceUrl(const std::string& url) {
  const TServiceSettings& settings = ServiceSettings();
  return StartsWithIgnoringCase(url, settings.FreeBaseUrl) || StartsWithIgnoringCase(url, settings.PaidBaseUrl);
}

std::string WithAccount(const std::string& url, const std::string& user, const std::string& pwd) {
  if (!IsServiceUrl(url)) return url;
  std::vector<TQueryParam> params = QueryParams(url);
  const TQueryParam* usr = FindParam(params, "USR");
  const TQueryParam* password = FindParam(params, "PWD");
  if (!usr || !password || usr->valueEnd != usr->valueBegin || password->valueEnd != password->valueBegin)
    return url;
  const std::string& fallback = ServiceSettings().FallbackAccount;
  std::string u = UrlEncode(Trim(user).empty() ? fallback : user);
  std::string p = UrlEncode(Trim(pwd).empty() ? fallback : pwd);
  return ReplaceValues(url, params, [&](const TQueryParam& param, std::string& value) {
    // Only the first of each, the ones the service reads.
    if (&param == usr) {
      value = u;
      return true;
    }
    if (&param == password) {
      value = p;
      return true;
    }
    return false;
  });
}
