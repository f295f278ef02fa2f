#pragma once

// Start-up tests run the real start-up against a settings folder of their own: a fresh
// temporary folder with HOME and XDG_CONFIG_HOME pointing into it, removed afterwards.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kolvex::test {

// Sets environment variables for the life of the guard, then puts back what was there.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const char* name, const char* value) { set(name, value); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void set(const char* name, const char* value)
    {
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value, 1);
    }
    ~ScopedEnv()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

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

class ScratchConfigHome : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kolvex-app-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "home");
        m_env.set("HOME", (m_root / "home").c_str());
        m_env.set("XDG_CONFIG_HOME", config_home().c_str());
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    // Not there until something creates it.
    std::filesystem::path config_home() const { return m_root / "config"; }
    std::filesystem::path config_file() const { return config_home() / "Dunvorax" / "config.toml"; }

    void write_config(const std::string& text) const
    {
        std::filesystem::create_directories(config_file().parent_path());
        std::ofstream(config_file(), std::ios::binary) << text;
    }
    std::optional<std::string> config_text() const
    {
        std::ifstream in(config_file(), std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

private:
    std::filesystem::path m_root;
    ScopedEnv m_env;
};

}
