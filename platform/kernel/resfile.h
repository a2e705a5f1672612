// A module's compiled resources: the 32-bit resource file the resource
// compiler writes, read in place. Every resource's bytes stay where the file
// lies, writable, so a program may change a loaded resource as it could on
// the platform; the reader copies nothing but the directory.
#pragma once

#include "base/iconimage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::kernel {

// The resource types the platform numbers.
namespace resource_type {
inline constexpr std::uint16_t cursor = 1;
inline constexpr std::uint16_t bitmap = 2;
inline constexpr std::uint16_t icon = 3;
inline constexpr std::uint16_t menu = 4;
inline constexpr std::uint16_t dialog = 5;
inline constexpr std::uint16_t string = 6;
inline constexpr std::uint16_t rcdata = 10;
inline constexpr std::uint16_t groupCursor = 12;
inline constexpr std::uint16_t groupIcon = 14;
inline constexpr std::uint16_t version = 16;
} // namespace resource_type

// A resource type or name: a 16-bit number or a name. Names are kept
// upper-cased in the ANSI character set, so that they compare without regard
// to case, as the platform compares them.
class ResourceId {
public:
    ResourceId() = default;
    static ResourceId number(std::uint16_t id);
    static ResourceId named(std::string_view name);

    bool isNumber() const { return !named_; }
    std::uint16_t number() const { return number_; } // 0 for a name
    const std::string& name() const { return name_; } // empty for a number

    friend bool operator==(const ResourceId&, const ResourceId&) = default;

private:
    bool named_ = false;
    std::uint16_t number_ = 0;
    std::string name_;
};

struct Resource {
    ResourceId type;
    ResourceId name;
    std::uint16_t language = 0;
    std::span<std::byte> data; // into the module's bytes
};

using IconImage = lumen::IconImage;

// One control of a dialog template. Coordinates are in dialog units.
struct DialogItemTemplate {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    // The control id; an extended template's 32-bit id is cut to 16 bits,
    // so -1 reads 0xFFFF from either kind.
    std::uint16_t id = 0;
    // A number names a predefined class: 0x80 button, 0x81 edit,
    // 0x82 static, 0x83 list box, 0x84 scroll bar, 0x85 combo box. A class
    // given by name (in a CONTROL statement) stays a name, upper-cased.
    ResourceId windowClass;
    std::string text; // ANSI; empty when the text is a number
    std::optional<std::uint16_t> textNumber; // e.g. the icon of an icon static
    std::vector<std::byte> creationData;
    std::uint32_t helpId = 0; // extended templates only
};

struct DialogTemplate {
    bool extended = false; // written by DIALOGEX
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::optional<ResourceId> menu;
    std::optional<ResourceId> windowClass;
    std::string caption; // ANSI
    // The font, present when the style has DS_SETFONT (0x40).
    std::uint16_t pointSize = 0;
    std::string faceName;
    // Extended templates only.
    std::uint32_t helpId = 0;
    std::uint16_t weight = 0;
    bool italic = false;
    std::uint8_t charset = 0;
    std::vector<DialogItemTemplate> items;
};

class ResourceModule {
public:
    // Reads a compiled resource file in place: `bytes` must outlive the
    // module and stays writable; Resource::data points into it. Fails with
    // nullopt (and a description in `error`) on anything malformed, and
    // never reads outside `bytes`.
    static std::optional<ResourceModule> parse(std::span<std::byte> bytes, std::string* error = nullptr);

    // The first resource of that type and name, in any language.
    const Resource* find(const ResourceId& type, const ResourceId& name) const;

    // String table entry `id` in ANSI (code page 1252), up to any zero in it.
    // nullopt when absent; an empty entry counts as absent, as the platform
    // treats it.
    std::optional<std::string> loadString(std::uint16_t id) const;

    // The image of icon group `groupName` that fits `preferredSize` best:
    // one of exactly that size first, then the one with the most colours,
    // then the one nearest in size. Decodes 1, 4, 8, 24 and 32-bit icons and
    // passes over images that are damaged, missing or of other kinds;
    // nullopt when the group is absent or damaged or none is left.
    std::optional<IconImage> loadIcon(const ResourceId& groupName, int preferredSize = 32) const;
    // One image of each size group `groupName` holds, the one with the most
    // colours, largest first: what the desktop is shown of the icon. Empty
    // when the group is absent or damaged or holds no image it can decode.
    IconImages loadIconSizes(const ResourceId& groupName) const;
    // The name of the first icon group, the one the desktop shows for the
    // module itself.
    std::optional<ResourceId> firstIconGroup() const;

    // Dialog template `name` (DIALOG or DIALOGEX); nullopt when absent or
    // malformed.
    std::optional<DialogTemplate> loadDialog(const ResourceId& name) const;

    const std::vector<Resource>& resources() const { return resources_; }

private:
    std::vector<Resource> resources_;
};

} // namespace lumen::kernel
