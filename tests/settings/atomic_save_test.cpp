// A save replaces config.toml whole or not at all: whoever kills the game, whenever another
// copy saves or reads, whatever the disk is short of, the file holds the old text or the new.

#include "settings/config.h"

#include "settings_harness.h"
#include "framework/error.h"
#include "settings/config_text.h"
#include "settings/save_pauses.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace kolvex::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kMutedText = "muted = true\n";
const std::string kUnmutedText = "muted = false\n";
const std::string kParseDeleted = "Could not parse config file. It has been deleted now, try running the program again.";

bool is_saved_text(const std::optional<std::string>& bytes)
{
    return bytes == kMutedText || bytes == kUnmutedText;
}

// The names in `folder`, but for those in `except`.
std::set<std::string> names_in(const fs::path& folder, const std::set<std::string>& except = {})
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!except.contains(name))
            names.insert(name);
    }
    return names;
}

// Saving as a user without the superuser's power to write where the modes forbid it. As the
// superuser the saves run in a child that has become a user of no account on this machine,
// who is given the scratch home first; as anyone else they run in a child as that user.
class Unprivileged {
public:
    // Finds the user to become; false (with the reason in `why`) where none can be had.
    static bool available(std::string& why)
    {
        if (::geteuid() != 0)
            return true;
        if (!spare_ids()) {
            why = "no user or group id is free on this machine";
            return false;
        }
        const pid_t child = fork();
        if (child == 0)
            _exit(become() ? 0 : 1);
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            why = "the test runs as the superuser and may not become another user";
            return false;
        }
        return true;
    }

    // Hands everything under `folder` to the user the children become.
    static void hand_over(const fs::path& folder)
    {
        if (::geteuid() != 0)
            return;
        const auto [uid, gid] = *spare_ids();
        ASSERT_EQ(::lchown(folder.c_str(), uid, gid), 0) << std::strerror(errno);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            ASSERT_EQ(::lchown(entry.path().c_str(), uid, gid), 0) << std::strerror(errno);
        }
    }

    // In a child that has left the superuser's powers behind: true when it did, or had none.
    static bool become()
    {
        if (::geteuid() != 0)
            return true;
        const auto ids = spare_ids();
        return ids && ::setgroups(0, nullptr) == 0 && ::setgid(ids->second) == 0 && ::setuid(ids->first) == 0
            && ::geteuid() != 0;
    }

    // How save_config(config) ends in such a child.
    static Outcome outcome_of_save(const Config& config)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return Outcome::failed(std::string("pipe: ") + std::strerror(errno));
        const pid_t child = fork();
        if (child == 0) {
            ::close(ends[0]);
            std::string report = "?";
            if (become()) {
                const Outcome outcome = test::outcome_of_save(config);
                report = std::to_string(static_cast<int>(outcome.ended)) + (outcome.config.muted ? "1" : "0")
                    + outcome.message;
            }
            [[maybe_unused]] const ssize_t ignored = ::write(ends[1], report.data(), report.size());
            _exit(0);
        }
        ::close(ends[1]);
        std::string report;
        char buffer[256];
        for (ssize_t count; (count = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                break;
            report.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(ends[0]);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
        if (report.size() < 2)
            return Outcome::failed("the child could not become another user");
        Outcome outcome;
        outcome.ended = static_cast<Outcome::Ended>(report[0] - '0');
        outcome.config.muted = report[1] == '1';
        outcome.message = report.substr(2);
        return outcome;
    }

private:
    // A user id and a group id that nobody on this machine has. Looked up once, before the
    // first child is made, so that no child asks the user database.
    static std::optional<std::pair<uid_t, gid_t>> spare_ids()
    {
        static const std::optional<std::pair<uid_t, gid_t>> ids = [] {
            for (uid_t id = 54321; id < 54400; ++id) {
                if (!::getpwuid(id) && !::getgrgid(static_cast<gid_t>(id)))
                    return std::optional(std::pair { id, static_cast<gid_t>(id) });
            }
            return std::optional<std::pair<uid_t, gid_t>>();
        }();
        return ids;
    }
};

// Gives a folder a mode for as long as it lives, then the one it had.
class FolderMode {
public:
    FolderMode(fs::path folder, fs::perms mode)
        : m_folder(std::move(folder))
        , m_previous(fs::status(m_folder).permissions())
    {
        fs::permissions(m_folder, mode);
    }
    ~FolderMode()
    {
        std::error_code ignored;
        fs::permissions(m_folder, m_previous, ignored);
    }
    FolderMode(const FolderMode&) = delete;
    FolderMode& operator=(const FolderMode&) = delete;

private:
    fs::path m_folder;
    fs::perms m_previous;
};

// A second copy of the game in a child process: it saves again and again, muted and unmuted
// by turns, and writes a byte into a pipe as it sets out and after every save that went through. A failed save
// ends it with status 1; after `saves` saves it ends with status 0. An unprivileged one saves
// as Unprivileged's user (status 2 when it could not become one).
class Saver {
public:
    explicit Saver(bool first_muted, long saves = LONG_MAX, bool unprivileged = false)
    {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ends[0]);
            if (unprivileged && !Unprivileged::become())
                _exit(2);
            // A parent that reads nothing must not hold the saves up.
            fcntl(ends[1], F_SETFL, O_NONBLOCK);
            [[maybe_unused]] const ssize_t ignored = ::write(ends[1], "r", 1);
            bool muted = first_muted;
            for (long i = 0; i < saves; ++i) {
                try {
                    save_config(Config { .muted = muted });
                } catch (const fw::Error& error) {
                    std::fprintf(stderr, "save in the second copy failed: %s\n", error.what());
                    _exit(1);
                }
                [[maybe_unused]] const ssize_t ignored = ::write(ends[1], "s", 1);
                muted = !muted;
            }
            _exit(0);
        }
        ::close(ends[1]);
        m_saves = ends[0];
        fcntl(m_saves, F_SETFL, O_NONBLOCK);
    }
    Saver(const Saver&) = delete;
    Saver& operator=(const Saver&) = delete;
    ~Saver()
    {
        if (m_pid > 0 && !m_ended)
            kill_now();
        ::close(m_saves);
    }

    pid_t pid() const { return m_pid; }

    // Kills the child and returns its wait status.
    int kill_now()
    {
        ::kill(m_pid, SIGKILL);
        return wait_exit();
    }
    int wait_exit()
    {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_ended = true;
        return status;
    }
    // The exit status once the child has ended, or nothing while it runs.
    std::optional<int> ended()
    {
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid)
            return std::nullopt;
        m_ended = true;
        return status;
    }

    // Stops the child with SIGSTOP and returns once it is stopped.
    void stop()
    {
        ::kill(m_pid, SIGSTOP);
        int status = 0;
        while (waitpid(m_pid, &status, WUNTRACED) < 0 && errno == EINTR) { }
    }
    void resume() { ::kill(m_pid, SIGCONT); }

    // Forgets the saves reported so far.
    void forget_saves()
    {
        char buffer[256];
        while (::read(m_saves, buffer, sizeof buffer) > 0) { }
    }
    // Waits up to `limit` for the child to set out on its first save.
    bool started(std::chrono::milliseconds limit) { return next_report(limit) == 'r'; }
    // Waits up to `limit` for the child to report a save that went through.
    bool next_save(std::chrono::milliseconds limit)
    {
        char report = next_report(limit);
        while (report == 'r')
            report = next_report(limit);
        return report == 's';
    }

