// Reads a raw recording of the sound server's monitor (16-bit little-endian stereo, 44 100 Hz)
// for the scripts that play the game through a real sound server.
//
//   recording_probe gaps RECORDING SKIP_SECONDS
//       After the first sound and SKIP_SECONDS more, the stretches of exact silence in both
//       channels of at least 1 ms (music never has one: the server played nothing because the
//       game's stream was late), and the samples at full scale:
//       "gaps N longest_ms M frames F full_scale S"
//   recording_probe stamp RECORDING TIMES
//       Copies standard input (parec's output) to RECORDING block by block, and appends to
//       TIMES a line "WALL_TIME BYTES" as each block arrives: the wall clock read the moment
//       the block is in, and the bytes recorded with it. The sample at byte B was then played
//       no later than the stamp of the first block holding it, so the earliest of the stamps
//       less the bytes before them places the recording on the wall clock.
//   recording_probe onset RECORDING TIMES
//       The wall time of the first sample that is not silence, placed by the stamps in TIMES:
//       "onset WALL_TIME", or "onset none" when the recording holds only silence.
//   recording_probe clocks
//       "REALTIME MONOTONIC" in seconds, read one after the other, the second from the clock
//       the X server stamps its events with (in milliseconds): the coarse monotonic clock when
//       it ticks at least every millisecond, the monotonic clock otherwise. This places the
//       server's event times on the wall clock.
//   recording_probe heard RECORDING TIMES CLIP
//       TIMES holds lines "WALL_TIME BYTES" (how the recording grew) and "key WALL_TIME" (when
//       a key was typed); CLIP is the effect's samples (raw like the recording). For each key,
//       where the effect starts after it, found by matching the clip's waveform against the
//       recording: "key DELAY_MS MATCH", or "key none MATCH" when no stretch within 400 ms
//       matches (MATCH is the best normalised correlation, 1 for the clip alone).
#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int RATE = 44100;

std::vector<std::int16_t> read_raw(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto lo = static_cast<std::uint8_t>(bytes[2 * i]);
        const auto hi = static_cast<std::uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    }
    return samples;
}

int gaps(const char* path, double skip)
{
    const std::vector<std::int16_t> s = read_raw(path);
    const std::size_t frames = s.size() / 2;
    std::size_t start = 0;
    while (start < frames && s[2 * start] == 0 && s[2 * start + 1] == 0)
        ++start;
    start += static_cast<std::size_t>(skip * RATE);
    // The tail may be cut short by the end of the run: its last 50 ms are left out.
    const std::size_t end = frames > RATE / 20 ? frames - RATE / 20 : 0;
    const std::size_t min_run = RATE / 1000;
    std::size_t count = 0, longest = 0, run = 0, full_scale = 0;
    for (std::size_t f = start; f < end; ++f) {
        const int l = s[2 * f], r = s[2 * f + 1];
        full_scale += (std::abs(l) >= 32767 || std::abs(r) >= 32767) ? 1 : 0;
        if (l == 0 && r == 0) {
            ++run;
            continue;
        }
        if (run >= min_run) {
            ++count;
            longest = std::max(longest, run);
        }
        run = 0;
    }
    std::printf("gaps %zu longest_ms %.1f frames %zu full_scale %zu\n", count, 1000.0 * static_cast<double>(longest) / RATE,
        end > start ? end - start : 0, full_scale);
    return 0;
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

int stamp(const char* path, const char* times_path)
{
    const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Other writers append their own lines to the same file (the keys), each in one write.
    const int times = open(times_path, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out < 0 || times < 0) {
        std::perror("recording_probe stamp");
        return 1;
    }
    std::vector<char> block(1 << 16);
    unsigned long long total = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The clock is read first, before anything else can come between the block's arrival
        // and its stamp.
        timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        total += static_cast<unsigned long long>(n);
        if (!write_all(out, block.data(), static_cast<std::size_t>(n)))
            return 1;
        char line[64];
        const int length = std::snprintf(line, sizeof line, "%lld.%06ld %llu\n", static_cast<long long>(now.tv_sec),
            now.tv_nsec / 1000, total);
        if (!write_all(times, line, static_cast<std::size_t>(length)))
            return 1;
    }
    close(out);
    close(times);
    return 0;
}

std::vector<double> differenced(const std::vector<std::int16_t>& s)
{
    std::vector<double> d(s.size(), 0.0);
    for (std::size_t i = 2; i < s.size(); ++i)
        d[i] = static_cast<double>(s[i]) - static_cast<double>(s[i - 2]);
    return d;
}

