// How a write changes a settings file. Whether it changes anything is seen
// from a read without the lock, so that a write of what is already there
// neither waits for the lock nor creates the directory. A change is made
// under the file's lock to the text as it is then, built in a temporary
// file beside it and put in its place in one rename, so that no writer
// loses another's change and no reader sees half a file.
#pragma once

#include "kernel/profile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumen::kernel::profile {

// The new text of a file made from its current text, or nullopt when it
// leaves the file as it is.
using Change = std::function<std::optional<std::string>(std::string_view)>;

// Applies `change` to the file `file` names in `dir` (its name in any
// letter case), creating the directory and the file as needed; anything
// but Ok leaves the file as it was.
ProfileStatus updateFile(const std::filesystem::path& dir, std::string_view file, const Change& change);

} // namespace lumen::kernel::profile
