/*
 * Pins down how IniFile reads and changes INI files by comparing against exact bytes on disk. A
 * test puts bytes into its own temporary folder, calls the class, then checks the values read back
 * or the raw file, so line breaks, spacing and comments count too. GoogleTest builds a new fixture
 * object for each test, so no test depends on files another one wrote. One test replaces the file
 * beneath a live IniFile and needs later calls to see the new content.
 */
#include "store/IniFile.h"

#include "TempDir.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace store;
using namespace std::string_view_literals;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    std::filesystem::path Make(std::string_view bytes, std::string_view name = "notes.ini") {
        auto path = dir_ / name;
        WriteBytes(path, bytes);
        return path;
    }
    // Runs `write` on a file holding `before` and returns what the file holds afterwards.
    template <typename Write> std::string After(std::string_view before, Write write) {
        const auto path = Make(before);
        IniFile file(path);
        write(file);
        // Read while the IniFile is still alive, so a change has to be on disk when the call
        // returns, not when the object goes away.
        return ReadBytes(path);
    }

    TempDir dir_;
};

// The headers `[  731  ]` and `[731]` name one section once trimmed, which makes the second a
// duplicate; `Subject` and `subject` do the same for keys once case is folded.
constexpr std::string_view kReadRules = "Stray=before any section\n"
                                        "[Notes]\n"
                                        "Notes=0;731;\n"
                                        "; Subject=a comment, not a key\n"
                                        "\n"
                                        "[  731  ]\n"
                                        "  Subject  =  Errands  \n"
                                        "Date=03/03/2001 14:05:09\n"
                                        "Quoted=\"kept\"\n"
                                        "Empty=\n"
                                        "Equals=a=b\n"
                                        "subject=second of two keys\n"
                                        "junk line without equals\n"
                                        "[731]\n"
                                        "Subject=second of two sections\n"
                                        "Only=in the second section\n";

} // namespace

TEST_F(IniFileTest, ReadsAsTheWindowsProfileFunctionsDo) {
    const auto path = Make(kReadRules);
    const IniFile file(path);
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Notes", "Notes", "0;731;"},
        {"NOTES", "notes", "0;731;"},
        {" 731 ", "SUBJECT", "  Errands  "}, // names trimmed and folded, the value untrimmed
        {"731", "Date", "03/03/2001 14:05:09"},
        {"731", "Quoted", "\"kept\""},
        {"731", "Empty", ""},
        {"731", "Equals", "a=b"},
        {"731", "Only", "<fallback>"}, // the second section of a name is never read
        {"731", "junk line without equals", "<fallback>"},
        {"Notes", "; Subject", "<fallback>"},
        {"Notes", "Stray", "<fallback>"},
        {"Missing", "Subject", "<fallback>"},
    };
    std::vector<std::string> sections;
    std::vector<std::string_view> keys;
    for (const auto& c : cases) {
        // The fallback text occurs nowhere in the file, so an absent key can't be mistaken for a
        // key with an empty value.
        EXPECT_EQ(file.ReadString(c.section, c.key, "<fallback>"), c.expected)
            << c.section << "/" << c.key;
        sections.emplace_back(c.section);
        keys.emplace_back(c.key);
    }
    // Read at once, every key of every section: the wanted pairs give the same values.
    std::vector<std::string> atOnce(sections.size() * keys.size(), "<fallback>");
    // Several entries name the same section or key, such as `Notes` and `NOTES`, and each must
    // still get its own call with its own index.
    file.ReadKeysOfSections(sections, keys, [&](std::size_t s, std::size_t k, std::string_view v) {
        atOnce[s * keys.size() + k] = v;
    });
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Case i asked for section i and key i, the diagonal of the 12 by 12 table: case 3, `731`
        // and `Date`, sits at 3 * 12 + 3 = 39.
        EXPECT_EQ(atOnce[i * keys.size() + i], cases[i].expected) << sections[i] << "/" << keys[i];
    }
    EXPECT_TRUE(file.SectionExists("notes"));
    EXPECT_TRUE(file.SectionExists(" 731"));
    EXPECT_FALSE(file.SectionExists("Stray"));
    EXPECT_TRUE(file.ValueExists("731", "Empty"));
    EXPECT_FALSE(file.ValueExists("731", "Only"));
}

