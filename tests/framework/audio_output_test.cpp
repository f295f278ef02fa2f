// An output that goes away and comes back, on SDL's disk driver writing into a named pipe that
// the test reads: when the test stops reading, the driver's write fails and SDL reports the
// output removed (SDL_AUDIODEVICEREMOVED), the same event and the same path in the framework as
// an unplugged device or a sound server that stopped. Opening the pipe for writing waits until
// the test reads again, as opening an output on a busy server waits for the server: the frame
// loop runs on meanwhile.

#include "framework/audio.h"

#include "framework/event_loop.h"
#include "framework/testing.h"
#include "sound/sounds.h"
#include "support/environment.h"
#include "support/headless.h"
#include "support/scratch_folder.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kolvex::Clip;
using kolvex::test::CapturedStderr;
using kolvex::test::ScopedEnv;
using kolvex::test::ScratchFolder;
namespace fs = std::filesystem;

// Bytes of output in a second, whatever the sample format: at most 4 bytes a sample.
constexpr std::size_t SECOND_BYTES = 44100 * 2 * 4;

using kolvex::test::wait_until;

// Whether any of the bytes is not 0: silence is all zero bytes, in 16-bit and in float samples.
bool sounds(const std::vector<std::uint8_t>& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// The reading end of the pipe the disk driver writes the output into. While it listens, a
// thread of its own reads everything that arrives.
class PipeEar {
public:
    explicit PipeEar(fs::path path)
        : m_path(std::move(path))
    {
        if (mkfifo(m_path.c_str(), 0600) != 0)
            throw std::runtime_error("could not make the pipe");
    }
    ~PipeEar() { hang_up(); }
    PipeEar(const PipeEar&) = delete;
    PipeEar& operator=(const PipeEar&) = delete;

    const fs::path& path() const { return m_path; }
    bool listening() const { return m_fd >= 0; }

    void listen()
    {
        if (listening())
            return;
        // Opened without waiting for a writer, then read with waiting.
        m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (m_fd < 0)
            throw std::runtime_error("could not open the pipe");
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
        m_stop = false;
        m_reader = std::thread([this] { read_all(); });
    }

    // Stops reading and closes the pipe: the next write into it fails.
    void hang_up()
    {
        if (!listening())
            return;
        m_stop = true;
        m_reader.join();
        close(m_fd);
        m_fd = -1;
    }

    std::size_t heard() const
    {
        const std::lock_guard lock(m_mutex);
        return m_bytes.size();
    }
    std::vector<std::uint8_t> bytes(std::size_t from, std::size_t to) const
    {
        const std::lock_guard lock(m_mutex);
        to = std::min(to, m_bytes.size());
        from = std::min(from, to);
        return { m_bytes.begin() + static_cast<std::ptrdiff_t>(from), m_bytes.begin() + static_cast<std::ptrdiff_t>(to) };
    }
    // Waits until `count` more bytes than `from` have arrived and gives them.
    std::vector<std::uint8_t> next(std::size_t from, std::size_t count) const
    {
        EXPECT_TRUE(wait_until([&] { return heard() >= from + count; })) << "the output stopped";
        return bytes(from, from + count);
    }

private:
    void read_all()
    {
        std::vector<std::uint8_t> block(65536);
        while (!m_stop) {
            pollfd ready { m_fd, POLLIN, 0 };
            if (poll(&ready, 1, 10) <= 0)
                continue;
            const ssize_t got = read(m_fd, block.data(), block.size());
            if (got <= 0) {
                // The writer closed its end: nothing comes until it opens it again.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            const std::lock_guard lock(m_mutex);
            m_bytes.insert(m_bytes.end(), block.begin(), block.begin() + got);
        }
    }

    fs::path m_path;
    int m_fd = -1;
    std::atomic<bool> m_stop { false };
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::vector<std::uint8_t> m_bytes;
};

// A write into a pipe nobody reads raises SIGPIPE, which would end the test program; the
// driver's write is to fail instead, as a device's or a server's does.
class NoSigpipe {
public:
    NoSigpipe() { m_old = std::signal(SIGPIPE, SIG_IGN); }
    ~NoSigpipe() { std::signal(SIGPIPE, m_old); }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    void (*m_old)(int) = SIG_DFL;
};

// The frame loop with nothing of a game in it.
class IdleGame : public fw::EventHandler {
public:
    fw::Status update(fw::Context&) override { return fw::Status::ok(); }
    fw::Status draw(fw::Context&) override { return fw::Status::ok(); }
};

struct Loop {
    explicit Loop(fw::Context& context)
        : ctx(context)
    {
    }

    fw::Context& ctx;
    fw::EventSource events;
    IdleGame game;
    std::uint64_t iterations = 0;

    void step()
    {
        ASSERT_TRUE(fw::run_iteration(ctx, events, game).is_ok());
        ++iterations;
    }
    // Steps the loop until the condition holds, the way the game's loop runs on meanwhile.
    bool step_until(const std::function<bool()>& condition)
    {
        return wait_until([&] {
            step();
            return condition();
        });
    }
};

struct ReopenCase {
    const char* name;
    bool muted;
};

// Why the tests that lose the disk driver's output cannot run where SDL 3 is underneath: the
// real-server restart tests show the output coming back there.
constexpr const char* LOSS_UNREPORTED_ON_SDL3 = "SDL 3 keeps an output opened on the default device when its device "
                                                "is lost, to move it to the next default one, and reports only the "
                                                "device's removal as that of a device nobody had open: the disk "
                                                "driver's lost output is never reported to the game";

// The music goes on once the output is back, an effect is heard again, and a muted player
// hears nothing until the music is resumed; nothing reaches standard error on the way.
TEST(AudioReopen, AnOutputThatGoesAwayComesBackWithItsMusicAndEffects)
{
    if (fw::testing::sdl3_underneath())
        GTEST_SKIP() << LOSS_UNREPORTED_ON_SDL3;
    const ReopenCase cases[] = { { "not muted", false }, { "muted", true } };
    const Clip music_clip = kolvex::music_clip();
    const Clip move = kolvex::move_clip();
    for (const ReopenCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder dir { "kolvex-reopen" };
        PipeEar ear { dir.path() / "output" };
        ScopedEnv env;
        kolvex::test::use_disk_audio(env, ear.path().string(), 0);
        const NoSigpipe no_sigpipe;
        // The output opens the pipe when the context is built, and waits for a reader.
        ear.listen();
        kolvex::test::Headless h;
        // Whatever fails, the pipe has a reader again before the context goes: the output's
        // destruction waits for the opening under way.
        struct ListenAtTheEnd {
            PipeEar& ear;
            ~ListenAtTheEnd() { ear.listen(); }
        } listen_at_the_end { ear };
        fw::Context& ctx = h.ctx();
        Loop loop { ctx };
        fw::AudioSource music;
        {
            // A muted start is silent from its first buffer.
            const fw::AudioHold hold(ctx);
            music = kolvex::play_sound(ctx, music_clip.bytes, music_clip.length, true, false, 1.0f);
            if (c.muted)
                music.pause();
        }
        const std::vector<std::uint8_t> before = ear.next(ear.heard(), SECOND_BYTES);
        EXPECT_EQ(sounds(before), !c.muted) << "before the output went away";

        CapturedStderr errors;
        ear.hang_up();
        // The driver's next write fails; the loop sees the removal in the frame that follows.
        ASSERT_TRUE(loop.step_until([&] { return !fw::audio_output_open(ctx); })) << "the loss was not noticed";
        EXPECT_EQ(music.paused(), c.muted);
        // Opening the pipe again waits for a reader, on the reopening thread; the loop runs
        // on, and the game plays its effects unheard.
        const std::uint64_t away_from = loop.iterations;
        while (loop.iterations < away_from + 200) {
            loop.step();
            if (!c.muted)
                kolvex::play_effect(ctx, move);
        }
        EXPECT_FALSE(fw::audio_output_open(ctx)) << "an output opened without a reader";
        EXPECT_EQ(music.paused(), c.muted);

        const std::size_t back_from = ear.heard();
        ear.listen();
        ASSERT_TRUE(loop.step_until([&] { return fw::audio_output_open(ctx); })) << "the output did not come back";
        EXPECT_EQ(fw::audio_output_reopenings(ctx), 1);
        EXPECT_EQ(music.paused(), c.muted);
        const std::vector<std::uint8_t> after = ear.next(back_from, SECOND_BYTES);
        EXPECT_EQ(sounds(after), !c.muted) << "after the output came back";

        if (c.muted) {
            // Nothing plays: what sounds now is the effect. Where the output is read from is
            // taken before the sound starts: the disk driver writes as fast as it is read, so
            // the whole effect may be through by the time the call returns.
            const std::size_t effect_from = ear.heard();
            kolvex::play_effect(ctx, move);
            EXPECT_TRUE(sounds(ear.next(effect_from, SECOND_BYTES))) << "the effect was not heard";
            const std::size_t music_from = ear.heard();
            music.resume();
            loop.step();
            EXPECT_TRUE(sounds(ear.next(music_from, SECOND_BYTES))) << "the music did not resume";
        }
        EXPECT_EQ(errors.text(), "");
    }
}

// Loss after loss, as a server that restarts twice or a device plugged in and out: every
// output that comes back plays the effects started on it, and the music goes on.
TEST(AudioReopen, EveryOutputOfManyLossesInARowPlaysTheEffectsAgain)
{
    if (fw::testing::sdl3_underneath())
        GTEST_SKIP() << LOSS_UNREPORTED_ON_SDL3;
    constexpr int LOSSES = 12;
    ScratchFolder dir { "kolvex-reopen" };
    PipeEar ear { dir.path() / "output" };
    ScopedEnv env;
    kolvex::test::use_disk_audio(env, ear.path().string(), 0);
    const NoSigpipe no_sigpipe;
    ear.listen();
    kolvex::test::Headless h;
    struct ListenAtTheEnd {
        PipeEar& ear;
        ~ListenAtTheEnd() { ear.listen(); }
    } listen_at_the_end { ear };
    fw::Context& ctx = h.ctx();
    Loop loop { ctx };
    const Clip music_clip = kolvex::music_clip();
    const Clip move = kolvex::move_clip();
    fw::AudioSource music = kolvex::play_sound(ctx, music_clip.bytes, music_clip.length, true, false, 1.0f);
    for (int loss = 1; loss <= LOSSES; ++loss) {
        SCOPED_TRACE("loss " + std::to_string(loss));
        ear.hang_up();
        ASSERT_TRUE(loop.step_until([&] { return !fw::audio_output_open(ctx); })) << "the loss was not noticed";
        ear.listen();
        ASSERT_TRUE(loop.step_until([&] { return fw::audio_output_open(ctx); })) << "the output did not come back";
        EXPECT_EQ(fw::audio_output_reopenings(ctx), loss);
        EXPECT_TRUE(music.playing());
        // The music alone, then with the effect: the effect is mixed into the output.
        fw::clear_voice_history(ctx);
        kolvex::play_effect(ctx, move);
        const std::vector<fw::VoiceInfo> started = fw::started_voices(ctx);
        ASSERT_EQ(started.size(), 1u);
        const std::uint64_t serial = started[0].serial;
        const bool mixed = wait_until([&] {
            loop.step();
            for (const fw::VoiceInfo& v : fw::started_voices(ctx)) {
                if (v.serial == serial && v.frames_mixed > 0)
                    return true;
            }
            return false;
        });
        EXPECT_TRUE(mixed) << "the effect was not mixed on the output that came back";
        EXPECT_TRUE(sounds(ear.next(ear.heard(), SECOND_BYTES / 4))) << "nothing heard";
    }
}

// The output that the retries opened is lost too before the frame loop takes it back (a server
// that goes again right after it came back): it is handed over again as soon as it is taken
// back, and the next one plays.
TEST(AudioReopen, AnOutputLostBeforeItIsTakenBackIsReopenedAgain)
{
    if (fw::testing::sdl3_underneath())
        GTEST_SKIP() << LOSS_UNREPORTED_ON_SDL3;
    ScratchFolder dir { "kolvex-reopen" };
    PipeEar ear { dir.path() / "output" };
    ScopedEnv env;
    kolvex::test::use_disk_audio(env, ear.path().string(), 0);
    const NoSigpipe no_sigpipe;
    ear.listen();
    kolvex::test::Headless h;
    struct ListenAtTheEnd {
        PipeEar& ear;
        ~ListenAtTheEnd() { ear.listen(); }
    } listen_at_the_end { ear };
    fw::Context& ctx = h.ctx();
    Loop loop { ctx };
    const Clip music_clip = kolvex::music_clip();
    fw::AudioSource music = kolvex::play_sound(ctx, music_clip.bytes, music_clip.length, true, false, 1.0f);
    ear.hang_up();
    ASSERT_TRUE(loop.step_until([&] { return !fw::audio_output_open(ctx); }));
    // The retries open the pipe again and play into it; the loop does not run meanwhile.
    const std::size_t from = ear.heard();
    ear.listen();
    EXPECT_TRUE(sounds(ear.next(from, SECOND_BYTES))) << "the new output did not play";
    EXPECT_FALSE(fw::audio_output_open(ctx));
    ear.hang_up();
    ASSERT_TRUE(wait_until([&] { return fw::audio_removal_pending(ctx); })) << "the new output was not reported lost";
    loop.step();
    EXPECT_EQ(fw::audio_output_reopenings(ctx), 1);
    EXPECT_FALSE(fw::audio_output_open(ctx)) << "a lost output was kept";
    ear.listen();
    ASSERT_TRUE(loop.step_until([&] { return fw::audio_output_open(ctx); })) << "the output did not come back";
    EXPECT_EQ(fw::audio_output_reopenings(ctx), 2);
    EXPECT_TRUE(sounds(ear.next(ear.heard(), SECOND_BYTES))) << "the music was not heard";
}

// With no output at the start, the game plays on SDL's silent driver; the same retries bring
// a real output in once one can be opened (here: once the folder of the disk driver's file
// exists), and the music is heard on it.
TEST(AudioReopen, AStartWithoutAnOutputGetsOneWhenItAppears)
{
    ScratchFolder dir { "kolvex-reopen" };
    const fs::path later = dir.path() / "later";
    const fs::path file = later / "output.raw";
    ScopedEnv env;
    kolvex::test::use_disk_audio(env, file.string(), 0);
    CapturedStderr errors;
    kolvex::test::Headless h;
    fw::Context& ctx = h.ctx();
    Loop loop { ctx };
    const Clip music_clip = kolvex::music_clip();
    fw::AudioSource music = kolvex::play_sound(ctx, music_clip.bytes, music_clip.length, true, false, 1.0f);
    EXPECT_TRUE(music.playing());
    // The silent stand-in is handed over at the first iteration, and the retries find nothing.
    loop.step();
    EXPECT_FALSE(fw::audio_output_open(ctx));
    while (loop.iterations < 200)
        loop.step();
    EXPECT_FALSE(fw::audio_output_open(ctx));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(music.playing());

    fs::create_directory(later);
    ASSERT_TRUE(loop.step_until([&] { return fw::audio_output_open(ctx); })) << "no output was found";
    EXPECT_EQ(fw::audio_output_reopenings(ctx), 1);
    EXPECT_TRUE(music.playing());
    const bool heard = wait_until([&] {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return sounds(bytes);
    });
    EXPECT_TRUE(heard) << "the music was not heard on the new output";
    EXPECT_EQ(errors.text(), "");
}

}
