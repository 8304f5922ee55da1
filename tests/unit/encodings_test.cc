// Tests of the built-in encoding tables and the file system that serves
// them: every table reads back as its file, Tcl finds and uses them, and
// the file system claims its tree and nothing else. (tests/gui/encodings.test
// runs every file command on the tree in the program itself.)
#include <gtest/gtest.h>
#include <tcl.h>

#include <fstream>
#include <iterator>
#include <string>

#include "builtin_encodings.h"
#include "encoding_files.h"
#include "file_guards.h"

namespace {

// A file that cannot be opened records a failure naming its path but does not stop the test: the
// caller gets an empty string and goes on. Binary mode keeps the bytes as they are on disk.
std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file system and Tcl's own setup belong to the process and are made once for the suite. Each
// test gets a new interpreter, so variables set by one test's scripts are gone in the next, while
// process-wide settings such as the system encoding carry over.
class EncodingFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Comes before Tcl_FindExecutable, which also sets up Tcl's encodings and may already look
        // for a table.
        serve_encoding_files();
        Tcl_FindExecutable(nullptr);
    }
    void SetUp() override {
        interp_ = Tcl_CreateInterp();
        // The guard is applied to one interpreter, so each new one needs it before its first
        // script.
        guard_file_commands(interp_);
    }
    void TearDown() override { Tcl_DeleteInterp(interp_); }

    // The result of a script, or "error: <message>".
    std::string eval(const std::string& script) {
        int code = Tcl_Eval(interp_, script.c_str());
        std::string result = Tcl_GetStringResult(interp_);
        // With errors turned into text, one comparison checks both outcome and message. Any code
        // other than TCL_OK, a stray break included, counts as an error here.
        return code == TCL_OK ? result : "error: " + result;
    }
    // The bytes of a script's result, which holds characters up to \xff.
    std::string eval_bytes(const std::string& script) {
        EXPECT_EQ(Tcl_Eval(interp_, script.c_str()), TCL_OK) << Tcl_GetStringResult(interp_);
        int length = 0;
        // The string form of the result would be UTF-8, with \xfe as two bytes; the byte array has
        // one byte per character. The explicit length keeps zero bytes, and the copy is needed
        // because the array belongs to the interpreter's result.
        const unsigned char* bytes = Tcl_GetByteArrayFromObj(Tcl_GetObjResult(interp_), &length);
        return std::string(reinterpret_cast<const char*>(bytes), length);
    }

    Tcl_Interp* interp_ = nullptr;
};

TEST_F(EncodingFilesTest, EveryTableReadsBackAsItsFile) {
    // Stops the test if the table is empty or cut short, since the loop below would then pass
    // without checking much.
    ASSERT_GT(builtin_encoding_count, 70u);
    std::size_t compressed = 0;
    std::size_t inflated = 0;
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        const BuiltinEncoding& encoding = builtin_encodings[i];
        SCOPED_TRACE(encoding.name);
        const std::string path = std::string(encoding_directory) + "/" + encoding.name + ".enc";
        const std::string file = read_file(encoding.source);
        // The size reported must be that of the inflated text, not the smaller stored size added
        // up below.
        EXPECT_EQ(eval("file size " + path), std::to_string(file.size()));
        // Mode rb switches off encoding and newline translation. Comparing inside EXPECT_TRUE
        // keeps a mismatch from printing two whole files.
        EXPECT_TRUE(eval_bytes("set f [open " + path + " rb]; set d [read $f]; close $f; set d") ==
                    file);
        compressed += *encoding.size;
        inflated += file.size();
        if (i > 0) {
            // The std::string makes this compare text rather than pointers. The order is strict,
            // so a name listed twice fails too.
            EXPECT_LT(std::string(builtin_encodings[i - 1].name), encoding.name);  // sorted
        }
    }
    // Checked on the totals, so a single small table that hardly shrinks does no harm: 3000 bytes
    // of files must take fewer than 1000.
    EXPECT_LT(compressed, inflated / 3);
}

TEST_F(EncodingFilesTest, TclFindsAndUsesThem) {
    // Exactly one directory: a second one on the search path could supply encodings from disk.
    EXPECT_EQ(eval("encoding dirs"), encoding_directory);
    // Every table is listed as an encoding, and nothing else came from files.
    std::string names;
    for (std::size_t i = 0; i < builtin_encoding_count; ++i) {
        names += std::string(" ") + builtin_encodings[i].name;
    }
    // The three names spelled out are encodings Tcl has in code, without a table. Only the right
    // side drops duplicates, so a table name occurring twice would show as a difference.
    EXPECT_EQ(eval("lsort [concat identity unicode utf-8" + names + "]"),
              eval("lsort -unique [encoding names]"));
    // Single-byte, double-byte and escape tables (iso2022-jp loads others).
    EXPECT_EQ(eval_bytes("encoding convertto iso8859-9 \"\\u015f\\u011f\\u0130\""),
              "\xfe\xf0\xdd");
    EXPECT_EQ(eval_bytes("encoding convertto euc-jp \"\\u65e5\\u672c\""), "\xc6\xfc\xcb\xdc");
    // Escape sequences switch to the two-byte character set and back to ASCII. The bytes between
    // are the euc-jp ones above without their high bits: c6 fc becomes 46 7c.
    EXPECT_EQ(eval_bytes("encoding convertto iso2022-jp \"\\u65e5\""), "\x1b$B\x46\x7c\x1b(B");
    // Read through eval, the character arrives as its three UTF-8 bytes.
    EXPECT_EQ(eval("encoding convertfrom cp1252 \\x80"), "\xe2\x82\xac");  // the euro sign
    EXPECT_EQ(eval("encoding system iso8859-9; encoding system"), "iso8859-9");
    EXPECT_EQ(eval("encoding system nonexistent"), "error: unknown encoding \"nonexistent\"");
}

