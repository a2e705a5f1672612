// Registered window classes: the program's own and the platform's controls.
#pragma once

#include "user/window.h"

#include <map>
#include <memory>
#include <string>

namespace lumen::user {

class ClassRegistry {
public:
    // False when a class of that name is registered already.
    bool add(WindowClass cls);
    bool remove(const std::string& name, HINSTANCE instance);
    // Class names compare without regard to case.
    const WindowClass* find(const std::string& name) const;

private:
    std::map<std::string, std::unique_ptr<WindowClass>> classes_; // keyed by upper-cased name
};

} // namespace lumen::user
