// The program's messages: each line on standard error after the command's
// name, and also in the user's journal when its socket is there, else in a
// bounded log file with a time stamp; a log file that cannot be had leaves
// standard error alone, said there once.
#include "runtime/messages.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace lumen::runtime;
namespace fs = std::filesystem;

namespace {

// The first name heads each line on standard error and names the log file, the second names the
// folder that holds it.
const ProgramNames names{"viewer", "picturebook", "PICTUREBOOK_"};

// Gives the bytes as they are, and an empty string for a file that cannot be opened, so a missing
// log fails the caller's comparison instead of throwing.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A newline at the end starts no further line: "a\nb\n" gives two lines, as "a\nb" does.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Messages with standard error caught in a file, no journal socket and a
// log file in a folder of the test's own.
class MessagesTest : public ::testing::Test {
protected:
    // Options for a new Messages, which must not outlive the fixture: the journal function holds
    // `this`, and the stream stays the fixture's to close.
    Messages::Options options()
    {
        Messages::Options o;
        o.command = names.command;
        o.stream = stream.get();
        o.journalSocket = dir.path() / "journal" / "socket";
        o.journal = [this](const std::string& command, std::string_view line) {
            // Recorded even when the answer is a refusal, so a test can tell that the journal was
            // tried.
            journal.push_back(command + ": " + std::string(line));
            return journalTakes;
        };
        o.logFile = logFile;
        return o;
    }
    // Returns all that was written since the start, not only what is new. Reading on to the end of
    // the file leaves the position there, so later messages are added after the earlier ones.
    std::string standardError()
    {
        std::fflush(stream.get());
        std::rewind(stream.get());
        std::string text;
        // An int, since a char could not tell EOF from a byte of the text.
        for (int c; (c = std::fgetc(stream.get())) != EOF;)
            text += char(c);
        return text;
    }

