/*
 * Works out where a window's frame, caption and client area lie, and draws the first two. The
 * positions build on frameThickness, which reads the style bits, so layout and painting agree.
 * captionArea and clientArea work in window coordinates from the window's size, and paintFrame
 * draws from the outside in.
 */
#include "user/nonclient.h"

namespace lumen::user {

int frameThickness(DWORD style, DWORD exStyle)
{
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so WS_DLGFRAME means a dialog frame when
    // WS_BORDER is absent; a plain captioned window gets the thin border.
    bool dialogFrameStyle = (style & WS_DLGFRAME) && !(style & WS_BORDER);
    if ((exStyle & WS_EX_DLGMODALFRAME) || dialogFrameStyle || (style & WS_THICKFRAME))
        return dialogFrame;
    return (style & WS_BORDER) ? thinBorder : 0;
}

bool hasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

Rect captionArea(DWORD style, DWORD exStyle, Size size)
{
    if (!hasCaption(style))
        return {};
    int f = frameThickness(style, exStyle);
    return {f, f, size.width - f, f + captionHeight};
}

Rect clientArea(DWORD style, DWORD exStyle, Size size)
{
    int f = frameThickness(style, exStyle);
    // The extra 1 is the line under the caption: with a thin border the client area starts at 1 +
    // 19 + 1 = 21.
    int top = f + (hasCaption(style) ? captionHeight + 1 : 0);
    Rect r{f, top, size.width - f, size.height - f};
    // A window smaller than its frame gets an empty client area rather than one of negative size.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

void paintFrame(gdi::DeviceContext& dc, gdi::Gdi& gdi, const Window& w, bool active)
{
    const gdi::SystemColors& colors = gdi.colors();
    Size size = w.rect.size();
    Rect whole{0, 0, size.width, size.height};
    int f = frameThickness(w.style, w.exStyle);
    Pixel black = colors.get(COLOR_WINDOWFRAME);
    auto outline = [&](Rect r, Pixel p) {
        dc.fill({r.left, r.top, r.right, r.top + 1}, p);
        dc.fill({r.left, r.bottom - 1, r.right, r.bottom}, p);
        dc.fill({r.left, r.top, r.left + 1, r.bottom}, p);
        dc.fill({r.right - 1, r.top, r.right, r.bottom}, p);
    };
    if (f >= 1)
        outline(whole, black);
    if (f == dialogFrame) {
        Pixel band = colors.get(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVEBORDER);
        // With a frame of 4 the band fills rings 1 and 2, between the black rings 0 and 3.
        for (int i = 1; i < dialogFrame - 1; ++i)
            outline({i, i, size.width - i, size.height - i}, band);
        outline({f - 1, f - 1, size.width - f + 1, size.height - f + 1}, black);
    }
    Rect caption = captionArea(w.style, w.exStyle, size);
    if (caption.empty())
        return;
    dc.fill(caption, colors.get(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    dc.fill({caption.left, caption.bottom, caption.right, caption.bottom + 1}, black);
    if (w.style & WS_SYSMENU) {
        // The system-menu box: a grey square with a bar, at the caption's left.
        Rect box{caption.left, caption.top, caption.left + captionHeight, caption.bottom};
        dc.fill(box, colors.get(COLOR_BTNFACE));
        dc.fill({box.right, box.top, box.right + 1, box.bottom}, black);
        int mid = box.top + captionHeight / 2;
        dc.fill({box.left + 4, mid - 1, box.right - 4, mid + 2}, colors.get(COLOR_BTNHIGHLIGHT));
        dc.fill({box.left + 5, mid + 2, box.right - 3, mid + 3}, black);
        caption.left = box.right + 1;
    }
    const gdi::Font& font = gdi.systemFont();
    int width = font.textWidth(w.text);
    // A title wider than the space left for it starts at the left edge, so its beginning stays
    // visible.
    int x = caption.left + std::max(0, (caption.width() - width) / 2);
    int y = caption.top + (caption.height() - font.metrics().height) / 2;
    dc.bkMode = 1;
    dc.drawText(font, {x, y}, w.text, colors.get(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
}

} // namespace lumen::user
