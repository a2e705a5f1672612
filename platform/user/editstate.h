// The state an edit field keeps for its window.
#pragma once

#include "user/controls.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

namespace lumen::user {

// The characters of a field in a zero-filled buffer. Every byte past the
// text is zero: what stops being text is wiped at once, and a buffer that
// is outgrown is wiped before it is freed, so no copy is left behind.
class SecretText {
public:
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { release(); }

    int size() const { return int(size_); }
    const char* data() const { return bytes_ ? bytes_.get() : ""; }
    // The whole buffer, the bytes past the text included.
    std::span<const char> whole() const { return {bytes_.get(), capacity_}; }

    // Puts `with` in place of the characters [from, to).
    void replace(int from, int to, std::string_view with);
    // Wipes the buffer and gives it back.
    void release();

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0; // the buffer's size; the text's end stays zero
    std::size_t size_ = 0;

    void reserve(std::size_t length);
};

struct EditData : ControlData {
    SecretText text;
    static constexpr int largestLimit = 30000; // the longest text a field takes
    int limit = largestLimit;
    int anchor = 0; // the end of the selection that stays put
    int caret = 0;  // the end that moves, where typing goes
    int first = 0;  // the character shown first, at the left margin
    bool focused = false;
    bool tracking = false; // the left button went down on the field

    int selStart() const { return std::min(anchor, caret); }
    int selEnd() const { return std::max(anchor, caret); }
};

} // namespace lumen::user
