// The INI form of the parameter file: what a save keeps byte for byte, where
// it puts what it writes, and what a reader finds.
#include "core/ini_text.h"

#include "core/ascii.h"
#include "core/atomic_file.h"
#include "core/error.h"

#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core {
namespace {

// A section "S" with the keys x and y.
IniSectionEdit Xy(std::string x = "1", std::string y = "2") {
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
        e.matches = [](std::string_view header) {
            return header.ends_with(" A") || header.ends_with(" a");
        };
        return e;
    };
    const std::vector<IniSectionEdit> edits = {edit("new kind A")};
    EXPECT_EQ(EditIniText("[T]\n[old kind  A] ; note\nx=0\n[new kind A]\n", edits),
              "[T]\n[new kind A]\nx=1\n[new kind A]\n");
    // A header that differs only in letter case stays as it stands.
    EXPECT_EQ(EditIniText("[NEW KIND a]\nx=0\n", edits), "[NEW KIND a]\nx=1\n");
}

TEST(EditIniText, ATextWithANulByteIsRefused) {
    const std::vector<IniSectionEdit> edits = {Xy()};
    try {
        (void)EditIniText(std::string("[\0S\0]\0\n\0", 8), edits);
        ADD_FAILURE() << "edited";
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), "it holds a NUL byte, so it is no text file");
    }
    EXPECT_FALSE(IsIniText(std::string("a\0", 2)));
    EXPECT_TRUE(IsIniText("[S]\r\nx=1\r\n"));
}

TEST(ReadIniSections, FindsSectionsAndTheFirstLineOfEachKey) {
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
    ASSERT_EQ(s, &sections[0]);
    EXPECT_EQ(s->Value("x"), std::optional<std::string_view>("1"));
    EXPECT_EQ(s->Value("Y"), std::optional<std::string_view>(""));
    EXPECT_EQ(s->Value("z"), std::nullopt);
    EXPECT_EQ(s->keys.size(), 3u);
    EXPECT_EQ(FindIniSection(sections, "U"), nullptr);
    EXPECT_TRUE(ReadIniSections(std::string("[S]\nx=1\n\0", 9)).empty());
}

class EditIniFileTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_scratch.Ok()); }
    testing_support::ScratchFolder m_scratch;
};

TEST_F(EditIniFileTest, ANewFileGetsItsOwnSectionsAnExistingOneTheEdits) {
    const std::vector<IniSectionEdit> edits = {Xy("5", "6")};
    const std::vector<IniSectionEdit> whole = {{"R", {{"r", "0"}}, {}, {}}, Xy("5", "6")};
    const std::string path = m_scratch.PathOf("new.ini");
    EditIniFile(path, edits, whole);
    EXPECT_EQ(ReadWholeFile(path), "[R]\r\nr=0\r\n[S]\r\nx=5\r\ny=6\r\n");
    m_scratch.Put("old.ini", "[S]\nx=0\n");
    EditIniFile(m_scratch.PathOf("old.ini"), edits, whole);
    EXPECT_EQ(ReadWholeFile(m_scratch.PathOf("old.ini")), "[S]\nx=5\ny=6\n");
    EditIniFile(m_scratch.PathOf("same.ini"), edits);
    EXPECT_EQ(ReadWholeFile(m_scratch.PathOf("same.ini")), "[S]\r\nx=5\r\ny=6\r\n");
    EXPECT_EQ(testing_support::Names(m_scratch.Path()),
              (std::set<std::string>{"new.ini", "old.ini", "same.ini"}));
}

TEST_F(EditIniFileTest, AFileWithANulByteIsNamedAndKept) {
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

} // namespace
} // namespace core
