/*
 * Tries the two places for the topics file in turn and gives the first regular file, or an empty
 * path when there is none or the running program cannot be found.
 */
#include "runtime/helptopics.h"

#include <system_error>

#ifndef LUMEN_DATA_FROM_PROGRAM
#define LUMEN_DATA_FROM_PROGRAM "../share"
#endif

namespace lumen::runtime {

std::filesystem::path findHelpTopics(const std::filesystem::path& program, const ProgramNames& names)
{
    const std::filesystem::path folder = program.parent_path();
    for (const std::filesystem::path& candidate :
         {folder / helpTopicsName, folder / LUMEN_DATA_FROM_PROGRAM / names.product / helpTopicsName}) {
        // An error counts as no file here instead of throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error))
            return candidate.lexically_normal();
    }
    return {};
}

std::filesystem::path findOwnHelpTopics(const ProgramNames& names)
{
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : findHelpTopics(program, names);
}

} // namespace lumen::runtime
