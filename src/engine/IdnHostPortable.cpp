// International host names where the system has no IDN conversion (the portable test build):
// such a host is refused, never passed on in another form.
#include "engine/IdnHost.h"

bool IdnHostToAscii(const std::string& host, std::string&, std::string& reason) {
  reason = "the host \"" + host + "\" has characters beyond ASCII, and this build has no conversion of "
           "international names";
  return false;
}