TEST_F(IniFileTest, AMissingFileReadsAsTheFallbackAndIsCreatedByTheFirstWrite) {
    IniFile file(dir_ / "new.ini");
    EXPECT_EQ(file.ReadString("Notes", "Notes", "none"), "none");
    EXPECT_FALSE(file.SectionExists("Notes"));
    EXPECT_FALSE(file.ValueExists("Notes", "Notes"));
    // The callback fails the test if it runs at all: an absent pair gets no call, not one with an
    // empty value.
    file.ReadKeysOfSections({"Notes"}, {"Notes"},
                            [](std::size_t, std::size_t, std::string_view) { ADD_FAILURE(); });
    file.EraseSection("Notes");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "new.ini"));

    file.WriteString("Notes", "Notes", "0;");
    file.WriteString("0", "Subject", "");
    // A new file gets CR LF, the line ends of the Windows profile functions.
    EXPECT_EQ(ReadBytes(dir_ / "new.ini"), "[Notes]\r\nNotes=0;\r\n[0]\r\nSubject=\r\n");
    struct stat st {};
    ASSERT_EQ(stat((dir_ / "new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600U);
}

TEST_F(IniFileTest, AWriteChangesOnlyItsOwnLine) {
    struct Case {
        const char* name;
        std::string_view before, section, key, value, after;
    };
    // In the first case `X` finds ` x =1` by trimming and case folding, and only the bytes after
    // the equals sign change. A new key goes after the section's last key, so a comment above the
    // next header stays beside it. A last line without a break stays so when replaced, but gains
    // one when a line is added after it.
    const Case cases[] = {
        {"replaces the value, keeping the key's spelling", "[A]\n x =1\n;c\ny=2\n", "a", "X", "new",
         "[A]\n x =new\n;c\ny=2\n"},
        {"adds after the section's last key, before blanks and comments",
         "[A]\nx=1\n\n; note\n[B]\ny=2\n", "A", "z", "3", "[A]\nx=1\nz=3\n\n; note\n[B]\ny=2\n"},
        {"adds after the header of a section without keys", "[A]\n\n[B]\n", "A", "k", "v",
         "[A]\nk=v\n\n[B]\n"},
        {"adds the section at the end", "[A]\nx=1\n", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
        {"keeps CR LF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
        {"keeps LF in a file that has it", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
        {"a last line without a break: replaced", "[A]\r\nx=1", "A", "x", "22", "[A]\r\nx=22"},
        {"a last line without a break: added to", "[A]\r\nx=1", "A", "y", "2",
         "[A]\r\nx=1\r\ny=2\r\n"},
        {"a last line without a break: new section", "[A]\nx=1", "B", "y", "2",
         "[A]\nx=1\n[B]\ny=2\n"},
        {"the first of two sections", "[A]\nx=1\n[a]\nx=2\n", "A", "x", "3",
         "[A]\nx=3\n[a]\nx=2\n"},
        {"the first of two keys", "[A]\nx=1\nX=2\n", "A", "x", "3", "[A]\nx=3\nX=2\n"},
        {"junk and NUL bytes elsewhere stay", "junk\n[A]\0\nx=1\n"sv, "A", "x", "2",
         "junk\n[A]\0\nx=2\n"sv},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(After(c.before, [&](IniFile& f) { f.WriteString(c.section, c.key, c.value); }),
                  c.after)
            << c.name;
    }
}

TEST_F(IniFileTest, KeepsValuesOfAnyLengthAndEveryByteWhole) {
    // Longer than the 61440-byte buffer named in the next test, so the value can't fit into one
    // read.
    const std::string longValue(100000, 'x');
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n') {
            bytes += static_cast<char>(b);
        }
    }
    // NUL bytes come last, where code that takes a NUL as the end of text would lose them. The
    // value is now 253 + 3 = 256 bytes long.
    bytes += std::string(3, '\0');
    IniFile file(dir_ / "n.ini");
    file.WriteString("1", "Long", longValue);
    file.WriteString("1", "Bytes", bytes);
    EXPECT_EQ(file.ReadString("1", "Long", ""), longValue);
    EXPECT_EQ(file.ReadString("1", "Bytes", ""), bytes);
    std::string atOnce;
    file.ReadKeysOfSections({"1"}, {"Bytes"},
                            [&](std::size_t, std::size_t, std::string_view v) { atOnce = v; });
    EXPECT_EQ(atOnce, bytes);
}

TEST_F(IniFileTest, FindsLinesWhereverTheReadsOfTheFileEnd) {
    // The file is read 16 KiB first, then up to the 60 KiB of the buffer: put each line break
    // across the end of a read.
    for (const std::size_t boundary : {16384UL, 61440UL}) {
        // Shift 0 puts the CR at offset `boundary`, the first byte past the read; shift 1 splits
        // the pair, CR last in one read and LF first in the next; shift 2 ends the read just after
        // the LF.
        for (const std::size_t shift : {0UL, 1UL, 2UL}) {
            const std::string head = "[A]\r\nlong=";
            // The head is 10 bytes, so for boundary 16384 and shift 1 the value has 16373 bytes
            // and the CR falls at offset 16383.
            const std::string value(boundary - head.size() - shift, 'v');
            const std::string text = head + value + "\r\nnext=1\r\n";
            IniFile file(Make(text));
            EXPECT_EQ(file.ReadString("A", "long", ""), value) << boundary << "+" << shift;
            EXPECT_EQ(file.ReadString("A", "next", ""), "1") << boundary << "+" << shift;
        }
    }
}

TEST_F(IniFileTest, RefusesWhatWouldNotReadBackAndChangesNothing) {
    const std::string before = "[A]\r\nx=1\r\n";
    const auto path = Make(before);
    IniFile file(path);
    // These names would read back as something else: `A]` would close the header early, `x=y`
    // would split at its first equals sign, `[x` would look like a header and `;x` like a comment,
    // and a CR or LF could break the line.
    const std::pair<std::string_view, std::string_view> names[] = {
        {"A", "x\ny"}, {"A\r", "x"}, {"A]", "x"}, {"A", "x=y"}, {"A", "[x"}, {"A", ";x"}};
    for (const auto& [section, key] : names) {
        EXPECT_THROW(file.WriteString(section, key, "v"), StoreError) << section << "/" << key;
    }
    // A trailing CR is refused because, written before a bare LF, it would be taken as half of a
    // CR LF and the value would come back as `a`.
    for (const char* value : {"a\r\nb", "a\nb", "a\r"}) {
        EXPECT_THROW(file.WriteString("A", "x", value), StoreError);
    }
    // The first pair is valid, so the unchanged bytes below show that all pairs are checked before
    // any is written.
    EXPECT_THROW(file.WriteStrings("A", {{"x", "fine"}, {"y", "line\nbreak"}}), StoreError);
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0);
}

TEST_F(IniFileTest, ALoneCrInAValueIsWrittenAndReadsBackInEitherLineBreak) {
    for (const char* before : {"[A]\r\nx=1\r\n", "[A]\nx=1\n"}) {
        const auto path = Make(before);
        IniFile(path).WriteString("A", "x", "a\rb\r c");
        EXPECT_EQ(IniFile(path).ReadString("A", "x", ""), "a\rb\r c") << before;
    }
}

TEST_F(IniFileTest, WritesSeveralKeysAtOnceInTheirOrder) {
    EXPECT_EQ(After("[Notes]\nNotes=1;\n[1]\nDate=x\n",
                    [](IniFile& f) {
                        // `Date` exists and is changed where it stands; `Subject` and `Note` are
                        // new and follow the section's last key in the order given.
                        f.WriteStrings("1", {{"Subject", "s"}, {"Date", "d"}, {"Note", "n"}});
                    }),
              "[Notes]\nNotes=1;\n[1]\nDate=d\nSubject=s\nNote=n\n");
}

TEST_F(IniFileTest, EraseSectionTakesTheHeaderAndItsLinesUpToTheNextSection) {
    const std::string before =
        "[Notes]\nNotes=1;2;\n[1]\nSubject=a\n; c\n\n[2]\nSubject=b\n[1]\nx=y\n";
    // The section reaches to the next header, so its comment and blank line go too. The later
    // `[1]` stays and is what reads of `1` find from then on.
    EXPECT_EQ(After(before, [](IniFile& f) { f.EraseSection("1"); }),
              "[Notes]\nNotes=1;2;\n[2]\nSubject=b\n[1]\nx=y\n");
    EXPECT_EQ(After(before, [](IniFile& f) { f.EraseSection("missing"); }), before);
    EXPECT_EQ(After("[1]\nx=1", [](IniFile& f) { f.EraseSection("1"); }), "");
}

TEST_F(IniFileTest, KeepsTheFilesModeAndWritesThroughALink) {
    const auto target = Make("[A]\nx=1\n", "target.ini");
    // 0640 differs from the 0600 a new file gets, so a write that lost the mode would show.
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    std::filesystem::create_directory(dir_ / "links");
    std::filesystem::create_symlink("../target.ini", dir_ / "links" / "notes.ini");

    IniFile file(dir_ / "links" / "notes.ini");
    file.WriteString("A", "x", "2");
    // Renaming a new file onto the link's own path would replace the link with a plain file and
    // leave the target unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "links" / "notes.ini"));
    EXPECT_EQ(ReadBytes(target), "[A]\nx=2\n");
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U);
    EXPECT_EQ(TemporaryLeftovers(dir_.Path()), 0);
}

TEST_F(IniFileTest, AFolderInTheFilesPlaceRaisesNamingIt) {
    const auto path = dir_ / "folder.ini";
    std::filesystem::create_directory(path);
    // Construction stands outside the helper, so it must succeed on a folder; the error belongs to
    // the first access.
    IniFile file(path);
    const auto expectNamed = [&](auto call) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const StoreError& e) {
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    };
    expectNamed([&] { file.ReadString("A", "x", ""); });
    expectNamed([&] { file.SectionExists("A"); });
    expectNamed([&] { file.ReadKeysOfSections({"A"}, {"x"}, {}); });
    expectNamed([&] { file.WriteString("A", "x", "1"); });
    expectNamed([&] { file.EraseSection("A"); });
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

TEST_F(IniFileTest, AnUnreadableFileRaises) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const auto path = Make("[A]\nx=1\n");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    IniFile file(path);
    EXPECT_THROW(file.ReadString("A", "x", ""), StoreError);
    EXPECT_THROW(file.WriteString("A", "x", "2"), StoreError);
}

