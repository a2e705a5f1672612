// The store's public face. What a settings file's text holds and how an edit
// changes it is profiletext.h's; how a changed file takes the old one's
// place is profileupdate.h's, on the files of profilefile.h.
#include "kernel/profile.h"

#include "base/filereplacement.h"
#include "kernel/profilefile.h"
#include "kernel/profiletext.h"
#include "kernel/profileupdate.h"
#include "kernel/text.h"

#include <unordered_set>
#include <utility>

namespace lumen::kernel {

namespace {

// Whether `name` is one file of the settings directory: Ok, or why not.
ProfileStatus fileNameStatus(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos)
        return ProfileStatus::Refused;
    bool drive = name.size() >= 2 && name[1] == ':' &&
                 ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive || name.find('\\') != std::string_view::npos)
        return ProfileStatus::PathNotFound;
    if (name.find('/') != std::string_view::npos)
        return ProfileStatus::Refused;
    for (unsigned char c : name)
        if (c < 0x20 || std::string_view(":*?\"<>|").find(char(c)) != std::string_view::npos)
            return ProfileStatus::InvalidName;
    return ProfileStatus::Ok;
}

// Whether a read may look for the file `name` names. A path in the
// platform's form, or an impossible name, makes the read fail with that
// reason, as the platform's reads did; a name refused otherwise finds
// nothing, and says no reason.
bool readableName(std::string_view name, ReadOutcome* outcome)
{
    ProfileStatus status = fileNameStatus(name);
    if (outcome && status != ProfileStatus::Ok && status != ProfileStatus::Refused)
        *outcome = {ReadOutcome::File::Failed, status};
    return status == ProfileStatus::Ok;
}

} // namespace

ProfileStore::ProfileStore(std::filesystem::path directory) : directory_(std::move(directory)) {}

std::optional<std::string> ProfileStore::readString(std::string_view file, std::string_view section,
                                                    std::string_view key, ReadOutcome* outcome) const
{
    if (outcome)
        *outcome = {};
    auto sectionName = profile::acceptedSection(section);
    auto keyName = profile::acceptedKey(key);
    if (!sectionName || !keyName || !readableName(file, outcome))
        return std::nullopt;
    profile::FileContents contents = readFile(file, outcome);
    if (contents.status != profile::ReadStatus::Ok)
        return std::nullopt;
    if (auto value = profile::findValue(contents.text, *sectionName, *keyName))
        return std::string(*value);
    return std::nullopt;
}

std::vector<std::string> ProfileStore::readKeys(std::string_view file, std::string_view section,
                                               ReadOutcome* outcome) const
{
    if (outcome)
        *outcome = {};
    auto sectionName = profile::acceptedSection(section);
    if (!sectionName || !readableName(file, outcome))
        return {};
    profile::FileContents contents = readFile(file, outcome);
    if (contents.status != profile::ReadStatus::Ok)
        return {};
    return profile::sectionKeys(contents.text, *sectionName);
}

std::uint16_t ProfileStore::readInt(std::string_view file, std::string_view section, std::string_view key,
                                    std::uint16_t fallback, ReadOutcome* outcome) const
{
    std::optional<std::string> value = readString(file, section, key, outcome);
    if (!value)
        return fallback;
    return profile::numberValue(*value).value_or(fallback);
}

ProfileStatus ProfileStore::writeString(std::string_view file, std::string_view section, std::string_view key,
                                        std::optional<std::string_view> value)
{
    auto sectionName = profile::acceptedSection(section);
    auto keyName = profile::acceptedKey(key);
    if (ProfileStatus named = fileNameStatus(file); named != ProfileStatus::Ok)
        return named;
    if (!sectionName || !keyName || (value && !profile::isAcceptedValue(*value)))
        return ProfileStatus::Refused;
    return profile::updateFile(directory_, file, [&](std::string_view text) {
        return profile::edited(text, value ? profile::setValueEdits(text, *sectionName, *keyName, *value)
                                           : profile::deleteKeyEdits(text, *sectionName, *keyName));
    });
}

ProfileStatus ProfileStore::deleteSection(std::string_view file, std::string_view section)
{
    auto sectionName = profile::acceptedSection(section);
    if (ProfileStatus named = fileNameStatus(file); named != ProfileStatus::Ok)
        return named;
    if (!sectionName)
        return ProfileStatus::Refused;
    return profile::updateFile(directory_, file, [&](std::string_view text) {
        return profile::edited(text, profile::deleteSectionEdits(text, *sectionName));
    });
}

ProfileStatus ProfileStore::readSection(std::string_view file, std::string_view section,
                                       std::vector<ProfileEntry>& entries) const
{
    entries.clear();
    auto sectionName = profile::acceptedSection(section);
    if (ProfileStatus named = fileNameStatus(file); named != ProfileStatus::Ok)
        return named;
    if (!sectionName)
        return ProfileStatus::Refused;
    profile::FileContents contents = readNamed(file);
    if (contents.status == profile::ReadStatus::Failed)
        return contents.failure;
    if (contents.status == profile::ReadStatus::Ok)
        entries = profile::sectionEntries(contents.text, *sectionName);
    return ProfileStatus::Ok;
}

ProfileStatus ProfileStore::writeSection(std::string_view file, std::string_view section,
                                         const std::vector<ProfileEntry>& entries)
{
    auto sectionName = profile::acceptedSection(section);
    if (ProfileStatus named = fileNameStatus(file); named != ProfileStatus::Ok)
        return named;
    if (!sectionName)
        return ProfileStatus::Refused;
    std::vector<ProfileEntry> accepted;
    std::unordered_set<std::string> keys; // upper-cased, so that a key named twice is seen
    for (const ProfileEntry& entry : entries) {
        auto key = profile::acceptedKey(entry.key);
        if (!key || !profile::isAcceptedValue(entry.value) || !keys.insert(ansiUpperCopy(*key)).second)
            return ProfileStatus::Refused;
        accepted.push_back({std::string(*key), entry.value});
    }
    return profile::updateFile(directory_, file, [&](std::string_view text) {
        return profile::edited(text, profile::setSectionEdits(text, *sectionName, accepted));
    });
}

// The name as given first: only a file missing under it is looked for
// under its other spellings.
profile::FileContents ProfileStore::readNamed(std::string_view file) const
{
    profile::FileContents contents = profile::readWholeFile(directory_ / file);
    if (contents.status != profile::ReadStatus::Missing)
        return contents;
    std::string found = profile::existingName(directory_, file);
    return found == file ? contents : profile::readWholeFile(directory_ / found);
}

profile::FileContents ProfileStore::readFile(std::string_view file, ReadOutcome* outcome) const
{
    profile::FileContents contents = readNamed(file);
    if (outcome) {
        *outcome = {};
        if (contents.status == profile::ReadStatus::Missing)
            outcome->file = ReadOutcome::File::Missing;
        else if (contents.status == profile::ReadStatus::Failed)
            *outcome = {ReadOutcome::File::Failed, contents.failure};
    }
    return contents;
}

void ProfileStore::removeStaleTemporaries() const
{
    FileReplacement::removeOrphans(directory_);
}

} // namespace lumen::kernel
