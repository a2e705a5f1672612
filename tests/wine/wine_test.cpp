// The native saver, morvante.scr, on Wine, each test on a private X server
// with a Wine prefix of its own (a copy of the one the wine_prefix test
// made for the run), and one story told to both builds: the Linux program
// on its X11 screen and the native one on Wine, whose records must agree.
//
// The story records what a user would see and keep: the windows shown and
// their titles, which photo covers the screen, pixel for pixel and centred,
// the exit codes, and the bytes of control.ini after the same keys.
#include "launch.h"
#include "support/scenario.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

using namespace lumen::test;

const fs::path nativeSaver = NATIVE_SAVER_PATH;
const fs::path previewHost = PREVIEW_HOST_PATH;
const fs::path probe = PROBE_PATH;
const fs::path prefixTemplate = WINE_PREFIX_TEMPLATE;

// Wine starts more slowly than the Linux program: a new prefix's server
// and its desktop process come up first.
constexpr auto winePatience = 30s;

// A path on the Linux side as Wine names it: on drive Z:, the root.
std::string windowsPath(const fs::path& path)
{
    std::string text = "Z:" + path.string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Settings text as a record shows it, line ends and all.
std::string escaped(const std::string& bytes)
{
    std::string text;
    for (char c : bytes)
        text += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
    return text;
}

// A Wine prefix of the test's own, beside the run's (hard links need the
// same file system): the run's prefix with its folders made anew and its
// files linked, except the registry and the settings files, which Wine
// may rewrite in place and which are copied. Its programs are ended with it, and it is removed.
class WinePrefix {
public:
    WinePrefix()
    {
        std::string pattern = (prefixTemplate.parent_path() / "wine-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (!made)
            throw std::runtime_error("cannot make a folder for a Wine prefix: " + pattern);
        dir_ = made;
        fs::copy(prefixTemplate, path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::create_hard_links);
        for (const char* written : {"system.reg", "user.reg", "userdef.reg", "drive_c/windows/win.ini",
                                    "drive_c/windows/system.ini"}) {
            if (!fs::exists(prefixTemplate / written))
                continue;
            fs::remove(path() / written);
            fs::copy_file(prefixTemplate / written, path() / written);
        }
    }
    ~WinePrefix()
    {
        endPrograms();
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    // Ends every program running in the prefix.
    void endPrograms() const
    {
        Running server = startProgram(WINESERVER_PATH, {"-k"}, environment(""));
        finish(server, 10s);
    }
    fs::path path() const { return dir_ / "prefix"; }
    // Wine sees the monitors through the server's Xinerama emulation, as
    // xrandr --setmonitor makes them, once its own XRandR use is off.
    void useXinerama() const
    {
        std::ofstream(path() / "user.reg", std::ios::app)
            << "\n[Software\\\\Wine\\\\X11 Driver] 1700000000\n\"UseXRandR\"=\"N\"\n";
    }
    // The Windows folder's settings file, and the user's own.
    fs::path windowsSettingsFile() const { return path() / "drive_c" / "windows" / "control.ini"; }
    fs::path settingsFile() const
    {
        for (const fs::directory_entry& user : fs::directory_iterator(path() / "drive_c" / "users"))
            if (user.path().filename() != "Public")
                return user.path() / "AppData" / "Roaming" / "Lumenfolio" / "control.ini";
        return {};
    }
    std::map<std::string, std::string> environment(const std::string& display) const
    {
        std::map<std::string, std::string> env = {{"WINEPREFIX", path().string()},
                                                  {"WINEDEBUG", "-all"},
                                                  {"WINEDLLOVERRIDES", "mscoree,mshtml="},
                                                  {"HOME", dir_.string()},
                                                  {"PATH", "/usr/bin:/bin"}};
        if (!display.empty())
            env["DISPLAY"] = display;
        return env;
    }

private:
    fs::path dir_;
};

// The windows another client sees on the screen, top-level, mapped and
// larger than a pixel: the name of each (an untitled one as "()") and the
// program that made it, the instance part of its WM_CLASS.
struct ShownWindow {
    std::string name;
    std::string program;
};

std::vector<ShownWindow> shownWindowsOfPrograms(const std::string& display)
{
    std::vector<ShownWindow> shown;
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {{"(no connection)", ""}};
    }
    auto property = [&](xcb_window_t w, xcb_atom_t atom) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        std::string text;
        if (reply)
            text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                        std::size_t(xcb_get_property_value_length(reply)));
        free(reply);
        return text;
    };
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (tree) {
        xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, children[i]), nullptr);
            if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width > 1 &&
                geometry->height > 1) {
                std::string name = property(children[i], XCB_ATOM_WM_NAME);
                std::string program = property(children[i], XCB_ATOM_WM_CLASS);
                shown.push_back({name.empty() ? "()" : name, program.substr(0, program.find('\0'))});
            }
            free(attributes);
            free(geometry);
        }
        free(tree);
    }
    xcb_disconnect(c);
    return shown;
}

