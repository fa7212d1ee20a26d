#include "geodetic_convert.h"

#include "core/error.h"

#include <array>
#include <future>
#include <string>

namespace cli {

namespace {

// The error of a line, as every conversion of the program names it.
core::Error LineError(const batch::ByteSource &source, const geodesy::GeodeticLineError &e) {
    return core::Error(batch::LinePrefix(source.Name(), static_cast<std::int64_t>(e.Line())) +
                       e.Reason());
}

} // namespace

GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<batch::ByteSource> source, const geodesy::Chain &chain,
                      const geodesy::GeodeticLineOptions &options, batch::ByteSink &sink,
                      const std::function<void(const batch::StreamProgress &)> &progress,
                      int threads, std::size_t blockBytes) {
    geodesy::GeodeticFileConverter converter(chain, options, threads);
    batch::StreamProgress done;
    done.fileBytes = source->Size();

    // Two blocks in turn: while one is converted, the output of the one
    // before is written and the next is read. A block holds the part line
    // left over from the one before it, then new bytes.
    std::array<std::string, 2> input;
    std::array<std::string, 2> output;
    std::array<std::size_t, 2> filled{0, 0};
    bool atEnd = false;
    const auto fill = [&](std::size_t b) {
        const std::size_t want = filled[b] + blockBytes;
        if (input[b].size() < want) {
            input[b].resize(want);
        }
        while (filled[b] < want) {
            const std::size_t got = source->Read(input[b].data() + filled[b], want - filled[b]);
            if (got == 0) {
                atEnd = true;
                return;
            }
            filled[b] += got;
            done.bytesDone += got;
        }
    };
    // Declared last: on an error it is waited for before the blocks go.
    std::future<void> converting;
    const auto finish = [&] {
        try {
            converting.get();
        } catch (const geodesy::GeodeticLineError &e) {
            throw LineError(*source, e);
        }
    };

    std::size_t current = 0;
    bool written = true; // the output of the block before is written
    fill(current);
    for (;;) {
        const std::string_view bytes(input[current].data(), filled[current]);
        const std::size_t whole = atEnd ? bytes.size() : geodesy::CompleteLineBytes(bytes);
        if (converting.valid()) {
            finish();
        }
        if (!atEnd && whole == 0 && bytes.size() > geodesy::GeodeticFileConverter::kMaxLineBytes) {
            throw LineError(*source, geodesy::GeodeticLineError(converter.LineCount() + 1,
                                                                "the line is longer than 16 MiB"));
        }
        if (whole > 0 || atEnd) {
            output[current].clear();
            // The bytes end at a line end (or the input does): all are converted.
            converting =
                std::async(std::launch::async, [&converter, &output, bytes, whole, current] {
                    converter.ConvertBlock(bytes.substr(0, whole), true, output[current]);
                });
        }
        const std::size_t other = 1 - current;
        if (!written) {
            sink.Write(output[other]);
            written = true;
            if (progress) {
                progress(done);
            }
        }
        if (atEnd) {
            break;
        }
        if (whole == 0) {
            fill(current); // no whole line yet: read on into the same block
            continue;
        }
        // The next block starts with the part line this one ends with.
        const std::size_t rest = bytes.size() - whole;
        if (input[other].size() < rest) {
            input[other].resize(rest);
        }
        input[other].replace(0, rest, bytes.substr(whole));
        filled[other] = rest;
        written = false;
        current = other;
        fill(current);
    }
    if (converting.valid()) {
        finish();
        sink.Write(output[current]);
        if (progress) {
            progress(done);
        }
    }
    return {converter.LineCount(), converter.HeightAssumed()};
}

} // namespace cli
