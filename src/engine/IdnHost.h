// International host names: the system's conversion to the "xn--" form.
#pragma once

#include <string>

// Converts a host name with characters beyond ASCII (in the ANSI code page, as every text of the
// program) to its ASCII form, as the system's IDN conversion does. False, with the reason, when
// it cannot be converted, or when it holds a character that the URL standard converts otherwise
// than that conversion ("ß", "ς" and the two joiners: the older rules map them away, the
// standard keeps them), so that the host fetched is always the one the standard reads.
bool IdnHostToAscii(const std::string& host, std::string& ascii, std::string& reason);
