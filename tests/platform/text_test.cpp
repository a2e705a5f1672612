/*
 * Tests the kernel's text routines: case mapping and caseless comparison over a single-byte
 * character set, then printf-style formatting into a bounded buffer. The case tests go from chosen
 * letters to all 256 byte values, so a wrong entry outside the samples still shows. The formatting
 * tests all go through one variadic helper, which surrounds the output with guard bytes and checks
 * length, terminator and bounds before returning the text for comparison. Expected numbers follow
 * a 16-bit int and a 32-bit long, whatever the host uses.
 */
#include "kernel/text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace lumen::kernel {
namespace {

struct CasePair {
    unsigned char lower;
    unsigned char upper;
};

// Letters of the character set, ASCII and above 0x7F.
constexpr CasePair letterPairs[] = {
    {'a', 'A'}, {'m', 'M'}, {'z', 'Z'},
    {0xE0, 0xC0}, // a grave
    {0xE9, 0xC9}, // e acute
    {0xF6, 0xD6}, // o diaeresis
    {0xF8, 0xD8}, // o stroke, just past the division sign
    {0xFE, 0xDE}, // thorn
    {0x9A, 0x8A}, // s caron
    {0x9C, 0x8C}, // oe
    {0x9E, 0x8E}, // z caron
    {0xFF, 0x9F}, // y diaeresis
};

// Each pair is checked in both directions, and each letter is also mapped to the case it already
// has, which must leave it alone.
TEST(AnsiCase, LettersMapBothWays)
{
    for (CasePair p : letterPairs) {
        SCOPED_TRACE(int(p.lower));
        EXPECT_EQ(ansiUpper(p.lower), p.upper);
        EXPECT_EQ(ansiLower(p.upper), p.lower);
        EXPECT_EQ(ansiUpper(p.upper), p.upper);
        EXPECT_EQ(ansiLower(p.lower), p.lower);
    }
}

TEST(AnsiCase, NonLettersStay)
{
    // Neighbours of the letter ranges, the two arithmetic signs inside the
    // Latin-1 range, and letters with no single-byte other case.
    const unsigned char fixed[] = {'@', '[', '`', '{', '0', ' ', 0x00, 0x7F, 0x80, 0x8B, 0x9B, 0xA0, 0xB5, 0xBF,
                                   0xD7, 0xDF, 0xF7};
    for (unsigned char c : fixed) {
        SCOPED_TRACE(int(c));
        EXPECT_EQ(ansiUpper(c), c);
        EXPECT_EQ(ansiLower(c), c);
    }
}

// Needs no list of letters: mapping twice must equal mapping once, and a byte that changes must
// come back through the opposite function. Two lower-case bytes sharing one upper case would
// therefore fail, since only one of them could return.
TEST(AnsiCase, WholeTableIsConsistent)
{
    int changedUp = 0;
    int changedDown = 0;
    for (int i = 0; i < 256; ++i) {
        auto c = static_cast<unsigned char>(i);
        SCOPED_TRACE(i);
        unsigned char up = ansiUpper(c);
        unsigned char down = ansiLower(c);
        EXPECT_EQ(ansiUpper(up), up);
        EXPECT_EQ(ansiLower(down), down);
        if (up != c) {
            ++changedUp;
            EXPECT_EQ(ansiLower(up), c);
        }
        if (down != c) {
            ++changedDown;
            EXPECT_EQ(ansiUpper(down), c);
        }
    }
    // 26 ASCII letters, 30 Latin-1 letters and four more above 0x7F.
    EXPECT_EQ(changedUp, 60);
    EXPECT_EQ(changedDown, 60);
}

TEST(AnsiCase, UpperInPlace)
{
    // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
    // and the next letter, e, is one. 0xDF and the division sign 0xF7 must come through unchanged.
    char text[] = "Stra\xDF" "e \xE9t\xE9 \xFF\x9A \xF7 x";
    ansiUpperInPlace(text);
    EXPECT_STREQ(text, "STRA\xDF" "E \xC9T\xC9 \x9F\x8A \xF7 X");
}

// Reduces a comparison result to -1, 0 or 1, so the table fixes only the order and not the size of
// the returned number.
int sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(CompareNoCase, Table)
{
    struct Case {
        std::string a;
        std::string b;
        int expected;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "ABC", 0},
        {"Control", "cONTROL", 0},
        {"\xE9l\xE8ve", "\xC9L\xC8VE", 0},
        {"\xFF", "\x9F", 0},
        {"\x9C\x9E", "\x8C\x8E", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "abc", -1},
        {"abc", "ab", 1},
        {"", "a", -1},
        {"\xDF", "SS", 1},          // no two-letter upper case
        {"\xF7", "\xD7", 1},        // signs, not a case pair
        {"\x80", "z", 1},           // bytes compare unsigned
        {"_", "a", 1},              // after upper-casing: 0x5F against 'A'
        {std::string("a\0b", 3), std::string("A\0C", 3), -1}, // a NUL is a byte like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " | " + c.b);
        EXPECT_EQ(sign(compareNoCase(c.a, c.b)), c.expected);
        // Swapping the operands must flip the sign; for equal strings -0 is still 0, so the same
        // line serves them too.
        EXPECT_EQ(sign(compareNoCase(c.b, c.a)), -c.expected);
    }
}

