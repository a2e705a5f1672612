#include "kernel/profile.h"

#include "kernel/text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumen::kernel {

namespace {

namespace fs = std::filesystem;

// How long a writer waits for another to let go of a file's lock, and how
// often it tries again meanwhile.
constexpr std::chrono::milliseconds lockWait{2000};
constexpr std::chrono::milliseconds lockRetry{10};

// How many symbolic links a write follows to find its file, as many as the
// system follows when it opens one.
constexpr int maxLinks = 40;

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
        std::string insert = anchor.ending.empty() ? std::string(eol) : std::string();
        insert += entryText(key);
        insert += endingBefore(eol, text, anchor.end);
        return {{anchor.end, anchor.end, std::move(insert)}};
    }

    // A new section at the end of the file, after a blank line.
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

using Edit = std::function<std::vector<Splice>(std::string_view)>;

// The text `edit` makes of `text`, or nullopt when it leaves it as it is.
std::optional<std::string> edited(std::string_view text, const Edit& edit)
{
    std::vector<Splice> splices = edit(text);
    if (splices.empty())
        return std::nullopt;
    std::string result = applySplices(text, splices);
    if (result == text)
        return std::nullopt;
    return result;
}

// ---------------------------------------------------------------------------
// Files

// Why a call that set `error` failed, in the terms of a settings write.
ProfileStatus statusOf(int error)
{
    switch (error) {
    case EROFS:
        return ProfileStatus::ReadOnly;
    case EACCES:
    case EPERM:
        return ProfileStatus::AccessDenied;
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
    case ENXIO:
    case ENODEV:
        return ProfileStatus::NotAFile;
    case ENAMETOOLONG:
        return ProfileStatus::NameTooLong;
    case ENOSPC:
    case EDQUOT:
        return ProfileStatus::NoSpace;
    default:
        return ProfileStatus::Failed;
    }
}

ProfileStatus lastError()
{
    return statusOf(errno);
}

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
    ProfileStatus failure = ProfileStatus::Failed; // why, when it failed
    std::string text;
    struct stat info = {};
};

FileContents readFailure(ProfileStatus why)
{
    FileContents contents;
    contents.failure = why;
    return contents;
}

// The whole of a regular file, however large; a file too large for memory
// is a failure, never an empty file. A path that is a symlink is read
// through. A missing file is told apart from one that cannot be read, and
// so is a path whose parent is not a directory, which a write cannot
// create. O_NONBLOCK keeps a FIFO planted at the path from hanging the open.
FileContents readWholeFile(const fs::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        if (errno != ENOENT)
            return readFailure(lastError());
        FileContents missing;
        missing.status = ReadStatus::Missing;
        return missing;
    }
    FileContents contents;
    if (::fstat(fd.get(), &contents.info) != 0)
        return readFailure(lastError());
    if (!S_ISREG(contents.info.st_mode))
        return readFailure(ProfileStatus::NotAFile);
    try {
        contents.text.reserve(std::size_t(contents.info.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return readFailure(lastError());
            if (n == 0)
                break;
            contents.text.append(buffer, std::size_t(n));
        }
    } catch (const std::bad_alloc&) {
        return readFailure(ProfileStatus::Failed);
    } catch (const std::length_error&) {
        return readFailure(ProfileStatus::Failed);
    }
    contents.status = ReadStatus::Ok;
    return contents;
}

ProfileStatus writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            return ProfileStatus::NoSpace;
        data.remove_prefix(std::size_t(n));
    }
    return ProfileStatus::Ok;
}

bool isDirectory(const fs::path& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates `dir` and any missing parents, each mode 0700.
ProfileStatus ensureDirectory(const fs::path& dir)
{
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0)
        return ProfileStatus::Ok;
    if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
        if (ProfileStatus parent = ensureDirectory(dir.parent_path()); parent != ProfileStatus::Ok)
            return parent;
        if (::mkdir(dir.c_str(), 0700) == 0)
            return ProfileStatus::Ok;
    }
    if (errno == EEXIST)
        return isDirectory(dir) ? ProfileStatus::Ok : ProfileStatus::NotAFile;
    return lastError();
}

// Turns `path` into the file that its chain of symbolic links ends at, a
// file that may not exist yet; a path that is no link stays as it is.
ProfileStatus followLinks(fs::path& path)
{
    for (int followed = 0; followed <= maxLinks; ++followed) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0)
            return errno == EINVAL || errno == ENOENT ? ProfileStatus::Ok : lastError();
        if (std::size_t(n) == sizeof target)
            return ProfileStatus::NameTooLong;
        fs::path next(std::string(target, std::size_t(n)));
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return ProfileStatus::NotAFile; // a loop of links, or a chain too long to be one
}

