// Every built-in text equals the file it was made from, byte for byte,
// and the generator keeps awkward inputs intact.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "builtin_texts.h"
#include "embed_fixtures.h"

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// source_path: where the file a text was made from is: a relative
// source names a file of the source tree (SETUP_SOURCE_DIR).
std::string source_path(const char* source) {
    return source[0] == '/' ? source : std::string(SETUP_SOURCE_DIR) + "/" + source;
}

void expect_equal_to_file(const BuiltinText& t) {
    SCOPED_TRACE(t.name);
    const std::string file = read_file(source_path(t.source).c_str());
    EXPECT_EQ(t.size, file.size());
    EXPECT_EQ(std::strlen(t.text), t.size);  // no NUL inside, one behind
    EXPECT_EQ(t.text[t.size], '\0');
    EXPECT_TRUE(std::string(t.text, t.size) == file);
}

TEST(BuiltinTexts, EachEqualsItsFileByteForByte) {
    ASSERT_GT(builtin_text_count, 40u);
    for (std::size_t i = 0; i < builtin_text_count; ++i) {
        expect_equal_to_file(builtin_texts[i]);
    }
}

TEST(BuiltinTexts, VersionSetsTheRelease) {
    EXPECT_STREQ(version, "set version 1.8b8\n");
}

TEST(BuiltinTexts, LibraryOrderStartsWithTkTclAndLeavesTheColourChooserOut) {
    std::size_t count = 0;
    for (const char* const* text = library_texts; *text != nullptr; ++text) {
        ++count;
        EXPECT_EQ(std::strstr(*text, "proc ::tk::dialog::color::"), nullptr);
    }
    EXPECT_STREQ(builtin_texts[3].name, "tcl_tk");  // after the three others
    EXPECT_EQ(library_texts[0], builtin_texts[3].text);
    EXPECT_GT(count, 30u);
}

TEST(Generator, RoundTripsAwkwardInputs) {
    for (std::size_t i = 0; i < embed_fixture_count; ++i) {
        expect_equal_to_file(embed_fixtures[i]);
    }
}

}  // namespace
