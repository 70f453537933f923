// Writes one PNG for a person to look at: the game screen put together from the generated
// textures the way the app lays them out (some keys held at different travel stages, a few
// notes on the staff, record and play lit), followed by every texture of the asset root
// on a checkerboard, each labelled with its resource path and size.
//
//   contact_sheet <asset root> <output png> [scale of the screen picture, default 1]
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Loads the pictures under the asset root, draws a mock-up of the game screen from them and then a
// grid with each picture on its own tile, and writes it all as one PNG. main fills both the sorted
// list for the grid and g_textures, which share the same surfaces, and must do so before
// DrawScreen runs, because Draw finds its pictures there by path. The surfaces live until the
// program ends. Layout is in virtual units for the screen and in sheet pixels for the grid.
struct Texture {
    std::string path;
    cairo_surface_t* surface;
};

std::map<std::string, cairo_surface_t*> g_textures;

cairo_surface_t* Tex(const std::string& path) {
    auto it = g_textures.find(path);
    return it == g_textures.end() ? nullptr : it->second;
}

// Draws the texture-coordinate rectangle (u, v, uw, vh) of `path` over the rectangle
// (x, y, w, h), multiplied by a grey tint and alpha.
void Draw(cairo_t* cr, const std::string& path, double x, double y, double w, double h,
          double u = 0, double v = 0, double uw = 1, double vh = 1, double grey = 1,
          double alpha = 1) {
    cairo_surface_t* s = Tex(path);
    // A picture missing from the asset root leaves a gap in the mock-up and does not stop the
    // sheet.
    if (!s) return;
    const double tw = cairo_image_surface_get_width(s), th = cairo_image_surface_get_height(s);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    // Sizes the picture so that the chosen part just fills w by h: a part 0.1425 wide of a 1000
    // texel picture is 142.5 texels, so w = 106.875 gives a scale of 0.75. The shift below brings
    // its corner to (x, y), and the clip cuts off the rest.
    cairo_scale(cr, w / (uw * tw), h / (vh * th));
    cairo_translate(cr, -u * tw, -v * th);
    if (grey < 1.0) {
        // The tinted textures of this kind are white pictures: tint = colour through the mask.
        cairo_set_source_rgba(cr, grey, grey, grey, alpha);
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(s);
        cairo_pattern_set_filter(mask, CAIRO_FILTER_GOOD);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
    } else {
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
    }
    cairo_restore(cr);
}

