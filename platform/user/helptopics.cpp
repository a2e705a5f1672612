/*
 * Finds one help topic in a text that holds many and reflows it for display. A single pass over
 * the lines looks for the first header that matches, gathers the lines below it up to the next
 * header, and only then joins them into one string. Until that join the gathered lines are views
 * into the caller's text.
 */
#include "user/helptopics.h"

#include "kernel/text.h"

#include <charconv>
#include <vector>

namespace lumen::user {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // Dropping '\r' here lets files with CRLF line ends parse like those with LF alone.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string_view baseName(std::string_view path)
{
    std::size_t slash = path.find_last_of("/\\:");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Whether `line` is the header of the topic asked for: "[file context]".
bool headerMatches(std::string_view line, std::string_view helpFile, std::uint32_t context)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    std::string_view inside = trimmed(line.substr(1, line.size() - 2));
    // Splitting at the last blank lets the file name hold spaces: "my file.hlp 12" gives "my
    // file.hlp" and 12.
    std::size_t space = inside.find_last_of(" \t");
    if (space == std::string_view::npos)
        return false;
    std::string_view number = inside.substr(space + 1);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole of the number must parse, so "90x", a signed number or one too large for 32 bits
    // matches no topic.
    if (error != std::errc() || end != number.data() + number.size() || value != context)
        return false;
    return kernel::compareNoCase(trimmed(inside.substr(0, space)), baseName(helpFile)) == 0;
}

} // namespace

std::optional<std::string> findHelpTopic(std::string_view topics, std::string_view helpFile, std::uint32_t context)
{
    std::vector<std::string_view> lines;
    bool inTopic = false, found = false;
    while (!topics.empty()) {
        std::size_t end = topics.find('\n');
        std::string_view line = trimmed(topics.substr(0, end));
        topics.remove_prefix(end == std::string_view::npos ? topics.size() : end + 1);
        // Skipped without ending the paragraph, so the text lines on either side of a comment
        // still join.
        if (line.starts_with('#'))
            continue;
        if (line.starts_with('[')) {
            if (inTopic)
                break;
            inTopic = found = headerMatches(line, baseName(helpFile), context);
            continue;
        }
        if (inTopic)
            lines.push_back(line);
    }
    if (!found)
        return std::nullopt;
    while (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();

    // The title alone on the first line; then paragraphs, their lines joined.
    std::string text;
    bool first = true, blank = false;
    for (std::string_view line : lines) {
        if (line.empty()) {
            blank = true;
            continue;
        }
        if (text.empty() && first) {
            text = line;
            first = false;
            blank = true; // the title stands apart
            continue;
        }
        // A blank line outranks the list mark: "- " after one gets the full gap, not a single line
        // break.
        if (blank)
            text += "\n\n";
        else if (line.starts_with("- "))
            text += "\n";
        else
            text += " ";
        text += line;
        blank = false;
    }
    // A header with no text under it counts as not found.
    if (text.empty())
        return std::nullopt;
    return text;
}

} // namespace lumen::user
