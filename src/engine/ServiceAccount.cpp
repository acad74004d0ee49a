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

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A parameter name as a server reads it: %XX sequences decoded, then upper-cased, so that
// "p%77d" is "PWD".
std::string DecodedName(const std::string& name) {
  std::string decoded;
  for (size_t i = 0; i < name.size(); ++i) {
    int high = 0, low = 0;
    if (name[i] == '%' && i + 2 < name.size() && (high = HexDigit(name[i + 1])) >= 0 &&
        (low = HexDigit(name[i + 2])) >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += name[i];
    }
  }
  return Upper(decoded);
}

// One parameter of a URL's query or fragment: where its value starts and ends in the URL.
struct TQueryParam {
  std::string name;  // decoded and upper-cased
  size_t valueBegin = 0;
  size_t valueEnd = 0;
  bool inFragment = false;
};

// The "name=value" parameters of url[begin, end), split at any of the separators.
void AddParams(const std::string& url, size_t begin, size_t end, const char* separators, bool inFragment,
               std::vector<TQueryParam>& params) {
  size_t pos = begin;
  while (pos <= end) {
    size_t next = url.find_first_of(separators, pos);
    if (next == std::string::npos || next > end) next = end;
    size_t equals = url.find('=', pos);
    if (equals != std::string::npos && equals < next)
      params.push_back({DecodedName(url.substr(pos, equals - pos)), equals + 1, next, inFragment});
    else
      params.push_back({DecodedName(url.substr(pos, next - pos)), next, next, inFragment});
    pos = next + 1;
  }
}

// The parameters of the query (after the first "?" up to a "#") and of the fragment (after
// the "#"): a fragment never reaches the server, but it is stored and shown with the URL.
std::vector<TQueryParam> QueryParams(const std::string& url) {
  std::vector<TQueryParam> params;
  size_t hash = url.find('#');
  size_t queryEnd = hash == std::string::npos ? url.size() : hash;
  size_t query = url.find('?');
  if (query != std::string::npos && query < queryEnd) AddParams(url, query + 1, queryEnd, "&", false, params);
  if (hash != std::string::npos) AddParams(url, hash + 1, url.size(), "&?", true, params);
  return params;
}

// Where the URL's authority starts, after "scheme://"; npos when it has none.
size_t AuthorityStart(const std::string& url) {
  size_t scheme = url.find("://");
  size_t firstEnd = url.find_first_of("/?#");
  if (scheme == std::string::npos || (firstEnd != std::string::npos && firstEnd < scheme)) return std::string::npos;
  return scheme + 3;
}

// Where the password of the authority's user information ("user:password@host") lies in the
// URL; empty when the URL carries none. The authority ends at the first "/" and the user
// information at the first "@", as WinHTTP's URL parser ends them: "http://u:p@host\x@y/" names
// the host "host\x@y" there, and taking the password up to the last "@" would store a URL that
// names the host "y". Where the URL standard ends the authority earlier, at a "?" or "#", the
// password that WinHTTP would read is found all the same.
struct TUserInfoPassword {
  size_t begin = 0;
  size_t end = 0;
  bool Empty() const { return end == begin; }
};

TUserInfoPassword UserInfoPassword(const std::string& url) {
  size_t authority = AuthorityStart(url);
  if (authority == std::string::npos) return {};
  size_t authorityEnd = url.find('/', authority);
  if (authorityEnd == std::string::npos) authorityEnd = url.size();
  size_t at = url.find('@', authority);
  if (at == std::string::npos || at >= authorityEnd) return {};
  size_t colon = url.find(':', authority);
  if (colon == std::string::npos || colon > at) return {};
  return {colon + 1, at};
}

// The first query parameter of that name: the one the service reads.
const TQueryParam* FindParam(const std::vector<TQueryParam>& params, const char* name) {
  for (const TQueryParam& param : params)
    if (!param.inFragment && param.name == name) return &param;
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

bool AuthorityReadsTwoWays(const std::string& url) {
  size_t authority = AuthorityStart(url);
  return authority != std::string::npos && url.find_first_of("/?#", authority) != url.find('/', authority);
}

std::string WithoutAccount(const std::string& url) {
  std::vector<TQueryParam> params = QueryParams(url);
  auto holdsPassword = [](const TQueryParam& param) {
    return param.name == "PWD" && param.valueEnd > param.valueBegin;
  };
  bool queryPassword = false;
  for (const TQueryParam& param : params)
    if (!param.inFragment && holdsPassword(param)) queryPassword = true;
  // A password in the query takes the query's user name with it, so that WithAccount finds both
  // empty and fills in the account when the transfer starts. A password in the fragment is never
  // sent: it goes alone, and the query stays as the service must receive it.
  std::string result = ReplaceValues(url, params, [&](const TQueryParam& param, std::string& value) {
    value.clear();
    if (param.inFragment) return holdsPassword(param);
    return queryPassword && (param.name == "USR" || param.name == "PWD");
  });
  // The user information comes before every parameter, so its position still holds; the user
  // name stays, the password goes with its colon.
  TUserInfoPassword userInfo = UserInfoPassword(url);
  if (!userInfo.Empty()) result.erase(userInfo.begin - 1, userInfo.end - userInfo.begin + 1);
  return result;
}

std::string MaskPassword(const std::string& url) {
  std::vector<TQueryParam> params = QueryParams(url);
  std::string result = ReplaceValues(url, params, [](const TQueryParam& param, std::string& value) {
    if (param.name != "PWD" || param.valueEnd == param.valueBegin) return false;
    value = kMask;
    return true;
  });
  TUserInfoPassword userInfo = UserInfoPassword(url);
  if (!userInfo.Empty()) result.replace(userInfo.begin, userInfo.end - userInfo.begin, kMask);
  return result;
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
