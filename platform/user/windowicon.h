// The icons of a module, and the icon the desktop shows for a window.
#pragma once

#include "windows.h"

#include "base/iconimage.h"
#include "kernel/resfile.h"

#include <memory>

namespace lumen::user {

class WindowTree;

// Icon `id` of `module`, loaded once: the same name gives the same handle.
// Drawn at 32 by 32 pixels where it holds that size; it keeps every size
// for the desktop. 0 when the module has no such icon.
HICON loadModuleIcon(const kernel::ResourceModule& module, const kernel::ResourceId& id);

// What the desktop shows for top-level window `hwnd` (in its taskbar, its
// window list): its class's icon; else, for an owned window, its owner's;
// else the icon of the program, the module's first icon. nullptr when
// there is none.
std::shared_ptr<const IconImages> desktopIcon(const WindowTree& windows, HWND hwnd);

} // namespace lumen::user
