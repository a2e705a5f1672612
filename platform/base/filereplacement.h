// The one way the platform replaces a file in one step, so that a reader
// sees the old file or the new one whole, never a part of either, and a
// crash leaves one of the two: the new contents are written to a temporary
// file beside the target, `.<name>.tmp-<pid>-XXXXXX`, which is synced,
// renamed over the target, and the folder synced. The pid in the name tells
// which process made it, so that what a writer that died left behind is
// known as such and removed, while a running writer's is left alone.
#pragma once

#include "base/uniquefd.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace lumen {

// What the name of a temporary file tells: the file it was to replace and
// the process that made it.
struct TemporaryName {
    std::string_view file;
    pid_t writer;
};

class FileReplacement {
public:
    static constexpr std::string_view marker = ".tmp-";
    static constexpr std::size_t uniqueLength = 6; // mkostemp's XXXXXX

    // Begins the replacement of `target` with a new, empty temporary file,
    // mode 0600, into `replacement`.
    static std::error_code begin(const std::filesystem::path& target, std::optional<FileReplacement>& replacement);

    // What `name` tells when it is a temporary file's, read from its end,
    // since the file's own name may hold anything.
    static std::optional<TemporaryName> parse(std::string_view name);

    // Removes every temporary file for `target`; only for a writer that
    // alone may replace it (one that holds its lock), to whom any other is
    // a dead writer's.
    static void removeAllFor(const std::filesystem::path& target);

    // Removes the temporary files in `dir` whose writers no longer run.
    static void removeOrphans(const std::filesystem::path& dir);

    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    // Removes the temporary file unless it was put in place.
    ~FileReplacement();

    // The temporary file, open for writing, until commit.
    int fd() const { return fd_.get(); }

    // Writes all of `bytes` to the temporary file.
    std::error_code write(std::span<const std::byte> bytes);
    std::error_code write(std::string_view text);

    // Syncs and closes the temporary file, renames it over the target and
    // syncs the folder. Anything but success leaves the target as it was.
    std::error_code commit();

private:
    FileReplacement(std::filesystem::path target, std::string temporary, UniqueFd fd)
        : target_(std::move(target)), temporary_(std::move(temporary)), fd_(std::move(fd))
    {
    }

    // Removes the temporary files in `dir` for which `stale` holds.
    static void removeFrom(const std::filesystem::path& dir, const std::function<bool(const TemporaryName&)>& stale);

    std::filesystem::path target_;
    std::string temporary_;
    UniqueFd fd_;
    bool owned_ = true;
};

} // namespace lumen
