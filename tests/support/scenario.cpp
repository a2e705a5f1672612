/*
 * Runs a whole program in a forked child and lets a test script act as its user. In the child the
 * program has a thread of its own while the script runs on the forked one, and the two take strict
 * turns: the program runs until it waits for input, then the script looks, injects input or lets
 * virtual time pass, and hands the turn back. The script's calls therefore return only when the
 * program is waiting again or has ended. Failures travel to the parent as text through a pipe and
 * are raised there again, so a crash or a hang costs one scenario and not the test run.
 */
#include "support/scenario.h"

#include "support/keystroke.h"
#include "support/reswriter.h"
#include "password/password.h"

#include "morvanteResources.h"
#include "base/services.h"
#include "gdi/freetypeface.h"
#include "kernel/resfile.h"
#include "runtime/runwinmain.h"
#include "kernel/kernel.h"
#include "runtime/system.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace lumen::test {

namespace {

// How long, in real time, the program may run before it must wait for input
// again; longer means it is busy or stuck.
constexpr auto realTimeLimit = std::chrono::seconds(30);
// How long a whole scenario may take in real time.
constexpr int scenarioRealSeconds = 100;

// Carries no message, as the failure is recorded before the throw; runChild catches it and still
// sends its report.
struct ScriptAbort {};

[[noreturn]] void abortScript(const std::string& message)
{
    ADD_FAILURE() << message;
    throw ScriptAbort{};
}

// A write may take only part of the data, so it goes on from where the last one stopped. An error
// ends it silently.
void writeAll(int fd, const std::string& data)
{
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0)
            return;
        p += n;
        left -= std::size_t(n);
    }
}

// Reads until every write end of the pipe is closed, or until the deadline, which sets `timedOut`;
// what came before is returned in both cases. The time left is worked out anew each round, so many
// small reads cannot stretch the limit.
std::string readAll(int fd, int seconds, bool& timedOut)
{
    std::string data;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            return data;
        }
        pollfd p{fd, POLLIN, 0};
        int r = ::poll(&p, 1, int(left.count()));
        if (r < 0 && errno == EINTR)
            continue;
        // When the poll ran out of time, the test at the top of the loop notices it and sets
        // `timedOut`.
        if (r <= 0)
            continue;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return data;
        data.append(buffer, std::size_t(n));
    }
}

// One failure as the child reports it to the parent: "file\nline\nsize\nmessage".
std::string encodeFailure(const char* file, int line, const std::string& message)
{
    std::ostringstream out;
    // The size goes ahead of the message so that the message may hold line breaks of its own.
    out << (file ? file : "") << '\n' << line << '\n' << message.size() << '\n' << message;
    return out.str();
}

} // namespace

// What the two threads share. `scriptTurn` says whose turn it is and changes only under the mutex.
// The script reads the other fields, and the platform itself, without the lock: during its turn
// the program's thread is blocked in programIdle or has finished.
struct ScriptedUser::Session {
    VirtualClock clock;
    std::unique_ptr<display::HeadlessScreen> screen;
    std::filesystem::path settings;
    System* system = nullptr; // while WinMain runs

    std::mutex mutex;
    std::condition_variable turn;
    bool scriptTurn = false;
    bool ended = false;
    int exitCode = -1;
    Leftovers leftovers;
    std::optional<Tick> deadline;  // what the program waits for
    std::optional<Tick> advanceTo; // how far the script lets time run

    struct Driver : display::HeadlessScreen::Driver {
        Session* session;
        void idle(std::optional<Tick> deadline) override { session->programIdle(deadline); }
    } driver;

    // Runs on the program's thread whenever it has nothing to read: gives the turn to the script
    // and blocks until it comes back.
    void programIdle(std::optional<Tick> programDeadline)
    {
        std::unique_lock lock(mutex);
        deadline = programDeadline;
        scriptTurn = true;
        turn.notify_all();
        turn.wait(lock, [&] { return !scriptTurn; });
        // Time stops at the program's own deadline if that is earlier. If the script allows 500
        // and a timer is due at 200, the clock goes to 200, the timer runs, and the next idle call
        // gives the script its turn again. Without a value, as after input, the clock stands
        // still.
        if (advanceTo) {
            Tick target = *advanceTo;
            if (deadline && *deadline < target)
                target = *deadline;
            clock.advanceTo(target);
            advanceTo.reset();
        }
    }

