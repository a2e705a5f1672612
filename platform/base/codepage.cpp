#include "base/codepage.h"

namespace lumen {

namespace {

// 0x80..0x9F; everything else is Latin-1.
constexpr char32_t high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

char32_t ansiToUnicode(unsigned char c)
{
    return c >= 0x80 && c <= 0x9F ? high[c - 0x80] : char32_t(c);
}

unsigned char unicodeToAnsi(char32_t c, unsigned char fallback)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<unsigned char>(c);
    for (unsigned i = 0; i < 32; ++i)
        if (high[i] == c)
            return static_cast<unsigned char>(0x80 + i);
    return fallback;
}

std::u32string ansiToUnicode(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    for (char c : text)
        out.push_back(ansiToUnicode(static_cast<unsigned char>(c)));
    return out;
}

} // namespace lumen
