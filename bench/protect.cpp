// protect: writes FOLDER/control.ini protecting the saver with PASSWORD,
// kept in its stored form as the change-password dialog writes it, for a
// benchmark to time a protected saver (wayland-lock.sh).
//
//   protect FOLDER PASSWORD
#include "password/password.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 || std::strlen(argv[2]) >= PASSWORD_BUFFER) {
        std::fprintf(stderr, "usage: protect FOLDER PASSWORD (of fewer than %d characters)\n", PASSWORD_BUFFER);
        return 2;
    }
    char stored[PASSWORD_BUFFER] = {};
    std::strncpy(stored, argv[2], PASSWORD_BUFFER - 1);
    ScramblePassword(stored);
    std::ofstream settings(std::string(argv[1]) + "/control.ini", std::ios::binary);
    settings << "[ScreenSaver.Lumenfol]\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword=" << stored << "\r\n";
    return settings.flush() ? 0 : 1;
}