private:
    // The next byte from the child, or 0 when none came within `limit`.
    char next_report(std::chrono::milliseconds limit)
    {
        pollfd ready { .fd = m_saves, .events = POLLIN, .revents = 0 };
        if (poll(&ready, 1, static_cast<int>(limit.count())) != 1)
            return 0;
        char byte = 0;
        return ::read(m_saves, &byte, 1) == 1 ? byte : 0;
    }

    pid_t m_pid = -1;
    int m_saves = -1;
    bool m_ended = false;
};

class SaveAtomically : public ConfigHome {
protected:
    // Stops `saver` at random moments until it is stopped in the middle of a save, with a
    // file of its own beside config.toml that it holds the lock of. (Between making the file
    // and locking it, a save's file is fair game for a clearing of leftovers; the save then
    // finds it gone and makes another.) False when that never happened.
    bool stop_in_the_middle(Saver& saver, const std::set<std::string>& known)
    {
        std::mt19937 random(std::random_device {}());
        std::uniform_int_distribution<int> pause_us(0, 3000);
        for (int attempt = 0; attempt < 5000; ++attempt) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            saver.stop();
            for (const std::string& name : names_in(settings(), known)) {
                if (is_locked(settings() / name))
                    return true;
            }
            saver.resume();
        }
        return false;
    }

    static bool is_locked(const fs::path& path)
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return locked;
    }
};

// The text a save leaves, or, where the file is written over, the text followed by the line
// feeds that padded it to the old length until the file was cut.
bool is_saved_or_padded_text(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return false;
    for (const std::string& text : { kMutedText, kUnmutedText }) {
        if (bytes->starts_with(text) && bytes->find_first_not_of('\n', text.size()) == std::string::npos)
            return true;
    }
    return false;
}

std::chrono::microseconds since(std::chrono::steady_clock::time_point started)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
}

// The set-ups a kill is tried in: the ordinary one, where the save replaces the file, and two
// where it writes the file over instead.
struct KillCase {
    const char* name;
    int kills;
    bool in_place;
    bool unprivileged; // saves as a user the folder's mode holds back
    void (*arrange)(const ScratchConfigHome& home);
};

const KillCase kKillCases[] = {
    { "an ordinary file, replaced", 300, false, false, [](const ScratchConfigHome&) { } },
    { "a file with a second name, written over", 60, true, false,
        [](const ScratchConfigHome& home) { fs::create_hard_link(home.config_file(), home.root() / "second-name"); } },
    { "a read-only settings folder, the file written over", 60, true, true,
        [](const ScratchConfigHome& home) {
            Unprivileged::hand_over(home.root());
            fs::permissions(home.settings_folder(), fs::perms(0555));
        } },
};

TEST_F(SaveAtomically, AKillAtAnyMomentLeavesTheOldTextOrTheNew)
{
    std::string no_user;
    const bool unprivileged = Unprivileged::available(no_user);
    const unsigned seed = std::random_device {}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    for (const KillCase& c : kKillCases) {
        SCOPED_TRACE(c.name);
        if (c.unprivileged && !unprivileged) {
            std::printf("%s: skipped, %s\n", c.name, no_user.c_str());
            continue;
        }
        fs::remove_all(settings());
        fs::remove(root() / "second-name");
        write_config(kUnmutedText);
        c.arrange(*this);

        // Each kill falls anywhere in the copy's first save, the one over the file an earlier
        // copy was killed writing, among what that copy left: the time the save takes here,
        // the median of a few tries, on a busy machine too.
        std::vector<std::chrono::microseconds> lives;
        for (int i = 0; i < 5; ++i) {
            Saver saver(i % 2 == 0, 1, c.unprivileged);
            ASSERT_TRUE(saver.started(10s));
            const auto started = std::chrono::steady_clock::now();
            const int status = saver.wait_exit();
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed: status " << status;
            lives.push_back(since(started));
        }
        std::sort(lives.begin(), lives.end());
        const long life_us = lives[lives.size() / 2].count();
        std::uniform_int_distribution<long> delay_us(0, life_us);

        int bad = 0;
        int padded = 0;
        std::string first_bad;
        std::set<std::string> seen;
        for (int round = 0; round < c.kills; ++round) {
            Saver saver(round % 2 == 0, LONG_MAX, c.unprivileged);
            ASSERT_TRUE(saver.started(10s)) << "a copy never set out, round " << round;
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
            const int status = saver.kill_now();
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "a save failed in round " << round;
            const std::optional<std::string> bytes = file_bytes(config_file());
            seen.insert(bytes.value_or("(no file)"));
            const bool saved = is_saved_text(bytes);
            padded += !saved && is_saved_or_padded_text(bytes);
            const bool good = c.in_place ? is_saved_or_padded_text(bytes) : saved;
            if (!good && bad++ == 0)
                first_bad = bytes ? "\"" + *bytes + "\"" : "no file";
        }
        std::printf("%s: %d kills in the first save (%ld us), %d left a file that is "
                    "neither text, %d the new text with the padding still on\n",
            c.name, c.kills, life_us, bad, padded);
        EXPECT_EQ(bad, 0) << "the first bad file: " << first_bad;
        EXPECT_TRUE(seen.contains(kMutedText) && seen.contains(kUnmutedText))
            << "the kills came before any save went through";
        if (fs::exists(root() / "second-name")) {
            EXPECT_TRUE(fs::equivalent(config_file(), root() / "second-name"));
        }

        // Whatever the kills left, the next start reads the file, and the next save clears away
        // what they left beside it.
        const std::optional<Config> read = parse_config_text(file_bytes(config_file()).value_or(""), nullptr);
        ASSERT_TRUE(read);
        expect_outcome(outcome_of_load(), Outcome::returned(read->muted));
        const Config next { .muted = !read->muted };
        expect_outcome(c.unprivileged ? Unprivileged::outcome_of_save(next) : outcome_of_save(next),
            Outcome::returned(next.muted));
        EXPECT_EQ(file_bytes(config_file()), kolvex::config_text(next));
        EXPECT_EQ(names_in(settings()), std::set<std::string> { "config.toml" });
        fs::permissions(settings(), fs::perms(0755));
    }
}

