// Reads the screenshots and the audio recordings of the real-window tests, so that the shell
// scenarios can ask plain questions of them.
//
//   screen_probe board <shot.ppm>              the well as 21 lines of 10 cells, row -1 first
//   screen_probe pixel <shot.ppm> X Y          "R G B" of one pixel
//   screen_probe count <shot.ppm> X0 Y0 X1 Y1 R G B
//                                              pixels of exactly that colour in [X0,X1) x [Y0,Y1)
//   screen_probe bounds <shot.ppm> X0 Y0 X1 Y1 R G B
//                                              "MINX MINY MAXX MAXY" of that colour in the area,
//                                              or "none"
//   screen_probe kinds <shot.ppm> X0 Y0 X1 Y1  letters of the piece colours seen in the area
//   screen_probe diff <a.ppm> <b.ppm> X0 Y0 X1 Y1
//                                              pixels that differ between the two in the area
//   screen_probe peak <pcm> FROM [TO]          largest magnitude of the float samples between
//                                              those byte offsets (to the end if no TO), in
//                                              steps of a 16-bit sample (full scale 32768)
//
// In the board picture each cell is read at its centre: '.' black, 'g' the ghost's grey,
// 'x' the light grey of a finished game, 'w' white, a letter for a piece colour, '?' otherwise.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Named {
    char name;
    Rgb rgb;
};

const Named kColours[] = {
    { '.', { 0, 0, 0 } },
    { 'g', { 100, 100, 100 } },
    { 'x', { 200, 200, 200 } },
    { 'w', { 255, 255, 255 } },
    { 'I', { 0, 255, 255 } },
    { 'J', { 0, 0, 255 } },
    { 'L', { 255, 128, 0 } },
    { 'O', { 255, 255, 0 } },
    { 'S', { 0, 255, 0 } },
    { 'T', { 255, 0, 255 } },
    { 'Z', { 255, 0, 0 } },
};

char name_of(Rgb c)
{
    for (const Named& n : kColours) {
        if (n.rgb == c)
            return n.name;
    }
    return '?';
}

[[noreturn]] void fail(const std::string& why)
{
    std::cerr << "screen_probe: " << why << "\n";
    std::exit(2);
}

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;

    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is outside the picture");
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
        return { bytes[i], bytes[i + 1], bytes[i + 2] };
    }
};

std::vector<std::uint8_t> read_all(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        fail("cannot open " + path);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A binary PPM (P6) with 8-bit channels, as ImageMagick writes it.
Image read_ppm(const std::string& path)
{
    const std::vector<std::uint8_t> data = read_all(path);
    std::size_t pos = 0;
    auto skip_space = [&] {
        while (pos < data.size()) {
            if (data[pos] == '#') {
                while (pos < data.size() && data[pos] != '\n')
                    ++pos;
            } else if (std::isspace(data[pos])) {
                ++pos;
            } else {
                break;
            }
        }
    };
    auto number = [&] {
        skip_space();
        int value = 0;
        bool any = false;
        while (pos < data.size() && std::isdigit(data[pos])) {
            value = value * 10 + (data[pos++] - '0');
            any = true;
        }
        if (!any)
            fail(path + " is not a binary PPM");
        return value;
    };
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6')
        fail(path + " is not a binary PPM");
    pos = 2;
    Image image;
    image.width = number();
    image.height = number();
    if (number() != 255)
        fail(path + " does not have 8-bit channels");
    ++pos; // the single whitespace byte before the pixels
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
    if (data.size() < pos + size)
        fail(path + " is cut short");
    image.bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return image;
}

int arg(char** argv, int i) { return std::atoi(argv[i]); }

}

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "board" && argc == 3) {
        const Image image = read_ppm(argv[2]);
        for (int row = -1; row < 20; ++row) {
            std::string line;
            for (int col = 0; col < 10; ++col)
                line += name_of(image.at(140 + 20 * col + 10, 30 + 20 * row + 10));
            std::cout << line << "\n";
        }
        return 0;
    }
    if (command == "pixel" && argc == 5) {
        const Rgb c = read_ppm(argv[2]).at(arg(argv, 3), arg(argv, 4));
        std::cout << c.r << " " << c.g << " " << c.b << "\n";
        return 0;
    }
    if (command == "count" && argc == 10) {
        const Image image = read_ppm(argv[2]);
        const Rgb wanted { arg(argv, 7), arg(argv, 8), arg(argv, 9) };
        long count = 0;
        for (int y = arg(argv, 4); y < arg(argv, 6); ++y) {
            for (int x = arg(argv, 3); x < arg(argv, 5); ++x)
                count += image.at(x, y) == wanted;
        }
        std::cout << count << "\n";
        return 0;
    }
    if (command == "bounds" && argc == 10) {
        const Image image = read_ppm(argv[2]);
        const Rgb wanted { arg(argv, 7), arg(argv, 8), arg(argv, 9) };
        int min_x = -1, min_y = -1, max_x = -1, max_y = -1;
        for (int y = arg(argv, 4); y < arg(argv, 6); ++y) {
            for (int x = arg(argv, 3); x < arg(argv, 5); ++x) {
                if (!(image.at(x, y) == wanted))
                    continue;
                if (min_x < 0 || x < min_x)
                    min_x = x;
                if (min_y < 0)
                    min_y = y;
                max_x = std::max(max_x, x);
                max_y = y;
            }
        }
        if (min_x < 0)
            std::cout << "none\n";
        else
            std::cout << min_x << " " << min_y << " " << max_x << " " << max_y << "\n";
        return 0;
    }
    if (command == "kinds" && argc == 7) {
        const Image image = read_ppm(argv[2]);
        std::string seen;
        for (const char letter : std::string("IJLOSTZ")) {
            Rgb rgb {};
            for (const Named& n : kColours) {
                if (n.name == letter)
                    rgb = n.rgb;
            }
            bool found = false;
            for (int y = arg(argv, 4); y < arg(argv, 6) && !found; ++y) {
                for (int x = arg(argv, 3); x < arg(argv, 5) && !found; ++x)
                    found = image.at(x, y) == rgb;
            }
            if (found)
                seen += letter;
        }
        std::cout << seen << "\n";
        return 0;
    }
    if (command == "diff" && argc == 8) {
        const Image a = read_ppm(argv[2]);
        const Image b = read_ppm(argv[3]);
        long count = 0;
        for (int y = arg(argv, 5); y < arg(argv, 7); ++y) {
            for (int x = arg(argv, 4); x < arg(argv, 6); ++x)
                count += !(a.at(x, y) == b.at(x, y));
        }
        std::cout << count << "\n";
        return 0;
    }
    if (command == "peak" && (argc == 4 || argc == 5)) {
        const std::vector<std::uint8_t> pcm = read_all(argv[2]);
        std::size_t from = std::strtoul(argv[3], nullptr, 10) & ~std::size_t { 3 };
        std::size_t to = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : pcm.size();
        if (to > pcm.size())
            to = pcm.size();
        float peak = 0.0f;
        for (std::size_t i = from; i + 3 < to; i += 4) {
            float sample = 0.0f;
            std::memcpy(&sample, pcm.data() + i, sizeof sample);
            peak = std::max(peak, std::abs(sample));
        }
        std::cout << std::lround(peak * 32768.0f) << "\n";
        return 0;
    }
    std::cerr << "usage: screen_probe board|pixel|count|bounds|kinds|diff|peak ... (see the source)\n";
    return 2;
}