    lumen::test::TempDir dir{"messages"};
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream{std::tmpfile(), std::fclose};
    // Built from `dir`, which must therefore be declared before it. The folders in between do not
    // exist yet; Messages has to make them.
    fs::path logFile = dir.path() / "state" / "picturebook" / "viewer.log";
    std::vector<std::string> journal;
    bool journalTakes = true;
};

TEST_F(MessagesTest, WithoutAJournalALineGoesToStandardErrorAndTheLogFileWithATimeStamp)
{
    Messages messages(options());
    // One message ends in a newline and the next does not; each must come out as exactly one line.
    messages.say("photos: skipped a.jpg: damaged\n");
    messages.say("cannot use the X11 display: no DISPLAY");

    EXPECT_EQ(standardError(), "viewer: photos: skipped a.jpg: damaged\nviewer: cannot use the X11 display: no DISPLAY\n");
    std::vector<std::string> lines = linesOf(readFile(logFile));
    ASSERT_EQ(lines.size(), 2u);
    // Date, time and offset from UTC, then the message as group 1. regex_match needs the whole
    // line to fit, so nothing may follow or precede it.
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} (.*))");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, stamped)) << lines[0];
    EXPECT_EQ(match[1], "photos: skipped a.jpg: damaged");
    ASSERT_TRUE(std::regex_match(lines[1], match, stamped)) << lines[1];
    EXPECT_EQ(match[1], "cannot use the X11 display: no DISPLAY");
    EXPECT_TRUE(journal.empty());
    // Exactly read and write for the owner: other users may not read the messages.
    EXPECT_EQ(fs::status(logFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(MessagesTest, TheLogFileStaysUnderItsLimitAndKeepsTheOlderLinesInDotOne)
{
    Messages::Options o = options();
    // A stamped line takes about 61 bytes here (25 of stamp and space, 35 of text, a newline), so
    // four fit in 300 and a hundred make the file start afresh many times.
    o.logLimit = 300;
    Messages messages(std::move(o));
    for (int i = 0; i < 100; ++i)
        messages.say("line " + std::to_string(i) + " of the program's many lines");
    EXPECT_LE(fs::file_size(logFile), 300u);
    EXPECT_TRUE(readFile(logFile).ends_with(" line 99 of the program's many lines\n"));
    // A line longer than the limit is cut to it, and has the file to itself.
    messages.say(std::string(1000, 'x'));

    fs::path older = logFile;
    older += ".1";
    EXPECT_LE(fs::file_size(logFile), 300u);
    EXPECT_LE(fs::file_size(older), 300u);
    // Two files in all, the log and its ".1": what is older still is dropped, not numbered on.
    EXPECT_EQ(std::distance(fs::directory_iterator(logFile.parent_path()), fs::directory_iterator()), 2);
    std::vector<std::string> lines = linesOf(readFile(logFile));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("xxxx")) << lines[0];
    EXPECT_TRUE(readFile(older).ends_with(" line 99 of the program's many lines\n"));
    // The limit holds for the log file only; standard error has the 100 short lines and the long
    // one.
    EXPECT_EQ(linesOf(standardError()).size(), 101u);
}

TEST_F(MessagesTest, ALogFolderThatCannotBeMadeLeavesStandardErrorSaidOnce)
{
    // A plain file in the folder's place makes its creation fail for any user, which permissions
    // would not do for root.
    std::ofstream(dir.path() / "state") << "a file where the folder would be";
    Messages messages(options());
    messages.say("first");
    messages.say("second");

    std::vector<std::string> lines = linesOf(standardError());
    // Two messages and one notice, which comes right after the first message; the second failure
    // is not reported again.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "viewer: first");
    EXPECT_TRUE(lines[1].starts_with("viewer: messages go to standard error only: cannot make ")) << lines[1];
    EXPECT_EQ(lines[2], "viewer: second");
    EXPECT_FALSE(fs::exists(logFile));
}

TEST_F(MessagesTest, WithAJournalSocketTheLineGoesToTheJournalElseToTheFileWhenRefused)
{
    fs::create_directories(dir.path() / "journal");
    // An empty plain file is enough: the options' own journal function takes the lines, and
    // nothing connects to this path.
    std::ofstream(dir.path() / "journal" / "socket");
    {
        Messages messages(options());
        messages.say("to the journal");
    }
    EXPECT_EQ(journal, std::vector<std::string>{"viewer: to the journal"});
    EXPECT_FALSE(fs::exists(logFile));

    journalTakes = false;
    Messages messages(options());
    messages.say("the journal took none");
    // The refused line was offered too, so the journal is tried first and the file only after its
    // refusal.
    EXPECT_EQ(journal.size(), 2u);
    EXPECT_TRUE(readFile(logFile).ends_with(" the journal took none\n"));
    EXPECT_EQ(standardError(), "viewer: to the journal\nviewer: the journal took none\n");
}

TEST(DesktopMessages, TheLogFileLiesInTheStateFolder)
{
    struct Case {
        std::map<std::string, std::string> variables;
        std::optional<fs::path> logFile;
    };
    // A relative XDG_STATE_HOME is passed over for HOME's .local/state. With neither a usable
    // XDG_STATE_HOME nor a HOME there is no log file at all, rather than one in the current
    // folder.
    const Case cases[] = {
        {{{"XDG_STATE_HOME", "/state"}, {"HOME", "/home/u"}}, "/state/picturebook/viewer.log"},
        {{{"XDG_STATE_HOME", "relative"}, {"HOME", "/home/u"}}, "/home/u/.local/state/picturebook/viewer.log"},
        {{{"HOME", "/home/u"}}, "/home/u/.local/state/picturebook/viewer.log"},
        {{{"XDG_STATE_HOME", ""}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        Messages::Options o = Messages::forDesktop(
            [&](const char* name) -> const char* {
                // Answers like getenv: null for a variable that is not set, an empty string for
                // one set to nothing. The pointer leads into the case's own map, which outlives
                // the call.
                auto found = c.variables.find(name);
                return found == c.variables.end() ? nullptr : found->second.c_str();
            },
            names);
        EXPECT_EQ(o.logFile, c.logFile);
        EXPECT_EQ(o.command, "viewer");
        EXPECT_EQ(o.journalSocket, systemJournalSocket);
    }
}

} // namespace
