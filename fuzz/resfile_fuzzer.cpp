// The compiled resources: the input is a whole resource file. The target
// parses it as the platform parses a module's resources, then looks up every
// resource it lists and loads each string table, icon group and dialog
// template in it.
#include "kernel/resfile.h"
#include "support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

using namespace lumen::kernel;

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const lumen::fuzz::ExactBytes bytes(std::as_bytes(std::span(data, size)));
    const std::span<std::byte> file = bytes.span();
    std::string error;
    std::optional<ResourceModule> module = ResourceModule::parse(file, &error);
    if (!module) {
        check(!error.empty());
        return 0;
    }

    for (const Resource& r : module->resources()) {
        // Every resource lies inside the file, and is found by its name.
        check(r.data.empty() ||
              (r.data.data() >= file.data() && r.data.data() + r.data.size() <= file.data() + file.size()));
        const Resource* found = module->find(r.type, r.name);
        check(found && found->type == r.type && found->name == r.name);

        if (r.type == ResourceId::number(resource_type::string) && r.name.isNumber() && r.name.number() != 0 &&
            r.name.number() <= 4096) {
            const unsigned first = (r.name.number() - 1u) * 16u;
            for (unsigned id = first; id < first + 16; ++id) {
                std::optional<std::string> text = module->loadString(std::uint16_t(id));
                check(!text || (!text->empty() && text->find('\0') == std::string::npos));
            }
        } else if (r.type == ResourceId::number(resource_type::groupIcon)) {
            for (int preferred : {16, 32}) {
                std::optional<IconImage> icon = module->loadIcon(r.name, preferred);
                check(!icon || (icon->width >= 1 && icon->width <= 256 && icon->height >= 1 && icon->height <= 256 &&
                                icon->argb.size() == std::size_t(icon->width) * std::size_t(icon->height)));
            }
        } else if (r.type == ResourceId::number(resource_type::dialog)) {
            module->loadDialog(r.name);
        }
    }
    return 0;
}
