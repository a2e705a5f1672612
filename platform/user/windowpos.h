// Where windows are and whether they are shown: a window's rectangle and
// client area, moving and sizing it, showing and hiding it, fitting the
// top-level windows to a screen that changed size, and the window under a
// point of the screen.
#pragma once

#include "display/screen.h"
#include "user/activation.h"
#include "user/painting.h"
#include "user/present.h"
#include "user/windowtree.h"
#include "user/zorder.h"

namespace lumen::user {

class WindowPos {
public:
    WindowPos(display::Screen& screen, WindowTree& tree, ZOrder& zorder, Activation& activation, Painting& painting,
              Presenter& presenter);

    // Gives `w` its rectangle (in its parent's client coordinates, for a
    // child) and the client area its styles leave within it. A size below
    // zero is taken as zero; a top-level window is kept within twice the
    // screen's size each way.
    void place(Window& w, Point origin, int width, int height);
    void move(HWND hwnd, const Rect& rectInParent, bool repaint);
    bool show(HWND hwnd, int command);
    // The screen has taken another size (format() tells it): every
    // top-level window that covered the whole of the screen before is
    // stretched by as much as the screen grew or shrank, so that it covers
    // the new one (and is painted again whole), then every top-level window
    // hears WM_DISPLAYCHANGE with the bits per pixel and the new size.
    void screenResized();
    // The deepest visible, enabled window under a screen point.
    HWND windowFromPoint(Point screen);

private:
    display::Screen& screen_;
    Size screenSize_; // as the windows were last fitted to it
    WindowTree& tree_;
    ZOrder& zorder_;
    Activation& activation_;
    Painting& painting_;
    Presenter& presenter_;
};

} // namespace lumen::user
