// The dialog templates: the input is the data of one DIALOG resource, in
// either form (DIALOG or DIALOGEX). The target puts it last in a module's
// resources, so that the module ends where the template does, and loads it
// as the dialog manager does before it lays a dialog out.
#include "kernel/resfile.h"
#include "support.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

using namespace lumen::kernel;

namespace {

constexpr std::uint16_t dialogName = 1;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

unsigned u16At(const std::uint8_t* data, std::size_t at) { return data[at] | unsigned(data[at + 1]) << 8; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const lumen::fuzz::NumberedResource dialog{resource_type::dialog, dialogName, std::span(data, size)};
    const lumen::fuzz::ExactBytes bytes(lumen::fuzz::resourceFile(std::span(&dialog, 1)));
    std::optional<ResourceModule> module = ResourceModule::parse(bytes.span());
    check(module.has_value()); // the wrapping is a well-formed resource file

    std::optional<DialogTemplate> t = module->loadDialog(ResourceId::number(dialogName));
    if (!t)
        return 0;
    // A template read whole has as many controls as its header counts.
    const bool extended = size >= 4 && u16At(data, 0) == 1 && u16At(data, 2) == 0xFFFF;
    check(t->extended == extended);
    const std::size_t countAt = extended ? 16 : 8;
    check(size >= countAt + 2 && t->items.size() == u16At(data, countAt));
    return 0;
}