// The names of the windows shown, sorted.
std::vector<std::string> shownWindows(const std::string& display)
{
    std::vector<std::string> names;
    for (const ShownWindow& w : shownWindowsOfPrograms(display))
        names.push_back(w.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

// A photo of the module, a packed device-independent bitmap, read as the
// screen should show it.
class Photo {
public:
    explicit Photo(int id)
    {
        static std::vector<std::byte> all(reinterpret_cast<std::byte*>(morvanteResources),
                                          reinterpret_cast<std::byte*>(morvanteResources) + morvanteResourcesSize);
        static auto module = lumen::kernel::ResourceModule::parse(all);
        dib_ = module->find(lumen::kernel::ResourceId::number(2), lumen::kernel::ResourceId::number(id))->data.data();
        std::memcpy(&width_, dib_ + 4, 4);
        std::memcpy(&height_, dib_ + 8, 4);
    }
    int width() const { return width_; }
    int height() const { return height_; }
    std::uint32_t pixel(int x, int y) const
    {
        std::size_t stride = (std::size_t(width_) + 3) & ~std::size_t(3);
        auto index = std::to_integer<unsigned>(dib_[40 + 1024 + std::size_t(height_ - 1 - y) * stride + std::size_t(x)]);
        const std::byte* q = dib_ + 40 + index * 4;
        return (std::to_integer<std::uint32_t>(q[2]) << 16) | (std::to_integer<std::uint32_t>(q[1]) << 8) |
               std::to_integer<std::uint32_t>(q[0]);
    }

private:
    const std::byte* dib_;
    std::int32_t width_ = 0, height_ = 0;
};

// A monitor's rectangle on the X screen.
struct Area {
    int left, top, width, height;
};
const Area wholeScreen = {0, 0, 1024, 768};

// Whether the monitor `area` (the whole 1024 x 768 screen unless named)
// shows photo `id` centred on black: its corners and middle, and the black
// just outside it and in the area's corners.
bool showsPhoto(const RootPixels& screen, int id, Area area = wholeScreen)
{
    Photo photo(id);
    int left = area.left + area.width / 2 - photo.width() / 2, top = area.top + area.height / 2 - photo.height() / 2;
    int w = photo.width(), h = photo.height();
    struct Probe {
        int x, y;
        std::uint32_t colour;
    };
    const Probe probes[] = {{left, top, photo.pixel(0, 0)},
                            {left + w - 1, top, photo.pixel(w - 1, 0)},
                            {left, top + h - 1, photo.pixel(0, h - 1)},
                            {left + w - 1, top + h - 1, photo.pixel(w - 1, h - 1)},
                            {left + w / 2, top + h / 2, photo.pixel(w / 2, h / 2)},
                            {left - 1, top, 0},
                            {left + w, top + h - 1, 0},
                            {area.left, area.top, 0},
                            {area.left + area.width - 1, area.top + area.height - 1, 0}};
    for (const Probe& p : probes)
        if (screen.at(p.x, p.y) != p.colour)
            return false;
    return true;
}

// Whether the monitor `area` is black: a grid of 5 x 5 pixels over it, its
// edges included.
bool showsBlack(const RootPixels& screen, Area area)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (screen.at(area.left + (area.width - 1) * i / 4, area.top + (area.height - 1) * j / 4) != 0)
                return false;
    return true;
}

// A build of the saver as the story drives it: how it starts, where it
// keeps control.ini.
class SaverBuild {
public:
    virtual ~SaverBuild() = default;
    virtual Running start(const std::vector<std::string>& args, const std::string& display) = 0;
    virtual fs::path settingsFile() const = 0;
    virtual std::chrono::seconds patience() const = 0;
    // Where the saver's anchor is after the pointer rested at `resting` when
    // the saver came up and then made its first move to `firstMove`: the
    // first mouse move the window sees sets it. The 32-bit system makes up
    // a mouse move when a window comes up under the pointer, so there the
    // anchor is where the pointer rested; ours makes none up, so the first
    // real move sets it.
    virtual int anchor(int resting, int firstMove) const = 0;
    // The topmost shown dialog of that title, as the story's step `step`
    // brings it up, in the probe's words: "dialog L T R B style S default
    // D; ID L T R B style S "text"; ..." (see tests/wine/probe.cpp).
    virtual std::string dialog(const std::string& step, const std::string& title, const std::string& display) = 0;
};

// A dialog of the Linux build in the probe's words, read through the
// platform's own calls, the ones the probe makes of the 32-bit system.
std::string describeDialog(ScriptedUser& user, HWND dialog)
{
    char text[300];
    auto line = [&](HWND w, const RECT& r, POINT origin) {
        std::snprintf(text, sizeof text, "%ld %ld %ld %ld style %08lX", long(r.left - origin.x), long(r.top - origin.y),
                      long(r.right - origin.x), long(r.bottom - origin.y),
                      (unsigned long)DWORD(GetWindowLong(w, GWL_STYLE)));
        return std::string(text);
    };
    POINT origin = {0, 0};
    ClientToScreen(dialog, &origin);
    RECT client;
    GetClientRect(dialog, &client);
    LRESULT defaultId = SendMessage(dialog, DM_GETDEFID, 0, 0);
    std::snprintf(text, sizeof text, "dialog %ld x %ld style %08lX default %d", long(client.right), long(client.bottom),
                  (unsigned long)DWORD(GetWindowLong(dialog, GWL_STYLE)),
                  HIWORD(defaultId) == DC_HASDEFID ? int(LOWORD(defaultId)) : 0);
    std::string said = text;
    for (HWND control : user.children(dialog)) {
        GetWindowText(control, text, sizeof text);
        const std::string controlText = escaped(text);
        RECT r;
        GetWindowRect(control, &r);
        said += "; " + std::to_string(GetWindowWord(control, GWW_ID)) + " " + line(control, r, origin) + " \"" +
            controlText + "\"";
    }
    return said;
}

class LinuxBuild : public SaverBuild {
public:
    // The Linux build's dialogs come from the same program told the same
    // steps on the headless screen, where the test reads them through the
    // platform: its windows on X show no controls to another client.
    std::string dialog(const std::string& step, const std::string&, const std::string&) override
    {
        if (dialogs_.empty())
            dialogs_ = dialogsOfTheStory();
        return dialogs_.count(step) ? dialogs_[step] : "no dialog at " + step;
    }
    Running start(const std::vector<std::string>& args, const std::string& display) override
    {
        return startProgram(MORVANTE_PATH, args,
                            {{"LUMENFOLIO_HOME", home_.path()}, {"DISPLAY", display}, {"XDG_RUNTIME_DIR", home_.path()}});
    }
    fs::path settingsFile() const override { return home_.path() / "control.ini"; }
    std::chrono::seconds patience() const override { return lumen::test::patience; }
    int anchor(int, int firstMove) const override { return firstMove; }

private:
    static std::map<std::string, std::string> dialogsOfTheStory();
    TempDir home_;
    std::map<std::string, std::string> dialogs_;
};

class NativeBuild : public SaverBuild {
public:
    Running start(const std::vector<std::string>& args, const std::string& display) override
    {
        std::vector<std::string> line{nativeSaver.string()};
        line.insert(line.end(), args.begin(), args.end());
        return startProgram(WINE_PATH, line, prefix_.environment(display));
    }
    fs::path settingsFile() const override { return prefix_.settingsFile(); }
    std::chrono::seconds patience() const override { return winePatience; }
    int anchor(int resting, int) const override { return resting; }
    std::string dialog(const std::string&, const std::string& title, const std::string& display) override;
    const WinePrefix& prefix() const { return prefix_; }

private:
    WinePrefix prefix_;
};

// A private 1024 x 768 X server with the pointer in its middle, where
// Wine takes it to be before it first moves.
class OnAServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Xvfb::installed() || !onPath("xdotool"))
            GTEST_SKIP() << "Xvfb and xdotool are needed";
        std::string error;
        server = Xvfb::start({screenWidth(), 768, 24, {"-noreset"}, 150}, &error);
        ASSERT_TRUE(server) << error;
        ASSERT_TRUE(xdotool(display(), {"mousemove", "512", "384"}));
    }
    virtual int screenWidth() const { return 1024; }
    const std::string& display() const { return server->display(); }
    bool windowShows(const std::string& name, std::chrono::seconds limit)
    {
        return eventually(
            [&] {
                std::vector<std::string> names = shownWindows(display());
                return std::find(names.begin(), names.end(), name) != names.end();
            },
            limit);
    }

    std::unique_ptr<Xvfb> server;
};

