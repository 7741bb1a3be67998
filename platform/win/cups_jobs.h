// cups_jobs.h: the desktop's printers through libcups (which follows CUPS_SERVER and the user's
// lpoptions): its destinations, a destination's default media, and a finished PDF sent as a job.
#pragma once

#include "win/print_page.h"

#include <optional>
#include <string>
#include <vector>

namespace win::cups {

struct Destination {
    std::string name; // "name" or "name/instance"
    bool is_default = false;
};

// The destinations the CUPS server and the user's options know, in their order; none when there is no
// server.
std::vector<Destination> destinations();
bool destination_exists(const std::string& name);

// The destination's default media as a portrait page with its margins; nothing when it does not say.
std::optional<PageSetup> default_media(const std::string& name);

// Sends the PDF file to the destination as one job of format application/pdf, asking for the media of
// `page`. The job's id, or 0 with CUPS's reason in `error`.
int submit_pdf(const std::string& name, const std::string& path, const std::string& title_utf8,
               const PageSetup& page, std::string& error);

} // namespace win::cups
