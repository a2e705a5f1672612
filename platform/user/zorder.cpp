#include "user/zorder.h"

#include <algorithm>

namespace lumen::user {

ZOrder::ZOrder(WindowTree& tree, Presenter& presenter) : tree_(tree), presenter_(presenter) {}

// A window comes up together with its owners and the windows they own,
// as one group: the window and the windows it owns, directly or through
// others, first, so that an owned window always lies above its owner, as
// the desktop's window manager keeps it. Topmost windows stay above the
// rest: each member goes to the top of its own band.
void ZOrder::raise(HWND hwnd)
{
    HWND top = tree_.topLevelOf(hwnd);
    const std::vector<HWND>& stack = tree_.stack();
    if (std::find(stack.begin(), stack.end(), top) == stack.end())
        return;
    HWND root = tree_.rootOwner(top);
    std::vector<HWND> raised, group, rest;
    for (HWND h : stack) {
        if (h == top || tree_.isOwnedBy(h, top))
            raised.push_back(h);
        else if (h == root || tree_.isOwnedBy(h, root))
            group.push_back(h);
        else
            rest.push_back(h);
    }
    raised.insert(raised.end(), group.begin(), group.end());
    std::vector<HWND> order;
    for (bool topmostBand : {true, false}) {
        for (HWND h : raised)
            if (tree_.inTopmostBand(h) == topmostBand)
                order.push_back(h);
        for (HWND h : rest)
            if (tree_.inTopmostBand(h) == topmostBand)
                order.push_back(h);
    }
    tree_.restack(std::move(order));
    presenter_.presentAgain();
}

void ZOrder::sendToBottom(HWND hwnd)
{
    HWND top = tree_.topLevelOf(hwnd);
    std::vector<HWND> order = tree_.stack();
    auto it = std::find(order.begin(), order.end(), top);
    if (it == order.end())
        return;
    order.erase(it);
    // The bottom of its band: topmost windows stay above the rest.
    auto pos = order.end();
    if (tree_.inTopmostBand(top))
        pos = std::find_if(order.begin(), order.end(), [&](HWND h) { return !tree_.inTopmostBand(h); });
    order.insert(pos, top);
    // An owned window still lies above its owner: one that the move left
    // beneath its owner goes just above it.
    for (std::size_t i = 0; i < order.size(); ++i)
        for (std::size_t j = order.size(); j-- > i + 1;)
            if (tree_.isOwnedBy(order[j], order[i])) {
                HWND owned = order[j];
                order.erase(order.begin() + std::ptrdiff_t(j));
                order.insert(order.begin() + std::ptrdiff_t(i), owned);
                --i;
                break;
            }
    tree_.restack(std::move(order));
    presenter_.presentAgain();
}

} // namespace lumen::user
