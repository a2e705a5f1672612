// What every modal window of the platform shares: its own message loop,
// with the keyboard handling of dialog boxes.
#pragma once

#include "user/user.h"

namespace lumen::user {

// Runs messages until `done` becomes true or the quit message arrives (which
// is put back for the loop outside). The message-filter hooks see each
// message first, with MSGF_DIALOGBOX.
void runModalLoop(User& user, HWND dialog, const bool& done);

// The dialog keys: Enter presses the default push button, Escape sends
// IDCANCEL, Space presses the focused button. True when the message was used.
bool handleDialogKey(User& user, HWND dialog, const MSG& msg);

} // namespace lumen::user