// The game screen on the 1600 x 1000 virtual screen.
void DrawScreen(cairo_t* cr) {
    cairo_set_source_rgb(cr, 0.02, 0.02, 0.02);
    cairo_paint(cr);
    Draw(cr, "Image/Menu/Leather", 0, 0, 1600, 570);
    for (int i = 2; i <= 6; ++i) Draw(cr, "Image/SheetMusic/Line", 270, 230 - i * 13, 1000, 1, 0, 0, 1, 1, 0.5);
    // Lines are 13 apart, counted from y = 230. The three loops skip y = 217 (i = 1 upwards) and y
    // = 295 (i = 5 downwards), where the ledger lines for notes 12 and 0 go.
    for (int i = 0; i <= 4; ++i) Draw(cr, "Image/SheetMusic/Line", 270, 230 + i * 13, 1000, 1, 0, 0, 1, 1, 0.5);
    for (int i = 6; i <= 10; ++i) Draw(cr, "Image/SheetMusic/Line", 270, 230 + i * 13, 1000, 1, 0, 0, 1, 1, 0.5);
    struct Logged {
        int note;
        bool sharp;
    };
    const std::vector<Logged> log = {{-14, false}, {-9, false}, {-6, true}, {-2, false}, {0, false},
                                     {1, true},    {3, false},  {5, false}, {8, true},  {12, false},
                                     {14, false},  {16, false}, {18, false}, {2, false}, {-13, false}};
    const int n = static_cast<int>(log.size());
    for (int k = 0; k < n; ++k) {
        // The newest note, k = n - 1, stands at 1060 and each older one 40 further left, so the
        // first of the fifteen is at 500.
        const double x = 1100 - 40.0 * (n - k);
        const int p = log[k].note;
        auto ledger = [&](double y) { Draw(cr, "Image/SheetMusic/Line", x + 3, y, 30, 1, 0, 0, 1, 1, 0.5); };
        if (p == -13 || p == -12) ledger(230 + 11 * 13);
        if (p == -14) { ledger(230 + 11 * 13); ledger(230 + 12 * 13); }
        if (p == 0) ledger(230 + 5 * 13);
        if (p == 12) ledger(230 - 13);
        const double grey = k == n - 1 ? 1.0 : 0.75;
        Draw(cr, "Image/SheetMusic/Voice", x, 230 + 6 - 13 * 0.5 * p, 45, 90, 0, 0, 1, 1, grey);
        if (log[k].sharp) Draw(cr, "Image/SheetMusic/Cross", x - 5, 230 + 16 - 13 * 0.5 * p, 30, 30, 0, 0, 1, 1, grey);
    }
    // The order of these calls is the stacking: the left wheel goes over ZuvorTexture, the record
    // and play pictures over the right wheel, and LockButton2 over part of LockButton.
    Draw(cr, "Image/Menu/InstrumentZuvor", 550, 440, 500, 40);
    Draw(cr, "Image/Menu/Texture/ZuvorTexture", 140, 160, 200, 200);
    Draw(cr, "Image/Menu/Logo", 660, 10, 300, 100);
    Draw(cr, "Image/Menu/LeftWheel", 40, 70, 390, 390);
    Draw(cr, "Image/Menu/RightWheel", 1160, 35, 400, 420);
    Draw(cr, "Image/Menu/RecordTexture", 1480, 77, 40, 40);
    Draw(cr, "Image/Menu/PlayTexture", 1340, 210, 50, 90);
    Draw(cr, "Image/Menu/LockButton", 20, 420, 160, 80);
    Draw(cr, "Image/Menu/LockButton2", 90, 420, 160, 80);
    Draw(cr, "Image/Menu/VolumeButton", 1400, 420, 160, 80);

    // Keyboard at the starting zoom and scroll, with a few keys on their way down.
    const double w = 750, key0 = -530;
    // Picks the number in the key picture's name. White keys count seven to an octave, so 8 is the
    // second key of the second octave; black keys count five, so 5 is the first of the second.
    // Keys not named use Key0.
    auto whiteStage = [](int i) { return i == 8 ? 6 : i == 10 ? 3 : i == 12 ? 2 : i == 16 ? 5 : 0; };
    auto blackStage = [](int i) { return i == 5 ? 6 : i == 8 ? 4 : i == 11 ? 1 : 0; };
    const double blackStart[5] = {0.0904, 0.2634, 0.518, 0.677083, 0.837};
    const double f = w * 0.1425;
    for (int m = 0; m < 5; ++m)
        for (int k = 0; k < 7; ++k)
            Draw(cr, "Image/Keyboard/Key" + std::to_string(whiteStage(7 * m + k)), key0 + m * w + f * k, 520,
                 k == 6 ? w * 0.143 : f, 440, 0.1425 * k, 0, 0.1425, 1);
    // Drawn after all the white keys, since black keys lie over them. Each takes the same slice of
    // its picture, and the height of 0.6 on both sides keeps the vertical scale of the white keys.
    for (int m = 0; m < 5; ++m)
        for (int k = 0; k < 5; ++k)
            Draw(cr, "Image/Keyboard/Key" + std::to_string(blackStage(5 * m + k)), key0 + m * w + w * blackStart[k],
                 520, w * 0.069444, 440 * 0.6, 0.09, 0, 0.0694, 0.6);
    for (int m = 0; m < 5; ++m) {
        // Centres a letter and digit pair, taken as 40 wide, on a key of w / 7: (107.14 - 40) / 2
        // is about 33.57.
        const double base = key0 + m * w + (w / 7 - 40) * 0.5;
        for (int k = 0; k < 7; ++k) {
            // The first five letters are 0.079 of the picture wide and the last two 0.082, so k =
            // 5 starts at 0.41.
            const double u = k < 5 ? 0.079 * k : 0.082 * k, uw = k < 5 ? 0.079 : 0.082;
            const double alpha = whiteStage(7 * m + k) == 6 ? 1.0 : 0.5;
            Draw(cr, "Image/Keyboard/KeyNameChars", base + k * w / 7, 970, 20, 20, u, 0, uw, 1, 1, alpha);
            Draw(cr, "Image/Keyboard/KeyNameChars", base + (k < 5 ? 18 : 20) + k * w / 7, 970, 20, 20,
                 0.61 + 0.06 * m, 0, 0.06, 1, 1, alpha);
        }
    }
    Draw(cr, "Image/Keyboard/Redline", 0, 510, 1600, 200);
}

