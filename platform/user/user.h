// The window system of the task: classes, windows, the message queue,
// timers, input, hooks and registered messages, and the retrieval of
// messages in the platform's order.
#pragma once

#include "base/clock.h"
#include "display/screen.h"
#include "gdi/gdi.h"
#include "user/classes.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/queue.h"
#include "user/windowmanager.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace lumen::user {

// The message-filter hooks, most recently installed first.
class Hooks {
public:
    HOOKPROC install(HOOKPROC proc);
    bool remove(HOOKPROC proc);
    HOOKPROC first() const { return chain_.empty() ? nullptr : chain_.front(); }
    bool installed(HOOKPROC proc) const;

private:
    std::vector<HOOKPROC> chain_;
};

// What the program asked of the help viewer, kept for whoever looks.
struct HelpRequest {
    std::string file;
    UINT command = 0;
    DWORD data = 0;
    bool answered = false;
};

class User {
public:
    User(display::Screen& screen, Clock& clock, gdi::Gdi& gdi);
    ~User();

    ClassRegistry& classes() { return classes_; }
    WindowManager& windows() { return windows_; }
    MessageQueue& queue() { return queue_; }
    Timers& timers() { return timers_; }
    Input& input() { return input_; }
    Hooks& msgFilterHooks() { return hooks_; }
    SystemMenus& systemMenus() { return menus_; }

    // GetMessage and PeekMessage: false from `wait` mode means WM_QUIT was
    // retrieved; with `wait` off, false means nothing was waiting.
    bool getMessage(MSG& msg, HWND filter, UINT first, UINT last, bool wait, bool remove);
    LRESULT dispatch(const MSG& msg);
    void translate(const MSG& msg);

    // Runs the message-filter hooks over a message a modal loop is about to
    // handle; true when a hook consumed it.
    bool callMessageFilter(int code, MSG& msg);

    UINT registerMessage(const std::string& name);

    // The message being handled, for GetMessagePos and GetMessageTime.
    const MSG& currentMessage() const { return current_; }

    // Whether WinHelp can start the help viewer, and what it was asked.
    bool helpAvailable = true;
    // The program's file of help topics, which the viewer shows; none when
    // empty (user/helptopics.h).
    std::filesystem::path helpTopics;
    std::vector<HelpRequest> helpRequests;

private:
    display::Screen& screen_;
    Clock& clock_;
    gdi::Gdi& gdi_;
    ClassRegistry classes_;
    WindowManager windows_;
    MessageQueue queue_;
    Timers timers_;
    Input input_;
    Hooks hooks_;
    SystemMenus menus_;
    std::map<std::string, UINT> atoms_;
    MSG current_{};
    bool screenLost_ = false;

    void pumpInput();
    void openFonts();
    void present();
    std::optional<MSG> nextMessage(HWND filter, UINT first, UINT last, bool remove);
};

// The platform's control classes: Button, Static and Edit.
void registerSystemClasses(ClassRegistry& classes, gdi::Gdi& gdi);

} // namespace lumen::user
