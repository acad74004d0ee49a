// How the program reads every URL it fetches or stores: one reading, which the URL standard,
// WinHTTP and this program share, or a refusal that says what is wrong.
#pragma once

#include <cstddef>
#include <string>

// A URL is fetched only when it reads one way:
// - no control character anywhere (the URL standard drops tabs and line breaks, WinHTTP keeps
//   them);
// - the scheme http or https (any case), followed by exactly "//" (the standard also reads
//   "http:/host", "http:\\host", "http:host" and "http:///host", WinHTTP does not);
// - an authority, which ends at the first "/", "?", "#" or the end: a "\" there is refused (the
//   standard ends the authority at it, WinHTTP reads on), as is more than one "@" (the standard
//   ends the user information at the last, WinHTTP at the first) and a blank;
// - a host of letters, digits and the signs the standard allows in a domain ("%", "<", ">", "^",
//   "|", "[" and "]" are refused), or an IPv6 address in brackets; a host that ends in a number
//   must be an IPv4 address as the standard reads it ("127.1" is 127.0.0.1, "1.2.3.4.5" is
//   refused); a host with characters beyond ASCII is converted to its "xn--" form by the
//   system's conversion, and refused where that conversion and the standard's could differ;
// - a port, when given, of digits from 1 to 65535 (WinHTTP takes port 0 for the default one).
// What is fetched is the standard's reading written so that WinHTTP reads it the same way: the
// scheme and host in lower case, the port without leading zeros, no user information (it is
// never sent), a "/" before a query that follows the host at once, and no fragment:
// "HTTP://Host?x=1#f" is fetched as "http://host/?x=1".
struct TRequestUrl {
  bool Accepted = false;
  // Refused: what is wrong, as a phrase ("the scheme \"ftp\" is not http or https").
  std::string Reason;
  // Accepted: the URL as the engine fetches it.
  std::string Fetch;
  // Accepted: where the user information's "@" and its password's ":" stand in the URL as
  // given (npos when there is none).
  size_t UserInfoAt = std::string::npos;
  size_t PasswordColon = std::string::npos;
};

TRequestUrl ReadRequestUrl(const std::string& url);

// Where the ":" after the URL's scheme stands (a letter, then letters, digits, "+", "-" or "."),
// or npos when the URL does not start with a scheme.
size_t SchemeColon(const std::string& url);

// The error text of an item whose URL was refused.
std::string RefusedUrlError(const TRequestUrl& reading);
