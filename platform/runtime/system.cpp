/*
 * Builds the platform's services in the order they need each other and lets the rest of the
 * platform reach them through one session pointer. The constructor makes the kernel, then the
 * drawing side, then the window side, and sets the pointer once all three exist, so a
 * lumen::services call made while they are being built throws.
 */
#include "runtime/system.h"

#include "windows.h"

#include "base/services.h"
#include "gdi/gdi.h"
#include "kernel/kernel.h"
#include "user/user.h"

#include <stdexcept>

namespace lumen {

namespace {

System* running_ = nullptr;

kernel::ResourceModule parseResources(std::span<std::byte> bytes)
{
    // Damaged resources stop the start: the parser's reason travels in the exception.
    std::string error;
    std::optional<kernel::ResourceModule> module = kernel::ResourceModule::parse(bytes, &error);
    if (!module)
        throw std::runtime_error("the module's resources are damaged: " + error);
    return std::move(*module);
}

} // namespace

System::System(const SystemConfig& config)
    : clock_(config.clock), screen_(config.screen)
{
    // A second System is refused before it builds anything or touches the pointer, so the running
    // session stays as it was.
    if (running_)
        throw std::logic_error("a platform session is running already");
    kernel_ = std::make_unique<kernel::Kernel>(parseResources(config.resources), config.settingsDirectory);
    if (config.photos)
        kernel_->module().replacePhotos(*config.photos);
    kernel_->debugOutput = config.debugOutput;
    if (!config.openFontFace)
        throw std::logic_error("the platform is given no way to open its fonts");
    // The fonts open after the first present that shows a window, or
    // before the first input or when first used should either come sooner
    // (User::openFonts), not here: the first picture does not wait for them.
    gdi_ = std::make_unique<gdi::Gdi>(config.openFontFace, screen_->format().bitsPerPixel == 8);
    user_ = std::make_unique<user::User>(*screen_, *clock_, *gdi_);
    user_->helpAvailable = config.helpAvailable;
    user_->helpTopics = config.helpTopics;
    running_ = this;
    // Gdi is built before User, which is given it, so its questions about windows can be hooked up
    // only here, once both exist.
    gdi_->windowExists = [](std::uint16_t hwnd) { return running_ && running_->user_->windows().exists(hwnd); };
    gdi_->windowActive = [](std::uint16_t hwnd) { return running_ && running_->user_->windows().active() == hwnd; };
    gdi_->systemPaletteChanged = [](std::uint16_t hwnd) {
        if (running_)
            running_->user_->windows().sendToTopLevels(WM_PALETTECHANGED, hwnd, 0);
    };
}

System::~System()
{
    // The reverse of the building order: User was given the Gdi and so goes before it.
    user_.reset();
    gdi_.reset();
    kernel_.reset();
    running_ = nullptr;
}

} // namespace lumen

namespace lumen::services {

namespace {

System& running()
{
    if (!running_)
        throw std::logic_error("no platform session is running");
    return *running_;
}

} // namespace

Clock& clock() { return running().clock(); }
display::Screen& screen() { return running().screen(); }
kernel::Kernel& kernel() { return running().kernel(); }
gdi::Gdi& gdi() { return running().gdi(); }
user::User& user() { return running().user(); }
user::WindowManager& windows() { return running().user().windows(); }

} // namespace lumen::services
