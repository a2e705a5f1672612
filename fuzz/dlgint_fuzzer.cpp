// GetDlgItemInt's reading of a number: the input's first byte chooses a
// signed or unsigned reading, the rest (up to any zero byte) is the text of
// an edit control in a window of a headless screen. The target checks that
// a text read as a number has digits and that SetDlgItemInt's text of the
// number reads back as the same number.
#include "support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr int fieldId = 100;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

HWND host()
{
    static lumen::fuzz::HeadlessSession session({64, 48, 8});
    static const HWND window = [] {
        HWND made = CreateWindow(lumen::fuzz::HeadlessSession::plainClass, "", WS_POPUP, 0, 0, 64, 48, 0, 0,
                                 session.instance(), NULL);
        if (!made || !CreateWindow("Edit", "", WS_CHILD | WS_VISIBLE, 4, 4, 40, 12, made, HMENU(fieldId),
                                   session.instance(), NULL))
            std::abort();
        return made;
    }();
    return window;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const HWND dialog = host();
    const BOOL isSigned = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    SetDlgItemText(dialog, fieldId, text.c_str());

    BOOL translated = 2;
    const UINT value = GetDlgItemInt(dialog, fieldId, &translated, isSigned);
    check(translated == TRUE || translated == FALSE);
    if (!translated) {
        check(value == 0);
        return 0;
    }
    check(text.find_first_of("0123456789") != std::string::npos); // a number has digits

    SetDlgItemInt(dialog, fieldId, value, isSigned);
    BOOL again = FALSE;
    check(GetDlgItemInt(dialog, fieldId, &again, isSigned) == value && again == TRUE);
    return 0;
}
