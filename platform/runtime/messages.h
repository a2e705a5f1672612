// The program's messages: every line it has to say on its own (a skipped
// photo, a refused display, a lock it cannot have, what the program writes
// through OutputDebugString). Each goes to standard error after the
// command's name, as it always did, and also where a desktop program's
// messages are kept, since an idle launcher that starts the saver shows
// its standard error to no one: the user's systemd journal when there is
// one, else a small log file of the program's own, bounded in size.
#pragma once

#include "runtime/hostconfig.h"
#include "runtime/programnames.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace lumen::runtime {

// The socket through which the systemd journal takes its entries; where it
// exists, the journal is there.
inline constexpr const char* systemJournalSocket = "/run/systemd/journal/socket";

// Sends one line to the journal as the command's, with libsystemd's
// sd_journal_send (the library loaded at the first line); false when the
// journal did not take it or the library is not there.
bool sendToJournal(const std::string& command, std::string_view line);

class Messages {
public:
    struct Options {
        // The start of every line on standard error, and the journal's
        // SYSLOG_IDENTIFIER.
        std::string command;
        std::FILE* stream = stderr;
        // Where the journal's socket is looked for, and what sends a line
        // to it.
        std::filesystem::path journalSocket = systemJournalSocket;
        std::function<bool(const std::string& command, std::string_view line)> journal = sendToJournal;
        // The log file kept when there is no journal (or it takes no line);
        // none: standard error only. Its folders are made when first
        // written. A file that would grow past logLimit bytes is moved to
        // the same name with ".1" added (replacing the one there) and
        // begun afresh, so the two together stay under twice the limit.
        std::optional<std::filesystem::path> logFile;
        std::uintmax_t logLimit = 64 * 1024;
    };

    // Standard error only, after the command's name.
    explicit Messages(std::string command);
    explicit Messages(Options options);

    // The options of a desktop program: the system's journal, else the log
    // file <command>.log in the product's folder of $XDG_STATE_HOME (an
    // absolute path), else of ~/.local/state; no log file without either.
    static Options forDesktop(const Environment& environment, const ProgramNames& names);

    // Says one line (without its newline; a trailing one is dropped). Safe
    // to call from any thread. A journal or log file that cannot be written
    // leaves standard error, and is said there once.
    void say(std::string_view line);

    const std::string& command() const { return options_.command; }

private:
    bool journalThere() const;
    bool appendToLog(std::string_view line, std::string* error);

    Options options_;
    std::mutex mutex_;
    bool logFailureSaid_ = false;
};

} // namespace lumen::runtime
