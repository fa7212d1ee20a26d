// The INI form of the parameter file: what a save keeps byte for byte, where
// it puts what it writes, and what a reader finds.
#include "core/ini_text.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace core {
namespace {

// A section "S" with the keys x and y.
IniSectionEdit Xy(std::string x = "1", std::string y = "2") {
    // The second member lists the keys to write, the third the keys to remove; the last is left
    // empty.
    return {"S", {{"x", std::move(x)}, {"y", std::move(y)}}, {}, {}};
}

TEST(EditIniText, KeepsEveryOtherLineAndWritesWhereTheKeysStand) {
    const std::vector<IniSectionEdit> xy = {Xy()};
    struct Row {
        const char *name;
        std::string existing;
        std::vector<IniSectionEdit> edits;
        std::string edited;
    };
    // An added line takes the first line end found in the text, or CR LF if there is none, while a
    // replaced line keeps its own: in the mixed row x keeps CR LF and the new y gets LF. New keys
    // go after the section's last line that is neither blank nor comment, so "; about T" stays
    // next to [T]. Sections and keys match without regard to case or surrounding blanks, and the
    // first match is the one edited. A missing end is supplied only when something has to follow
    // that line.
    const Row rows[] = {
        {"empty_text_gets_cr_lf", "", xy, "[S]\r\nx=1\r\ny=2\r\n"},
        {"no_edit_changes_nothing", "; a\n[S]\r\nx=0\rjunk", {}, "; a\n[S]\r\nx=0\rjunk"},
        // The section of a file with LF ends used to come back with CR LF
        // ends when a datum shift was saved into it.
        {"lf_file_keeps_lf", "; my notes\n[other]\nkey=value\n", xy,
         "; my notes\n[other]\nkey=value\n[S]\nx=1\ny=2\n"},
        {"cr_file_keeps_cr", "[other]\rkey=value\r", xy, "[other]\rkey=value\r[S]\rx=1\ry=2\r"},
        {"last_line_without_end", "[other]\nkey=value", xy, "[other]\nkey=value\n[S]\nx=1\ny=2\n"},
        {"one_line_without_end_gets_cr_lf", "; notes", xy, "; notes\r\n[S]\r\nx=1\r\ny=2\r\n"},
        {"mixed_ends_kept_added_take_the_first", "[S]\nx=0\r\n; c\r[T]\r\n", xy,
         "[S]\nx=1\r\ny=2\n; c\r[T]\r\n"},
        {"byte_order_mark_kept", "\xEF\xBB\xBF[S]\nx=0\n", xy, "\xEF\xBB\xBF[S]\nx=1\ny=2\n"},
        {"byte_order_mark_alone", "\xEF\xBB\xBF", xy, "\xEF\xBB\xBF[S]\r\nx=1\r\ny=2\r\n"},
        {"names_ignore_case_and_blanks", " [ s ] ; kept\n  X  =  0  \n", xy,
         " [ s ] ; kept\nx=1\ny=2\n"},
        {"replaced_line_keeps_its_end_at_the_end_of_the_text", "[S]\nx=0\ny=0", xy,
         "[S]\nx=1\ny=2"},
        {"added_after_the_last_line_not_blank_or_comment",
         "[S]\nx=0\nnote without equals\n\n; about T\n[T]\n", xy,
         "[S]\nx=1\nnote without equals\ny=2\n\n; about T\n[T]\n"},
        {"added_after_a_header_alone", "[S]\n\n[T]\n", xy, "[S]\nx=1\ny=2\n\n[T]\n"},
        {"added_after_a_last_line_without_end", "[S]\nx=0", xy, "[S]\nx=1\ny=2\n"},
        {"first_section_counts", "[S]\nz=0\n[s]\nx=0\n", xy, "[S]\nz=0\nx=1\ny=2\n[s]\nx=0\n"},
        {"first_key_line_counts", "[S]\nx=0\nx=0\n", xy, "[S]\nx=1\nx=0\ny=2\n"},
        {"comment_is_no_key", "[S]\n;x=0\n#y=0\n", xy, "[S]\nx=1\ny=2\n;x=0\n#y=0\n"},
        {"keys_before_the_first_header_belong_to_none", "x=0\n", xy, "x=0\n[S]\nx=1\ny=2\n"},
        {"new_sections_in_the_order_given",
         "",
         {Xy(), {"T", {{"z", "3"}}, {}, {}}},
         "[S]\r\nx=1\r\ny=2\r\n[T]\r\nz=3\r\n"},
        {"removed_key_goes_with_its_end",
         "[S]\r\nx=0\r\nOLD=1\r\ny=0\r\n",
         {{"S", {{"x", "1"}, {"y", "2"}}, {"old"}, {}}},
         "[S]\r\nx=1\r\ny=2\r\n"},
        {"keys_added_where_a_removed_last_line_stood",
         "[S]\nx=0\nold=1\n\n[T]\n",
         {{"S", {{"x", "1"}, {"y", "2"}}, {"old"}, {}}},
         "[S]\nx=1\ny=2\n\n[T]\n"},
        {"removed_last_line_without_end",
         "[S]\nx=0\nold=1",
         {{"S", {{"x", "1"}}, {"old"}, {}}},
         "[S]\nx=1\n"},
        {"a_removed_key_that_is_missing", "[S]\n", {{"S", {}, {"old"}, {}}}, "[S]\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EditIniText(row.existing, row.edits), row.edited);
        // Saving again changes nothing.
        EXPECT_EQ(EditIniText(row.edited, row.edits), row.edited);
    }
}

TEST(EditIniText, ASectionMatchedByItsOwnRuleGetsItsHeaderRewritten) {
    // A section known by the part of its name after a kind, as the datum
    // shifts are: "[old kind  A]" is the section "new kind A".
    auto edit = [](std::string name) {
        IniSectionEdit e{std::move(name), {{"x", "1"}}, {}, {}};
        // The predicate decides which header the edit applies to, while the name is what gets
        // written. Both letter cases are listed because ends_with compares exactly.
        e.matches = [](std::string_view header) {
            return header.ends_with(" A") || header.ends_with(" a");
        };
        return e;
    };
    const std::vector<IniSectionEdit> edits = {edit("new kind A")};
    // The first header the predicate accepts wins, even though a later one has the exact name. Its
    // whole line is replaced, so "; note" goes too, and the second [new kind A] stays untouched.
    EXPECT_EQ(EditIniText("[T]\n[old kind  A] ; note\nx=0\n[new kind A]\n", edits),
              "[T]\n[new kind A]\nx=1\n[new kind A]\n");
    // A header that differs only in letter case stays as it stands.
    EXPECT_EQ(EditIniText("[NEW KIND a]\nx=0\n", edits), "[NEW KIND a]\nx=1\n");
}

TEST(EditIniText, ATextWithANulByteIsRefused) {
    const std::vector<IniSectionEdit> edits = {Xy()};
    // The explicit length 8 is needed because a string built from the bare literal would stop at
    // the first NUL and hold just "[".
    try {
        (void)EditIniText(std::string("[\0S\0]\0\n\0", 8), edits);
        ADD_FAILURE() << "edited";
    } catch (const Error &e) {
        // The message is a lower-case clause without a file name, since only text is known at this
        // level; EditIniFile sets the path in front of it.
        EXPECT_STREQ(e.what(), "it holds a NUL byte, so it is no text file");
    }
    EXPECT_FALSE(IsIniText(std::string("a\0", 2)));
    EXPECT_TRUE(IsIniText("[S]\r\nx=1\r\n"));
}

TEST(ReadIniSections, FindsSectionsAndTheFirstLineOfEachKey) {
    // Traced: x=0 stands before any header and belongs to no section. "[ s ]" opens section s,
    // where X is 1, ";y=9" is a comment and x=2 is a repeat. "[broken" has neither a closing
    // bracket nor an equals sign, so it is skipped and y still falls into s. [T] is empty, and the
    // later [S] becomes a section of its own.
    const std::string text = "\xEF\xBB\xBF"
                             "x=0\n"
                             "[ s ] ; comment\r\n"
                             "  X = 1 \r"
                             ";y=9\n"
                             "x=2\n"
                             "[broken\n"
                             "y = \n"
                             "[T]\n"
                             "[S]\n"
                             "x=3";
    const std::vector<IniSection> sections = ReadIniSections(text);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].name, "s");
    EXPECT_EQ(sections[1].name, "T");
    EXPECT_EQ(sections[2].name, "S");
    const IniSection *s = FindIniSection(sections, "S");
    // The lookup ignores case and returns the first match as a pointer into the vector, so the
    // vector has to outlive it.
    ASSERT_EQ(s, &sections[0]);
    EXPECT_EQ(s->Value("x"), std::optional<std::string_view>("1"));
    // A key with nothing after its equals sign has an empty value, which is distinct from the
    // nullopt of a missing key.
    EXPECT_EQ(s->Value("Y"), std::optional<std::string_view>(""));
    EXPECT_EQ(s->Value("z"), std::nullopt);
    // Repeated lines are kept in the list: X, x and y. Value picks the first of them.
    EXPECT_EQ(s->keys.size(), 3u);
    EXPECT_EQ(FindIniSection(sections, "U"), nullptr);
    // Text with a NUL byte reads as no sections at all instead of throwing.
    EXPECT_TRUE(ReadIniSections(std::string("[S]\nx=1\n\0", 9)).empty());
}