// Makes transparent parts of a picture visible. Squares start as long as they touch the area and
// the clip trims the last ones: a height of 40 takes three rows, the third cut from 16 to 8.
void Checker(cairo_t* cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    for (int j = 0; j * 16 < h; ++j)
        for (int i = 0; i * 16 < w; ++i) {
            const double g = (i + j) % 2 ? 0.55 : 0.72;
            cairo_set_source_rgb(cr, g, g, g);
            cairo_rectangle(cr, x + i * 16, y + j * 16, 16, 16);
            cairo_fill(cr);
        }
    cairo_restore(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <asset root> <output png> [screen scale]\n", argv[0]);
        return 2;
    }
    const fs::path root = argv[1];
    const double screenScale = argc > 3 ? std::atof(argv[3]) : 1.0;
    std::vector<Texture> textures;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // This also passes over the ".png.part" files that an interrupted save can leave, as their
        // extension is ".part".
        if (entry.path().extension() != ".png") continue;
        // Mip levels ("<path>@1.png", ...) are smaller copies of a picture shown already.
        if (entry.path().stem().string().find('@') != std::string::npos) continue;
        std::string rel = fs::relative(entry.path(), root).string();
        rel = rel.substr(0, rel.size() - 4);
        cairo_surface_t* s = cairo_image_surface_create_from_png(entry.path().c_str());
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "error: cannot read %s\n", entry.path().c_str());
            return 1;
        }
        textures.push_back({rel, s});
        g_textures[rel] = s;
    }
    // Directory iteration has no fixed order; sorting keeps the sheet the same from run to run.
    std::sort(textures.begin(), textures.end(), [](const Texture& a, const Texture& b) { return a.path < b.path; });

    const int columns = 4, tileW = 600, tileH = 340, label = 44, margin = 20;
    const int screenW = static_cast<int>(1600 * screenScale), screenH = static_cast<int>(1000 * screenScale);
    const int sheetW = std::max(columns * (tileW + margin) + margin, screenW + 2 * margin);
    // Rounds up so that a part-filled row gets its space: 9 textures give (9 + 3) / 4 = 3 rows.
    const int rows = (static_cast<int>(textures.size()) + columns - 1) / columns;
    const int top = screenH + 2 * margin + label;
    const int sheetH = top + rows * (tileH + label + margin) + margin;
    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sheetW, sheetH);
    cairo_t* cr = cairo_create(sheet);
    cairo_set_source_rgb(cr, 0.16, 0.16, 0.17);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

    cairo_save(cr);
    cairo_translate(cr, margin, margin + label);
    cairo_rectangle(cr, 0, 0, screenW, screenH);
    // Set before the scale, so the rectangle is in sheet pixels. It cuts off the keys that
    // DrawScreen places beyond the screen's sides.
    cairo_clip(cr);
    cairo_scale(cr, screenScale, screenScale);
    DrawScreen(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_set_font_size(cr, 22);
    cairo_move_to(cr, margin, margin + 28);
    cairo_show_text(cr, "Game screen as laid out on the 1600 x 1000 virtual screen");

    for (size_t i = 0; i < textures.size(); ++i) {
        const int col = static_cast<int>(i) % columns, row = static_cast<int>(i) / columns;
        const double x = margin + col * (tileW + margin);
        const double y = top + row * (tileH + label + margin);
        cairo_surface_t* s = textures[i].surface;
        const double tw = cairo_image_surface_get_width(s), th = cairo_image_surface_get_height(s);
        // Fits the picture into its tile without distortion, enlarging at most four times: 1200 x
        // 400 gets 0.5 and becomes 600 x 200, while 64 x 64 stops at 4 and becomes 256 x 256.
        const double k = std::min({tileW / tw, tileH / th, 4.0});
        const double dw = tw * k, dh = th * k;
        const double dx = x + (tileW - dw) / 2, dy = y + (tileH - dh) / 2;
        Checker(cr, dx, dy, dw, dh);
        cairo_save(cr);
        cairo_translate(cr, dx, dy);
        cairo_scale(cr, k, k);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
        char size[64];
        std::snprintf(size, sizeof size, "%d x %d", static_cast<int>(tw), static_cast<int>(th));
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        cairo_set_font_size(cr, 17);
        // Both text lines, 20 and 38 below the tile, have to stay within the label height of 44.
        cairo_move_to(cr, x, y + tileH + 20);
        cairo_show_text(cr, textures[i].path.c_str());
        cairo_set_source_rgb(cr, 0.65, 0.65, 0.65);
        cairo_set_font_size(cr, 14);
        cairo_move_to(cr, x, y + tileH + 38);
        cairo_show_text(cr, size);
    }
    cairo_destroy(cr);
    if (cairo_surface_write_to_png(sheet, argv[2]) != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "error: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("contact sheet: %zu textures -> %s\n", textures.size(), argv[2]);
    return 0;
}
