#include "base/filereplacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace lumen {

namespace {

namespace fs = std::filesystem;

bool isAsciiAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// `dir`, or the current directory when `dir` is empty.
fs::path directoryOrHere(const fs::path& dir)
{
    return dir.empty() ? fs::path(".") : dir;
}

// Makes a rename in `dir` durable. Some file systems cannot sync a folder;
// the new file is in place either way, so this is best effort.
void syncDirectory(const fs::path& dir)
{
    UniqueFd fd(::open(directoryOrHere(dir).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd && ::fsync(fd.get()) != 0) {
        // Nothing more can be done for it.
    }
}

} // namespace

std::error_code FileReplacement::begin(const fs::path& target, std::optional<FileReplacement>& replacement)
{
    std::string name(".");
    name.append(target.filename().string()).append(marker);
    name.append(std::to_string(::getpid())).append("-").append(uniqueLength, 'X');
    std::string path = (target.parent_path() / name).string();
    UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
    if (!fd)
        return lastError();
    replacement.emplace(FileReplacement(target, std::move(path), std::move(fd)));
    return {};
}

std::optional<TemporaryName> FileReplacement::parse(std::string_view name)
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

void FileReplacement::removeFrom(const fs::path& dir, const std::function<bool(const TemporaryName&)>& stale)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directoryOrHere(dir), error)) {
        std::string filename = entry.path().filename().string();
        std::optional<TemporaryName> name = parse(filename);
        if (name && stale(*name))
            ::unlink(entry.path().c_str());
    }
}

void FileReplacement::removeAllFor(const fs::path& target)
{
    const std::string file = target.filename().string();
    removeFrom(target.parent_path(), [&file](const TemporaryName& name) { return name.file == file; });
}

// A temporary file is stale once the process named in it no longer runs;
// one whose writer runs, even as another user, may still become the file.
void FileReplacement::removeOrphans(const fs::path& dir)
{
    removeFrom(dir, [](const TemporaryName& name) { return ::kill(name.writer, 0) != 0 && errno == ESRCH; });
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), fd_(std::move(other.fd_)),
      owned_(std::exchange(other.owned_, false))
{
}

FileReplacement::~FileReplacement()
{
    if (owned_)
        ::unlink(temporary_.c_str());
}

std::error_code FileReplacement::write(std::span<const std::byte> bytes)
{
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return lastError();
        if (n == 0)
            return std::make_error_code(std::errc::no_space_on_device);
        bytes = bytes.subspan(std::size_t(n));
    }
    return {};
}

std::error_code FileReplacement::write(std::string_view text)
{
    return write(std::as_bytes(std::span(text.data(), text.size())));
}

std::error_code FileReplacement::commit()
{
    if (::fsync(fd_.get()) != 0 || !fd_.close())
        return lastError();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        return lastError();
    owned_ = false;
    syncDirectory(target_.parent_path());
    return {};
}

} // namespace lumen
