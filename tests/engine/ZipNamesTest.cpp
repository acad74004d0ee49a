// Tests of decoding ZIP entry names: the UTF-8 flag, the Unicode path field, code page 437, and
// names without the flag that are UTF-8; the checks then apply to the decoded name.
#include "ZipNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZipArchive.h"
#include "ZipBuilder.h"

namespace {

constexpr uint16_t kUtf8 = 1 << 11;

TEST(ZipNames, ValidUtf8) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"plain", true},
      {"\x7F", true},
      {"\xC2\x80", true},            // U+0080
      {"\xC1\xBF", false},           // U+007F, overlong
      {"\xC0\xAF", false},           // "/", overlong
      {"\xDF\xBF", true},            // U+07FF
      {"\xE0\x9F\xBF", false},       // U+07FF, overlong
      {"\xE0\xA0\x80", true},        // U+0800
      {"\xED\x9F\xBF", true},        // U+D7FF
      {"\xED\xA0\x80", false},       // U+D800, a surrogate
      {"\xED\xBF\xBF", false},       // U+DFFF
      {"\xEE\x80\x80", true},        // U+E000
      {"\xF0\x8F\xBF\xBF", false},   // U+FFFF, overlong
      {"\xF0\x90\x80\x80", true},    // U+10000
      {"\xF4\x8F\xBF\xBF", true},    // U+10FFFF
      {"\xF4\x90\x80\x80", false},   // above U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"\xF8\x88\x80\x80\x80", false},
      {"\x80", false},               // a continuation byte alone
      {"caf\xC3", false},            // cut short
      {"\xE6\x97x", false},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << testing::PrintToString(c.text);
}

