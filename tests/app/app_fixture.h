#pragma once

// Start-up tests run the real start-up against a settings folder of their own: a fresh
// temporary folder with HOME and XDG_CONFIG_HOME pointing into it, removed afterwards.

#include "support/environment.h"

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