TEST_F(IniFileTest, AFailedWriteRaisesAndLeavesTheFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root writes into every folder";
    }
    const auto path = Make("[A]\nx=1\n");
    // Mode 0500 lets the folder be entered and listed, but no entry be created or renamed in it.
    // The file keeps its own mode, so writing it in place would still succeed.
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0500), 0);
    IniFile file(path);
    EXPECT_THROW(file.WriteString("A", "x", "2"), StoreError);
    // Restored so that entries can be removed from the folder again.
    ASSERT_EQ(chmod(dir_.Path().c_str(), 0700), 0);
    EXPECT_EQ(ReadBytes(path), "[A]\nx=1\n");
}

TEST_F(IniFileTest, WriteDateTimeStoresTheDateText) {
    // The text depends on locale and time zone, so both are pinned. 983628309 is 11384 whole days
    // and 50709 seconds, which in UTC is 3 March 2001, 14:05:09; the C locale writes the year with
    // two digits.
    std::setlocale(LC_ALL, "C");
    setenv("TZ", "UTC", 1);
    tzset();
    IniFile file(dir_ / "n.ini");
    file.WriteDateTime("731", "Date", 983628309, NotesEncoding::Windows1252);
    EXPECT_EQ(file.ReadString("731", "Date", ""), "03/03/01 14:05:09");
}

