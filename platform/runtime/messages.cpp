/*
 * Carries each line first to a stream, standard error by default, then to the systemd journal, or
 * to a log file of bounded size when the journal is absent or refuses the line. say() makes that
 * choice under one mutex, which also covers the moving aside of a full log and the flag that keeps
 * log failures from being told twice. The options given at construction settle which of these
 * places are used at all.
 */
#include "runtime/messages.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace lumen::runtime {

namespace {

// libsystemd's sd_journal_send, from the library loaded when the first line
// goes to the journal, not at the program's start; nothing when it cannot
// be loaded, and the line then goes to the log file. Its entries name no
// source file (the plain function, not the macro that adds the caller's
// place): the program names no path of the tree it was built in.
using JournalSend = int (*)(const char* format, ...);

JournalSend journalSend()
{
    // Set once even when several threads arrive together; a failed load is remembered too and not
    // tried again.
    static const JournalSend send = [] {
        void* library = ::dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<JournalSend>(::dlsym(library, "sd_journal_send")) : nullptr;
    }();
    return send;
}

} // namespace

bool sendToJournal(const std::string& command, std::string_view line)
{
    JournalSend send = journalSend();
    // The length goes with the text because a string_view need not end in a null. The closing
    // nullptr ends the list of fields, and a negative result means the entry was not taken.
    return send && send("MESSAGE=%.*s", int(line.size()), line.data(), "PRIORITY=%i", LOG_WARNING,
                        "SYSLOG_IDENTIFIER=%s", command.c_str(), nullptr) >= 0;
}

namespace {

// The local time, as "2027-01-01T09:30:00+0100".
std::string timeStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[40];
    if (!localtime_r(&now, &local) || !std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local))
        return "-";
    return text;
}

bool writeAll(int fd, std::string_view text)
{
    // write may take only part of the text: if it takes 60 bytes of 100, the next turn sends the
    // other 40. An interruption by a signal is simply tried again.
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(std::size_t(n));
    }
    return true;
}

} // namespace

// The empty socket path makes journalThere() false, and without a log file say() ends after the
// stream.
Messages::Messages(std::string command)
    : Messages(Options{std::move(command), stderr, {}, {}, std::nullopt})
{
}

Messages::Messages(Options options) : options_(std::move(options)) {}

Messages::Options Messages::forDesktop(const Environment& environment, const ProgramNames& names)
{
    Options options;
    options.command = names.command;
    std::optional<std::filesystem::path> state;
    // A relative value counts as unset, so HOME is tried next.
    if (const char* xdg = environment("XDG_STATE_HOME"); xdg && xdg[0] == '/')
        state = std::filesystem::path(xdg);
    else if (const char* home = environment("HOME"); home && home[0] == '/')
        state = std::filesystem::path(home) / ".local" / "state";
    if (state)
        options.logFile = *state / names.product / (names.command + ".log");
    return options;
}

bool Messages::journalThere() const
{
    if (options_.journalSocket.empty() || !options_.journal)
        return false;
    struct stat st;
    return ::stat(options_.journalSocket.c_str(), &st) == 0;
}

bool Messages::appendToLog(std::string_view line, std::string* error)
{
    const std::filesystem::path& file = *options_.logFile;
    std::string entry = timeStamp() + " " + std::string(line);
    // Leaves a byte for the newline: with a limit of 65536, an entry of 70000 bytes is cut to
    // 65535 and ends up at exactly 65536.
    if (entry.size() >= options_.logLimit)
        entry.resize(options_.logLimit > 0 ? std::size_t(options_.logLimit - 1) : 0);
    entry += '\n';

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        *error = "cannot make " + file.parent_path().string() + ": " + ec.message();
        return false;
    }
    struct stat st;
    // The new entry is counted before it is written: 65500 bytes in the file and 40 to add make
    // 65540, over 65536, so the file is moved aside first.
    if (::lstat(file.c_str(), &st) == 0 && std::uintmax_t(st.st_size) + entry.size() > options_.logLimit) {
        std::filesystem::path older = file;
        older += ".1";
        if (::rename(file.c_str(), older.c_str()) != 0) {
            *error = "cannot move " + file.string() + " aside: " + std::strerror(errno);
            return false;
        }
    }
    int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot open " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    bool written = writeAll(fd, entry);
    // close may change errno, so the reason for a failed write is kept before it.
    int saved = errno;
    ::close(fd);
    if (!written)
        *error = "cannot write " + file.string() + ": " + std::strerror(saved);
    return written;
}

void Messages::say(std::string_view line)
{
    while (line.ends_with('\n'))
        line.remove_suffix(1);
    std::lock_guard lock(mutex_);
    if (options_.stream) {
        std::fprintf(options_.stream, "%s: %.*s\n", options_.command.c_str(), int(line.size()), line.data());
        std::fflush(options_.stream);
    }
    if (journalThere() && options_.journal(options_.command, line))
        return;
    if (!options_.logFile)
        return;
    std::string error;
    // Later lines still try the log file; only the notice of failure is not repeated.
    if (!appendToLog(line, &error) && !logFailureSaid_) {
        logFailureSaid_ = true;
        if (options_.stream)
            std::fprintf(options_.stream, "%s: messages go to standard error only: %s\n", options_.command.c_str(),
                         error.c_str());
    }
}

} // namespace lumen::runtime
