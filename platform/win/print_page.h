// print_page.h: the sheet a printer device context prints on, in PDF points (1/72 inch): its size as
// printed and the margins the printer cannot reach, from the paper sizes a DEVMODE names, a destination's
// media and the orientation.
#pragma once

#include "win/print.h"

#include <optional>

namespace win {

inline constexpr double kPointsPerInch = 72.0;
inline constexpr double kPointsPerTenthMillimetre = kPointsPerInch / 254.0;

struct PageSetup {
    double width = 8.5 * kPointsPerInch; // as printed: a landscape sheet is wider than high
    double height = 11 * kPointsPerInch;
    double left = 0, top = 0, right = 0, bottom = 0; // margins
    bool operator==(const PageSetup&) const = default;
};

// The portrait size (width, height) in points of a DMPAPER_ number; nothing for one not known.
struct PaperSize {
    double width, height;
};
std::optional<PaperSize> paper_size(int dmpaper);

// The page a program's DEVMODE asks for (null: none) over `base`, the destination's media or Letter: the
// paper it names (by number, or by width and length) replaces the base's size, keeping the base's
// margins; landscape turns the sheet and its margins a quarter turn (the old left margin at the top).
PageSetup page_from_devmode(const DEVMODE* mode, const PageSetup& base);

// Points to printer dots (kPrinterDotsPerInch), rounded.
int dots_of(double points);

} // namespace win
