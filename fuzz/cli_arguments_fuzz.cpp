// Fuzz target: the command-line parsing and the commands that write no files,
// on argument lists cut from the input at NUL bytes. Whatever the words, the
// result is an exit status and text, never a crash.
#include "cli/arguments.h"
#include "cli/cli.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size) {
    std::vector<std::string> words(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.emplace_back();
        } else {
            words.back() += static_cast<char>(data[i]);
        }
    }
    for (const std::string &word : words) {
        (void)cli::SystemFromArgument(word);
    }
    // Only the point command: the others read and write files.
    words.insert(words.begin(), "point");
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].rfind("--params", 0) == 0) {
            return 0;
        }
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::RunCli(words, out, err);
    if (status < 0 || status > 2 || (status != 0 && !out.str().empty())) {
        std::abort();
    }
    return 0;
}
