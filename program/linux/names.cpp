/*
 * Holds the saver's and the photo tool's names as function-local statics; the tool borrows the
 * saver's product and variable prefix.
 */
#include "program/linux/names.h"

namespace lumen::program {

const runtime::ProgramNames& saverNames()
{
    static const runtime::ProgramNames names{"morvante", "lumenfolio", "LUMENFOLIO_"};
    return names;
}

const runtime::ProgramNames& photoToolNames()
{
    static const runtime::ProgramNames names{"lumenfolio-photos", saverNames().product, saverNames().variablePrefix};
    return names;
}

} // namespace lumen::program
