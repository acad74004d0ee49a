// Fuzz target: the version list the update check downloads, and the decision made from it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TVersionList list = ParseVersionList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (list.SizeValid ? list.Size < 0 : list.Size != 0) std::abort();
  const TUpdateDecision decision = DecideUpdate(list, "1.0.0.0", "1.0.9.0");
  // An offer always carries a size the download can use.
  if (decision.Verdict == TUpdateVerdict::Newer && (!list.SizeValid || decision.Size < 0)) std::abort();
  if (decision.Verdict != TUpdateVerdict::Failed && !list.HasVersion) std::abort();
  return 0;
}