// Which of two sections, or of two lines of a key, was meant cannot be told:
// such a text is refused, naming the file, the section and the key.
TEST(RequireDistinctIniNames, RefusesASectionOrAKeyGivenTwice) {
    struct Row {
        const char *name;
        std::string text;
        // The accepted rows write {} here, which is the enum's zero value, so they rely on
        // Unspecified being zero.
        ErrorKind kind; // Unspecified: accepted
        std::string section;
        std::string key;
        std::string message; // after `the parameter file "a.pcs" `
    };
    // In the first row x repeats only before any header, and [A] and [A B] are different names, so
    // nothing clashes. The second row does repeat [A] but holds a NUL byte; it is accepted because
    // this check judges only text files. The messages give the first spelling and add "once as"
    // only when the second differs: [M-N] and [m-n] do, "[ S ]" and "[S]" do not once the blanks
    // are trimmed.
    const Row rows[] = {
        {"distinct", "x=1\nx=2\n[A]\nx=1\ny=2\n;x=3\n[B]\nx=1\n[A B]\n[broken\nx", {}, {}, {}, {}},
        {"no_text_file", std::string("[A]\0\n[A]\n", 8), {}, {}, {}, {}},
        {"section",
         "[M-N]\r\na=1\r\n[54-80]\r\n[m-n] ; again\r\nb=2\r\n",
         ErrorKind::RepeatedIniSection,
         "m-n",
         {},
         "holds the section [M-N] twice, once as [m-n]; keep one of them"},
        {"section_spelt_alike",
         "[ S ]\n[S]\n",
         ErrorKind::RepeatedIniSection,
         "S",
         {},
         "holds the section [S] twice; keep one of them"},
        {"key", "[S]\nx=1\ny=2\n X = 3\n", ErrorKind::RepeatedIniKey, "S", "X",
         "gives the key x twice in the section [S], once as X; keep one of them"},
        {"key_spelt_alike", "[点校正 A]\nc=1\nc=1\n", ErrorKind::RepeatedIniKey, "点校正 A", "c",
         "gives the key c twice in the section [点校正 A]; keep one of them"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.kind == ErrorKind::Unspecified) {
            EXPECT_NO_THROW(RequireDistinctIniNames(row.text, "a.pcs"));
            continue;
        }
        // An empty file name must drop the quoted name from the message and leave the rest
        // unchanged.
        for (const std::string file : {"a.pcs", ""}) {
            try {
                RequireDistinctIniNames(row.text, file);
                ADD_FAILURE() << "accepted";
            } catch (const Error &e) {
                EXPECT_EQ(e.Kind(), row.kind);
                EXPECT_EQ(e.Value(0), file);
                // The error carries the spelling of the repeat, m-n or X, while the message leads
                // with the first one.
                EXPECT_EQ(e.Value(1), row.section);
                EXPECT_EQ(e.Value(2), row.key);
                EXPECT_EQ(e.what(),
                          (file.empty() ? "the parameter file " : "the parameter file \"a.pcs\" ") +
                              row.message);
            }
        }
    }
}

