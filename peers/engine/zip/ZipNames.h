// Decoding the stored bytes of ZIP entry names to UTF-8, and quoting names in messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Code page 437 to UTF-8. Bytes below 0x80 stay ASCII, as ZIP writers use them.
std::string Cp437ToUtf8(std::string_view text);

// Decodes a stored entry name: as UTF-8 when flag bit 11 is set; else from the Unicode path
// field (0x7075) of the central header's extra bytes when its CRC matches the stored name; else
// as UTF-8 when it is valid UTF-8 and not plain ASCII; else as code page 437. When the name does
// not decode, why (if given) receives the reason.
bool DecodeZipEntryName(std::string_view stored, uint16_t flags, std::string_view extra, std::string& name,
                        std::string* why = nullptr);

// The name in double quotes for a message, with control characters and bytes that are not
// UTF-8 written as \xNN.
std::string QuotedZipName(std::string_view name);
