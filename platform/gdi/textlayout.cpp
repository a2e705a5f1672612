/*
 * Breaks a text into measured lines and draws them, underlining at most one mnemonic character in
 * each. The text first loses its '&' markers, then is split at line breaks, and each paragraph is
 * wrapped if a maximum width is set. Ranges and marks are all positions in the text without
 * markers, so they can be compared directly until each line gets its own copy and an index
 * relative to its start.
 */
#include "gdi/textlayout.h"

#include <algorithm>
#include <cstddef>

namespace lumen::gdi {

namespace {

// A stretch [begin, end) of the text as drawn.
struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t size() const { return end - begin; }
};

// The text as drawn, with the positions of its underlined characters.
struct DrawnText {
    std::string text;
    std::vector<std::size_t> marks; // ascending
};

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// Only a space separates words; a tab counts as part of one.
bool isBlank(char c)
{
    return c == ' ';
}

// Drops each '&' and marks the character after it: "&File" gives "File" with mark 0, while "a&&b"
// gives "a&b" with none. A lone '&' at the end vanishes, and one before a line break leaves the
// break unmarked.
DrawnText takeMnemonics(std::string_view text)
{
    DrawnText out;
    out.text.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.text += text[i];
            continue;
        }
        if (++i == text.size())
            break;
        const char next = text[i];
        if (next != '&' && !isLineBreak(next))
            out.marks.push_back(out.text.size());
        out.text += next;
    }
    return out;
}

// The stretches between line breaks; "\r\n" is one break.
std::vector<Range> paragraphs(std::string_view text)
{
    std::vector<Range> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i]))
            continue;
        out.push_back({start, i});
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Added even when empty, so "a\n" gives two paragraphs, the second blank.
    out.push_back({start, text.size()});
    return out;
}

// Greedy word wrap of one paragraph.
class Wrapper {
public:
    Wrapper(const Font& font, std::string_view text, int maxWidth)
        : font_(font), text_(text), maxWidth_(maxWidth)
    {
    }

    // Each step takes a run of blanks together with the word after it. If both fit, they join the
    // open line; if not, the line is closed and the blanks are dropped. With characters 10 wide
    // and a maximum of 50, "ab cde" would need 20 + 40, so it becomes "ab" and "cde".
    std::vector<Range> wrap(Range paragraph)
    {
        lines_.clear();
        open_ = false;
        std::size_t pos = paragraph.begin;
        while (pos < paragraph.end) {
            const std::size_t wordBegin = skip(pos, paragraph.end, true);
            const std::size_t wordEnd = skip(wordBegin, paragraph.end, false);
            if (!open_) {
                // Only a paragraph's first line can start with blanks:
                // after a break they have been dropped.
                startLine({pos, wordEnd});
            } else if (int added = width({pos, wordEnd}); lineWidth_ + added <= maxWidth_) {
                lineWidth_ += added;
                line_.end = wordEnd;
            } else {
                lines_.push_back(line_);
                open_ = false;
                // Resumes at the word itself, which then opens the next line. For trailing blanks
                // this is the paragraph's end, so they add no empty line.
                pos = wordBegin;
                continue;
            }
            pos = wordEnd;
        }
        // An empty paragraph still yields one empty line, which keeps its height when drawn.
        if (open_ || lines_.empty())
            lines_.push_back(open_ ? line_ : Range{paragraph.begin, paragraph.begin});
        return lines_;
    }

private:
    std::size_t skip(std::size_t pos, std::size_t end, bool blanks) const
    {
        while (pos < end && isBlank(text_[pos]) == blanks)
            ++pos;
        return pos;
    }

    int width(Range r) const { return font_.textWidth(text_.substr(r.begin, r.size())); }

