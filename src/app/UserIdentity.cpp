// The current user's security identifier, read from the process token.
#include "app/UserIdentity.h"

#include <windows.h>

#include <sddl.h>

#include <algorithm>
#include <vector>

std::string CurrentUserKey() {
  std::string key;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    DWORD size = 0;
    // The first call only asks for the buffer size: it fails with the needed size in size, so its
    // result is ignored, and a size of 0 means the user could not be read.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<uint8_t> buffer(size);
    char* text = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      key = text;
      LocalFree(text);
    }
    CloseHandle(token);
  }
  // The fallback is "user." plus the login name, or just "user" when that fails too; backslashes
  // become underscores.
  if (key.empty()) {
    char user[257] = {};
    DWORD size = sizeof(user);
    key = GetUserNameA(user, &size) ? std::string("user.") + user : "user";
    std::replace(key.begin(), key.end(), '\\', '_');
  }
  return key;
}
