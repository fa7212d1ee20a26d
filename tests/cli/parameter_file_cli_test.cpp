// The parameter file under the command line: saves from several programs at
// once into one file all stay; a file that gives a section or a key twice,
// or holds a value no set or site can have, is refused naming the file and
// what is wrong; a set or site whose scale is zero is never saved.
#include "cli/cli.h"
#include "tests/cli/cli_run.h"

#include "core/error.h"
#include "site/site_file.h"
#include "tests/site/site_points.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>

namespace cli {
namespace {

using testing_support::Names;
using testing_support::ScratchFolder;
using testing_support::Slurp;

std::string Fixed(long double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
    return text;
}

// @p text in single quotes for the shell.
std::string ShellQuoted(const std::string &text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The common points of a site as a points file: name, B L h, x y H.
std::string PointsText(const std::vector<site::SitePoint> &points) {
    std::string text = "点名 B L h x y H\n";
    for (const site::SitePoint &point : points) {
        text += point.name + " " + Fixed(point.source[0], 10) + " " + Fixed(point.source[1], 10) +
                " " + Fixed(point.source[2], 4) + " " + Fixed(point.local[0], 4) + " " +
                Fixed(point.local[1], 4) + " " + Fixed(point.local[2], 4) + "\n";
    }
    return text;
}

const std::vector<std::string> kSolveSite = {"calibrate", "--from",  "cgcs2000:blh",   "--to",
                                             "local",     "--plane", "cgcs2000:gk:114"};

class ParameterFileCli : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.Ok()); }

    std::string PathOf(const std::string &name) const { return m_folder.PathOf(name); }
    std::string Put(const std::string &name, const std::string &bytes) const {
        return m_folder.Put(name, bytes);
    }
    std::string Points() const { return Put("points.txt", PointsText(m_made.points)); }

    // The section of the site "A" solved from the points, as a save writes it.
    std::string SiteSection() {
        const std::string saved = PathOf("site.pcs");
        std::vector<std::string> args = kSolveSite;
        for (const char *arg : {"--save", saved.c_str(), "--name", "A"}) {
            args.emplace_back(arg);
        }
        args.push_back(Points());
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, kExitOk) << run.err;
        const std::string section = Slurp(saved);
        std::filesystem::remove(saved);
        return section;
    }

    ScratchFolder m_folder;
    site_test::KnownSite m_known;
    site_test::MadePoints m_made = site_test::MakePoints(m_known, 6, 0.1, 0.003, 0.01);
};

// @p text with the value of the first line of @p key replaced by @p value.
std::string WithValue(std::string text, const std::string &key, const std::string &value) {
    const std::size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t begin = at + key.size() + 2;
    text.replace(begin, text.find_first_of("\r\n", begin) - begin, value);
    return text;
}

