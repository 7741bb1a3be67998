// print_page.cpp: paper sizes by their DEVMODE numbers, and the page a DEVMODE makes of a destination's
// media.
#include "win/print_page.h"

#include <cmath>

namespace win {

namespace {

constexpr double kPointsPerMillimetre = kPointsPerInch / 25.4;

struct KnownPaper {
    int number;
    double width, height; // inches when `metric` is false, else millimetres
    bool metric;
};

constexpr KnownPaper kPapers[] = {
    {DMPAPER_LETTER, 8.5, 11, false},
    {DMPAPER_TABLOID, 11, 17, false},
    {DMPAPER_LEGAL, 8.5, 14, false},
    {DMPAPER_EXECUTIVE, 7.25, 10.5, false},
    {DMPAPER_A3, 297, 420, true},
    {DMPAPER_A4, 210, 297, true},
    {DMPAPER_A5, 148, 210, true},
    {DMPAPER_B5, 182, 257, true},
    {DMPAPER_ENV_9, 3.875, 8.875, false},
    {DMPAPER_ENV_10, 4.125, 9.5, false},
    {DMPAPER_ENV_11, 4.5, 10.375, false},
    {DMPAPER_ENV_12, 4.75, 11, false},
    {DMPAPER_ENV_14, 5, 11.5, false},
    {DMPAPER_ENV_DL, 110, 220, true},
    {DMPAPER_ENV_C5, 162, 229, true},
    {DMPAPER_ENV_C4, 229, 324, true},
    {DMPAPER_ENV_C6, 114, 162, true},
    {DMPAPER_ENV_MONARCH, 3.875, 7.5, false},
    {DMPAPER_ENV_PERSONAL, 3.625, 6.5, false},
};

} // namespace

std::optional<PaperSize> paper_size(int dmpaper) {
    for (const KnownPaper& p : kPapers)
        if (p.number == dmpaper) {
            const double unit = p.metric ? kPointsPerMillimetre : kPointsPerInch;
            return PaperSize{p.width * unit, p.height * unit};
        }
    return std::nullopt;
}

PageSetup page_from_devmode(const DEVMODE* mode, const PageSetup& base) {
    PageSetup page = base;
    if (!mode) return page;
    // The base is portrait; the program's paper replaces its size.
    if (mode->dmFields & DM_PAPERSIZE)
        if (std::optional<PaperSize> size = paper_size(mode->dmPaperSize)) {
            page.width = size->width;
            page.height = size->height;
        }
    if ((mode->dmFields & DM_PAPERWIDTH) && mode->dmPaperWidth > 0)
        page.width = mode->dmPaperWidth * kPointsPerTenthMillimetre;
    if ((mode->dmFields & DM_PAPERLENGTH) && mode->dmPaperLength > 0)
        page.height = mode->dmPaperLength * kPointsPerTenthMillimetre;
    if ((mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE) {
        const PageSetup portrait = page;
        page.width = portrait.height;
        page.height = portrait.width;
        page.top = portrait.left;
        page.right = portrait.top;
        page.bottom = portrait.right;
        page.left = portrait.bottom;
    }
    return page;
}

int dots_of(double points) {
    return static_cast<int>(std::lround(points * kPrinterDotsPerInch / kPointsPerInch));
}

} // namespace win
