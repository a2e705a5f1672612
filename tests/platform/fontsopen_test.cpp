// When the platform's fonts open: not with the platform, so that the first
// picture does not wait for them, but right after the first present that
// shows a window, and in any case before the first input reaches a window,
// so that a dialog that comes up later needs no file. Fonts that cannot be
// opened end the message loop, saying why.
#include "support/platform_fixture.h"

#include "base/services.h"
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace lumen;
using namespace lumen::test;

bool fontsOpenAtTheKey = false;

LRESULT CALLBACK noteTheFontsAtAKey(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        fontsOpenAtTheKey = services::gdi().fontsOpen();
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Hands out every message waiting; the platform presents when none is left.
void drain()
{
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        DispatchMessage(&msg);
}

class FontsOpen : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        registerClass("Plain", noteTheFontsAtAKey);
    }
    HWND popup(DWORD style) { return CreateWindow("Plain", "", WS_POPUP | style, 0, 0, 100, 80, 0, 0, instance, NULL); }
};

TEST_F(FontsOpen, RightAfterTheFirstPresentThatShowsAWindow)
{
    EXPECT_FALSE(services::gdi().fontsOpen()) << "the platform opened its fonts before any window showed";
    HWND window = popup(0);
    drain();
    EXPECT_FALSE(services::gdi().fontsOpen()) << "a present that showed no window opened the fonts";
    ShowWindow(window, SW_SHOW);
    drain();
    EXPECT_TRUE(services::gdi().fontsOpen());
}

TEST_F(FontsOpen, BeforeAKeyThatComesBeforeTheFirstPresent)
{
    SetFocus(popup(WS_VISIBLE));
    fontsOpenAtTheKey = false;
    key('A', 'a');
    drain();
    EXPECT_TRUE(fontsOpenAtTheKey) << "the key reached its window before the fonts were open";
}

class FontsThatCannotOpen : public FontsOpen {
protected:
    FontsThatCannotOpen()
    {
        openFontFace = [](const std::filesystem::path&, int, std::string* error) {
            if (error)
                *error = "no face can be had";
            return std::unique_ptr<gdi::FontFace>();
        };
    }
};

TEST_F(FontsThatCannotOpen, EndTheMessageLoopAtTheFirstPresentSayingWhy)
{
    popup(WS_VISIBLE);
    try {
        drain();
        ADD_FAILURE() << "the first present that showed a window went on without fonts";
    } catch (const std::runtime_error& e) {
        // The reason both fonts' files share is said once.
        EXPECT_STREQ(e.what(), "cannot open the fonts: no face can be had");
    }
}

} // namespace
