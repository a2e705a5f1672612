// The names of the saver and of the tool that fills its photo cache.
#pragma once

#include "runtime/programnames.h"

namespace lumen::runtime {

const ProgramNames& saverNames();
const ProgramNames& photoToolNames();

} // namespace lumen::runtime