    void programEnded(int code)
    {
        std::unique_lock lock(mutex);
        ended = true;
        exitCode = code;
        // The turn goes to the script for good, which also wakes a script that is waiting in
        // resume.
        scriptTurn = true;
        turn.notify_all();
    }

    // Hands the turn to the program and waits until it is the script's again.
    void resume(std::optional<Tick> advance)
    {
        std::unique_lock lock(mutex);
        // No one would hand the turn back after the end, so waiting here would only run into the
        // time limit.
        if (ended)
            return;
        advanceTo = advance;
        scriptTurn = false;
        turn.notify_all();
        if (!turn.wait_for(lock, realTimeLimit, [&] { return scriptTurn; })) {
            ADD_FAILURE() << "the program did not come back to waiting for input within "
                          << realTimeLimit.count() << " s of real time: it is busy or stuck";
            // The program thread cannot be stopped; end the child here.
            throw ScriptAbort{};
        }
    }

    // The program has the turn from the start, so this only waits and gives nothing away.
    void waitForFirstTurn()
    {
        std::unique_lock lock(mutex);
        if (!turn.wait_for(lock, realTimeLimit, [&] { return scriptTurn; }))
            abortScript("the program never came to wait for input");
    }
};

Tick ScriptedUser::now() const { return s_.clock.now(); }

bool ScriptedUser::programEnded() const { return s_.ended; }
const ScriptedUser::Leftovers& ScriptedUser::leftovers() const { return s_.leftovers; }

void ScriptedUser::resume(std::optional<Tick> advanceTo) { s_.resume(advanceTo); }

void ScriptedUser::wait(Tick milliseconds)
{
    Tick target = now() + milliseconds;
    // One resume may stop at an earlier timer, so it is repeated until the clock reaches the
    // target or the program ends.
    while (!s_.ended && now() < target)
        resume(target);
}

// Gives the program turns until `condition` holds. The condition is asked before the other tests,
// so it can still succeed when the program has ended or the time is just up. Each turn ends at the
// program's next wait, so the condition is looked at after every timer and not only at the limit.
void ScriptedUser::waitUntil(const std::function<bool()>& condition, const std::string& what, Tick timeout)
{
    Tick limit = now() + timeout;
    for (;;) {
        if (condition())
            return;
        if (s_.ended)
            abortScript("the program ended (exit code " + std::to_string(s_.exitCode) + ") while waiting for " + what);
        if (now() >= limit)
            abortScript("waited " + std::to_string(timeout) + " ms of virtual time for " + what);
        if (!s_.deadline && !s_.screen->inputPending())
            abortScript("the program waits for input with no timer running, so nothing more will happen; "
                        "still waiting for " + what);
        resume(limit);
    }
}

int ScriptedUser::waitForExit(Tick timeout)
{
    // Relies on waitUntil asking the condition before it treats an ended program as a failure.
    waitUntil([&] { return s_.ended; }, "the program to end", timeout);
    return s_.exitCode;
}

Surface ScriptedUser::screen() const { return s_.screen->picture(); }
Pixel ScriptedUser::pixel(int x, int y) const { return s_.screen->colorAt(x, y); }
bool ScriptedUser::cursorVisible() const { return s_.screen->cursorVisible(); }
System& ScriptedUser::system() const
{
    if (!s_.system)
        abortScript("the program is not running");
    return *s_.system;
}

std::vector<HWND> ScriptedUser::windows() const
{
    std::vector<HWND> out;
    // The window manager belongs to the running platform, so it must not be asked for once the
    // program has ended.
    if (s_.ended)
        return out;
    user::WindowManager& wm = services::windows();
    for (HWND h : wm.stack())
        if (wm.isVisible(h))
            out.push_back(h);
    return out;
}

HWND ScriptedUser::windowWithCaption(const std::string& caption) const
{
    // The first match in the order of windows() wins when several share a caption.
    for (HWND h : windows())
        if (text(h) == caption)
            return h;
    return 0;
}

HWND ScriptedUser::windowWith(const std::string& caption, int controlId) const
{
    for (HWND h : windows())
        if (text(h) == caption && GetDlgItem(h, controlId))
            return h;
    return 0;
}