TEST(ZipNames, CodePage437) {
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += static_cast<char>(c);
  // Python's cp437 codec: bytes(range(0x80, 0x100)).decode("cp437").
  EXPECT_EQ(Cp437ToUtf8(high),
            "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
            "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0");
  // No byte above 0x7F becomes a character that separates folders or names a stream.
  for (char c : high) {
    const std::string decoded = Cp437ToUtf8(std::string(1, c));
    EXPECT_GE(static_cast<unsigned char>(decoded[0]), 0xC2) << static_cast<int>(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(Cp437ToUtf8("a/b\\c.txt"), "a/b\\c.txt");
}

TEST(ZipNames, DecodedAndChecked) {
  const std::string ascii = "name.txt";
  const std::string nihon = "sub/caf\xC3\xA9 \xC3\xBC" "ber \xE6\x97\xA5\xE6\x9C\xAC.txt";  // sub/café über 日本.txt
  const std::string nihonPath = "sub\\caf\xC3\xA9 \xC3\xBC" "ber \xE6\x97\xA5\xE6\x9C\xAC.txt";
  const std::string namae = "\xE5\x90\x8D\xE5\x89\x8D.txt";  // 名前.txt
  struct Case {
    const char* what;
    std::string stored;
    uint16_t flags;
    std::string extra;
    std::string path;  // empty: refused
    std::string why;
  } cases[] = {
      {"flagged UTF-8", nihon, kUtf8, "", nihonPath, ""},
      {"flagged, not UTF-8", "caf\xE9.txt", kUtf8, "", "",
       "its entry \"caf\\xE9.txt\" is marked as UTF-8 but is not valid UTF-8"},
      {"flagged, an overlong \"/\"", "a\xC0\xAF..\xC0\xAFx", kUtf8, "", "",
       "its entry \"a\\xC0\\xAF..\\xC0\\xAFx\" is marked as UTF-8 but is not valid UTF-8"},
      {"flagged, a surrogate", "\xED\xA0\x80.txt", kUtf8, "", "",
       "its entry \"\\xED\\xA0\\x80.txt\" is marked as UTF-8 but is not valid UTF-8"},
      {"flagged, above U+10FFFF", "\xF4\x90\x80\x80", kUtf8, "", "",
       "its entry \"\\xF4\\x90\\x80\\x80\" is marked as UTF-8 but is not valid UTF-8"},
      {"flagged, a NUL", std::string("a\0b.txt", 7), kUtf8, "", "",
       "its entry \"a\\x00b.txt\" holds a character that Windows file names cannot hold"},
      {"Unicode path field", ascii, 0, UnicodePathField(ascii, namae), namae, ""},
      {"Unicode path field after another field", ascii, 0, ExtraField(0x5455, "\x01\0\0\0\0") +
       UnicodePathField(ascii, namae), namae, ""},
      {"Unicode path field for another name", ascii, 0, UnicodePathField("old.txt", namae), ascii, ""},
      {"Unicode path field of an unknown version", ascii, 0, UnicodePathField(ascii, namae, 2), ascii, ""},
      {"Unicode path field, not UTF-8", ascii, 0, UnicodePathField(ascii, "caf\xE9"), "",
       "its entry \"name.txt\" has a Unicode name that is not valid UTF-8"},
      {"Unicode path field leaving the target", ascii, 0, UnicodePathField(ascii, "../evil.txt"), "",
       "its entry \"../evil.txt\" would not land inside the target folder"},
      {"flag before the Unicode path field", nihon, kUtf8, UnicodePathField(nihon, namae), nihonPath, ""},
      {"code page 437", "caf\x82 \x81" "ber.txt", 0, "", "caf\xC3\xA9 \xC3\xBC" "ber.txt", ""},
      {"code page 437, a device with a superscript", "COM\xFD.txt", 0, "", "",
       "its entry \"COM\xC2\xB2.txt\" names a Windows device"},
      {"UTF-8 without the flag", nihon, 0, "", nihonPath, ""},
      // Code page 437's "├ú" is UTF-8's "é": valid UTF-8 reads as UTF-8.
      {"code page 437 that is valid UTF-8", "\xC3\xA9t\xC3\xA9.txt", 0, "", "\xC3\xA9t\xC3\xA9.txt", ""},
      {"UTF-8, a device with a superscript", "lpt\xC2\xB9", kUtf8, "", "",
       "its entry \"lpt\xC2\xB9\" names a Windows device"},
      // A fullwidth solidus is a character of the name, not a separator.
      {"UTF-8, a fullwidth solidus", "a\xEF\xBC\x8F" "b", kUtf8, "", "a\xEF\xBC\x8F" "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TZipFile file{c.stored, "data", 0, c.flags, c.extra};
    TZipMemorySource source = ZipSource(BuildZip({file}));
    std::vector<TZipEntry> entries;
    std::string why;
    const TZipResult result = ReadZipDirectory(source, entries, true, &why);
    if (c.path.empty()) {
      EXPECT_EQ(result, TZipResult::UnsafeName);
      EXPECT_EQ(why, c.why);
      continue;
    }
    ASSERT_EQ(result, TZipResult::Ok) << why;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, c.stored);
    EXPECT_EQ(entries[0].RelativePath, c.path);
  }
}

// Without the checks every entry is kept: a refused or undecodable name has no path.
TEST(ZipNames, UncheckedDirectoryKeepsRefusedNames) {
  TZipMemorySource source =
      ZipSource(BuildZip({{"ok.txt", "a"}, {"../up.txt", "b"}, {"caf\xE9", "c", 0, kUtf8}, {"./", ""}}));
  std::vector<TZipEntry> entries;
  ASSERT_EQ(ReadZipDirectory(source, entries, false), TZipResult::Ok);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].RelativePath, "ok.txt");
  EXPECT_EQ(entries[1].Name, "../up.txt");
  EXPECT_EQ(entries[1].RelativePath, "");
  EXPECT_EQ(entries[2].Name, "caf\xE9");
  EXPECT_EQ(entries[2].RelativePath, "");
}

}  // namespace
