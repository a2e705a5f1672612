// The messages a test's windows receive, in order: a window procedure
// that records each one and then does what DefWindowProc does.
#pragma once

#include "windows.h"

#include <vector>

namespace lumen::test {

struct Received {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
};

// What the windows of recordingProc have received; the test clears it.
inline std::vector<Received> received;

inline LRESULT CALLBACK recordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({hwnd, message, wParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The messages of one kind received, in order.
inline std::vector<Received> receivedOf(UINT message)
{
    std::vector<Received> out;
    for (const Received& r : received)
        if (r.message == message)
            out.push_back(r);
    return out;
}

} // namespace lumen::test