HWND ScriptedUser::windowWithText(const std::string& caption, const std::string& childText) const
{
    for (HWND h : windows())
        if (text(h) == caption && childWithText(h, childText))
            return h;
    return 0;
}

HWND ScriptedUser::windowOfClass(const std::string& className) const
{
    for (HWND h : windows())
        if (services::windows().get(h)->windowClass->name == className)
            return h;
    return 0;
}

std::vector<HWND> ScriptedUser::children(HWND parent) const
{
    if (s_.ended)
        return {};
    user::Window* w = services::windows().get(parent);
    return w ? w->children : std::vector<HWND>{};
}

HWND ScriptedUser::childWithText(HWND parent, const std::string& wanted) const
{
    for (HWND c : children(parent))
        if (text(c) == wanted)
            return c;
    return 0;
}

std::string ScriptedUser::text(HWND hwnd) const
{
    if (s_.ended)
        return {};
    user::Window* w = services::windows().get(hwnd);
    return w ? w->text : std::string();
}

RECT ScriptedUser::screenRect(HWND hwnd) const
{
    Rect r = services::windows().screenRect(hwnd);
    return {SHORT(r.left), SHORT(r.top), SHORT(r.right), SHORT(r.bottom)};
}

// Replaces the event's time with the present one, then lets the program work on it without moving
// the clock. It returns when the program next waits for input, so the script sees the effect at
// once.
void ScriptedUser::inject(const display::InputEvent& e)
{
    display::InputEvent event = e;
    event.time = now();
    s_.screen->inject(event);
    resume(std::nullopt);
}

void ScriptedUser::resizeScreen(Size size)
{
    s_.screen->resize(size);
    resume(std::nullopt);
}

void ScriptedUser::moveMouse(int x, int y)
{
    display::InputEvent e;
    e.kind = display::InputEvent::Kind::Motion;
    e.position = {x, y};
    inject(e);
}

void ScriptedUser::click(int x, int y, display::MouseButton button)
{
    display::InputEvent e;
    e.position = {x, y};
    e.button = button;
    // A pointer already on the spot gets no move, so a second click there sends only a press and a
    // release.
    if (services::user().input().cursor() != Point{x, y}) {
        e.kind = display::InputEvent::Kind::Motion;
        inject(e);
    }
    // Press and release are separate turns: the program has dealt with the press, and may have
    // opened a window or ended, before the release arrives.
    e.kind = display::InputEvent::Kind::ButtonDown;
    inject(e);
    e.kind = display::InputEvent::Kind::ButtonUp;
    inject(e);
}

void ScriptedUser::clickWindow(HWND hwnd)
{
    RECT r = screenRect(hwnd);
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

void ScriptedUser::press(WORD virtualKey, char ansi, std::uint8_t modifiers)
{
    display::InputEvent e;
    e.virtualKey = virtualKey;
    e.scanCode = std::uint8_t(virtualKey);
    e.ansi = ansi;
    e.modifiers = modifiers;
    // A key event also carries the pointer's place, so it is filled in with where the pointer is
    // now.
    e.position = services::user().input().cursor();
    e.kind = display::InputEvent::Kind::KeyDown;
    inject(e);
    e.kind = display::InputEvent::Kind::KeyUp;
    inject(e);
}

void ScriptedUser::type(const std::string& text)
{
    for (char c : text) {
        Keystroke k = keystrokeFor(c);
        press(k.virtualKey, c, k.modifiers);
    }
}

void ScriptedUser::askToClose(HWND topLevel)
{
    display::InputEvent e;
    e.kind = display::InputEvent::Kind::CloseRequest;
    // The screen knows the window by its own id, not by the handle. `topLevel` must be a live
    // window.
    e.window = services::windows().get(topLevel)->screenId;
    inject(e);
}

void ScriptedUser::post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Called from the script's thread while the program's is blocked; the message is handled in
    // the turn that follows.
    PostMessage(hwnd, message, wParam, lParam);
    resume(std::nullopt);
}

void ScriptedUser::writeSettingsFile(const std::string& text, const std::string& name)
{
    std::ofstream out(s_.settings / name, std::ios::binary | std::ios::trunc);
    out << text;
}

