// Compares two raw 8-bit RGBA pictures of the same size: fails when a channel of any pixel
// differs by more than the allowed amount, or when more pixels differ at all than allowed.
// A shape or glyph one pixel off shows as a difference of a whole colour, far above either
// limit; rounding in the blending of anti-aliased edges stays within them.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(2);
    }
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

}

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s <a.rgba> <b.rgba> <width> <max channel difference> <max differing pixels>\n", argv[0]);
        return 2;
    }
    const std::vector<unsigned char> a = read_file(argv[1]);
    const std::vector<unsigned char> b = read_file(argv[2]);
    const long width = std::stol(argv[3]);
    const int max_channel = std::stoi(argv[4]);
    const long max_pixels = std::stol(argv[5]);
    if (a.size() != b.size() || a.empty() || a.size() % (4 * static_cast<std::size_t>(width)) != 0) {
        std::fprintf(stderr, "the pictures differ in size: %zu and %zu bytes\n", a.size(), b.size());
        return 1;
    }

    long differing = 0;
    int largest = 0;
    long worst_at = -1;
    for (std::size_t i = 0; i < a.size(); i += 4) {
        int pixel = 0;
        for (std::size_t k = 0; k < 4; ++k)
            pixel = std::max(pixel, std::abs(static_cast<int>(a[i + k]) - static_cast<int>(b[i + k])));
        if (pixel == 0)
            continue;
        differing += 1;
        if (pixel > largest) {
            largest = pixel;
            worst_at = static_cast<long>(i / 4);
        }
    }
    std::printf("%ld pixels differ, by at most %d\n", differing, largest);
    if (largest > max_channel) {
        std::fprintf(stderr, "pixel (%ld, %ld) differs by %d, more than %d\n", worst_at % width, worst_at / width, largest, max_channel);
        return 1;
    }
    if (differing > max_pixels) {
        std::fprintf(stderr, "%ld pixels differ, more than %ld\n", differing, max_pixels);
        return 1;
    }
    return 0;
}
