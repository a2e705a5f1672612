#include "gdi/font.h"

#include "base/codepage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_WINFONTS_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lumen::gdi {

namespace {

void setError(std::string* error, std::string message)
{
    if (error)
        *error = std::move(message);
}

std::string describe(FT_Error code)
{
    if (const char* text = FT_Error_String(code))
        return text;
    return "FreeType error " + std::to_string(code);
}

// 26.6 fixed point to whole pixels, to nearest.
int roundPixels(FT_Pos value)
{
    return int((value + 32) >> 6);
}

// Font units to whole pixels at the face's current vertical scale.
int scaleRounded(FT_Face face, FT_Long units)
{
    return roundPixels(FT_MulFix(units, face->size->metrics.y_scale));
}

// The FreeType instance that every face is made from. Faces hold it
// through a shared pointer, so it is released only after the last of them.
class Library {
public:
    static std::shared_ptr<Library> shared(std::string* error);

    ~Library() { FT_Done_FreeType(handle_); }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    FT_Library handle() const { return handle_; }
    // Creating and destroying faces of one library must not overlap.
    std::mutex& faceMutex() { return faceMutex_; }

private:
    explicit Library(FT_Library handle) : handle_(handle) {}

    FT_Library handle_;
    std::mutex faceMutex_;
};

std::shared_ptr<Library> Library::shared(std::string* error)
{
    static std::mutex mutex;
    static std::shared_ptr<Library> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        FT_Library handle = nullptr;
        if (FT_Error code = FT_Init_FreeType(&handle)) {
            setError(error, "cannot start FreeType: " + describe(code));
            return nullptr;
        }
        instance.reset(new Library(handle));
    }
    return instance;
}

// One rendered character, placed relative to the pen on the baseline.
struct Glyph {
    int advance = 0;
    int left = 0; // pen to the bitmap's first column
    int top = 0;  // baseline up to the bitmap's first row
    int width = 0;
    int rows = 0;
    std::vector<std::uint8_t> ink; // width * rows, non-zero where the glyph covers
};

bool inked(const FT_Bitmap& bitmap, int x, int y)
{
    const int stride = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    const int line = bitmap.pitch < 0 ? int(bitmap.rows) - 1 - y : y;
    const unsigned char* row = bitmap.buffer + std::size_t(line) * std::size_t(stride);
    switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO:
        return row[x >> 3] & (0x80 >> (x & 7));
    case FT_PIXEL_MODE_GRAY: // embedded grey strikes: ink from half coverage on
        return row[x] >= 0x80;
    default:
        return false;
    }
}

void copyInk(const FT_Bitmap& bitmap, Glyph& glyph)
{
    glyph.width = int(bitmap.width);
    glyph.rows = int(bitmap.rows);
    glyph.ink.assign(std::size_t(glyph.width) * std::size_t(glyph.rows), 0);
    for (int y = 0; y < glyph.rows; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyph.ink[std::size_t(y) * std::size_t(glyph.width) + std::size_t(x)] = inked(bitmap, x, y);
}

// Sets `color` where the glyph has ink, with its bitmap's top-left corner
// at (left, top), inside `visible` only.
void blit(Surface& target, const Glyph& glyph, int left, int top, Pixel color, const Rect& visible)
{
    const Rect area = Rect{left, top, left + glyph.width, top + glyph.rows}.intersect(visible);
    for (int y = area.top; y < area.bottom; ++y) {
        const std::uint8_t* ink = glyph.ink.data() + std::size_t(y - top) * std::size_t(glyph.width);
        Pixel* out = target.span(y, area.left, area.right);
        for (int x = area.left; x < area.right; ++x)
            if (ink[x - left])
                out[x] = color;
    }
}

} // namespace

// A FreeType face at one size, with the glyphs of the 256 ANSI bytes
// rendered as they are first asked for.
class Font::Face {
public:
    static std::unique_ptr<Face> open(const std::filesystem::path& file, int pixelSize, std::string* error);