// A file the user made read-only, without any write permission bit, or
// that this user may not write, is left alone, though the directory would
// let a rename replace it. Root passes the access check, but not the bits.
ProfileStatus writability(const fs::path& path, const struct stat& info)
{
    if ((info.st_mode & 0222) == 0)
        return ProfileStatus::ReadOnly;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return ProfileStatus::Ok;
    return errno == EACCES || errno == EPERM ? ProfileStatus::ReadOnly : lastError();
}

// `.<file><suffix>`: the hidden files a writer keeps beside `file`.
std::string companionName(std::string_view file, std::string_view suffix)
{
    std::string name(".");
    name.append(file).append(suffix);
    return name;
}

fs::path directoryOrHere(const fs::path& dir)
{
    return dir.empty() ? fs::path(".") : dir;
}

// The exclusive lock every writer of one file takes on `.<file>.lock`. The
// kernel drops it when the holder's descriptor closes, so a writer that dies
// never leaves the file locked. The lock file itself stays: removing it
// would let two writers lock two different files of the same name.
class FileLock {
public:
    // Takes the lock into `lock`, waiting at most lockWait for a holder to
    // let go of it.
    static ProfileStatus acquire(const fs::path& path, std::optional<FileLock>& lock)
    {
        UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (!fd)
            return lastError();
        auto giveUp = std::chrono::steady_clock::now() + lockWait;
        while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
                return lastError();
            if (std::chrono::steady_clock::now() >= giveUp)
                return ProfileStatus::Busy;
            std::this_thread::sleep_for(lockRetry);
        }
        lock = FileLock(std::move(fd));
        return ProfileStatus::Ok;
    }

