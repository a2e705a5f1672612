#include "kernel/profile.h"
#include "kernel/text.h"
#include "support/platform_fixture.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumen::kernel {

// Found by argument-dependent lookup, so it lives beside the status.
static void PrintTo(ProfileStatus status, std::ostream* os)
{
    static const char* const names[] = {"Ok",      "Refused",     "ReadOnly", "AccessDenied", "Busy",        "NotAFile",
                                        "NameTooLong", "NoSpace", "Failed",   "PathNotFound", "InvalidName"};
    int index = int(status);
    if (index >= 0 && index < int(std::size(names)))
        *os << names[index];
    else
        *os << "ProfileStatus(" << index << ")";
}

static void PrintTo(const ProfileEntry& entry, std::ostream* os)
{
    *os << ::testing::PrintToString(entry.key + "=" + entry.value);
}

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

fs::path makeTemporaryDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "lumen-profile-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    fs::create_directory(fs::path(pattern) / "settings");
    return pattern;
}

// A forked child running `body`; what it returns is its exit status. A child
// still running when the test ends, or stops early on a failure, is killed.
class ChildProcess {
public:
    explicit ChildProcess(const std::function<int()>& body) : pid_(::fork())
    {
        if (pid_ != 0)
            return;
        int status = 99;
        try {
            status = body();
        } catch (...) {
        }
        ::_exit(status);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { kill(); }

    bool started() const { return pid_ > 0 || status_ != notExited; }

    bool running()
    {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) == 0)
            return pid_ > 0;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : notExited;
        pid_ = -1;
        return false;
    }

    // The exit status; -1 for a child that was killed, or that was still
    // running after `seconds` and is killed now.
    int wait(int seconds = 20)
    {
        for (int i = 0; i < seconds * 100 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill();
        return status_;
    }

    void kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static constexpr int notExited = -1;
    pid_t pid_;
    int status_ = notExited;
};

// The unprivileged user that permission checks are tried as: root passes
// them all.
constexpr uid_t nobody = 65534;

class ProfileTest : public ::testing::Test {
public:
    ~ProfileTest() override
    {
        holder_.reset();
        ::chmod(dir_.c_str(), 0700); // a test may have made it read-only
        fs::remove_all(root_);
    }

    void put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string get(const std::string& name) { return bytesOf(dir_ / name); }
    static std::string bytesOf(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::set<std::string> listing(const fs::path& dir)
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }
    std::set<std::string> listing() { return listing(dir_); }
    // The lock beside a file: its name in small letters.
    static std::string lockNameOf(const std::string& file)
    {
        std::string name = "." + file + ".lock";
        for (char& c : name)
            c = char(ansiLower(static_cast<unsigned char>(c)));
        return name;
    }
    mode_t permissions(const std::string& name)
    {
        struct stat info {};
        EXPECT_EQ(::stat((dir_ / name).c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    // Everything under the test's directory: each entry's type, mode, owner
    // and bytes or link target, to show that a write left all of it alone.
    std::map<std::string, std::string> snapshot()
    {
        std::map<std::string, std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            struct stat info {};
            EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
            std::string& described = entries[entry.path().lexically_relative(root_).string()];
            described = std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + ": ";
            if (S_ISLNK(info.st_mode))
                described += fs::read_symlink(entry.path()).string();
            else if (S_ISREG(info.st_mode))
                described += bytesOf(entry.path());
        }
        return entries;
    }

    // Hands the settings directory and all in it to `nobody`, and lets it
    // reach it, when the test runs as root.
    void giveToNobody()
    {
        ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
        if (::geteuid() != 0)
            return;
        for (const auto& entry : fs::recursive_directory_iterator(dir_))
            ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chown(dir_.c_str(), nobody, nobody), 0);
    }

    // The status `write` gives in a child process, one that runs as `nobody`
    // when `unprivileged` and the test runs as root; nullopt when it crashes
    // or is still writing after `seconds`, and is killed.
    static std::optional<ProfileStatus> inChild(const std::function<ProfileStatus()>& write, bool unprivileged,
                                                int seconds)
    {
        ChildProcess child([&] {
            if (unprivileged && ::geteuid() == 0 &&
                (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                 ::setresuid(nobody, nobody, nobody) != 0))
                return 100;
            return int(write());
        });
        int status = child.wait(seconds);
        if (status < 0)
            return std::nullopt;
        return ProfileStatus(status);
    }

    // Has another process take the flock on `lock` and hold it until
    // releaseLock() or the end of the test.
    void holdLock(const fs::path& lock)
    {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        holder_ = std::make_unique<ChildProcess>([&] {
            int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
            char byte = 1;
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1)
                return 1;
            for (;;)
                ::pause();
        });
        ::close(ready[1]);
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the holder could not take the lock";
        ::close(ready[0]);
    }
    void releaseLock() { holder_.reset(); }

    const fs::path root_ = makeTemporaryDirectory();
    const fs::path dir_ = root_ / "settings";
    ProfileStore store_{dir_};

private:
    std::unique_ptr<ChildProcess> holder_;
};

// How long a write against a held lock must wait at least, and how long
// one that takes longer hangs: the store's wait is two seconds.
constexpr auto busyAtLeast = std::chrono::milliseconds(1900);
constexpr int hangsAfterSeconds = 5;

template <class Action>
std::chrono::steady_clock::duration timed(Action&& action)
{
    auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::steady_clock::now() - start;
}

