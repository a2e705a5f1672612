// The help viewer and the program's file of help topics.
#include "windows.h"

#include "runtime/helptopics.h"
#include "support/platform_fixture.h"
#include "support/tempdir.h"
#include "user/helptopics.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

using namespace lumen;
using namespace lumen::test;

namespace {

const char* const topics = "# Topics of a test's own.\n"
                           "[saver.hlp 7]\n"
                           "Seven\n"
                           "\n"
                           "A paragraph\n"
                           "on two lines.\n"
                           "- an item\n"
                           "- another\n"
                           "  \n"
                           "\n"
                           "[Saver.HLP 8]\r\n"
                           "Eight\r\n"
                           "# not part of it\r\n"
                           "Its text.\r\n"
                           "[other.hlp 7]\n"
                           "Other\n"
                           "[empty.hlp 1]\n"
                           "\n"
                           "[saver.hlp 9] trailing words\n"
                           "Not a header\n"
                           "[saver.hlp x9]\n"
                           "Nor this\n";

TEST(HelpTopics, FoundByTheirFileAndContext)
{
    struct Case {
        const char* file;
        std::uint32_t context;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"saver.hlp", 7, "Seven\n\nA paragraph on two lines.\n- an item\n- another"},
        {"SAVER.HLP", 7, "Seven\n\nA paragraph on two lines.\n- an item\n- another"}, // letter case does not count
        {"C:\\WINDOWS\\saver.hlp", 7, "Seven\n\nA paragraph on two lines.\n- an item\n- another"}, // nor folders
        {"/usr/share/help/saver.hlp", 8, "Eight\n\nIts text."}, // a comment and CR LF do not show
        {"other.hlp", 7, "Other"},
        {"saver.hlp", 6, std::nullopt}, // no such context
        {"saver", 7, std::nullopt},     // no such file
        {"empty.hlp", 1, std::nullopt}, // a topic without text
        {"saver.hlp", 9, std::nullopt}, // not a header: words after the bracket
        {"saver.hlp", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.context);
        EXPECT_EQ(user::findHelpTopic(topics, c.file, c.context), c.text);
    }
    EXPECT_EQ(user::findHelpTopic("", "saver.hlp", 7), std::nullopt);
}

// The program finds its topics beside itself first, as the build tree holds
// them, else in its product's folder of the installed data.
TEST(HelpTopicsFile, FoundBesideTheProgramOrInTheInstalledData)
{
    TempDir root("help-install");
    const runtime::ProgramNames names{"saver", "product", "PRODUCT_"};
    const std::filesystem::path bin = root.path() / "usr/bin", data = root.path() / "usr/share" / names.product;
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(data);
    const std::filesystem::path program = bin / names.command;
    EXPECT_EQ(runtime::findHelpTopics(program, names), std::filesystem::path()) << "none yet";
    std::ofstream(data / runtime::helpTopicsName) << "[a.hlp 1]\nA\n";
    EXPECT_EQ(runtime::findHelpTopics(program, names), data / runtime::helpTopicsName);
    std::ofstream(bin / runtime::helpTopicsName) << "[a.hlp 1]\nB\n";
    EXPECT_EQ(runtime::findHelpTopics(program, names), bin / runtime::helpTopicsName);
    std::filesystem::remove(bin / runtime::helpTopicsName);
    std::filesystem::create_directory(bin / runtime::helpTopicsName);
    EXPECT_EQ(runtime::findHelpTopics(program, names), data / runtime::helpTopicsName) << "a folder is no file";
}

class HelpViewerTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        std::ofstream(folder.path() / "topics.txt", std::ios::binary) << topics;
        system->user().helpTopics = folder.path() / "topics.txt";
        registerClass("Asking", DefWindowProc, HBRUSH(COLOR_WINDOW + 1));
        asking = CreateWindowEx(0, "Asking", "Asking", WS_POPUP | WS_CAPTION | WS_VISIBLE, 10, 10, 200, 100, 0, 0,
                                instance, NULL);
        settle();
    }

    HWND viewer() const { return FindWindow("HelpViewer", NULL); }
    std::string shown() const
    {
        char text[512] = {};
        GetWindowText(GetDlgItem(viewer(), 1), text, sizeof text);
        return text;
    }

    TempDir folder{"help"};
    HWND asking = 0;
};

// A context the topics hold shows its topic; any other request names the
// file and the context, in the same window, which HELP_QUIT closes.
TEST_F(HelpViewerTest, ShowsTheShippedTopicOrNamesWhatWasAskedFor)
{
    struct Case {
        UINT command;
        DWORD data;
        const char* file;
        std::string shown;
    };
    const Case cases[] = {
        {HELP_CONTEXT, 8, "saver.hlp", "Eight\n\nIts text."},
        {HELP_CONTEXT, 6, "saver.hlp", "Help file: saver.hlp\nContext 6"},
        {HELP_CONTEXT, 7, "SAVER.HLP", "Seven\n\nA paragraph on two lines.\n- an item\n- another"},
        {HELP_INDEX, 0, "saver.hlp", "Help file: saver.hlp\nIndex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.data);
        ASSERT_TRUE(WinHelp(asking, c.file, c.command, c.data));
        settle();
        ASSERT_NE(viewer(), 0);
        EXPECT_EQ(shown(), c.shown);
        char caption[32] = {};
        GetWindowText(viewer(), caption, sizeof caption);
        EXPECT_STREQ(caption, "Help");
        EXPECT_EQ(GetActiveWindow(), asking) << "help shows without taking the activation";
    }
    EXPECT_TRUE(WinHelp(asking, "saver.hlp", HELP_QUIT, 0));
    EXPECT_EQ(viewer(), 0);
}

// Without a file of topics, or with one that cannot be read, help names
// what was asked for.
TEST_F(HelpViewerTest, WithoutTopicsItNamesWhatWasAskedFor)
{
    for (const std::filesystem::path& file : {std::filesystem::path(), folder.path() / "missing.txt", folder.path()}) {
        SCOPED_TRACE(file.string());
        system->user().helpTopics = file;
        ASSERT_TRUE(WinHelp(asking, "saver.hlp", HELP_CONTEXT, 8));
        settle();
        EXPECT_EQ(shown(), "Help file: saver.hlp\nContext 8");
    }
}

// Escape in the viewer, once it has the keyboard, closes it; so does
// Alt+F4. Activation goes back to the window that asked.
TEST_F(HelpViewerTest, EscapeAndAltF4CloseIt)
{
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Alt+F4");
        ASSERT_TRUE(WinHelp(asking, "saver.hlp", HELP_CONTEXT, 7));
        settle();
        RECT r;
        GetWindowRect(GetDlgItem(viewer(), 1), &r);
        click(r.left + 20, r.top + 20);
        settle();
        ASSERT_EQ(GetActiveWindow(), viewer());
        EXPECT_EQ(GetFocus(), GetDlgItem(viewer(), 1)) << "the topic's text takes the keys";
        if (escape)
            key(VK_ESCAPE, 0x1B);
        else
            key(VK_F4, 0, display::ModAlt);
        settle();
        EXPECT_EQ(viewer(), 0);
        EXPECT_EQ(GetActiveWindow(), asking);
    }
}

} // namespace
