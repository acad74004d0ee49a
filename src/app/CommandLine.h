// The program's command line: splitting it into parameters and reading its one option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Splits a command line as the class library does: parameters are separated by characters up
// to the blank; a double quote switches quoting on or off and is dropped; a backslash is an
// ordinary character. Parameter 0 is the program.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The client window given with "-HANDLE" (any letter case) and the parameter after it, as a
// signed 32-bit number; 0 when there is none or it is no whole number. The last parameter is
// never read as an option; a later "-HANDLE" overrides an earlier one.
int32_t ParseCommandLine(const std::vector<std::string>& params);