// A table row's label as a test name.
std::string testName(const char* label)
{
    std::string name;
    for (const char* p = label; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// "prefix<n>"
std::string numbered(std::string_view prefix, int n)
{
    return std::string(prefix).append(std::to_string(n));
}

TEST_F(ProfileTest, MissingFileSectionOrKeyReadsAsAbsent)
{
    ProfileStore nowhere(root_ / "no" / "such" / "dir");
    EXPECT_EQ(nowhere.readString("control.ini", "s", "k"), std::nullopt);
    EXPECT_EQ(nowhere.readInt("control.ini", "s", "k", 7), 7);
    EXPECT_TRUE(nowhere.readKeys("control.ini", "s").empty());
    std::vector<ProfileEntry> entries{{"left", "over"}};
    EXPECT_EQ(nowhere.readSection("control.ini", "s", entries), ProfileStatus::Ok);
    EXPECT_TRUE(entries.empty());

    put("control.ini", "[present]\nk=v\n");
    EXPECT_EQ(store_.readString("other.ini", "present", "k"), std::nullopt);
    EXPECT_EQ(store_.readString("control.ini", "absent", "k"), std::nullopt);
    EXPECT_EQ(store_.readString("control.ini", "present", "other"), std::nullopt);
    EXPECT_EQ(store_.readInt("control.ini", "present", "other", 42), 42);
    EXPECT_TRUE(store_.readKeys("control.ini", "absent").empty());
    EXPECT_EQ(store_.readString("control.ini", "present", "k"), "v");
    EXPECT_EQ(store_.readSection("control.ini", "absent", entries), ProfileStatus::Ok);
    EXPECT_TRUE(entries.empty());
}

TEST_F(ProfileTest, ReadsTheFileFormat)
{
    put("control.ini",
        "orphan=before any section\r\n"
        "; Delay=commented out\r\n"
        "[Screen Saver.Photos]\r\n"
        "  Delay \t= 5  \r\n"
        "Path=C:\\PHOTOS\\\r\n"
        "  ; Path=indented comment\r\n"
        "quoted=\"  padded  \"\r\n"
        "half=\"open\r\n"
        "empty=\r\n"
        "  = nameless\r\n"
        "garbage line without equals\r\n"
        "\x01\x02\xFF binary\r\n"
        "DELAY=6\r\n"
        "\r\n"
        "[screen saver.PHOTOS]\r\n"
        "Second=only in the repeated section\r\n"
        "[\xC9t\xE9]\n"                 // this file mixes line endings
        "\x8A\xE9=high\n"
        "Key = a = b ; no inline comments\n"
        "[ Spaced ] trailing text\n"
        "k=v\r\n"
        "last=no line ending");
    struct Case {
        std::string section;
        std::string key;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"Screen Saver.Photos", "Delay", "5"},
        {"SCREEN SAVER.PHOTOS", "delay", "5"},   // first of the two Delay keys
        {"Screen Saver.Photos", "Path", "C:\\PHOTOS\\"},
        {"Screen Saver.Photos", "quoted", "\"  padded  \""}, // quotes belong to the value
        {"Screen Saver.Photos", "half", "\"open"},
        {"Screen Saver.Photos", "empty", ""},
        {"Screen Saver.Photos", "Second", std::nullopt}, // the repeated section does not count
        {"Screen Saver.Photos", "orphan", std::nullopt},
        {"Screen Saver.Photos", " Delay ", "5"},
        {"\xE9T\xC9", "\x9A\xC9", "high"},        // case pairs above 0x7F
        {"\xC9t\xE9", "key", "a = b ; no inline comments"},
        {"Spaced", "k", "v"},
        {"  spaced\t", "K", "v"},
        {"spaced", "last", "no line ending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + " / " + c.key);
        EXPECT_EQ(store_.readString("control.ini", c.section, c.key), c.expected);
    }
    EXPECT_EQ(store_.readKeys("control.ini", "screen saver.photos"),
              (std::vector<std::string>{"Delay", "Path", "quoted", "half", "empty"}));
    std::vector<ProfileEntry> entries;
    EXPECT_EQ(store_.readSection("control.ini", "screen saver.photos", entries), ProfileStatus::Ok);
    EXPECT_EQ(entries, (std::vector<ProfileEntry>{
                           {"Delay", "5"}, {"Path", "C:\\PHOTOS\\"}, {"quoted", "\"  padded  \""}, {"half", "\"open"},
                           {"empty", ""}}));
}

TEST_F(ProfileTest, ReadIntTakesQuotedSignedDigitsModulo65536)
{
    struct Case {
        const char* value;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"25", 25},        {"25abc", 25},   {"abc", 0},        {"-1", 65535},
        {"-", 0},          {"-0", 0},       {"007", 7},        {"+5", 5},
        {"65535", 65535},  {"65536", 0},    {"70000", 4464},   {"-65535", 1},
        {"  12  ", 12},    {"1 2", 1},      {"++1", 0},        {"+-1", 0},
        {"- 1", 0},
        {"4294967301", 5},                  // 2^32 + 5
        {"18446744073709551623", 7},        // 2^64 + 7
        {"-18446744073709551623", 65529},
        // One pair of matching quotes comes off, and the blanks inside them.
        {"\"20\"", 20},    {"'20'", 20},    {"\"+1\"", 1},     {"'-1'", 65535},
        {"\" 7 \"", 7},    {"\" \"", 0},    {"\"5'", 0},        {"'5\"", 0},
        {"\"5", 0},        {"5\"", 5},      {"\"\"20\"\"", 0},  {"'\"20\"'", 0},
        {"\"", 0},
    };
    std::string text = "[n]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text.append(numbered("k", int(i))).append("=").append(cases[i].value).append("\n");
    text += "empty=\nblank=   \nquotes=\"\"\nsingle=''\n";
    put("n.ini", text);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(store_.readInt("n.ini", "n", numbered("k", int(i)), 999), cases[i].expected);
    }
    for (const char* key : {"empty", "blank", "quotes", "single", "missing"})
        EXPECT_EQ(store_.readInt("n.ini", "n", key, 999), 999) << key;

    // The string reader keeps the quotes: a stored password form may have them.
    put("control.ini", "[ScreenSaver]\nPWProtected=\"1\"\nPassword='\"secret\"'\n");
    EXPECT_EQ(store_.readInt("control.ini", "ScreenSaver", "PWProtected", 0), 1);
    EXPECT_EQ(store_.readString("control.ini", "ScreenSaver", "PWProtected"), "\"1\"");
    EXPECT_EQ(store_.readString("control.ini", "ScreenSaver", "Password"), "'\"secret\"'");
}

// Values are written byte for byte after "=", with no quoting or escaping,
// and read back the same; only blanks at either end are lost, as the reader
// trims them.
TEST_F(ProfileTest, ValuesAreWrittenByteForByte)
{
    std::string high;
    for (int c = 0x80; c <= 0xFF; ++c)
        high += char(c);
    struct Case {
        std::string value;
        std::string read; // what reading it back gives
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"\"quoted\"", "\"quoted\""},
        {"\"\"", "\"\""},
        {"\"", "\""},
        {"\"open", "\"open"},
        {"in\"side", "in\"side"},
        {"", ""},
        {"a=b=c", "a=b=c"},
        {"; not a comment", "; not a comment"},
        {"[not a section]", "[not a section]"},
        {high, high},
        {"  both\t", "both"},
        {" ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        fs::remove(dir_ / "v.ini");
        ASSERT_EQ(store_.writeString("v.ini", "s", "k", c.value), ProfileStatus::Ok);
        EXPECT_EQ(get("v.ini"), "[s]\r\nk=" + c.value + "\r\n");
        EXPECT_EQ(store_.readString("v.ini", "s", "k"), c.read);
        // And again when it replaces an existing value.
        ASSERT_EQ(store_.writeString("v.ini", "s", "k", "x"), ProfileStatus::Ok);
        ASSERT_EQ(store_.writeString("v.ini", "s", "k", c.value), ProfileStatus::Ok);
        EXPECT_EQ(get("v.ini"), "[s]\r\nk=" + c.value + "\r\n");
        EXPECT_EQ(store_.readString("v.ini", "s", "k"), c.read);
    }
}

TEST_F(ProfileTest, RefusedNamesAndValuesChangeNothing)
{
    const std::string before = "[s]\r\nk=v\r\n";
    put("control.ini", before);
    struct Name {
        std::string file;
        std::string section;
        std::string key;
    };
    const Name names[] = {
        {"", "s", "k"},
        {".", "s", "k"},
        {"..", "s", "k"},
        {"sub/control.ini", "s", "k"},
        {"/etc/control.ini", "s", "k"},
        {"control.ini\0x"s, "s", "k"},
        {"control.ini", "", "k"},
        {"control.ini", " \t", "k"},
        {"control.ini", "a]b", "k"},
        {"control.ini", "a[b", "k"},
        {"control.ini", "a=b", "k"},
        {"control.ini", "a\nb", "k"},
        {"control.ini", "s\0"s, "k"},
        {"control.ini", "s", ""},
        {"control.ini", "s", "  "},
        {"control.ini", "s", "k=x"},
        {"control.ini", "s", "k\r"},
        {"control.ini", "s", "k\nj"},
        {"control.ini", "s", "k\0"s},
        {"control.ini", "s", ";k"},
        {"control.ini", "s", "[k]"},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(::testing::PrintToString(n.file + "|" + n.section + "|" + n.key));
        EXPECT_EQ(store_.writeString(n.file, n.section, n.key, "v"), ProfileStatus::Refused);
        EXPECT_EQ(store_.writeString(n.file, n.section, n.key, std::nullopt), ProfileStatus::Refused);
        EXPECT_EQ(store_.readString(n.file, n.section, n.key), std::nullopt);
        EXPECT_EQ(store_.readInt(n.file, n.section, n.key, 3), 3);
    }
    for (std::string value : {"two\r\nlines"s, "lf\n"s, "cr\r"s, "nul\0"s}) {
        SCOPED_TRACE(::testing::PrintToString(value));
        EXPECT_EQ(store_.writeString("control.ini", "s", "k", value), ProfileStatus::Refused);
        EXPECT_EQ(store_.writeString("control.ini", "s", "new", value), ProfileStatus::Refused);
    }
    EXPECT_EQ(store_.deleteSection("", "s"), ProfileStatus::Refused);
    EXPECT_EQ(store_.deleteSection("control.ini", "a]b"), ProfileStatus::Refused);
    EXPECT_TRUE(store_.readKeys("a/b", "s").empty());
    // A section write stores all its entries or none: one refused entry, or
    // a key named twice, refuses the whole list.
    const std::vector<ProfileEntry> refusedLists[] = {
        {{"new", "1"}, {"k", "2"}, {" K ", "3"}}, {{"new", "1"}, {";k", "2"}}, {{"new", "1"}, {"k", "two\nlines"}},
        {{"new", "1"}, {"", "2"}},                {{"new", "1"}, {"k=x", "2"}},
    };
    for (const std::vector<ProfileEntry>& entries : refusedLists)
        EXPECT_EQ(store_.writeSection("control.ini", "s", entries), ProfileStatus::Refused) << entries.back().key;
    EXPECT_EQ(store_.writeSection("control.ini", "a]b", {{"k", "2"}}), ProfileStatus::Refused);
    EXPECT_EQ(store_.writeSection("sub/control.ini", "s", {{"k", "2"}}), ProfileStatus::Refused);
    std::vector<ProfileEntry> entries;
    EXPECT_EQ(store_.readSection("control.ini", "a=b", entries), ProfileStatus::Refused);
    EXPECT_EQ(get("control.ini"), before);
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini"}));
}

