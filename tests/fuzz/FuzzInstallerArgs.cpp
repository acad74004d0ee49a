// Fuzz target: the installer's command line, split with plain quote toggling and read into its
// options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "InstallerCommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string arguments = CommandLineArguments(line);
  if (arguments.size() > line.size()) std::abort();
  const std::vector<TCommandToken> tokens = SplitInstallerArguments(arguments);
  TInstallerOptions options;
  std::string error;
  if (ParseInstallerArguments(tokens, options, error)) {
    // Accepted options are the ones the installer can act on safely.
    if (!error.empty() || options.PackageFile.empty() || !IsPlainFileName(options.StartFile) ||
        !IsAbsoluteWindowsFolder(options.VeskPath) || options.VeskPath.back() != '\\' || options.WaitMs > kMaxWaitMs)
      std::abort();
  } else if (error.empty()) {
    std::abort();  // every refusal says why
  }
  return 0;
}
