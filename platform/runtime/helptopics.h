// Where the program's file of help topics lies: beside the program, as the
// build tree holds it, or in the product's folder of the installed data
// (share/<product>/helptopics.txt beside the bin folder the program was
// installed in). Looked for in that order, as the platform looks for a
// help file in the program's own folder first.
#pragma once

#include "runtime/programnames.h"

#include <filesystem>

namespace lumen::runtime {

inline constexpr const char* helpTopicsName = "helptopics.txt";

// The first of those that exists for a program at `program`; empty for none.
std::filesystem::path findHelpTopics(const std::filesystem::path& program, const ProgramNames& names);

// The running program's own (its /proc/self/exe).
std::filesystem::path findOwnHelpTopics(const ProgramNames& names);

} // namespace lumen::runtime