    // Opens a line with `word`, first cutting off as many full lines of
    // it as it is too wide for. A line holds at least one character.
    void startLine(Range word)
    {
        int wordWidth = width(word);
        // With characters 10 wide and a maximum of 25, "abcdef" closes "ab" and "cd" and leaves
        // "ef" open for more words. A single character wider than the maximum is kept whole, so
        // the loop ends.
        while (word.size() > 1 && wordWidth > maxWidth_) {
            const std::size_t cut = fittingEnd(word);
            lines_.push_back({word.begin, cut});
            word.begin = cut;
            wordWidth = width(word);
        }
        line_ = word;
        lineWidth_ = wordWidth;
        open_ = true;
    }

    // The end of the longest start of `r` that fits, at least one character.
    std::size_t fittingEnd(Range r) const
    {
        int used = width({r.begin, r.begin + 1});
        std::size_t end = r.begin + 1;
        while (end < r.end) {
            const int next = width({end, end + 1});
            if (used + next > maxWidth_)
                break;
            used += next;
            ++end;
        }
        return end;
    }

    const Font& font_;
    // A view only: the text must outlive the wrapper.
    std::string_view text_;
    int maxWidth_;
    std::vector<Range> lines_;
    // The line being filled and its width, meaningful only while open_ is set.
    Range line_;
    int lineWidth_ = 0;
    bool open_ = false;
};

// Needs ascending marks for the binary search. The result counts from the line's start: mark 6 in
// [5, 9) gives 1, and -1 means no mark. Later marks in the same line are ignored.
int firstMarkIn(const std::vector<std::size_t>& marks, Range r)
{
    const auto it = std::lower_bound(marks.begin(), marks.end(), r.begin);
    return it != marks.end() && *it < r.end ? int(*it - r.begin) : -1;
}

} // namespace

// A maximum width of zero or less turns wrapping off, leaving one line per paragraph. An empty
// text gives no lines at all.
std::vector<TextLine> layoutText(const Font& font, std::string_view text, const TextLayoutOptions& options)
{
    const DrawnText drawn = options.mnemonics ? takeMnemonics(text) : DrawnText{std::string(text), {}};
    Wrapper wrapper(font, drawn.text, options.maxWidth);
    std::vector<TextLine> lines;
    for (Range paragraph : paragraphs(drawn.text)) {
        const std::vector<Range> ranges =
            options.maxWidth > 0 ? wrapper.wrap(paragraph) : std::vector<Range>{paragraph};
        for (Range r : ranges) {
            TextLine line{drawn.text.substr(r.begin, r.size()), 0, firstMarkIn(drawn.marks, r)};
            // Measured afresh over the whole line, since the wrapper only adds up the widths of
            // pieces.
            line.width = font.textWidth(line.text);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

void drawTextLine(const Font& font, Surface& target, int x, int y, const TextLine& line, Pixel color,
                  const Rect& clip)
{
    font.draw(target, x, y, line.text, color, clip);
    if (line.mnemonicIndex < 0 || std::size_t(line.mnemonicIndex) >= line.text.size())
        return;
    const std::string_view text = line.text;
    // The width of the text before the mnemonic places the underline, so the same font must be
    // used as for drawing.
    const int left = x + font.textWidth(text.substr(0, std::size_t(line.mnemonicIndex)));
    const int width = font.textWidth(text.substr(std::size_t(line.mnemonicIndex), 1));
    const int underline = y + font.metrics().ascent + 1;
    // The bar is one pixel high, clipped here because fill is given no clip of its own. With y 100
    // and an ascent of 12 it lies in row 113.
    target.fill(Rect{left, underline, left + width, underline + 1}.intersect(clip), color);
}

void drawTextLines(const Font& font, Surface& target, int x, int y, const std::vector<TextLine>& lines,
                   Pixel color, const Rect& clip)
{
    // Lines are spaced by the font's height alone, so empty ones take up as much room as the rest.
    const int height = font.metrics().height;
    for (std::size_t i = 0; i < lines.size(); ++i)
        drawTextLine(font, target, x, y + int(i) * height, lines[i], color, clip);
}

} // namespace lumen::gdi
