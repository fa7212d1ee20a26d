#include "geodetic_convert.h"

#include "core/error.h"

#include <cstring>
#include <string>

namespace cli {

GeodeticStreamSummary
ConvertGeodeticStream(std::unique_ptr<batch::ByteSource> source, const geodesy::Chain &chain,
                      const geodesy::GeodeticLineOptions &options, batch::ByteSink &sink,
                      const std::function<void(const batch::StreamProgress &)> &progress,
                      int threads, std::size_t blockBytes) {
    geodesy::GeodeticFileConverter converter(chain, options, threads);
    batch::StreamProgress done;
    done.fileBytes = source->Size();
    // pending[0, filled) holds the bytes read but not converted yet: a part
    // line at most, after a block.
    std::string pending(blockBytes, '\0');
    std::size_t filled = 0;
    std::string out;
    bool atEnd = false;
    while (!atEnd) {
        // A whole block after the part line left over, unless the source ends.
        const std::size_t want = filled + blockBytes;
        if (pending.size() < want) {
            pending.resize(want);
        }
        while (filled < want) {
            const std::size_t got = source->Read(pending.data() + filled, want - filled);
            if (got == 0) {
                atEnd = true;
                break;
            }
            filled += got;
            done.bytesDone += got;
        }
        out.clear();
        std::size_t used = 0;
        try {
            used = converter.ConvertBlock(std::string_view(pending.data(), filled), atEnd, out);
        } catch (const geodesy::GeodeticLineError &e) {
            throw core::Error(
                batch::LinePrefix(source->Name(), static_cast<std::int64_t>(e.Line())) +
                e.Reason());
        }
        if (!out.empty()) {
            sink.Write(out);
        }
        std::memmove(pending.data(), pending.data() + used, filled - used);
        filled -= used;
        if (progress) {
            progress(done);
        }
    }
    return {converter.LineCount(), converter.HeightAssumed()};
}

} // namespace cli
