#include "framework/audio.h"
#include "framework/context.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/headless.h"

#include <benchmark/benchmark.h>

#include <thread>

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
            env.set("SDL_AUDIODRIVER", "disk");
            env.set("SDL_DISKAUDIOFILE", "/dev/null");
            env.set("SDL_DISKAUDIODELAY", "0");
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
            while (!fw::active_voices(ctx).empty())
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

}
