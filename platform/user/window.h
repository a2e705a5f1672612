// A window and the class it was made from, as the window manager keeps them.
#pragma once

#include "windows.h"

#include "base/damage.h"
#include "base/geometry.h"
#include "base/surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumen::user {

struct WindowClass {
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    bool system = false; // one of the platform's own control classes
};

// State of its own that a control class keeps for each of its windows.
struct WindowData {
    virtual ~WindowData() = default;
};

struct Window {
    HWND handle = 0;
    const WindowClass* windowClass = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = 0; // child windows only
    HWND owner = 0;  // top-level windows only
    WORD id = 0;
    HINSTANCE instance = 0;
    std::string text;

    Rect rect;        // screen coordinates for a top-level window, the parent's client coordinates for a child
    Rect clientInner; // the client area within the window rectangle (window coordinates)
    std::vector<HWND> children; // in creation order, which is also the order of hit testing

    std::unique_ptr<Surface> surface; // top-level windows: what the window shows
    DamageList damage;                // top-level windows: changed since last shown, window coordinates
    std::uint32_t screenId = 0;

    Rect invalid; // client coordinates
    bool eraseNeeded = false;
    bool frameNeeded = false;
    bool destroying = false;

    std::unique_ptr<WindowData> data;

    bool isChild() const { return (style & WS_CHILD) != 0; }
    bool visibleStyle() const { return (style & WS_VISIBLE) != 0; }
    bool disabledStyle() const { return (style & WS_DISABLED) != 0; }
};

} // namespace lumen::user
