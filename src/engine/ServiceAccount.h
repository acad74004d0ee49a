// The account in download service URLs: kept out of stored and shown URLs, filled in again when a
// transfer starts.
#pragma once

#include <string>

// Parameters are found in the query and in the fragment, by their names as a server decodes
// them ("p%77d" is "pwd"); a password in the user information ("user:password@host") counts too.

// Whether WinHTTP, which the engine hands every URL to, could read another authority from the
// URL than the URL standard does (and so connect elsewhere than the URL shows). WinHTTP ends the
// authority at the first "/" alone and the user information at the first "@"; the URL standard
// ends the authority at a "\", "?" or "#" as well, and the user information at the last "@":
// "http://host\@evil/" connects to "evil" where a reader sees "host", and WinHTTP reads the
// host "ss@host" from "http://user:p@ss@host/" where a reader sees "host". Such a URL is
// refused: one whose authority (up to the first "/") holds a "\", "?", "#", a blank or control
// character, more than one "@", a "%" in the host, or a port that is not all digits. "@" in a
// user name or password is written "%40".
bool AuthorityReadsTwoWays(const std::string& url);

// The URL without its passwords, for what is stored: when a "pwd" parameter of the query carries
// a password, the values of the query's "usr" and "pwd" parameters are removed ("usr=&pwd=");
// a "pwd" value in the fragment is removed alone; the password of the user information goes
// with its colon (the user name stays). For a URL that reads two ways, everything either reader
// takes for that password goes (from the authority's first ":" to its last "@"), but not the
// signs that made it read two ways, so the stored URL is refused as the original was
// ("http://user:p@ss@host/" keeps "http://user@@host/"). A URL without a password comes back
// unchanged.
std::string WithoutAccount(const std::string& url);

// The URL with every password (a "pwd" value, the user information's password) replaced by
// asterisks, the signs of a URL that reads two ways kept as WithoutAccount keeps them. For what
// is shown or copied.
std::string MaskPassword(const std::string& url);

// Whether the URL is a request to the download service: it starts with the base URL for free or
// for paid files (letter case of the scheme and host ignored).
bool IsServiceUrl(const std::string& url);

// A service URL whose "usr" and "pwd" parameters are both present and empty (as WithoutAccount
// leaves them) gets the account: user and password URL-encoded, the fallback account word for an
// empty one, as the request builder puts them. Any other URL comes back unchanged, so the account
// never goes to another host.
std::string WithAccount(const std::string& url, const std::string& user, const std::string& pwd);
