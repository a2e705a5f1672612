/*
 * The names are function-local statics, built at the first call, so static initialisers in other
 * files can already use them.
 */
#include "runtime/names.h"

namespace lumen::runtime {

const ProgramNames& saverNames()
{
    static const ProgramNames names{"morvante", "lumenfolio", "LUMENFOLIO_"};
    return names;
}

const ProgramNames& photoToolNames()
{
    static const ProgramNames names{"lumenfolio-photos", saverNames().product, saverNames().variablePrefix};
    return names;
}

} // namespace lumen::runtime
