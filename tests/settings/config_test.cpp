/*
 * Runs load_config and save_config against real files in a temporary home folder and checks both
 * how the call ended and what then lies on disk. In the table-driven failure tests a row starts
 * from an emptied home, arranges its obstacle, makes the call through outcome_of_load or
 * outcome_of_save, and is judged by expect_outcome and what_is_at. The environment decides where
 * the settings go, so it must be set before the call. Load problems are expected as stops with a
 * full message, save problems as failures carrying the bare system description. SaveConfig is the
 * same fixture under a second suite name.
 */
#include "settings/config.h"

#include "settings_harness.h"
#include "settings/config_text.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// Loading stops with this text when it has removed a file it could not use; the first start after
// that writes the default.
const std::string kDeleted = "Could not parse config file. It has been deleted now, try running the program again.";

// What lies at `path`, in words a failure message can show: "missing", "folder", "socket",
// "link", or "file:" and the file's exact bytes.
std::string what_is_at(const fs::path& path)
{
    // With an error code passed in, a failed lookup gives a file type instead of throwing, so a
    // missing path can be reported as a plain word.
    std::error_code error;
    // symlink_status does not follow a link, so a link to /dev/zero is reported as "link" and not
    // as the device behind it.
    switch (fs::symlink_status(path, error).type()) {
    case fs::file_type::not_found:
        return "missing";
    case fs::file_type::directory:
        return "folder";
    case fs::file_type::socket:
        return "socket";
    case fs::file_type::symlink:
        return "link";
    case fs::file_type::regular:
        return "file:" + file_bytes(path).value_or("?");
    default:
        return "something else";
    }
}

// Binding a Unix socket is what creates its entry in the file system, and the entry stays after
// the descriptor is closed. The ASSERT macros return from this helper only; the calling test
// carries on with its failure recorded.
void make_socket(const fs::path& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The comparison is strict because the path must leave room in sun_path for the ending NUL
    // that strcpy adds.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
    close(fd);
}

