#include "app/startup.h"
#include "framework/audio.h"
#include "framework/context.h"
#include "framework/testing.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/headless.h"
#include "support/board_pictures.h"
#include "support/running_game.h"
#include "support/sample_game.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace kolvex;

// The mixer writes into SDL's disk output as fast as it can, so that the effects started by
// the benchmark finish quickly when it waits for them between rounds.
class FastAudioContext {
public:
    fw::Context& ctx() { return m_headless.ctx(); }

private:
    // Set before the context is built, put back after it is gone.
    struct DiskDriver {
        test::ScopedEnv env;
        DiskDriver()
        {
            test::use_disk_audio(env, "/dev/null", 0);
        }
    } m_driver;
    test::Headless m_headless;
};

// One play_sound of an effect as the game makes it: copy, decode (or find the decoded clip),
// start detached, drop the source. About 14 overlap in the heaviest play, so the benchmark
// lets that many pile up before it waits, untimed, for the mixer to finish them.
void BM_PlayEffect(benchmark::State& state, Clip (*clip_of)(), float volume)
{
    FastAudioContext audio;
    fw::Context& ctx = audio.ctx();
    const Clip clip = clip_of();
    int overlapping = 0;
    for (auto _ : state) {
        fw::AudioSource source = play_sound(ctx, clip.bytes, clip.length, false, true, volume);
        benchmark::DoNotOptimize(source);
        if (++overlapping == 14) {
            state.PauseTiming();
            while (fw::voices_playing(ctx) != 0)
                std::this_thread::yield();
            overlapping = 0;
            state.ResumeTiming();
        }
    }
}

BENCHMARK_CAPTURE(BM_PlayEffect, move, move_clip, 1.0f)->MinTime(0.05)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlayEffect, rotate, rotate_clip, 1.0f)->MinTime(0.05)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlayEffect, line_clear_four_rows, line_clear_clip, 7.0f)->MinTime(0.05)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_PlayEffect, lock, lock_clip, 1.0f)->MinTime(0.05)->Repetitions(3)->ReportAggregatesOnly(true);

// The first play of an effect in a run, a tenth of a second after start-up as the game makes
// it (the music started, the effects made ready), which is sooner than
// any player presses a key after the window appears; beside it the same first play in a
// context where nothing was made ready. Each round builds a context of its own on the dummy
// output, which plays in real time; only the one play_sound is timed.
void BM_FirstPlay(benchmark::State& state, Clip (*clip_of)(), bool after_start_up)
{
    const Clip clip = clip_of();
    for (auto _ : state) {
        test::Headless headless;
        fw::BuiltContext& built = headless.built;
        std::optional<GameState> game;
        if (after_start_up) {
            game.emplace(initial_state(built.ctx, false));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto start = std::chrono::steady_clock::now();
        fw::AudioSource source = play_sound(built.ctx, clip.bytes, clip.length, false, true, 1.0f);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(source);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

#define KOLVEX_FIRST_PLAY(name, clip)                                                                                  \
    BENCHMARK_CAPTURE(BM_FirstPlay, name##_after_start_up, clip, true)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(BM_FirstPlay, name##_cold, clip, false)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond)
KOLVEX_FIRST_PLAY(move, move_clip);
KOLVEX_FIRST_PLAY(rotate, rotate_clip);
KOLVEX_FIRST_PLAY(line_clear, line_clear_clip);
KOLVEX_FIRST_PLAY(lock, lock_clip);
#undef KOLVEX_FIRST_PLAY

// What making the four effects ready costs start-up, on a context that has decoded nothing.
void BM_PrepareEffects(benchmark::State& state)
{
    for (auto _ : state) {
        test::Headless headless;
        fw::BuiltContext& built = headless.built;
        const auto start = std::chrono::steady_clock::now();
        prepare_effects(built.ctx);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_PrepareEffects)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond);

}

namespace {

// Starting the music as start-up does, on a context that has not seen it yet: what the first
// frame waits for.
void BM_StartMusic(benchmark::State& state)
{
    const Clip music = music_clip();
    for (auto _ : state) {
        test::Headless headless;
        fw::BuiltContext& built = headless.built;
        const auto start = std::chrono::steady_clock::now();
        fw::AudioSource source = play_sound(built.ctx, music.bytes, music.length, true, false, 1.0f);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(source);
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_StartMusic)->UseManualTime()->Iterations(12)->Unit(benchmark::kMicrosecond);

}

namespace {

double quantile_of(std::vector<double> values, double q)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

// A key press to the first buffer of output that carries its sound: the press pushed into the
// window system's queue, taken by the game's loop, the piece moved and its move sound started,
// and then the wait for the mixer on the silent output, which keeps real time like a sound
// card. Left and right take turns so that the piece keeps moving; each press comes at another
// moment of the output's buffer. The goal: p99 within one buffer (11.6 ms) and 1 ms.
void BM_KeyToFirstMix(benchmark::State& bench)
{
    test::ScopedEnv env;
    env.set("SDL_AUDIODRIVER", "dummy");
    GameState start = test::dealt_state(7);
    start.current = test::piece_of('T', 0, 3, 0);
    fw::testing::keep_voice_logs();
    test::RunningGame game(std::move(start));
    fw::Context& ctx = game.ctx();
    fw::testing::log_voices(ctx);
    const Clip move = move_clip();
    const std::uint64_t move_hash = fw::clip_hash(move.bytes, move.length);
    std::vector<double> delays;
    std::uint64_t missed = 0;
    bool right = true;
    std::uint64_t round = 0;
    for (auto _ : bench) {
        // Somewhere in the next buffer, a different place each time.
        std::this_thread::sleep_for(std::chrono::microseconds(1000 + (round++ * 7919) % 11000));
        const fw::KeyCode key = right ? fw::KeyCode::Right : fw::KeyCode::Left;
        right = !right;
        fw::clear_voice_history(ctx);
        const auto pressed = std::chrono::steady_clock::now();
        fw::testing::push_key_down(ctx, key);
        benchmark::DoNotOptimize(game.iterate());
        // The move sound this press started, the only sound started since the history was cleared.
        std::uint64_t serial = 0;
        for (const fw::VoiceInfo& voice : fw::started_voices(ctx)) {
            if (voice.clip_hash == move_hash)
                serial = voice.serial;
        }
        std::optional<std::chrono::steady_clock::time_point> first;
        const auto give_up = pressed + std::chrono::milliseconds(200);
        while (serial != 0 && !first && std::chrono::steady_clock::now() < give_up) {
            for (const fw::VoiceInfo& voice : fw::active_voices(ctx)) {
                if (voice.serial == serial && voice.first_mixed_at.time_since_epoch().count() != 0)
                    first = voice.first_mixed_at;
            }
            if (!first)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        fw::testing::push_key_up(ctx, key);
        (void)game.iterate();
        if (!first) {
            ++missed;
            bench.SetIterationTime(0.0);
            continue;
        }
        const double delay = std::chrono::duration<double>(*first - pressed).count();
        delays.push_back(delay);
        bench.SetIterationTime(delay);
    }
    bench.counters["p50_ms"] = quantile_of(delays, 0.5) * 1e3;
    bench.counters["p99_ms"] = quantile_of(delays, 0.99) * 1e3;
    bench.counters["max_ms"] = quantile_of(delays, 1.0) * 1e3;
    bench.counters["unheard"] = static_cast<double>(missed);
}
BENCHMARK(BM_KeyToFirstMix)->UseManualTime()->Iterations(400)->Unit(benchmark::kMillisecond);

}