// The setting a start reads in `bytes`, or nothing where it would stop or delete the file.
std::optional<bool> setting_in(const std::optional<std::string>& bytes)
{
    if (!bytes || first_invalid_utf8(*bytes))
        return std::nullopt;
    const std::optional<Config> config = parse_config_text(*bytes, nullptr);
    return config ? std::optional(config->muted) : std::nullopt;
}

// A user's own settings file of `size` bytes that reads as unmuted, with comments that fill it.
enum class UserText { comments, literal_string, long_list_first, backslashes_and_notes, long_list_backslashes_and_notes };

struct UserTextCase {
    const char* name;
    UserText text;
};

constexpr UserTextCase kUserTexts[] = {
    { "the setting, then comments", UserText::comments },
    { "the setting, then a table with a string in '''", UserText::literal_string },
    { "a long list, then the setting", UserText::long_list_first },
    { "the setting, then a path with backslashes and notes in '''", UserText::backslashes_and_notes },
    { "a long list, the setting, a path with backslashes and notes in '''", UserText::long_list_backslashes_and_notes },
};

std::string user_text(UserText kind, std::size_t size)
{
    std::string text;
    const auto fill_to = [&](std::size_t bytes, const std::string& line) {
        for (int i = 0; text.size() + line.size() + 8 < bytes; ++i)
            text += line + std::to_string(i) + "\n";
    };
    const auto long_list = [&] {
        text = "numbers = [\n";
        fill_to(size / 2, "  ");
        text += "]\n";
        // Every entry but the last wants a comma.
        for (std::size_t at = text.find('\n', 12); text.compare(at + 1, 1, "]") != 0; at = text.find('\n', at + 2))
            text.insert(at, ",");
    };
    switch (kind) {
    case UserText::comments:
        text = "muted = false\n";
        break;
    case UserText::literal_string:
        text = "muted = false\n[notes]\ntext = '''\n";
        fill_to(size * 2 / 3, "a line of the user's notes, 'quoted' ");
        text += "'''\n";
        break;
    case UserText::long_list_first:
        long_list();
        text += "muted = false\n";
        break;
    case UserText::backslashes_and_notes:
    case UserText::long_list_backslashes_and_notes:
        if (kind == UserText::long_list_backslashes_and_notes)
            long_list();
        text += "muted = false\n";
        // Past the first page where there is room, what fits in neither kind of string:
        // backslashes that are no escapes, and a string in ''' of words that are no TOML.
        fill_to(std::max<std::size_t>(text.size() + size / 6, size > 8000 ? 5000 : 0), "# the user's own comment ");
        text += "path = 'C:\\games\\kolvex'\nnotes = '''\n";
        fill_to(size * 5 / 6, "free text, no TOML at all ");
        text += "'''\n";
        break;
    }
    fill_to(size, "# the user's own comment ");
    text.append(size - 1 - std::min(size - 1, text.size()), '#');
    text += "\n";
    return text;
}

// The places a save that writes the file over can be held at, in a child process: each is
// reported through a pipe, and the child stops itself at the one asked for.
struct PausePoint {
    OverwriteStep step;
    std::size_t written;
};
int g_pause_report = -1;
long g_pause_at = -1;

void pause_save(OverwriteStep step, std::size_t written)
{
    if (g_pause_report >= 0) {
        const PausePoint point { step, written };
        [[maybe_unused]] const ssize_t ignored = ::write(g_pause_report, &point, sizeof point);
    }
    if (g_pause_at-- == 0)
        ::raise(SIGSTOP);
}

const char* name_of(OverwriteStep step)
{
    switch (step) {
    case OverwriteStep::cut_old_text:
        return "cut the old text";
    case OverwriteStep::append_closer:
        return "append the comment";
    case OverwriteStep::write_head:
        return "write the head";
    case OverwriteStep::cut_to_text:
        return "cut to the new text";
    case OverwriteStep::done:
        return "done";
    }
    return "?";
}

// Forks a child that saves `muted`, as Unprivileged's user where asked, pausing as pause_save
// does with `pause_at` and `report`. Returns its pid.
pid_t fork_paused_saver(bool muted, bool unprivileged, long pause_at, int report)
{
    const pid_t child = fork();
    if (child == 0) {
        if (unprivileged && !Unprivileged::become())
            _exit(2);
        g_pause_report = report;
        g_pause_at = pause_at;
        set_overwrite_pause(pause_save);
        try {
            save_config(Config { .muted = muted });
        } catch (const fw::Error& error) {
            std::fprintf(stderr, "the save failed: %s\n", error.what());
            _exit(1);
        }
        _exit(0);
    }
    return child;
}

int wait_for(pid_t child, int options = 0)
{
    int status = 0;
    while (waitpid(child, &status, options) < 0 && errno == EINTR) { }
    return status;
}

// The set-ups where a save writes the file over: a second name, and a folder that lets the
// saver make nothing in it.
struct OverwriteCase {
    const char* name;
    bool unprivileged;
    void (*arrange)(const ScratchConfigHome& home);
};

const OverwriteCase kOverwriteCases[] = {
    { "a file with a second name", false,
        [](const ScratchConfigHome& home) { fs::create_hard_link(home.config_file(), home.root() / "second-name"); } },
    { "a read-only settings folder", true,
        [](const ScratchConfigHome& home) {
            Unprivileged::hand_over(home.root());
            fs::permissions(home.settings_folder(), fs::perms(0555));
        } },
};

