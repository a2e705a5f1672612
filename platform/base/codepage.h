// The platform's 8-bit ANSI character set (code page 1252) and Unicode.
#pragma once

#include <string>
#include <string_view>

namespace lumen {

// The Unicode character of an ANSI byte; the five bytes code page 1252
// leaves undefined map to themselves, as the platform's tables do.
char32_t ansiToUnicode(unsigned char c);

// The ANSI byte of a Unicode character, or `fallback` when the character
// set has none.
unsigned char unicodeToAnsi(char32_t c, unsigned char fallback = '?');

std::u32string ansiToUnicode(std::string_view text);

} // namespace lumen
