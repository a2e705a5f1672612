/*
 * Walks a folder tree and gathers the paths whose endings name a picture format, sorted by their
 * path below the folder. A problem with the folder itself comes back as a line of text in place of
 * the list.
 */
#include "photos/folderscan.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lumen::photos {

namespace fs = std::filesystem;

namespace {

bool hidden(const fs::path& p)
{
    const std::string name = p.filename().string();
    return !name.empty() && name[0] == '.';
}

} // namespace

bool hasPictureName(const fs::path& file)
{
    static constexpr std::array<std::string_view, 6> endings = {".jpg", ".jpeg", ".jpe", ".jfif", ".png", ".webp"};
    std::string extension = file.extension().string();
    // Only A-Z are changed, whatever the locale, so ".JPG" matches ".jpg". Just the last ending
    // counts: "a.jpg.txt" is no picture.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(endings.begin(), endings.end(), extension) != endings.end();
}

std::variant<std::vector<fs::path>, std::string> scanFolder(const fs::path& folder)
{
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    // A missing folder also sets the error, but is let through to get the plainer message below.
    if (error && error != std::errc::no_such_file_or_directory)
        return folder.string() + " cannot be looked at: " + error.message();
    if (!fs::exists(status))
        return folder.string() + " does not exist";
    if (!fs::is_directory(status))
        return folder.string() + " is not a folder";

    // Kept relative to the folder for sorting. Compared name by name, "sea/2.jpg" comes before
    // "sea-1.jpg"; as plain text, '-' would sort before '/' and reverse them.
    std::vector<fs::path> relative;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    if (error)
        return folder.string() + " cannot be read: " + error.message();
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error)) {
        if (error)
            break;
        const fs::directory_entry& entry = *it;
        if (hidden(entry.path())) {
            // Passing over the entry alone would still let the iterator descend into a hidden
            // folder.
            if (entry.is_directory(error))
                it.disable_recursion_pending();
            continue;
        }
        if (entry.is_symlink(error) && entry.is_directory(error))
            continue; // not followed: the iterator does not enter it
        if (entry.is_regular_file(error) && hasPictureName(entry.path()))
            relative.push_back(entry.path().lexically_relative(folder));
    }
    // Paths compare name by name, so a folder's pictures stay together.
    std::sort(relative.begin(), relative.end());
    std::vector<fs::path> pictures;
    pictures.reserve(relative.size());
    for (const fs::path& r : relative)
        pictures.push_back(folder / r);
    return pictures;
}

} // namespace lumen::photos