private:
    explicit FileLock(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// What the name of a writer's temporary file tells: the file it was to
// replace and the process that made it.
struct TemporaryName {
    std::string_view file;
    pid_t writer;
};

bool isAsciiAlphanumeric(char c)
{
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where a writer builds the new file: `.<file>.tmp-<pid>-XXXXXX` beside it.
// Only a holder of the file's lock creates one, so any found while holding
// the lock was left by a writer that died, and is removed; the pid lets one
// be known as stale without the lock, once its writer no longer runs.
class TemporaryFile {
public:
    static constexpr std::string_view marker = ".tmp-";
    static constexpr std::size_t uniqueLength = 6; // mkostemp's XXXXXX

    static ProfileStatus create(const fs::path& dir, std::string_view file, std::optional<TemporaryFile>& temporary)
    {
        std::string name = companionName(file, marker);
        name.append(std::to_string(::getpid())).append("-").append(uniqueLength, 'X');
        std::string path = (dir / name).string();
        UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
        if (!fd)
            return lastError();
        temporary.emplace(TemporaryFile(std::move(path), std::move(fd)));
        return ProfileStatus::Ok;
    }

    // What `name` tells when it is a temporary file's, read from its end,
    // since the file's own name may hold anything.
    static std::optional<TemporaryName> parse(std::string_view name)
    {
        if (name.size() < uniqueLength ||
            !std::all_of(name.end() - uniqueLength, name.end(), isAsciiAlphanumeric))
            return std::nullopt;
        name.remove_suffix(uniqueLength);
        if (!name.ends_with('-'))
            return std::nullopt;
        name.remove_suffix(1);
        std::string_view pid = name.substr(name.find_last_not_of("0123456789") + 1); // npos + 1 is 0
        name.remove_suffix(pid.size());
        if (pid.empty() || pid.size() > 9 || !name.starts_with('.') || !name.ends_with(marker) ||
            name.size() <= 1 + marker.size())
            return std::nullopt;
        pid_t writer = 0;
        for (char c : pid)
            writer = writer * 10 + (c - '0');
        if (writer == 0) // 0 would stand for this process's whole group
            return std::nullopt;
        return TemporaryName{name.substr(1, name.size() - 1 - marker.size()), writer};
    }

    // Removes the temporary files in `dir` for which `stale` holds.
    static void removeFrom(const fs::path& dir, const std::function<bool(const TemporaryName&)>& stale)
    {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(directoryOrHere(dir), error)) {
            std::string filename = entry.path().filename().string();
            std::optional<TemporaryName> name = parse(filename);
            if (name && stale(*name))
                ::unlink(entry.path().c_str());
        }
    }

    // Removes those of `file`; only for a holder of its lock.
    static void removeStale(const fs::path& dir, std::string_view file)
    {
        removeFrom(dir, [file](const TemporaryName& name) { return name.file == file; });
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
    ProfileStatus fill(std::string_view text, const FileContents& old)
    {
        if (old.status == ReadStatus::Ok && (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid())) {
            if (::fchown(fd_.get(), old.info.st_uid, old.info.st_gid) != 0) {
                // Not ours to give away; the file then belongs to its writer.
            }
        }
        mode_t mode = old.status == ReadStatus::Ok ? old.info.st_mode & 07777 : 0600;
        if (ProfileStatus written = writeAll(fd_.get(), text); written != ProfileStatus::Ok)
            return written;
        if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0 || !fd_.close())
            return lastError();
        return ProfileStatus::Ok;
    }

    // Puts the file in place of `target` in one step.
    ProfileStatus commit(const fs::path& target)
    {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return lastError();
        owned_ = false;
        return ProfileStatus::Ok;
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
    UniqueFd fd(::open(directoryOrHere(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && ::fsync(fd.get()) != 0) {
        // Nothing more can be done for it.
    }
}

// Applies `edit` to the current text of `target`, a path that is no link,
// under the file's lock, and replaces the file with the result. The old file
// stays as it was unless the new one is wholly in place.
ProfileStatus rewrite(const fs::path& target, const Edit& edit)
{
    fs::path dir = target.parent_path();
    std::string file = target.filename().string();
    if (file.empty()) // a link to "name/" names a directory
        return ProfileStatus::NotAFile;
    std::optional<FileLock> lock;
    if (ProfileStatus locked = FileLock::acquire(dir / companionName(file, ".lock"), lock);
        locked != ProfileStatus::Ok)
        return locked;
    TemporaryFile::removeStale(dir, file);

    FileContents old = readWholeFile(target);
    if (old.status == ReadStatus::Failed)
        return old.failure;
    std::optional<std::string> text = edited(old.text, edit);
    if (!text)
        return ProfileStatus::Ok;
    if (old.status == ReadStatus::Ok) {
        if (ProfileStatus writable = writability(target, old.info); writable != ProfileStatus::Ok)
            return writable;
    }

    std::optional<TemporaryFile> temporary;
    ProfileStatus status = TemporaryFile::create(dir, file, temporary);
    if (status == ProfileStatus::Ok)
        status = temporary->fill(*text, old);
    if (status == ProfileStatus::Ok)
        status = temporary->commit(target);
    if (status == ProfileStatus::Ok)
        syncDirectory(dir);
    return status;
}

// Applies `edit` to `file`. Whether it changes anything is seen from a read
// without the lock, so that a write of what is already there neither waits
// for the lock nor creates the directory; only a change is made under the
// lock, to the text as it is then.
ProfileStatus updateFile(const fs::path& dir, std::string_view file, const Edit& edit)
{
    try {
        FileContents current = readWholeFile(dir / file);
        if (current.status == ReadStatus::Failed)
            return current.failure;
        if (!edited(current.text, edit))
            return ProfileStatus::Ok;
        if (current.status == ReadStatus::Ok) { // refused before the lock file is made
            if (ProfileStatus writable = writability(dir / file, current.info); writable != ProfileStatus::Ok)
                return writable;
        }
        if (ProfileStatus made = ensureDirectory(dir); made != ProfileStatus::Ok)
            return made;
        fs::path target = dir / file;
        if (ProfileStatus followed = followLinks(target); followed != ProfileStatus::Ok)
            return followed;
        return rewrite(target, edit);
    } catch (const std::bad_alloc&) { // a file too large to edit in memory
        return ProfileStatus::Failed;
    } catch (const std::length_error&) {
        return ProfileStatus::Failed;
    }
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

// Numbers take the quotes off, as the platform's number reader always has,
// so that Speed="20" is 20 and PWProtected="1" is on. Strings keep them:
// a stored value, such as the saved password's form, may itself begin and
// end with a quote, and must read back as it was written.
std::uint16_t ProfileStore::readInt(std::string_view file, std::string_view section, std::string_view key,
                                    std::uint16_t fallback) const
{
    std::optional<std::string> value = readString(file, section, key);
    if (!value)
        return fallback;
    std::string_view digits = unquoted(*value);
    if (digits.empty())
        return fallback;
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

ProfileStatus ProfileStore::writeString(std::string_view file, std::string_view section, std::string_view key,
                                        std::optional<std::string_view> value)
{
    auto sectionName = acceptedSection(section);
    auto keyName = acceptedKey(key);
    if (!isAcceptedFileName(file) || !sectionName || !keyName || (value && contains(*value, lineBreaksAndNul)))
        return ProfileStatus::Refused;
    return updateFile(directory_, file, [&](std::string_view text) {
        return value ? setValueEdits(text, *sectionName, *keyName, *value)
                     : deleteKeyEdits(text, *sectionName, *keyName);
    });
}

ProfileStatus ProfileStore::deleteSection(std::string_view file, std::string_view section)
{
    auto sectionName = acceptedSection(section);
    if (!isAcceptedFileName(file) || !sectionName)
        return ProfileStatus::Refused;
    return updateFile(directory_, file,
                      [&](std::string_view text) { return deleteSectionEdits(text, *sectionName); });
}

// A temporary file is stale once the process named in it no longer runs;
// one whose writer runs, even as another user, may still become the file.
void ProfileStore::removeStaleTemporaries() const
{
    TemporaryFile::removeFrom(directory_, [](const TemporaryName& name) {
        return ::kill(name.writer, 0) != 0 && errno == ESRCH;
    });
}

} // namespace lumen::kernel
