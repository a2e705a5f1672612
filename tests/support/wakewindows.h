// The windows a protected saver shows when it wakes, found among those a
// scripted user sees: the password prompt, and the notice that the
// password was wrong.
#pragma once

#include "support/scenario.h"

#include "resources/resource.h"
#include "windows.h"

namespace lumen::test {

inline HWND prompt(ScriptedUser& user)
{
    for (HWND h : user.windows())
        if (GetDlgItem(h, IDC_PROMPTPASSWORD))
            return h;
    return 0;
}

inline HWND notice(ScriptedUser& user)
{
    return user.windowWithText("Lumenfolio", "Incorrect password;\n\nCheck your screen saver password and try again.");
}

} // namespace lumen::test
