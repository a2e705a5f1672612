#include "kernel/profile.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumen::kernel {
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

class ProfileTest : public ::testing::Test {
protected:
    ~ProfileTest() override { fs::remove_all(root_); }

    void put(const std::string& name, const std::string& bytes)
    {
        std::ofstream(dir_ / name, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string get(const std::string& name)
    {
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::set<std::string> listing()
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }
    mode_t permissions(const std::string& name)
    {
        struct stat info {};
        EXPECT_EQ(::stat((dir_ / name).c_str(), &info), 0);
        return info.st_mode & 07777;
    }

    const fs::path root_ = makeTemporaryDirectory();
    const fs::path dir_ = root_ / "settings";
    ProfileStore store_{dir_};
};

// "prefix<n>"
std::string numbered(std::string_view prefix, int n)
{
    return std::string(prefix).append(std::to_string(n));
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

TEST_F(ProfileTest, MissingFileSectionOrKeyReadsAsAbsent)
{
    ProfileStore nowhere(root_ / "no" / "such" / "dir");
    EXPECT_EQ(nowhere.readString("control.ini", "s", "k"), std::nullopt);
    EXPECT_EQ(nowhere.readInt("control.ini", "s", "k", 7), 7);
    EXPECT_TRUE(nowhere.readKeys("control.ini", "s").empty());

    put("control.ini", "[present]\nk=v\n");
    EXPECT_EQ(store_.readString("other.ini", "present", "k"), std::nullopt);
    EXPECT_EQ(store_.readString("control.ini", "absent", "k"), std::nullopt);
    EXPECT_EQ(store_.readString("control.ini", "present", "other"), std::nullopt);
    EXPECT_EQ(store_.readInt("control.ini", "present", "other", 42), 42);
    EXPECT_TRUE(store_.readKeys("control.ini", "absent").empty());
    EXPECT_EQ(store_.readString("control.ini", "present", "k"), "v");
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
        {"Screen Saver.Photos", "quoted", "\"  padded  \""}, // quotes are part of the value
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
}

TEST_F(ProfileTest, ReadIntTakesLeadingDigitsModulo65536)
{
    struct Case {
        const char* value;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {"25", 25},        {"25abc", 25},   {"abc", 0},        {"-1", 65535},
        {"-", 0},          {"-0", 0},       {"007", 7},        {"+5", 0},
        {"65535", 65535},  {"65536", 0},    {"70000", 4464},   {"-65535", 1},
        {"\"42\"", 0},     {"  12  ", 12},  {"1 2", 1},
        {"4294967301", 5},                  // 2^32 + 5
        {"18446744073709551623", 7},        // 2^64 + 7
        {"-18446744073709551623", 65529},
    };
    std::string text = "[n]\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text.append(numbered("k", int(i))).append("=").append(cases[i].value).append("\n");
    text += "empty=\nblank=   \nquotes=\"\"\n";
    put("n.ini", text);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        EXPECT_EQ(store_.readInt("n.ini", "n", numbered("k", int(i)), 999), cases[i].expected);
    }
    for (const char* key : {"empty", "blank", "missing"})
        EXPECT_EQ(store_.readInt("n.ini", "n", key, 999), 999) << key;
    EXPECT_EQ(store_.readInt("n.ini", "n", "quotes", 999), 0);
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
        ASSERT_TRUE(store_.writeString("v.ini", "s", "k", c.value));
        EXPECT_EQ(get("v.ini"), "[s]\r\nk=" + c.value + "\r\n");
        EXPECT_EQ(store_.readString("v.ini", "s", "k"), c.read);
        // And again when it replaces an existing value.
        ASSERT_TRUE(store_.writeString("v.ini", "s", "k", "x"));
        ASSERT_TRUE(store_.writeString("v.ini", "s", "k", c.value));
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
        EXPECT_FALSE(store_.writeString(n.file, n.section, n.key, "v"));
        EXPECT_FALSE(store_.writeString(n.file, n.section, n.key, std::nullopt));
        EXPECT_EQ(store_.readString(n.file, n.section, n.key), std::nullopt);
        EXPECT_EQ(store_.readInt(n.file, n.section, n.key, 3), 3);
    }
    for (std::string value : {"two\r\nlines"s, "lf\n"s, "cr\r"s, "nul\0"s}) {
        SCOPED_TRACE(::testing::PrintToString(value));
        EXPECT_FALSE(store_.writeString("control.ini", "s", "k", value));
        EXPECT_FALSE(store_.writeString("control.ini", "s", "new", value));
    }
    EXPECT_FALSE(store_.deleteSection("", "s"));
    EXPECT_FALSE(store_.deleteSection("control.ini", "a]b"));
    EXPECT_TRUE(store_.readKeys("a/b", "s").empty());
    EXPECT_EQ(get("control.ini"), before);
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini"}));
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
    // A last line ending in a lone CR keeps it: "\n" alone would make it a line ending.
    {"new key after lone cr", "[a]\nx=1\r", "a", "n", "3", "[a]\nx=1\r\r\nn=3\n"},
    {"new key in first duplicate section", "[a]\nx=1\n[A]\ny=2\n", "a", "z", "3", "[a]\nx=1\nz=3\n[A]\ny=2\n"},

    // A new section goes at the end, after a blank line.
    {"new section", "[a]\nx=1\n", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"new section, crlf", "[a]\r\nx=1\r\n", "b", "y", "2", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n"},
    {"new section after last line", "[a]\nx=1", "b", "y", "2", "[a]\nx=1\n\n[b]\ny=2\n"},
    {"new section after lone cr", "\n\r", "b", "y", "2", "\n\r\r\n\n[b]\ny=2\n"},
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
    bool ok = c.key.empty() ? store_.deleteSection("control.ini", c.section)
                            : store_.writeString("control.ini", c.section, c.key, c.value);
    ASSERT_TRUE(ok);
    EXPECT_EQ(get("control.ini"), c.after);
    if (!c.key.empty())
        EXPECT_EQ(store_.readString("control.ini", c.section, c.key), c.value);
    else
        EXPECT_TRUE(store_.readKeys("control.ini", c.section).empty());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ProfileEditTest, ::testing::ValuesIn(editCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(ProfileTest, CreatesDirectoryAndFilePrivately)
{
    ProfileStore nested(root_ / "new" / "settings");
    ASSERT_TRUE(nested.writeString("control.ini", "s", "k", "v"));
    struct stat info {};
    for (const fs::path& made : {root_ / "new", root_ / "new" / "settings"}) {
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
    ASSERT_EQ(::stat((root_ / "new" / "settings" / "control.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(nested.readString("control.ini", "s", "k"), "v");

    // Deleting what is not there creates nothing.
    EXPECT_TRUE(store_.writeString("none.ini", "s", "k", std::nullopt));
    EXPECT_TRUE(store_.deleteSection("none.ini", "s"));
    EXPECT_FALSE(fs::exists(dir_ / "none.ini"));

    // A file in the way of the directory.
    put("plain", "x");
    ProfileStore blocked(dir_ / "plain");
    EXPECT_FALSE(blocked.writeString("control.ini", "s", "k", "v"));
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

    ASSERT_TRUE(store_.writeString("control.ini", "s", "k", "2"));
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

TEST_F(ProfileTest, SymlinkIsReplacedNotWrittenThrough)
{
    put("target.ini", "[s]\nold=1\n");
    fs::create_symlink("target.ini", dir_ / "control.ini");
    EXPECT_EQ(store_.readString("control.ini", "s", "old"), "1");

    ASSERT_TRUE(store_.writeString("control.ini", "s", "new", "2"));
    EXPECT_FALSE(fs::is_symlink(dir_ / "control.ini"));
    EXPECT_EQ(get("control.ini"), "[s]\nold=1\nnew=2\n");
    EXPECT_EQ(get("target.ini"), "[s]\nold=1\n");
}

TEST_F(ProfileTest, BadFilesNeitherCrashNorLoseData)
{
    // A directory where the file should be.
    fs::create_directory(dir_ / "dir.ini");
    EXPECT_EQ(store_.readString("dir.ini", "s", "k"), std::nullopt);
    EXPECT_FALSE(store_.writeString("dir.ini", "s", "k", "v"));
    EXPECT_TRUE(fs::is_directory(dir_ / "dir.ini"));

    // A file far larger than any settings file: refused, and kept whole.
    put("huge.ini", "[s]\nk=v\n");
    fs::resize_file(dir_ / "huge.ini", std::uintmax_t(64) << 20);
    EXPECT_EQ(store_.readString("huge.ini", "s", "k"), std::nullopt);
    EXPECT_FALSE(store_.writeString("huge.ini", "s", "k", "w"));
    EXPECT_EQ(fs::file_size(dir_ / "huge.ini"), std::uintmax_t(64) << 20);
    fs::remove(dir_ / "huge.ini");

    // Very long lines and many of them.
    std::string longValue(1 << 20, 'x');
    std::string text = "[s]\n";
    text.append(1 << 20, '#').append("\n");
    for (int i = 0; i < 50000; ++i)
        text.append(numbered("key", i)).append("=").append(std::to_string(i)).append("\n");
    put("big.ini", text);
    ASSERT_TRUE(store_.writeString("big.ini", "s", "long", longValue));
    EXPECT_EQ(store_.readString("big.ini", "s", "long"), longValue);
    EXPECT_EQ(store_.readString("big.ini", "s", "key49999"), "49999");
    EXPECT_EQ(store_.readKeys("big.ini", "s").size(), 50001u);
    EXPECT_EQ(get("big.ini"), text + "long=" + longValue + "\n");

    // Nor does a write make a file too large to be read back.
    EXPECT_FALSE(store_.writeString("big.ini", "s", "huge", std::string(std::size_t(16) << 20, 'h')));
    EXPECT_EQ(store_.readString("big.ini", "s", "long"), longValue);

    // A FIFO does not hang a reader or a writer.
    ASSERT_EQ(::mkfifo((dir_ / "fifo.ini").c_str(), 0600), 0);
    EXPECT_EQ(store_.readString("fifo.ini", "s", "k"), std::nullopt);
    EXPECT_FALSE(store_.writeString("fifo.ini", "s", "k", "v"));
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
        failures |= store.writeString("locked.ini", "s", "k", "overwritten") ? 2 : 0;
        failures |= store.writeString("open.ini", "s", "k", "v") ? 0 : 4; // the directory itself is writable
        return failures;
    });
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(get("locked.ini"), before);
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
                ok &= store.writeString("control.ini", "s", key, std::to_string(i));
                ok &= store.writeString("control.ini", "s", numbered("last", w), std::to_string(i));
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

TEST_F(ProfileTest, LockDiesWithItsHolder)
{
    put("control.ini", "[s]\nk=1\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    ChildProcess holder([&] {
        int fd = ::open((dir_ / ".control.ini.lock").c_str(), O_RDWR | O_CREAT, 0600);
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

    ChildProcess writer([&] { return ProfileStore(dir_).writeString("control.ini", "s", "k", "2") ? 0 : 1; });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(writer.running()) << "the writer did not wait for the lock";
    EXPECT_EQ(store_.readString("control.ini", "s", "k"), "1");

    holder.kill();
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(store_.readString("control.ini", "s", "k"), "2");
}

TEST_F(ProfileTest, KilledWritersNeverLeaveATornFile)
{
    put("control.ini", "[keep]\r\nsentinel=1\r\n[data]\r\nblob=" + std::string(300000, '.') + "\r\n");
    std::mt19937 random(12345);
    std::set<char> seen;
    for (int round = 0; round < 25; ++round) {
        ChildProcess writer([&] {
            ProfileStore store(dir_);
            for (int i = 0;; ++i)
                store.writeString("control.ini", "data", "blob", std::string(300000, char('a' + i % 26)));
            return 0;
        });
        ASSERT_TRUE(writer.started());
        // The first writer surely gets through some writes; the others are
        // killed at random moments, most of them in the middle of one.
        std::this_thread::sleep_for(std::chrono::microseconds(round == 0 ? 200000 : random() % 30000));
        writer.kill();

        SCOPED_TRACE(round);
        ASSERT_EQ(store_.readString("control.ini", "keep", "sentinel"), "1");
        std::optional<std::string> blob = store_.readString("control.ini", "data", "blob");
        ASSERT_TRUE(blob.has_value());
        ASSERT_EQ(blob->size(), 300000u);
        ASSERT_EQ(blob->find_first_not_of(blob->front()), std::string::npos) << "a torn value";
        seen.insert(blob->front());
    }
    EXPECT_GT(seen.size(), 1u) << "no writer got as far as one write";

    // The next writer takes the lock and clears what the killed ones left.
    ASSERT_TRUE(store_.writeString("control.ini", "keep", "after", "yes"));
    EXPECT_EQ(listing(), (std::set<std::string>{"control.ini", ".control.ini.lock"}));
    EXPECT_EQ(store_.readString("control.ini", "keep", "sentinel"), "1");
}

} // namespace
} // namespace lumen::kernel