    ~Face()
    {
        std::lock_guard lock(library_->faceMutex());
        FT_Done_Face(face_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // The glyph of byte `c`; the reference stays valid for the face's life.
    const Glyph& glyph(unsigned char c)
    {
        std::lock_guard lock(cacheMutex_);
        std::optional<Glyph>& slot = glyphs_[c];
        if (!slot)
            slot = render(c);
        return *slot;
    }

    // Everything but the average width, which is measured from glyphs.
    FontMetrics cellMetrics() const;

private:
    Face(std::shared_ptr<Library> library, FT_Face face) : library_(std::move(library)), face_(face) {}

    static FT_Face openFace(Library& library, const std::filesystem::path& file, int pixelSize, std::string* error);
    bool chooseCharacterMap();
    FT_UInt glyphIndex(unsigned char c) const
    {
        return FT_Get_Char_Index(face_, ansiCodes_ ? FT_ULong(c) : FT_ULong(ansiToUnicode(c)));
    }
    Glyph render(unsigned char c) const;
    int widestAdvance() const;

    std::shared_ptr<Library> library_;
    FT_Face face_;
    bool ansiCodes_ = false; // the face's characters are numbered by their ANSI bytes
    std::mutex cacheMutex_;
    std::array<std::optional<Glyph>, 256> glyphs_;
};

// The face of `file` to draw at `pixelSize`: in a file of the platform's
// bitmap fonts (.fon), which holds one face per size, the face whose cell
// is `pixelSize` pixels high; in a scalable font, its one face with the em
// square `pixelSize` pixels high. nullptr, and why, when there is none.
FT_Face Font::Face::openFace(Library& library, const std::filesystem::path& file, int pixelSize, std::string* error)
{
    std::lock_guard lock(library.faceMutex());
    FT_Long faces = 1;
    for (FT_Long index = 0; index < faces; ++index) {
        FT_Face handle = nullptr;
        if (FT_Error code = FT_New_Face(library.handle(), file.c_str(), index, &handle)) {
            setError(error, "cannot open font " + file.string() + ": " + describe(code));
            return nullptr;
        }
        faces = handle->num_faces;
        if (FT_IS_SCALABLE(handle) ||
            (handle->num_fixed_sizes > 0 && handle->available_sizes[0].height == pixelSize))
            return handle;
        FT_Done_Face(handle);
    }
    setError(error, "font " + file.string() + " has no face of " + std::to_string(pixelSize) + " pixels");
    return nullptr;
}

// Text is ANSI: a face with a Unicode map is read through it; a bitmap face
// of the platform's own format in the ANSI character set numbers its
// characters by their bytes already.
bool Font::Face::chooseCharacterMap()
{
    if (!FT_Select_Charmap(face_, FT_ENCODING_UNICODE))
        return true;
    FT_WinFNT_HeaderRec header;
    if (FT_Get_WinFNT_Header(face_, &header) || header.charset != FT_WinFNT_ID_CP1252 || face_->num_charmaps < 1)
        return false;
    ansiCodes_ = !FT_Set_Charmap(face_, face_->charmaps[0]);
    return ansiCodes_;
}

std::unique_ptr<Font::Face> Font::Face::open(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    std::shared_ptr<Library> library = Library::shared(error);
    if (!library)
        return nullptr;
    FT_Face handle = openFace(*library, file, pixelSize, error);
    if (!handle)
        return nullptr;
    std::unique_ptr<Face> face(new Face(std::move(library), handle));
    if (!face->chooseCharacterMap()) {
        setError(error, "font " + file.string() + " has neither a Unicode nor an ANSI character map");
        return nullptr;
    }
    if (FT_Error code = FT_IS_SCALABLE(handle) ? FT_Set_Pixel_Sizes(handle, 0, FT_UInt(pixelSize))
                                               : FT_Select_Size(handle, 0)) {
        setError(error, "font " + file.string() + " has no size " + std::to_string(pixelSize) + ": " + describe(code));
        return nullptr;
    }
    return face;
}

// The cell is the clipping ascent and descent of the face's OS/2 table
// (usWinAscent, usWinDescent), which cover every glyph the face means to
// show; the external leading is what the horizontal header's line gap adds
// beyond that cell. Faces without those tables, the bitmap faces among
// them, use FreeType's ascender and descender, which for a bitmap face are
// its cell's ascent and descent.
FontMetrics Font::Face::cellMetrics() const
{
    FontMetrics m;
    const FT_Size_Metrics& size = face_->size->metrics;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        m.ascent = scaleRounded(face_, os2->usWinAscent);
        m.descent = scaleRounded(face_, os2->usWinDescent);
        if (hhea) {
            const FT_Long cell = FT_Long(os2->usWinAscent) + os2->usWinDescent;
            const FT_Long line = FT_Long(hhea->Ascender) - hhea->Descender + hhea->Line_Gap;
            m.externalLeading = std::max(0, scaleRounded(face_, line - cell));
        }
    } else {
        m.ascent = roundPixels(size.ascender);
        m.descent = roundPixels(-size.descender);
        m.externalLeading = std::max(0, roundPixels(size.height) - m.ascent - m.descent);
    }
    m.height = m.ascent + m.descent;
    m.maxCharWidth = widestAdvance();
    return m;
}

// The widest hinted advance among the printable ANSI characters. Hinting
// can widen a glyph by a pixel or two, so the face's design widths are no
// bound; FreeType hints each glyph here without rendering it.
int Font::Face::widestAdvance() const
{
    FT_Fixed widest = 0;
    for (unsigned c = 0x20; c <= 0xFF; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        const FT_UInt index = glyphIndex(byte);
        FT_Fixed advance = 0;
        if (!FT_Get_Advance(face_, index, FT_LOAD_TARGET_MONO, &advance))
            widest = std::max(widest, advance);
    }
    return roundPixels(FT_Pos(widest >> 10)); // 16.16 to 26.6
}

// Control characters have no glyph and no advance. A character the face
// lacks maps to glyph 0, the face's missing-glyph box.
Glyph Font::Face::render(unsigned char c) const
{
    Glyph glyph;
    if (c < 0x20)
        return glyph;
    const FT_UInt index = glyphIndex(c);
    if (FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO))
        return glyph;
    FT_GlyphSlot slot = face_->glyph;
    glyph.advance = roundPixels(slot->advance.x);
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO))
        return glyph;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    copyInk(slot->bitmap, glyph);
    return glyph;
}

