// The stored queue's journal as bytes: a tag, the count, then each record written with its index.
// Numbers are 32-bit little-endian; a text is its length, then its bytes.
#include "app/QueueJournal.h"

#include <cstring>

namespace {

// The tag opens every journal; Decode refuses any bytes that do not begin with these four.
constexpr char kTag[4] = {'V', 'Q', 'J', '1'};

// Writes v low byte first, so 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
  Put32(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Reads the bytes from the front; each getter returns false when too few bytes remain, so a
// cut-off journal fails rather than reading past the end.
class TReader {
public:
  explicit TReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  bool Get32(uint32_t& v) {
    // at_ never passes the size, so this subtraction cannot wrap.
    if (bytes_.size() - at_ < 4) return false;
    v = 0;
    // Rebuilds the little-endian number from its highest byte down.
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes_[at_ + static_cast<size_t>(i)];
    at_ += 4;
    return true;
  }
  bool GetInt(int32_t& v) {
    uint32_t u = 0;
    if (!Get32(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool GetText(std::string& text) {
    uint32_t size = 0;
    // The length is checked against the bytes left before copying, so a damaged length fails.
    if (!Get32(size) || bytes_.size() - at_ < size) return false;
    text.assign(reinterpret_cast<const char*>(bytes_.data() + at_), size);
    at_ += size;
    return true;
  }
  // Decode requires this: bytes after the last record make the journal invalid.
  bool AtEnd() const { return at_ == bytes_.size(); }

private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeQueueJournal(const TQueueJournal& journal) {
  std::vector<uint8_t> out(kTag, kTag + sizeof kTag);
  Put32(out, static_cast<uint32_t>(journal.Count));
  Put32(out, static_cast<uint32_t>(journal.Entries.size()));
  for (const TQueueJournal::TEntry& e : journal.Entries) {
    const TQueueRecord& r = e.Record;
    Put32(out, static_cast<uint32_t>(e.Index));
    for (const std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
      PutText(out, *text);
    // The three numbers follow the six texts, in the order Decode reads them.
    for (int32_t number : {r.Flags, r.Status, r.AccountRemoved}) Put32(out, static_cast<uint32_t>(number));
  }
  return out;
}

std::optional<TQueueJournal> DecodeQueueJournal(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < sizeof kTag || std::memcmp(bytes.data(), kTag, sizeof kTag) != 0) return std::nullopt;
  TReader in(bytes);
  uint32_t skip = 0, count = 0, entries = 0;
  // The reader starts at byte zero, so the first number read is the tag already compared, and is
  // skipped.
  if (!in.Get32(skip) || !in.Get32(count) || !in.Get32(entries)) return std::nullopt;
  // Both bounds hold before the reserve, so a damaged count cannot ask for more than
  // kMaxStoredRecords entries.
  if (count > static_cast<uint32_t>(kMaxStoredRecords) || entries > count) return std::nullopt;
  TQueueJournal journal;
  journal.Count = static_cast<int32_t>(count);
  journal.Entries.reserve(entries);
  for (uint32_t n = 0; n < entries; ++n) {
    TQueueJournal::TEntry e;
    TQueueRecord& r = e.Record;
    uint32_t index = 0;
    if (!in.Get32(index) || index >= count) return std::nullopt;
    // Indexes must rise strictly, so a repeated or out-of-order index is refused.
    if (!journal.Entries.empty() && static_cast<int32_t>(index) <= journal.Entries.back().Index) return std::nullopt;
    e.Index = static_cast<int32_t>(index);
    for (std::string* text : {&r.URL, &r.Destination, &r.Info, &r.SubPath, &r.Error, &r.VeskPath})
      if (!in.GetText(*text)) return std::nullopt;
    for (int32_t* number : {&r.Flags, &r.Status, &r.AccountRemoved})
      if (!in.GetInt(*number)) return std::nullopt;
    journal.Entries.push_back(std::move(e));
  }
  if (!in.AtEnd()) return std::nullopt;
  return journal;
}
