// The system menus, each window's copy of the standard one, and the calls a
// program makes on them: GetSystemMenu and EnableMenuItem.
#include "user/menu.h"

#include "windows.h"

#include "base/services.h"
#include "user/user.h"

#include <optional>

namespace lumen::user {

std::vector<MenuItem> SystemMenus::standardItems()
{
    return {
        {SC_RESTORE, MF_GRAYED, "&Restore"},    {SC_MOVE, 0, "&Move"},         {SC_SIZE, MF_GRAYED, "&Size"},
        {SC_MINIMIZE, MF_GRAYED, "Mi&nimize"},  {SC_MAXIMIZE, MF_GRAYED, "Ma&ximize"},
        {},                                     {SC_CLOSE, 0, "&Close\tAlt+F4"},
        {},                                     {SC_TASKLIST, MF_GRAYED, "S&witch To...\tCtrl+Esc"},
    };
}

// Both maps change together here: a copy is entered in menus_ and byWindow_ in one call, and
// revert erases it from both, which lets items() use at() without a miss. After a revert the old
// handle is unknown to enable, and the next call makes fresh standard items under a new handle,
// 0x4000 being followed by 0x4002.
HMENU SystemMenus::get(HWND window, bool revert)
{
    auto it = byWindow_.find(window);
    if (revert) {
        if (it != byWindow_.end()) {
            menus_.erase(it->second);
            byWindow_.erase(it);
        }
        return 0;
    }
    if (it != byWindow_.end())
        return it->second;
    HMENU h = next_;
    next_ = HMENU(next_ + 2);
    menus_[h] = {window, standardItems()};
    byWindow_[window] = h;
    return h;
}

std::optional<UINT> SystemMenus::enable(HMENU menu, UINT command, UINT flags)
{
    auto it = menus_.find(menu);
    if (it == menus_.end())
        return std::nullopt;
    for (MenuItem& item : it->second.items)
        if (item.id == command) {
            UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
            // Only the two state bits are replaced. Flags of 0 clear both and so enable the item;
            // a returned 0 means it was enabled before, while nullopt means no item was found.
            item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
            return previous;
        }
    return std::nullopt;
}

bool SystemMenus::allows(HWND window, UINT command) const
{
    const std::vector<MenuItem>* list = items(window);
    static const std::vector<MenuItem> standard = standardItems();
    if (!list)
        list = &standard;
    // The low four bits of the command are masked off before comparing: 0xF012 is looked up as
    // 0xF010, SC_MOVE. A command with no item in the list is allowed.
    for (const MenuItem& item : *list)
        if (item.id == (command & 0xFFF0))
            return !(item.flags & (MF_GRAYED | MF_DISABLED));
    return true;
}

const std::vector<MenuItem>* SystemMenus::items(HWND window) const
{
    auto it = byWindow_.find(window);
    return it == byWindow_.end() ? nullptr : &menus_.at(it->second).items;
}

void SystemMenus::windowGone(HWND window) { get(window, true); }

} // namespace lumen::user

using lumen::services::user;

HMENU GetSystemMenu(HWND hwnd, BOOL revert)
{
    // get makes a copy for whatever handle it is given, so a handle that is no window must be
    // stopped here.
    if (!IsWindow(hwnd))
        return 0;
    return user().systemMenus().get(hwnd, revert != 0);
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    if (flags & MF_BYPOSITION)
        return -1;
    std::optional<UINT> previous = user().systemMenus().enable(menu, item, flags);
    return previous ? BOOL(*previous) : BOOL(-1);
}
