/*
 * Stores window classes under their upper-cased names, folding case the same way on adding,
 * removing and finding.
 */
#include "user/classes.h"

#include "kernel/text.h"

namespace lumen::user {

bool ClassRegistry::add(WindowClass cls)
{
    std::string k = kernel::ansiUpperCopy(cls.name);
    // An empty name is refused just like a duplicate.
    if (k.empty() || classes_.contains(k))
        return false;
    classes_.emplace(k, std::make_unique<WindowClass>(std::move(cls)));
    return true;
}

bool ClassRegistry::remove(const std::string& name, HINSTANCE instance)
{
    auto it = classes_.find(kernel::ansiUpperCopy(name));
    // System classes stay for good; others go only for the instance they carry.
    if (it == classes_.end() || it->second->system || it->second->instance != instance)
        return false;
    classes_.erase(it);
    return true;
}

const WindowClass* ClassRegistry::find(const std::string& name) const
{
    auto it = classes_.find(kernel::ansiUpperCopy(name));
    return it == classes_.end() ? nullptr : it->second.get();
}

} // namespace lumen::user