// Runs formatV and returns the text it produced, without the terminator. The checks on count,
// terminator and guard bytes run on each call, so a test of the text alone also tests the bounds.
std::string format(std::size_t capacity, const char* fmt, ...)
{
    // Eight '#' bytes lie beyond the stated capacity; a write just past the end changes one of
    // them without leaving the string's own storage.
    std::string buffer(capacity + 8, '#');
    std::va_list args;
    va_start(args, fmt);
    int n = formatV(buffer.data(), capacity, fmt, args);
    va_end(args);
    EXPECT_GE(n, 0);
    // With no capacity there is no room even for a terminator, so the count must be 0 and all
    // eight guard bytes must survive.
    if (capacity == 0) {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(buffer, std::string(8, '#')) << "nothing may be written";
        return {};
    }
    // The count leaves out the terminator, so it is at most capacity - 1: a capacity of 5 allows 4
    // characters.
    EXPECT_LT(std::size_t(n), capacity);
    EXPECT_EQ(buffer[std::size_t(n)], '\0');
    EXPECT_EQ(buffer[capacity], '#') << "wrote past the capacity";
    EXPECT_EQ(std::strlen(buffer.c_str()), std::size_t(n));
    return buffer.substr(0, std::size_t(n));
}

TEST(Format, Numbers)
{
    struct Case {
        const char* format;
        int argument;
        const char* expected;
    };
    // The argument is passed as an int throughout. Without 'l' only its low half counts: 0x12345
    // becomes 0x2345, which is 9029, and 65535 is 0xFFFF, which reads as -1 when signed. With 'l'
    // all 32 bits count.
    const Case cases[] = {
        {"%d", 0, "0"},
        {"%d", -42, "-42"},
        {"%i", 1234, "1234"},
        {"%d", 65535, "-1"},        // a 16-bit value
        {"%d", 32768, "-32768"},
        {"%d", 0x12345, "9029"},     // only the low 16 bits
        {"%u", 65535, "65535"},
        {"%u", -1, "65535"},
        {"%u", 7, "7"},
        {"%u", 0, "0"},
        {"%x", 255, "ff"},
        {"%X", 0xABCD, "ABCD"},
        {"%x", -1, "ffff"},
        {"%ld", 65536, "65536"},
        {"%ld", -100000, "-100000"},
        {"%ld", INT_MIN, "-2147483648"},
        {"%lu", -1, "4294967295"},
        {"%lx", -1, "ffffffff"},
        {"%lX", 0x7FFFBEEF, "7FFFBEEF"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", 42, "00042"},
        {"%05d", -42, "-0042"},
        {"%-05d|", -42, "-42  |"},  // '-' wins over '0'
        {"%04X", 0xAB, "00AB"},
        {"%08lx", 0xBEEF, "0000beef"},
        {"%.3d", 7, "007"},
        {"%2d", 12345, "12345"},     // a width never cuts
        {"%c", 'A', "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format(64, c.format, c.argument), c.expected);
    }
    EXPECT_EQ(format(64, "%3c|%-3c|", 'x', 'y'), "  x|y  |");
    EXPECT_EQ(format(64, "%d%%%u", 5, 6), "5%6");
}

TEST(Format, Strings)
{
    struct Case {
        const char* format;
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"%s", "hello", "hello"},
        {"[%8s]", "abc", "[     abc]"},
        {"[%-8s]", "abc", "[abc     ]"},
        {"[%.2s]", "abc", "[ab]"},
        {"[%5.2s]", "abc", "[   ab]"},
        {"[%.0s]", "abc", "[]"},
        {"%s", "", ""},
        {"%s", "\xE9\xFF", "\xE9\xFF"},
        {"%s", nullptr, "(null)"},
        {"[%8s]", nullptr, "[  (null)]"},
        {"%ls", "long", "long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format(64, c.format, c.argument), c.expected);
    }
    // A precision reads no further than it needs: the text need not end.
    const char unterminated[3] = {'x', 'y', 'z'};
    // The array has no NUL, so looking for the end of the string before applying the precision
    // would read past it.
    EXPECT_EQ(format(64, "%.3s", unterminated), "xyz");
    EXPECT_EQ(format(64, "%s=%d (%s)", "Delay", 5, "sec"), "Delay=5 (sec)");
}

TEST(Format, UnknownConversionsAreCopiedAndTakeNoArgument)
{
    // If the unknown %y used up an argument, the 5 would be gone when %d asks for it.
    EXPECT_EQ(format(64, "%y%d", 5), "%y5");
    EXPECT_EQ(format(64, "%5q%s", "ok"), "%5q" "ok");
    EXPECT_EQ(format(64, "%f|%d", 3), "%f|3");
    EXPECT_EQ(format(64, "100%"), "100%");
    // A format that ends in the middle of a conversion is copied as it stands, flags and width
    // included.
    EXPECT_EQ(format(64, "%-05"), "%-05");
    EXPECT_EQ(format(64, "%l"), "%l");
}

TEST(Format, OutputIsCutToTheCapacity)
{
    EXPECT_EQ(format(0, "hello"), "");
    EXPECT_EQ(format(1, "hello"), "");
    EXPECT_EQ(format(5, "hello world"), "hell");
    EXPECT_EQ(format(6, "%s!", "hello"), "hello");
    // The full result would be 00042; the cut falls on the finished text, leaving three characters
    // and the terminator.
    EXPECT_EQ(format(4, "%05d", 42), "000");
    EXPECT_EQ(format(4, "%-8s|", "ab"), "ab ");
    // The padding alone overfills the buffer, so the digit at its right end is lost and 1023
    // spaces remain.
    EXPECT_EQ(format(1024, "%2000d", 1), std::string(1023, ' '));
    // This width does not fit in any integer type in common use; it must act as a very large
    // width, not wrap to a small or negative one.
    EXPECT_EQ(format(1024, "%99999999999999999999d", 1), std::string(1023, ' '));
    EXPECT_EQ(format(16, "%s%s", "0123456789", "abcdefghij"), "0123456789abcde");
}

} // namespace
} // namespace lumen::kernel
