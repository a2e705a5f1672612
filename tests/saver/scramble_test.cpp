// The stored form of the password: the character step and its accepted set,
// the two passes over the text, what holds for every text, and a fixed table
// of stored forms that must never change, since settings files keep them.
#include "password/password.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The stored form of `typed`, worked in a buffer with room to spare after the
// terminator; fails the test if scrambling touched anything past it.
std::string stored(const std::string& typed)
{
    std::array<char, 64> buffer;
    buffer.fill('\x5A');
    std::memcpy(buffer.data(), typed.c_str(), typed.size() + 1);
    ScramblePassword(buffer.data());
    for (std::size_t i = typed.size() + 1; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], '\x5A') << "byte " << i << " past the text was written";
    return std::string(buffer.data());
}

std::string scrambledText(std::string text)
{
    ScrambleText(text.data());
    return text;
}

std::string upper(std::string text)
{
    AnsiUpper(text.data());
    return text;
}

std::string lower(std::string text)
{
    AnsiLower(text.data());
    return text;
}

std::string hex(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Every byte of code page 1252 that stands for a printable character.
std::vector<char> printableAnsi()
{
    std::vector<char> bytes;
    for (int c = 0x20; c <= 0xFF; ++c)
        if (c != 0x7F && c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
            bytes.push_back(char(c));
    return bytes;
}

// What every stored form keeps: the typed length, no zero, and the same
// result whatever the letter case of the typed text.
void expectStoredFormProperties(const std::string& typed)
{
    SCOPED_TRACE("typed \"" + hex(typed) + "\"");
    std::string s = stored(typed);
    // The stored form is read up to its first zero: a zero written inside
    // the text shows as a shorter form.
    ASSERT_EQ(s.size(), typed.size());
    EXPECT_EQ(stored(upper(typed)), s);
    EXPECT_EQ(stored(lower(typed)), s);
}

} // namespace

TEST(ScrambleChar, KeepsOnlyStorableResults)
{
    // Whatever the character was, the step's result alone decides.
    for (int t = 0x00; t <= 0xFF; ++t) {
        bool rejected = t <= 0x20 || (t >= 0x7F && t <= 0x90) || (t >= 0x93 && t <= 0x9F) || t == '=' ||
                        t == '[' || t == ']';
        for (int before : {0x41, 0xE9, 0x01}) {
            SCOPED_TRACE("result " + std::to_string(t) + " from " + std::to_string(before));
            char ch = char(before);
            // Only the low byte of the value mixes in.
            WORD value = WORD(0xA500 | (before ^ t));
            EXPECT_EQ(ScrambleChar(&ch, value), rejected ? 0 : 1);
            EXPECT_EQ(BYTE(ch), rejected ? before : t);
        }
    }
}

TEST(ScrambleText, OneCharacterTakesTwoStepsAndNoSecondPass)
{
    // n = 1 and the fixed character is 'r' (0x72). A second pass would mix
    // the same two values in again and undo the first.
    struct Case {
        const char* text;
        const char* result;
    };
    for (const Case& c : {
             // 'A' 0x41 ^ 1 = 0x40, ^ 0x72 = 0x32: both steps kept.
             Case{"A", "2"},
             // 0x01 ^ 1 = 0x00 is refused, so the fixed step works on the
             // unchanged 0x01: ^ 0x72 = 0x73.
             Case{"\x01", "s"},
             // 's' 0x73 ^ 1 = 0x72 is kept, ^ 0x72 = 0x00 is refused.
             Case{"s", "r"},
             // '>' 0x3E ^ 1 = 0x3F, ^ 0x72 = 0x4D 'M'.
             Case{">", "M"},
         }) {
        SCOPED_TRACE(hex(c.text));
        EXPECT_EQ(scrambledText(c.text), c.result);
    }
}

TEST(ScrambleText, TwoCharactersWorkedByHand)
{
    // "AB", n = 2.
    // Pass 1, i = 0: 0x41 ^ 2 = 0x43, ^ 'r' 0x72 = 0x31.
    //         i = 1: 0x42 ^ 2 = 0x40, ^ 1 = 0x41, ^ 0x31 (position 0 as
    //                pass 1 left it) = 0x70.
    // Pass 2, i = 1: 0x70 ^ 2 = 0x72, ^ 0x72 = 0x00 refused: stays 0x72.
    //         i = 0: 0x31 ^ 2 = 0x33, ^ 0 = 0x33, ^ 0x72 (position 1 as
    //                pass 2 left it) = 0x41.
    EXPECT_EQ(scrambledText("AB"), "Ar");
}

TEST(ScrambleText, RefusedStepsLeaveTheValueTheNextStepWorksOn)
{
    // "~ ~", n = 3.
    // Pass 1, i = 0: 0x7E ^ 3 = 0x7D, ^ 0x72 = 0x0F refused: 0x7D.
    //         i = 1: 0x20 ^ 3 = 0x23, ^ 1 = 0x22, ^ 0x7D = 0x5F.
    //         i = 2: 0x7E ^ 3 = 0x7D, ^ 2 = 0x7F refused, so the neighbour
    //                step works on 0x7D: ^ 0x5F = 0x22.
    // Pass 2, i = 2: 0x22 ^ 3 = 0x21, ^ 0x72 = 0x53.
    //         i = 1: 0x5F ^ 3 = 0x5C, ^ 1 = 0x5D ']' refused, ^ 0x53 = 0x0F
    //                refused: 0x5C.
    //         i = 0: 0x7D ^ 3 = 0x7E, ^ 0 = 0x7E, ^ 0x5C = 0x22.
    EXPECT_EQ(scrambledText("~ ~"), "\x22\x5C\x53");
}

TEST(ScramblePassword, StoredFormsNeverChange)
{
    struct Case {
        std::string typed;
        std::string stored;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "\x32"},
        {"A", "\x32"},
        {"ab", "\x41\x72"},
        {"password", "\x49\x6B\x61\x58\x30\x3E\x4D\x61"},
        {"PASSWORD", "\x49\x6B\x61\x58\x30\x3E\x4D\x61"},
        {"Lumenfolio", "\x3E\x2C\x4D\x6A\x6D\x40\x25\x21\x44\x65"},
        {"12345678901234567890", "\x65\x26\x43\x53\x26\x71\x2A\x7D\x6F\x38\x43\x57\x2C\x6F\x6F\x2C\x43\x5F\x25\x77"},
        // The accented letter is upper-cased to 0xC9 before scrambling.
        {"caf\xE9", "\x31\xB8\xCC\xFB"},
        {"CAF\xC9", "\x31\xB8\xCC\xFB"},
        {"zz==[[]]", "\x5A\x52\x4B\x25\x7C\x23\x7D\x28"},
        {"\x01\x02", "\x71\x73"},
        {"~ ~", "\x22\x5C\x53"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("typed \"" + hex(c.typed) + "\"");
        EXPECT_EQ(hex(stored(c.typed)), hex(c.stored));
    }
}

TEST(ScramblePassword, EveryShortPrintableTextKeepsItsProperties)
{
    std::vector<char> bytes = printableAnsi();
    for (char a : bytes) {
        expectStoredFormProperties(std::string(1, a));
        for (char b : bytes)
            expectStoredFormProperties(std::string{a, b});
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(ScramblePassword, RandomTextsKeepTheirProperties)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<int> byte(0x01, 0xFF);
    for (int n = 0; n < 4000 && !testing::Test::HasFailure(); ++n) {
        std::string typed(std::size_t(length(random)), ' ');
        for (char& c : typed)
            c = char(byte(random));
        expectStoredFormProperties(typed);
    }
}

TEST(ScramblePassword, StoredFormsMatchIgnoringCase)
{
    // Passwords are compared by their stored forms, case-blind.
    std::string s = stored("Lumenfolio");
    EXPECT_EQ(lstrcmpi(stored("lUMENFOLIO").c_str(), s.c_str()), 0);
    EXPECT_EQ(lstrcmpi(lower(s).c_str(), upper(s).c_str()), 0);
    EXPECT_NE(lower(s), upper(s));
    EXPECT_NE(lstrcmpi(stored("Lumenfolia").c_str(), s.c_str()), 0);
    EXPECT_NE(lstrcmpi(stored("Lumenfoli").c_str(), s.c_str()), 0);
}

TEST(ScrambleWipe, ZeroesExactlyTheGivenBytes)
{
    char buffer[PASSWORD_BUFFER + 1];
    std::memset(buffer, 'x', sizeof buffer);
    WipePassword(buffer, PASSWORD_BUFFER);
    for (int i = 0; i < PASSWORD_BUFFER; ++i)
        EXPECT_EQ(buffer[i], '\0') << "byte " << i;
    EXPECT_EQ(buffer[PASSWORD_BUFFER], 'x');
}
