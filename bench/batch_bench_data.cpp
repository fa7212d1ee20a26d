// Writes a coordinate file of N realistic points for the batch benchmark:
// northings about 2,570,000 and eastings about 430,000 (each within 10 km),
// four decimals, CR LF line ends, numbered from 1. The same N and format
// always give the same bytes (a fixed 64-bit linear congruential sequence).
//
//   batch_bench_data N prn|csv FILE
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t g_state = 0x2545F4914F6CDD1DULL;

// Knuth's MMIX generator; the high bits are the good ones.
std::uint64_t Next() {
    g_state = g_state * 6364136223846793005ULL + 1442695040888963407ULL;
    return g_state >> 11;
}

// centre ± 10,000 m in units of 0.1 mm, written with four decimals.
void AppendCoordinate(std::string &out, long long centre) {
    const long long units =
        centre * 10000 - 100'000'000 + static_cast<long long>(Next() % 200'000'001);
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, units / 10000).ptr);
    const long long fraction = units % 10000;
    out += '.';
    out += static_cast<char>('0' + fraction / 1000);
    out += static_cast<char>('0' + fraction / 100 % 10);
    out += static_cast<char>('0' + fraction / 10 % 10);
    out += static_cast<char>('0' + fraction % 10);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 || (std::strcmp(argv[2], "prn") != 0 && std::strcmp(argv[2], "csv") != 0)) {
        std::fprintf(stderr, "usage: batch_bench_data N prn|csv FILE\n");
        return 2;
    }
    const long long count = std::atoll(argv[1]);
    const char separator = argv[2][0] == 'p' ? ' ' : ',';
    std::FILE *file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    std::string chunk;
    for (long long i = 1; i <= count; ++i) {
        char digits[24];
        chunk.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
        chunk += separator;
        AppendCoordinate(chunk, 2'570'000);
        chunk += separator;
        AppendCoordinate(chunk, 430'000);
        chunk += "\r\n";
        if (chunk.size() > (1 << 20) || i == count) {
            if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
                std::perror(argv[3]);
                return 1;
            }
            chunk.clear();
        }
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
