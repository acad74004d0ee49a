// The tree of a package's paths: nodes keyed by their parent and their last name part.
#include "ZipPathTree.h"

#include <functional>

void TZipPathTree::Reserve(size_t nodes) {
  nodes_.reserve(nodes);
}

size_t TZipPathTree::THash::operator()(const TKey& key) const {
  const size_t part = std::hash<std::u16string_view>()(key.Part);
  return part ^ (key.Parent + size_t{0x9E3779B9u} + (part << 6) + (part >> 2));
}

std::pair<size_t, bool> TZipPathTree::Add(size_t parent, std::u16string_view part) {
  const auto [at, added] = nodes_.try_emplace(TKey{parent, part}, count_);
  if (added) ++count_;
  return {at->second, added};
}
