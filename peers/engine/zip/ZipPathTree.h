// The folders and files a package names, as a tree of name parts: each node is a path, found
// from its parent and its last part, so adding a name costs its length whatever its depth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

class TZipPathTree {
public:
  static constexpr size_t kRoot = 0;

  void Reserve(size_t nodes);

  // The node of part below parent, and whether it was added now. part must stay valid as long
  // as the tree (it is kept as a view).
  std::pair<size_t, bool> Add(size_t parent, std::u16string_view part);
  // Nodes so far, the root included.
  size_t Size() const { return count_; }

private:
  struct TKey {
    size_t Parent;
    std::u16string_view Part;
    bool operator==(const TKey& other) const { return Parent == other.Parent && Part == other.Part; }
  };
  struct THash {
    size_t operator()(const TKey& key) const;
  };

  std::unordered_map<TKey, size_t, THash> nodes_;
  size_t count_ = 1;
};

// Calls visit(begin, end, last) for each part of a path whose parts are separated by "\":
// [begin, end) is the part, last says it is the path's final one.
template <typename Char, typename Visit>
void ForEachPathPart(std::basic_string_view<Char> path, Visit&& visit) {
  size_t begin = 0;
  for (;;) {
    size_t end = path.find(Char('\\'), begin);
    const bool last = end == std::basic_string_view<Char>::npos;
    if (last) end = path.size();
    visit(begin, end, last);
    if (last) return;
    begin = end + 1;
  }
}
