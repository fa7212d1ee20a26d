// DXF drawings written as text: the header, a layer, and a POINT and a TEXT
// label a point, in the group-code form of AutoCAD R12 (AC1009), which every
// CAD program reads and which needs no handles or object tables.
#include "dxf_writer.h"

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/text_encoding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace exchange::detail {

namespace {

// The GBK bytes of each character met so far, empty for one GBK lacks.
class GbkCharacters {
public:
    const std::string &Of(unsigned code) {
        const auto found = m_bytes.find(code);
        if (found != m_bytes.end()) {
            return found->second;
        }
        std::string utf8;
        if (code < 0x800) {
            utf8 = {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        } else {
            utf8 = {static_cast<char>(0xE0 | (code >> 12)),
                    static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F))};
        }
        std::string bytes;
        try {
            bytes = core::EncodeText(utf8, core::TextEncoding::Gbk);
        } catch (const core::Error &) {
            bytes.clear();
        }
        return m_bytes.emplace(code, std::move(bytes)).first->second;
    }

private:
    std::unordered_map<unsigned, std::string> m_bytes;
};

// @p text as a DXF string of the drawing's code page, ANSI_936 (GBK), as
// Chinese CAD writes it: ASCII as it stands (control characters as blanks),
// a character GBK holds as its two bytes, any other as "\U+XXXX" (upper-case
// hex), which CAD programs decode. Bytes that are no UTF-8, and characters
// beyond U+FFFF (which four digits cannot hold), are written as U+FFFD.
void AppendDxfText(std::string &out, std::string_view text, GbkCharacters &gbk) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto escape = [&out](unsigned unit) {
        out += "\\U+";
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(unit >> shift) & 0xF];
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += lead < 0x20 || lead == 0x7F ? ' ' : static_cast<char>(lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        unsigned code = length == 4 ? lead & 0x07u : length == 3 ? lead & 0x0Fu : lead & 0x1Fu;
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid || code > 0xFFFF) {
            escape(0xFFFD);
            i += valid ? length : 1;
            continue;
        }
        const std::string &bytes = gbk.Of(code);
        if (bytes.empty()) {
            escape(code);
        } else {
            out += bytes;
        }
        i += length;
    }
}

// The name of the layer: the file's name without its extension ("0", the
// layer every drawing has, when nothing is left).
std::string LayerName(const std::string &path, GbkCharacters &gbk) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    // Characters CAD refuses in a layer's name.
    for (char &c : name) {
        if (std::string_view("<>/\\\":;?*|,=`").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    std::string text;
    AppendDxfText(text, name, gbk);
    return text.empty() ? "0" : text;
}

// A group: its code right-aligned in three places, then the value, each on
// a line of its own.
void Group(std::string &out, int code, std::string_view value) {
    char number[8];
    std::snprintf(number, sizeof number, "%3d\n", code);
    out += number;
    out += value;
    out += '\n';
}

std::string Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

// The size of the point marks and the height of the labels, in metres on
// the ground: about a two-hundredth of the drawing's extent, as 1, 2 or 5
// times a power of ten, from 0.5 m to 2 m (2 mm on a plan of 1:250 to
// 1:1000), so that labels stay near their points and do not cover each
// other when the points are apart.
double MarkSize(double extent) {
    const double wanted = std::clamp(extent / 200, 0.5, 2.0);
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double step : {1.0, 2.0, 5.0}) {
        if (step * power >= wanted) {
            return std::min(step * power, 2.0);
        }
    }
    return 2.0;
}

} // namespace