// A white window over the whole screen from another client, standing for
// the live desktop that a saver must cover.
class WhiteDesktop {
public:
    explicit WhiteDesktop(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(c_))
            return;
        xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        xcb_window_t w = xcb_generate_id(c_);
        const std::uint32_t values[] = {s->white_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, s->width_in_pixels, s->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, s->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, w);
        free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    ~WhiteDesktop() { xcb_disconnect(c_); }
    WhiteDesktop(const WhiteDesktop&) = delete;
    WhiteDesktop& operator=(const WhiteDesktop&) = delete;

private:
    xcb_connection_t* c_;
};

// What the probe says, its lines that begin with `what`.
std::string probeSays(const WinePrefix& prefix, const std::string& display, const std::vector<std::string>& args,
                      const std::string& what, std::chrono::seconds limit = 60s)
{
    std::vector<std::string> line{probe.string()};
    line.insert(line.end(), args.begin(), args.end());
    Finished f = finish(startProgram(WINE_PATH, line, prefix.environment(display)), limit);
    std::string said;
    std::istringstream lines(f.errors);
    for (std::string l; std::getline(lines, l);) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.rfind(what, 0) == 0)
            said += (said.empty() ? "" : "; ") + l;
    }
    return said.empty() ? "nothing (exit code " + std::to_string(f.exitCode) + ")" : said;
}

std::string NativeBuild::dialog(const std::string&, const std::string& title, const std::string& display)
{
    std::string said = probeSays(prefix_, display, {"dialog", title}, "");
    return said.rfind("dialog ", 0) == 0 ? said : "no dialog " + title + ": " + said;
}

std::string storedForm(const char* password)
{
    char stored[21] = {};
    std::strncpy(stored, password, 20);
    ScramblePassword(stored);
    return stored;
}

