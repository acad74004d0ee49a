// Bisection insert and find of TAbcStringlist, with an ordinal unsigned-byte comparison.
#include "util/AbcString.h"

#include <stdexcept>

// Only ASCII letters change; every other byte, including UTF-8 bytes, stays as it is.
std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string AsciiLower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// std::string::compare goes through char_traits<char>, which compares as unsigned char.
static int CompareOrdinal(const std::string& a, const std::string& b) { return a.compare(b); }

// With IgnoreCase, "abc" and "ABC" share the key "ABC".
std::string TAbcStringlist::KeyOf(const std::string& S) const { return IgnoreCase ? AsciiUpper(S) : S; }

// Binary search that relies on items_ being in ascending ordinal order. When Found stays false,
// the result is the insertion point. Example: items "A", "C", "E" and key "D": mid 1 gives lo 2,
// mid 2 gives hi 1, and the search returns 2.
int32_t TAbcStringlist::Bisect(const std::string& Key, bool& Found) const {
  Found = false;
  int32_t lo = 0, hi = Count() - 1;
  for (;;) {
    // Rounds up. Once lo has passed hi by one, (hi - lo + 1) is 0, so mid equals lo, the insertion
    // index.
    const int32_t mid = lo + (hi - lo + 1) / 2;
    if (lo > hi) return mid;
    const int c = CompareOrdinal(items_[mid].text, Key);
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid - 1;
    else {
      // With duplicates, any one of the matching indices may be returned.
      Found = true;
      return mid;
    }
  }
}

int32_t TAbcStringlist::InsertSorted(const std::string& S) {
  // An empty string is refused with -1.
  if (S.empty()) return -1;
  const std::string key = KeyOf(S);
  bool found = false;
  const int32_t at = Bisect(key, found);
  // The key is what gets stored, so under IgnoreCase the list holds the uppercase form. A
  // duplicate is not refused; it goes in at the index of the match that was found.
  Insert(at, key);
  return at;
}

int32_t TAbcStringlist::InsertSortedObject(const std::string& S, void* Obj) {
  const int32_t index = InsertSorted(S);
  // The object is attached only when the string was inserted.
  if (index >= 0) PutObject(index, Obj);
  return index;
}

int32_t TAbcStringlist::FindSorted(const std::string& S) const {
  if (S.empty()) return -1;
  bool found = false;
  const int32_t at = Bisect(KeyOf(S), found);
  // Gives -1 when the string is absent.
  return found ? at : -1;
}

void TAbcStringlist::Insert(int32_t index, const std::string& S, void* Obj) {
  // An index equal to Count is allowed and appends at the end.
  if (index < 0 || index > Count()) throw std::out_of_range("TAbcStringlist::Insert: index out of range");
  items_.insert(items_.begin() + index, Entry{S, Obj});
}

void TAbcStringlist::Delete(int32_t index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("TAbcStringlist::Delete: index out of range");
  items_.erase(items_.begin() + index);
}
