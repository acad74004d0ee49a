// Finding the small drive of the full-disk tests and reading its space.
#include "FullDrive.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/KernelHandles.h"

namespace {

// Above this the drive is not the fixture's tmpfs: filling it would take long and prove little.
constexpr uint64_t kLargestDrive = 64ull << 20;

}  // namespace

// Asks for the bytes free to the caller on the drive of root, and gives 0 when the call fails, so
// a missing drive reads as a full one.
uint64_t FreeBytes(const std::string& root) {
  ULARGE_INTEGER free{}, total{};
  return GetDiskFreeSpaceExA(root.c_str(), &free, &total, nullptr) ? free.QuadPart : 0;
}

// Same call as FreeBytes, keeping the total instead; a missing drive gives 0, which FindFullDrive
// takes as "not there".
uint64_t TotalBytes(const std::string& root) {
  ULARGE_INTEGER free{}, total{};
  return GetDiskFreeSpaceExA(root.c_str(), &free, &total, nullptr) ? total.QuadPart : 0;
}

// Measures the free space once, then writes that much less leaveFree in 1 MiB blocks with a
// shorter last block: 5.5 MiB free and leaveFree 1 MiB give four full blocks and one of 0.5 MiB. A
// drive already at or below leaveFree is left alone and counts as success. CREATE_NEW fails on an
// existing path, so a second call with the same path returns false.
bool FillDrive(const std::string& root, const std::string& path, uint64_t leaveFree) {
  const uint64_t free = FreeBytes(root);
  if (free <= leaveFree) return true;
  const std::string block(1u << 20, 'f');
  UniqueFile file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (!file.Valid()) return false;
  for (uint64_t left = free - leaveFree; left > 0;) {
    const DWORD n = static_cast<DWORD>(std::min<uint64_t>(left, block.size()));
    DWORD written = 0;
    if (!WriteFile(file.Get(), block.data(), n, &written, nullptr) || written != n) return false;
    left -= n;
  }
  return true;
}

// A drive counts only when its size reads as between 1 byte and 64 MiB. Otherwise the reason the
// fixture wrote is used, with trailing line ends cut off; without one, a total of 0 means the
// drive is absent and any other total means it is too large.
bool FindFullDrive(std::string& root, std::string& why) {
  root = std::string(VESK_FULL_DRIVE) + "\\";
  const uint64_t total = TotalBytes(root);
  if (total > 0 && total <= kLargestDrive) return true;
  std::ifstream in(VESK_FULL_DRIVE_WHY);
  std::string reason((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
  if (reason.empty())
    reason = total ? "the drive holds " + std::to_string(total) + " bytes, more than a test fills"
                   : "the drive is not there (the full_drive_mount fixture did not run)";
  why = "No small drive " + root + " for the full-disk test: " + reason;
  return false;
}