std::map<std::string, std::string> LinuxBuild::dialogsOfTheStory()
{
    // Each scenario runs in a process of its own, which hands the
    // descriptions back through a file, a step and a description a line.
    TempDir dir;
    const fs::path said = dir.path() / "dialogs";
    auto describe = [&](ScriptedUser& user, const std::string& step, HWND dialog) {
        std::ofstream(said, std::ios::app) << step << '\t' << describeDialog(user, dialog) << '\n';
    };
    auto wait = [](ScriptedUser& user, const std::string& caption, int controlId) {
        user.waitUntil([&] { return user.windowWith(caption, controlId) != 0; }, caption);
        return user.windowWith(caption, controlId);
    };
    ScenarioSetup configure;
    configure.commandLine = "/c";
    runScenario(configure, [&](ScriptedUser& user) {
        describe(user, "/c", wait(user, "Lumenfolio", IDOK));
        user.press('P', 'p', lumen::display::ModAlt);
        user.press('S', 's', lumen::display::ModAlt);
        describe(user, "Set Password", wait(user, "Change Password", IDOK));
        user.press(VK_ESCAPE, 0x1B);
        user.press(VK_ESCAPE, 0x1B);
        user.waitForExit();
    });
    ScenarioSetup saver;
    saver.settings = "[ScreenSaver]\r\nPassword=" + storedForm("Evening") +
        "\r\n\r\n[ScreenSaver.Lumenfol]\r\nSpeed=7\r\nPWProtected=1\r\n";
    runScenario(saver, [&](ScriptedUser& user) {
        user.wait(1000);
        user.moveMouse(513, 384);
        user.moveMouse(517, 384);
        HWND prompt = wait(user, "Lumenfolio", IDOK);
        describe(user, "4 pixels", prompt);
        user.type("morning");
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithCaption("Lumenfolio") != prompt; }, "the notice");
        describe(user, "a wrong password", user.windowWithCaption("Lumenfolio"));
        user.press(VK_RETURN, '\r');
        user.waitUntil([&] { return user.windowWithCaption("Lumenfolio") == 0; }, "the notice gone");
        user.press(VK_SPACE, ' ');
        wait(user, "Lumenfolio", IDOK);
        user.type("eVENING");
        user.press(VK_RETURN, '\r');
        user.waitForExit();
    });
    std::map<std::string, std::string> dialogs;
    std::ifstream in(said);
    for (std::string line; std::getline(in, line);)
        if (std::size_t tab = line.find('\t'); tab != std::string::npos)
            dialogs[line.substr(0, tab)] = line.substr(tab + 1);
    return dialogs;
}

// Two monitors side by side on one 2048 x 768 screen: LEFT at 0,0 and
// RIGHT beside it, as xrandr makes them; Wine sees them once its own
// XRandR use is off.
class OnTwoMonitors : public OnAServer {
protected:
    int screenWidth() const override { return 2048; }
    // Makes `primary` ("LEFT" or "RIGHT") the primary monitor.
    bool setMonitors(const std::string& primary)
    {
        runOn(display(), "xrandr", {"--delmonitor", "LEFT"});
        runOn(display(), "xrandr", {"--delmonitor", "RIGHT"});
        return runOn(display(), "xrandr",
                     {"--setmonitor", (primary == "LEFT" ? "*" : "") + std::string("LEFT"), "1024/271x768/203+0+0",
                      "screen"}) &&
            runOn(display(), "xrandr",
                  {"--setmonitor", (primary == "RIGHT" ? "*" : "") + std::string("RIGHT"),
                   "1024/271x768/203+1024+0", "none"});
    }
    const Area left = {0, 0, 1024, 768};
    const Area right = {1024, 0, 1024, 768};
};

// The saver covers the virtual screen, whose origin is negative while the
// primary monitor is the right one: the photo centred on the primary, the
// other monitor black over the desktop. (Wine follows no change of the
// monitors while its server runs, so a change while the saver runs is
// tested with the Linux build, through the same WM_DISPLAYCHANGE.)
TEST_F(OnTwoMonitors, TheNativeSaverCoversEveryMonitorWithThePhotoOnThePrimary)
{
    for (const char* primary : {"RIGHT", "LEFT"}) {
        SCOPED_TRACE(std::string("primary ") + primary);
        ASSERT_TRUE(setMonitors(primary));
        NativeBuild build;
        build.prefix().useXinerama();
        EXPECT_EQ(probeSays(build.prefix(), display(), {"metrics"}, "virtual"),
                  std::string("virtual ") + (primary == std::string("RIGHT") ? "-1024" : "0") +
                      " 0 2048 768 primary 1024 768 monitors 2");

        WhiteDesktop desktop(display());
        RootPixels screen(display());
        ASSERT_TRUE(eventually([&] { return screen.at(10, 10) == 0xFFFFFF; }, 5s)) << "no desktop to cover";
        const Area& shown = primary == std::string("RIGHT") ? right : left;
        const Area& other = primary == std::string("RIGHT") ? left : right;
        Running saver = build.start({"/s"}, display());
        EXPECT_TRUE(eventually([&] { return showsPhoto(screen, 301, shown) && showsBlack(screen, other); },
                               winePatience))
            << "photo 301 centred on the primary monitor and the other black";
        ASSERT_TRUE(xdotool(display(), {"key", "a"}));
        Finished f = finish(saver, 15s);
        EXPECT_EQ(f.exitCode, 0) << f.errors;
    }
}

