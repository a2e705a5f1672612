// The platform's error codes: what a failed call leaves behind as the last
// error, and the text that FormatMessage gives for each code.
#pragma once

#include "kernel/profile.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace lumen::kernel {

// The code a settings write that ended with `status` leaves as the last
// error (0 for Ok).
std::uint32_t errorCodeOf(ProfileStatus status);

// The code a settings read leaves as the last error when it could not read
// the file (0 when it could, whether or not the entry was there).
std::uint32_t errorCodeOf(const ReadOutcome& outcome);

// The text of an error code, one or more sentences; nullopt when the
// platform has none for it.
std::optional<std::string_view> errorText(std::uint32_t code);

} // namespace lumen::kernel
