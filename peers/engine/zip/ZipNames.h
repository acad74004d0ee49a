// ZIP entry names: decoding their stored bytes to UTF-8, the checks that keep a decoded name below
// the target, and quoting names in messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// UTF-8 to UTF-16, characters above U+FFFF as surrogate pairs; a byte that is not part of
// well-formed UTF-8 becomes U+FFFD.
std::u16string Utf16FromUtf8(std::string_view text);

// Code page 437 to UTF-8. Bytes below 0x80 stay ASCII, as ZIP writers use them.
std::string Cp437ToUtf8(std::string_view text);

// Decodes a stored entry name: as UTF-8 when flag bit 11 is set; else from the Unicode path
// field (0x7075) of the central header's extra bytes when its CRC matches the stored name; else
// as UTF-8 when it is valid UTF-8 and not plain ASCII; else as code page 437. When the name does
// not decode, why (if given) receives the reason.
bool DecodeZipEntryName(std::string_view stored, uint16_t flags, std::string_view extra, std::string& name,
                        std::string* why = nullptr);

// The name in double quotes for a message, with control characters and bytes that are not
// UTF-8 written as \xNN. A name longer than 160 bytes is cut there (at a character) and ends in
// "...", so that a refusal of a long name stays readable.
std::string QuotedZipName(std::string_view name);

// The longest full path, in UTF-16 code units, of a file or folder the install step writes. It
// uses the plain wide calls, which handle paths up to MAX_PATH (259 characters and the closing
// zero); a file's working names add up to 12 characters ("~100.vesknew"), and a folder needs
// room for an 8.3 name as CreateDirectory asks. Longer paths are refused before anything is
// written.
inline constexpr size_t kMostInstallPathLength = 247;
// The longest entry path: the shortest target folder is a drive's root ("C:\").
inline constexpr size_t kMostEntryPathLength = kMostInstallPathLength - 3;

// Length in UTF-16 code units of valid UTF-8 text.
size_t Utf16Length(std::string_view utf8);

// Checks a decoded entry name (UTF-8) and gives the path below the target folder ("/" and "\"
// both separate folders; "." folders are dropped). Refused: text that is not UTF-8, empty names,
// absolute paths, drive letters, any ":", ".." and other folder names ending in a dot or a blank
// (Windows strips those), control characters, the characters < > " | ? *, and names of Windows
// devices in any folder, and paths longer than kMostEntryPathLength. When refused, why (if given) receives a short reason:
// "... is refused: its entry "x" " + why.
bool CheckZipEntryName(const std::string& name, std::string& relativePath, std::string* why = nullptr);

// True for a file or folder name (UTF-8) that Windows opens as a device wherever it stands: CON,
// PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9 and LPT0-9 (also with the superscript digits 1-3,
// U+00B9, U+00B2 and U+00B3), in any letter case, bare or with an extension ("nul.txt",
// "Com1.tar.gz"), also with blanks before the extension ("NUL .txt").
bool IsReservedDeviceName(const std::string& part);
