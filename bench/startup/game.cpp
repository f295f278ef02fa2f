// The game's side of the start-up benchmark: the game's own start-up and frame loop, as the
// program runs them, ended from the inside. It reports when the first frame was presented;
// given a number of seconds, it plays that long instead (moving, turning, holding, dropping,
// starting again after a game over) and reports its peak memory.
//
//   kolvex_startup_game             start-up
//   kolvex_startup_game <seconds>   peak memory after that many seconds of play

#include "report.h"

#include "app/game_handler.h"
#include "app/startup.h"
#include "framework/event_loop.h"
#include "framework/graphics.h"
#include "framework/testing.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using namespace kolvex;

// Presses a key every 40 ms, round the game's controls, and asks to close once the time is up.
class Player final : public fw::EventHandler {
public:
    Player(GameState& state, double seconds)
        : m_game(state)
        , m_end(bench::monotonic_ns() + static_cast<std::int64_t>(seconds * 1e9))
        , m_next_press(bench::monotonic_ns())
    {
    }

    fw::Status update(fw::Context& ctx) override
    {
        constexpr std::array keys = { fw::KeyCode::Left, fw::KeyCode::Up, fw::KeyCode::Right, fw::KeyCode::Z,
            fw::KeyCode::C, fw::KeyCode::Left, fw::KeyCode::X, fw::KeyCode::Space, fw::KeyCode::Return };
        const std::int64_t now = bench::monotonic_ns();
        if (now >= m_end && !m_closing) {
            fw::testing::push_quit(ctx);
            m_closing = true;
        } else if (now >= m_next_press) {
            const fw::KeyCode key = keys[m_presses++ % keys.size()];
            fw::testing::push_key_down(ctx, key);
            fw::testing::push_key_up(ctx, key);
            m_next_press = now + 40'000'000;
        }
        return m_game.update(ctx);
    }
    fw::Status draw(fw::Context& ctx) override { return m_game.draw(ctx); }
    void key_down_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods, bool repeat) override
    {
        m_game.key_down_event(ctx, key, mods, repeat);
    }
    void key_up_event(fw::Context& ctx, fw::KeyCode key, fw::KeyMods mods) override { m_game.key_up_event(ctx, key, mods); }
    void focus_event(fw::Context& ctx, bool gained) override { m_game.focus_event(ctx, gained); }

private:
    GameHandler m_game;
    std::int64_t m_end;
    std::int64_t m_next_press;
    std::size_t m_presses = 0;
    bool m_closing = false;
};

}

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 0.0;
    try {
        StartedGame game = start_game();
        if (seconds <= 0.0) {
            // The close request is handled in the first iteration, which still draws and
            // presents the first frame; the loop ends right after it.
            fw::testing::push_quit(game.built.ctx);
            run_until_closed(game);
            bench::report_first_present();
            if (fw::presented_frames(game.built.ctx) != 1) {
                std::fprintf(stderr, "kolvex_startup_game: the first iteration presented no frame\n");
                return 1;
            }
        } else {
            Player player(game.state, seconds);
            if (fw::Status status = fw::run(game.built.ctx, game.built.events, player); !status) {
                std::fprintf(stderr, "kolvex_startup_game: %s\n", status.error().c_str());
                return 1;
            }
            bench::report_peak_memory();
        }
        std::fflush(stdout);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kolvex_startup_game: %s\n", error.what());
        return 1;
    }
    return 0;
}
