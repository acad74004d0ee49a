// The account in download service URLs: kept out of stored and shown URLs, filled in again when a
// transfer starts.
#pragma once

#include <string>

// Parameters are found in the query and in the fragment, by their names as a server decodes
// them ("p%77d" is "pwd"); a password in the user information ("user:password@host", ending at
// the first "@" as WinHTTP reads it) counts too.

// Whether WinHTTP, which the engine hands every URL to, reads another authority from the URL
// than the URL standard does. WinHTTP ends the authority at the first "/" alone, so a "?" or "#"
// before it moves the host: "http://host?u:p@x/file" shows the host "host" and a query, while
// WinHTTP connects to "x" as the user "host?u" with the password "p". Such a URL is refused.
bool AuthorityReadsTwoWays(const std::string& url);

// The URL without its passwords, for what is stored: when a "pwd" parameter of the query carries
// a password, the values of the query's "usr" and "pwd" parameters are removed ("usr=&pwd=");
// a "pwd" value in the fragment is removed alone; the password of the user information goes
// (the user name stays), also where only WinHTTP reads one ("http://host?u:p@x/" keeps
// "http://host?u@x/"). A URL without a password comes back unchanged.
std::string WithoutAccount(const std::string& url);

// The URL with every password (a "pwd" value, the user information's password) replaced by
// asterisks. For what is shown or copied.
std::string MaskPassword(const std::string& url);

// Whether the URL is a request to the download service: it starts with the base URL for free or
// for paid files (letter case of the scheme and host ignored).
bool IsServiceUrl(const std::string& url);

// A service URL whose "usr" and "pwd" parameters are both present and empty (as WithoutAccount
// leaves them) gets the account: user and password URL-encoded, the fallback account word for an
// empty one, as the request builder puts them. Any other URL comes back unchanged, so the account
// never goes to another host.
std::string WithAccount(const std::string& url, const std::string& user, const std::string& pwd);
