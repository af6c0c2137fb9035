// End to end, one case a row: the built patcher in a suite tree of its own with
// component files, source files and settings of the kinds an administrator
// writes. Every row checks the exit code and the log, that every component file
// is well-formed for a second XML reader, and that what was written by hand is
// still there byte for byte.
#include "tests/programs/utilities/brackwen/BrackwenTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace BrackwenTest;
using Veltra::ComponentXml;

namespace {

// Handed to writeConfiguration as text, so rows can append further settings to it; the closing
// line break keeps those on lines of their own. The lmutil path here is the status command that
// ASourcesOwnStatusToolCountsOnlyWhenTrusted expects when the source's own tool is passed over.
// Row 19 passes an empty text instead and expects ERROR 16.
const char* const SETTINGS = "    fixed-configuration () = \"\" { flex () = \"\" {\n"
                             "        lmutil (String) = \"/opt/bin/lmutil\" { } } }\n";

// Gives the entry name auto_licsrv1;cadvend: the host after the @ of server, a semicolon, then the
// vendor. Many expectations below spell that name out, so a change of host or vendor here breaks
// them. The text ends with a line break because the own-tool test appends an lmutil key.
const char* const SOURCE = "server=27000@licsrv1\nvendor=cadvend\nlicense-file=/lic/a.lic\n"
                           "debug-file=/logs/cadvend.log\n";

// These names are the keys of the before maps, and checks look them up with at(), which throws for
// a name that is not listed here.
const std::vector<std::string> COMPONENTS = {"tolvane.xml", "penhalcollector2.xml", "skerrow.xml"};

// The dotted path of the object whose children include the generated entries. The full paths used
// below show two of them: tolvane.license-types and skerrow.sources.
std::string listOf(const std::string& file) {
    return ComponentXml::listObjectPath(file);
}

// The file as it would be without its generated entries; a file the patcher
// cannot read as it stands.
std::string withoutGenerated(const std::string& text, const std::string& file) {
    // Used on both sides of the comparison in EachCase: two files are taken as equal when they
    // differ in generated entries alone. Text that cannot be parsed comes back as it is, so for
    // the DOCTYPE and deep-nesting rows the comparison covers the raw bytes.
    std::string error;
    std::unique_ptr<ComponentXml::Document> document = ComponentXml::parseDocument(text, error);
    if (!document) {
        return text;
    }
    // The result is dropped because the call is made for its effect on the document: the generated
    // entries have to be gone before printing, or the comparison would fail in any row where the
    // run added one.
    ComponentXml::findAutoObjects(ComponentXml::findObject(*document, listOf(file)));
    return ComponentXml::print(*document);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search goes on one character after the last hit, not after its end, so overlapping hits
    // count too: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Files under the directory (links not followed) whose names end in ".tmp".
std::vector<std::string> temporaries(const std::string& directory) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory)) {
        // The check for a regular file matters to row 9, which puts a directory named
        // skerrow.xml.tmp in the way of the save. It must not count as a temporary file that was
        // left behind.
        if (entry.path().extension() == ".tmp" && entry.is_regular_file()) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// One expected log entry. Rows leave the fragment empty where the severity and number say enough.
struct Message {
    const char* severity;
    int number;
    std::string fragment;
};

// EachCase uses the members in this order: prepare, environment, the run, the exit code, error
// text and log, the component files, then check. The functions other than prepare may be nullptr;
// prepare is called without a test. A failed ASSERT inside one of these lambdas ends that lambda
// and not the test, which goes on and is reported as failed.
struct Row {
    // Shown as the trace of a failure, so it should tell the rows apart.
    const char* what;
    // Writes the configuration, components and sources of the row.
    std::function<void(BrackwenTree&)> prepare;
    // The rows expect 2 when the run directory is refused, and 20 when a component file cannot be
    // saved, a source directory cannot be listed or the builder cannot start. An ERROR in the log
    // does not by itself mean a failure: row 13 expects ERROR 14 together with exit code 0.
    int exitCode;
    // Entries that must be in the log; others may be there as well. A row that needs a message to
    // be absent says so in its check, as row 6 does for ERROR 14.
    std::vector<Message> logged;
    // What the error stream holds; empty: anything.
    std::string errorText;
    // Further checks after the run; `before` holds the component files as they were.
    std::function<void(const BrackwenTree&, const std::map<std::string, std::string>& before)>
        check;
    // Variables that differ from the tree's.
    std::function<std::map<std::string, std::string>(const BrackwenTree&)> environment;
};

// The usual tree: the three components, a collector that ends at once, one source.
void usual(BrackwenTree& tree, const std::string& settings = SETTINGS,
           const std::string& expire = std::string()) {
    // Rows call this first and change the tree afterwards, because it writes the component files,
    // a.conf and the configuration, and would put the defaults back over earlier changes to them.
    tree.installComponents();
    tree.writeCollector("flexcol");
    tree.writeSource("flexcol", "a.conf", SOURCE);
    tree.writeConfiguration({collector("flexcol", expire)}, settings);
}

// Each row gets a tree of its own in EachCase, so rows can be added, removed or reordered without
// touching the others.
std::vector<Row> rows() {
    return {
        {"1: a named pipe, a device and a dangling link called *.conf are not sources",
         [](BrackwenTree& tree) {
             usual(tree);
             // Opening a pipe for reading waits until somebody writes, and /dev/zero has no end,
             // so a patcher that took either for a source would hang here instead of failing.
             ASSERT_EQ(0, mkfifo((tree.sourceDir("flexcol") + "pipe.conf").c_str(), 0600));
             fs::create_symlink("/dev/zero", tree.sourceDir("flexcol") + "device.conf");
             fs::create_symlink(tree.path("gone"), tree.sourceDir("flexcol") + "dangling.conf");
         },
         0,
         {{"NOTICE", 1, ""}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             EXPECT_TRUE(fs::is_fifo(tree.sourceDir("flexcol") + "pipe.conf"));
             // The exact list shows two things: the three odd files gave no entry, and
             // Auto_capital, which no source of this row produces, was not swept away as a
             // generated one.
             EXPECT_EQ(
                 (std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
                 listNames(tree, "tolvane.xml", listOf("tolvane.xml")));
         },
         nullptr},
        {"2: a run directory that is a plain file",
         [](BrackwenTree& tree) {
             usual(tree);
             tree.write(tree.path("run-file"), "not a directory");
         },
         2,
         {{"ERROR", 45, "run-file is not a directory"}},
         "run-file is not a directory",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             // The refusal has to come before anything is saved, so the component file is still
             // the old one although a usable source was waiting.
             EXPECT_EQ(before.at("tolvane.xml"), tree.readComponent("tolvane.xml"));
             EXPECT_EQ("not a directory", VeltraTest::readFile(tree.path("run-file")));
         },
         [](const BrackwenTree& tree) {
             // Points the run directory at the plain file. EachCase asks for these variables after
             // prepare, so the path exists by then.
             return std::map<std::string, std::string>{{"VELTRA_RUN_DIR", tree.path("run-file")}};
         }},
        {"2: a run directory that others may write is refused and left as it is",
         [](BrackwenTree& tree) {
             usual(tree);
             // The mode is set by a chmod of its own, since the mode of a newly made directory is
             // reduced by the umask and might not be writable by others.
             fs::create_directories(tree.path("open-run"));
             ::chmod(tree.path("open-run").c_str(), 0777);
         },
         2,
         {{"ERROR", 45, "open-run is writable by group or others"}},
         "open-run is writable by group or others",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             EXPECT_EQ(before.at("tolvane.xml"), tree.readComponent("tolvane.xml"));
             // Masking with 07777 drops the file type and keeps the permission bits together with
             // set-user-ID, set-group-ID and sticky. The directory must be neither repaired to a
             // stricter mode nor used: no locks directory may appear in it.
             struct stat info;
             ASSERT_EQ(0, ::lstat(tree.path("open-run").c_str(), &info));
             EXPECT_EQ(0777u, info.st_mode & 07777);
             EXPECT_FALSE(fs::exists(tree.path("open-run/locks")));
         },
         [](const BrackwenTree& tree) {
             return std::map<std::string, std::string>{{"VELTRA_RUN_DIR", tree.path("open-run")}};
         }},
        {"2: a run directory that is a symbolic link is refused and not followed",
         [](BrackwenTree& tree) {
             usual(tree);
             fs::create_directories(tree.path("elsewhere"));
             ::symlink(tree.path("elsewhere").c_str(), tree.path("linked-run").c_str());
         },
         2,
         {{"ERROR", 45, "linked-run is a symbolic link"}},
         "linked-run is a symbolic link",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             // Anything made through the link would land in this directory, so its being empty
             // shows that the link was not followed.
             EXPECT_TRUE(fs::is_empty(tree.path("elsewhere")));
         },
         [](const BrackwenTree& tree) {
             return std::map<std::string, std::string>{
                 {"VELTRA_RUN_DIR", tree.path("linked-run")}};
         }},
        {"2: a run directory below a plain file",
         [](BrackwenTree& tree) {
             // Unlike the first run-directory row, the plain file is a parent of the configured
             // path. The path itself cannot even be looked up, and the expected text is the
             // system's own "Not a directory".
             usual(tree);
             tree.write(tree.path("run-file"), "not a directory");
         },
         2,
         {{"ERROR", 45, "run-file/below: Not a directory"}},
         "run-file/below: Not a directory",
         nullptr,
         [](const BrackwenTree& tree) {
             return std::map<std::string, std::string>{
                 {"VELTRA_RUN_DIR", tree.path("run-file") + "/below"}};
         }},
        {"3: a DOCTYPE with entity declarations is kept unchanged and reported",
         [](BrackwenTree& tree) {
             usual(tree);
             // The value refers to the declared entity, so dropping or expanding the declaration
             // would change what was written by hand. The DOCTYPE stands on the second line, which
             // is the line number the log has to give.
             tree.write(tree.component("tolvane.xml"),
                        "<?xml version=\"1.0\"?>\n<!DOCTYPE Object [ <!ENTITY d \"/opt\"> ]>\n"
                        "<Object><Name>tolvane</Name><SubObjects><Object><Name>license-types"
                        "</Name><Value type=\"DirName\">&d;</Value></Object></SubObjects>"
                        "</Object>\n");
         },
         0,
         {{"FATAL", 9, "line 2: a DOCTYPE with an internal subset"}, {"ERROR", 9, "internal"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             EXPECT_EQ(before.at("tolvane.xml"), tree.readComponent("tolvane.xml"));
             // One component that cannot be read does not stop the others: skerrow.xml gets its
             // entry in the same run, and the exit code is 0.
             EXPECT_EQ((std::vector<std::string>{"auto_licsrv1;cadvend"}),
                       listNames(tree, "skerrow.xml", listOf("skerrow.xml")));
         },
         nullptr},
        {"3: a DOCTYPE without declarations stays, and a second run adds no line",
         [](BrackwenTree& tree) {
             usual(tree);
             // The fixture's own XML declaration has to go, because the new head brings one and a
             // second would not be well-formed. A declaration naming version 1.0 and UTF-8 takes
             // 38 characters and its line break one more, hence 39; what follows starts with the
             // root element, as the check requires.
             tree.write(tree.component("tolvane.xml"),
                        "<?xml version=\"1.0\"?>\n<!DOCTYPE Object SYSTEM \"component.dtd\">\n\n" +
                            VeltraTest::readFile(VeltraTest::fixturePath("brackwen/tolvane.xml"))
                                .substr(39));
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             // The text after the first run is the yardstick for the second. Were the blank line
             // after the DOCTYPE written anew on each save, the file would grow by a line per run
             // and the last comparison would fail.
             const std::string first = tree.readComponent("tolvane.xml");
             EXPECT_EQ(0u, first.find("<?xml version=\"1.0\"?>\n<!DOCTYPE Object SYSTEM "
                                      "\"component.dtd\">\n\n<Object>\n"));
             EXPECT_EQ(0, tree.run({"-c", tree.configurationPath()}).exitCode);
             EXPECT_EQ(first, tree.readComponent("tolvane.xml"));
         },
         nullptr},
        {"4: a source value that is not UTF-8 is read as Latin-1",
         [](BrackwenTree& tree) {
             usual(tree);
             // The byte E9 opens a three-byte sequence in UTF-8, but a line break follows it, so
             // the text is not valid UTF-8. Read as Latin-1, the byte is an e with an acute
             // accent.
             tree.writeSource("flexcol", "a.conf",
                              "server=27000@licsrv1\nvendor=Caf\xE9\nlicense-file=/lic/a.lic\n");
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             // The same letter is the two bytes C3 A9 in UTF-8, and it has to come out so in the
             // entry's name and in its product name. The capital C of the vendor is lowered on the
             // way.
             EXPECT_EQ("licsrv1;caf\xC3\xA9",
                       valueOf(tree, "tolvane.xml",
                               "tolvane.license-types.auto_licsrv1;caf\xC3\xA9.product-name"));
         },
         nullptr},
        {"5: a Latin-1 file stays Latin-1; what it cannot hold becomes a reference",
         [](BrackwenTree& tree) {
             usual(tree);
             tree.write(tree.component("tolvane.xml"),
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Object>\n"
                        "  <Name>tolvane</Name>\n  <Description>Caf\xE9</Description>\n"
                        "  <SubObjects>\n    <Object>\n      <Name>license-types</Name>\n"
                        "      <SubObjects>\n      </SubObjects>\n    </Object>\n"
                        "  </SubObjects>\n</Object>\n");
             // This source is valid UTF-8, unlike the component file it goes into. C3 BC is a u
             // with diaeresis, which Latin-1 can hold; E2 82 AC is the euro sign, which it cannot.
             tree.writeSource("flexcol", "a.conf",
                              "server=27000@licsrv1\nvendor=M\xC3\xBCller\xE2\x82\xAC\n"
                              "license-file=/lic/a.lic\n");
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             const std::string text = tree.readComponent("tolvane.xml");
             // The u with diaeresis becomes the single byte FC, and the euro sign becomes a
             // character reference with its code point, 20AC in hexadecimal or 8364 in decimal.
             EXPECT_NE(std::string::npos,
                       text.find("<Value type=\"String\">licsrv1;m\xFCller&#8364;"));
             // C3 is the first byte of that u in UTF-8, so finding it would mean that UTF-8 bytes
             // were written into a file that declares Latin-1.
             EXPECT_EQ(std::string::npos, text.find("\xC3"));
         },
         nullptr},
        {"6: white-space values and names on lines of their own",
         [](BrackwenTree& tree) {
             usual(tree);
             // The usual tree already holds a tolvane.xml, and without overwrite_existing the copy
             // would throw because the target exists.
             fs::copy_file(VeltraTest::fixturePath("brackwen/tolvane-handmade.xml"),
                           tree.component("tolvane.xml"), fs::copy_options::overwrite_existing);
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             // ERROR 14 is what row 13 expects for a component file that cannot be used. Here the
             // white space around the names must not keep the patcher from finding its objects.
             EXPECT_FALSE(tree.logged("ERROR", 14));
             EXPECT_EQ((std::vector<std::string>{"handmade", "auto_licsrv1;cadvend"}),
                       listNames(tree, "tolvane.xml", listOf("tolvane.xml")));
             // Everything before the old generated entry, which is recognised by the blank in
             // front of its name. This part was written by hand, and the new file has to begin
             // with exactly these bytes.
             const std::string handmade =
                 before.at("tolvane.xml")
                     .substr(
                         0,
                         before.at("tolvane.xml").find("\t\t\t\t<Object>\n\t\t\t\t\t<Name> auto_"));
             EXPECT_EQ(0u, tree.readComponent("tolvane.xml").find(handmade));
             // The replaced entry has lost the blank in its name and is indented with tabs, as the
             // lines around it are.
             EXPECT_NE(
                 std::string::npos,
                 tree.readComponent("tolvane.xml")
                     .find("\n\t\t\t\t<Object>\n\t\t\t\t\t<Name>auto_licsrv1;cadvend</Name>"));
         },
         nullptr},
        {"7: a linked component file keeps its link, mode and owner",
         [](BrackwenTree& tree) {
             usual(tree);
             const std::string target = tree.path("shared/tolvane.xml");
             fs::create_directories(tree.path("shared"));
             // The file is moved away first because the link needs its name. The link's target is
             // relative, so it is resolved from the directory of the link and not from the working
             // directory.
             fs::rename(tree.component("tolvane.xml"), target);
             fs::create_symlink("../../shared/tolvane.xml", tree.component("tolvane.xml"));
             ASSERT_EQ(0, chmod(target.c_str(), 0640));
             // Giving a file to another user takes root, so for other users the row covers the
             // link and the mode alone.
             if (geteuid() == 0) {
                 ASSERT_EQ(0, chown(target.c_str(), 4321, 8765));
             }
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             const std::string target = tree.path("shared/tolvane.xml");
             // Renaming a new file over the component's name would replace the link by a plain
             // file; the save has to go to the target instead.
             EXPECT_TRUE(fs::is_symlink(tree.component("tolvane.xml")));
             EXPECT_NE(std::string::npos,
                       VeltraTest::readFile(target).find("auto_licsrv1;cadvend"));
             // stat follows links and looks at the target, where a file newly created for the save
             // would have the runner's owner and a mode reduced by the umask, unless both were
             // carried over.
             struct stat info {};
             ASSERT_EQ(0, stat(target.c_str(), &info));
             EXPECT_EQ(0640u, info.st_mode & 07777);
             if (geteuid() == 0) {
                 EXPECT_EQ(4321u, info.st_uid);
                 EXPECT_EQ(8765u, info.st_gid);
             }
             // EachCase looks for left-over temporaries below conf, and the target lies outside
             // it, so this directory needs a check of its own.
             EXPECT_TRUE(temporaries(tree.path("shared")).empty());
         },
         nullptr},
        {"8: a name holding a backslash gets its objects",
         [](BrackwenTree& tree) {
             usual(tree);
             // The source holds one backslash; the second is C++ escaping. The host is lowered in
             // the entry name, so the checks look for corp, a backslash and ws01.
             tree.writeSource("flexcol", "a.conf",
                              "server=27000@CORP\\ws01\nvendor=cadvend\nlicense-file=/lic/a.lic\n"
                              "debug-file=/logs/a.log\n");
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             // The numbers are the child objects of the generated entry, 9 in tolvane.xml and 5 in
             // skerrow.xml. They have to follow when the patcher's entries gain or lose a child.
             EXPECT_EQ(
                 9u, listNames(tree, "tolvane.xml", "tolvane.license-types.auto_corp\\ws01;cadvend")
                         .size());
             EXPECT_EQ(
                 5u,
                 listNames(tree, "skerrow.xml", "skerrow.sources.auto_corp\\ws01;cadvend").size());
         },
         nullptr},
        {"9: a file that cannot be saved fails the run and no source expires",
         [](BrackwenTree& tree) {
             usual(tree, SETTINGS, "P1D");
             // A billion seconds after the epoch is far more than one day ago, so with P1D the
             // source is due to expire, and only the failed save keeps it.
             setModified(tree.sourceDir("flexcol") + "a.conf", 1000000000);
             // A directory under the name of the temporary file makes opening it for writing fail
             // with "Is a directory". That holds for root too, whom a missing write permission
             // would not stop.
             fs::create_directories(tree.component("skerrow.xml.tmp"));
         },
         20,
         {{"ERROR", 11, "skerrow.xml.tmp\": Is a directory"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             EXPECT_TRUE(fs::exists(tree.sourceDir("flexcol") + "a.conf"));
             EXPECT_EQ(before.at("skerrow.xml"), tree.readComponent("skerrow.xml"));
             // The files are saved independently of each other: tolvane.xml is the new one
             // although skerrow.xml could not be written.
             EXPECT_EQ(
                 (std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
                 listNames(tree, "tolvane.xml", listOf("tolvane.xml")));
             // The builder is still started after a failed save; the failure shows in the exit
             // code.
             EXPECT_FALSE(tree.wrenfoldArguments().empty());
         },
         nullptr},
        {"10: placeholders keep their case in upper-case product names",
         [](BrackwenTree& tree) {
             usual(tree, std::string(SETTINGS) +
                             "    product-name () = \"\" { case (String) = \"upper\" { } }\n");
             // Same server and licence file as a.conf but another vendor: the two share one entry,
             // named with both vendors joined by a plus sign.
             tree.writeSource("flexcol", "b.conf",
                              "server=27000@licsrv1\nvendor=othervend\nlicense-file=/lic/a.lic\n");
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             // The host is raised to upper case, while the placeholder stays in lower case. Raised
             // with the rest, it would no longer be the placeholder that was put in.
             EXPECT_EQ(
                 "LICSRV1;%vendor%",
                 valueOf(tree, "tolvane.xml",
                         "tolvane.license-types.auto_licsrv1;cadvend+othervend.product-name"));
         },
         nullptr},
        {"11: an expiry too large to hold keeps the sources for ever",
         [](BrackwenTree& tree) {
             // 30000 days are 2,592,000,000 seconds, more than the 2,147,483,647 that a signed
             // 32-bit number holds. A wrapped value could make the old source look expired.
             usual(tree, SETTINGS, "P30000D");
             setModified(tree.sourceDir("flexcol") + "a.conf", 1000000000);
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             EXPECT_TRUE(fs::exists(tree.sourceDir("flexcol") + "a.conf"));
             // WARNING 32 belongs to an expiry that cannot be read, as in the next row. This one
             // is well formed and merely large, so it must not be reported.
             EXPECT_FALSE(tree.logged("WARNING", 32));
         },
         nullptr},
        {"11: an unreadable expiry keeps the sources and says which collector",
         [](BrackwenTree& tree) {
             // Not in the form of the other rows, which write P1D for one day. An expiry that
             // cannot be read must count as no expiry and not as zero days, or the old source
             // would be deleted.
             usual(tree, SETTINGS, "30 days");
             setModified(tree.sourceDir("flexcol") + "a.conf", 1000000000);
         },
         0,
         {{"WARNING", 32, "\"30 days\" of the collector \"flexcol\""}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             EXPECT_TRUE(fs::exists(tree.sourceDir("flexcol") + "a.conf"));
         },
         nullptr},
        {"12: a collector that cannot start names the OS error",
         [](BrackwenTree& tree) {
             usual(tree);
             // No execute bit is left for anyone, which makes the start fail even for root. The
             // run still ends with 0, in contrast to the builder in the next row.
             fs::permissions(tree.path("bin/flexcol"),
                             fs::perms::owner_read | fs::perms::owner_write);
         },
         0,
         {{"ERROR", 20, "Permission denied"}, {"WARNING", 23, ""}},
         "",
         nullptr,
         nullptr},
        {"12: a builder that cannot start names the OS error",
         [](BrackwenTree& tree) {
             usual(tree, std::string(SETTINGS) + "    wrenfold (FileName) = " +
                             quoted(tree.path("bin/missing-builder")) + " { }\n");
         },
         20,
         {{"ERROR", 29, "No such file or directory"}},
         "",
         nullptr,
         nullptr},
        {"12: a filter line that is not a rule is named",
         [](BrackwenTree& tree) {
             // The first line is a proper rule and the second is misspelt. The expected message
             // says that the filter as a whole is dropped, not just the line.
             tree.write(tree.path("conf/filter.txt"), "exclude vendor=x*\nexclud vendor=y\n");
             usual(tree, std::string(SETTINGS) + "    daemon-exclude-file (FileName) = " +
                             quoted(tree.path("conf/filter.txt")) + " { }\n");
         },
         0,
         {{"WARNING", 6, "line 2 is not a rule (\"exclud vendor=y\"); no daemon is excluded"}},
         "",
         nullptr,
         nullptr},
        {"12: a source whose name was generated already is a warning naming both",
         [](BrackwenTree& tree) {
             usual(tree);
             // Server and vendor are those of a.conf and the licence file differs, so the name
             // auto_licsrv1;cadvend comes up a second time.
             tree.writeSource("flexcol", "b.conf",
                              "server=27000@licsrv1\nvendor=cadvend\nlicense-file=/lic/b.lic\n");
         },
         0,
         {{"WARNING", 33, "b.conf\" gives the entry name \"auto_licsrv1;cadvend\""}},
         "",
         nullptr,
         nullptr},
        {"12: collectors are named once, in single quotes, and their end logged once",
         [](BrackwenTree& tree) {
             // A directory with a blank in its name, made as a link to the real one, so that the
             // quoting of paths matters both in starting the collectors and in the log.
             fs::create_directory_symlink(tree.path("bin"), tree.path("bin dir"));
             tree.binDirectory = tree.path("bin dir");
             // Long enough for the quick one to end even on a loaded machine: one
             // still running at the time-out would be stopped, never "has ended".
             tree.collectorTimeout = "5";
             tree.installComponents();
             tree.writeCollector("quick");
             // With exec the test program takes the place of the shell, so stopping the collector
             // stops the hanging process itself. Otherwise it could outlive its shell, and
             // EachCase checks at the end that no process stays in the tree.
             tree.writeScript("hanging", "exec " + quoted(VeltraTest::toolPath("testchild")) +
                                             " --hang " + quoted(tree.root()) + "\n");
             tree.writeSource("quick", "a.conf", SOURCE);
             tree.writeConfiguration({collector("quick"), collector("hanging")}, SETTINGS);
         },
         0,
         {{"WARNING", 21, "bin dir/hanging\" was still running"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             std::istringstream lines(tree.debugLog());
             std::string line;
             while (std::getline(lines, line)) {
                 if (line.find("bin dir/quick") != std::string::npos ||
                     line.find("bin dir/hanging") != std::string::npos) {
                     // Two double quotes in a row would appear where a name that is already quoted
                     // is quoted once more.
                     EXPECT_EQ(std::string::npos, line.find("\"\"")) << line;
                 }
             }
             EXPECT_EQ(1u, occurrences(tree.debugLog(), "bin dir/quick\" has ended"));
         },
         nullptr},
        {"13: a skerrow file whose partner cannot be used is left unchanged",
         [](BrackwenTree& tree) {
             usual(tree);
             // Well-formed, but without the object that holds the entries, so the file can be read
             // and still not be used.
             tree.write(tree.component("penhalcollector2.xml"),
                        "<Object><Name>penhalcollector</Name></Object>\n");
         },
         0,
         {{"ERROR", 14, "penhalcollector2.xml"},
          {"WARNING", 38, "skerrow.xml\" is left unchanged"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             EXPECT_EQ(before.at("skerrow.xml"), tree.readComponent("skerrow.xml"));
             EXPECT_EQ(before.at("penhalcollector2.xml"),
                       tree.readComponent("penhalcollector2.xml"));
             // The same WARNING 38 as in the row's list, looked up again with another fragment: it
             // has to name the cause as well as the file that is left alone.
             EXPECT_TRUE(tree.loggedWith("WARNING", 38, "penhalcollector2.xml\" cannot be used"));
             EXPECT_EQ(
                 (std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
                 listNames(tree, "tolvane.xml", listOf("tolvane.xml")));
         },
         nullptr},
        {"14: a source directory that cannot be listed changes no file and expires nothing",
         [](BrackwenTree& tree) {
             tree.installComponents();
             tree.writeCollector("flexcol");
             tree.writeSource("flexcol", "a.conf", SOURCE);
             setModified(tree.sourceDir("flexcol") + "a.conf", 1000000000);
             const std::string moved = tree.path("sources/moving");
             // The collector swaps its own source directory for a plain file while the patcher is
             // running, so the trouble arises after the start and is met when the directory is
             // listed.
             tree.writeScript("moving",
                              "rm -rf " + quoted(moved) + " && echo x > " + quoted(moved) + "\n");
             tree.writeConfiguration({collector("flexcol", "P1D"), collector("moving", "P1D")},
                                     SETTINGS);
         },
         20,
         {{"ERROR", 39, "sources/moving/\": Not a directory"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             // With one directory unread the set of sources is incomplete, and files written from
             // it would lack the entries of that collector. So none changes, not even for the
             // readable source of flexcol.
             for (const std::string& file : COMPONENTS) {
                 EXPECT_EQ(before.at(file), tree.readComponent(file)) << file;
             }
             // The source is old enough for its expiry of one day, but nothing is removed in a run
             // that could not see every source.
             EXPECT_TRUE(fs::exists(tree.sourceDir("flexcol") + "a.conf"));
             EXPECT_FALSE(tree.wrenfoldArguments().empty());
         },
         nullptr},
        {"15: expiry removes a link as a link and never changes a file's mode",
         [](BrackwenTree& tree) {
             usual(tree, SETTINGS, "P1D");
             const std::string target = tree.path("outside/target.conf");
             tree.write(target, "server=27000@licsrv2\nvendor=cadvend\nlicense-file=/lic/b.lic\n");
             fs::create_symlink(target, tree.sourceDir("flexcol") + "link.conf");
             for (const std::string& file : {target, tree.sourceDir("flexcol") + "a.conf"}) {
                 // The time is set on the link's target and not on the link, which is new. The
                 // link still has to go together with a.conf, so the age that counts is that of
                 // the file behind it.
                 setModified(file, 1000000000);
                 ASSERT_EQ(0, chmod(file.c_str(), 0444));
             }
             // Where the directory cannot be made immutable, the removals succeed.
             const std::string directory = tree.sourceDir("flexcol");
             // The immutable flag stops even root from removing entries, but setting it needs
             // privileges and a file system that supports it. Without it, mode 0555 stops an
             // ordinary user, though not root.
             if (std::system(("chattr +i " + quoted(directory) + " 2>/dev/null").c_str()) != 0) {
                 ASSERT_EQ(0, chmod(directory.c_str(), 0555));
             }
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             const std::string directory = tree.sourceDir("flexcol");
             const std::string inside = directory + "a.conf";
             // Whether the removals could be blocked depends on the machine, so the row takes the
             // outcome from a.conf and requires the rest to fit: the link shares its fate, and
             // WARNING 24 appears exactly when the file was kept.
             const bool kept = fs::exists(inside);
             EXPECT_EQ(kept, tree.loggedWith("WARNING", 24, "a.conf"));
             EXPECT_EQ(kept, fs::is_symlink(directory + "link.conf"));
             // Undone here because neither the flag nor the mode 0555 may remain when the tree is
             // cleared away.
             std::system(("chattr -i " + quoted(directory) + " 2>/dev/null").c_str());
             chmod(directory.c_str(), 0755);
             // The target must still exist in both outcomes, since removing a link must not reach
             // through it. Its mode 0444 shows that it was not made writable for the attempt; the
             // same is checked for a.conf if that is still there.
             struct stat info {};
             ASSERT_EQ(0, stat(tree.path("outside/target.conf").c_str(), &info));
             EXPECT_EQ(0444u, info.st_mode & 07777);
             if (kept) {
                 ASSERT_EQ(0, stat(inside.c_str(), &info));
                 EXPECT_EQ(0444u, info.st_mode & 07777);
             }
         },
         nullptr},
        {"16: a byte-order mark does not hide the first key of a source",
         [](BrackwenTree& tree) {
             usual(tree);
             // The mark is the three bytes EF BB BF. Left in place they would become part of the
             // first key, and the source would have no server and so no host for its name.
             tree.writeSource("flexcol", "a.conf", "\xEF\xBB\xBF" + std::string(SOURCE));
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             EXPECT_FALSE(tree.logged("ERROR", 13));
             EXPECT_EQ(
                 (std::vector<std::string>{"handmade", "Auto_capital", "auto_licsrv1;cadvend"}),
                 listNames(tree, "tolvane.xml", listOf("tolvane.xml")));
         },
         nullptr},
        {"17: a component file nested too deeply says how deep is allowed",
         [](BrackwenTree& tree) {
             usual(tree);
             std::string nested;
             // Wraps the text from the inside out, one level a pass. With the root element around
             // it the file is 151 elements deep, against a limit of 100.
             for (int level = 0; level < 150; ++level) {
                 nested = "<x>" + nested + "</x>";
             }
             tree.write(tree.component("tolvane.xml"),
                        "<Object><Name>tolvane</Name>" + nested + "</Object>\n");
         },
         0,
         {{"FATAL", 9, "elements are nested more than 100 levels"}},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>& before) {
             EXPECT_EQ(before.at("tolvane.xml"), tree.readComponent("tolvane.xml"));
         },
         nullptr},
        {"18: a collector's exit code and the signal that ended one are logged",
         [](BrackwenTree& tree) {
             tree.installComponents();
             tree.writeScript("failing", "exit 3\n");
             // The shell puts its own process number for $$, so the script kills itself and ends
             // by signal 9 without an exit code.
             tree.writeScript("killed", "kill -KILL $$\n");
             tree.writeSource("failing", "a.conf", SOURCE);
             tree.writeConfiguration({collector("failing"), collector("killed")}, SETTINGS);
         },
         0,
         {{"NOTICE", 35, "failing\" ended with exit code 3"},
          {"NOTICE", 36, "killed\" was ended by signal 9"}},
         "",
         nullptr,
         nullptr},
        {"20: characters written as references stay references",
         [](BrackwenTree& tree) {
             usual(tree);
             // An XML reader turns a literal tab or line break in an attribute into a blank, and a
             // literal carriage return in text into a line feed. Written out as plain characters,
             // these values would mean something else at the next reading.
             tree.write(tree.component("skerrow.xml"),
                        "<Object><Name>skerrow</Name><SubObjects><Object><Name>collect</Name>"
                        "<SubObjects><Object><Name>status-command</Name><Value "
                        "type=\"FileName\" note=\"a&#9;b&#10;c&#13;d\">/opt/x&#13;y</Value>"
                        "</Object></SubObjects></Object><Object><Name>sources</Name>"
                        "<SubObjects></SubObjects></Object></SubObjects></Object>\n");
         },
         0,
         {},
         "",
         [](const BrackwenTree& tree, const std::map<std::string, std::string>&) {
             const std::string after = tree.readComponent("skerrow.xml");
             // This finds the hand-written value by its note attribute. The search after it has no
             // note and the end of an Object, so it can match the generated copy alone.
             EXPECT_NE(std::string::npos, after.find("note=\"a&#9;b&#10;c&#13;d\">/opt/x&#13;y<"));
             // The poller's command is copied into the generated source as it means.
             EXPECT_NE(std::string::npos,
                       after.find("<Value type=\"FileName\">/opt/x&#13;y</Value></Object>"));
         },
         nullptr},
        {"19: a source without a status command is named",
         [](BrackwenTree& tree) { usual(tree, ""); },
         0,
         {{"ERROR", 16, "flexcol/a.conf\""}},
         "",
         nullptr,
         nullptr},
    };
}

// A source's own status tool ("lmutil") is run and written into the component
// files only when the source file and the program are trusted.
struct OwnToolRow {
    // The test compares this text with "trusted" to decide what to expect, so that row must keep
    // its name.
    const char* what;
    // Makes the source file or the program untrusted; nothing for a trusted pair.
    std::function<bool(const std::string& source, const std::string& program)> spoil;
    // Set for the rows that give a file to another user, which takes root.
    bool needsRoot;
};

// Each row has a source that names its own tool. The outcome is read from three places, which must
// agree: the status command in tolvane.xml, the mark the tool leaves when it runs, and the warning
// in the log.
TEST(BrackwenEndToEndTest, ASourcesOwnStatusToolCountsOnlyWhenTrusted) {
    const std::vector<OwnToolRow> rows = {
        {"trusted", [](const std::string&, const std::string&) { return true; }, false},
        {"source writable by others",
         [](const std::string& source, const std::string&) {
             return chmod(source.c_str(), 0666) == 0;
         },
         false},
        {"program writable by others",
         [](const std::string&, const std::string& program) {
             return chmod(program.c_str(), 0777) == 0;
         },
         false},
        {"source of another user",
         [](const std::string& source, const std::string&) {
             return VeltraTest::giveToNobody(source);
         },
         true},
        {"program of another user",
         [](const std::string&, const std::string& program) {
             return VeltraTest::giveToNobody(program);
         },
         true},
    };
    for (const OwnToolRow& row : rows) {
        SCOPED_TRACE(row.what);
        // The row is passed over with continue, because GTEST_SKIP would end the test and take the
        // remaining rows with it.
        if (row.needsRoot && !VeltraTest::isRoot()) {
            continue;
        }
        BrackwenTree tree;
        tree.installComponents();
        tree.writeCollector("flexcol");
        // The program touches this file, so its existence afterwards proves that the program was
        // run. The program then exits with 1, and the patcher is still expected to end with 0.
        const std::string ran = tree.path("ran");
        const std::string program =
            tree.writeScript("lmutil-own", "touch " + quoted(ran) + "\nexit 1\n");
        const std::string source =
            tree.writeSource("flexcol", "a.conf", std::string(SOURCE) + "lmutil=" + program + "\n");
        tree.writeConfiguration({collector("flexcol")},
                                std::string(SETTINGS) +
                                    "    full-simple-flex-check (Bool) = \"true\" { }\n");
        // Comes after all files are written, so that nothing written later can undo the changed
        // mode or owner. If the change fails, the row would test nothing, hence ASSERT.
        ASSERT_TRUE(row.spoil(source, program));
        const bool trusted = std::string(row.what) == "trusted";

        const ProgramRun run = tree.run({"-c", tree.configurationPath(), "-!"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        // When the source's own tool is refused, the path from SETTINGS is written instead, so the
        // entry still has a status command.
        EXPECT_EQ(trusted ? program : "/opt/bin/lmutil",
                  valueOf(tree, "tolvane.xml",
                          "tolvane.license-types.auto_licsrv1;cadvend.status-command"));
        EXPECT_EQ(trusted, fs::exists(ran));
        EXPECT_EQ(!trusted,
                  tree.loggedWith("WARNING", 37, "a.conf\" names the status command \"" + program));
    }
}

// Runs the patcher once a row. Besides what the row asks for, it requires of each component file
// that a second XML reader accepts it and that it equals the old one apart from generated entries,
// even when the run was refused.
TEST(BrackwenEndToEndTest, EachCase) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.what);
        BrackwenTree tree;
        row.prepare(tree);
        // Read after prepare and before the run, so a component file that the row replaced is
        // compared with the row's own version and not with the fixture.
        std::map<std::string, std::string> before;
        for (const std::string& file : COMPONENTS) {
            before[file] = tree.readComponent(file);
        }
        // An empty std::function tests as false; calling it would throw, so rows with nullptr get
        // an empty map, which means no variables differ.
        const std::map<std::string, std::string> environment =
            row.environment ? row.environment(tree) : std::map<std::string, std::string>();
        const ProgramRun run = tree.run({"-c", tree.configurationPath()}, environment);
        EXPECT_EQ(row.exitCode, run.exitCode) << run.err;
        // An empty text is found at position 0, so rows that leave errorText empty pass here
        // whatever the program printed.
        EXPECT_NE(std::string::npos, run.err.find(row.errorText)) << run.err;
        for (const Message& message : row.logged) {
            EXPECT_TRUE(tree.loggedWith(message.severity, message.number, message.fragment))
                << message.severity << " " << message.number << " " << message.fragment;
        }
        for (const std::string& file : COMPONENTS) {
            SCOPED_TRACE(file);
            // The verdict is the second reader's complaint, and an empty one means the file is
            // well-formed.
            EXPECT_EQ("", xmlReaderVerdict(tree.component(file)));
            EXPECT_EQ(withoutGenerated(before[file], file),
                      withoutGenerated(tree.readComponent(file), file));
        }
        EXPECT_TRUE(temporaries(tree.path("conf")).empty());
        if (row.check) {
            row.check(tree, before);
        }
        // Checked last, so that a collector stopped at the time-out, such as the hanging one of
        // row 12, is seen if it survived the run.
        EXPECT_FALSE(tree.processStaysInTree());
    }
}

// A large component file: the hand-made license types of a big site.
std::string largeComponent(int objects) {
    // An object with a five-digit number takes 224 bytes, so the 20000 that the kill test asks for
    // make a file of nearly 4.5 million bytes. That stretches the save long enough to be hit in
    // the middle.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Object>\n    <Name>tolvane</Name>\n"
        "    <SubObjects>\n        <Object>\n            <Name>license-types</Name>\n"
        "            <SubObjects>\n";
    for (int object = 0; object < objects; ++object) {
        // The names are distinct and do not start with auto_, so the patcher has to carry these
        // objects over as hand-made.
        const std::string name = "handmade" + std::to_string(object);
        text += "                <Object>\n                    <Name>" + name +
                "</Name>\n                    <Description>Written by hand</Description>\n"
                "                    <Value type=\"String\">" +
                name +
                "</Value>\n"
                "                </Object>\n";
    }
    return text + "            </SubObjects>\n        </Object>\n    </SubObjects>\n</Object>\n";
}

// Killed at any moment of the save, each component file is the old one or the new
// one, well-formed, and no temporary file is left.
TEST(BrackwenEndToEndTest, KilledWhileSavingEachFileIsTheOldOrTheNewOne) {
    BrackwenTree tree;
    tree.debugLevel = "1";
    usual(tree);
    tree.write(tree.component("tolvane.xml"), largeComponent(20000));
    // A host for each source gives an entry for each. The a.conf from usual also names licsrv1, so
    // 1001 source files come to 1000 different entry names.
    for (int source = 0; source < 1000; ++source) {
        const std::string host = "licsrv" + std::to_string(source);
        tree.writeSource("flexcol", host + ".conf",
                         "server=27000@" + host + "\nvendor=cadvend\nlicense-file=/lic/" + host +
                             ".lic\ndebug-file=/logs/" + host + ".log\n");
    }
    std::map<std::string, std::string> before;
    for (const std::string& file : COMPONENTS) {
        before[file] = tree.readComponent(file);
    }
    // One undisturbed run gives the new version of each file, against which the killed runs are
    // judged.
    ASSERT_EQ(0, tree.run({"-c", tree.configurationPath(), "-!"}).exitCode);
    std::map<std::string, std::string> after;
    for (const std::string& file : COMPONENTS) {
        after[file] = tree.readComponent(file);
        // If old and new were the same, the check after a kill would prove nothing for that file.
        ASSERT_NE(before[file], after[file]);
    }

    const std::string log = tree.path("log/BrackwenDebugLog.log");
    // The kill comes round times round times 4 milliseconds after the sign: 0, 4, 16, 36 and so on
    // up to 196. If the program is already done by then, the files are the new ones and the checks
    // hold as well.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const std::string& file : COMPONENTS) {
            // Back to the old versions, since an earlier round may have left new ones and the save
            // would then have nothing to change.
            tree.write(tree.component(file), before[file]);
        }
        // The sign is looked for in this log. A line left from the run before would be taken for
        // it at once, and the kill would come long before the save.
        fs::remove(log);
        // Started directly because tree.run gives back the result of a finished run, while here
        // the process number is needed during the run.
        const int pid = VeltraTest::spawnProgram(VeltraTest::binaryDir() + "/brackwen",
                                                 {"-c", tree.configurationPath(), "-!"},
                                                 tree.environmentValues({}), tree.root(),
                                                 tree.path("stdout.txt"), tree.path("stderr.txt"));
        // Must hold before the kill below: with 0 or a negative number kill would signal a whole
        // group of processes, the test's own among them.
        ASSERT_GT(pid, 0);
        // The sign that the save has begun.
        bool saving = false;
        // At most 24000 waits of 5 milliseconds, so about two minutes for the save to begin; the
        // loop ends as soon as the sign is seen.
        for (int wait = 0; wait < 24000 && !saving; ++wait) {
            saving = VeltraTest::readFile(log).find("Saving XML files...") != std::string::npos;
            if (!saving) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        // Each round kills a little later, to hit other moments of the save.
        std::this_thread::sleep_for(std::chrono::milliseconds(round * round * 4));
        ::kill(pid, SIGKILL);
        // After the wait the process is gone and can write nothing more, so the files read below
        // are final.
        VeltraTest::waitProgram(pid);
        // Tested after the kill and the wait, so that a run which never showed the sign is still
        // ended and not left behind by the ASSERT.
        ASSERT_TRUE(saving);
        for (const std::string& file : COMPONENTS) {
            SCOPED_TRACE(file);
            const std::string now = tree.readComponent(file);
            // The files are judged one by one, so some may be new and others old after the same
            // kill. Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of XML.
            EXPECT_TRUE(now == before[file] || now == after[file]);
            EXPECT_EQ("", xmlReaderVerdict(tree.component(file)));
        }
        // Only a kill between naming the new file and renaming it over the old one
        // leaves its temporary: a whole new file, which the next save removes.
        for (const std::string& temporary : temporaries(tree.path("conf"))) {
            SCOPED_TRACE(temporary);
            // Taking off the last extension gives the name of the component: tolvane.xml.tmp
            // becomes tolvane.xml.
            const std::string name = fs::path(temporary).stem().string();
            // Without this, after[name] would quietly add an empty text for an unknown name.
            ASSERT_EQ(1u, after.count(name));
            EXPECT_EQ(after[name], VeltraTest::readFile(temporary));
        }
    }
    // A last run that is left to finish has to clear away a temporary that a killed round left
    // behind.
    ASSERT_EQ(0, tree.run({"-c", tree.configurationPath(), "-!"}).exitCode);
    // Compared with an empty list and not tested with empty(), so that a failure prints the names
    // of the files left.
    EXPECT_EQ(std::vector<std::string>(), temporaries(tree.path("conf")));
}

} // namespace
