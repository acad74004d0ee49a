// The host of a fetched address as this program writes it (scheme, "://", host, then ":", "/" or
// the end), for comparing it with what another reader takes for the host.
#pragma once

#include <string>

inline std::string HostOf(const std::string& fetch) {
  const size_t begin = fetch.find("://") + 3;
  if (fetch[begin] == '[') return fetch.substr(begin, fetch.find(']', begin) + 1 - begin);
  return fetch.substr(begin, fetch.find_first_of(":/", begin) - begin);
}