// The story: configure by the keyboard (7 seconds, protection, a password
// typed twice), then run the saver, see both photos, move the pointer 3
// and then 4 pixels, type a wrong password and then the right one. Each
// line of the record is what was seen after one step.
std::vector<std::string> tellTheStory(SaverBuild& build, const std::string& display)
{
    std::vector<std::string> record;
    auto note = [&](const std::string& step, const std::string& seen) {
        record.push_back(step + ": " + seen);
        std::printf("  %s\n", record.back().c_str());
    };
    auto windows = [&] { return joined(shownWindows(display)); };
    // A step whose window never comes gives up after ten seconds.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"10", "xdotool"});
        return runOn(display, "timeout", args);
    };
    auto waitForWindows = [&](const std::string& expected, std::chrono::seconds limit) {
        eventually([&] { return windows() == expected; }, limit);
        return windows();
    };
    RootPixels screen(display);
    auto photoShown = [&](std::chrono::milliseconds limit) {
        std::string seen = "no photo";
        eventually(
            [&] {
                for (int id : {301, 302})
                    if (showsPhoto(screen, id)) {
                        seen = "photo " + std::to_string(id);
                        return true;
                    }
                return false;
            },
            limit);
        return seen;
    };
    auto ended = [&](Running r) {
        Finished f = finish(r, 15s);
        return "exit code " + std::to_string(f.exitCode);
    };

    Running configure = build.start({"/c"}, display);
    auto noteDialog = [&](const std::string& step, const std::string& title) {
        note(step + ", the dialog", build.dialog(step, title, display));
    };
    note("/c", waitForWindows("Lumenfolio", build.patience()));
    noteDialog("/c", "Lumenfolio");
    run({"search", "--sync", "--name", "^Lumenfolio$", "windowfocus", "--sync"});
    run({"type", "--delay", "50", "7"});
    run({"key", "--delay", "100", "alt+p", "alt+s"});
    note("Set Password", waitForWindows("Change Password, Lumenfolio", 10s));
    noteDialog("Set Password", "Change Password");
    run({"search", "--sync", "--name", "^Change Password$", "windowfocus", "--sync"});
    run({"type", "--delay", "50", "Evening"});
    run({"key", "Tab"});
    run({"type", "--delay", "50", "Evening"});
    run({"key", "Return"});
    note("the password twice, Return", waitForWindows("Lumenfolio", 10s));
    run({"search", "--sync", "--name", "^Lumenfolio$", "windowfocus", "--sync"});
    run({"key", "Return"});
    note("Return", ended(configure));
    note("control.ini", escaped(readFile(build.settingsFile())));

    // The pointer rests in the middle of the screen when the saver comes up.
    run({"mousemove", "512", "384"});
    Running saver = build.start({"/s"}, display);
    note("/s", photoShown(build.patience()) + "; " + waitForWindows("()", 5s));
    // After Speed seconds the next photo; the first one shows until then.
    std::this_thread::sleep_for(3s);
    note("3 seconds", showsPhoto(screen, 301) ? "photo 301" : "changed early");
    eventually([&] { return showsPhoto(screen, 302); }, 10s);
    note("7 seconds", showsPhoto(screen, 302) ? "photo 302" : "no change");
    // A first move of a pixel, then 3 and 4 pixels away from the anchor.
    run({"mousemove", "513", "384"});
    std::this_thread::sleep_for(1s);
    note("a first move", windows());
    const int anchor = build.anchor(512, 513);
    run({"mousemove", std::to_string(anchor + 3), "384"});
    std::this_thread::sleep_for(1500ms);
    note("3 pixels", windows());
    run({"mousemove", std::to_string(anchor + 4), "384"});
    note("4 pixels", waitForWindows("(), Lumenfolio", 10s));
    noteDialog("4 pixels", "Lumenfolio");
    run({"search", "--sync", "--name", "^Lumenfolio$", "windowfocus", "--sync"});
    run({"type", "--delay", "50", "morning"});
    run({"key", "Return"});
    // The notice comes up over the prompt, with the same title.
    note("a wrong password", waitForWindows("(), Lumenfolio, Lumenfolio", 10s));
    noteDialog("a wrong password", "Lumenfolio");
    run({"key", "Return"});
    note("Return", waitForWindows("()", 10s));
    run({"key", "space"});
    note("a key", waitForWindows("(), Lumenfolio", 10s));
    run({"search", "--sync", "--name", "^Lumenfolio$", "windowfocus", "--sync"});
    run({"type", "--delay", "50", "eVENING"});
    run({"key", "Return"});
    note("the right password", ended(saver));
    return record;
}

// What both builds must show. The one difference is in control.ini: the
// 16-bit system, which the Linux build's settings files follow, starts a
// new section after a blank line; the 32-bit system (Wine) writes none.
// The saver reads its settings from either alike.
//
// The dialogs as the resource script and the dialog procedures make them
// with the bitmap MS Sans Serif (6 x 13 pixels a character): each control's
// id, rectangle in pixels, style and text, and the default button: OK but
// in the change-password dialog with no password yet, where OK is disabled
// until the new password is typed twice, and Cancel is.
const std::string configureDialog = "dialog 284 x 128 style 90C800C0 default 1"
                                    "; 0 11 18 94 31 style 50000000 \"Time between\""
                                    "; 101 98 28 124 48 style 50810000 \"20\""
                                    "; 0 131 31 149 47 style 50000000 \"seconds\""
                                    "; 1 170 10 271 36 style 50030001 \"OK\""
                                    "; 2 170 41 271 67 style 50010000 \"Cancel\""
                                    "; 65535 8 73 277 122 style 50000007 \"Password Options\""
                                    "; 109 170 86 269 112 style 58010000 \"&Set Password...\""
                                    "; 108 20 94 137 110 style 50010003 \"&Password Protected\""
                                    "; 3 11 34 94 47 style 50000000 \"photo changes:\"";
