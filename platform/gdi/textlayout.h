// Breaking a text into lines and drawing them: line feeds, word wrap and
// the '&' prefix that underlines a control's mnemonic character.
#pragma once

#include "base/geometry.h"
#include "base/surface.h"
#include "gdi/font.h"

#include <string>
#include <string_view>
#include <vector>

namespace lumen::gdi {

struct TextLine {
    std::string text;       // as drawn: no line breaks, no '&' prefixes
    int width = 0;          // pixels
    int mnemonicIndex = -1; // index in `text` of the underlined character, -1 if none
};

struct TextLayoutOptions {
    int maxWidth = 0;       // wrap at blanks to stay within this many pixels; 0: no wrapping
    bool mnemonics = false; // '&' underlines the next character, "&&" is a literal '&'
};

// Splits `text` into lines. "\n", "\r\n" and a lone "\r" each end a line,
// and every line break starts a new line, empty or not; an empty text has
// no lines. With a maximum width, lines break at blanks (the blanks at the
// break are dropped) and a word wider than the maximum breaks between
// characters. With mnemonics, a lone '&' at the end or before a line break
// is dropped; each line keeps its first underlined character.
std::vector<TextLine> layoutText(const Font& font, std::string_view text, const TextLayoutOptions& options);

// Draws one line with the top of its cell at (x, y), its mnemonic character
// underlined by a one-pixel line just below the baseline.
void drawTextLine(const Font& font, Surface& target, int x, int y, const TextLine& line, Pixel color,
                  const Rect& clip);

// Draws the lines left-aligned at x, one every metrics().height pixels
// from y down.
void drawTextLines(const Font& font, Surface& target, int x, int y, const std::vector<TextLine>& lines,
                   Pixel color, const Rect& clip);

} // namespace lumen::gdi
