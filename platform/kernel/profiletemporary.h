// The temporary file in which a writer builds the new text of a settings
// file before it puts it in place of the old one in one rename, and the
// removal of those that writers killed mid-write left behind. A temporary
// file is `.<file>.tmp-<pid>-XXXXXX` beside its settings file, so that its
// name tells which file it was for and which process made it.
#pragma once

#include "kernel/profilefile.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace lumen::kernel::profile {

// What the name of a writer's temporary file tells: the file it was to
// replace and the process that made it.
struct TemporaryName {
    std::string_view file;
    pid_t writer;
};

// Where a writer builds the new file: `.<file>.tmp-<pid>-XXXXXX` beside it.
// Only a holder of the file's lock creates one, so any found while holding
// the lock was left by a writer that died, and is removed; the pid lets one
// be known as stale without the lock, once its writer no longer runs.
class TemporaryFile {
public:
    static constexpr std::string_view marker = ".tmp-";
    static constexpr std::size_t uniqueLength = 6; // mkostemp's XXXXXX

    // Creates a new temporary file for `file` in `dir` into `temporary`.
    static ProfileStatus create(const std::filesystem::path& dir, std::string_view file,
                                std::optional<TemporaryFile>& temporary);

    // What `name` tells when it is a temporary file's, read from its end,
    // since the file's own name may hold anything.
    static std::optional<TemporaryName> parse(std::string_view name);

    // Removes those of `file` in `dir`; only for a holder of its lock.
    static void removeStale(const std::filesystem::path& dir, std::string_view file);

    // Removes those in `dir` whose writers no longer run.
    static void removeOrphans(const std::filesystem::path& dir);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    // Removes the file unless it was put in place.
    ~TemporaryFile();

    // Fills the file with `text` and makes it durable with the permission
    // bits and, where allowed, the owner of the file it replaces, `old`.
    ProfileStatus fill(std::string_view text, const FileContents& old);

    // Puts the file in place of `target` in one step.
    ProfileStatus commit(const std::filesystem::path& target);

private:
    TemporaryFile(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}

    // Removes the temporary files in `dir` for which `stale` holds.
    static void removeFrom(const std::filesystem::path& dir, const std::function<bool(const TemporaryName&)>& stale);

    std::string path_;
    UniqueFd fd_;
    bool owned_ = true;
};

} // namespace lumen::kernel::profile