// A CR LF file cut between the two (or an LF file ending in a bare CR): that CR is the line's
// break. An untouched value keeps its bytes whatever another write does, and the value read
// back can be written again.
TEST_F(IniFileTest, ACrLfCutAtTheEndOfTheFileLeavesTheLastValueWhole) {
    for (const char* fixture : {"notes_cut_crlf.ini", "notes_lf_cut_crlf.ini"}) {
        const std::string original = ReadBytes(TestData(fixture));
        const std::string eol = original.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        const auto path = Make(original);
        IniFile file(path);
        // The literal is split because a hex escape takes in all hex digits that follow, and the
        // `b` of `bread` is one.
        ASSERT_EQ(file.ReadString("1", "Note", "?"), "milk\xb6\xb6"
                                                     "bread")
            << fixture;

        file.WriteString("1", "Date", "01/02/25 10:00:00");
        // The added LF completes the break begun by the final CR, so the old bytes stay as a
        // prefix. In the LF file the old last line thus ends in CR LF and the new one in LF.
        EXPECT_EQ(ReadBytes(path), original + "\n" + "Date=01/02/25 10:00:00" + eol) << fixture;
        EXPECT_EQ(file.ReadString("1", "Note", "?"), "milk\xb6\xb6"
                                                     "bread")
            << fixture;

        Make(original);
        file.WriteString("2", "Subject", "x");
        EXPECT_EQ(file.ReadString("1", "Note", "?"), "milk\xb6\xb6"
                                                     "bread")
            << fixture;
        EXPECT_EQ(file.ReadString("2", "Subject", "?"), "x") << fixture;

        Make(original);
        const std::string note = file.ReadString("1", "Note", "");
        // Had the value been read with the CR on its end, writing it back would be refused. Both
        // values equal what is stored, so the file must keep its cut end too.
        EXPECT_NO_THROW(file.WriteStrings("1", {{"Subject", "Errands"}, {"Note", note}}));
        EXPECT_EQ(ReadBytes(path), original) << fixture;
        file.WriteString("1", "Note", "eggs");
        EXPECT_EQ(file.ReadString("1", "Note", "?"), "eggs") << fixture;
        EXPECT_EQ(file.ReadString("1", "Subject", "?"), "Errands") << fixture;
    }
}

