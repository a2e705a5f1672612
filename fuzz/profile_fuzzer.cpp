// The settings file reader and writer: the input is the whole of a settings
// file. The target reads sections and keys named in it, then writes one
// value and deletes it again (the key or its whole section), and checks that
// each write is read back as made and that setting a value changes no line
// but its own. It also rewrites the first section whole, its entries in
// turned-about order with one value changed, and checks that the section
// then holds exactly those entries and that writing them again changes
// nothing.
#include "kernel/profile.h"
#include "support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using lumen::kernel::ProfileStore;

namespace {

constexpr std::string_view fileName = "control.ini";

// A write's result: a bool, or a status whose first enumerator is success.
template <class Result>
bool succeeded(Result result)
{
    if constexpr (std::is_same_v<Result, bool>)
        return result;
    else
        return result == Result{};
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void replaceFile(const std::filesystem::path& path, std::string_view text)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0);
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        check(n > 0);
        text.remove_prefix(std::size_t(n));
    }
    check(::close(fd) == 0);
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The names between '[' and ']' at the start of the input's lines (after
// any byte-order mark, each line ending at a CR or LF), the first few.
std::vector<std::string> sectionsNamedIn(std::string_view text)
{
    std::vector<std::string> names;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    std::size_t start = 0;
    while (start < text.size() && names.size() < 3) {
        std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        std::string_view line = trimBlanks(text.substr(start, end - start));
        if (!line.empty() && line.front() == '[') {
            std::size_t close = line.find(']');
            if (close != std::string_view::npos)
                names.emplace_back(line.substr(1, close - 1));
        }
        start = end + 1;
    }
    return names;
}

// A value made from the input's last bytes that any reading gives back
// unchanged: no control characters, quotes or ';', no blanks at either end.
std::string valueFrom(std::string_view text)
{
    std::string value;
    for (char c : text.substr(text.size() - std::min<std::size_t>(text.size(), 12))) {
        auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F && c != '"' && c != '\'' && c != ';')
            value.push_back(c);
    }
    return std::string(trimBlanks(value));
}

// Setting a value replaces at most the text of one line, or adds lines: no
// CR or LF of the old file is taken away, and all else stays in place.
void checkOneLineChanged(std::string_view before, std::string_view after)
{
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    std::string_view removed = before.substr(prefix, before.size() - prefix - suffix);
    check(removed.find_first_of("\r\n") == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::filesystem::path directory = [] {
        std::filesystem::path d = lumen::fuzz::privateDirectory() / "profile";
        std::filesystem::create_directory(d);
        return d;
    }();
    static ProfileStore store(directory);
    static const std::filesystem::path path = directory / fileName;

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    replaceFile(path, text);

    std::vector<std::string> sections = sectionsNamedIn(text);
    sections.push_back("ScreenSaver");
    std::vector<std::string> firstKeys;
    for (const std::string& section : sections) {
        std::vector<std::string> keys = store.readKeys(fileName, section);
        for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
            std::optional<std::string> value = store.readString(fileName, section, keys[i]);
            // A key listed has a value, unless it holds what no name may.
            check(value || keys[i].find('\0') != std::string::npos);
            store.readInt(fileName, section, keys[i], 7);
        }
        if (&section == &sections.front())
            firstKeys = std::move(keys);
    }
    store.readString(fileName, "ScreenSaver", "Password");

    // One key of the first section, or a new one, takes a value.
    const unsigned selector = size ? data[0] ^ data[size - 1] : 0;
    const std::string& section = sections.front();
    const std::string key = selector % (firstKeys.size() + 1) < firstKeys.size()
                                ? firstKeys[selector % (firstKeys.size() + 1)]
                                : std::string("Speed");
    const std::string value = valueFrom(text);
    if (succeeded(store.writeString(fileName, section, key, value))) {
        check(store.readString(fileName, section, key) == value);
        checkOneLineChanged(text, fileText(path));
    } else {
        check(fileText(path) == text); // a refused or failed write leaves the file as it was
    }

    // The first section rewritten whole.
    std::vector<lumen::kernel::ProfileEntry> entries;
    if (succeeded(store.readSection(fileName, section, entries))) {
        std::reverse(entries.begin(), entries.end());
        if (!entries.empty() && (selector & 0x40))
            entries.pop_back();
        if (!entries.empty())
            entries.front().value = value;
        const std::string before = fileText(path);
        if (succeeded(store.writeSection(fileName, section, entries))) {
            std::vector<lumen::kernel::ProfileEntry> read;
            check(succeeded(store.readSection(fileName, section, read)) && read == entries);
            const std::string after = fileText(path);
            check(succeeded(store.writeSection(fileName, section, entries)) && fileText(path) == after);
        } else {
            check(fileText(path) == before);
        }
    }

    if (selector & 0x80) {
        if (succeeded(store.writeString(fileName, section, key, std::nullopt)))
            check(!store.readString(fileName, section, key));
    } else if (succeeded(store.deleteSection(fileName, section))) {
        check(!store.readString(fileName, section, key));
        check(store.readKeys(fileName, section).empty());
    }
    return 0;
}
