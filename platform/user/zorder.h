// The order of the top-level windows: a window raised comes up with the
// windows its owners own, owned windows above their owners, and topmost
// windows above the rest.
#pragma once

#include "user/present.h"
#include "user/windowtree.h"

namespace lumen::user {

class ZOrder {
public:
    ZOrder(WindowTree& tree, Presenter& presenter);

    // Brings top-level window `hwnd` (or the one `hwnd` lies within) to
    // the top of its band, with its group.
    void raise(HWND hwnd);
    // Sends it to the bottom of its band, its owned windows still above it.
    void sendToBottom(HWND hwnd);

private:
    WindowTree& tree_;
    Presenter& presenter_;
};

} // namespace lumen::user
