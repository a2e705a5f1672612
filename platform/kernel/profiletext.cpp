#include "kernel/profiletext.h"

#include "kernel/text.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace lumen::kernel::profile {

namespace {

// ---------------------------------------------------------------------------
// Names and values

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool contains(std::string_view s, std::string_view anyOf)
{
    return s.find_first_of(anyOf) != std::string_view::npos;
}

constexpr std::string_view lineBreaks("\r\n");
constexpr std::string_view lineBreaksAndNul("\r\n\0", 3);

// What the reader makes of the text after '=': blanks trimmed, nothing
// else. Values are stored byte for byte, with no quoting or escaping, so a
// value that another program wrote reads back as it wrote it.
std::string_view readValue(std::string_view raw)
{
    return trim(raw);
}

// What a pair of matching quotes around `value` holds, or `value` itself.
std::string_view unquoted(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool sameName(std::string_view a, std::string_view b)
{
    return compareNoCase(a, b) == 0;
}

} // namespace

std::optional<std::string_view> acceptedSection(std::string_view section)
{
    section = trim(section);
    if (section.empty() || contains(section, "[]=") || contains(section, lineBreaksAndNul))
        return std::nullopt;
    return section;
}

std::optional<std::string_view> acceptedKey(std::string_view key)
{
    key = trim(key);
    if (key.empty() || key.front() == ';' || key.front() == '[' || contains(key, "=") ||
        contains(key, lineBreaksAndNul))
        return std::nullopt;
    return key;
}

bool isAcceptedValue(std::string_view value)
{
    return !contains(value, lineBreaksAndNul);
}

// Numbers take the quotes off, as the platform's number reader always has,
// so that Speed="20" is 20 and PWProtected="1" is on. Strings keep them:
// a stored value, such as the saved password's form, may itself begin and
// end with a quote, and must read back as it was written.
std::optional<std::uint16_t> numberValue(std::string_view value)
{
    std::string_view digits = unquoted(value);
    if (digits.empty())
        return std::nullopt;
    digits = trim(digits);
    bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+'))
        digits.remove_prefix(1);
    std::uint32_t number = 0; // kept below 65536, so it never overflows
    for (char c : digits) {
        if (!isDigit(c))
            break;
        number = (number * 10 + std::uint32_t(c - '0')) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(negative ? (0x10000 - number) & 0xFFFF : number);
}

namespace {

// ---------------------------------------------------------------------------
// Lines of a settings file

// The UTF-8 byte-order mark that some editors put at the start of a file.
constexpr std::string_view byteOrderMark("\xEF\xBB\xBF");

// Where the file's lines start: past a byte-order mark, which is kept in the
// file but does not belong to its first line.
std::size_t linesStart(std::string_view text)
{
    return text.starts_with(byteOrderMark) ? byteOrderMark.size() : 0;
}

// The length of the line ending at `at`: a CR or LF, with the other one of
// the pair when it comes right after; 0 where no line ends.
std::size_t endingLength(std::string_view text, std::size_t at)
{
    if (at >= text.size() || !contains(text.substr(at, 1), lineBreaks))
        return 0;
    char other = text[at] == '\r' ? '\n' : '\r';
    return at + 1 < text.size() && text[at + 1] == other ? 2 : 1;
}

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct Line {
    std::size_t begin = 0;   // offset of the line in the file
    std::size_t end = 0;     // offset just past its line ending
    std::string_view text;   // without the line ending
    std::string_view ending; // CR LF, LF CR, CR, LF, or "" for a final line without one
    LineKind kind = LineKind::Other;
    std::string_view name;   // section name or key
    std::string_view value;  // an entry's value as read

    std::size_t textEnd() const { return begin + text.size(); }
};

void classify(Line& line)
{
    std::string_view t = trim(line.text);
    if (t.empty()) {
        line.kind = LineKind::Blank;
    } else if (t.front() == ';') {
        line.kind = LineKind::Comment;
    } else if (t.front() == '[') {
        std::size_t close = t.find(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            line.name = trim(t.substr(1, close - 1));
        }
    } else if (std::size_t eq = t.find('='); eq != std::string_view::npos) {
        std::string_view key = trim(t.substr(0, eq));
        if (!key.empty()) {
            line.kind = LineKind::Entry;
            line.name = key;
            line.value = readValue(t.substr(eq + 1));
        }
    }
}

// Walks a file's lines front to back.
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text), position_(linesStart(text)) {}

    std::optional<Line> next()
    {
        if (position_ >= text_.size())
            return std::nullopt;
        Line line;
        line.begin = position_;
        std::size_t textStop = std::min(text_.find_first_of(lineBreaks, position_), text_.size());
        line.text = text_.substr(position_, textStop - position_);
        line.ending = text_.substr(textStop, endingLength(text_, textStop));
        line.end = textStop + line.ending.size();
        classify(line);
        position_ = line.end;
        return line;
    }

private:
    std::string_view text_;
    std::size_t position_;
};

// Calls `visit(entry)` for the entries of the first section named `section`,
// in order, while it returns true. Returns that section's header line, or
// nullopt when the file has no such section.
std::optional<Line> visitSection(std::string_view text, std::string_view section,
                                 const std::function<bool(const Line&)>& visit)
{
    LineReader reader(text);
    std::optional<Line> header;
    while (auto line = reader.next()) {
        if (line->kind == LineKind::Section) {
            if (header)
                break;
            if (sameName(line->name, section))
                header = line;
        } else if (header && line->kind == LineKind::Entry && !visit(*line)) {
            break;
        }
    }
    return header;
}

} // namespace

