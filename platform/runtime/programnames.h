// The names a program goes by outside itself. The platform has none of its
// own: the program's start-up code passes its names down to every part
// that shows one or makes one into a file or a variable's name.
#pragma once

#include <string>
#include <string_view>

namespace lumen::runtime {

struct ProgramNames {
    // The executable's name: the start of every line it writes to standard
    // error, and the name the window manager knows its windows by.
    std::string command;
    // The product's name: its settings and cache folders, the start of its
    // lock files' names.
    std::string product;
    // The start of the names of the environment variables that set the
    // product up.
    std::string variablePrefix;

    std::string variable(std::string_view name) const { return variablePrefix + std::string(name); }
};

} // namespace lumen::runtime
