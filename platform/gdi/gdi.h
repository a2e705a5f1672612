// gdi/: the drawing services, beneath the API's drawing calls.
//
//   gdi.h           the Gdi service (this file): it owns every object a
//                   program creates, the stock objects, the device contexts,
//                   the system colours, the system palette and the fonts
//   objects.h       the object records: brushes, pens, fonts, icons,
//                   cursors; the stock objects' indices and images
//   devicecontext.h a device context and the target it draws on
//   mapping.h       logical coordinates to device coordinates
//   systemcolors.h  the system colours
//   palette.h       the system palette and logical palettes
//   font.h          bitmap and TrueType fonts; textlayout.h, lines of text;
//                   fontface.h, the face a font reads its file through, and
//                   freetypeface.h, FreeType's
//   rowmap.h        8-bit rows to pixels, the inner loop of bitmaps
//
// The API's entry points are in api.cpp (objects, rectangles, palettes,
// bitmaps, text) and draw.cpp (lines, polygons, mapping modes); the
// platform's own icons and cursors are drawn in stockicons.cpp and
// stockcursors.cpp.
#pragma once

#include "base/cursorimage.h"
#include "base/handle16.h"
#include "base/surface.h"
#include "gdi/devicecontext.h"
#include "gdi/font.h"
#include "gdi/objects.h"
#include "gdi/palette.h"
#include "gdi/systemcolors.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace lumen::gdi {

class Gdi {
public:
    // `openFace` opens the faces of the platform's fonts;
    // `paletteDevice`: the screen shows the entries of a system palette.
    explicit Gdi(FaceOpener openFace, bool paletteDevice = false);
    ~Gdi();

    Handle16 add(Object object);
    Object* get(Handle16 h);
    template <class T>
    T* getAs(Handle16 h)
    {
        Object* o = get(h);
        return o ? std::get_if<T>(o) : nullptr;
    }
    // The colour a brush paints with; none for a hollow brush or no brush.
    std::optional<Pixel> brushColor(Handle16 brush);
    bool remove(Handle16 h); // false for stock objects and unknown handles
    bool isStock(Handle16 h) const { return h >= stockBase && h < stockBase + stockCount; }
    Handle16 stock(int index) const;
    // The objects the program made and has not deleted.
    std::size_t liveObjects() const
    {
        return objects_.size() - stockCount - stockIcons_.size() - moduleIcons_.size() - stockCursors_.size();
    }

    Handle16 addDC(std::unique_ptr<DeviceContext> dc);
    DeviceContext* dc(Handle16 h);
    void removeDC(Handle16 h);
    std::size_t liveDCs() const { return dcs_.size(); }

    const SystemColors& colors() const { return colors_; }
    SystemPalette& systemPalette() { return systemPalette_; }
    const SystemPalette& systemPalette() const { return systemPalette_; }
    // The platform's two fonts, opened the first time either is asked for
    // or when openFonts is called, whichever comes first. A font that
    // cannot be opened throws std::runtime_error ("cannot open the fonts:
    // ..."): the program cannot show a dialog without it.
    const Font& dialogFont();
    const Font& systemFont();
    void openFonts()
    {
        dialogFont();
        systemFont();
    }
    bool fontsOpen() const { return dialogFont_ && systemFont_; }
    Handle16 stockIcon(int id); // IDI_* values
    // An icon of the module, loaded once: the same name gives the same handle.
    Handle16 moduleIcon(const std::string& key, const std::function<std::optional<Icon>()>& load);
    // A stock cursor, made once: the same IDC_* value gives the same handle;
    // 0 for a value the platform has no cursor for.
    Handle16 stockCursor(int id);
    Handle16 arrowCursor() { return stockCursor(32512); }
    // The shape of cursor `h`; nullptr when `h` is not a cursor.
    const CursorImage* cursorImage(Handle16 h);

    // Callback through which a DC asks whether its window still exists.
    bool (*windowExists)(std::uint16_t) = nullptr;
    // Callback through which a DC asks whether its top-level window is the
    // active window, whose palette is realised in the foreground.
    bool (*windowActive)(std::uint16_t) = nullptr;
    // Called after window `hwnd` realised a palette that changed the
    // system palette, so that every top-level window can hear of it.
    void (*systemPaletteChanged)(std::uint16_t hwnd) = nullptr;

    // The cells of the dialog font and the system font, and the em sizes
    // of the faces that stand in for them when their files are missing.
    static constexpr int dialogFontPixels = 13;
    static constexpr int systemFontPixels = 16;
    static constexpr int fallbackDialogFontPixels = 11;
    static constexpr int fallbackSystemFontPixels = 13;

    static constexpr Handle16 stockBase = 0x8000;
    static constexpr int stockCount = 17;

private:
    std::map<Handle16, Object> objects_;
    std::map<Handle16, std::unique_ptr<DeviceContext>> dcs_;
    Handle16 next_ = stockBase + 0x100;
    SystemColors colors_;
    SystemPalette systemPalette_;
    FaceOpener openFace_;
    std::unique_ptr<Font> dialogFont_, systemFont_;
    std::map<int, Handle16> stockIcons_;
    std::map<std::string, Handle16> moduleIcons_;
    std::map<int, Handle16> stockCursors_;

    Handle16 allocate();
};

} // namespace lumen::gdi