// Eight programs solving eight sites into one file at once: each says it
// saved, and the file holds all eight with what it held before (only 2 of
// 8 used to survive: each read the file before another's rename).
TEST_F(ParameterFileCli, EightSavesAtOnceKeepEightSites) {
    const std::string points = Points();
    const std::string start = "; 工程参数\r\n[54-80]\r\na=1\r\nb=2\r\nc=1\r\nd=0\r\n";
    const std::string file = Put("survey.pcs", start);
    std::filesystem::create_directory(PathOf("logs"));
    constexpr int kPrograms = 8;
    std::string solve = ShellQuoted(TESSARO_CLI_PATH);
    for (const std::string &arg : kSolveSite) {
        solve += " " + arg;
    }
    solve += " --save " + ShellQuoted(file) + " --name \"工地$i\" " + ShellQuoted(points) + " > " +
             ShellQuoted(PathOf("logs")) + "/out$i 2> " + ShellQuoted(PathOf("logs")) + "/err$i";
    const std::string script = "pids=; for i in 1 2 3 4 5 6 7 8; do " + solve +
                               " & pids=\"$pids $!\"; done; failed=0; for p in $pids; do wait $p "
                               "|| failed=$((failed + 1)); done; exit $failed";
    const int status = std::system(("sh -c " + ShellQuoted(script)).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "programs that failed";
    for (int i = 1; i <= kPrograms; ++i) {
        const std::string err = Slurp(PathOf("logs/err" + std::to_string(i)));
        EXPECT_TRUE(err.empty()) << i << ": " << err;
    }

    const std::string text = Slurp(file);
    EXPECT_TRUE(text.starts_with(start)) << text;
    std::set<std::string> names;
    for (const site::StoredSite &stored : site::LoadSites(text)) {
        names.insert(stored.name);
    }
    std::set<std::string> expected;
    for (int i = 1; i <= kPrograms; ++i) {
        expected.insert("工地" + std::to_string(i));
    }
    EXPECT_EQ(names, expected) << text;
    // No lock file and no temporary file is left.
    EXPECT_EQ(Names(m_folder.Path()), (std::set<std::string>{"logs", "points.txt", "survey.pcs"}));
}

// A file that cannot mean one thing is refused by whatever reads it, naming
// the file and what is wrong with it.
TEST_F(ParameterFileCli, AFileThatCannotBeUsedIsRefusedNamingWhatIsWrong) {
    const std::string site = SiteSection();
    ASSERT_FALSE(site.empty());
    const std::vector<std::string> useSite = {"point", "--from",  "cgcs2000:blh",
                                              "--to",  "local:A", "--params"};
    const std::vector<std::string> useSets = {"point", "--from", "54", "--to", "80", "--params"};
    struct Row {
        const char *name;
        std::string text;
        std::vector<std::string> command; // the file and the point follow
        std::vector<std::string> named;   // what the message names beside the file
    };
    const Row rows[] = {
        {"site_section_twice",
         site + "\r\n" + site,
         useSite,
         {"holds the section [点校正 A] twice"}},
        {"site_named_twice",
         site + "[点校正  a]\r\n",
         useSite,
         {"holds the site 'A' twice", "[点校正  a]"}},
        {"site_key_twice",
         WithValue(site, "height", "fixed\r\nc=1"),
         useSite,
         {"gives the key c twice in the section [点校正 A]"}},
        {"site_scale_zero",
         WithValue(WithValue(site, "c", "0"), "d", "0"),
         useSite,
         {"[点校正 A]", "no valid 'c'", "the scale K = √(c² + d²) is zero"}},
        {"site_value_1e400",
         WithValue(site, "a", "1e400"),
         useSite,
         {"[点校正 A]", "no valid 'a'", "'1e400' is beyond ±1e308"}},
        {"site_value_inf",
         WithValue(site, "centrex", "inf"),
         useSite,
         {"[点校正 A]", "no valid 'centrex'", "'inf' is no number"}},
        {"set_section_twice",
         "[54-80]\na=1\n[M-N]\nc=0\n[54-80]\nb=2\n",
         useSets,
         {"holds the section [54-80] twice"}},
        {"set_key_twice",
         "[54-80]\na=1\nA=2\n",
         useSets,
         {"gives the key a twice in the section [54-80], once as A"}},
        {"set_value_1e400",
         "[54-80]\na=1e400\nb=0\nc=1\nd=0\n",
         useSets,
         {"section [54-80], key a: '1e400'"}},
        {"set_value_inf",
         "[54-80]\na=0\nb=0\nc=inf\nd=0\n",
         useSets,
         {"section [54-80], key c: 'inf'"}},
        {"set_value_nan",
         "[54-80]\na=0\nb=0\nc=1\nd=nan\n",
         useSets,
         {"section [54-80], key d: 'nan'"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = Put("bad.pcs", row.text);
        std::vector<std::string> args = row.command;
        for (const std::string &arg : {file, std::string("30.5"), std::string("114.3")}) {
            args.push_back(arg);
        }
        if (row.command == useSite) {
            args.push_back("40");
        }
        const CliRun run = Cli(args);
        EXPECT_EQ(run.status, kExitError) << run.out;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(core::Quoted(file)), std::string::npos) << run.err;
        for (const std::string &words : row.named) {
            EXPECT_NE(run.err.find(words), std::string::npos) << words << "\n" << run.err;
        }
    }
}

// A save into a file that gives a section twice is refused and leaves it
// as it was.
TEST_F(ParameterFileCli, ASaveIntoAFileGivingANameTwiceLeavesItAsItWas) {
    const std::string text = "[点校正 B]\nsource=x\n[点校正 b]\n";
    const std::string file = Put("survey.pcs", text);
    std::vector<std::string> args = kSolveSite;
    for (const std::string &arg :
         {std::string("--save"), file, std::string("--name"), std::string("A"), Points()}) {
        args.push_back(arg);
    }
    const CliRun run = Cli(args);
    EXPECT_EQ(run.status, kExitError);
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("Cannot save into " + core::Quoted(file) +
                           ": it holds the section [点校正 B] twice, once as [点校正 b]"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Slurp(file), text);
    EXPECT_EQ(Names(m_folder.Path()), (std::set<std::string>{"points.txt", "survey.pcs"}));
}

// Points that all have the same target coordinates solve to c = d = 0, a
// set or site that maps every point onto one: refused, nothing saved. Such
// a site used to be saved with exit 0 and then refused by every use.
TEST_F(ParameterFileCli, AScaleOfZeroIsNeverSaved) {
    for (site::SitePoint &point : m_made.points) {
        point.local = {3376123.4567L, 412345.678L, 40.0L};
    }
    const std::string file = PathOf("survey.pcs");
    std::vector<std::string> site = kSolveSite;
    for (const std::string &arg :
         {std::string("--save"), file, std::string("--name"), std::string("A"), Points()}) {
        site.push_back(arg);
    }
    const std::string sets = Put("sets.txt", "0 0 7 7\n100 0 7 7\n");
    struct Row {
        const char *name;
        std::vector<std::string> args;
        std::string message;
    };
    const Row rows[] = {
        {"site", site, "the site has a scale K of zero"},
        {"set",
         {"calibrate", "--from", "54", "--to", "80", "--save", file, sets},
         "the set 54-80 solved from " + core::Quoted(sets) + " has a scale K of zero"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun run = Cli(row.args);
        EXPECT_EQ(run.status, kExitError);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

} // namespace
} // namespace cli
