// Text services of the platform's 8-bit ANSI character set (code page 1252):
// casing, case-blind comparison, copying into a caller's buffer and the
// platform's printf-style formatting.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumen::kernel {

// Upper and lower case by the character set's own rules: besides a-z, the
// accented Latin-1 letters 0xE0-0xFE <-> 0xC0-0xDE (not 0xF7/0xD7, the
// division and multiplication signs), and 0x9A/0x8A, 0x9C/0x8C, 0x9E/0x8E,
// 0xFF/0x9F. Bytes without a single-byte counterpart (0xDF, 0xB5) stay.
unsigned char ansiUpper(unsigned char c);
unsigned char ansiLower(unsigned char c);

// Upper-cases a zero-terminated text where it lies; lower-cases one.
void ansiUpperInPlace(char* text);
void ansiLowerInPlace(char* text);
// An upper-cased copy of a text.
std::string ansiUpperCopy(std::string_view text);

// <0, 0 or >0 as `a` sorts before, with or after `b` when both are
// upper-cased and compared byte by byte as unsigned values; 0 exactly when
// the texts are equal ignoring case.
int compareNoCase(std::string_view a, std::string_view b);

// Copies as much of `text` as fits in a buffer of `size` bytes, followed by
// a terminating zero, and answers the number of characters copied; nothing
// is written, and 0 answered, without a buffer or room for the zero.
int copyTruncated(std::string_view text, char* out, int size);

// The platform's wsprintf formatting. Writes at most `capacity` bytes to
// `out`, the terminating zero included (so `out` is always terminated when
// `capacity` > 0), and returns the number of characters stored before the
// zero. Understands %d %i %u %x %X %c %s and %%, the flags '-' (left-justify)
// and '0' (zero-pad), a width, a precision (the most characters of a %s, the
// fewest digits of a number) and the size prefix 'l'. Without 'l' a number is
// a 16-bit value passed as a promoted int and is cut to 16 bits; with 'l' it
// is a 32-bit int. A null %s prints "(null)". Anything else after a '%' is
// copied as it stands and takes no argument.
int formatV(char* out, std::size_t capacity, const char* format, std::va_list args);

} // namespace lumen::kernel
