// The icon the desktop shows for a window: its class's, its owner's, or
// the program's own, the module's first icon.
#include "windows.h"

#include "support/platform_fixture.h"
#include "support/reswriter.h"
#include "user/user.h"
#include "user/windowicon.h"

#include <gtest/gtest.h>

#include <string>

using namespace lumen;
using namespace lumen::test;

namespace {

class WindowIconTest : public PlatformTest {
protected:
    // Icons of one colour each, to tell them apart: the first group holds
    // two sizes.
    std::vector<std::byte> makeResources() override
    {
        auto image = [](int side, std::uint32_t colour) {
            return makeIconDib(side, side, 24, {}, [=](int, int) { return colour; }, [](int, int) { return false; });
        };
        return ResWriter()
            .addStringTable({{1, "x"}})
            .addIconGroup(kernel::ResourceId::named("PROGRAM"), {image(32, 0x102030), image(16, 0x405060)})
            .addIconGroup(kernel::ResourceId::number(5), {image(32, 0xA0B0C0)})
            .bytes();
    }

    HWND make(const char* windowClass, HWND owner = 0)
    {
        return CreateWindowEx(0, windowClass, windowClass, WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, owner, 0, instance,
                              NULL);
    }

    // The colour of each size the desktop is shown, largest first.
    std::vector<std::pair<int, std::uint32_t>> desktopIconOf(HWND hwnd)
    {
        std::vector<std::pair<int, std::uint32_t>> sizes;
        if (auto icon = user::desktopIcon(system->user().windows().tree(), hwnd))
            for (const IconImage& image : *icon)
                sizes.push_back({image.width, image.argb.at(0) & 0xFFFFFF});
        return sizes;
    }
};

TEST_F(WindowIconTest, TheClassIconElseTheOwnersElseTheProgramsOwn)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(5));
    wc.lpszClassName = "WithIcon";
    ASSERT_NE(wc.hIcon, 0);
    ASSERT_TRUE(RegisterClass(&wc));
    wc.hIcon = LoadIcon(0, IDI_HAND);
    wc.lpszClassName = "StockIcon";
    ASSERT_TRUE(RegisterClass(&wc));
    ASSERT_TRUE(registerClass("Plain", DefWindowProc));

    const HWND withIcon = make("WithIcon"), plain = make("Plain"), ownedByIcon = make("Plain", withIcon),
               ownedByPlain = make("Plain", plain), stock = make("StockIcon");
    const std::vector<std::pair<int, std::uint32_t>> own{{32, 0x102030}, {16, 0x405060}}, five{{32, 0xA0B0C0}};
    EXPECT_EQ(desktopIconOf(withIcon), five);
    EXPECT_EQ(desktopIconOf(ownedByIcon), five) << "an owned window shows its owner's";
    EXPECT_EQ(desktopIconOf(plain), own) << "the program's own: the module's first icon, every size";
    EXPECT_EQ(desktopIconOf(ownedByPlain), own);
    ASSERT_EQ(desktopIconOf(stock).size(), 1u) << "a stock icon shows as drawn";
    EXPECT_EQ(desktopIconOf(stock)[0].first, 32);
    // The same icon comes as the same images, so the screen sets it once.
    EXPECT_EQ(user::desktopIcon(system->user().windows().tree(), plain),
              user::desktopIcon(system->user().windows().tree(), ownedByPlain));
}

} // namespace