std::size_t WriteDxfFile(const std::string &path, const PointRows &rows,
                         const geodesy::Reference &reference) {
    RefuseIrregularOutput(path, "a drawing");
    core::AtomicFile file(path, core::AtomicFile::Target::RegularFile);
    // CAD's X is the easting, its Y the northing: y and x of the plane
    // (CheckTarget lets no other reference through).
    (void)reference;
    constexpr std::size_t east = 1;
    constexpr std::size_t north = 0;
    const bool any = rows.count > 0;
    const double size = MarkSize(
        any ? std::max(rows.high[east] - rows.low[east], rows.high[north] - rows.low[north]) : 0);
    GbkCharacters gbk;
    const std::string layer = LayerName(path, gbk);

    std::string out;
    out.reserve(std::size_t{1} << 20);
    Group(out, 0, "SECTION");
    Group(out, 2, "HEADER");
    Group(out, 9, "$ACADVER");
    Group(out, 1, "AC1009");
    // Names in GBK, as Chinese CAD writes them; what GBK lacks escaped.
    Group(out, 9, "$DWGCODEPAGE");
    Group(out, 3, "ANSI_936");
    Group(out, 9, "$EXTMIN");
    Group(out, 10, Number(any ? rows.low[east] : 0));
    Group(out, 20, Number(any ? rows.low[north] : 0));
    Group(out, 30, Number(rows.anyHeight ? rows.low[2] : 0));
    Group(out, 9, "$EXTMAX");
    Group(out, 10, Number(any ? rows.high[east] : 0));
    Group(out, 20, Number(any ? rows.high[north] : 0));
    Group(out, 30, Number(rows.anyHeight ? rows.high[2] : 0));
    // Metres, metric.
    Group(out, 9, "$INSUNITS");
    Group(out, 70, "6");
    Group(out, 9, "$MEASUREMENT");
    Group(out, 70, "1");
    // Points drawn as a circle with a cross, not a dot.
    Group(out, 9, "$PDMODE");
    Group(out, 70, "35");
    Group(out, 9, "$PDSIZE");
    Group(out, 40, Number(size));
    Group(out, 0, "ENDSEC");

    Group(out, 0, "SECTION");
    Group(out, 2, "TABLES");
    Group(out, 0, "TABLE");
    Group(out, 2, "LTYPE");
    Group(out, 70, "1");
    Group(out, 0, "LTYPE");
    Group(out, 2, "CONTINUOUS");
    Group(out, 70, "0");
    Group(out, 3, "Solid line");
    Group(out, 72, "65");
    Group(out, 73, "0");
    Group(out, 40, "0.0");
    Group(out, 0, "ENDTAB");
    Group(out, 0, "TABLE");
    Group(out, 2, "LAYER");
    std::vector<std::string> layers = {"0"};
    if (layer != "0") {
        layers.push_back(layer);
    }
    Group(out, 70, std::to_string(layers.size()));
    for (const std::string &name : layers) {
        Group(out, 0, "LAYER");
        Group(out, 2, name);
        Group(out, 70, "0");
        Group(out, 62, "7");
        Group(out, 6, "CONTINUOUS");
    }
    Group(out, 0, "ENDTAB");
    Group(out, 0, "TABLE");
    Group(out, 2, "STYLE");
    Group(out, 70, "1");
    Group(out, 0, "STYLE");
    Group(out, 2, "STANDARD");
    Group(out, 70, "0");
    Group(out, 40, "0.0");
    Group(out, 41, "1.0");
    Group(out, 50, "0.0");
    Group(out, 71, "0");
    Group(out, 42, Number(size));
    Group(out, 3, "txt");
    Group(out, 4, "");
    Group(out, 0, "ENDTAB");
    Group(out, 0, "ENDSEC");

    Group(out, 0, "SECTION");
    Group(out, 2, "ENTITIES");
    const std::string labelHeight = Number(size);
    std::string label;
    rows.ForEach([&](const PointRow &point) {
        // The coordinates as the converter wrote them, so the drawing holds
        // the decimals of the text. A point without a height has no Z (DXF
        // has no missing value, so CAD shows it at 0).
        const bool height = point.coordinates == 3;
        Group(out, 0, "POINT");
        Group(out, 8, layer);
        Group(out, 10, point.texts[east]);
        Group(out, 20, point.texts[north]);
        if (height) {
            Group(out, 30, point.texts[2]);
        }
        // The label, its lower left corner half a mark up and to the right.
        Group(out, 0, "TEXT");
        Group(out, 8, layer);
        Group(out, 10, Number(point.values[east] + size / 2));
        Group(out, 20, Number(point.values[north] + size / 2));
        if (height) {
            Group(out, 30, point.texts[2]);
        }
        Group(out, 40, labelHeight);
        label.clear();
        AppendDxfText(label, point.name, gbk);
        Group(out, 1, label);
        if (out.size() >= (std::size_t{1} << 20)) {
            file.Write(out);
            out.clear();
        }
    });
    Group(out, 0, "ENDSEC");
    Group(out, 0, "EOF");
    file.Write(out);
    file.Commit();
    return rows.count;
}

} // namespace exchange::detail
