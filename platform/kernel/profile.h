// Settings files: the INI files ("control.ini" and its kin) that every
// program keeps its settings in, all in one settings directory.
//
// A file is lines of `[section]` and `key=value`; ';' starts a comment line.
// Section and key names compare without regard to case (compareNoCase), and
// the first of two like-named sections, or keys within a section, is the one
// that counts. Values are ANSI text, read back byte for byte as written.
//
// Reads take the whole file each time without locking. A write changes only
// the line it concerns and replaces the file in one step (a rename) while
// holding an exclusive flock on `.<file>.lock` beside it, so concurrent
// writers, in this process or others, never lose each other's changes and a
// reader never sees a half-written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::kernel {

class ProfileStore {
public:
    explicit ProfileStore(std::filesystem::path directory);


    // The value of `key` in `section` of `file`; nullopt when the file,
    // section or key is missing or unreadable, or a name is refused.
    std::optional<std::string> readString(std::string_view file, std::string_view section,
                                          std::string_view key) const;

    // The keys of `section`, in file order, each once.
    std::vector<std::string> readKeys(std::string_view file, std::string_view section) const;

    // The value as an unsigned 16-bit number: an optional '-' and the leading
    // decimal digits, modulo 65536; `fallback` when the entry is missing or
    // its value is empty.
    std::uint16_t readInt(std::string_view file, std::string_view section, std::string_view key,
                          std::uint16_t fallback) const;

    // Stores key=value, creating the directory (mode 0700), the file (0600),
    // the section or the key as needed; nullopt deletes the key. False when a
    // name or the value is refused, or the file could not be written (it is
    // then left as it was).
    bool writeString(std::string_view file, std::string_view section, std::string_view key,
                     std::optional<std::string_view> value);

    // Deletes every section of that name with all its lines.
    bool deleteSection(std::string_view file, std::string_view section);

private:
    std::filesystem::path directory_;
};

} // namespace lumen::kernel
