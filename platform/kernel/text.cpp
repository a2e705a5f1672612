/*
 * Converts and compares ANSI text without regard to case, copies it into bounded buffers and
 * formats it in the manner of printf. The case functions look characters up in two tables built at
 * compile time. formatV walks the format text, has parseConversion take each conversion apart,
 * fetches the argument and passes it to an emit function, which ends in emitField for the padding.
 * All output of a call runs through one Output, which holds it within the buffer.
 */
#include "kernel/text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace lumen::kernel {

namespace {

// Both directions come from one list of letter pairs, so they cannot
// disagree.
struct CaseTables {
    unsigned char upper[256];
    unsigned char lower[256];
};

// Each character starts out mapped to itself, so those without a pair, such as digits, pass
// through either table unchanged.
constexpr CaseTables makeCaseTables()
{
    CaseTables t{};
    for (int c = 0; c < 256; ++c)
        t.upper[c] = t.lower[c] = static_cast<unsigned char>(c);
    auto pair = [&t](int small, int capital) {
        t.upper[small] = static_cast<unsigned char>(capital);
        t.lower[capital] = static_cast<unsigned char>(small);
    };
    for (int c = 'a'; c <= 'z'; ++c)
        pair(c, c - 0x20);
    // 0xF7 is the division sign and 0xD7 the multiplication sign, not a letter pair. The range
    // stops before 0xFF, since 0xFF - 0x20 would be the sharp s at 0xDF; its real capital is
    // paired below.
    for (int c = 0xE0; c <= 0xFE; ++c)
        if (c != 0xF7)
            pair(c, c - 0x20);
    pair(0x9A, 0x8A); // s caron
    pair(0x9C, 0x8C); // oe ligature
    pair(0x9E, 0x8E); // z caron
    pair(0xFF, 0x9F); // y diaeresis
    return t;
}

constexpr CaseTables caseTables = makeCaseTables();

// The bounded output of one formatting call: characters past the capacity
// are dropped, and one byte is always left for the terminating zero.
class Output {
public:
    Output(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}

    void put(char c)
    {
        // Written as a sum so that a capacity of 0 or 1 stores nothing; capacity_ - 1 would wrap
        // at 0.
        if (size_ + 1 < capacity_)
            out_[size_++] = c;
    }
    void repeat(char c, std::size_t count)
    {
        count = std::min(count, room());
        std::memset(out_ + size_, c, count);
        size_ += count;
    }
    void append(std::string_view text)
    {
        std::size_t count = std::min(text.size(), room());
        std::memcpy(out_ + size_, text.data(), count);
        size_ += count;
    }
    // Must come last, as it writes the terminating zero. The result counts the characters stored,
    // without that zero, so truncated output reports its shortened length. With a capacity of 0
    // nothing is written.
    int finish()
    {
        if (capacity_ > 0)
            out_[size_] = '\0';
        return static_cast<int>(size_);
    }

private:
    std::size_t room() const { return capacity_ > size_ ? capacity_ - size_ - 1 : 0; }

    char* out_;
    std::size_t capacity_;
    std::size_t size_ = 0;
};

// One parsed conversion: %[flags][width][.precision][l]conversion.
struct Conversion {
    bool left = false;
    bool zeroPad = false;
    bool isLong = false;
    bool hasPrecision = false;
    std::size_t width = 0;
    std::size_t precision = 0;
    char type = '\0';
    const char* end = nullptr; // just past the conversion's text
};

// Widths beyond the largest output are all the same; capping them keeps the
// arithmetic from overflowing on absurd digit strings.
constexpr std::size_t maxWidth = 1 << 20;

const char* readNumber(const char* p, std::size_t& value)
{
    value = 0;
    while (*p >= '0' && *p <= '9')
        value = std::min(value * 10 + std::size_t(*p++ - '0'), maxWidth);
    return p;
}

// Parses the conversion whose '%' is at `percent`; `type` is left '\0'
// when the text ends first.
Conversion parseConversion(const char* percent)
{
    Conversion c;
    const char* p = percent + 1;
    // Flags may come in any order and repeat. Leading zeros are used up here, so in %08d the 0 is
    // a flag and the width is 8.
    for (;; ++p) {
        if (*p == '-')
            c.left = true;
        else if (*p == '0')
            c.zeroPad = true;
        else
            break;
    }
    p = readNumber(p, c.width);
    if (*p == '.') {
        // A point without digits, as in %.s, counts as precision 0, which differs from having no
        // precision.
        c.hasPrecision = true;
        p = readNumber(p + 1, c.precision);
    }
    if (*p == 'l') {
        c.isLong = true;
        ++p;
    }
    c.type = *p;
    // At the end of the text `end` stays on the terminating zero, so that the loop in formatV sees
    // it and stops.
    c.end = *p ? p + 1 : p;
    return c;
}

bool isKnownType(char type)
{
    // strchr also finds the terminating zero of its list, so '\0' has to be ruled out separately.
    return std::strchr("diuxXcs", type) != nullptr && type != '\0';
}

// Lays out sign, leading zeros and body within the conversion's width.
void emitField(Output& out, const Conversion& c, std::string_view sign, std::size_t zeros,
               std::string_view body, bool numeric)
{
    std::size_t length = sign.size() + zeros + body.size();
    std::size_t pad = c.width > length ? c.width - length : 0;
    if (c.left) {
        out.append(sign);
        out.repeat('0', zeros);
        out.append(body);
        out.repeat(' ', pad);
        return;
    }
    // Turns the padding into zeros, which go between sign and digits: -42 under %05d has length 3
    // and pad 2, giving "-0042". A precision or left alignment switches this off, and text is
    // padded with spaces regardless.
    if (numeric && c.zeroPad && !c.hasPrecision) {
        zeros += pad;
        pad = 0;
    }
    out.repeat(' ', pad);
    out.append(sign);
    out.repeat('0', zeros);
    out.append(body);
}

void emitNumber(Output& out, const Conversion& c, bool negative, std::uint64_t magnitude)
{
    // Room enough for the 20 decimal digits of the largest 64-bit value, so to_chars cannot run
    // out of space.
    char digits[24];
    int base = c.type == 'x' || c.type == 'X' ? 16 : 10;
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude, base).ptr;
    if (c.type == 'X')
        std::transform(digits, end, digits, [](char d) { return char(ansiUpper(static_cast<unsigned char>(d))); });
    std::string_view body(digits, std::size_t(end - digits));
    // Precision is the least number of digits: 42 under %.5d gets 3 leading zeros.
    std::size_t zeros = c.precision > body.size() ? c.precision - body.size() : 0;
    emitField(out, c, negative ? "-" : "", zeros, body, true);
}

