// cups_jobs.cpp: destinations, media and jobs through libcups.
#include "win/cups_jobs.h"

#include <cups/cups.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace win::cups {

namespace {

constexpr double kPointsPerHundredthMillimetre = kPointsPerInch / 2540.0;
constexpr size_t kChunk = 64 * 1024; // bytes sent to the server at a time

// A destination by name ("name/instance" too), freed with the object.
struct NamedDest {
    explicit NamedDest(const std::string& full) {
        const size_t slash = full.find('/');
        const std::string name = full.substr(0, slash);
        const std::string instance = slash == std::string::npos ? "" : full.substr(slash + 1);
        dest =
            cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str());
    }
    ~NamedDest() {
        if (dest) cupsFreeDests(1, dest);
    }
    NamedDest(const NamedDest&) = delete;
    NamedDest& operator=(const NamedDest&) = delete;
    cups_dest_t* dest = nullptr;
};

struct DestInfo {
    explicit DestInfo(cups_dest_t* dest) : info(dest ? cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest) : nullptr) {}
    ~DestInfo() {
        if (info) cupsFreeDestInfo(info);
    }
    DestInfo(const DestInfo&) = delete;
    DestInfo& operator=(const DestInfo&) = delete;
    cups_dinfo_t* info;
};

} // namespace

std::vector<Destination> destinations() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<Destination> out;
    for (int i = 0; i < count; ++i) {
        Destination d;
        d.name = dests[i].name;
        if (dests[i].instance) d.name += std::string("/") + dests[i].instance;
        d.is_default = dests[i].is_default != 0;
        out.push_back(std::move(d));
    }
    cupsFreeDests(count, dests);
    return out;
}

bool destination_exists(const std::string& name) {
    return !name.empty() && NamedDest(name).dest != nullptr;
}

std::optional<PageSetup> default_media(const std::string& name) {
    NamedDest named(name);
    if (!named.dest) return std::nullopt;
    DestInfo info(named.dest);
    if (!info.info) return std::nullopt;
    // The default by its name (the user's option, else the printer's), looked up among the printer's sizes
    // for its margins. A PPD's sizes are often a little off the standard ones ("595 842" for A4), and then
    // no lookup finds the name: the standard size is taken, without margins.
    const char* media = cupsGetOption("media", named.dest->num_options, named.dest->options);
    if (!media)
        if (ipp_attribute_t* a = cupsFindDestDefault(CUPS_HTTP_DEFAULT, named.dest, info.info, CUPS_MEDIA))
            media = ippGetString(a, 0, nullptr);
    cups_size_t size{};
    if (media) {
        if (!cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, named.dest, info.info, media, CUPS_MEDIA_FLAGS_DEFAULT,
                                    &size)) {
            const pwg_media_t* standard = pwgMediaForPWG(media);
            if (!standard) standard = pwgMediaForLegacy(media);
            if (!standard) standard = pwgMediaForPPD(media);
            if (!standard) return std::nullopt;
            size = cups_size_t{};
            size.width = standard->width;
            size.length = standard->length;
        }
    } else if (!cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, named.dest, info.info, CUPS_MEDIA_FLAGS_DEFAULT,
                                        &size)) {
        return std::nullopt;
    }
    if (size.width <= 0 || size.length <= 0) return std::nullopt;
    PageSetup page;
    page.width = std::min(size.width, size.length) * kPointsPerHundredthMillimetre;
    page.height = std::max(size.width, size.length) * kPointsPerHundredthMillimetre;
    page.left = std::max(0, size.left) * kPointsPerHundredthMillimetre;
    page.top = std::max(0, size.top) * kPointsPerHundredthMillimetre;
    page.right = std::max(0, size.right) * kPointsPerHundredthMillimetre;
    page.bottom = std::max(0, size.bottom) * kPointsPerHundredthMillimetre;
    // Margins that leave nothing to print are not believed.
    if (page.left + page.right >= page.width || page.top + page.bottom >= page.height)
        page.left = page.top = page.right = page.bottom = 0;
    return page;
}

int submit_pdf(const std::string& name, const std::string& path, const std::string& title_utf8,
               const PageSetup& page, std::string& error) {
    NamedDest named(name);
    if (!named.dest) {
        error = "no printer named " + name;
        return 0;
    }
    DestInfo info(named.dest);
    if (!info.info) {
        error = cupsLastErrorString();
        return 0;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot read " + path;
        return 0;
    }
    // The sheet asked for, by its PWG name (the nearest standard size, or one made for it).
    cups_option_t* options = nullptr;
    int option_count = 0;
    const int width_2540 =
        static_cast<int>(std::min(page.width, page.height) / kPointsPerHundredthMillimetre);
    const int length_2540 =
        static_cast<int>(std::max(page.width, page.height) / kPointsPerHundredthMillimetre);
    if (pwg_media_t* media = pwgMediaForSize(width_2540, length_2540); media && media->pwg)
        option_count = cupsAddOption("media", media->pwg, option_count, &options);

    int job = 0;
    const char* title = title_utf8.empty() ? "Parvela" : title_utf8.c_str();
    if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, named.dest, info.info, &job, title, option_count, options) !=
            IPP_STATUS_OK ||
        job <= 0) {
        error = cupsLastErrorString();
        cupsFreeOptions(option_count, options);
        return 0;
    }
    cupsFreeOptions(option_count, options);
    bool sent = cupsStartDestDocument(CUPS_HTTP_DEFAULT, named.dest, info.info, job, title, CUPS_FORMAT_PDF,
                                      0, nullptr, 1) == HTTP_STATUS_CONTINUE;
    std::vector<char> buffer(kChunk);
    size_t n;
    while (sent && (n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer.data(), n) == HTTP_STATUS_CONTINUE;
    sent = sent && !std::ferror(file.get());
    // The document is finished either way, so that the connection is left in order.
    const ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, named.dest, info.info);
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
        error = cupsLastErrorString();
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, named.dest, job);
        return 0;
    }
    return job;
}

} // namespace win::cups
