// The current user as a part of kernel object names (Windows only).
#pragma once

#include <string>

// The user's security identifier as text ("S-1-5-21-..."): unlike a user name it is unique and
// holds no character that an object name forbids. Falls back to the user name, backslashes
// replaced, when the identifier cannot be read.
std::string CurrentUserKey();