const std::string changePasswordDialog = "dialog 261 x 128 style 90C800C0 default 2"
                                         "; 100 6 5 126 28 style 58020000 \"&Old Password:\""
                                         "; 104 126 5 246 28 style 58810020 \"\""
                                         "; 101 6 34 126 57 style 50020000 \"&New Password:\""
                                         "; 105 126 34 246 57 style 50810020 \"\""
                                         "; 102 6 63 126 86 style 50020000 \"&Retype New Password:\""
                                         "; 106 126 63 246 86 style 50810020 \"\""
                                         "; 1 6 96 66 119 style 58010000 \"OK\""
                                         "; 109 96 96 156 119 style 50010000 \"&Help\""
                                         "; 2 186 96 246 119 style 50010001 \"Cancel\"";
const std::string promptDialog = "dialog 255 x 143 style 90C800C0 default 1"
                                 "; 65535 47 5 257 70 style 50020000 \"The screen saver you are using is password "
                                 "protected.  You must type in the screen saver password to turn off the screen "
                                 "saver.\""
                                 "; 103 47 73 107 96 style 50020000 \"Password:\""
                                 "; 107 107 73 227 96 style 50810020 \"\""
                                 "; 1 47 107 107 130 style 50010001 \"OK\""
                                 "; 2 167 107 227 130 style 50010000 \"Cancel\""
                                 "; 108 5 5 37 37 style 50000003 \"\"";
const std::string noticeDialog = "dialog 261 x 114 style 90C800C0 default 1"
                                 "; 108 5 5 37 37 style 50000003 \"\""
                                 "; 65535 60 5 255 70 style 50020000 \"Incorrect password;\\n\\nCheck your "
                                 "screen saver password and try again.\""
                                 "; 1 105 81 165 104 style 50010001 \"OK\"";

std::vector<std::string> expectedStory(bool blankLineBeforeNewSection)
{
    return {"/c: Lumenfolio",
            "/c, the dialog: " + configureDialog,
            "Set Password: Change Password, Lumenfolio",
            "Set Password, the dialog: " + changePasswordDialog,
            "the password twice, Return: Lumenfolio",
            "Return: exit code 1",
            "control.ini: [ScreenSaver]\\r\\nPassword=" + storedForm("Evening") + "\\r\\n" +
                (blankLineBeforeNewSection ? "\\r\\n" : "") +
                "[ScreenSaver.Lumenfol]\\r\\nSpeed=7\\r\\nPWProtected=1\\r\\n",
            "/s: photo 301; ()",
            "3 seconds: photo 301",
            "7 seconds: photo 302",
            "a first move: ()",
            "3 pixels: ()",
            "4 pixels: (), Lumenfolio",
            "4 pixels, the dialog: " + promptDialog,
            "a wrong password: (), Lumenfolio, Lumenfolio",
            "a wrong password, the dialog: " + noticeDialog,
            "Return: ()",
            "a key: (), Lumenfolio",
            "the right password: exit code 0"};
}

TEST_F(OnAServer, OneStoryToldToBothBuildsIsSeenAlike)
{
    LinuxBuild linuxBuild;
    std::vector<std::string> linuxRecord = tellTheStory(linuxBuild, display());
    NativeBuild nativeBuild;
    std::vector<std::string> nativeRecord = tellTheStory(nativeBuild, display());

    auto compare = [](const std::vector<std::string>& record, const std::vector<std::string>& expected,
                      const char* build) {
        for (std::size_t i = 0; i < std::max(expected.size(), record.size()); ++i)
            EXPECT_EQ(i < record.size() ? record[i] : "(nothing)", i < expected.size() ? expected[i] : "(nothing)")
                << build;
    };
    compare(linuxRecord, expectedStory(true), "the Linux build");
    compare(nativeRecord, expectedStory(false), "the native build");
    EXPECT_FALSE(fs::exists(nativeBuild.prefix().windowsSettingsFile()))
        << "the native build wrote into the Windows folder";
}

// The settings live in the user's own folder: the first start copies the
// saver's sections of the Windows folder's file there (and nothing else of
// it), OK writes there, and the Windows folder's file is neither read
// again nor written.
TEST_F(OnAServer, TheNativeSaverKeepsItsSettingsInTheUsersFolderTakingTheWindowsFoldersOnce)
{
    NativeBuild build;
    const std::string windowsFile = "[Desktop]\r\nWallpaper=(None)\r\n"
                                    "[ScreenSaver.Lumenfol]\r\nSpeed=9\r\nPWProtected=0\r\n"
                                    "[ScreenSaver]\r\nPassword=" + storedForm("Evening") + "\r\n";
    std::ofstream(build.prefix().windowsSettingsFile(), std::ios::binary) << windowsFile;
    auto configureAndOk = [&] {
        Running configure = build.start({"/c"}, display());
        EXPECT_TRUE(windowShows("Lumenfolio", winePatience)) << "no configuration dialog";
        xdotool(display(), {"search", "--sync", "--name", "^Lumenfolio$", "windowfocus", "--sync"});
        xdotool(display(), {"key", "Return"});
        return finish(configure, 15s).exitCode;
    };
    EXPECT_EQ(configureAndOk(), 1);
    const std::string copied = "[ScreenSaver.Lumenfol]\r\nSpeed=9\r\nPWProtected=0\r\n"
                               "[ScreenSaver]\r\nPassword=" + storedForm("Evening") + "\r\n";
    EXPECT_EQ(escaped(readFile(build.settingsFile())), escaped(copied));

    // Read once: what the Windows folder's file says later counts no more.
    const std::string changed = "[ScreenSaver.Lumenfol]\r\nSpeed=12\r\nPWProtected=1\r\n";
    std::ofstream(build.prefix().windowsSettingsFile(), std::ios::binary) << changed;
    EXPECT_EQ(configureAndOk(), 1);
    EXPECT_EQ(escaped(readFile(build.settingsFile())), escaped(copied));
    EXPECT_EQ(readFile(build.prefix().windowsSettingsFile()), changed);
}

