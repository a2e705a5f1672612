// The compositor's outputs (wl_output), as they come and go: the name each
// goes by, where it lies in the compositor's layout, its size in pixels and
// its integer scale.
#pragma once

#include "base/geometry.h"

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lumen::display {

struct Output {
    std::uint32_t global = 0;   // the registry's name of it
    wl_output* output = nullptr;
    std::string name;           // "HEADLESS-1", "DP-2"; empty where the compositor gives none
    Point position;             // of its top-left corner in the layout, in layout units
    Size mode;                  // of its current mode, in pixels as shown (turned where it is turned)
    int scale = 1;              // buffer pixels to a layout unit
    bool done = false;          // the compositor has told all of the above
    // As the events tell them, until done makes them the above.
    std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    Size hardwareMode;
    class Outputs* owner = nullptr;
    // Its size in layout units (surface coordinates).
    Size logical() const { return {mode.width / scale, mode.height / scale}; }
};

class Outputs {
public:
    // Called once an output's description is complete, and whenever it
    // changes later.
    explicit Outputs(std::function<void(Output&)> changed) : changed_(std::move(changed)) {}
    ~Outputs();
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    void add(wl_registry* registry, std::uint32_t global, std::uint32_t version);
    // The output of registry name `global` is gone: it is let go. False when
    // it was no output.
    bool remove(std::uint32_t global);

    // Outputs in the order the compositor announced them.
    const std::vector<std::unique_ptr<Output>>& all() const { return outputs_; }
    Output* find(wl_output* output) const;
    // The output named `name`, or with none the first; nullptr when there
    // is no such output (or none described yet).
    Output* chosen(const std::string* name) const;

private:
    friend struct OutputEvents;
    static const wl_output_listener listener;
    std::function<void(Output&)> changed_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

} // namespace lumen::display
