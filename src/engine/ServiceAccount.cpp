// The account parameters of download service URLs: removed, masked and filled in.
#include "engine/ServiceAccount.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "engine/RequestUrl.h"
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

// The authority as WinHTTP ends it: from after "scheme://" up to the first "/" or the end.
struct TAuthority {
  size_t begin = std::string::npos;
  size_t end = std::string::npos;
  bool Found() const { return begin != std::string::npos; }
};

TAuthority FindAuthority(const std::string& url) {
  size_t scheme = url.find("://");
  size_t firstEnd = url.find_first_of("/?#");
  if (scheme == std::string::npos || (firstEnd != std::string::npos && firstEnd < scheme)) return {};
  TAuthority authority;
  authority.begin = scheme + 3;
  authority.end = url.find('/', authority.begin);
  if (authority.end == std::string::npos) authority.end = url.size();
  return authority;
}

// Signs that one reader of an authority takes for a delimiter or drops and another does not.
// They stay in a stored URL whose password went, so that a URL refused for its authority stays
// refused.
bool IsAuthorityDelimiter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '@' || c == '\\' || c == '?' || c == '#' || byte <= 0x20 || byte == 0x7F;
}

// What any reader could take for the password of the user information: from the authority's
// first ":" up to its last "@". The URL standard ends the user information at the last "@"
// before the first "/", "\", "?" or "#"; WinHTTP at the first "@" before the first "/". Where the
// two agree (one "@", none of the others: a URL that is fetched) this is exactly the password;
// elsewhere it covers both.
struct TUserInfoPassword {
  size_t begin = 0;
  size_t end = 0;
  bool Empty() const { return end == begin; }
};

// The password's ":" is looked for from position from on.
TUserInfoPassword UserInfoPassword(const std::string& url, size_t from) {
  TAuthority authority = FindAuthority(url);
  if (!authority.Found() || authority.end == authority.begin) return {};
  size_t at = url.rfind('@', authority.end - 1);
  if (at == std::string::npos || at < authority.begin) return {};
  size_t colon = url.find(':', std::max(authority.begin, from));
  if (colon == std::string::npos || colon > at) return {};
  return {colon + 1, at};
}

// The URL with the password's characters replaced: each run of them between the delimiters it
// holds becomes mask, and the delimiters stay. With an empty mask the colon before the password
// goes too.
std::string ReplacePassword(const std::string& url, const std::string& mask, size_t from) {
  TUserInfoPassword password = UserInfoPassword(url, from);
  if (password.Empty()) return url;
  std::string result = url.substr(0, mask.empty() ? password.begin - 1 : password.begin);
  bool inRun = false;
  for (size_t i = password.begin; i < password.end; ++i) {
    if (IsAuthorityDelimiter(url[i])) {
      if (inRun) result += mask;
      inRun = false;
      result += url[i];
    } else {
      inRun = true;
    }
  }
  if (inRun) result += mask;
  result += url.substr(password.end);
  return result;
}

// The user information's password hidden: replaced by mask, or removed with its colon when mask
// is empty. A fetched URL loses exactly its password, then whatever WinHTTP would read as one in
// the URL as given; a refused one loses everything any reading could take for user information
// (see WithoutAccount), and mask and the last such "@" stand in its place.
std::string HideUserInfo(const std::string& url, const std::string& mask) {
  const TRequestUrl reading = ReadRequestUrl(url);
  if (reading.Accepted) {
    std::string text = url;
    const size_t colon = reading.PasswordColon;
    if (colon != std::string::npos && reading.UserInfoAt > colon + 1) {
      if (mask.empty())
        text.erase(colon, reading.UserInfoAt - colon);
      else
        text.replace(colon + 1, reading.UserInfoAt - colon - 1, mask);
    }
    // What WinHTTP would read as a password after the user information that was handled.
    const size_t after = reading.UserInfoAt == std::string::npos ? 0 : text.find('@', text.find("://")) + 1;
    return ReplacePassword(text, mask, after);
  }
  const size_t schemeColon = SchemeColon(url);
  const size_t start = schemeColon == std::string::npos ? 0 : schemeColon + 1;
  size_t end = std::string::npos;
  const size_t stop = url.find_first_of("?#", start);
  if (stop != start) {
    const size_t at = url.rfind('@', stop == std::string::npos ? std::string::npos : stop - 1);
    if (at != std::string::npos && at >= start) end = at;
  }
  const TAuthority authority = FindAuthority(url);
  if (authority.Found() && authority.end > authority.begin) {
    const size_t at = url.rfind('@', authority.end - 1);
    if (at != std::string::npos && at >= authority.begin && (end == std::string::npos || at > end)) end = at;
  }
  if (end == std::string::npos) return url;
  return url.substr(0, start) + mask + url.substr(end);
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

std::string WithoutAccount(const std::string& url) {
  // The user information first: the user name stays, the password goes with its colon. Its
  // password may hold a "?" or "#" that the parameters below would otherwise take for theirs.
  const std::string withoutUserInfo = HideUserInfo(url, "");
  std::vector<TQueryParam> params = QueryParams(withoutUserInfo);
  auto holdsPassword = [](const TQueryParam& param) {
    return param.name == "PWD" && param.valueEnd > param.valueBegin;
  };
  bool queryPassword = false;
  for (const TQueryParam& param : params)
    if (!param.inFragment && holdsPassword(param)) queryPassword = true;
  // A password in the query takes the query's user name with it, so that WithAccount finds both
  // empty and fills in the account when the transfer starts. A password in the fragment is never
  // sent: it goes alone, and the query stays as the service must receive it.
  return ReplaceValues(withoutUserInfo, params, [&](const TQueryParam& param, std::string& value) {
    value.clear();
    if (param.inFragment) return holdsPassword(param);
    return queryPassword && (param.name == "USR" || param.name == "PWD");
  });
}

std::string MaskPassword(const std::string& url) {
  const std::string masked = HideUserInfo(url, kMask);
  return ReplaceValues(masked, QueryParams(masked), [](const TQueryParam& param, std::string& value) {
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
