#pragma once

// Guards for the process-wide things a test changes: environment variables and standard error.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kolvex::test {

// Sets environment variables for the life of the guard, then puts back what was there, so a
// test that names its own driver or folder leaves the next test on the usual ones.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, const std::string& value) { set(name, value); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    void set(const char* name, const std::string& value)
    {
        save(name);
        setenv(name, value.c_str(), 1);
    }
    void unset(const char* name)
    {
        save(name);
        unsetenv(name);
    }

private:
    void save(const char* name)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Puts the context that is built next on SDL's disk output driver, which writes what would be
// heard into `file`, with `pause_ms` milliseconds between two of its buffers instead of a
// buffer's time: faster than real time, and with 0 as fast as it can. SDL 2 reads the pause
// itself (SDL_DISKAUDIODELAY); SDL 3, under sdl2-compat, ignores that and paces by a scale of
// real time (SDL_AUDIO_DISK_TIMESCALE), given here as the same pause over the time of one
// buffer of the game's output (512 frames at 44.1 kHz).
inline void use_disk_audio(ScopedEnv& env, const std::string& file, int pause_ms)
{
    constexpr double buffer_ms = 512 * 1000.0 / 44100;
    env.set("SDL_AUDIODRIVER", "disk");
    env.set("SDL_DISKAUDIOFILE", file);
    env.set("SDL_DISKAUDIODELAY", std::to_string(pause_ms));
    env.set("SDL_AUDIO_DISK_TIMESCALE", std::to_string(pause_ms / buffer_ms));
}

// Sends this process's standard error into a scratch file while alive; text() stops the
// capture and gives what arrived.
class CapturedStderr {
public:
    CapturedStderr()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        m_saved = dup(STDERR_FILENO);
        dup2(fileno(m_file), STDERR_FILENO);
    }
    CapturedStderr(const CapturedStderr&) = delete;
    CapturedStderr& operator=(const CapturedStderr&) = delete;
    ~CapturedStderr()
    {
        restore();
        std::fclose(m_file);
    }
    std::string text()
    {
        restore();
        std::string out;
        std::rewind(m_file);
        for (int ch; (ch = std::fgetc(m_file)) != EOF;)
            out.push_back(static_cast<char>(ch));
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::FILE* m_file = nullptr;
    int m_saved = -1;
};

}
