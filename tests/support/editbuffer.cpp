/*
 * Finds the window behind a handle and, when its data is an edit field's, exposes the text buffer.
 */
#include "support/editbuffer.h"

#include "user/editstate.h"

namespace lumen::test {

std::span<const char> editBuffer(HWND hwnd)
{
    user::Window* w = user::windowOf(hwnd);
    const auto* data = w ? dynamic_cast<const user::EditData*>(w->data.get()) : nullptr;
    return data ? data->text.whole() : std::span<const char>();
}

} // namespace lumen::test
