/*
 * Runs loading and saving so that a value, a stop or a failure becomes a comparable outcome, and
 * alters process-wide limits and mounts for tests that provoke disk errors.
 */
#include "settings_harness.h"

#include "framework/error.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

namespace kolvex::test {

namespace {

void write_proc_file(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
}

// Other exception types pass through to the test framework.
Outcome outcome_of(const std::function<Config()>& call)
{
    try {
        const Config config = call();
        return Outcome::returned(config.muted);
    } catch (const fw::Stop& stop) {
        return Outcome::stopped(stop.what());
    } catch (const fw::Error& error) {
        return Outcome::failed(error.what());
    }
}

const char* name_of(Outcome::Ended ended)
{
    switch (ended) {
    case Outcome::Ended::returned:
        return "returned";
    case Outcome::Ended::stopped:
        return "stopped";
    case Outcome::Ended::failed:
        return "failed";
    }
    return "?";
}

}

Outcome outcome_of_load()
{
    return outcome_of([] { return load_config(); });
}

Outcome outcome_of_load(const FileRemover& remove_file)
{
    return outcome_of([&] { return load_config(remove_file); });
}

Outcome outcome_of_save(const Config& config)
{
    // Saving yields no value, so success is reported with the configuration passed in.
    return outcome_of([&] {
        save_config(config);
        return config;
    });
}

void expect_outcome(const Outcome& actual, const Outcome& expected)
{
    EXPECT_STREQ(name_of(actual.ended), name_of(expected.ended)) << "message: " << actual.message;
    EXPECT_EQ(actual.message, expected.message);
    // Stopped and failed outcomes carry only a default configuration, so it is compared only when
    // both returned.
    if (expected.ended == Outcome::Ended::returned && actual.ended == expected.ended) {
        EXPECT_EQ(actual.config.muted, expected.config.muted);
    }
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // Past the limit a write fails with EFBIG, instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_previous);
    rlimit limited = m_previous;
    // Only the soft limit drops; with the hard limit kept, the destructor can raise it again
    // without privileges.
    limited.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_previous); }

bool enter_private_mount_namespace()
{
    if (unshare(CLONE_NEWNS) != 0) {
        // Read beforehand: inside the new user namespace the ids are unmapped until the maps are
        // written.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        // The kernel refuses an unprivileged gid_map until setgroups is denied.
        write_proc_file("/proc/self/setgroups", "deny");
        // For uid 1000 this writes "0 1000 1": one id, 0 inside, 1000 outside.
        write_proc_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
        write_proc_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    }
    // Without this, later mounts could propagate back to the machine's namespace.
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}
