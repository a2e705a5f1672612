/*
 * Builds a file's replacement under a unique name and renames it over the old one, so that a
 * reader opens either the old text or the new, never a part. The calls go create, fill, commit;
 * until commit succeeds, `owned_` has the destructor unlink the file. Both clean-ups share one
 * directory scan, which parses each name and lets a predicate decide whether to unlink it.
 */
#include "kernel/profiletemporary.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>

namespace lumen::kernel::profile {

namespace {

namespace fs = std::filesystem;

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

ProfileStatus TemporaryFile::create(const fs::path& dir, std::string_view file, std::optional<TemporaryFile>& temporary)
{
    std::string name = companionName(file, marker);
    name.append(std::to_string(::getpid())).append("-").append(uniqueLength, 'X');
    std::string path = (dir / name).string();
    // mkostemp writes the name it chose over the X's in `path`, so `path` is the real name from
    // here on.
    UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd)
        return lastError();
    temporary.emplace(TemporaryFile(std::move(path), std::move(fd)));
    return ProfileStatus::Ok;
}

// Takes ".app.ini.tmp-412-a1B2c3" apart from the right: off come "a1B2c3", "-" and "412", and
// ".app.ini.tmp-" leaves the file "app.ini". The result's `file` points into `name`, which must
// outlive it.
std::optional<TemporaryName> TemporaryFile::parse(std::string_view name)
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
    // Nine digits at most keep the sum below within a 32-bit pid_t.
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

void TemporaryFile::removeFrom(const fs::path& dir, const std::function<bool(const TemporaryName&)>& stale)
{
    // A directory that cannot be opened gives an empty range, so nothing is removed.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directoryOrHere(dir), error)) {
        std::string filename = entry.path().filename().string();
        std::optional<TemporaryName> name = parse(filename);
        if (name && stale(*name))
            ::unlink(entry.path().c_str());
    }
}

void TemporaryFile::removeStale(const fs::path& dir, std::string_view file)
{
    removeFrom(dir, [file](const TemporaryName& name) { return name.file == file; });
}

// A temporary file is stale once the process named in it no longer runs;
// one whose writer runs, even as another user, may still become the file.
void TemporaryFile::removeOrphans(const fs::path& dir)
{
    removeFrom(dir, [](const TemporaryName& name) { return ::kill(name.writer, 0) != 0 && errno == ESRCH; });
}

// The source gives up ownership, or its destructor would unlink the file that the new object now
// holds.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)), owned_(std::exchange(other.owned_, false))
{
}

TemporaryFile::~TemporaryFile()
{
    if (owned_)
        ::unlink(path_.c_str());
}

ProfileStatus TemporaryFile::fill(std::string_view text, const FileContents& old)
{
    if (old.status == ReadStatus::Ok && (old.info.st_uid != ::geteuid() || old.info.st_gid != ::getegid())) {
        if (::fchown(fd_.get(), old.info.st_uid, old.info.st_gid) != 0) {
            // Not ours to give away; the file then belongs to its writer.
        }
    }
    // Applied after the fchown above, which may clear set-ID bits. The mask drops the file type:
    // 0100644 becomes 0644.
    mode_t mode = old.status == ReadStatus::Ok ? old.info.st_mode & 07777 : 0600;
    if (ProfileStatus written = writeAll(fd_.get(), text); written != ProfileStatus::Ok)
        return written;
    // Synced before commit renames it, so that a crash cannot leave the target's name on unwritten
    // data.
    if (::fchmod(fd_.get(), mode) != 0 || ::fsync(fd_.get()) != 0 || !fd_.close())
        return lastError();
    return ProfileStatus::Ok;
}

ProfileStatus TemporaryFile::commit(const fs::path& target)
{
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return lastError();
    owned_ = false;
    return ProfileStatus::Ok;
}

} // namespace lumen::kernel::profile