// Notepad saves a file as UTF-8 with a byte-order mark before the first line: the sections are
// found (the note list among them), and every write keeps the mark, once, where it was.
TEST_F(IniFileTest, AByteOrderMarkIsNotPartOfTheFirstLineAndIsKept) {
    const std::string original = ReadBytes(TestData("notes_with_byte_order_mark.ini"));
    const std::string mark = "\xEF\xBB\xBF";
    ASSERT_TRUE(original.starts_with(mark));
    const std::string lines = original.substr(mark.size());
    const auto path = Make(original);
    IniFile file(path);
    // If the mark counted as part of the line, the text would not begin with `[` and the header
    // would be missed.
    EXPECT_TRUE(file.SectionExists("Notes"));
    EXPECT_TRUE(file.ValueExists("Notes", "Notes"));
    EXPECT_EQ(file.ReadString("Notes", "Notes", "?"), "731;12;");
    std::vector<std::string> found;
    file.ReadKeysOfSections(
        {"Notes", "731"}, {"Notes", "Subject"},
        [&](std::size_t, std::size_t, std::string_view value) { found.emplace_back(value); });
    EXPECT_EQ(found, (std::vector<std::string>{"731;12;", "Errands"}));

    file.WriteString("Notes", "Notes", "731;12;5;");
    EXPECT_EQ(ReadBytes(path),
              mark + "[Notes]\r\nNotes=731;12;5;\r\n" + lines.substr(lines.find("[731]")));
    file.WriteStrings("5", {{"Subject", "New"}, {"Note", ""}});
    EXPECT_EQ(ReadBytes(path), mark + "[Notes]\r\nNotes=731;12;5;\r\n" +
                                   lines.substr(lines.find("[731]")) +
                                   "[5]\r\nSubject=New\r\nNote=\r\n");
    // The erased section starts right behind the mark, so the cut has to begin after it.
    file.EraseSection("Notes");
    EXPECT_TRUE(ReadBytes(path).starts_with(mark + "[731]\r\n"));
    EXPECT_EQ(file.ReadString("731", "Subject", "?"), "Errands");

    // A file that holds the mark alone gets its first section after it.
    const auto bare = Make(mark, "bare.ini");
    IniFile(bare).WriteString("Notes", "Notes", "1;");
    EXPECT_EQ(ReadBytes(bare), mark + "[Notes]\r\nNotes=1;\r\n");
}