TEST(ToIniNumber, ReadsFiniteNumbersUpToTenToThe308) {
    for (const char *good : {"2.5", " -7 ", "1E308", "-1e308", "1e-400", "0"}) {
        // No input in either list means 99, so the value shows whether it was written: it must be
        // on success and must stay untouched on failure.
        Real value = 99;
        EXPECT_TRUE(ToIniNumber(good, value)) << good;
        EXPECT_NE(value, 99) << good;
    }
    // The bound is the power of ten itself and not the largest double: 1.1e308 would fit a double
    // and 1e400 fits the 80-bit format, yet both are refused. Small values have no such bound, so
    // 1e-400 passes above.
    for (const char *bad : {"1e400", "-1.1e308", "1.0000000000000001e308", "inf", "-inf", "nan",
                            "1e5000", "1,5", "", "abc"}) {
        Real value = 99;
        EXPECT_FALSE(ToIniNumber(bad, value)) << bad;
        EXPECT_EQ(value, 99) << bad;
    }
}

class EditIniFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.Ok()); }
    testing_support::ScratchFolder m_scratch;
};

TEST_F(EditIniFileTest, ANewFileGetsItsOwnSectionsAnExistingOneTheEdits) {
    const std::vector<IniSectionEdit> edits = {Xy("5", "6")};
    // Used only when the file does not exist yet. The extra section R tells the two lists apart:
    // it appears in new.ini and must not appear in old.ini.
    const std::vector<IniSectionEdit> whole = {{"R", {{"r", "0"}}, {}, {}}, Xy("5", "6")};
    const std::string path = m_scratch.PathOf("new.ini");
    EditIniFile(path, edits, whole);
    EXPECT_EQ(ReadWholeFile(path), "[R]\r\nr=0\r\n[S]\r\nx=5\r\ny=6\r\n");
    m_scratch.Put("old.ini", "[S]\nx=0\n");
    EditIniFile(m_scratch.PathOf("old.ini"), edits, whole);
    EXPECT_EQ(ReadWholeFile(m_scratch.PathOf("old.ini")), "[S]\nx=5\ny=6\n");
    // Without a third argument a new file is built from the edits alone.
    EditIniFile(m_scratch.PathOf("same.ini"), edits);
    EXPECT_EQ(ReadWholeFile(m_scratch.PathOf("same.ini")), "[S]\r\nx=5\r\ny=6\r\n");
    // The listing includes hidden names, so this also shows that no lock or temporary file stays
    // behind.
    EXPECT_EQ(testing_support::Names(m_scratch.Path()),
              (std::set<std::string>{"new.ini", "old.ini", "same.ini"}));
}

