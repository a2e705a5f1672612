#include "kernel/profilefile.h"

#include "kernel/text.h"

#include <cerrno>
#include <climits>
#include <new>
#include <optional>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>

namespace lumen::kernel::profile {

namespace {

namespace fs = std::filesystem;

// How many symbolic links a write follows to find its file, as many as the
// system follows when it opens one.
constexpr int maxLinks = 40;

FileContents readFailure(ProfileStatus why)
{
    FileContents contents;
    contents.failure = why;
    return contents;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool isDirectory(const fs::path& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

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

// O_NONBLOCK keeps a FIFO planted at the path from hanging the open.
FileContents readWholeFile(const fs::path& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd) {
        // A file that does not exist is kept apart from a failure, so that a caller can treat it
        // as one still to be created.
        if (errno != ENOENT)
            return readFailure(lastError());
        FileContents missing;
        missing.status = ReadStatus::Missing;
        return missing;
    }
    FileContents contents;
    // Asking the open descriptor rather than the path describes the very file being read, even if
    // another has been renamed over it meanwhile.
    if (::fstat(fd.get(), &contents.info) != 0)
        return readFailure(lastError());
    if (!S_ISREG(contents.info.st_mode))
        return readFailure(ProfileStatus::NotAFile);
    try {
        // The size is only a hint for the allocation; the loop reads to the end even if the file
        // has grown since.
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

ProfileStatus ensureDirectory(const fs::path& dir)
{
    if (dir.empty() || ::mkdir(dir.c_str(), 0700) == 0)
        return ProfileStatus::Ok;
    // Missing parents are made first: for a/b/c with only a present, b is made and then c. The
    // comparison with the parent stops the recursion at the root, which is its own parent.
    if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
        if (ProfileStatus parent = ensureDirectory(dir.parent_path()); parent != ProfileStatus::Ok)
            return parent;
        if (::mkdir(dir.c_str(), 0700) == 0)
            return ProfileStatus::Ok;
    }
    // errno is from the latest mkdir. Another process may have made the directory in between,
    // which is as good as making it here.
    if (errno == EEXIST)
        return isDirectory(dir) ? ProfileStatus::Ok : ProfileStatus::NotAFile;
    return lastError();
}

ProfileStatus followLinks(fs::path& path)
{
    // Allows one round more than maxLinks, so after 40 links the 41st readlink can still find the
    // real file.
    for (int followed = 0; followed <= maxLinks; ++followed) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        // EINVAL means the path is no link and ENOENT that nothing is there yet; either way it is
        // the place to write.
        if (n < 0)
            return errno == EINVAL || errno == ENOENT ? ProfileStatus::Ok : lastError();
        // readlink cuts a long target without saying so, so a full buffer has to count as too
        // long.
        if (std::size_t(n) == sizeof target)
            return ProfileStatus::NameTooLong;
        fs::path next(std::string(target, std::size_t(n)));
        // A relative target starts from the link's own directory: /s/a.ini pointing to ../d/b.ini
        // becomes /s/../d/b.ini.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return ProfileStatus::NotAFile; // a loop of links, or a chain too long to be one
}

ProfileStatus writability(const fs::path& path, const struct stat& info)
{
    // The mode bits are looked at first because a privileged user passes the access test even on a
    // file with no write bit.
    if ((info.st_mode & 0222) == 0)
        return ProfileStatus::ReadOnly;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return ProfileStatus::Ok;
    return errno == EACCES || errno == EPERM ? ProfileStatus::ReadOnly : lastError();
}

std::string companionName(std::string_view file, std::string_view suffix)
{
    // "control.ini" with ".lock" gives ".control.ini.lock".
    std::string name(".");
    name.append(file).append(suffix);
    return name;
}

std::string existingName(const fs::path& dir, std::string_view name)
{
    std::string exact(name);
    struct stat info;
    if (::lstat((dir / exact).c_str(), &info) == 0 || errno != ENOENT)
        return exact;
    DIR* entries = ::opendir(dir.c_str());
    if (!entries)
        return exact;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(entries)) {
        std::string_view other(entry->d_name);
        if (other == "." || other == ".." || compareNoCase(other, name) != 0)
            continue;
        if (!found || other < *found)
            found = std::string(other);
    }
    ::closedir(entries);
    return found.value_or(exact);
}

std::string lockName(std::string_view file)
{
    std::string folded(file);
    for (char& c : folded)
        c = char(ansiLower(ansiUpper(static_cast<unsigned char>(c))));
    return companionName(folded, ".lock");
}

} // namespace lumen::kernel::profile