// A file's name finds it whatever its letter case, as the platform's file
// names did: the entry of exactly that name, else the first in byte order
// of those spelt otherwise; a file that none names is made as it is named.
TEST_F(ProfileTest, NamesInAnyLetterCaseFindOneFile)
{
    struct Case {
        const char* label;
        std::vector<std::string> present; // files holding "[s]\r\nk=<their name>\r\n"
        std::string name;                 // the name read and written by
        std::string found;                // the file it finds and changes, or makes
        std::string also;                 // a spelling, another where one finds it, that then finds the same file
    };
    const Case cases[] = {
        {"capitals find small letters", {"control.ini"}, "CONTROL.INI", "control.ini", "Control.INI"},
        {"small letters find mixed ones", {"Control.Ini"}, "control.ini", "Control.Ini", "CONTROL.INI"},
        {"accented letters, by the character set's rules", {"\xE9t\xE9.ini"}, "\xC9T\xC9.INI", "\xE9t\xE9.ini",
         "\xC9t\xE9.Ini"},
        {"the exact name first", {"CONTROL.INI", "control.ini"}, "control.ini", "control.ini", "control.ini"},
        {"else the first in byte order", {"control.ini", "CONTROL.INI"}, "Control.ini", "CONTROL.INI", "cONTROL.INI"},
        {"a new file is made as named", {"other.ini"}, "New.Ini", "New.Ini", "NEW.INI"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& entry : fs::directory_iterator(dir_))
            fs::remove(entry.path());
        std::set<std::string> expected{lockNameOf(c.found)};
        for (const std::string& name : c.present) {
            put(name, "[s]\r\nk=" + name + "\r\n");
            expected.insert(name);
        }
        expected.insert(c.found);
        bool made = std::find(c.present.begin(), c.present.end(), c.found) == c.present.end();
        EXPECT_EQ(store_.readString(c.name, "s", "k"), made ? std::nullopt : std::optional(c.found));
        ASSERT_EQ(store_.writeString(c.name, "s", "n", "1"), ProfileStatus::Ok);
        EXPECT_EQ(get(c.found), made ? "[s]\r\nn=1\r\n" : "[s]\r\nk=" + c.found + "\r\nn=1\r\n");
        // Another spelling reads and writes the same file.
        EXPECT_EQ(store_.readInt(c.also, "s", "n", 0), 1);
        ASSERT_EQ(store_.writeSection(c.also, "s", {{"n", "2"}}), ProfileStatus::Ok);
        std::vector<ProfileEntry> entries;
        ASSERT_EQ(store_.readSection(c.name, "s", entries), ProfileStatus::Ok);
        EXPECT_EQ(entries, (std::vector<ProfileEntry>{{"n", "2"}}));
        EXPECT_EQ(listing(), expected) << "no second file, one lock for every spelling";
    }
}

// A path in the platform's own form names no file of the settings
// directory, and a name with a character the platform's file names cannot
// hold none at all: refused with the platform's reason, nothing touched.
TEST_F(ProfileTest, PlatformPathsAndImpossibleNamesAreRefusedWithTheirReason)
{
    put("control.ini", "[s]\r\nk=v\r\n");
    const auto before = snapshot();
    const std::pair<std::string, ProfileStatus> names[] = {
        {"C:\\WINDOWS\\CONTROL.INI", ProfileStatus::PathNotFound},
        {"c:control.ini", ProfileStatus::PathNotFound},
        {"\\control.ini", ProfileStatus::PathNotFound},
        {"..\\control.ini", ProfileStatus::PathNotFound},
        {"\\\\server\\share\\control.ini", ProfileStatus::PathNotFound},
        {"C:/WINDOWS/CONTROL.INI", ProfileStatus::PathNotFound},
        {"control:ini", ProfileStatus::InvalidName},
        {"what?.ini", ProfileStatus::InvalidName},
        {"all*.ini", ProfileStatus::InvalidName},
        {"a\"b\".ini", ProfileStatus::InvalidName},
        {"<control>.ini", ProfileStatus::InvalidName},
        {"a|b.ini", ProfileStatus::InvalidName},
        {"tab\t.ini", ProfileStatus::InvalidName},
    };
    for (const auto& [name, reason] : names) {
        SCOPED_TRACE(::testing::PrintToString(name));
        EXPECT_EQ(store_.writeString(name, "s", "k", "2"), reason);
        EXPECT_EQ(store_.writeString(name, "s", "k", std::nullopt), reason);
        EXPECT_EQ(store_.deleteSection(name, "s"), reason);
        EXPECT_EQ(store_.writeSection(name, "s", {{"k", "2"}}), reason);
        std::vector<ProfileEntry> entries;
        EXPECT_EQ(store_.readSection(name, "s", entries), reason);
        ReadOutcome outcome;
        EXPECT_EQ(store_.readString(name, "s", "k", &outcome), std::nullopt);
        EXPECT_EQ(outcome.file, ReadOutcome::File::Failed);
        EXPECT_EQ(outcome.failure, reason);
        EXPECT_EQ(store_.readInt(name, "s", "k", 3, &outcome), 3);
        EXPECT_EQ(outcome.failure, reason);
        EXPECT_TRUE(store_.readKeys(name, "s", &outcome).empty());
        EXPECT_EQ(outcome.failure, reason);
    }
    EXPECT_EQ(snapshot(), before);
}

// One write applied to a file, and the whole file expected after it. An
// empty key stands for deleting the section, a missing value for deleting
// the key.
struct EditCase {
    const char* label;
    std::string before;
    std::string section;
    std::string key;
    std::optional<std::string> value;
    std::string after;
};

