// TAbcStringlist: a string list kept in ascending byte order by bisection insert and find.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TAbcStringlist {
public:
  // When true, keys are upper-cased (ASCII a-z only) before they are inserted or looked up.
  bool IgnoreCase = true;

  // Inserts the key of S in order, in front of an equal entry; returns its index, -1 for "".
  int32_t InsertSorted(const std::string& S);
  // InsertSorted, then attaches Obj to the new entry. The list never frees attached objects.
  int32_t InsertSortedObject(const std::string& S, void* Obj);
  // Index of an entry equal to the key of S, or -1.
  int32_t FindSorted(const std::string& S) const;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  const std::string& Strings(int32_t index) const { return items_.at(index).text; }
  void* Objects(int32_t index) const { return items_.at(index).object; }
  void PutObject(int32_t index, void* obj) { items_.at(index).object = obj; }
  // Unsorted operations of the base list: they place an entry exactly where told.
  void Add(const std::string& S, void* Obj = nullptr) { items_.push_back({S, Obj}); }
  void Insert(int32_t index, const std::string& S, void* Obj = nullptr);
  void Delete(int32_t index);
  void Clear() { items_.clear(); }

private:
  struct Entry {
    std::string text;
    void* object;
  };
  std::string KeyOf(const std::string& S) const;
  // Bisection of the sorted entries: the index of an entry equal to Key (Found set), or the index
  // where Key belongs (Found clear). Inserting and finding take the same path.
  int32_t Bisect(const std::string& Key, bool& Found) const;
  std::vector<Entry> items_;
};

// Upper-cases ASCII letters only; every other byte is unchanged.
std::string AsciiUpper(std::string s);
// Lower-cases ASCII letters only; every other byte is unchanged.
std::string AsciiLower(std::string s);
