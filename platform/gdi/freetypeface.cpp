#include "gdi/freetypeface.h"

#include "base/codepage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_WINFONTS_H

#include <algorithm>
#include <mutex>
#include <utility>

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

// A FreeType face at one size.
class FreeTypeFace final : public FontFace {
public:
    static std::unique_ptr<FreeTypeFace> open(const std::filesystem::path& file, int pixelSize, std::string* error);

    ~FreeTypeFace() override
    {
        std::lock_guard lock(library_->faceMutex());
        FT_Done_Face(face_);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FontMetrics cellMetrics() const override;
    Glyph render(unsigned char c) const override;

private:
    FreeTypeFace(std::shared_ptr<Library> library, FT_Face face) : library_(std::move(library)), face_(face) {}

    static FT_Face openFace(Library& library, const std::filesystem::path& file, int pixelSize, std::string* error);
    bool chooseCharacterMap();
    FT_UInt glyphIndex(unsigned char c) const
    {
        return FT_Get_Char_Index(face_, ansiCodes_ ? FT_ULong(c) : FT_ULong(ansiToUnicode(c)));
    }
    int widestAdvance() const;

    std::shared_ptr<Library> library_;
    FT_Face face_;
    bool ansiCodes_ = false; // the face's characters are numbered by their ANSI bytes
};

// The face of `file` to draw at `pixelSize`: in a file of the platform's
// bitmap fonts (.fon), which holds one face per size, the face whose cell
// is `pixelSize` pixels high; in a scalable font, its one face with the em
// square `pixelSize` pixels high. nullptr, and why, when there is none.
FT_Face FreeTypeFace::openFace(Library& library, const std::filesystem::path& file, int pixelSize, std::string* error)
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
bool FreeTypeFace::chooseCharacterMap()
{
    if (!FT_Select_Charmap(face_, FT_ENCODING_UNICODE))
        return true;
    FT_WinFNT_HeaderRec header;
    if (FT_Get_WinFNT_Header(face_, &header) || header.charset != FT_WinFNT_ID_CP1252 || face_->num_charmaps < 1)
        return false;
    ansiCodes_ = !FT_Set_Charmap(face_, face_->charmaps[0]);
    return ansiCodes_;
}

std::unique_ptr<FreeTypeFace> FreeTypeFace::open(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    std::shared_ptr<Library> library = Library::shared(error);
    if (!library)
        return nullptr;
    FT_Face handle = openFace(*library, file, pixelSize, error);
    if (!handle)
        return nullptr;
    std::unique_ptr<FreeTypeFace> face(new FreeTypeFace(std::move(library), handle));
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
FontMetrics FreeTypeFace::cellMetrics() const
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
int FreeTypeFace::widestAdvance() const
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

// A character the face lacks maps to glyph 0, the face's missing-glyph box.
Glyph FreeTypeFace::render(unsigned char c) const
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

} // namespace

std::unique_ptr<FontFace> openFreeTypeFace(const std::filesystem::path& file, int pixelSize, std::string* error)
{
    return FreeTypeFace::open(file, pixelSize, error);
}

} // namespace lumen::gdi