std::unique_ptr<Font> Font::open(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    if (pixelSize <= 0) {
        setError(error, "font size must be positive, not " + std::to_string(pixelSize));
        return nullptr;
    }
    std::unique_ptr<Face> face = Face::open(file, pixelSize, error);
    if (!face)
        return nullptr;
    return std::unique_ptr<Font>(new Font(std::move(face)));
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)), metrics_(face_->cellMetrics())
{
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const int count = int(letters.size());
    metrics_.averageCharWidth = (textWidth(letters) + count / 2) / count;
}

Font::~Font() = default;

std::unique_ptr<Font> openFirstFont(std::span<const FontChoice> choices, std::string* error)
{
    std::string reasons;
    for (const FontChoice& choice : choices) {
        std::string reason;
        if (std::unique_ptr<Font> font = Font::open(choice.file, choice.pixelSize, &reason))
            return font;
        reasons += (reasons.empty() ? "" : "; ") + reason;
    }
    setError(error, choices.empty() ? std::string("no font to open") : reasons);
    return nullptr;
}

int Font::textWidth(std::string_view text) const
{
    int width = 0;
    for (char c : text)
        width += face_->glyph(static_cast<unsigned char>(c)).advance;
    return width;
}

void Font::draw(Surface& target, int x, int y, std::string_view text, Pixel color, const Rect& clip) const
{
    const Rect visible = clip.intersect(target.bounds());
    if (visible.empty())
        return;
    const int baseline = y + metrics_.ascent;
    int pen = x;
    for (char c : text) {
        const Glyph& glyph = face_->glyph(static_cast<unsigned char>(c));
        blit(target, glyph, pen + glyph.left, baseline - glyph.top, color, visible);
        pen += glyph.advance;
    }
}

} // namespace lumen::gdi
