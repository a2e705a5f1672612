#include "kernel/profile.h"

#include "kernel/text.h"

#include <cerrno>
#include <functional>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::kernel {

namespace {

namespace fs = std::filesystem;

// Settings files are small; anything larger is not one, and is neither read
// (which could exhaust memory) nor rewritten (which could lose it).
constexpr std::size_t maxFileSize = std::size_t(16) << 20;

// ---------------------------------------------------------------------------
// Names and values

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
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

constexpr std::string_view lineBreaksAndNul("\r\n\0", 3);

bool isAcceptedFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && !contains(name, std::string_view("/\0", 2));
}

// The trimmed section name, or nullopt when no `[section]` line could hold it.
std::optional<std::string_view> acceptedSection(std::string_view section)
{
    section = trim(section);
    if (section.empty() || contains(section, "[]=") || contains(section, lineBreaksAndNul))
        return std::nullopt;
    return section;
}

// The trimmed key, or nullopt when no `key=value` line could hold it: a key
// line must not read as a comment or a section header either.
std::optional<std::string_view> acceptedKey(std::string_view key)
{
    key = trim(key);
    if (key.empty() || key.front() == ';' || key.front() == '[' || contains(key, "=") ||
        contains(key, lineBreaksAndNul))
        return std::nullopt;
    return key;
}

// What the reader makes of the text after '=': blanks trimmed, nothing
// else. Values are stored byte for byte, with no quoting or escaping, so a
// value that another program wrote reads back as it wrote it.
std::string_view readValue(std::string_view raw)
{
    return trim(raw);
}

bool sameName(std::string_view a, std::string_view b)
{
    return compareNoCase(a, b) == 0;
}

// ---------------------------------------------------------------------------
// Lines of a settings file

enum class LineKind { Blank, Comment, Section, Entry, Other };

struct Line {
    std::size_t begin = 0;   // offset of the line in the file
    std::size_t end = 0;     // offset just past its line ending
    std::string_view text;   // without the line ending
    std::string_view ending; // "\r\n", "\n", or "" for a final line without one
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

// Walks a file's lines front to back; lines end at "\n" or "\r\n".
class LineReader {
public:
    explicit LineReader(std::string_view text) : text_(text) {}

    std::optional<Line> next()
    {
        if (position_ >= text_.size())
            return std::nullopt;
        Line line;
        line.begin = position_;
        std::size_t newline = text_.find('\n', position_);
        bool ended = newline != std::string_view::npos;
        std::size_t textStop = ended ? newline : text_.size();
        if (ended && textStop > position_ && text_[textStop - 1] == '\r')
            --textStop;
        line.end = ended ? newline + 1 : text_.size();
        line.text = text_.substr(position_, textStop - position_);
        line.ending = text_.substr(textStop, line.end - textStop);
        classify(line);
        position_ = line.end;
        return line;
    }

private:
    std::string_view text_;
    std::size_t position_ = 0;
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

// ---------------------------------------------------------------------------
// Edits: each is a list of byte ranges of the old text and what replaces
// them, in file order, so that every other byte is kept exactly.

struct Splice {
    std::size_t begin;
    std::size_t end;
    std::string text;
};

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

// The line ending for new lines: the file's first line's, "\r\n" for a file
// without any.
std::string_view newLineEnding(std::string_view text)
{
    std::size_t newline = text.find('\n');
    if (newline == std::string_view::npos)
        return "\r\n";
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

bool lacksFinalEnding(std::string_view text)
{
    return !text.empty() && text.back() != '\n';
}

// The ending that closes a final line that has none, `eol` unless the line
// ends in a lone CR: "\n" would join it into a line ending and take the CR
// out of the line's text, so it gets a whole "\r\n" after it.
std::string_view closingEnding(std::string_view textBefore, std::string_view eol)
{
    return !textBefore.empty() && textBefore.back() == '\r' ? std::string_view("\r\n") : eol;
}

bool endsWithBlankLine(std::string_view text)
{
    LineReader reader(text);
    LineKind last = LineKind::Blank;
    while (auto line = reader.next())
        last = line->kind;
    return last == LineKind::Blank;
}

std::vector<Splice> setValueEdits(std::string_view text, std::string_view section, std::string_view key,
                                  std::string_view value)
{
    std::string_view eol = newLineEnding(text);
    auto entryText = [value](std::string_view name) { return std::string(name) + '=' + std::string(value); };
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
        return {{existing->begin, existing->textEnd(), entryText(existing->name)}};

    if (header) { // after the section's last entry
        const Line& anchor = lastEntry ? *lastEntry : *header;
        std::string insert = anchor.ending.empty() ? std::string(closingEnding(text.substr(0, anchor.end), eol))
                                                   : std::string();
        insert += entryText(key);
        insert += eol;
        return {{anchor.end, anchor.end, std::move(insert)}};
    }

    std::string append; // a new section at the end of the file
    if (lacksFinalEnding(text))
        append += closingEnding(text, eol);
    if (!text.empty() && !endsWithBlankLine(text))
        append += eol;
    append += '[';
    append += section;
    append += ']';
    append += eol;
    append += entryText(key);
    append += eol;
    return {{text.size(), text.size(), std::move(append)}};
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

// ---------------------------------------------------------------------------
// Files

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        std::swap(fd_, other.fd_);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Closes now, reporting the error a deferred write may only show here.
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

enum class ReadStatus { Ok, Missing, Failed };

struct FileContents {
    ReadStatus status = ReadStatus::Failed;
    std::string text;
    struct stat info = {};
};

// The whole of a regular file. A path that is a symlink is read through.
// O_NONBLOCK keeps a FIFO planted at the path from hanging the open.
FileContents readWholeFile(const fs::path& path)
{
    FileContents contents;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR)
            contents.status = ReadStatus::Missing;
        return contents;
    }
    if (::fstat(fd.get(), &contents.info) != 0 || !S_ISREG(contents.info.st_mode) ||
        std::size_t(contents.info.st_size) > maxFileSize)
        return contents;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || contents.text.size() + std::size_t(n) > maxFileSize)
            return contents;
        if (n == 0)
            break;
        contents.text.append(buffer, std::size_t(n));
    }
    contents.status = ReadStatus::Ok;
    return contents;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

bool isDirectory(const fs::path& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates `dir` and any missing parents, each mode 0700.
bool ensureDirectory(const fs::path& dir)
{
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0)
        return true;
    if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir && ensureDirectory(dir.parent_path()) &&
        ::mkdir(dir.c_str(), 0700) == 0)
        return true;
    return errno == EEXIST && isDirectory(dir);
}