class LoadConfig : public ConfigHome {
protected:
    // Back to an empty home folder, for the next row of a table.
    void reset_home()
    {
        // Both variables are set again as well as the folder, because a row may have unset HOME or
        // pointed XDG_CONFIG_HOME elsewhere. Folders directly under root(), beside home, are not
        // touched.
        fs::remove_all(home());
        fs::create_directory(home());
        setenv("HOME", home().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
};

using SaveConfig = LoadConfig;

// One row of the content table. The bytes are only a view, so a string built at run time must
// outlive the table.
struct ContentCase {
    const char* name;
    std::string_view bytes;
    Outcome expected;
    bool deleted; // otherwise the file is left exactly as it was
};

// Builds the expected message for bad encoding; the offset counts from 0 and names the first byte
// of the broken sequence. In "muted = \xFF" the eight characters before it fill bytes 0 to 7,
// which gives 8.
std::string not_utf8_at(std::size_t byte)
{
    return "Could not read config file: invalid UTF-8 at byte " + std::to_string(byte);
}

// The rows fall into three groups: text with a usable top-level muted is loaded, text that does
// not parse or lacks a boolean muted is deleted, and bytes that are not UTF-8 or are too many stop
// the load with the file kept. Keys and tables the program does not know are no reason to refuse a
// file.
TEST_F(LoadConfig, ExistingFileIsLoadedDeletedOrLeftAlone)
{
    // A settings file may take up to a mebibyte; one byte more is refused unread.
    const std::string at_limit = "muted = true\n#" + std::string((std::size_t { 1 } << 20) - 14, 'x');
    // The text before the filler is 14 bytes long: 12 for "muted = true", one line feed and one
    // "#". Adding 1048576 - 14 filler bytes gives exactly 1048576, and this extra "x" makes
    // 1048577. The filler sits in a comment, so size alone separates the two rows.
    const std::string past_limit = at_limit + "x";
    const ContentCase cases[] = {
        { "muted true, final line feed", "muted = true\n", Outcome::returned(true), false },
        { "muted true, no line feed", "muted = true", Outcome::returned(true), false },
        { "the default text", "muted = false", Outcome::returned(false), false },
        { "extra keys", "volume = 3\nname = \"x\"\nmuted = true\n", Outcome::returned(true), false },
        { "whole tables", "muted = true\n[window]\nwidth = 480\n[[scores]]\nvalue = 1\n", Outcome::returned(true), false },
        { "empty file", "", Outcome::stopped(kDeleted), true },
        { "muted as a number", "muted = 1\n", Outcome::stopped(kDeleted), true },
        { "muted as a quoted string", "muted = \"true\"\n", Outcome::stopped(kDeleted), true },
        { "muted as a table", "[muted]\non = true\n", Outcome::stopped(kDeleted), true },
        { "muted duplicated", "muted = true\nmuted = false\n", Outcome::stopped(kDeleted), true },
        { "muted only inside a table", "[audio]\nmuted = true\n", Outcome::stopped(kDeleted), true },
        { "not TOML", "muted: yes\n", Outcome::stopped(kDeleted), true },
        { "a NUL byte", "muted = true\0"sv, Outcome::stopped(kDeleted), true },
        { "byte FF", "muted = \xFF", Outcome::stopped(not_utf8_at(8)), false },
        { "overlong slash", "muted = true # \xC0\xAF\n", Outcome::stopped(not_utf8_at(15)), false },
        { "surrogate", "\xED\xA0\x80muted = true", Outcome::stopped(not_utf8_at(0)), false },
        { "cut short at the end", "muted = true\n# \xE2\x82", Outcome::stopped(not_utf8_at(15)), false },
        { "exactly a mebibyte", at_limit, Outcome::returned(true), false },
        { "a byte past a mebibyte", past_limit, Outcome::stopped("Could not read config file: File too large"), false },
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_home();
        write_config(c.bytes);

        expect_outcome(outcome_of_load(), c.expected);
        // Comparing the exact bytes also shows that a successful load does not rewrite the file
        // into another form.
        EXPECT_EQ(what_is_at(config_file()), c.deleted ? "missing" : "file:" + std::string(c.bytes));
        // Deleting takes the file only, never the folder.
        EXPECT_TRUE(fs::is_directory(settings()));
    }
}

TEST_F(LoadConfig, FirstStartWritesTheDefaultWhereTheRulesSay)
{
    // In the xdg column an empty string does not mean an empty variable: it selects the relative
    // value set in the loop below.
    const struct {
        const char* name;
        const char* xdg; // under the test's root; nullptr: unset
        bool home_set;
        const char* settings; // where the settings folder must appear, under the root
    } cases[] = {
        { "nothing there yet", nullptr, true, "home/.config/Dunvorax" },
        { "absolute XDG_CONFIG_HOME with missing parents", "xdg/deep/config", true, "xdg/deep/config/Dunvorax" },
        { "relative XDG_CONFIG_HOME is ignored", "", true, "home/.config/Dunvorax" },
        { "HOME unset, absolute XDG_CONFIG_HOME", "xdg", false, "xdg/Dunvorax" },
    };
    const fs::path previous = fs::current_path();
    // A relative XDG_CONFIG_HOME would be resolved against the working directory. Moving that to
    // root() means a wrongly used value would show up as root()/relative, which is checked below.
    fs::current_path(root());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_home();
        // This folder lies outside home, so reset_home leaves it. Without the removal, what the
        // second row wrote under xdg would still be there for the last row.
        fs::remove_all(root() / "xdg");
        if (c.xdg && *c.xdg)
            setenv("XDG_CONFIG_HOME", (root() / c.xdg).c_str(), 1);
        else if (c.xdg)
            setenv("XDG_CONFIG_HOME", "relative", 1);
        // Must follow reset_home, which sets HOME again for each row.
        if (!c.home_set)
            unsetenv("HOME");

        expect_outcome(outcome_of_load(), Outcome::returned(false));
        const fs::path file = root() / c.settings / "config.toml";
        EXPECT_EQ(what_is_at(file), "file:muted = false");
        // "muted = " takes 8 bytes and "false" 5, so the default text is 13 bytes with no line
        // feed at its end.
        EXPECT_EQ(fs::file_size(file), 13u);
        // Both sides must agree: .config appears in the home folder exactly when the expected file
        // lies under it, so the XDG rows also prove that nothing was made in home.
        EXPECT_EQ(fs::exists(home() / ".config"), file.string().starts_with(home().string()));
        EXPECT_FALSE(fs::exists(root() / "relative"));

        // The second start finds the file and leaves it as it is.
        expect_outcome(outcome_of_load(), Outcome::returned(false));
        EXPECT_EQ(what_is_at(file), "file:muted = false");
    }
    // The working directory belongs to the whole process, so it is put back before the test ends
    // and its temporary folder is no longer needed.
    fs::current_path(previous);
}

// The number in place of a boolean makes the first start delete the file and stop, so the second
// start finds nothing and behaves like a first one.
TEST_F(LoadConfig, AfterADeletionTheNextStartWritesTheDefault)
{
    write_config("muted = 7\n");
    expect_outcome(outcome_of_load(), Outcome::stopped(kDeleted));
    EXPECT_EQ(what_is_at(config_file()), "missing");

    expect_outcome(outcome_of_load(), Outcome::returned(false));
    EXPECT_EQ(what_is_at(config_file()), "file:muted = false");
}

TEST_F(LoadConfig, FailuresStopWithTheirMessageAndLeaveTheFile)
{
    // The arrange functions capture by reference and run later, inside the loop. The watched paths
    // are worked out while the table is built, which is fine because reset_home recreates the same
    // home path.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string message;
        fs::path watched;
        std::string afterwards;
    } cases[] = {
        { "configuration home blocked by a file",
            [&] { write_bytes(home() / ".config", "x"); },
            "Could not find config folder: Not a directory", home() / ".config", "file:x" },
        { "settings folder blocked by a file",
            [&] {
                fs::create_directories(home() / ".config");
                write_bytes(settings(), "x");
            },
            "Could not create config directory: Not a directory", settings(), "file:x" },
        { "a folder named config.toml",
            [&] { fs::create_directories(config_file()); },
            "Could not read config file: Is a directory", config_file(), "folder" },
        { "config.toml a socket, which cannot be opened",
            [&] {
                fs::create_directories(settings());
                // Opening a socket's path as a file fails with "No such device or address", so
                // this row reaches the open error and not the read error.
                make_socket(config_file());
            },
            "Could not open config file: No such device or address", config_file(), "socket" },
        { "config.toml a link to a device that never ends",
            [&] {
                fs::create_directories(settings());
                // The device never reports an end, so only the size limit can finish this read;
                // hence the same "File too large" as for an oversized file.
                fs::create_symlink("/dev/zero", config_file());
            },
            "Could not read config file: File too large", config_file(), "link" },
        { "config.toml a link into a missing folder",
            [&] {
                fs::create_directories(settings());
                // The link exists but its target's folder does not, so loading goes on to create
                // the file and fails there. The watched path is the target's folder, to show that
                // it was not made on the way.
                fs::create_symlink(root() / "missing" / "config.toml", config_file());
            },
            "Could not create config file: No such file or directory", root() / "missing", "missing" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_home();
        // Has to come after reset_home, which would wipe the obstacle just built.
        c.arrange();

        expect_outcome(outcome_of_load(), Outcome::stopped(c.message));
        EXPECT_EQ(what_is_at(c.watched), c.afterwards);
    }
}

TEST_F(LoadConfig, WriteFailureOnFirstStartLeavesNoFile)
{
    // A disk that fills up: a limit of 0 bytes fails the first write; one of 5 bytes lets the
    // first write through short and fails the next. Either way no part of the text is left
    // under any name, and the next start tries again from nothing.
    for (const rlim_t limit : { 0, 5 }) {
        SCOPED_TRACE(limit);
        reset_home();
        // Declared outside the inner block so that the result outlives the limit; the checks, and
        // any output they write, then run without it.
        Outcome outcome;
        {
            const FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.is_set());
            outcome = outcome_of_load();
        }
        expect_outcome(outcome, Outcome::stopped("Could not write to config file: File too large"));
        EXPECT_EQ(what_is_at(config_file()), "missing");
        EXPECT_TRUE(fs::is_empty(settings()));
    }
}

