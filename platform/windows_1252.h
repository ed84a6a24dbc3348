// Conversions between Windows-1252 bytes (the engine's text) and UTF-8 (what SDL and the
// desktop speak). Pure functions.
#pragma once

#include <string>

namespace tdl {

// Each byte as its Unicode character in UTF-8; the five bytes 1252 leaves undefined (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) pass through as the C1 control of the same number.
std::string windows1252ToUtf8(const char* text);

// UTF-8 to Windows-1252 bytes: characters without a 1252 byte are dropped, and so are bytes
// that do not form a UTF-8 character.
std::string utf8ToWindows1252(const char* text);

// The same, with each character that has no 1252 byte given as `unmappable` (the code page's
// default character, as Windows' conversion gives it); bytes that do not form a UTF-8
// character are still dropped.
std::string utf8ToWindows1252(const char* text, char unmappable);

} // namespace tdl
