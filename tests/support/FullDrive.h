// The small drive of the full-disk tests: a tmpfs of a few MiB that a CTest fixture mounts and
// maps to a drive letter of the test prefix (tests/support/full_drive.sh).
//
//   std::string drive, why;
//   if (!FindFullDrive(drive, why)) GTEST_SKIP() << why;
//   ... write below drive ("Q:\") until it is full; leave it empty again at the end.
#pragma once

#include <cstdint>
#include <string>

// Its root with a backslash, when the drive is there and small; otherwise false and why it is not.
bool FindFullDrive(std::string& root, std::string& why);
// Free bytes on the drive of root; 0 when it cannot be read.
uint64_t FreeBytes(const std::string& root);
// Total bytes of the drive of root; 0 when it cannot be read.
uint64_t TotalBytes(const std::string& root);
// Writes the new file path until the drive of root has about leaveFree bytes free (1 MiB blocks);
// false when the file cannot be made or a write fails.
bool FillDrive(const std::string& root, const std::string& path, uint64_t leaveFree);
