// The names the program and the tool that fills its photo cache go by,
// which their process entries hand to the platform (runtime/programnames.h).
#pragma once

#include "runtime/programnames.h"

namespace lumen::program {

const runtime::ProgramNames& saverNames();
const runtime::ProgramNames& photoToolNames();

} // namespace lumen::program