// What the system reads from the file: string 1, the name in its list of
// screen savers; the version resource; and the manifest: the user's own
// rights, per-monitor DPI awareness, the systems from Vista to 11.
TEST_F(OnAServer, TheNativeSaverTellsTheSystemItsNameVersionAndManifest)
{
    NativeBuild build;
    const std::string file = windowsPath(nativeSaver);
    EXPECT_EQ(probeSays(build.prefix(), "", {"version", file}, ""),
              "version 0.1.0.0; ProductName Lumenfolio; FileDescription Lumenfolio photo screen saver; "
              "string1 Lumenfolio");
    std::string manifest = probeSays(build.prefix(), "", {"manifest", file}, "manifest");
    for (const char* part : {"<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>",
                             ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
                             "{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part << " is not in " << manifest;
}

// "/c:HWND" and "/a HWND" with a window of the probe's own, 400 x 300 at
// (300, 200): the configuration dialog and the change-password dialog,
// each owned by that window (which it disables while it is up) and centred
// on it; Cancel ends it.
TEST_F(OnAServer, TheNativeDialogsOfSwitchesWithAWindowAreOwnedByItAndCentredOnIt)
{
    struct Case {
        const char* switchText;
        const char* title;
        int exitCode;
    };
    for (const Case& c : {Case{"/c:", "Lumenfolio", 1}, Case{"/a ", "Change Password", 0}}) {
        SCOPED_TRACE(c.switchText);
        NativeBuild build;
        std::vector<std::string> line{probe.string(), "owner", windowsPath(nativeSaver), c.switchText};
        Finished f = finish(startProgram(WINE_PATH, line, build.prefix().environment(display())), 60s);
        char title[100] = {};
        int l = 0, t = 0, r = 0, b = 0, pl = 0, pt = 0, pr = 0, pb = 0, disabled = 0;
        const std::size_t at = f.errors.find("owned ");
        ASSERT_NE(at, std::string::npos) << "no window owned by the parent: " << f.errors;
        std::string said = f.errors.substr(at + 6);
        const std::size_t titleEnd = said.find(" at ");
        ASSERT_NE(titleEnd, std::string::npos) << said;
        std::snprintf(title, sizeof title, "%s", said.substr(0, titleEnd).c_str());
        ASSERT_EQ(std::sscanf(said.c_str() + titleEnd, " at %d %d %d %d, parent at %d %d %d %d, parent disabled %d",
                              &l, &t, &r, &b, &pl, &pt, &pr, &pb, &disabled),
                  9)
            << said;
        EXPECT_STREQ(title, c.title);
        EXPECT_EQ(disabled, 1) << "the owner is not disabled while the dialog is up";
        EXPECT_NEAR((l + r) / 2.0, (pl + pr) / 2.0, 1.0) << said;
        EXPECT_NEAR((t + b) / 2.0, (pt + pb) / 2.0, 1.0) << said;
        EXPECT_EQ(f.exitCode, c.exitCode) << f.errors;
    }
}

// Protection off: a key ends the saver. The first photo shows centred at
// once, on black; a second copy started meanwhile ends at once; the
// screen-saver flag is set while it runs.
TEST_F(OnAServer, TheNativeSaverShowsPhoto301CentredAndAKeyEndsItASecondCopyEndsAtOnce)
{
    NativeBuild build;
    Running saver = build.start({"/s"}, display());
    RootPixels screen(display());
    EXPECT_TRUE(eventually([&] { return showsPhoto(screen, 301); }, winePatience)) << "photo 301 never showed";
    // A second copy ends at once and leaves the first as it was.
    Finished second = finish(build.start({"/s"}, display()), winePatience);
    EXPECT_EQ(second.exitCode, 0) << second.errors;
    EXPECT_TRUE(showsPhoto(screen, 301)) << "the second copy disturbed the first";
    // The system is told that a saver runs, until it ends.
    EXPECT_EQ(probeSays(build.prefix(), display(), {"saverrunning", "1"}, "running"), "running 1");
    ASSERT_TRUE(xdotool(display(), {"key", "a"}));
    Finished f = finish(saver, 15s);
    EXPECT_EQ(f.exitCode, 0) << f.errors;
    EXPECT_EQ(probeSays(build.prefix(), display(), {"saverrunning", "1"}, "running"), "running 0");
}

// F1 in the change-password dialog reaches the dialog through the
// message-filter hook, and the dialog starts the system's help viewer with
// the help file of the control panel: Wine's viewer, winhlp32.exe, which
// then says that control.hlp is missing. A window of any other program, or
// of the saver itself, is no help.
TEST_F(OnAServer, F1InTheNativeChangePasswordDialogStartsHelp)
{
    NativeBuild build;
    Running configure = build.start({"/c"}, display());
    ASSERT_TRUE(windowShows("Lumenfolio", winePatience)) << "no configuration dialog";
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"search", "--name", "^Lumenfolio$", "windowfocus", "--sync"},
             {"key", "--delay", "100", "alt+p", "alt+s"}})
        ASSERT_TRUE(xdotool(display(), step));
    ASSERT_TRUE(windowShows("Change Password", 10s));
    const std::vector<std::string> before = {"Change Password", "Lumenfolio"};
    EXPECT_EQ(shownWindows(display()), before);
    ASSERT_TRUE(xdotool(display(), {"search", "--name", "^Change Password$", "windowfocus", "--sync"}));
    ASSERT_TRUE(xdotool(display(), {"key", "F1"}));
    auto helpWindow = [&] {
        for (const ShownWindow& w : shownWindowsOfPrograms(display()))
            if (w.program == "winhlp32.exe")
                return w.name;
        return std::string();
    };
    EXPECT_TRUE(eventually([&] { return !helpWindow().empty(); }, winePatience))
        << "F1 started no help viewer: " << joined(shownWindows(display()));
    const std::string said = probeSays(build.prefix(), display(), {"dialog", helpWindow()}, "");
    EXPECT_NE(said.find("\"Cannot find 'control.hlp'. Do you want to find this file yourself?\""), std::string::npos)
        << "the help viewer was not asked for control.hlp: " << said;
    EXPECT_EQ(shownWindows(display()).size(), before.size() + 1) << joined(shownWindows(display()));
    // The help viewer keeps the program's standard error open: its
    // programs end first.
    build.prefix().endPrograms();
    finish(configure, 10s);
}

