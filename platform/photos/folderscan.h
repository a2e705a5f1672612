// The pictures of a photo folder: every JPEG, PNG and WebP file (by its
// name's ending, in any letter case) in the folder and its subfolders, in
// name order, a subfolder's pictures where its name falls among the
// folder's own. Hidden files and folders (names starting with a dot) are
// passed over, as are symbolic links to folders, which could lead in a
// circle.
#pragma once

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace lumen::photos {

// The pictures' paths, or why the folder cannot be looked through.
std::variant<std::vector<std::filesystem::path>, std::string> scanFolder(const std::filesystem::path& folder);

bool hasPictureName(const std::filesystem::path& file);

} // namespace lumen::photos
