// Settings files: the INI files ("control.ini" and its kin) that every
// program keeps its settings in, all in one settings directory.
//
// A file is lines of `[section]` and `key=value`; ';' starts a comment line.
// A line ends at the first CR or LF, and the other one of the pair right
// after it belongs to the same ending, so CR LF, LF CR, a lone LF and a lone
// CR each end one line. A UTF-8 byte-order mark at the start of the file is
// not in the first line. Section and key names compare without regard
// to case (compareNoCase), and the first of two like-named sections, or keys
// within a section, is the one that counts. Values are ANSI text, read back
// byte for byte as written. A file of any size is read whole.
//
// A file is named by a plain file name, and names compare without regard to
// case as the platform's file names did: a name finds the directory's entry
// of exactly that name, else the first, in byte order, of those that differ
// from it only in letter case; a file that none names is made under the name
// given. A path in the platform's own form (a drive letter, a backslash)
// names no file of the directory and is refused as PathNotFound; a name with
// a character the platform's file names cannot hold (a control character or
// one of : * ? " < > |) as InvalidName.
//
// Reads take the whole file each time without locking. A write that would
// change nothing is answered from such a read and touches nothing. Any other
// write changes only the lines it concerns (one entry, one section's entries,
// or a section deleted) and replaces the file in one step
// (a rename of `.<file>.tmp-<pid>-XXXXXX` over it) while holding an exclusive
// flock on `.<file>.lock` beside it, the name in small letters, so concurrent
// writers, in this process or others, by whatever letter case they name the
// file, never lose each other's changes and a reader never sees a
// half-written file. A writer waits at most two seconds for another to let
// go of the lock, then gives up with Busy. A file reached through symbolic
// links is written where the last link points, and its lock and temporary
// file are beside it there; the links stay as they are. A file without any
// write permission, or one the user may not write, is not replaced.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::kernel {

// Why a settings write, or a read of a whole section, did not take place.
enum class ProfileStatus {
    Ok,           // written, or already so
    Refused,      // a name or the value cannot be stored in a settings file
    ReadOnly,     // the file, or the file system, is read-only
    AccessDenied, // no permission to read or write the file or its directory
    Busy,         // another writer held the file's lock for longer than the wait
    NotAFile,     // the path is a directory or other non-file, or a parent is not a directory
    NameTooLong,  // the path is too long
    NoSpace,      // the disk or quota is full
    Failed,       // any other error
    PathNotFound, // the file is named by a path in the platform's form, which names no file here
    InvalidName,  // the file's name holds a character the platform's file names cannot hold
};

// What a read made of the file itself, whatever it found in it: a caller
// that must not take a file it could not read for one without the entry
// (the saver's lock) tells the three apart.
struct ReadOutcome {
    enum class File { Read, Missing, Failed };
    File file = File::Read;
    ProfileStatus failure = ProfileStatus::Ok; // why, when Failed
};

// One `key=value` line of a section: its key and its value.
struct ProfileEntry {
    std::string key;
    std::string value;

    bool operator==(const ProfileEntry&) const = default;
};

namespace profile {
struct FileContents;
}

class ProfileStore {
public:
    explicit ProfileStore(std::filesystem::path directory);

    // The value of `key` in `section` of `file`; nullopt when the file,
    // section or key is missing or unreadable, or a name is refused (a
    // file name refused as PathNotFound or InvalidName is told as a file
    // that could not be read, with that reason).
    std::optional<std::string> readString(std::string_view file, std::string_view section, std::string_view key,
                                          ReadOutcome* outcome = nullptr) const;

    // The keys of `section`, in file order, each once.
    std::vector<std::string> readKeys(std::string_view file, std::string_view section,
                                      ReadOutcome* outcome = nullptr) const;

    // The value as an unsigned 16-bit number: one pair of matching quotes
    // (" or ') taken off, blanks trimmed, an optional '+' or '-' and the
    // leading decimal digits, modulo 65536; `fallback` when the entry is
    // missing or its value, or what the quotes hold, is empty.
    std::uint16_t readInt(std::string_view file, std::string_view section, std::string_view key,
                          std::uint16_t fallback, ReadOutcome* outcome = nullptr) const;

    // Stores key=value, creating the directory (mode 0700), the file (0600),
    // the section or the key as needed; nullopt deletes the key. Anything but
    // Ok leaves the file as it was.
    ProfileStatus writeString(std::string_view file, std::string_view section, std::string_view key,
                              std::optional<std::string_view> value);

    // Deletes every section of that name with all its lines.
    ProfileStatus deleteSection(std::string_view file, std::string_view section);

    // The entries of `section` into `entries`, in file order, each key once
    // with the value readString gives; none when the file or the section is
    // missing. The section's other lines (comments, blank lines, other text)
    // are not entries. Anything but Ok says why the file could not be read.
    ProfileStatus readSection(std::string_view file, std::string_view section,
                              std::vector<ProfileEntry>& entries) const;

    // Makes `entries` the whole of `section`'s entries, in their order, in
    // one replacement of the file, so that all of them are stored or none:
    // a key already there keeps its line where the order allows, rewritten
    // only when its value changes; the other entries of the section go, and
    // its comments, blank lines and other text stay where they are. A missing
    // section is created as writeString creates one (none for no entries).
    // A list with a refused name or value, or a key twice, is Refused.
    // Anything but Ok leaves the file as it was.
    ProfileStatus writeSection(std::string_view file, std::string_view section,
                               const std::vector<ProfileEntry>& entries);

    // Removes the temporary files in the settings directory that writers
    // which no longer run left behind when they were killed mid-write.
    void removeStaleTemporaries() const;

private:
    std::filesystem::path directory_;

    // The whole of the file an accepted name names, in any letter case.
    profile::FileContents readNamed(std::string_view file) const;
    // The same, and what the read made of the file for the caller.
    profile::FileContents readFile(std::string_view file, ReadOutcome* outcome) const;
};

} // namespace lumen::kernel