// `.<file><suffix>`: the hidden files a writer keeps beside `file`.
std::string companionName(std::string_view file, std::string_view suffix)
{
    std::string name(".");
    name.append(file).append(suffix);
    return name;
}

// The exclusive lock every writer of one file takes on `.<file>.lock`. The
// kernel drops it when the holder's descriptor closes, so a writer that dies
// never leaves the file locked. The lock file itself stays: removing it
// would let two writers lock two different files of the same name.
class FileLock {
public:
    static std::optional<FileLock> acquire(const fs::path& path)
    {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (!fd)
            return std::nullopt;
        int result;
        while ((result = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (result != 0)
            return std::nullopt;
        return FileLock(std::move(fd));
    }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// Where a writer builds the new file: `.<file>.tmp-XXXXXX` beside it. Only a
// holder of the file's lock creates one, so any found while holding the lock
// was left by a writer that died, and is removed.
class TemporaryFile {
public:
    static std::string prefix(std::string_view file) { return companionName(file, ".tmp-"); }

    static std::optional<TemporaryFile> create(const fs::path& dir, std::string_view file)
    {
        std::string path = (dir / (prefix(file) + "XXXXXX")).string();
        UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
        if (!fd)
            return std::nullopt;
        return TemporaryFile(std::move(path), std::move(fd));
    }

    static void removeStale(const fs::path& dir, std::string_view file)
    {
        std::string start = prefix(file);
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(dir, error)) {
            std::string name = entry.path().filename().string();
            if (name.size() == start.size() + 6 && name.compare(0, start.size(), start) == 0)
                ::unlink(entry.path().c_str());
        }
    }

    TemporaryFile(TemporaryFile&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::move(other.fd_)), owned_(std::exchange(other.owned_, false))
    {
    }
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile()
    {
        if (owned_)
            ::unlink(path_.c_str());
    }

    // Fills the file and makes it durable with the given permission bits
    // and, where allowed, owner.
    bool fill(std::string_view text, const FileContents& old)
    {
        if (old.status == ReadStatus::Ok && (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid())) {
            if (::fchown(fd_.get(), old.info.st_uid, old.info.st_gid) != 0) {
                // Not ours to give away; the file then belongs to its writer.
            }
        }
        mode_t mode = old.status == ReadStatus::Ok ? old.info.st_mode & 07777 : 0600;
        return writeAll(fd_.get(), text) && ::fchmod(fd_.get(), mode) == 0 && ::fsync(fd_.get()) == 0 &&
               fd_.close();
    }

    // Puts the file in place of `target` in one step. A symlink at `target`
    // is replaced itself, not written through: its old destination is never
    // touched, and the new file holds what was read through the link.
    bool commit(const fs::path& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        owned_ = false;
        return true;
    }

private:
    TemporaryFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    std::string path_;
    UniqueFd fd_;
    bool owned_ = true;
};

// Makes a rename in `dir` durable. Some file systems cannot sync a directory;
// the new file is in place either way, so this is best effort.
void syncDirectory(const fs::path& dir)
{
    UniqueFd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && ::fsync(fd.get()) != 0) {
        // Nothing more can be done for it.
    }
}

using Edit = std::function<std::vector<Splice>(std::string_view)>;

// Applies `edit` to the current text of `file` under the file's lock and
// replaces the file with the result. The old file stays as it was unless the
// new one is wholly in place.
bool updateFile(const fs::path& dir, std::string_view file, const Edit& edit)
{
    if (!ensureDirectory(dir))
        return false;
    std::optional<FileLock> lock = FileLock::acquire(dir / companionName(file, ".lock"));
    if (!lock)
        return false;
    TemporaryFile::removeStale(dir, file);

    fs::path target = dir / file;
    FileContents old = readWholeFile(target);
    if (old.status == ReadStatus::Failed)
        return false;
    std::vector<Splice> splices = edit(old.text);
    if (splices.empty())
        return true;
    std::string text = applySplices(old.text, splices);
    if (text == old.text)
        return true;
    if (text.size() > maxFileSize) // it could not be read back
        return false;

    std::optional<TemporaryFile> temporary = TemporaryFile::create(dir, file);
    if (!temporary || !temporary->fill(text, old) || !temporary->commit(target))
        return false;
    syncDirectory(dir);
    return true;
}

} // namespace

