/*
 * Creates and destroys windows by leading each one through the parts in a fixed order. Creation
 * fills in the Window, places it, enters it in the tree, and only then sends the creation messages
 * and shows it. Destruction runs the other way: owned windows first, then hiding, the destroy
 * messages, and removal from the tables. Window procedures run in between and may destroy windows,
 * so handles are looked up again after such calls.
 */
#include "user/windowmanager.h"

#include "user/nonclient.h"

#include <memory>

namespace lumen::user {

namespace {

constexpr int defaultWidth = 400, defaultHeight = 300;

} // namespace

// Members are built in the order the header declares them, so each part receives references only
// to parts that already exist; moving a declaration can break this.
WindowManager::WindowManager(display::Screen& screen, ClassRegistry& classes, const gdi::SystemPalette& palette)
    : classes_(classes), presenter_(screen, palette, tree_), painting_(tree_), zorder_(tree_, presenter_),
      activation_(tree_, zorder_, painting_, palette),
      positions_(screen, tree_, zorder_, activation_, painting_, presenter_)
{
}

WindowManager::~WindowManager() = default;

HWND WindowManager::create(DWORD exStyle, const std::string& className, const char* text, DWORD style, int x, int y,
                           int width, int height, HWND parentOrOwner, WORD id, HINSTANCE instance, void* createParams)
{
    const WindowClass* cls = classes_.find(className);
    if (!cls)
        return 0;
    bool child = (style & WS_CHILD) != 0;
    if (child && !tree_.exists(parentOrOwner))
        return 0;

    auto made = std::make_unique<Window>();
    Window& w = *made;
    w.windowClass = cls;
    w.proc = cls->proc;
    // The window starts hidden even when WS_VISIBLE was asked for, because show() does its full
    // work only on a change from hidden to shown.
    w.style = style & ~WS_VISIBLE;
    w.exStyle = exStyle;
    w.id = child ? id : 0;
    w.instance = instance;
    w.text = text ? text : "";
    if (child)
        w.parent = parentOrOwner;
    else if (parentOrOwner)
        w.owner = tree_.topLevelOf(parentOrOwner);
    // With CW_USEDEFAULT in x the caller's y is ignored, and below the same goes for height when
    // width has it.
    if (x == CW_USEDEFAULT)
        x = y = 0;
    if (width == CW_USEDEFAULT)
        width = defaultWidth, height = defaultHeight;
    positions_.place(w, {x, y}, width, height);
    if (!child)
        w.surface = std::make_unique<Surface>(w.rect.width(), w.rect.height());
    HWND hwnd = tree_.insert(std::move(made));
    if (!hwnd)
        return 0;

    // The structure carries what the caller asked for, including WS_VISIBLE and a size that
    // place() may have limited, not what the window ended up with.
    CREATESTRUCT cs{};
    cs.lpCreateParams = createParams;
    cs.hInstance = instance;
    cs.hwndParent = parentOrOwner;
    cs.x = x, cs.y = y, cs.cx = width, cs.cy = height;
    cs.style = LONG(style);
    cs.lpszName = text;
    cs.lpszClass = className.c_str();
    cs.dwExStyle = exStyle;
    LPARAM lp = reinterpret_cast<LPARAM>(&cs);
    if (!send(hwnd, WM_NCCREATE, 0, lp)) {
        destroy(hwnd);
        return 0;
    }
    if (send(hwnd, WM_CREATE, 0, lp) == -1) {
        destroy(hwnd);
        return 0;
    }
    if (!exists(hwnd))
        return 0;
    if (style & WS_VISIBLE)
        show(hwnd, SW_SHOW);
    return exists(hwnd) ? hwnd : 0;
}

bool WindowManager::destroy(HWND hwnd)
{
    Window* w = get(hwnd);
    if (!w || w->destroying)
        return false;
    // Windows it owns go first.
    if (!w->isChild())
        for (HWND h : tree_.ownedBy(hwnd))
            destroy(h);
    // Destroying the owned windows may have run code that destroyed this one too.
    w = get(hwnd);
    if (!w)
        return false;
    bool wasVisible = w->visibleStyle();
    if (wasVisible && !w->isChild()) {
        w->style &= ~WS_VISIBLE;
        presenter_.presentAgain();
    }
    // Activation hears of the window twice: here while it still exists, and again once its destroy
    // messages are done.
    activation_.hiding(hwnd);
    tree_.sendDestroy(hwnd);

    // The whole tree leaves the tables; the screen may still show the
    // surface of a top-level window until it is told.
    activation_.forget(hwnd);
    if (const Window* gone = get(hwnd); gone && !gone->isChild())
        presenter_.presentAgain();
    presenter_.retire(tree_.remove(hwnd));
    if (wasVisible)
        tree_.stackChanged();
    return true;
}

void WindowManager::setText(HWND hwnd, const std::string& text)
{
    Window* w = get(hwnd);
    if (!w)
        return;
    w->text = text;
    if (hasCaption(w->style)) {
        w->frameNeeded = true;
        presenter_.presentAgain();
    }
}

} // namespace lumen::user
