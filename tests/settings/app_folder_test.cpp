/*
 * Checks where the settings lookup puts its folder, which folders it creates on the way and how it
 * fails. Each test steers user_config_home() or user_config_folder() through XDG_CONFIG_HOME and
 * HOME, then compares the returned path and looks at the disk under the fixture's scratch root.
 * The environment and the working folder belong to the whole process, so a case must set what it
 * depends on before it calls the lookup.
 */
#include "settings/app_folder.h"

#include "settings_harness.h"
#include "framework/error.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kolvex::test {
namespace {

namespace fs = std::filesystem;

using AppFolder = ConfigHome;

// The account's home as the password database has it, found independently of the code under test.
fs::path passwd_home()
{
    // Looked up by user id, not through HOME, so the answer stays the same whatever a case does to
    // that variable. An empty path means the account has no entry or no home, which the caller
    // must rule out.
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir)
        return {};
    return entry->pw_dir;
}

// Walks a table of both variables' states. Both are set or unset anew in each round, so no case
// inherits a value from the one before.
TEST_F(AppFolder, ConfigurationHomeFollowsXdgThenHomeThenAccount)
{
    enum class Xdg { unset, absolute, relative, empty };
    enum class Home { set, unset, empty };
    enum class Where { xdg, home_config, account_config };
    const struct {
        const char* name;
        Xdg xdg;
        Home home;
        Where expected;
    } cases[] = {
        { "absolute XDG_CONFIG_HOME", Xdg::absolute, Home::set, Where::xdg },
        { "XDG_CONFIG_HOME unset", Xdg::unset, Home::set, Where::home_config },
        { "relative XDG_CONFIG_HOME is ignored", Xdg::relative, Home::set, Where::home_config },
        { "empty XDG_CONFIG_HOME is ignored", Xdg::empty, Home::set, Where::home_config },
        { "HOME unset, absolute XDG_CONFIG_HOME", Xdg::absolute, Home::unset, Where::xdg },
        { "HOME unset, XDG_CONFIG_HOME unset", Xdg::unset, Home::unset, Where::account_config },
        { "HOME unset, relative XDG_CONFIG_HOME", Xdg::relative, Home::unset, Where::account_config },
        // Not ".config" under the working folder.
        { "HOME empty, XDG_CONFIG_HOME unset", Xdg::unset, Home::empty, Where::account_config },
    };
    const fs::path xdg = root() / "xdg";
    const fs::path account = passwd_home();
    ASSERT_FALSE(account.empty()) << "this account has no home directory in the password database";
    // Were the two homes the same, home_config and account_config would name one path and the
    // cases could not tell the fallbacks apart.
    ASSERT_NE(account, home());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        switch (c.xdg) {
        case Xdg::unset:
            unsetenv("XDG_CONFIG_HOME");
            break;
        case Xdg::absolute:
            setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
            break;
        case Xdg::relative:
            setenv("XDG_CONFIG_HOME", "relative/config", 1);
            break;
        case Xdg::empty:
            setenv("XDG_CONFIG_HOME", "", 1);
            break;
        }
        switch (c.home) {
        case Home::set:
            setenv("HOME", home().c_str(), 1);
            break;
        case Home::unset:
            unsetenv("HOME");
            break;
        case Home::empty:
            setenv("HOME", "", 1);
            break;
        }

        // XDG_CONFIG_HOME is the configuration home itself, while a home folder gets ".config"
        // appended. With a relative XDG_CONFIG_HOME and HOME set, for example, the result is
        // home() / ".config".
        const fs::path expected = c.expected == Where::xdg ? xdg
            : c.expected == Where::home_config             ? home() / ".config"
                                                           : account / ".config";
        EXPECT_EQ(user_config_home(), expected);
    }
}

TEST_F(AppFolder, LookupCreatesTheConfigurationHomeButNotTheAppFolder)
{
    // Several levels deep, so the lookup has to create the parents as well.
    const fs::path deep = root() / "a" / "b" / "config";
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);

    EXPECT_EQ(user_config_folder(AppInfo { "Dunvorax", "Vendol" }), deep / "Dunvorax");
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_FALSE(fs::exists(deep / "Dunvorax"));
    EXPECT_FALSE(fs::exists(home() / ".config"));
    // Asking again finds the home already there.
    EXPECT_EQ(user_config_folder(AppInfo { "Dunvorax", "Vendol" }), deep / "Dunvorax");
}

TEST_F(AppFolder, RelativeXdgConfigHomeCreatesNothingBesideTheWorkingFolder)
{
    // With the root as working folder, a relative value wrongly used would show up as root() /
    // "relative", which is checked below. The old folder is put back for the tests that follow.
    const fs::path previous = fs::current_path();
    fs::current_path(root());
    setenv("XDG_CONFIG_HOME", "relative", 1);

    EXPECT_EQ(user_config_folder(AppInfo { "Dunvorax", "Vendol" }), home() / ".config" / "Dunvorax");
    EXPECT_TRUE(fs::is_directory(home() / ".config"));
    EXPECT_FALSE(fs::exists(root() / "relative"));
    fs::current_path(previous);
}

TEST_F(AppFolder, RefusesAnEmptyNameOrAuthorBeforeCreatingAnything)
{
    const struct {
        const char* name;
        AppInfo app;
    } cases[] = {
        { "no name", AppInfo { "", "Vendol" } },
        { "no author", AppInfo { "Dunvorax", "" } },
        { "neither", AppInfo { "", "" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            user_config_folder(c.app);
            // Records the failure without leaving the test, so the check on the disk and the
            // remaining cases still run.
            ADD_FAILURE() << "the record was accepted";
        } catch (const fw::Error& error) {
            EXPECT_STREQ(error.what(), "invalid app name or author");
        }
        // A lookup that went ahead would have made this folder, so its absence shows that the
        // refusal came first.
        EXPECT_FALSE(fs::exists(home() / ".config"));
    }
}

TEST_F(AppFolder, ConfigurationHomeBlockedByAFileFails)
{
    // A plain file stands first where the configuration home should be, then where its parent
    // should be. Both must give the same error.
    const fs::path blocker = root() / "blocker";
    write_bytes(blocker, "not a folder");
    for (const fs::path& xdg : { blocker, blocker / "config" }) {
        SCOPED_TRACE(xdg.string());
        setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
        try {
            user_config_folder(AppInfo { "Dunvorax", "Vendol" });
            ADD_FAILURE() << "the lookup succeeded";
        } catch (const fw::Error& error) {
            EXPECT_STREQ(error.what(), "Not a directory");
        }
        // The file in the way must survive with its content, neither removed nor replaced to make
        // room for a folder.
        EXPECT_EQ(file_bytes(blocker), "not a folder");
    }
}

}
}