ProfileStore::ProfileStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::optional<std::string> ProfileStore::readString(std::string_view file, std::string_view section,
                                                    std::string_view key) const
{
    auto sectionName = acceptedSection(section);
    auto keyName = acceptedKey(key);
    if (!isAcceptedFileName(file) || !sectionName || !keyName)
        return std::nullopt;
    FileContents contents = readWholeFile(directory_ / file);
    if (contents.status != ReadStatus::Ok)
        return std::nullopt;
    if (auto value = findValue(contents.text, *sectionName, *keyName))
        return std::string(*value);
    return std::nullopt;
}

std::vector<std::string> ProfileStore::readKeys(std::string_view file, std::string_view section) const
{
    std::vector<std::string> keys;
    auto sectionName = acceptedSection(section);
    if (!isAcceptedFileName(file) || !sectionName)
        return keys;
    FileContents contents = readWholeFile(directory_ / file);
    if (contents.status != ReadStatus::Ok)
        return keys;
    std::unordered_set<std::string> seen; // upper-cased, so each key is listed once
    visitSection(contents.text, *sectionName, [&](const Line& entry) {
        if (seen.insert(ansiUpperCopy(entry.name)).second)
            keys.emplace_back(entry.name);
        return true;
    });
    return keys;
}

std::uint16_t ProfileStore::readInt(std::string_view file, std::string_view section, std::string_view key,
                                    std::uint16_t fallback) const
{
    std::optional<std::string> value = readString(file, section, key);
    if (!value || value->empty())
        return fallback;
    std::string_view digits = *value;
    bool negative = digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    std::uint32_t number = 0; // kept below 65536, so it never overflows
    for (char c : digits) {
        if (c < '0' || c > '9')
            break;
        number = (number * 10 + std::uint32_t(c - '0')) & 0xFFFF;
    }
    return static_cast<std::uint16_t>(negative ? (0x10000 - number) & 0xFFFF : number);
}

bool ProfileStore::writeString(std::string_view file, std::string_view section, std::string_view key,
                               std::optional<std::string_view> value)
{
    auto sectionName = acceptedSection(section);
    auto keyName = acceptedKey(key);
    if (!isAcceptedFileName(file) || !sectionName || !keyName || (value && contains(*value, lineBreaksAndNul)))
        return false;
    return updateFile(directory_, file, [&](std::string_view text) {
        return value ? setValueEdits(text, *sectionName, *keyName, *value)
                     : deleteKeyEdits(text, *sectionName, *keyName);
    });
}

bool ProfileStore::deleteSection(std::string_view file, std::string_view section)
{
    auto sectionName = acceptedSection(section);
    if (!isAcceptedFileName(file) || !sectionName)
        return false;
    return updateFile(directory_, file,
                      [&](std::string_view text) { return deleteSectionEdits(text, *sectionName); });
}

} // namespace lumen::kernel