// "/p HWND" shows the preview in the window given until it goes away,
// with no configuration dialog; "/p" with no window or a window that is
// not there does nothing and ends with 0.
TEST_F(OnAServer, TheNativePreviewRunsInItsWindowUntilItGoesAway)
{
    NativeBuild build;
    Running host = startProgram(WINE_PATH, {previewHost.string(), windowsPath(nativeSaver), "4"},
                                build.prefix().environment(display()));
    EXPECT_FALSE(windowShows("Lumenfolio", 10s)) << "the preview brought up the configuration dialog";
    Finished hosted = finish(host, 60s);
    EXPECT_EQ(hosted.exitCode, 0) << "101: the preview did not end with its window; 102: it ended before it"
                                  << hosted.errors;

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"/p"}, {"/p", "123456789"}, {"/P:0"}}) {
        Finished f = finish(build.start(args, display()), 60s);
        EXPECT_EQ(f.exitCode, 0) << args.back();
    }
    EXPECT_FALSE(windowShows("Lumenfolio", 1s));
}

// While a protected saver locks, its low-level keyboard hook holds the
// keys that switch away: the Windows keys, Escape while Ctrl is down, and
// Tab and Escape while Alt is down reach no window, so the saver neither
// wakes nor ends; an ordinary key after them still brings the password
// prompt. A modifier pressed while the saver shows is a key like any other
// and wakes it, so Ctrl or Alt is held from before the saver starts: Wine
// takes its state from the X server when the saver's window gets the
// focus, and the hook must see it down by the key state as well as by the
// key's own flag.
TEST_F(OnAServer, TheProtectedNativeSaverHoldsTheKeysThatSwitchAway)
{
    struct Case {
        const char* heldFirst; // a modifier held down from before the saver starts, or none
        const char* key;
    };
    for (const Case& c : {Case{nullptr, "Super_L"}, Case{nullptr, "Super_R"}, Case{"Control_L", "Escape"},
                          Case{"Alt_L", "Tab"}, Case{"Alt_L", "Escape"}}) {
        const std::string name = std::string(c.heldFirst ? c.heldFirst : "") + (c.heldFirst ? "+" : "") + c.key;
        SCOPED_TRACE(name);
        NativeBuild build;
        std::ofstream(build.prefix().windowsSettingsFile(), std::ios::binary)
            << "[ScreenSaver.Lumenfol]\r\nSpeed=20\r\nPWProtected=1\r\n"
               "[ScreenSaver]\r\nPassword=" + storedForm("Evening") + "\r\n";
        if (c.heldFirst) {
            ASSERT_TRUE(xdotool(display(), {"keydown", c.heldFirst}));
        }
        Running saver = build.start({"/s"}, display());
        RootPixels screen(display());
        ASSERT_TRUE(eventually([&] { return showsPhoto(screen, 301); }, winePatience)) << "photo 301 never showed";
        ASSERT_TRUE(xdotool(display(), {"key", c.key}));
        if (c.heldFirst) {
            ASSERT_TRUE(xdotool(display(), {"keyup", c.heldFirst}));
        }
        EXPECT_FALSE(windowShows("Lumenfolio", 1s)) << name << " woke the saver";
        siginfo_t ended = {};
        EXPECT_EQ(waitid(P_PID, id_t(saver.pid), &ended, WEXITED | WNOHANG | WNOWAIT), 0);
        EXPECT_EQ(ended.si_pid, 0) << name << " ended the saver";
        ASSERT_TRUE(xdotool(display(), {"key", "a"}));
        EXPECT_TRUE(windowShows("Lumenfolio", 10s)) << "an ordinary key after " << name << " brought no prompt";
        build.prefix().endPrograms();
        finish(saver, 10s);
    }
}

} // namespace