// When the recording would have begun, by the earliest of the stamps.
double recording_began(const char* times_path)
{
    std::ifstream times(times_path);
    double began = 1e300;
    for (std::string line; std::getline(times, line);) {
        std::istringstream words(line);
        std::string first;
        double bytes = 0;
        if (words >> first && first != "key" && words >> bytes && bytes > 0)
            began = std::min(began, std::atof(first.c_str()) - bytes / (4.0 * RATE));
    }
    return began;
}

int onset(const char* path, const char* times_path)
{
    const std::vector<std::int16_t> s = read_raw(path);
    const double began = recording_began(times_path);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != 0 && began < 1e300) {
            std::printf("onset %.6f\n", began + static_cast<double>(i / 2) / RATE);
            return 0;
        }
    }
    std::printf("onset none\n");
    return 0;
}

int heard(const char* path, const char* times_path, const char* clip_path)
{
    // Matched through a first difference (a gentle high pass): the clicks and ticks of the
    // effects stand out of the music far more there.
    const std::vector<double> rec = differenced(read_raw(path));
    const std::vector<double> clip = differenced(read_raw(clip_path));
    const std::size_t rec_frames = rec.size() / 2;
    const std::size_t clip_frames = clip.size() / 2;
    std::ifstream times(times_path);
    std::vector<double> keys;
    // When the recording would have begun, by each line of its growth: the file grows in
    // bursts, always some time after the sound, and the server's clock drifts a little from
    // the wall clock, so each key is placed by the growth around it.
    std::vector<std::pair<double, double>> began;
    for (std::string line; std::getline(times, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "key") {
            double t = 0;
            if (words >> t)
                keys.push_back(t);
            continue;
        }
        double bytes = 0;
        if (words >> bytes && bytes > 0) {
            const double t = std::atof(first.c_str());
            began.emplace_back(t, t - bytes / (4.0 * RATE));
        }
    }
    if (keys.empty() || began.empty() || clip_frames == 0) {
        std::printf("no timing\n");
        return 1;
    }
    double clip_energy = 0;
    for (const double c : clip)
        clip_energy += c * c;
    const std::size_t window = static_cast<std::size_t>(0.4 * RATE);
    for (const double key : keys) {
        // The earliest-arriving sample of the two seconds around the key tells best.
        double t0 = 1e300;
        for (const auto& [t, start] : began) {
            if (std::abs(t - key) < 2.0)
                t0 = std::min(t0, start);
        }
        const double at_seconds = key - t0;
        if (at_seconds < 0) {
            std::printf("key none 0\n");
            continue;
        }
        const std::size_t at = static_cast<std::size_t>(at_seconds * RATE);
        double best = 0;
        std::size_t best_lag = 0;
        for (std::size_t lag = 0; lag < window && at + lag + clip_frames <= rec_frames; ++lag) {
            double dot = 0, energy = 0;
            const double* r = rec.data() + 2 * (at + lag);
            for (std::size_t i = 0; i < 2 * clip_frames; ++i) {
                dot += r[i] * clip[i];
                energy += r[i] * r[i];
            }
            const double match = energy > 0 ? dot / std::sqrt(energy * clip_energy) : 0;
            if (match > best) {
                best = match;
                best_lag = lag;
            }
        }
        if (best >= 0.5)
            std::printf("key %.1f %.2f\n", 1000.0 * static_cast<double>(best_lag) / RATE, best);
        else
            std::printf("key none %.2f\n", best);
    }
    return 0;
}

}

int clocks()
{
    timespec resolution {};
    const clockid_t server_clock
        = clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0 && resolution.tv_sec == 0 && resolution.tv_nsec <= 1000000
        ? CLOCK_MONOTONIC_COARSE
        : CLOCK_MONOTONIC;
    timespec monotonic {};
    timespec real {};
    clock_gettime(server_clock, &monotonic);
    clock_gettime(CLOCK_REALTIME, &real);
    std::printf("%lld.%09ld %lld.%09ld\n", static_cast<long long>(real.tv_sec), real.tv_nsec,
        static_cast<long long>(monotonic.tv_sec), monotonic.tv_nsec);
    return 0;
}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "gaps" && argc == 4)
        return gaps(argv[2], std::atof(argv[3]));
    if (command == "stamp" && argc == 4)
        return stamp(argv[2], argv[3]);
    if (command == "clocks" && argc == 2)
        return clocks();
    if (command == "onset" && argc == 4)
        return onset(argv[2], argv[3]);
    if (command == "heard" && argc == 5)
        return heard(argv[2], argv[3], argv[4]);
    std::cerr << "usage: recording_probe gaps RECORDING SKIP_SECONDS | stamp RECORDING TIMES | onset RECORDING TIMES | clocks | heard RECORDING TIMES CLIP\n";
    return 2;
}
