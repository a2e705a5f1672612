// The text of a settings file: the names and values its lines can hold, how
// a value is found and read, and the edits that set a value, delete a key or
// delete a section. All of it works on the text in memory; reading and
// replacing the file are profilefile.h's and profileupdate.h's.
//
// The lines start past a UTF-8 byte-order mark. Each ends at the first CR or
// LF, with the other one of the pair when it comes right after. A line is
// blank, a ';' comment, a `[section]` header, a `key=value` entry, or other
// text that is kept but means nothing. An edit is a list of splices, so that
// every byte it does not concern, the line ends and the mark included, stays
// exactly as it was.
#pragma once

#include "kernel/profile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::kernel::profile {

// The trimmed section name, or nullopt when no `[section]` line could hold it.
std::optional<std::string_view> acceptedSection(std::string_view section);

// The trimmed key, or nullopt when no `key=value` line could hold it: a key
// line must not read as a comment or a section header either.
std::optional<std::string_view> acceptedKey(std::string_view key);

// Whether `value` fits on the one line of its entry: no CR, LF or NUL.
bool isAcceptedValue(std::string_view value);

// The value of `key` in the first section named `section`, blanks trimmed;
// nullopt when there is no such section or key.
std::optional<std::string_view> findValue(std::string_view text, std::string_view section, std::string_view key);

// The keys of the first section named `section`, in file order, each once.
std::vector<std::string> sectionKeys(std::string_view text, std::string_view section);

// The entries of the first section named `section`, in file order, each key
// once with the value that counts.
std::vector<ProfileEntry> sectionEntries(std::string_view text, std::string_view section);

// A value read as an unsigned 16-bit number: one pair of matching quotes
// taken off, blanks trimmed, an optional sign and the leading decimal digits,
// modulo 65536; nullopt when the value, or what the quotes hold, is empty.
std::optional<std::uint16_t> numberValue(std::string_view value);

// A byte range of the old text, [begin, end), and what replaces it.
struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

// The splices, in file order, that make `key` in `section` hold `value`:
// none when it already does.
std::vector<Splice> setValueEdits(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value);

// The splices that delete every entry of `key` in the first section named
// `section`.
std::vector<Splice> deleteKeyEdits(std::string_view text, std::string_view section, std::string_view key);

// The splices that make `entries`, accepted names and values of which no
// two keys are alike, the entries of the first section named `section`, in
// their order: a key of the section that keeps its place in that order keeps
// its line (and its spelling), rewritten when its value changes; the others
// are inserted right after the entry they follow (or the header), and every
// other entry line of the section goes, the repeats of a key included.
// Comments, blank lines and other text stay where they are. A missing
// section is added at the end of the file, when there are entries for it.
std::vector<Splice> setSectionEdits(std::string_view text, std::string_view section,
                                    const std::vector<ProfileEntry>& entries);

// The splices that delete every section named `section` with its lines.
std::vector<Splice> deleteSectionEdits(std::string_view text, std::string_view section);

// The text `splices` make of `text`, or nullopt when they leave it as it is.
std::optional<std::string> edited(std::string_view text, const std::vector<Splice>& splices);

} // namespace lumen::kernel::profile