// Kills at every step of a save that writes the file over, and inside each of its writes, in
// one set-up, over old files of several sizes and kinds.
class KillsInAWriteOver : public SaveAtomically {
protected:
    void kill_at_every_step(const OverwriteCase& c)
    {
        SCOPED_TRACE(c.name);
        std::string no_user;
        if (c.unprivileged && !Unprivileged::available(no_user))
            GTEST_SKIP() << no_user;
        for (const UserTextCase& t : kUserTexts) {
            // 8,190 bytes: the comment after the old text crosses the end of a page.
            for (const std::size_t size : { 1024u, 8190u, 8192u, 300u * 1024, 1024u * 1024 }) {
                SCOPED_TRACE(std::string(t.name) + ", " + std::to_string(size) + " bytes");
                const std::string old = user_text(t.text, size);
                ASSERT_EQ(old.size(), size);
                ASSERT_EQ(setting_in(old), false) << old.substr(0, 300);
                fs::remove(root() / "second-name");
                if (fs::exists(settings()))
                    fs::permissions(settings(), fs::perms(0755));
                fs::remove_all(settings());
                write_config(old);
                c.arrange(*this);

                // Every place the save can be held at: before each step, and at each page
                // boundary inside a write, where a kill cuts it.
                int ends[2];
                ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
                const pid_t lister = fork_paused_saver(true, c.unprivileged, -1, ends[1]);
                ::close(ends[1]);
                std::vector<PausePoint> points;
                for (PausePoint point {}; ::read(ends[0], &point, sizeof point) == sizeof point;)
                    points.push_back(point);
                ::close(ends[0]);
                const int listed = wait_for(lister);
                ASSERT_TRUE(WIFEXITED(listed) && WEXITSTATUS(listed) == 0) << "status " << listed;
                ASSERT_EQ(file_bytes(config_file()), kMutedText);
                ASSERT_FALSE(points.empty());
                std::string steps;
                for (const PausePoint& point : points)
                    steps += std::string(name_of(point.step)) + (point.written ? "+" + std::to_string(point.written) : "") + "; ";

                for (std::size_t i = 0; i < points.size(); ++i) {
                    SCOPED_TRACE("killed at " + std::string(name_of(points[i].step)) + ", " + std::to_string(points[i].written)
                        + " bytes in");
                    write_bytes(config_file(), old);
                    const pid_t saver = fork_paused_saver(true, c.unprivileged, static_cast<long>(i), -1);
                    const int paused = wait_for(saver, WUNTRACED);
                    ASSERT_TRUE(WIFSTOPPED(paused)) << "status " << paused;
                    ::kill(saver, SIGKILL);
                    wait_for(saver);
                    const std::optional<bool> left = setting_in(file_bytes(config_file()));
                    ASSERT_TRUE(left.has_value()) << "the file is neither setting: \""
                                                  << file_bytes(config_file()).value_or("(none)").substr(0, 200) << "\"";
                    // The next start reads it, keeps it, and goes on.
                    expect_outcome(outcome_of_load(), Outcome::returned(*left));
                    EXPECT_TRUE(fs::exists(config_file()));
                    if (fs::exists(root() / "second-name")) {
                        EXPECT_TRUE(fs::equivalent(config_file(), root() / "second-name"));
                    }
                }
                std::printf("%s, %s, %zu bytes: killed at %zu places (%s), each left the old setting or the new\n", c.name,
                    t.name, size, points.size(), steps.c_str());
            }
        }
        fs::permissions(settings(), fs::perms(0755));
    }
};

TEST_F(KillsInAWriteOver, OfAFileWithASecondNameLeaveTheOldSettingOrTheNew) { kill_at_every_step(kOverwriteCases[0]); }

TEST_F(KillsInAWriteOver, InAReadOnlyFolderLeaveTheOldSettingOrTheNew) { kill_at_every_step(kOverwriteCases[1]); }

// Another program's lock on config.toml, held by a helper process until the helper is told to
// let go (or a minute has passed).
enum class ForeignLock { flock_exclusive, flock_shared, posix_write, posix_read };

struct ForeignLockCase {
    const char* name;
    ForeignLock lock;
};

constexpr ForeignLockCase kForeignLocks[] = {
    { "flock, exclusive", ForeignLock::flock_exclusive },
    { "flock, shared", ForeignLock::flock_shared },
    { "POSIX write lock", ForeignLock::posix_write },
    { "POSIX read lock", ForeignLock::posix_read },
};

