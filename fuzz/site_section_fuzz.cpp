// Fuzz target: the reader of sites in the parameter file. Any text is read
// or refused with core::Error; a site read is written back and reads back to
// the same values, bit for bit, and a converter built from it converts or
// refuses with core::Error.
#include "site/site_file.h"

#include "core/error.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool SameBits(core::Real a, core::Real b) {
    return std::memcmp(&a, &b, 10) == 0;
}

bool SameSite(const site::Site &a, const site::Site &b) {
    const auto &p = a.parameters;
    const auto &q = b.parameters;
    bool same = geodesy::ReferenceText(a.source) == geodesy::ReferenceText(b.source) &&
                geodesy::ReferenceText(a.plane) == geodesy::ReferenceText(b.plane) &&
                a.shift.has_value() == b.shift.has_value() && a.shiftInverted == b.shiftInverted &&
                a.height == b.height && SameBits(p.a, q.a) && SameBits(p.b, q.b) &&
                SameBits(p.c, q.c) && SameBits(p.d, q.d) && SameBits(a.centreX, b.centreX) &&
                SameBits(a.centreY, b.centreY);
    for (std::size_t k = 0; k < a.coefficients.size(); ++k) {
        same = same && SameBits(a.coefficients[k], b.coefficients[k]);
    }
    if (same && a.shift) {
        same = geodesy::ExactShiftText(*a.shift) == geodesy::ExactShiftText(*b.shift);
    }
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::vector<site::StoredSite> sites;
    try {
        sites = site::LoadSites(text);
    } catch (const core::Error &) {
        return 0;
    }
    for (const site::StoredSite &stored : sites) {
        std::string written;
        try {
            written = site::UpdateSiteText("", stored);
        } catch (const core::Error &) {
            std::abort(); // what was read can be written
        }
        const std::optional<site::StoredSite> back = site::FindSite(written, stored.name);
        if (!back || !SameSite(back->site, stored.site)) {
            std::abort();
        }
        try {
            const site::SiteConverter converter(stored.site);
            const site::LocalCoordinates local = converter.Forward({30.5, 114.3, 40});
            converter.Inverse(local);
        } catch (const core::Error &) {
            // a site far from the point, or one that cannot convert
        }
    }
    return 0;
}
