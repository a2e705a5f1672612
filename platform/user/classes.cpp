#include "user/classes.h"

#include "kernel/text.h"

namespace lumen::user {

namespace {

std::string key(const std::string& name)
{
    std::string k = name;
    for (char& c : k)
        c = char(kernel::ansiUpper(static_cast<unsigned char>(c)));
    return k;
}

} // namespace

bool ClassRegistry::add(WindowClass cls)
{
    std::string k = key(cls.name);
    if (k.empty() || classes_.contains(k))
        return false;
    classes_.emplace(k, std::make_unique<WindowClass>(std::move(cls)));
    return true;
}

bool ClassRegistry::remove(const std::string& name, HINSTANCE instance)
{
    auto it = classes_.find(key(name));
    if (it == classes_.end() || it->second->system || it->second->instance != instance)
        return false;
    classes_.erase(it);
    return true;
}

const WindowClass* ClassRegistry::find(const std::string& name) const
{
    auto it = classes_.find(key(name));
    return it == classes_.end() ? nullptr : it->second.get();
}

} // namespace lumen::user