class LockHolder {
public:
    LockHolder(const fs::path& path, ForeignLock lock)
        : m_lock(lock)
        , m_path(path)
    {
        int ready[2];
        int release[2];
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
        m_pid = fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            alarm(60);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            bool locked = fd >= 0;
            if (locked && (lock == ForeignLock::flock_exclusive || lock == ForeignLock::flock_shared)) {
                locked = ::flock(fd, lock == ForeignLock::flock_exclusive ? LOCK_EX : LOCK_SH) == 0;
            } else if (locked) {
                struct flock request {};
                request.l_type = lock == ForeignLock::posix_write ? F_WRLCK : F_RDLCK;
                request.l_whence = SEEK_SET;
                locked = ::fcntl(fd, F_SETLKW, &request) == 0;
            }
            [[maybe_unused]] const ssize_t said = ::write(ready[1], locked ? "l" : "x", 1);
            char byte = 0;
            while (::read(release[0], &byte, 1) < 0 && errno == EINTR) { }
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        char byte = 0;
        m_locked = ::read(ready[0], &byte, 1) == 1 && byte == 'l';
        ::close(ready[0]);
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;
    ~LockHolder()
    {
        ::close(m_release);
        wait_for(m_pid);
    }

    bool locked() const { return m_locked; }

    // The helper holds its lock still: another open file asking for a lock in its way is
    // refused, and the POSIX one found is the helper's.
    bool still_held() const
    {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool held = false;
        if (m_lock == ForeignLock::flock_exclusive || m_lock == ForeignLock::flock_shared) {
            held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        } else {
            struct flock request {};
            request.l_type = F_WRLCK;
            request.l_whence = SEEK_SET;
            held = ::fcntl(fd, F_GETLK, &request) == 0 && request.l_type != F_UNLCK && request.l_pid == m_pid;
        }
        ::close(fd);
        return held;
    }

private:
    ForeignLock m_lock;
    fs::path m_path;
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

std::string parse_error_of(std::string_view text)
{
    std::string error;
    EXPECT_FALSE(parse_config_text(text, &error));
    return error;
}

TEST_F(SaveAtomically, AnotherProgramsLockHoldsUpNeitherAStartNorASave)
{
    // Each call below returns while the helper still holds its lock, which it keeps until it
    // is let go: so each wait ended at the bound, not because the lock went away.
    const std::string unparsable = "muted = \n";
    for (const ForeignLockCase& c : kForeignLocks) {
        SCOPED_TRACE(c.name);
        fs::remove(root() / "second-name");
        // A start reads the file and goes on while the lock is held...
        write_config(kMutedText);
        {
            const LockHolder holder(config_file(), c.lock);
            ASSERT_TRUE(holder.locked());
            expect_outcome(outcome_of_load(), Outcome::returned(true));
            EXPECT_TRUE(holder.still_held());
        }
        // ...and does not delete a file it cannot parse while another program holds it, which
        // may be writing it this moment: it stops with the parse error and the lock's.
        write_config(unparsable);
        {
            const LockHolder holder(config_file(), c.lock);
            ASSERT_TRUE(holder.locked());
            expect_outcome(outcome_of_load(),
                Outcome::stopped("Could not parse config file. " + parse_error_of(unparsable) + ": Resource temporarily unavailable"));
            EXPECT_EQ(file_bytes(config_file()), unparsable);
            EXPECT_TRUE(holder.still_held());
        }
        // Once it is let go, the start deletes the file as ever.
        expect_outcome(outcome_of_load(), Outcome::stopped(kParseDeleted));
        EXPECT_FALSE(fs::exists(config_file()));

        // A save, of a file it replaces or of one it writes over, goes through while the lock
        // is held.
        for (const bool second_name : { false, true }) {
            SCOPED_TRACE(second_name ? "written over" : "replaced");
            write_config(kUnmutedText);
            if (second_name)
                fs::create_hard_link(config_file(), root() / "second-name");
            const LockHolder holder(config_file(), c.lock);
            ASSERT_TRUE(holder.locked());
            expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
            EXPECT_EQ(file_bytes(config_file()), kMutedText);
            if (second_name) {
                EXPECT_TRUE(holder.still_held());
                EXPECT_TRUE(fs::equivalent(config_file(), root() / "second-name"));
            }
            fs::remove(root() / "second-name");
        }
    }
}

// A copy of the game held in the middle of writing the file over, with its lock, while
// another starts or saves: that one waits, and reads or writes only after it.
int g_wait_report = -1;

void report_lock_wait(bool by_the_game)
{
    [[maybe_unused]] const ssize_t ignored = ::write(g_wait_report, by_the_game ? "g" : "o", 1);
}

TEST_F(SaveAtomically, ACopyWritingTheFileOverIsWaitedFor)
{
    for (const bool other_saves : { false, true }) {
        SCOPED_TRACE(other_saves ? "another copy saves" : "another copy starts");
        write_config(kUnmutedText);
        fs::remove(root() / "second-name");
        fs::create_hard_link(config_file(), root() / "second-name");
        // Held before its first step: the file still reads unmuted.
        const pid_t writer = fork_paused_saver(true, false, 0, -1);
        ASSERT_TRUE(WIFSTOPPED(wait_for(writer, WUNTRACED)));

        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const pid_t other = fork();
        if (other == 0) {
            ::close(ends[0]);
            g_wait_report = ends[1];
            set_lock_wait_pause(report_lock_wait);
            const Outcome outcome = other_saves ? test::outcome_of_save(Config { .muted = false }) : outcome_of_load();
            const char report[] = { static_cast<char>('0' + static_cast<int>(outcome.ended)), outcome.config.muted ? '1' : '0' };
            [[maybe_unused]] const ssize_t ignored = ::write(ends[1], report, sizeof report);
            _exit(0);
        }
        ::close(ends[1]);
        pollfd ready { .fd = ends[0], .events = POLLIN, .revents = 0 };
        ASSERT_EQ(poll(&ready, 1, 10000), 1) << "the other copy never waited";
        char waited = 0;
        ASSERT_EQ(::read(ends[0], &waited, 1), 1);
        EXPECT_EQ(waited, 'g') << "the lock was not taken for the game's";

        ::kill(writer, SIGCONT);
        const int written = wait_for(writer);
        EXPECT_TRUE(WIFEXITED(written) && WEXITSTATUS(written) == 0);
        char report[2] = {};
        EXPECT_EQ(::read(ends[0], report, sizeof report), 2);
        ::close(ends[0]);
        wait_for(other);
        EXPECT_EQ(report[0], '0' + static_cast<int>(Outcome::Ended::returned));
        if (other_saves) {
            // The other save came after the first one's last step.
            EXPECT_EQ(file_bytes(config_file()), kUnmutedText);
        } else {
            // The start read the file after the save, not before it.
            EXPECT_EQ(report[1], '1');
            EXPECT_EQ(file_bytes(config_file()), kMutedText);
        }
        EXPECT_TRUE(fs::equivalent(config_file(), root() / "second-name"));
    }
}

TEST_F(SaveAtomically, TwoCopiesSavingAtOnceNeverShowEachOtherAPartFile)
{
    // The file replaced, and a file with a second name written over in place.
    for (const bool second_name : { false, true }) {
        SCOPED_TRACE(second_name ? "a file with a second name, written over" : "an ordinary file, replaced");
        fs::remove(root() / "second-name");
        write_config(kUnmutedText);
        if (second_name)
            fs::create_hard_link(config_file(), root() / "second-name");
        Saver first(true, 300);
        Saver second(false, 300);
        // A third copy starting meanwhile reads the file again and again, as the game's start
        // reads it; a file it cannot parse is counted, not deleted.
        const FileRemover keep_file = [](const fs::path&) { return std::make_error_code(std::errc::operation_not_permitted); };
        int reads = 0;
        int bad = 0;
        std::optional<int> first_status;
        std::optional<int> second_status;
        while (!first_status || !second_status) {
            if (outcome_of_load(keep_file).ended != Outcome::Ended::returned)
                ++bad;
            ++reads;
            if (!first_status)
                first_status = first.ended();
            if (!second_status)
                second_status = second.ended();
        }
        std::printf("%s: %d reads while two copies saved 300 times each, %d found no valid file\n",
            second_name ? "second name" : "ordinary", reads, bad);
        EXPECT_EQ(bad, 0);
        // Neither copy's save was ever spoiled by the other's, nor by a clearing of leftovers.
        EXPECT_TRUE(WIFEXITED(*first_status) && WEXITSTATUS(*first_status) == 0);
        EXPECT_TRUE(WIFEXITED(*second_status) && WEXITSTATUS(*second_status) == 0);
        EXPECT_TRUE(is_saved_text(file_bytes(config_file())));
        EXPECT_EQ(names_in(settings()), std::set<std::string> { "config.toml" });
        if (second_name) {
            EXPECT_TRUE(fs::equivalent(config_file(), root() / "second-name"));
        }
    }
}

TEST_F(SaveAtomically, ASaveOfAnotherCopyStillGoingOnIsLeftAlone)
{
    write_config(kUnmutedText);
    Saver other(true);
    ASSERT_TRUE(stop_in_the_middle(other, { "config.toml" })) << "the other copy was never caught saving";
    const std::set<std::string> in_the_middle = names_in(settings());

    // Our save goes through and leaves the other copy's file where it is...
    expect_outcome(outcome_of_save(Config { .muted = false }), Outcome::returned(false));
    EXPECT_EQ(names_in(settings()), in_the_middle);
    // ...so that the other copy's save, continued, goes through as well.
    other.forget_saves();
    other.resume();
    EXPECT_TRUE(other.next_save(10s)) << "the other copy's save failed once continued";
    other.kill_now();
}

TEST_F(SaveAtomically, WhatAKilledSaveLeftBehindIsIgnoredAndClearedByTheNextSave)
{
    write_config(kMutedText);
    // The user's own files beside the settings, some with names much like a save's.
    const std::set<std::string> users = { "config.toml", "notes.txt", "config.toml.bak", ".config.toml.orig",
        ".config.toml.save-" };
    for (const std::string& name : users) {
        if (name != "config.toml") {
            write_bytes(settings() / name, "the user's own " + name);
        }
    }
    Saver killed(false);
    ASSERT_TRUE(stop_in_the_middle(killed, users)) << "the saver was never caught saving";
    killed.kill_now();
    const std::set<std::string> left = names_in(settings(), users);
    ASSERT_FALSE(left.empty());
    const std::optional<std::string> text = file_bytes(config_file());
    ASSERT_TRUE(is_saved_text(text));

    expect_outcome(outcome_of_load(), Outcome::returned(text == kMutedText));
    expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
    EXPECT_EQ(names_in(settings()), users);
    EXPECT_EQ(file_bytes(config_file()), kMutedText);
    for (const std::string& name : users) {
        if (name != "config.toml") {
            EXPECT_EQ(file_bytes(settings() / name), "the user's own " + name);
        }
    }
}

TEST_F(SaveAtomically, ALinkStaysALinkAndItsTargetGetsTheText)
{
    const struct {
        const char* name;
        const char* link; // config.toml's link text; "@" stands for the test's root
        const char* second_link; // when set, the first link leads to this one, under the root
        const char* target; // under the root
    } cases[] = {
        { "relative link", "../../../elsewhere/real.toml", nullptr, "elsewhere/real.toml" },
        { "absolute link", "@/elsewhere/real.toml", nullptr, "elsewhere/real.toml" },
        { "link to a link", "@/links/middle", "../elsewhere/real.toml", "elsewhere/real.toml" },
    };
    for (const auto& c : cases) {
        for (const bool target_exists : { true, false }) {
            SCOPED_TRACE(std::string(c.name) + (target_exists ? ", target there" : ", target missing"));
            fs::remove_all(root() / "elsewhere");
            fs::remove_all(root() / "links");
            fs::remove_all(settings());
            fs::create_directories(settings());
            fs::create_directories(root() / "elsewhere");
            fs::create_directories(root() / "links");
            std::string link = c.link;
            if (link.starts_with("@"))
                link = root().string() + link.substr(1);
            fs::create_symlink(link, config_file());
            if (c.second_link)
                fs::create_symlink(c.second_link, root() / "links" / "middle");
            const fs::path target = root() / c.target;
            if (target_exists)
                write_bytes(target, kUnmutedText);

            // The first start writes the default through the link, or reads what is there.
            expect_outcome(outcome_of_load(), Outcome::returned(false));
            EXPECT_EQ(file_bytes(target), target_exists ? kUnmutedText : "muted = false");
            expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));

            EXPECT_TRUE(fs::is_symlink(config_file()));
            EXPECT_EQ(fs::read_symlink(config_file()).string(), link);
            EXPECT_EQ(file_bytes(target), kMutedText);
            EXPECT_EQ(names_in(settings()), std::set<std::string> { "config.toml" });
            EXPECT_EQ(names_in(root() / "elsewhere"), std::set<std::string> { "real.toml" });
            expect_outcome(outcome_of_load(), Outcome::returned(true));
        }
    }
}

