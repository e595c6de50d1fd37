// Draws the launcher's icon, a sword, and writes it as tarnvale.ico: one
// 16 by 16 image of 256 colours (8 bits a pixel), the form Explorer shows
// for small icons. The image is the pixel map below, so a change to the icon
// is a readable change to this file; tarnvale.ico is committed beside it and
// a test checks that the two agree.
//
//   make_icon <output.ico>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// One character a pixel, top row first. '.' is transparent.
constexpr const char* pixel_map[16] = {
    "..............kk",  //
    ".............kwk",  //
    "............kwsk",  //
    "...........kwsk.",  //
    "..........kwsk..",  //
    ".........kwsk...",  //
    "..kk....kwsk....",  //
    "..kgk..kwsk.....",  //
    "...kgkkwsk......",  //
    "....kgwsk.......",  //
    "....kbkgk.......",  //
    "...kbk.kgk......",  //
    "..kbk...kgk.....",  //
    ".kbk.....kk.....",  //
    "kgk.............",  //
    "kk..............",  //
};

struct colour {
    char key;
    std::uint8_t red, green, blue;
};

// Palette entries in index order; the rest of the 256 entries stay black.
constexpr colour palette[] = {
    {'.', 0, 0, 0},        // behind the transparency mask
    {'k', 24, 20, 28},     // outline
    {'w', 240, 244, 248},  // blade edge
    {'s', 150, 160, 176},  // blade
    {'g', 212, 168, 40},   // guard and pommel
    {'b', 110, 62, 28},    // grip
};

int palette_index(char key) {
    for (int i = 0; i < static_cast<int>(std::size(palette)); ++i)
        if (palette[i].key == key) return i;
    std::fprintf(stderr, "make_icon: no colour for '%c'\n", key);
    return -1;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(v & 0xff);
    out.push_back((v >> 8) & 0xff);
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon <output.ico>\n");
        return 2;
    }
    constexpr int size = 16;
    constexpr int colours = 256;
    constexpr int mask_row_bytes = 4;  // 16 bits, padded to 32
    constexpr std::uint32_t image_bytes = 40 + colours * 4 + size * size + size * mask_row_bytes;

    std::vector<std::uint8_t> ico;
    // The icon directory with its one entry.
    put16(ico, 0);
    put16(ico, 1);  // an icon, not a cursor
    put16(ico, 1);
    ico.push_back(size);
    ico.push_back(size);
    ico.push_back(0);  // colour count: 0 means 256 or more
    ico.push_back(0);
    put16(ico, 1);  // planes
    put16(ico, 8);  // bits a pixel
    put32(ico, image_bytes);
    put32(ico, 6 + 16);

    // The bitmap header: the height counts the colour rows and the mask rows.
    put32(ico, 40);
    put32(ico, size);
    put32(ico, 2 * size);
    put16(ico, 1);
    put16(ico, 8);
    put32(ico, 0);  // uncompressed
    put32(ico, size * size + size * mask_row_bytes);
    put32(ico, 0);
    put32(ico, 0);
    put32(ico, 0);
    put32(ico, 0);

    for (int i = 0; i < colours; ++i) {
        const bool used = i < static_cast<int>(std::size(palette));
        ico.push_back(used ? palette[i].blue : 0);
        ico.push_back(used ? palette[i].green : 0);
        ico.push_back(used ? palette[i].red : 0);
        ico.push_back(0);
    }

    // Bitmaps run bottom row first.
    for (int row = size - 1; row >= 0; --row) {
        for (int column = 0; column < size; ++column) {
            const int index = palette_index(pixel_map[row][column]);
            if (index < 0) return 1;
            ico.push_back(static_cast<std::uint8_t>(index));
        }
    }
    for (int row = size - 1; row >= 0; --row) {
        std::array<std::uint8_t, mask_row_bytes> mask{};
        for (int column = 0; column < size; ++column)
            if (pixel_map[row][column] == '.') mask[column / 8] |= 0x80 >> (column % 8);
        ico.insert(ico.end(), mask.begin(), mask.end());
    }

    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(ico.data(), 1, ico.size(), file) != ico.size() ||
        std::fclose(file) != 0) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
