#pragma once

// A private X server for a benchmark, on a display number it picks itself (-displayfd), ended
// when the object goes, and also when the benchmark is interrupted (Ctrl-C, a hang-up, a closed
// pipe such as `| head`), which would otherwise leave the server running on its own. The benchmarks run one at a time, so Xvfb's own choice of a free number
// is safe here; the real-window tests, which start many servers side by side, claim numbers
// with a lock of their own instead (tests/e2e/xvfb.sh).

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace kolvex::bench {

namespace detail {

// The server to end when a signal ends the benchmark; one at a time.
inline volatile sig_atomic_t xvfb_pid_to_end = 0;

inline void end_xvfb_and_die(int signal_number)
{
    if (xvfb_pid_to_end > 0)
        kill(static_cast<pid_t>(xvfb_pid_to_end), SIGTERM);
    ::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

}

class Xvfb {
public:
    static constexpr const char* PROGRAM = "/usr/bin/Xvfb";

    static bool installed() { return access(PROGRAM, X_OK) == 0; }

    // `screen` as Xvfb takes it: width x height x depth.
    explicit Xvfb(std::string screen = "1280x1024x24")
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end may well be descriptor 3 itself: closed first, then replaced.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::string args[] = { PROGRAM, "-displayfd", "3", "-screen", "0", std::move(screen), "-nolisten", "tcp" };
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&m_pid, PROGRAM, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (spawned == 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (spawned != 0 || number.empty()) {
            if (spawned == 0) {
                kill(m_pid, SIGTERM);
                waitpid(m_pid, nullptr, 0);
            }
            throw std::runtime_error("Xvfb did not start");
        }
        m_display = ":" + number;
        detail::xvfb_pid_to_end = m_pid;
        for (int signal_number : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            ::signal(signal_number, detail::end_xvfb_and_die);
    }
    ~Xvfb()
    {
        detail::xvfb_pid_to_end = 0;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = 0;
    std::string m_display;
};

}