std::string ScriptedUser::settingsFile(const std::string& name) const
{
    std::ifstream in(s_.settings / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::byte> moduleResources()
{
    auto* p = reinterpret_cast<const std::byte*>(morvanteResources);
    return {p, p + morvanteResourcesSize};
}

// Copies each resource except those of type 2, the bitmaps, and keeps name and language. The bytes
// are copied into the writer, so it does not depend on the local module data. More can be added to
// the result before bytes() is called.
ResWriter moduleWithoutPhotos()
{
    std::vector<std::byte> all = moduleResources();
    auto module = kernel::ResourceModule::parse(all);
    ResWriter res;
    for (const kernel::Resource& r : module->resources())
        if (!(r.type == kernel::ResourceId::number(2)))
            res.add(r.type, r.name, {r.data.begin(), r.data.end()}, r.language);
    return res;
}

std::string scrambled(const std::string& typed)
{
    char buffer[PASSWORD_BUFFER] = {};
    // Text longer than PASSWORD_BUFFER - 1 is cut; the zeroed last byte keeps the buffer
    // terminated.
    std::strncpy(buffer, typed.c_str(), PASSWORD_BUFFER - 1);
    ScramblePassword(buffer);
    return buffer;
}

std::vector<std::byte> moduleBitmap(std::uint16_t id)
{
    std::vector<std::byte> all = moduleResources();
    auto module = kernel::ResourceModule::parse(all);
    const kernel::Resource* r =
        module ? module->find(kernel::ResourceId::number(2), kernel::ResourceId::number(id)) : nullptr;
    // An empty result means that the resources could not be parsed or hold no bitmap of this id.
    if (!r)
        return {};
    return {r->data.begin(), r->data.end()};
}

// Works only for 8-bit bottom-up DIBs with a full table of 256 four-byte colours, the 1024 bytes
// skipped here. Rows are padded to 4 bytes, so a width of 5 gives a stride of 8. y counts from the
// top, hence y = 0 reads the last stored row. `x` and `y` are not checked against the size.
Pixel dibPixel(const std::byte* dib, int x, int y)
{
    BITMAPINFOHEADER h;
    // Copied out because the bytes need not be aligned for the structure.
    std::memcpy(&h, dib, sizeof h);
    std::size_t stride = (std::size_t(h.biWidth) + 3) & ~std::size_t(3);
    const std::byte* rows = dib + h.biSize + 1024;
    auto index = std::to_integer<unsigned>(rows[std::size_t(h.biHeight - 1 - y) * stride + std::size_t(x)]);
    RGBQUAD q;
    std::memcpy(&q, dib + h.biSize + index * 4, sizeof q);
    return rgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

namespace {

// The child's side: runs the program and the script, then reports.
[[noreturn]] void runChild(const ScenarioSetup& setup, const std::filesystem::path& settings,
                           const std::function<void(ScriptedUser&)>& script, int reportFd)
{
    // The parent reports this child's failures; the child stays quiet.
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
    const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
    // The fork also copied the failures the test already had; counting from here keeps them from
    // being reported twice.
    int before = result->total_part_count();

    ScriptedUser::Session session;
    session.settings = settings;
    session.screen = std::make_unique<display::HeadlessScreen>(setup.screen, session.clock);
    session.driver.session = &session;
    session.screen->setDriver(&session.driver);

    // The program's thread uses this and the other locals by reference. They stay alive because
    // the function never returns but leaves through _exit.
    std::vector<std::byte> resources = setup.resources ? *setup.resources : moduleResources();
    SystemConfig config;
    config.screen = session.screen.get();
    config.clock = &session.clock;
    config.resources = resources;
    config.settingsDirectory = settings;
    config.helpAvailable = setup.helpAvailable;
    config.helpTopics = setup.helpTopics;
    config.photos = setup.photos;
    config.openFontFace = gdi::openFreeTypeFace;

    std::thread program([&] {
        int code = -1;
        try {
            // The first callback counts what the program left behind, the second gives the script
            // access to the system before WinMain runs.
            code = runtime::runWinMain(config, setup.commandLine, setup.anotherCopyRunning, [&](System& system) {
                ScriptedUser::Leftovers& left = session.leftovers;
                left.procInstances = system.kernel().procInstances().live();
                left.hooks = system.user().msgFilterHooks().first() != nullptr;
                left.windows = system.user().windows().stack().size();
                left.gdiObjects = system.gdi().liveObjects();
                left.deviceContexts = system.gdi().liveDCs();
                left.resourceLocks = system.kernel().module().totalLocks();
                left.localBlocks = system.kernel().localHeap().blocks();
            }, [&](System& system) {
                session.system = &system;
                if (setup.beforeWinMain)
                    setup.beforeWinMain();
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the program failed: %s\n", e.what());
        }
        // Cleared before the turn is handed over, so that a script asking for the system after the
        // end gets a failure and not a stale pointer. After an exception the code is still -1.
        session.system = nullptr;
        session.programEnded(code);
    });
    // Not joined: the script may finish while the program still waits for a turn, and a join would
    // then never return.
    program.detach();

    ScriptedUser user(session);
    try {
        session.waitForFirstTurn();
        script(user);
    } catch (const ScriptAbort&) {
    }

    // The first two lines tell whether the program ended and with which code; one record for each
    // failure follows.
    std::string report = std::string(session.ended ? "1" : "0") + "\n" + std::to_string(session.exitCode) + "\n";
    for (int i = before; i < result->total_part_count(); ++i) {
        const ::testing::TestPartResult& part = result->GetTestPartResult(i);
        if (part.failed())
            report += encodeFailure(part.file_name(), part.line_number(), part.message());
    }
    writeAll(reportFd, report);
    ::close(reportFd);
    // _exit runs no destructors or exit handlers, which here would work on the copy of the
    // parent's state and under a live program thread. It does not flush the streams either, so
    // that is done first.
    std::fflush(nullptr);
    ::_exit(0);
}

ScenarioResult readReport(const std::string& report)
{
    ScenarioResult r;
    std::istringstream in(report);
    std::string line;
    if (std::getline(in, line))
        r.ended = line == "1";
    if (std::getline(in, line))
        r.exitCode = std::atoi(line.c_str());
    std::string file, number, size;
    while (std::getline(in, file) && std::getline(in, number) && std::getline(in, size)) {
        // Takes exactly the announced number of bytes, so the next getline starts at the next
        // record. The failure is then raised with the file and line it had in the child.
        std::string message(std::size_t(std::atoll(size.c_str())), '\0');
        in.read(message.data(), std::streamsize(message.size()));
        ::testing::internal::AssertHelper(::testing::TestPartResult::kNonFatalFailure,
                                          file.empty() ? "(scenario)" : file.c_str(), std::atoi(number.c_str()),
                                          message.c_str()) = ::testing::Message();
    }
    return r;
}

} // namespace

ScenarioResult runScenario(const ScenarioSetup& setup, const std::function<void(ScriptedUser&)>& script)
{
    char pattern[] = "/tmp/lumenfolio-test-XXXXXX";
    // Only a directory made here is removed at the end. One named by the setup stays, so a later
    // scenario can start from the settings this one saved.
    bool ownDirectory = setup.settingsDirectory.empty();
    const char* dir = ownDirectory ? ::mkdtemp(pattern) : setup.settingsDirectory.c_str();
    if (!dir) {
        ADD_FAILURE() << "cannot make a settings directory";
        return {};
    }
    std::filesystem::path settings(dir);
    // Replaces an existing control.ini; with empty settings the file is left as it is.
    if (!setup.settings.empty()) {
        std::ofstream out(settings / "control.ini", std::ios::binary);
        out << setup.settings;
    }

    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return {};
    }
    // Output still buffered at the fork would be in both processes and could be printed twice.
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        runChild(setup, settings, script, fds[1]);
    }
    ::close(fds[1]);
    // The parent has just closed its own write end; with it open, the read would not end when the
    // child does.
    bool timedOut = false;
    std::string report = readAll(fds[0], scenarioRealSeconds, timedOut);
    ::close(fds[0]);
    // Must come before waitpid, which would otherwise wait for a child that is stuck.
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (ownDirectory)
        std::filesystem::remove_all(settings);

    // Asked before the signal test, because a child killed for lateness would otherwise be
    // reported as a crash.
    if (timedOut) {
        ADD_FAILURE() << "the scenario did not finish within " << scenarioRealSeconds << " s of real time";
        return {};
    }
    if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the program crashed with signal " << WTERMSIG(status);
        return {};
    }
    // runChild leaves with status 0 and a report of at least two lines, so anything else means
    // that the child ended some other way, such as by a call to exit.
    if (report.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the scenario ended without its report (exit status "
                      << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
        return {};
    }
    return readReport(report);
}

} // namespace lumen::test