class Umask {
public:
    explicit Umask(mode_t mask)
        : m_previous(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

fs::perms mode_of(const fs::path& path)
{
    return fs::status(path).permissions();
}

TEST_F(SaveAtomically, TheFileKeepsItsModeOrGetsTheUsualOne)
{
    const struct {
        mode_t umask;
        std::optional<fs::perms> before; // the file's mode before the save; nothing: no file
        fs::perms after;
    } cases[] = {
        { 022, std::nullopt, fs::perms(0644) },
        { 002, std::nullopt, fs::perms(0664) },
        { 077, std::nullopt, fs::perms(0600) },
        { 022, fs::perms(0640), fs::perms(0640) },
        { 022, fs::perms(0606), fs::perms(0606) },
        { 077, fs::perms(0664), fs::perms(0664) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("umask 0" + std::to_string(c.umask) + ", mode before "
            + (c.before ? std::to_string(static_cast<int>(*c.before)) : std::string("none")));
        fs::remove_all(settings());
        const Umask mask(c.umask);
        if (c.before) {
            write_config(kUnmutedText);
            fs::permissions(config_file(), *c.before);
            expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
        } else {
            // The first start's file and a save onto no file at all.
            expect_outcome(outcome_of_load(), Outcome::returned(false));
            EXPECT_EQ(mode_of(config_file()), c.after);
            fs::remove(config_file());
            expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
        }
        EXPECT_EQ(mode_of(config_file()), c.after);
        EXPECT_EQ(file_bytes(config_file()), kMutedText);
    }
}

ino_t inode_of(const fs::path& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Where a set-up lies: the test's root and a configuration home in it, the usual one or one so
// deep that config.toml's path has a given length.
struct Where {
    fs::path root_folder;
    fs::path config_home;
    const fs::path& root() const { return root_folder; }
    fs::path settings_folder() const { return config_home / "Dunvorax"; }
    fs::path config_file() const { return settings_folder() / "config.toml"; }
};

// A configuration home under `root` whose config.toml has a path of `length` bytes, made of
// folders of at most 200 bytes each.
fs::path deep_config_home(const fs::path& root, std::size_t length)
{
    const std::size_t home_length = length - std::string_view("/Dunvorax/config.toml").size();
    std::string home = (root / "deep").string();
    while (home.size() < home_length) {
        const std::size_t left = home_length - home.size();
        const std::size_t part = left <= 201 ? left - 1 : std::min<std::size_t>(200, left - 3);
        home += "/" + std::string(part, 'd');
    }
    return home;
}

// What users set up around their settings file, and how a save treats it: written over where
// it cannot be replaced without undoing the set-up, refused where opening it for writing is.
struct KeptCase {
    const char* name;
    bool unprivileged; // saves as a user the modes hold back
    bool superuser_only; // shows what the superuser's opening does
    void (*arrange)(const Where& home);
    Outcome expected;
    void (*check)(const Where& home, ino_t inode_before);
};

const std::string kLongName(245, 'n');

const KeptCase kKeptCases[] = {
    { "settings folder read-only (555), config.toml writable", true, false,
        [](const Where& home) {
            Unprivileged::hand_over(home.root());
            fs::permissions(home.settings_folder(), fs::perms(0555));
        },
        Outcome::returned(true),
        [](const Where& home, ino_t inode_before) {
            EXPECT_EQ(file_bytes(home.config_file()), kMutedText);
            EXPECT_EQ(inode_of(home.config_file()), inode_before);
            EXPECT_EQ(mode_of(home.settings_folder()), fs::perms(0555));
            EXPECT_EQ(names_in(home.settings_folder()), std::set<std::string> { "config.toml" });
        } },
    { "config.toml with a second hard link", false, false,
        [](const Where& home) { fs::create_hard_link(home.config_file(), home.root() / "second-name"); },
        Outcome::returned(true),
        [](const Where& home, ino_t inode_before) {
            EXPECT_EQ(file_bytes(home.config_file()), kMutedText);
            EXPECT_EQ(file_bytes(home.root() / "second-name"), kMutedText);
            EXPECT_EQ(inode_of(home.config_file()), inode_before);
            EXPECT_EQ(fs::hard_link_count(home.config_file()), 2u);
            EXPECT_EQ(names_in(home.settings_folder()), std::set<std::string> { "config.toml" });
        } },
    { "config.toml a link to a file with a 245-byte name", false, false,
        [](const Where& home) {
            fs::create_directories(home.root() / "elsewhere");
            fs::rename(home.config_file(), home.root() / "elsewhere" / kLongName);
            fs::create_symlink(home.root() / "elsewhere" / kLongName, home.config_file());
        },
        Outcome::returned(true),
        [](const Where& home, ino_t) {
            EXPECT_TRUE(fs::is_symlink(home.config_file()));
            EXPECT_EQ(file_bytes(home.root() / "elsewhere" / kLongName), kMutedText);
            EXPECT_EQ(names_in(home.root() / "elsewhere"), std::set<std::string> { kLongName });
            EXPECT_EQ(names_in(home.settings_folder()), std::set<std::string> { "config.toml" });
            // The first start, with the link there and no file at its end, writes the default
            // through it the same way.
            fs::remove(home.root() / "elsewhere" / kLongName);
            expect_outcome(outcome_of_load(), Outcome::returned(false));
            EXPECT_EQ(file_bytes(home.root() / "elsewhere" / kLongName), "muted = false");
            EXPECT_EQ(names_in(home.root() / "elsewhere"), std::set<std::string> { kLongName });
        } },
    { "config.toml mode 0444, a normal user", true, false,
        [](const Where& home) {
            fs::permissions(home.config_file(), fs::perms(0444));
            Unprivileged::hand_over(home.root());
        },
        Outcome::failed("Permission denied"),
        [](const Where& home, ino_t inode_before) {
            EXPECT_EQ(file_bytes(home.config_file()), kUnmutedText);
            EXPECT_EQ(inode_of(home.config_file()), inode_before);
            EXPECT_EQ(mode_of(home.config_file()), fs::perms(0444));
            EXPECT_EQ(names_in(home.settings_folder()), std::set<std::string> { "config.toml" });
        } },
    // Opening a file of mode 0444 for writing succeeds for the superuser, and so does the save;
    // the file keeps its mode.
    { "config.toml mode 0444, the superuser", false, true,
        [](const Where& home) { fs::permissions(home.config_file(), fs::perms(0444)); },
        Outcome::returned(true),
        [](const Where& home, ino_t) {
            EXPECT_EQ(file_bytes(home.config_file()), kMutedText);
            EXPECT_EQ(mode_of(home.config_file()), fs::perms(0444));
            EXPECT_EQ(names_in(home.settings_folder()), std::set<std::string> { "config.toml" });
        } },
};

TEST_F(SaveAtomically, ASaveKeepsWhatTheUserSetUp)
{
    std::string no_user;
    const bool unprivileged = Unprivileged::available(no_user);
    // Each set-up at the usual path and at paths of config.toml up to the longest the system
    // takes (PATH_MAX less the closing zero), where a new file's name beside it is longer
    // than any path may be.
    for (const std::size_t length : { std::size_t { 0 }, std::size_t { 4081 }, std::size_t { 4088 }, std::size_t { PATH_MAX - 1 } }) {
        SCOPED_TRACE("config.toml's path " + (length ? std::to_string(length) + " bytes long" : std::string("the usual one")));
        const Where where { root(), length ? deep_config_home(root(), length) : home() / ".config" };
        if (length) {
            ASSERT_EQ(where.config_file().string().size(), length);
            setenv("XDG_CONFIG_HOME", where.config_home.c_str(), 1);
            // The first start there writes the default, and a save replaces it.
            fs::remove_all(root() / "deep");
            expect_outcome(outcome_of_load(), Outcome::returned(false));
            EXPECT_EQ(file_bytes(where.config_file()), "muted = false");
            expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
            EXPECT_EQ(file_bytes(where.config_file()), kMutedText);
            EXPECT_EQ(names_in(where.settings_folder()), std::set<std::string> { "config.toml" });
        }
        for (const KeptCase& c : kKeptCases) {
            SCOPED_TRACE(c.name);
            if (c.unprivileged && !unprivileged) {
                std::printf("%s: skipped, %s\n", c.name, no_user.c_str());
                continue;
            }
            if (c.superuser_only && ::geteuid() != 0)
                continue;
            fs::remove_all(root() / "elsewhere");
            fs::remove(root() / "second-name");
            fs::remove_all(where.settings_folder());
            fs::create_directories(where.settings_folder());
            write_bytes(where.config_file(), kUnmutedText);
            c.arrange(where);
            const ino_t inode_before = inode_of(where.config_file());

            const Config config { .muted = true };
            const Outcome outcome = c.unprivileged ? Unprivileged::outcome_of_save(config) : outcome_of_save(config);
            expect_outcome(outcome, c.expected);
            if (c.expected.ended == Outcome::Ended::returned) {
                expect_outcome(outcome_of_load(), Outcome::returned(true));
            }
            c.check(where, inode_before);
            fs::permissions(where.settings_folder(), fs::perms(0755));
        }
    }
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(SaveAtomically, AFileSizeLimitFailsTheSaveAndTheOldTextStays)
{
    for (const rlim_t limit : { 0, 5 }) {
        SCOPED_TRACE(limit);
        write_config(kUnmutedText);
        Outcome outcome;
        {
            const FileSizeLimit limited(limit);
            ASSERT_TRUE(limited.is_set());
            outcome = outcome_of_save(Config { .muted = true });
        }
        expect_outcome(outcome, Outcome::failed("File too large"));
        EXPECT_EQ(file_bytes(config_file()), kUnmutedText);
        EXPECT_EQ(names_in(settings()), std::set<std::string> { "config.toml" });
    }
}

// Fills the disk at `folder` to the last byte.
void fill_disk(const fs::path& folder)
{
    const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) { }
    while (::write(fd, block.data(), 1) > 0) { }
    EXPECT_EQ(errno, ENOSPC);
    ::close(fd);
}

TEST_F(SaveAtomically, OnAFullDiskTheSaveStillGoesThrough)
{
    // A new file finds no room on a full disk, but the settings file's own room is enough for
    // its new text.
    fs::create_directories(settings());
    if (!enter_private_mount_namespace() || mount("kolvex-test", settings().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "this machine lets the test make no mounts of its own";
    write_config(kUnmutedText);
    // What saves killed on the full disk left: their files, made but never written, and one
    // that another copy holds while its save goes on.
    const std::string in_use_name = ".config.toml.save-inUse000";
    for (const std::string& name : { std::string(".config.toml.save-AbCd1234"), std::string(".config.toml.save-0000zzzz"),
             in_use_name }) {
        write_bytes(settings() / name, "");
    }
    const int in_use = ::open((settings() / in_use_name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(in_use, 0);
    ASSERT_EQ(flock(in_use, LOCK_EX), 0);
    fill_disk(settings());

    expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
    EXPECT_EQ(file_bytes(config_file()), kMutedText);
    EXPECT_EQ(names_in(settings()), (std::set<std::string> { "config.toml", "filler", in_use_name }));
    ::close(in_use);
    expect_outcome(outcome_of_save(Config { .muted = false }), Outcome::returned(false));
    EXPECT_EQ(file_bytes(config_file()), kUnmutedText);
    EXPECT_EQ(names_in(settings()), (std::set<std::string> { "config.toml", "filler" }));

    // A user's file of two pages, where the comment that goes after the old text finds no
    // room: the save goes through within the file's own room all the same.
    fs::remove(settings() / "filler");
    write_config(user_text(UserText::comments, 8192));
    fill_disk(settings());
    expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::returned(true));
    EXPECT_EQ(file_bytes(config_file()), kMutedText);
    EXPECT_EQ(names_in(settings()), (std::set<std::string> { "config.toml", "filler" }));

    // With no settings file yet there is no room to borrow: the first start says so and
    // leaves nothing behind.
    fs::remove(config_file());
    fill_disk(settings());
    expect_outcome(outcome_of_load(), Outcome::stopped("Could not write to config file: No space left on device"));
    EXPECT_EQ(names_in(settings()), std::set<std::string> { "filler" });
    umount2(settings().c_str(), MNT_DETACH);
}

// A FIFO at the settings path, or a link to one; `reader` or `writer` holds its other end
// open, as a program that made it for mischief would.
enum class FifoEnd { none, reader, writer };

struct FifoCase {
    const char* name;
    bool through_link;
    FifoEnd other_end;
};

constexpr FifoCase kFifoCases[] = {
    { "FIFO, nobody at the other end", false, FifoEnd::none },
    { "FIFO with a reader", false, FifoEnd::reader },
    { "FIFO with a writer", false, FifoEnd::writer },
    { "link to a FIFO", true, FifoEnd::none },
};

class FifoAtThePath : public ConfigHome {
protected:
    void SetUp() override
    {
        ConfigHome::SetUp();
        // A test that hangs on the FIFO ends here, named, instead of at the runner's timeout.
        alarm(20);
    }
    void TearDown() override
    {
        alarm(0);
        close_other_end();
        ConfigHome::TearDown();
    }

    // Makes the FIFO for `c` and returns where it lies.
    fs::path arrange(const FifoCase& c)
    {
        close_other_end();
        fs::remove_all(settings());
        fs::remove_all(root() / "fifo");
        fs::create_directories(settings());
        const fs::path fifo = c.through_link ? root() / "fifo" : config_file();
        EXPECT_EQ(mkfifo(fifo.c_str(), 0644), 0) << std::strerror(errno);
        if (c.through_link)
            fs::create_symlink(fifo, config_file());
        if (c.other_end == FifoEnd::reader)
            m_other_end = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        else if (c.other_end == FifoEnd::writer)
            m_other_end = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (c.other_end != FifoEnd::none) {
            EXPECT_GE(m_other_end, 0) << std::strerror(errno);
        }
        return fifo;
    }

    // What came through the FIFO to a reader of ours.
    std::string read_other_end() const
    {
        char buffer[64];
        const ssize_t count = ::read(m_other_end, buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<std::size_t>(count)) : std::string();
    }

    void close_other_end()
    {
        if (m_other_end >= 0)
            ::close(m_other_end);
        m_other_end = -1;
    }

    int m_other_end = -1;
};

TEST_F(FifoAtThePath, StartRefusesItAtOnceAndLeavesIt)
{
    for (const FifoCase& c : kFifoCases) {
        SCOPED_TRACE(c.name);
        const fs::path fifo = arrange(c);
        expect_outcome(outcome_of_load(), Outcome::stopped("Could not open config file: No such device or address"));
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(fs::is_symlink(config_file()), c.through_link);
    }
}

TEST_F(FifoAtThePath, SaveRefusesItAtOnceAndLeavesIt)
{
    for (const FifoCase& c : kFifoCases) {
        SCOPED_TRACE(c.name);
        const fs::path fifo = arrange(c);
        expect_outcome(outcome_of_save(Config { .muted = true }), Outcome::failed("No such device or address"));
        EXPECT_TRUE(fs::is_fifo(fifo));
        EXPECT_EQ(fs::is_symlink(config_file()), c.through_link);
        EXPECT_EQ(names_in(settings()), std::set<std::string> { "config.toml" });
        if (c.other_end == FifoEnd::reader) {
            EXPECT_EQ(read_other_end(), "");
        }
    }
}

}
}