// The cases run in order in one interpreter, so variables persist between them: "info exists n"
// proves something only while no earlier case sets n. Refused changes are often paired with a look
// at the file afterwards, because an error message alone would not show that nothing happened.
TEST_F(EncodingFilesTest, TheDirectoryIsReadOnly) {
    const std::string dir = encoding_directory;
    // Must name a table that exists, as the cases open, copy and try to delete it.
    const std::string file = dir + "/ascii.enc";
    // script, expected result
    const std::string cases[][2] = {
        {"file isdirectory DIR", "1"},
        {"file readable DIR", "1"},
        {"file writable DIR", "0"},
        {"file isfile FILE", "1"},
        {"file readable FILE", "1"},
        {"file writable FILE", "0"},
        {"file executable FILE", "0"},
        {"file exists DIR/ascii", "0"},
        {"file exists DIR/nonexistent.enc", "0"},
        {"file exists DIR/ascii.enc/x", "0"},
        {"glob -nocomplain -directory DIR -tails iso8859-1?.enc",
         "iso8859-10.enc iso8859-11.enc iso8859-13.enc iso8859-14.enc iso8859-15.enc iso8859-16.enc"},
        {"glob -nocomplain -directory DIR -types d *", ""},
        {"glob -nocomplain -directory DIR -types {f w} *", ""},
        {"llength [glob -directory DIR -types {f r} *.enc]",
         std::to_string(builtin_encoding_count)},
        {"glob -nocomplain DIR", "DIR"},
        {"catch {open FILE w} m; set m",
         "couldn't open \"FILE\": read-only file system"},
        {"catch {open DIR/nonexistent.enc} m; set m",
         "couldn't open \"DIR/nonexistent.enc\": no such file or directory"},
        {"catch {cd DIR}", "1"},
        // Changes are refused; a copy out of the directory reads the file.
        {"catch {file mkdir DIR/new} m; set m",
         "can't create directory \"DIR/new\": read-only file system"},
        {"catch {file delete FILE} m; list $m [file exists FILE]",
         "{error deleting \"FILE\": read-only file system} 1"},
        {"list [catch {file rename FILE DIR/x.enc}] [file exists FILE] [file exists DIR/x.enc]",
         "1 1 0"},
        {"list [catch {file tempfile n DIR/t.enc} m] $m [info exists n]",
         "1 {can't create temporary file: read-only file system} 0"},
        // The faults once seen: a directory "deleted" without a word, a
        // path with "." taken for missing, a rename out that copied.
        {"catch {file delete -force DIR} m; set m", "error deleting \"DIR\": read-only file system"},
        {"list [file exists DIR/./ascii.enc] [file isfile DIR//ascii.enc]", "1 1"},
        {"set t [file tempfile path]; close $t; file delete $path;"
         " list [catch {file rename FILE $path} m] [file exists $path]",
         "1 0"},
        {"catch {file mkdir DIR/x/y} m; set m",
         "can't create directory \"DIR/x\": read-only file system"},
        {"catch {file mtime FILE 0} m; set m",
         "could not set modification time for file \"FILE\": read-only file system"},
        {"set t [file tempfile path]; close $t; file copy -force FILE $path;"
         " set size [file size $path]; file delete $path; expr {$size == [file size FILE]}",
         "1"},
        {"lindex [file system FILE] 0", "builtin-encoding"},
        {"lindex [file system DIR] 0", "builtin-encoding"},
        {"lindex [file system ROOT] 0", "builtin-encoding"},
        {"lindex [file system [file dirname DIR]] 0", "builtin-encoding"},
        // Neighbours stay with the native file system.
        {"lindex [file system [file dirname ROOT]] 0", "native"},
        {"lindex [file system ROOTx] 0", "native"},
    };
    for (const auto& c : cases) {
        std::string script = c[0];
        std::string expected = c[1];
        // Both columns hold placeholders, since Tcl's error messages repeat the path. The loop
        // works on copies because the cases are const.
        for (std::string* text : {&script, &expected}) {
            // Each search starts again from the beginning of the text, so a replacement must not
            // contain its own placeholder or the loop would not end. Nor may it contain one
            // replaced later, which would garble the path.
            for (std::size_t at; (at = text->find("FILE")) != std::string::npos;) {
                text->replace(at, 4, file);
            }
            for (std::size_t at; (at = text->find("DIR")) != std::string::npos;) {
                text->replace(at, 3, dir);
            }
            // ROOTx becomes the root's path with an x appended, a neighbour that a plain prefix
            // comparison would wrongly claim.
            for (std::size_t at; (at = text->find("ROOT")) != std::string::npos;) {
                text->replace(at, 4, builtin_root);
            }
        }
        EXPECT_EQ(eval(script), expected) << script;
    }
}

TEST_F(EncodingFilesTest, GlobsElsewhereAreUnchanged) {
    // The temporary file serves only to obtain an unused name, which a directory then takes over.
    std::string dir = eval("file tempfile path; file delete $path; file mkdir $path; set path");
    // The file has the tables' extension, so a glob that confused this directory with the built-in
    // one would be noticed.
    eval("close [open " + dir + "/a.enc w]; file mkdir " + dir + "/d");
    // Sorted because glob promises no order.
    EXPECT_EQ(eval("lsort [glob -directory " + dir + " -tails *]"), "a.enc d");
    EXPECT_EQ(eval("glob -directory " + dir + " -tails -types d *"), "d");
    eval("file delete -force " + dir);
}

}  // namespace