TEST_F(EditIniFileTest, AFileWithANulByteIsNamedAndKept) {
    // "[S]" and a line end in UTF-16 with its byte order mark; each ASCII character brings a zero
    // byte, which is how such a file is recognised.
    const std::string utf16("\xFF\xFE[\0S\0]\0\r\0\n\0", 12);
    const std::string path = m_scratch.Put("utf16.ini", utf16);
    const std::vector<IniSectionEdit> edits = {Xy()};
    try {
        EditIniFile(path, edits);
        ADD_FAILURE() << "saved";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Cannot save into " + Quoted(path) +
                                             ": it holds a NUL byte, so it is no text file; "
                                             "it was left as it was");
        EXPECT_EQ(e.Kind(), ErrorKind::NotATextFile);
        EXPECT_EQ(e.Value(0), path);
    }
    EXPECT_EQ(ReadWholeFile(path), utf16);
    EXPECT_EQ(testing_support::Names(m_scratch.Path()), std::set<std::string>{"utf16.ini"});
}

TEST_F(EditIniFileTest, AFileGivingANameTwiceIsNamedAndKept) {
    const std::vector<IniSectionEdit> edits = {Xy()};
    // EditIniText would simply edit the first of two equal sections; the file functions are
    // stricter and refuse, both on saving and on reading.
    const std::string text = "[S]\nx=0\n[T]\n[s]\ny=0\n";
    const std::string path = m_scratch.Put("twice.ini", text);
    try {
        EditIniFile(path, edits);
        ADD_FAILURE() << "saved";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot save into " + Quoted(path) +
                      ": it holds the section [S] twice, once as [s], so which to write cannot "
                      "be told; it was left as it was");
        EXPECT_EQ(e.Kind(), ErrorKind::RepeatedIniSection);
        EXPECT_EQ(e.Value(0), path);
        EXPECT_EQ(e.Value(1), "s");
    }
    EXPECT_EQ(ReadWholeFile(path), text);
    EXPECT_EQ(testing_support::Names(m_scratch.Path()), std::set<std::string>{"twice.ini"});
    EXPECT_THROW(ReadIniFile(path), Error);
}