TEST_F(LoadConfig, FailedDeletionNamesTheParseErrorAndTheDeletionError)
{
    // The bare word maybe is not a TOML value, so this text fails in the parser itself and yields
    // a parse error to quote.
    const std::string text = "muted = maybe\n";
    write_config(text);
    std::string parse_error;
    // Takes the expected wording from the parser itself, so the test does not depend on how the
    // parser phrases its errors. It also confirms that the text is unparsable.
    ASSERT_FALSE(parse_config_text(text, &parse_error));

    std::vector<fs::path> asked;
    // Stands in for the real deletion: it notes the path, removes nothing and reports an error
    // whose message is "Read-only file system".
    const FileRemover refuse = [&](const fs::path& path) {
        asked.push_back(path);
        return std::make_error_code(std::errc::read_only_file_system);
    };
    expect_outcome(outcome_of_load(refuse),
        Outcome::stopped("Could not parse config file. " + parse_error + ": Read-only file system"));
    // Comparing the whole list shows that deletion was asked for exactly once, for config.toml and
    // nothing else.
    EXPECT_EQ(asked, std::vector<fs::path> { config_file() });
    EXPECT_EQ(what_is_at(config_file()), "file:" + text);
}

TEST_F(LoadConfig, UnparsableFileOnAReadOnlyDiskStaysAndIsReported)
{
    // The same failure as above, from the real deletion: the settings folder is a small
    // memory disk, made read-only once the unparsable file is on it.
    fs::create_directories(settings());
    // The folder must exist before it can serve as a mount point. If the private namespace is
    // refused, the mount is not tried at all, so the machine's own mounts stay untouched, and the
    // test is skipped.
    if (!enter_private_mount_namespace() || mount("kolvex-test", settings().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this machine lets the test make no mounts of its own";
    const std::string text = "muted = maybe\n";
    write_config(text);
    // The file has to be written before this step, since afterwards the disk accepts neither
    // writes nor deletions. A remount changes the flags of the existing mount, so the file on it
    // stays.
    ASSERT_EQ(mount(nullptr, settings().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    std::string parse_error;
    ASSERT_FALSE(parse_config_text(text, &parse_error));

    expect_outcome(outcome_of_load(),
        Outcome::stopped("Could not parse config file. " + parse_error + ": Read-only file system"));
    EXPECT_EQ(what_is_at(config_file()), "file:" + text);
    // While the disk is mounted, the folder beneath it cannot be removed. MNT_DETACH takes it out
    // of the tree at once even if something still uses it.
    umount2(settings().c_str(), MNT_DETACH);
}

TEST_F(SaveConfig, WritesThePrettyFormOverWhateverWasThere)
{
    // The third text is longer than either saved form, so a save that did not cut the old content
    // off would leave a visible tail. Unknown keys and tables are dropped by saving, not carried
    // over.
    const std::string_view before[] = {
        "muted = false",
        "muted = true\n",
        "volume = 3\nmuted = true\n[window]\nwidth = 480\n",
        "mu",
        "",
    };
    for (const std::string_view old : before) {
        for (const bool muted : { false, true }) {
            SCOPED_TRACE(std::string(old) + (muted ? " -> true" : " -> false"));
            // Written again for both values, because the save of the previous round has already
            // replaced the old text.
            write_config(old);
            expect_outcome(outcome_of_save(Config { .muted = muted }), Outcome::returned(muted));
            EXPECT_EQ(what_is_at(config_file()), muted ? "file:muted = true\n" : "file:muted = false\n");
        }
    }
}

// It is the value that returns to its start, not the bytes: the file begins without a line feed
// and ends with the one that saving adds.
TEST_F(SaveConfig, TogglingTwiceWritesTwiceAndEndsWhereItStarted)
{
    write_config("muted = true");
    expect_outcome(outcome_of_load(), Outcome::returned(true));

    expect_outcome(outcome_of_save(Config { .muted = false }), Outcome::returned(false));
    EXPECT_EQ(what_is_at(config_file()), "file:muted = false\n");
    expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
    EXPECT_EQ(what_is_at(config_file()), "file:muted = true\n");

    expect_outcome(outcome_of_load(), Outcome::returned(true));
}

// Unlike loading, saving does not create the settings folder, so its absence is an error whether
// it never existed or vanished after a load.
TEST_F(SaveConfig, FailuresAreGenericErrorsAndCreateNoSettingsFolder)
{
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::string description;
        fs::path watched;
        std::string afterwards;
    } cases[] = {
        { "no settings folder yet", [] {}, "No such file or directory", settings(), "missing" },
        { "settings folder removed while running",
            [&] {
                // The load creates the settings folder and the default file, which makes the
                // removal on the next line a real loss during a run.
                expect_outcome(outcome_of_load(), Outcome::returned(false));
                fs::remove_all(settings());
            },
            "No such file or directory", settings(), "missing" },
        { "config.toml a link to a full disk",
            [&] {
                fs::create_directories(settings());
                // This device can be opened but refuses writes for lack of space, so the row tests
                // the write and not the opening. The link must still be there afterwards.
                fs::create_symlink("/dev/full", config_file());
            },
            "No space left on device", config_file(), "link" },
        { "a folder named config.toml",
            [&] { fs::create_directories(config_file()); },
            "Is a directory", config_file(), "folder" },
        { "configuration home blocked by a file",
            [&] { write_bytes(home() / ".config", "x"); },
            "Not a directory", home() / ".config", "file:x" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_home();
        c.arrange();

        expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::failed(c.description));
        // Also guards against a failed save replacing the obstacle, for example turning the link
        // or folder into a regular file.
        EXPECT_EQ(what_is_at(c.watched), c.afterwards);
    }
}

// A failed save can still leave something behind: the missing folders down to the configuration
// home are made, then the write fails because Dunvorax is not there.
TEST_F(SaveConfig, RecreatesAMissingConfigurationHomeButNotTheSettingsFolder)
{
    const fs::path xdg = root() / "xdg" / "config";
    // Neither xdg nor config exists at this point, so finding a folder at that path below proves
    // that the save made both levels.
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);

    expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::failed("No such file or directory"));
    EXPECT_EQ(what_is_at(xdg), "folder");
    EXPECT_EQ(what_is_at(xdg / "Dunvorax"), "missing");
}

}
}
