// DXF drawings written as text: the header, a layer, and a POINT and a TEXT
// label a point, in the group-code form of AutoCAD R12 (AC1009), which every
// CAD program reads and which needs no handles or object tables.
#include "dxf_writer.h"

#include "core/atomic_file.h"
#include "core/error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace exchange::detail {

namespace {

// @p text as a DXF string of R12: ASCII as it stands (control characters
// as blanks), every other character as "\U+XXXX", upper-case hex. Bytes
// that are no UTF-8, and characters beyond U+FFFF, are written as U+FFFD.
void AppendDxfText(std::string &out, std::string_view text) {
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
        if (!valid || code > 0x10FFFF) {
            escape(0xFFFD);
            ++i;
            continue;
        }
        // "\U+" takes four digits: a character beyond them (an emoji) has
        // no escape that CAD programs decode, and shows as U+FFFD.
        escape(code > 0xFFFF ? 0xFFFD : code);
        i += length;
    }
}

// The name of the layer: the file's name without its extension ("0", the
// layer every drawing has, when nothing is left).
std::string LayerName(const std::string &path) {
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
    AppendDxfText(text, name);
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

// A size for the point marks and the labels that suits the drawing: about
// a two-hundredth of its extent, as 1, 2 or 5 times a power of ten, from
// 0.1 m up.
double MarkSize(double extent) {
    const double wanted = std::max(extent / 200, 0.1);
    const double power = std::pow(10.0, std::floor(std::log10(wanted)));
    for (const double step : {1.0, 2.0, 5.0}) {
        if (step * power >= wanted) {
            return step * power;
        }
    }
    return 10 * power;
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
    const std::string layer = LayerName(path);

    std::string out;
    out.reserve(std::size_t{1} << 20);
    Group(out, 0, "SECTION");
    Group(out, 2, "HEADER");
    Group(out, 9, "$ACADVER");
    Group(out, 1, "AC1009");
    // Everything not ASCII is escaped, so the code page is a formality.
    Group(out, 9, "$DWGCODEPAGE");
    Group(out, 3, "ANSI_1252");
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
        // The label, its lower left corner a mark's size up and to the right.
        Group(out, 0, "TEXT");
        Group(out, 8, layer);
        Group(out, 10, Number(point.values[east] + size));
        Group(out, 20, Number(point.values[north] + size));
        if (height) {
            Group(out, 30, point.texts[2]);
        }
        Group(out, 40, labelHeight);
        label.clear();
        AppendDxfText(label, point.name);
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