std::optional<std::string_view> findValue(std::string_view text, std::string_view section, std::string_view key)
{
    std::optional<std::string_view> value;
    visitSection(text, section, [&](const Line& entry) {
        if (!sameName(entry.name, key))
            return true;
        value = entry.value;
        return false;
    });
    return value;
}

std::vector<std::string> sectionKeys(std::string_view text, std::string_view section)
{
    std::vector<std::string> keys;
    for (ProfileEntry& entry : sectionEntries(text, section))
        keys.push_back(std::move(entry.key));
    return keys;
}

std::vector<ProfileEntry> sectionEntries(std::string_view text, std::string_view section)
{
    std::vector<ProfileEntry> entries;
    std::unordered_set<std::string> seen; // upper-cased, so each key is listed once
    visitSection(text, section, [&](const Line& entry) {
        if (seen.insert(ansiUpperCopy(entry.name)).second)
            entries.push_back({std::string(entry.name), std::string(entry.value)});
        return true;
    });
    return entries;
}

namespace {

// ---------------------------------------------------------------------------
// Edits: each is a list of byte ranges of the old text and what replaces
// them, in file order, so that every other byte is kept exactly.

std::string applySplices(std::string_view text, const std::vector<Splice>& splices)
{
    std::string out;
    out.reserve(text.size() + 64);
    std::size_t copied = 0;
    for (const Splice& s : splices) {
        out.append(text.substr(copied, s.begin - copied));
        out += s.text;
        copied = s.end;
    }
    out.append(text.substr(copied));
    return out;
}

// The line ending for new lines: the file's first line's, CR LF for a file
// without any.
std::string_view newLineEnding(std::string_view text)
{
    std::size_t first = text.find_first_of(lineBreaks);
    if (first == std::string_view::npos)
        return "\r\n";
    return text.substr(first, endingLength(text, first));
}

// `eol` for a new line right before the byte at `at`. A lone CR or LF
// would take in a next byte that is the other one, and the line beginning
// there would be lost, so it then gets the whole pair.
std::string endingBefore(std::string_view eol, std::string_view text, std::size_t at)
{
    std::string ending(eol);
    if (ending.size() == 1 && endingLength(text, at) > 0 && text[at] != ending.front())
        ending += text[at];
    return ending;
}

// `eol` for a new line right after a line that ends in `previous`. A lone
// CR or LF would take in an ending that starts with the other one, and the
// new line would be lost, so that gets the pair starting with the same one.
std::string endingAfter(std::string_view previous, std::string_view eol)
{
    if (previous.size() == 1 && eol.front() != previous.front())
        return {previous.front(), eol.front()};
    return std::string(eol);
}

std::optional<Line> lastLine(std::string_view text)
{
    LineReader reader(text);
    std::optional<Line> last;
    while (auto line = reader.next())
        last = line;
    return last;
}

std::string entryText(std::string_view key, std::string_view value)
{
    return std::string(key).append("=").append(value);
}

// The splice that puts `lines` right after `anchor`, a line of the file.
Splice insertAfter(std::string_view text, const Line& anchor, const std::vector<std::string>& lines)
{
    std::string_view eol = newLineEnding(text);
    std::string insert = anchor.ending.empty() ? std::string(eol) : std::string();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            insert += eol;
        insert += lines[i];
    }
    insert += endingBefore(eol, text, anchor.end);
    return {anchor.end, anchor.end, std::move(insert)};
}