// Saves from many threads at once, half of them through a link to the
// file: each reads the file as the save before it left it, so every
// section is kept (without the lock, a save that read the file before
// another's rename wrote the old text back).
TEST_F(EditIniFileTest, SavesAtOnceKeepEverySection) {
    const std::string path = m_scratch.Put("p.ini", "; 工程\n[S]\nx=0\n");
    // The link target is relative to the link's own folder. Lock files are named after the path
    // they guard, so saves through the link exclude the others only if the link is resolved before
    // locking.
    const std::string link = m_scratch.PathOf("link.ini");
    ASSERT_EQ(symlink("p.ini", link.c_str()), 0);
    constexpr int kSaves = 16;
    std::vector<std::thread> savers;
    std::atomic<int> failed{0};
    for (int i = 0; i < kSaves; ++i) {
        // The index is captured by value because the loop changes it while the threads run.
        savers.emplace_back([&, i] {
            const std::vector<IniSectionEdit> edits = {
                {"T" + std::to_string(i), {{"n", std::to_string(i)}}, {}, {}}};
            try {
                EditIniFile(i % 2 == 0 ? path : link, edits);
            } catch (const Error &) {
                // An exception leaving a thread's function would end the whole program, so
                // failures are counted and checked after the join.
                ++failed;
            }
        });
    }
    for (std::thread &saver : savers) {
        saver.join();
    }
    EXPECT_EQ(failed.load(), 0);
    const std::string text = ReadIniFile(path);
    EXPECT_TRUE(text.starts_with("; 工程\n[S]\nx=0\n")) << text;
    const std::vector<IniSection> sections = ReadIniSections(text);
    // The 16 added sections and the original [S] make 17. Their order depends on which thread came
    // first, so each is looked up by name.
    EXPECT_EQ(sections.size(), static_cast<std::size_t>(kSaves + 1)) << text;
    for (int i = 0; i < kSaves; ++i) {
        const IniSection *section = FindIniSection(sections, "T" + std::to_string(i));
        ASSERT_NE(section, nullptr) << i;
        EXPECT_EQ(section->Value("n"), std::optional<std::string_view>(std::to_string(i)));
    }
    EXPECT_EQ(testing_support::Names(m_scratch.Path()),
              (std::set<std::string>{"link.ini", "p.ini"}));
}

} // namespace
} // namespace core
