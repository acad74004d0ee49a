// The account in download service URLs: kept out of stored and shown URLs, filled in again when a
// transfer starts.
#pragma once

#include <string>

// Parameters are found in the query and in the fragment, by their names as a server decodes
// them ("p%77d" is "pwd"); a password in the user information ("user:password@host") counts too.

// The URL without its passwords, for what is stored. A URL that is fetched (ReadRequestUrl)
// loses the password of its user information with its colon (the user name stays), and whatever
// WinHTTP would take for one if it read the URL as given ("http://host?u:pw@x/" keeps
// "http://host?u@x/"). A refused URL loses everything from after its scheme's ":" up to the last
// "@" that any reading could take for the end of user information (the last "@" before the first
// "?" or "#", or before the first "/" after "://"), so "http:/user:pw@host/" is kept as
// "http:@host/", which stays refused. Then, when a "pwd" parameter of the query carries a
// password, the values of the query's "usr" and "pwd" parameters are removed ("usr=&pwd="); a
// "pwd" value in the fragment is removed alone. A URL without a password comes back unchanged.
std::string WithoutAccount(const std::string& url);

// The URL with every password (a "pwd" value, the user information's password, what a refused
// URL loses in WithoutAccount) replaced by asterisks. For what is shown or copied.
std::string MaskPassword(const std::string& url);

// Whether the URL is a request to the download service: it starts with the base URL for free or
// for paid files (letter case of the scheme and host ignored).
bool IsServiceUrl(const std::string& url);

// A service URL whose "usr" and "pwd" parameters are both present and empty (as WithoutAccount
// leaves them) gets the account: user and password URL-encoded, the fallback account word for an
// empty one, as the request builder puts them. Any other URL comes back unchanged, so the account
// never goes to another host.
std::string WithAccount(const std::string& url, const std::string& user, const std::string& pwd);