// The splice that adds a section of `lines` at the end of the file, after a
// blank line.
Splice appendSection(std::string_view text, std::string_view section, const std::vector<std::string>& lines)
{
    std::string_view eol = newLineEnding(text);
    std::optional<Line> last = lastLine(text);
    std::string_view previous = last ? last->ending : std::string_view();
    std::string append;
    if (last && previous.empty()) { // the final line gets its ending first
        append += eol;
        previous = eol;
    }
    if (last && last->kind != LineKind::Blank)
        append += endingAfter(previous, eol);
    append += '[';
    append += section;
    append += ']';
    append += eol;
    for (const std::string& line : lines) {
        append += line;
        append += eol;
    }
    return {text.size(), text.size(), std::move(append)};
}

} // namespace

std::vector<Splice> setValueEdits(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value)
{
    std::optional<Line> existing;
    std::optional<Line> lastEntry;
    std::optional<Line> header = visitSection(text, section, [&](const Line& entry) {
        lastEntry = entry;
        if (!sameName(entry.name, key))
            return true;
        existing = entry;
        return false;
    });

    if (existing && existing->value == value) // already so: the line stays as it is
        return {};
    if (existing) // rewritten in place, in its own spelling, keeping its line ending
        return {{existing->begin, existing->textEnd(), entryText(existing->name, value)}};
    if (header) // after the section's last entry
        return {insertAfter(text, lastEntry ? *lastEntry : *header, {entryText(key, value)})};
    return {appendSection(text, section, {entryText(key, value)})};
}

std::vector<Splice> setSectionEdits(std::string_view text, std::string_view section,
                                    const std::vector<ProfileEntry>& entries)
{
    std::vector<Line> lines; // the section's entries
    std::optional<Line> header = visitSection(text, section, [&](const Line& entry) {
        lines.push_back(entry);
        return true;
    });
    if (!header) {
        if (entries.empty())
            return {};
        std::vector<std::string> added;
        for (const ProfileEntry& entry : entries)
            added.push_back(entryText(entry.key, entry.value));
        return {appendSection(text, section, added)};
    }

    std::unordered_map<std::string, std::size_t> first; // upper-cased key: its first line
    for (std::size_t i = 0; i < lines.size(); ++i)
        first.try_emplace(ansiUpperCopy(lines[i].name), i);
    std::vector<bool> kept(lines.size(), false);
    std::vector<Splice> edits;
    const Line* anchor = &*header; // the line the next entries follow
    std::vector<std::string> pending;
    auto insertPending = [&] {
        if (!pending.empty())
            edits.push_back(insertAfter(text, *anchor, pending));
        pending.clear();
    };
    for (const ProfileEntry& entry : entries) {
        auto found = first.find(ansiUpperCopy(entry.key));
        if (found == first.end() || lines[found->second].begin < anchor->end) { // new, or out of order
            pending.push_back(entryText(entry.key, entry.value));
            continue;
        }
        insertPending();
        const Line& line = lines[found->second];
        kept[found->second] = true;
        if (line.value != entry.value)
            edits.push_back({line.begin, line.textEnd(), entryText(line.name, entry.value)});
        anchor = &line;
    }
    insertPending();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!kept[i])
            edits.push_back({lines[i].begin, lines[i].end, {}});
    // In file order; what is inserted at a line's start comes before that line's own edit.
    std::stable_sort(edits.begin(), edits.end(), [](const Splice& a, const Splice& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    return edits;
}

std::vector<Splice> deleteKeyEdits(std::string_view text, std::string_view section, std::string_view key)
{
    std::vector<Splice> edits;
    visitSection(text, section, [&](const Line& entry) {
        if (sameName(entry.name, key))
            edits.push_back({entry.begin, entry.end, {}});
        return true;
    });
    return edits;
}

// Each section named `section` goes from its header through its last entry
// or other content line and the blank lines right after it; comments that
// follow those blanks are left to the next section, which they precede.
std::vector<Splice> deleteSectionEdits(std::string_view text, std::string_view section)
{
    std::vector<Splice> edits;
    LineReader reader(text);
    bool inside = false;
    std::size_t start = 0;
    std::size_t cut = 0;
    auto close = [&] {
        if (inside)
            edits.push_back({start, cut, {}});
        inside = false;
    };
    while (auto line = reader.next()) {
        if (line->kind == LineKind::Section) {
            close();
            if (sameName(line->name, section)) {
                inside = true;
                start = line->begin;
                cut = line->end;
            }
        } else if (inside && (line->kind == LineKind::Entry || line->kind == LineKind::Other)) {
            cut = line->end;
        } else if (inside && line->kind == LineKind::Blank && line->begin == cut) {
            cut = line->end;
        }
    }
    close();
    return edits;
}

std::optional<std::string> edited(std::string_view text, const std::vector<Splice>& splices)
{
    if (splices.empty())
        return std::nullopt;
    std::string result = applySplices(text, splices);
    if (result == text)
        return std::nullopt;
    return result;
}

} // namespace lumen::kernel::profile
