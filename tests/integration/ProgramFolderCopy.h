// A private program folder for a process test: the manager and its engine library copied into a
// fresh folder below the temporary one, named for the test and this process.
#pragma once

#include <string>

// Makes <temp><name>-<pid>\ afresh with the two programs in it and sets folder to it (ending in
// "\"); a failure is the test's.
void MakeProgramFolderCopy(const std::string& name, std::string& folder);
