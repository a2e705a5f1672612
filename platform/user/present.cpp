/*
 * Gathers the shown top-level windows in stack order, with the areas drawn in them, and hands them
 * to the screen only when something differs. The active window and the palette's change count are
 * compared with those last shown, and presentAgain forces a present regardless. Each shown
 * window's damage is taken and cleared on the way, and surfaces passed to retire are kept until a
 * present has gone through.
 */
#include "user/present.h"

#include "user/windowicon.h"

#include <iterator>
#include <utility>

namespace lumen::user {

Presenter::Presenter(display::Screen& screen, const gdi::SystemPalette& palette, WindowTree& tree)
    : screen_(screen), palette_(palette), tree_(tree)
{
}

// Starts no present of its own: the surfaces wait for the next one that goes out.
void Presenter::retire(std::vector<std::unique_ptr<Surface>> surfaces)
{
    retired_.insert(retired_.end(), std::make_move_iterator(surfaces.begin()), std::make_move_iterator(surfaces.end()));
}

bool Presenter::present(HWND active)
{
    std::vector<display::ScreenWindow> shown;
    std::vector<display::Damage> damage;
    std::vector<HWND> shownHandles;
    bool any = stackChanged_ || presentedActive_ != active;
    presentedActive_ = active;
    for (HWND h : tree_.stack()) {
        Window* w = tree_.get(h);
        if (!w || !w->visibleStyle())
            continue;
        display::ScreenWindow window{w->screenId, w->rect, tree_.inTopmostBand(h), w->surface.get(), w->text,
                                     h == active, 0, nullptr};
        if (const Window* owner = tree_.get(w->owner))
            window.owner = owner->screenId;
        shown.push_back(std::move(window));
        shownHandles.push_back(h);
        // Setting any makes sure that damage cleared here reaches the screen below. A hidden
        // window was skipped above and keeps its damage.
        if (!w->damage.empty()) {
            for (const DamagePart& part : w->damage.parts())
                damage.push_back({w->screenId, part.area, part.solid});
            w->damage.clear();
            any = true;
        }
    }
    if (palette_.paletteDevice() && palette_.changes() != presentedColors_) {
        // The new colours go with the pixels drawn in them, in one present.
        screen_.setPalette(palette_.colors());
        presentedColors_ = palette_.changes();
        any = true;
    }
    if (!any)
        return false;
    // The icons are looked up only for a present that goes to the screen:
    // most calls find nothing changed.
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i].icon = desktopIcon(tree_, shownHandles[i]);
    screen_.present(shown, damage);
    stackChanged_ = false;
    retired_.clear();
    return !shown.empty();
}

} // namespace lumen::user
