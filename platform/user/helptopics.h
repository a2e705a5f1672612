// The help topics a program ships for the help viewer.
//
// The platform's own help files are not part of this system; a program
// that asks for help may ship, instead, a plain text file of topics, each
// known by the help file and the context number the program asks for:
//
//   # A line that starts with '#' is a comment.
//   [control.hlp 9000]
//   The topic's title
//
//   A paragraph: its lines are joined with a space, and the viewer wraps
//   it to the window's width.
//   - A line that starts with "- " starts a line of its own.
//
// A topic runs to the next line that starts with '[' or to the end of the
// file; blank lines at its ends do not count. The help file's name is
// compared without regard to letter case or to the folders before it, as
// the platform finds its help files. The text is ANSI (code page 1252).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumen::user {

// The topic's text as the viewer shows it: the title on the first line,
// then each paragraph and list line on a line of its own, a blank line
// between paragraphs.
std::optional<std::string> findHelpTopic(std::string_view topics, std::string_view helpFile, std::uint32_t context);

} // namespace lumen::user