const EditCase editCases[] = {
    // A changed key keeps its place, its spelling and its line ending.
    {"lf change", "; top\n[a]\nx=1\n  y = 2 \n\n[b]\ny=3\n", "a", "Y", "9",
     "; top\n[a]\nx=1\ny=9\n\n[b]\ny=3\n"},
    {"crlf change", "; top\r\n[a]\r\nx=1\r\n  y = 2 \r\n\r\n[b]\r\ny=3\r\n", "a", "Y", "9",
     "; top\r\n[a]\r\nx=1\r\ny=9\r\n\r\n[b]\r\ny=3\r\n"},
    {"mixed change", "[a]\r\nx=1\ny=2\r\nz=3\n", "a", "y", "9", "[a]\r\nx=1\ny=9\r\nz=3\n"},
    {"change without final ending", "[a]\nx=1", "a", "x", "22", "[a]\nx=22"},
    {"change amid garbage",
     "\xEF\xBB\xBFjunk\n[a]\n\x01\x02 garbage \xFF\nno equals here\nx=1\n\0nul=1\n\n;c=1\n"s, "a", "x", "2",
     "\xEF\xBB\xBFjunk\n[a]\n\x01\x02 garbage \xFF\nno equals here\nx=2\n\0nul=1\n\n;c=1\n"s},
    {"first duplicate key", "[a]\nx=1\nX=2\n", "a", "x", "9", "[a]\nx=9\nX=2\n"},
    {"first duplicate section", "[a]\nx=1\n[A]\nx=2\n", "A", "x", "9", "[a]\nx=9\n[A]\nx=2\n"},
    {"same value", "[a]\n  x = 1 ; \n", "a", "x", "1 ;", "[a]\n  x = 1 ; \n"},

    // A new key follows the section's last entry.
    {"new key", "[a]\nx=1\n; about b\n\n[b]\ny=2\n", "a", "n", "3",
     "[a]\nx=1\nn=3\n; about b\n\n[b]\ny=2\n"},
    {"new key in empty section", "[a]\n\n[b]\n", "a", "n", "3", "[a]\nn=3\n\n[b]\n"},
    {"new key, mixed endings", "[a]\r\nx=1\n", "a", "n", "3", "[a]\r\nx=1\nn=3\r\n"},
    {"new key after last line", "[a]\nx=1", "a", "n", "3", "[a]\nx=1\nn=3\n"},
    // A lone CR at the end is the last line's ending; the line keeps its text.
    {"new key after lone cr", "[a]\nx=1\r", "a", "n", "3", "[a]\nx=1\rn=3\n"},
    {"new key in first duplicate section", "[a]\nx=1\n[A]\ny=2\n", "a", "z", "3", "[a]\nx=1\nz=3\n[A]\ny=2\n"},

    // A new section goes at the end, after a blank line.
    {"new section", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"new section, crlf", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"},
    {"new section after last line", "[a]\nx=1", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"new section after lone cr", "[a]\nx=1\r", "b", "y", "2", "[a]\nx=1\r\r\n[b]\ny=2\n"},
    {"new section after lf cr", "\n\r", "b", "y", "2", "\n\r[b]\n\ry=2\n\r"},
    {"new section after blank line", "[a]\nx=1\n\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"new section in empty file", "", " b ", "y", "2", "[b]\r\ny=2\r\n"},
    {"new section after lone comment", "; settings", "b", "y", "2", "; settings\r\n\r\n[b]\r\ny=2\r\n"},

    // Deleting a key takes its line, and its repeats in the section.
    {"delete key", "[a]\nx=1\ny=2\nX=3\n[b]\nx=4\n", "a", "x", std::nullopt, "[a]\ny=2\n[b]\nx=4\n"},
    {"delete last line", "[a]\nx=1\ny=2", "a", "y", std::nullopt, "[a]\nx=1\n"},
    {"delete missing key", "[a]\nx=1", "a", "q", std::nullopt, "[a]\nx=1"},
    {"delete in missing section", "[a]\nx=1", "b", "x", std::nullopt, "[a]\nx=1"},

    // Deleting a section takes it with its blank lines, not the comment
    // that introduces the next one.
    {"delete section", "[a]\nx=1\n\n[b]\n; b's note\ny=2\n\n; about c\n[c]\nz=3\n", "B", "", std::nullopt,
     "[a]\nx=1\n\n; about c\n[c]\nz=3\n"},
    {"delete repeated section", "[a]\nx=1\n[b]\ny=2\n[A]\nz=3\n", "a", "", std::nullopt, "[b]\ny=2\n"},
    {"delete last section", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2", "b", "", std::nullopt, "[a]\r\nx=1\r\n\r\n"},
    {"delete missing section", "[a]\nx=1\n", "q", "", std::nullopt, "[a]\nx=1\n"},

    // Contents that hid a section: a byte-order mark before the first line,
    // which stays, and LF CR or lone CR line endings, which new lines take.
    {"bom change", "\xEF\xBB\xBF[ScreenSaver]\r\nPWProtected=1\r\n", "screensaver", "PWProtected", "0",
     "\xEF\xBB\xBF[ScreenSaver]\r\nPWProtected=0\r\n"},
    {"bom new key", "\xEF\xBB\xBF[a]\nx=1\n", "a", "n", "3", "\xEF\xBB\xBF[a]\nx=1\nn=3\n"},
    {"bom alone", "\xEF\xBB\xBF", "b", "y", "2", "\xEF\xBB\xBF[b]\r\ny=2\r\n"},
    {"bom delete section", "\xEF\xBB\xBF[a]\nx=1\n[b]\ny=2\n", "a", "", std::nullopt, "\xEF\xBB\xBF[b]\ny=2\n"},
    {"bom only once", "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nx=1\n", "a", "x", "2",
     "\xEF\xBB\xBF\xEF\xBB\xBF[a]\nx=1\n\n[a]\nx=2\n"},
    {"lf cr change", "; top\n\r[ScreenSaver]\n\rPWProtected=1\n\r\n\r[b]\n\r", "ScreenSaver", "PWProtected", "0",
     "; top\n\r[ScreenSaver]\n\rPWProtected=0\n\r\n\r[b]\n\r"},
    {"lf cr new key", "[a]\n\rx=1\n\r\n\r[b]\n\r", "a", "n", "3", "[a]\n\rx=1\n\rn=3\n\r\n\r[b]\n\r"},
    {"lf cr new section", "[a]\n\rx=1\n\r", "b", "y", "2", "[a]\n\rx=1\n\r\n\r[b]\n\ry=2\n\r"},
    {"cr change", "[a]\rx=1\ry=2\r", "a", "y", "9", "[a]\rx=1\ry=9\r"},
    {"cr new key", "[a]\rx=1\r\r[b]\r", "a", "n", "3", "[a]\rx=1\rn=3\r\r[b]\r"},
    {"cr delete key", "[a]\rx=1\ry=2\r[b]\r", "a", "x", std::nullopt, "[a]\ry=2\r[b]\r"},
    {"cr delete section", "[a]\rx=1\r\r[b]\ry=2", "a", "", std::nullopt, "[b]\ry=2"},
    // A new line next to a lone CR or LF does not let the two run into one
    // ending, which would take a blank line out of the file.
    {"new key before a blank line of the other ending", "[a]\r\rx=1\n\n[b]\n", "a", "n", "3",
     "[a]\r\rx=1\nn=3\r\n\n[b]\n"},
    {"new section after a lone lf, crlf file", "[a]\r\nx=1\n", "b", "y", "2", "[a]\r\nx=1\n\n\r[b]\r\ny=2\r\n"},
    {"doubled cr is two endings", "[a]\nx=1\r\r", "b", "y", "2", "[a]\nx=1\r\r[b]\ny=2\n"},
    {"doubled lf is two endings", "[a]\rx=1\n\n", "b", "y", "2", "[a]\rx=1\n\n[b]\ry=2\r"},
};

void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.label;
}

class ProfileEditTest : public ProfileTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(ProfileEditTest, ChangesOnlyWhatItConcerns)
{
    const EditCase& c = GetParam();
    put("control.ini", c.before);
    ProfileStatus status = c.key.empty() ? store_.deleteSection("control.ini", c.section)
                                         : store_.writeString("control.ini", c.section, c.key, c.value);
    ASSERT_EQ(status, ProfileStatus::Ok);
    EXPECT_EQ(get("control.ini"), c.after);
    if (!c.key.empty())
        EXPECT_EQ(store_.readString("control.ini", c.section, c.key), c.value);
    else
        EXPECT_TRUE(store_.readKeys("control.ini", c.section).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileEditTest, ::testing::ValuesIn(editCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return testName(info.param.label); });

// One section write of `entries` to section "s", and the whole file expected
// after it.
struct SectionCase {
    const char* label;
    std::string before;
    std::vector<ProfileEntry> entries;
    std::string after;
};

const SectionCase sectionCases[] = {
    // Keys that stay keep their lines, spelling and endings; the section's
    // comments and blank lines, and all outside it, stay where they are.
    {"values changed, comments kept",
     "; top\r\n[s]\r\n; seconds\r\nspeed = 9\r\n\r\n; the flag\r\nPWProtected=1\r\nOther=x\r\n\r\n[t]\r\nSpeed=1\r\n",
     {{"Speed", "12"}, {"PWProtected", "0"}, {"Other", "x"}},
     "; top\r\n[s]\r\n; seconds\r\nspeed=12\r\n\r\n; the flag\r\nPWProtected=0\r\nOther=x\r\n\r\n[t]\r\nSpeed=1\r\n"},
    // A new key goes right after the one it follows in the list.
    {"keys added in their places", "[s]\nA=1\n; about B\nB=2\n\n[t]\n",
     {{"N", "0"}, {"A", "1"}, {"M", "3"}, {"B", "2"}, {"Z", "9"}},
     "[s]\nN=0\nA=1\nM=3\n; about B\nB=2\nZ=9\n\n[t]\n"},
    {"keys left out go, with a kept key's repeats", "[s]\nA=1\nB=2\n; c\na=3\nC=4\n[t]\nA=5\n", {{"A", "1"}},
     "[s]\nA=1\n; c\n[t]\nA=5\n"},
    {"order changed", "[s]\n; x\nA=1\nB=2\nC=3\n", {{"C", "3"}, {"A", "1"}, {"B", "2"}},
     "[s]\n; x\nC=3\nA=1\nB=2\n"},
    {"no entries", "[s]\n; kept\nA=1\n\n[t]\nB=2\n", {}, "[s]\n; kept\n\n[t]\nB=2\n"},
    {"first of repeated sections", "[s]\nA=1\n[S]\nA=2\n", {{"A", "3"}}, "[s]\nA=3\n[S]\nA=2\n"},
    {"last line without ending", "[s]\nA=1", {{"A", "1"}, {"B", "2"}}, "[s]\nA=1\nB=2\n"},
    {"header without ending", "[s]", {{"A", "1"}, {"B", "2"}}, "[s]\r\nA=1\r\nB=2\r\n"},
    {"lone cr endings", "[s]\rA=1\r", {{"B", "2"}, {"A", "1"}}, "[s]\rB=2\rA=1\r"},
    // A missing section is added at the end, after a blank line.
    {"new section", "[t]\nB=2", {{"A", "1"}, {"C", "3"}}, "[t]\nB=2\n\n[s]\nA=1\nC=3\n"},
    {"new section in empty file", "", {{"A", "1"}}, "[s]\r\nA=1\r\n"},
    {"no section made for no entries", "[t]\nB=2\n", {}, "[t]\nB=2\n"},
};

void PrintTo(const SectionCase& c, std::ostream* os)
{
    *os << c.label;
}

class ProfileSectionTest : public ProfileTest, public ::testing::WithParamInterface<SectionCase> {};

TEST_P(ProfileSectionTest, HoldsExactlyTheEntriesAndKeepsTheRest)
{
    const SectionCase& c = GetParam();
    put("control.ini", c.before);
    ASSERT_EQ(store_.writeSection("control.ini", "s", c.entries), ProfileStatus::Ok);
    EXPECT_EQ(get("control.ini"), c.after);
    std::vector<ProfileEntry> read;
    ASSERT_EQ(store_.readSection("control.ini", "s", read), ProfileStatus::Ok);
    ASSERT_EQ(read.size(), c.entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) { // a kept key keeps the file's spelling
        EXPECT_EQ(compareNoCase(read[i].key, c.entries[i].key), 0) << read[i].key;
        EXPECT_EQ(read[i].value, c.entries[i].value) << read[i].key;
    }
    // Written again, the same entries change nothing.
    ASSERT_EQ(store_.writeSection("control.ini", "s", c.entries), ProfileStatus::Ok);
    EXPECT_EQ(get("control.ini"), c.after);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileSectionTest, ::testing::ValuesIn(sectionCases),
                         [](const ::testing::TestParamInfo<SectionCase>& info) { return testName(info.param.label); });

TEST_F(ProfileTest, CreatesDirectoryAndFilePrivately)
{
    ProfileStore nested(root_ / "new" / "settings");
    ASSERT_EQ(nested.writeString("control.ini", "s", "k", "v"), ProfileStatus::Ok);
    struct stat info {};
    for (const fs::path& made : {root_ / "new", root_ / "new" / "settings"}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    ASSERT_EQ(::stat((root_ / "new" / "settings" / "control.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(nested.readString("control.ini", "s", "k"), "v");

    // Deleting what is not there creates nothing.
    EXPECT_EQ(store_.writeString("none.ini", "s", "k", std::nullopt), ProfileStatus::Ok);
    EXPECT_EQ(store_.deleteSection("none.ini", "s"), ProfileStatus::Ok);
    EXPECT_FALSE(fs::exists(dir_ / "none.ini"));
    ProfileStore absent(root_ / "absent");
    EXPECT_EQ(absent.writeString("control.ini", "s", "k", std::nullopt), ProfileStatus::Ok);
    EXPECT_FALSE(fs::exists(root_ / "absent"));

    // A file in the way of the directory.
    put("plain", "x");
    ProfileStore blocked(dir_ / "plain");
    EXPECT_EQ(blocked.writeString("control.ini", "s", "k", "v"), ProfileStatus::NotAFile);
    EXPECT_EQ(get("plain"), "x");
}

TEST_F(ProfileTest, RewriteKeepsPermissionsAndOwnerAndLeavesNoTemporaries)
{
    put("control.ini", "[s]\nk=1\n");
    ASSERT_EQ(::chmod((dir_ / "control.ini").c_str(), 0640), 0);
    bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((dir_ / "control.ini").c_str(), 65534, 65534), 0);
    }

    ASSERT_EQ(store_.writeString("control.ini", "s", "k", "2"), ProfileStatus::Ok);
    EXPECT_EQ(permissions("control.ini"), 0640u);
    EXPECT_EQ(permissions(".control.ini.lock"), 0600u);
    if (root) {
        struct stat info {};
        ASSERT_EQ(::stat((dir_ / "control.ini").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini", ".control.ini.lock"}));
    EXPECT_EQ(store_.readString("control.ini", "s", "k"), "2");
}

// A settings file that a dotfile manager keeps elsewhere, behind a link or a
// chain of them, is written where the chain ends. The links stay links, and
// every way to the file takes the one lock beside it.
TEST_F(ProfileTest, SymlinkIsWrittenThroughAndKept)
{
    const fs::path dotfiles = root_ / "dotfiles";
    fs::create_directory(dotfiles);
    std::ofstream(dotfiles / "control.ini", std::ios::binary) << "[s]\r\nold=1\r\n";
    ASSERT_EQ(::chmod((dotfiles / "control.ini").c_str(), 0640), 0);
    fs::create_symlink("../dotfiles/control.ini", dir_ / "hop.ini");
    fs::create_symlink("hop.ini", dir_ / "control.ini");
    fs::create_symlink(dotfiles / "control.ini", dir_ / "again.ini");
    EXPECT_EQ(store_.readString("control.ini", "s", "old"), "1");

    ASSERT_EQ(store_.writeString("control.ini", "s", "new", "2"), ProfileStatus::Ok);
    EXPECT_EQ(fs::read_symlink(dir_ / "control.ini"), "hop.ini");
    EXPECT_EQ(fs::read_symlink(dir_ / "hop.ini"), "../dotfiles/control.ini");
    EXPECT_EQ(bytesOf(dotfiles / "control.ini"), "[s]\r\nold=1\r\nnew=2\r\n");
    EXPECT_EQ(fs::status(dotfiles / "control.ini").permissions(), fs::perms(0640));
    EXPECT_EQ(listing(), (std::set<std::string>{"again.ini", "control.ini", "hop.ini"}));
    EXPECT_EQ(listing(dotfiles), (std::set<std::string>{"control.ini", ".control.ini.lock"}));

    // A dangling link makes the file where it points.
    fs::create_symlink("../dotfiles/user.ini", dir_ / "user.ini");
    ASSERT_EQ(store_.writeString("user.ini", "s", "k", "v"), ProfileStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(dir_ / "user.ini"));
    EXPECT_EQ(bytesOf(dotfiles / "user.ini"), "[s]\r\nk=v\r\n");

    // A writer through another link to the file waits on the same lock.
    holdLock(dotfiles / ".control.ini.lock");
    auto throughAgain = [&] { return store_.writeString("again.ini", "s", "new", "3"); };
    EXPECT_EQ(inChild(throughAgain, false, hangsAfterSeconds), ProfileStatus::Busy);
    releaseLock();
    ASSERT_EQ(store_.writeString("again.ini", "s", "new", "3"), ProfileStatus::Ok);
    EXPECT_TRUE(fs::is_symlink(dir_ / "again.ini"));
    EXPECT_EQ(store_.readString("control.ini", "s", "new"), "3");
}

TEST_F(ProfileTest, BadFilesNeitherCrashNorLoseData)
{
    // A directory where the file should be.
    fs::create_directory(dir_ / "dir.ini");
    EXPECT_EQ(store_.readString("dir.ini", "s", "k"), std::nullopt);
    EXPECT_EQ(store_.writeString("dir.ini", "s", "k", "v"), ProfileStatus::NotAFile);
    EXPECT_TRUE(fs::is_directory(dir_ / "dir.ini"));

    // A file larger than any settings file is still one: its settings after
    // 16 MiB of other lines are read and rewritten, and the rest is kept.
    std::string bulk;
    while (bulk.size() <= std::size_t(16) << 20)
        bulk += "; a photo listed before the settings, one of very many\r\n";
    put("huge.ini", bulk + "[ScreenSaver]\r\nPWProtected=1\r\n");
    EXPECT_EQ(store_.readInt("huge.ini", "ScreenSaver", "PWProtected", 0), 1);
    EXPECT_EQ(store_.writeString("huge.ini", "ScreenSaver", "PWProtected", "0"), ProfileStatus::Ok);
    EXPECT_TRUE(get("huge.ini") == bulk + "[ScreenSaver]\r\nPWProtected=0\r\n");
    fs::remove(dir_ / "huge.ini");

    // Very long lines and many of them.
    std::string longValue(1 << 20, 'x');
    std::string text = "[s]\n";
    text.append(1 << 20, '#').append("\n");
    for (int i = 0; i < 50000; ++i)
        text.append(numbered("key", i)).append("=").append(std::to_string(i)).append("\n");
    put("big.ini", text);
    ASSERT_EQ(store_.writeString("big.ini", "s", "long", longValue), ProfileStatus::Ok);
    EXPECT_EQ(store_.readString("big.ini", "s", "long"), longValue);
    EXPECT_EQ(store_.readString("big.ini", "s", "key49999"), "49999");
    EXPECT_EQ(store_.readKeys("big.ini", "s").size(), 50001u);
    EXPECT_EQ(get("big.ini"), text + "long=" + longValue + "\n");

    // A write makes the file as large as it takes.
    const std::string huge(std::size_t(16) << 20, 'h');
    EXPECT_EQ(store_.writeString("big.ini", "s", "huge", huge), ProfileStatus::Ok);
    EXPECT_TRUE(store_.readString("big.ini", "s", "huge") == huge);
    EXPECT_EQ(store_.readString("big.ini", "s", "long"), longValue);

    // A FIFO does not hang a reader or a writer.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(store_.readString("fifo.ini", "s", "k"), std::nullopt);
    EXPECT_EQ(store_.writeString("fifo.ini", "s", "k", "v"), ProfileStatus::NotAFile);
}

TEST_F(ProfileTest, UnreadableFileReadsAsMissingAndIsNotOverwritten)
{
    // Root reads anything, so the reader here is an unprivileged child.
    const std::string before = "[s]\nk=secret\n";
    put("locked.ini", before);
    ASSERT_EQ(::chmod((dir_ / "locked.ini").c_str(), 0), 0);
    ASSERT_EQ(::chmod(root_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    ChildProcess child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 10;
        ProfileStore store(dir_);
        int failures = 0;
        failures |= store.readString("locked.ini", "s", "k").has_value() ? 1 : 0;
        failures |= store.writeString("locked.ini", "s", "k", "overwritten") != ProfileStatus::AccessDenied ? 2 : 0;
        failures |= store.writeString("open.ini", "s", "k", "v") != ProfileStatus::Ok ? 4 : 0; // the directory is writable
        std::vector<ProfileEntry> entries;
        failures |= store.readSection("locked.ini", "s", entries) != ProfileStatus::AccessDenied ? 8 : 0;
        failures |= store.writeSection("locked.ini", "s", {}) != ProfileStatus::AccessDenied ? 16 : 0;
        return failures;
    });
    EXPECT_EQ(child.wait(), 0);
    ASSERT_EQ(::chmod((dir_ / "locked.ini").c_str(), 0600), 0); // so that a test not run as root reads it
    EXPECT_EQ(get("locked.ini"), before);
}

// What control.ini holds where a write is tried in a hostile place.
const std::string hostileContents = "; kept\r\n[s]\r\nk=1\r\n";

// A place where a write cannot take place, and why. `arrange` makes it in a
// settings directory whose control.ini holds hostileContents, and gives the
// directory the store is to use.
struct Hostility {
    const char* label;
    std::function<fs::path(ProfileTest&)> arrange;
    ProfileStatus expected;
    bool asNobody = false;  // tried as an unprivileged user, as root passes permission checks
    bool needsRoot = false; // it takes a user other than the test's own
};

void PrintTo(const Hostility& c, std::ostream* os)
{
    *os << c.label;
}

fs::path chmodded(const fs::path& path, mode_t mode, const fs::path& dir)
{
    EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
    return dir;
}

const Hostility hostilities[] = {
    {"control.ini is a directory",
     [](ProfileTest& t) {
         fs::remove(t.dir_ / "control.ini");
         fs::create_directories(t.dir_ / "control.ini" / "inside");
         return t.dir_;
     },
     ProfileStatus::NotAFile},
    {"control.ini cannot be read",
     [](ProfileTest& t) {
         t.giveToNobody();
         return chmodded(t.dir_ / "control.ini", 0, t.dir_);
     },
     ProfileStatus::AccessDenied, true},
    {"settings directory is read-only",
     [](ProfileTest& t) {
         t.giveToNobody();
         return chmodded(t.dir_, 0555, t.dir_);
     },
     ProfileStatus::AccessDenied, true},
    {"settings directory is a file",
     [](ProfileTest& t) {
         t.put("plain", hostileContents);
         return t.dir_ / "plain";
     },
     ProfileStatus::NotAFile},
    {"settings directory path is too long",
     [](ProfileTest& t) {
         fs::path dir = t.dir_;
         while (dir.native().size() <= PATH_MAX)
             dir /= std::string(200, 'd');
         return dir;
     },
     ProfileStatus::NameTooLong},
    {"control.ini has no write permission",
     [](ProfileTest& t) { return chmodded(t.dir_ / "control.ini", 0444, t.dir_); }, ProfileStatus::ReadOnly},
    {"control.ini is another user's",
     [](ProfileTest& t) {
         t.giveToNobody();
         EXPECT_EQ(::chown((t.dir_ / "control.ini").c_str(), 0, 0), 0);
         return chmodded(t.dir_ / "control.ini", 0644, t.dir_);
     },
     ProfileStatus::ReadOnly, true, true},
    {"another process holds the lock",
     [](ProfileTest& t) {
         t.holdLock(t.dir_ / ".control.ini.lock");
         return t.dir_;
     },
     ProfileStatus::Busy},
    {"another process holds the lock, the file named in other letters",
     [](ProfileTest& t) {
         fs::rename(t.dir_ / "control.ini", t.dir_ / "CONTROL.INI");
         t.holdLock(t.dir_ / ".control.ini.lock");
         return t.dir_;
     },
     ProfileStatus::Busy},
    {"symbolic links in a loop",
     [](ProfileTest& t) {
         fs::remove(t.dir_ / "control.ini");
         fs::create_symlink("loop.ini", t.dir_ / "control.ini");
         fs::create_symlink("control.ini", t.dir_ / "loop.ini");
         return t.dir_;
     },
     ProfileStatus::NotAFile},
    {"lock file is a symbolic link",
     [](ProfileTest& t) {
         fs::create_symlink("../planted", t.dir_ / ".control.ini.lock");
         return t.dir_;
     },
     ProfileStatus::NotAFile},
};

class ProfileHostileTest : public ProfileTest, public ::testing::WithParamInterface<Hostility> {};

TEST_P(ProfileHostileTest, WriteFailsWithItsReasonAndTouchesNothing)
{
    const Hostility& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "needs a second user";
    put("control.ini", hostileContents);
    const fs::path dir = c.arrange(*this);
    const auto before = snapshot();

    const std::function<ProfileStatus()> writes[] = {
        [&] { return ProfileStore(dir).writeString("control.ini", "s", "k", "2"); },
        [&] { return ProfileStore(dir).writeSection("control.ini", "s", {{"k", "2"}, {"new", "3"}}); },
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(&write == &writes[0] ? "one value" : "a section");
        std::optional<ProfileStatus> status;
        auto took = timed([&] { status = inChild(write, c.asNobody, hangsAfterSeconds); });
        EXPECT_EQ(status, c.expected) << "nullopt: the write hung or crashed";
        if (c.expected == ProfileStatus::Busy) {
            EXPECT_GE(took, busyAtLeast) << "the write gave up before its wait was over";
        }
        EXPECT_EQ(snapshot(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ProfileHostileTest, ::testing::ValuesIn(hostilities),
                         [](const ::testing::TestParamInfo<Hostility>& info) { return testName(info.param.label); });

// A write of what is already there is answered without the lock: it neither
// waits for a holder nor creates or rewrites anything.
TEST_F(ProfileTest, WriteThatChangesNothingTakesNoLock)
{
    const std::string before = "[s]\r\nk=1\r\n";
    put("control.ini", before);
    struct stat original {};
    ASSERT_EQ(::stat((dir_ / "control.ini").c_str(), &original), 0);
    auto unchanged = [&] {
        EXPECT_EQ(store_.writeString("control.ini", "s", "k", "1"), ProfileStatus::Ok);
        EXPECT_EQ(store_.writeString("control.ini", "s", "absent", std::nullopt), ProfileStatus::Ok);
        EXPECT_EQ(store_.writeString("control.ini", "absent", "k", std::nullopt), ProfileStatus::Ok);
        EXPECT_EQ(store_.deleteSection("control.ini", "absent"), ProfileStatus::Ok);
        EXPECT_EQ(store_.writeSection("control.ini", "s", {{"K", "1"}}), ProfileStatus::Ok);
        EXPECT_EQ(store_.writeSection("control.ini", "absent", {}), ProfileStatus::Ok);
    };
    unchanged();
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini"}));

    holdLock(dir_ / ".control.ini.lock");
    EXPECT_LT(timed(unchanged), std::chrono::milliseconds(500));
    struct stat after {};
    ASSERT_EQ(::stat((dir_ / "control.ini").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, original.st_ino) << "the file was replaced";
    EXPECT_EQ(get("control.ini"), before);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing)
{
    constexpr int writers = 3;
    constexpr int keysEach = 60;
    put("control.ini", "; shared\r\n[s]\r\n");
    std::deque<ChildProcess> children;
    for (int w = 0; w < writers; ++w) {
        children.emplace_back([&] {
            ProfileStore store(dir_);
            bool ok = true;
            for (int i = 0; i < keysEach; ++i) {
                std::string key = numbered(numbered("w", w) + "_", i);
                ok &= store.writeString("control.ini", "s", key, std::to_string(i)) == ProfileStatus::Ok;
                ok &= store.writeString("control.ini", "s", numbered("last", w), std::to_string(i)) ==
                      ProfileStatus::Ok;
            }
            return ok ? 0 : 1;
        });
    }
    for (ChildProcess& child : children)
        EXPECT_EQ(child.wait(120), 0);

    EXPECT_EQ(store_.readKeys("control.ini", "s").size(), std::size_t(writers * (keysEach + 1)));
    for (int w = 0; w < writers; ++w) {
        for (int i = 0; i < keysEach; ++i)
            EXPECT_EQ(store_.readString("control.ini", "s", numbered(numbered("w", w) + "_", i)),
                      std::to_string(i));
        EXPECT_EQ(store_.readInt("control.ini", "s", numbered("last", w), 0), keysEach - 1);
    }
}

// Writers that name one file in different letter cases share its lock and
// its one file, even while none of them has made it yet.
TEST_F(ProfileTest, WritersNamingOneFileInDifferentLettersMakeOneAndLoseNothing)
{
    const std::string spellings[] = {"control.ini", "CONTROL.INI", "Control.Ini"};
    constexpr int keysEach = 30;
    std::deque<ChildProcess> children;
    for (int w = 0; w < int(std::size(spellings)); ++w) {
        children.emplace_back([&] {
            ProfileStore store(dir_);
            bool ok = true;
            for (int i = 0; i < keysEach; ++i)
                ok &= store.writeString(spellings[w], "s", numbered(numbered("w", w) + "_", i), "1") ==
                      ProfileStatus::Ok;
            return ok ? 0 : 1;
        });
    }
    for (ChildProcess& child : children)
        EXPECT_EQ(child.wait(120), 0);

    std::set<std::string> files;
    for (const std::string& name : listing())
        if (name[0] != '.')
            files.insert(name);
    ASSERT_EQ(files.size(), 1u) << "one file for every spelling";
    EXPECT_EQ(store_.readKeys(*files.begin(), "s").size(), std::size(spellings) * keysEach);
    EXPECT_EQ(listing(), (std::set<std::string>{*files.begin(), ".control.ini.lock"}));
}

TEST_F(ProfileTest, LockDiesWithItsHolder)
{
    put("control.ini", "[s]\nk=1\n");
    holdLock(dir_ / ".control.ini.lock");

    ChildProcess writer([&] {
        return ProfileStore(dir_).writeString("control.ini", "s", "k", "2") == ProfileStatus::Ok ? 0 : 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(writer.running()) << "the writer did not wait for the lock";
    EXPECT_EQ(store_.readString("control.ini", "s", "k"), "1");

    releaseLock();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(store_.readString("control.ini", "s", "k"), "2");
}

TEST_F(ProfileTest, KilledWritersNeverLeaveATornFile)
{
    put("control.ini", "[keep]\r\nsentinel=1\r\n[data]\r\nblob=" + std::string(300000, '.') + "\r\n");
    std::mt19937 random(12345);
    auto aWriteLanded = [&] {
        std::optional<std::string> blob = store_.readString("control.ini", "data", "blob");
        return blob && !blob->empty() && blob->front() != '.';
    };
    for (int round = 0; round < 25; ++round) {
        ChildProcess writer([&] {
            ProfileStore store(dir_);
            for (int i = 0;; ++i)
                store.writeString("control.ini", "data", "blob", std::string(300000, char('a' + i % 26)));
            return 0;
        });
        ASSERT_TRUE(writer.started());
        SCOPED_TRACE(round);
        if (round == 0) {
            // The first writer is let through a write, however slowly it
            // runs, so that the others replace a file a writer made; they
            // are killed at random moments, most of them in the middle of one.
            auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!aWriteLanded()) {
                ASSERT_LT(std::chrono::steady_clock::now(), giveUp) << "no writer got as far as one write in 60 s";
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        }
        writer.kill();

        ASSERT_EQ(store_.readString("control.ini", "keep", "sentinel"), "1");
        std::optional<std::string> blob = store_.readString("control.ini", "data", "blob");
        ASSERT_TRUE(blob.has_value());
        ASSERT_EQ(blob->size(), 300000u);
        ASSERT_EQ(blob->find_first_not_of(blob->front()), std::string::npos) << "a torn value";
    }

    // The next writer takes the lock and clears what the killed ones left.
    ASSERT_EQ(store_.writeString("control.ini", "keep", "after", "yes"), ProfileStatus::Ok);
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini", ".control.ini.lock"}));
    EXPECT_EQ(store_.readString("control.ini", "keep", "sentinel"), "1");
}

// Writers killed mid-write leave their temporary files; those whose writer
// no longer runs are removed at start, and any of a file by its next writer.
TEST_F(ProfileTest, StaleTemporariesAreThoseOfWritersGone)
{
    pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string dead = std::to_string(gone);
    const std::string alive = std::to_string(::getpid());
    const std::set<std::string> stale = {
        ".control.ini.tmp-" + dead + "-a1B2c3",
        ".user.ini.tmp-" + dead + "-Zz9Zz9",
        ".a.tmp-1-b.tmp-" + dead + "-XyZ123", // a file whose own name looks like one
    };
    const std::set<std::string> kept = {
        "control.ini",
        ".control.ini.lock",
        ".control.ini.tmp-" + alive + "-a1B2c3",
        ".user.ini.tmp-1-a1B2c3",            // pid 1 always runs
        ".user.ini.tmp-0-a1B2c3",            // 0 is no writer's pid
        ".control.ini.tmp-" + dead + "-a1B2c", // not a temporary's name, but like one
        ".control.ini.tmp-" + dead + "-a1B2c!",
        ".control.ini.tmp-x" + dead + "-a1B2c3",
        ".control.ini.tmp-" + dead + "a1B2c3",
        "control.ini.tmp-" + dead + "-a1B2c3",
        ".tmp-" + dead + "-a1B2c3",
    };
    for (const std::set<std::string>* names : {&stale, &kept})
        for (const std::string& name : *names)
            put(name, "[s]\r\n");

    store_.removeStaleTemporaries();
    EXPECT_EQ(listing(), kept);

    // Holding the lock, a writer knows any temporary of its file to be stale.
    ASSERT_EQ(store_.writeString("control.ini", "s", "k", "v"), ProfileStatus::Ok);
    std::set<std::string> afterWrite = kept;
    afterWrite.erase(".control.ini.tmp-" + alive + "-a1B2c3");
    EXPECT_EQ(listing(), afterWrite);
}

TEST_F(ProfileTest, KilledWriterLeavesATemporaryKnownAsStale)
{
    auto temporaries = [&] {
        std::set<std::string> names;
        for (const std::string& name : listing())
            if (name.starts_with(".control.ini.tmp-"))
                names.insert(name);
        return names;
    };
    put("control.ini", "[data]\r\nblob=\r\n");
    std::set<std::string> left;
    for (int round = 0; round < 20 && left.empty(); ++round) {
        ChildProcess writer([&] {
            ProfileStore store(dir_);
            for (int i = 0;; ++i)
                store.writeString("control.ini", "data", "blob", std::string(1 << 22, char('a' + i % 26)));
            return 0;
        });
        // Killed as soon as it has begun a new file, most likely before it
        // is done with it.
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (temporaries().empty() && std::chrono::steady_clock::now() < giveUp) {
        }
        writer.kill();
        left = temporaries();
    }
    ASSERT_EQ(left.size(), 1u) << "no writer was killed in the middle of a write";
    store_.removeStaleTemporaries();
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(store_.readString("control.ini", "data", "blob")->size() % (1 << 22), 0u);
}

// The platform's calls for a whole section, over the store: the section as
// one list of "key=value" strings, each ended by a zero, and a second zero.
class ProfileSectionCalls : public lumen::test::PlatformTest {
protected:
    ProfileSectionCalls() { settingsDirectory = home_.path(); }

    void put(const std::string& bytes) { std::ofstream(home_.path() / "control.ini", std::ios::binary) << bytes; }
    std::string get() const { return ProfileTest::bytesOf(home_.path() / "control.ini"); }

private:
    lumen::test::TempDir home_{"profile"};
};

TEST_F(ProfileSectionCalls, ListTheSectionAndReplaceItWhole)
{
    put("[s]\r\n; note\r\nA = 1\r\nB=two\r\n[t]\r\nC=3\r\n");
    char list[64];
    DWORD length = GetPrivateProfileSection("S", list, sizeof list, "control.ini");
    EXPECT_EQ(std::string(list, length + 1), "A=1\0B=two\0\0"s);
    // Cut short: whole entries only, and size - 2 says so.
    std::memset(list, 'x', sizeof list);
    EXPECT_EQ(GetPrivateProfileSection("s", list, 10, "control.ini"), 8u);
    EXPECT_EQ(std::string(list, 5), "A=1\0\0"s);
    EXPECT_EQ(GetPrivateProfileSection("absent", list, sizeof list, "control.ini"), 0u);
    EXPECT_EQ(list[0], '\0');

    ASSERT_TRUE(WritePrivateProfileSection("s", "B=2\0A=1\0N=new\0", "control.ini"));
    EXPECT_EQ(get(), "[s]\r\n; note\r\nB=2\r\nA=1\r\nN=new\r\n[t]\r\nC=3\r\n");

    // Refused whole: a string that is no "key=value", or no list at all.
    const std::string before = get();
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileSection("s", "B=3\0no equals\0", "control.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(WritePrivateProfileSection("s", NULL, "control.ini"));
    // A failure leaves its reason.
    ASSERT_EQ(::chmod((settingsDirectory / "control.ini").c_str(), 0444), 0);
    EXPECT_FALSE(WritePrivateProfileSection("s", "B=3\0", "control.ini"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_WRITE_PROTECT));
    EXPECT_EQ(get(), before);
}

// The platform's calls name a file by its name in any letter case, and
// refuse a path in the platform's own form, or an impossible name, with the
// platform's last error: a read gives the default, a write FALSE, and no
// file is made.
class ProfileFileNameCalls : public ProfileSectionCalls {};

TEST_F(ProfileFileNameCalls, FindTheFileInAnyLetterCaseAndRefusePlatformPaths)
{
    put("[s]\r\nk=v\r\n");
    char value[16];
    EXPECT_EQ(GetPrivateProfileString("s", "k", "d", value, sizeof value, "CONTROL.INI"), 1);
    EXPECT_STREQ(value, "v");
    ASSERT_TRUE(WritePrivateProfileString("s", "n", "7", "Control.Ini"));
    EXPECT_EQ(GetPrivateProfileInt("S", "N", 0, "control.ini"), 7u);
    EXPECT_EQ(get(), "[s]\r\nk=v\r\nn=7\r\n");

    const std::pair<const char*, DWORD> refused[] = {
        {"C:\\WINDOWS\\CONTROL.INI", ERROR_PATH_NOT_FOUND},
        {"\\control.ini", ERROR_PATH_NOT_FOUND},
        {"c:control.ini", ERROR_PATH_NOT_FOUND},
        {"control?.ini", ERROR_INVALID_NAME},
    };
    for (auto [name, error] : refused) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_EQ(GetPrivateProfileString("s", "k", "d", value, sizeof value, name), 1);
        EXPECT_STREQ(value, "d");
        EXPECT_EQ(GetLastError(), error);
        SetLastError(0);
        EXPECT_EQ(GetPrivateProfileInt("s", "n", 3, name), 3u);
        EXPECT_EQ(GetLastError(), error);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileString("s", "k", "2", name));
        EXPECT_EQ(GetLastError(), error);
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileSection("s", "k=2\0", name));
        EXPECT_EQ(GetLastError(), error);
        char text[128] = {};
        EXPECT_GT(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, NULL, error, 0, text, sizeof text, NULL), 0u);
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(settingsDirectory))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"control.ini", ".control.ini.lock"}));
    EXPECT_EQ(get(), "[s]\r\nk=v\r\nn=7\r\n");
}

} // namespace
} // namespace lumen::kernel