void emitSigned(Output& out, const Conversion& c, int argument)
{
    // Without l the argument is cut to 16 bits, so 40000 under %d prints -25536, and only %ld
    // prints it whole.
    std::int64_t value = c.isLong ? std::int64_t(std::int32_t(argument)) : std::int64_t(std::int16_t(argument));
    bool negative = value < 0;
    // Negated in 64 bits because the lowest 32-bit value, -2147483648, has no positive counterpart
    // in 32.
    emitNumber(out, c, negative, std::uint64_t(negative ? -value : value));
}

void emitUnsigned(Output& out, const Conversion& c, int argument)
{
    // The same widths without a sign: -1 prints as 65535 under %u and as 4294967295 under %lu.
    std::uint64_t value = c.isLong ? std::uint32_t(argument) : std::uint16_t(argument);
    emitNumber(out, c, false, value);
}

void emitString(Output& out, const Conversion& c, const char* text)
{
    if (!text)
        text = "(null)";
    // With a precision no more than that many bytes are looked at, so the text then needs no
    // terminating zero.
    std::size_t length = c.hasPrecision ? strnlen(text, c.precision) : std::strlen(text);
    emitField(out, c, "", 0, std::string_view(text, length), false);
}

} // namespace

unsigned char ansiUpper(unsigned char c)
{
    return caseTables.upper[c];
}

unsigned char ansiLower(unsigned char c)
{
    return caseTables.lower[c];
}

void ansiUpperInPlace(char* text)
{
    for (; *text; ++text)
        *text = static_cast<char>(ansiUpper(static_cast<unsigned char>(*text)));
}

void ansiLowerInPlace(char* text)
{
    for (; *text; ++text)
        *text = static_cast<char>(ansiLower(static_cast<unsigned char>(*text)));
}

std::string ansiUpperCopy(std::string_view text)
{
    std::string copy(text);
    for (char& c : copy)
        c = static_cast<char>(ansiUpper(static_cast<unsigned char>(c)));
    return copy;
}

int copyTruncated(std::string_view text, char* out, int size)
{
    // A missing buffer or a size that is not positive writes nothing, not even the terminating
    // zero. Otherwise the text is cut to size - 1 characters and the result counts those copied.
    if (!out || size <= 0)
        return 0;
    std::size_t n = std::min(text.size(), std::size_t(size - 1));
    // An empty view may hold a null pointer, which memcpy must not be given even for a length of
    // 0.
    if (n)
        std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return int(n);
}

int compareNoCase(std::string_view a, std::string_view b)
{
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // The casts to unsigned keep characters from 0x80 up as positive table indexes and order
        // them after ASCII.
        int difference = int(ansiUpper(static_cast<unsigned char>(a[i]))) -
                         int(ansiUpper(static_cast<unsigned char>(b[i])));
        if (difference != 0)
            return difference;
    }
    // When one text is the beginning of the other, the shorter sorts first; 0 means equal apart
    // from case.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

int formatV(char* out, std::size_t capacity, const char* format, std::va_list args)
{
    Output output(out, capacity);
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            output.put(*p++);
            continue;
        }
        if (p[1] == '%') {
            output.put('%');
            p += 2;
            continue;
        }
        Conversion c = parseConversion(p);
        if (!isKnownType(c.type)) {
            // An unknown conversion is copied out as written and takes no argument, so the ones
            // after it still meet their own.
            output.append(std::string_view(p, std::size_t(c.end - p)));
        } else if (c.type == 'd' || c.type == 'i') {
            emitSigned(output, c, va_arg(args, int));
        } else if (c.type == 'u' || c.type == 'x' || c.type == 'X') {
            // Fetched as a plain int even with l, so callers must pass integer arguments of int's
            // size; the emit functions then choose how many bits count.
            emitUnsigned(output, c, va_arg(args, int));
        } else if (c.type == 'c') {
            char ch = static_cast<char>(va_arg(args, int));
            emitField(output, c, "", 0, std::string_view(&ch, 1), false);
        } else {
            emitString(output, c, va_arg(args, const char*));
        }
        p = c.end;
    }
    return output.finish();
}

} // namespace lumen::kernel
