// Configuration files: parsing, typed queries, setters and write-back, the
// configuration stack, the override, hooks, and message translation.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime.h"
#include "support/temp_dir.h"
#include "vintrel/config.h"
#include "vintrel/datafile.h"
#include "vintrel/gfx.h"

using namespace vintrel;
using vintrel::test::read_text;
using vintrel::test::TempDir;
using vintrel::test::write_file;

namespace {

// Every test runs with the program in a directory of its own, so the default
// configuration is looked for (and written) there.
class Config : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the caller's environment would add another directory to the
        // search for configuration files.
        unsetenv("VINTREL");
        program_ = dir_.file("program");
        pc::set_executable_path(program_.c_str());
    }
    // config_cleanup may still write a changed configuration, so it runs while the program path is
    // set and before dir_ is destroyed along with the fixture.
    void TearDown() override {
        config_cleanup();
        pc::set_executable_path(nullptr);
    }
    // Replaces the current configuration with the given bytes. The length is passed explicitly, so
    // the text does not depend on a terminator.
    void use(const std::string& text) { config_set_data(text.data(), int(text.size())); }

    TempDir dir_;
    std::string program_;
};

}  // namespace

TEST_F(Config, GlobalSettingsComeFirstAndNamesIgnoreCase) {
    // Settings above the first header are global and win over the same name in a section, so
    // asking for "s" still gives 1. The reverse does not hold: a null section never falls through
    // to [s], as the next text shows.
    use("a = 1\n[s]\na = 2\n");
    EXPECT_STREQ(config_get_string("s", "a", "x"), "1");
    EXPECT_STREQ(config_get_string(nullptr, "a", "x"), "1");
    use("[s]\na = 2\n");
    EXPECT_STREQ(config_get_string(nullptr, "a", "x"), "x");
    EXPECT_STREQ(config_get_string("S", "A", "x"), "2");
    // The brackets around a section name are optional in a query, and a missing closing one is
    // accepted too.
    EXPECT_STREQ(config_get_string("[s]", "a", "x"), "2");
    EXPECT_STREQ(config_get_string("[s", "a", "x"), "2");
    EXPECT_STREQ(config_get_string("other", "a", "x"), "x");
}

TEST_F(Config, LineSyntax) {
    // A name ends at a blank, at '=' or at '#'. Further '=' signs and blanks before the value are
    // skipped and trailing blanks are dropped, but a '#' inside the value stays. A line that
    // starts with '#' or '=' defines nothing, and an empty value reads as missing. CR, LF CR and
    // CR LF each count as one line end, while LF LF makes a blank line that leaves the section
    // open.
    struct Case {
        const char* text;
        const char* section;
        const char* name;
        const char* value;  // null: the default comes back
    } cases[] = {
        {"name = value\n", nullptr, "name", "value"},
        {"name=value", nullptr, "name", "value"},
        {"name value", nullptr, "name", "value"},
        {"  name ==  spaced value  \t\n", nullptr, "name", "spaced value"},
        {"name = value # note\n", nullptr, "name", "value # note"},
        {"name#x = 5\n", nullptr, "name", "#x = 5"},
        {"# name = 1\n", nullptr, "name", nullptr},
        {"= name\n", nullptr, "name", nullptr},
        {"name =\n", nullptr, "name", nullptr},
        {"[s]\rname = cr\r", "s", "name", "cr"},
        {"[s]\n\rname = lfcr\n\r", "s", "name", "lfcr"},
        {"[s]\r\nname = crlf\r\n", "s", "name", "crlf"},
        {"[s]\n\nname = in s after a blank line\n", "s", "name", "in s after a blank line"},
    };
    for (const auto& c : cases) {
        use(c.text);
        const char* got = config_get_string(c.section, c.name, nullptr);
        if (c.value)
            EXPECT_STREQ(got, c.value) << c.text;
        else
            EXPECT_EQ(got, nullptr) << c.text << " gave " << got;
    }
}

TEST_F(Config, OverlongLinesAreSplitAt255Characters) {
    // "long = " is 7 characters and 248 more make 255, so the cut falls exactly before "next = 1",
    // which then parses as a line of its own.
    std::string text = "long = " + std::string(248, 'v') + "next = 1\n";
    use(text);
    EXPECT_EQ(std::strlen(config_get_string(nullptr, "long", "")), 248u);
    EXPECT_STREQ(config_get_string(nullptr, "next", ""), "1");
    // Names and values of any length from setters stay intact.
    std::string big(5000, 'x');
    // The 5000 characters serve as section, name and value at once, so the lookup below also
    // depends on the long names being kept whole.
    config_set_string(big.c_str(), big.c_str(), big.c_str());
    int count = -1;
    char** words = config_get_argv(big.c_str(), big.c_str(), &count);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(count, 1);
    // The word list has a limit of its own: the single word comes back cut to 255 characters.
    EXPECT_EQ(std::strlen(words[0]), 255u);
}

TEST_F(Config, TypedQueries) {
    use("i = 0x10\noct = 017\nneg = -5\nh = ff\nhmax = FFFFFFFF\nh7 = 7FFFFFFF\nf = 2.5\n"
        "id = vesa2l\nidnum = 5\nidshort = vga\nlist = a b  c # d e\nempty =\n");
    // Integers follow C prefixes: 0x10 is 16 and 017 is octal 15.
    EXPECT_EQ(config_get_int(nullptr, "i", 0), 16);
    EXPECT_EQ(config_get_int(nullptr, "oct", 0), 15);
    EXPECT_EQ(config_get_int(nullptr, "neg", 0), -5);
    EXPECT_EQ(config_get_int(nullptr, "missing", 42), 42);
    // A name with an empty value gives the caller's default, just as an absent name does.
    EXPECT_EQ(config_get_int(nullptr, "empty", 42), 42);
    EXPECT_EQ(config_get_hex(nullptr, "h", 0), 255);
    // All 32 bits are accepted, so FFFFFFFF comes back as -1 in the signed result and not as the
    // default.
    EXPECT_EQ(config_get_hex(nullptr, "hmax", 0), -1);
    EXPECT_EQ(config_get_hex(nullptr, "h7", 0), 0x7FFFFFFF);
    EXPECT_EQ(config_get_hex(nullptr, "missing", 7), 7);
    EXPECT_FLOAT_EQ(config_get_float(nullptr, "f", 0), 2.5f);
    EXPECT_FLOAT_EQ(config_get_float(nullptr, "missing", 1.5f), 1.5f);
    // An identifier is the first four characters in upper case, packed with the first one highest.
    // The "2l" of "vesa2l" is dropped, a shorter "vga" is padded with a space (0x20), and text
    // made of digits is taken as a number.
    EXPECT_EQ(config_get_id(nullptr, "id", 0), int(0x56455341));  // 'VESA'
    EXPECT_EQ(config_get_id(nullptr, "idnum", 0), 5);
    EXPECT_EQ(config_get_id(nullptr, "idshort", 0), int(0x56474120));  // 'VGA '
    // Starts at -1 so that the checks prove the call writes the count, including the 0 it stores
    // for a missing name.
    int count = -1;
    char** words = config_get_argv(nullptr, "list", &count);
    ASSERT_NE(words, nullptr);
    // A '#' ends the list, so d and e are not words, although config_get_string would keep them in
    // a value. The double space before c does not produce an empty word.
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(words[0], "a");
    EXPECT_STREQ(words[1], "b");
    EXPECT_STREQ(words[2], "c");
    EXPECT_EQ(config_get_argv(nullptr, "missing", &count), nullptr);
    EXPECT_EQ(count, 0);
    use("many = 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18\n");
    config_get_argv(nullptr, "many", &count);
    // The list stops at 16 words. The last two of the 18 are dropped without failing the call.
    EXPECT_EQ(count, 16);
}

TEST_F(Config, SetterFormats) {
    use("");
    config_set_int(nullptr, "i", -12);
    config_set_hex(nullptr, "h", 0xBEEF);
    // Negative values are all written as "-1", so -3 does not survive a round trip.
    config_set_hex(nullptr, "hn", -3);
    config_set_float(nullptr, "f", 1.25f);
    // The trailing space of 'VGA ' is not written. Reading the text back pads it again and gives
    // the same number.
    config_set_id(nullptr, "id", int(0x56474120));
    // 200 has no four-character form, so it is written as a decimal number.
    config_set_id(nullptr, "small", 200);
    EXPECT_STREQ(config_get_string(nullptr, "i", ""), "-12");
    EXPECT_STREQ(config_get_string(nullptr, "h", ""), "BEEF");
    EXPECT_STREQ(config_get_string(nullptr, "hn", ""), "-1");
    EXPECT_STREQ(config_get_string(nullptr, "f", ""), "1.250000");
    EXPECT_STREQ(config_get_string(nullptr, "id", ""), "VGA");
    EXPECT_STREQ(config_get_string(nullptr, "small", ""), "200");
    EXPECT_EQ(config_get_id(nullptr, "id", 0), int(0x56474120));
}

TEST_F(Config, ChangesAreWrittenBackOnDiscard) {
    std::string file = dir_.file("game.cfg");
    write_file(file, std::string("# settings\nkeep = 1\ndrop = 2\n\n[video]\nmode = 13\n"));
    config_set_file(file.c_str());
    // Setting an empty string removes the whole line from the file.
    config_set_string(nullptr, "drop", "");
    // A new name in an existing section goes after that section's last setting.
    config_set_int("video", "depth", 8);
    // A section that does not exist yet is added at the end, with a blank line before it.
    config_set_string("sound", "volume", "loud");
    // A new global setting goes to the very top, even above the leading comment, so that it cannot
    // end up inside a section.
    config_set_string(nullptr, "first", "yes");
    config_cleanup();
    // Comments and blank lines survive the rewrite, and each line now ends in CR LF although the
    // input used LF alone.
    EXPECT_EQ(read_text(file),
              "first = yes\r\n# settings\r\nkeep = 1\r\n\r\n[video]\r\nmode = 13\r\ndepth = 8\r\n"
              "\r\n[sound]\r\nvolume = loud\r\n");
}

// A write-back that cannot finish (the file-size limit stands in for a full
// disk) leaves the old file whole, nothing beside it, and errno set.
TEST_F(Config, FailedWriteBackKeepsTheOldFile) {
    // The file has 1001 settings, so that half its size is a limit the rewrite certainly exceeds:
    // written back, each line also gains spaces around '=' and a CR.
    const std::string file = dir_.file("game.cfg");
    std::string original;
    for (int i = 0; i < 1001; ++i) original += "key" + std::to_string(i) + "=" + std::to_string(i * 7) + "\n";
    write_file(file, original);
    // The statement runs in a child process, so the size limit and the changed configuration die
    // with it. Exit code 0 means errno was set and 3 means the failure went unreported. The
    // directory is shared, which lets the parent inspect what the child left.
    EXPECT_EXIT(
        {
            vintrel::test::limit_file_size(original.size() / 2);
            config_set_file(file.c_str());
            config_set_string(nullptr, "extra", "1");
            errno = 0;
            config_set_data("x = 1", 5);  // discards the file's configuration, writing it back
            std::_Exit(errno != 0 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(read_text(file), original);
    // The directory must hold the old file alone, so no partly written copy may remain beside it.
    EXPECT_EQ(vintrel::test::list_dir(dir_.path()), std::vector<std::string>{"game.cfg"});
}

// Lines that only look like section headers keep their data apart from the
// name through any number of write-backs.
TEST_F(Config, MalformedHeaderLinesSurviveWriteBacks) {
    const std::string file = dir_.file("game.cfg");
    // The first two lines are not headers, so they parse as settings named "[sound" and "[video]".
    // Only the third line opens a section.
    write_file(file, std::string("[sound 3 e1=\n[video] x\n[video]\nmode = 13\n"));
    // The second round reads what the first one wrote. "[video] = x" must still parse as a setting
    // there, which is why the separator is written out between name and value.
    for (int round = 0; round < 2; ++round) {
        config_set_file(file.c_str());
        // The value differs in each round, so the configuration counts as changed and is really
        // written. The name exists in round two and is updated in place, which leaves a single
        // "round" line.
        config_set_string(nullptr, "round", std::to_string(round).c_str());
        config_cleanup();
    }
    EXPECT_EQ(read_text(file), "round = 1\r\n[sound = 3 e1=\r\n[video] = x\r\n[video]\r\nmode = 13\r\n");
    config_set_file(file.c_str());
    EXPECT_STREQ(config_get_string("video", "mode", ""), "13");
}

TEST_F(Config, UnchangedConfigurationsAreNotWritten) {
    std::string file = dir_.file("game.cfg");
    // Written without the spacing and line ends that a write-back would produce, so even a rewrite
    // with the same settings would change the text.
    const std::string original = "a=1\n[s]\nb   2\n";
    write_file(file, original);
    config_set_file(file.c_str());
    EXPECT_STREQ(config_get_string("s", "b", ""), "2");
    config_set_data("x = 1", 5);  // discards the file's configuration
    config_cleanup();
    EXPECT_EQ(read_text(file), original);
}

TEST_F(Config, NewSectionAfterALastEmptyValueNeedsNoBlankLine) {
    std::string file = dir_.file("game.cfg");
    // A header counts as a line with an empty value. As it is the last line here, the new section
    // follows directly, without the blank line that goes before [sound] in the write-back test
    // above.
    write_file(file, std::string("[a]\n"));
    config_set_file(file.c_str());
    config_set_string("b", "x", "1");
    config_cleanup();
    EXPECT_EQ(read_text(file), "[a]\r\n[b]\r\nx = 1\r\n");
}

TEST_F(Config, DefaultFileBesideTheProgramThenInVintrelDirectory) {
    // Nothing there: an empty configuration that is created on change.
    config_set_string(nullptr, "made", "1");
    // Writes the pending change, which creates vintrel.cfg in the program's directory.
    config_cleanup();
    EXPECT_EQ(read_text(dir_.file("vintrel.cfg")), "made = 1\r\n");

    TempDir other;
    write_file(other.file("sound.cfg"), std::string("from = vintrel dir\n"));
    // The file beside the program is found first, so it has to go before the VINTREL directory is
    // searched at all.
    std::remove(dir_.file("vintrel.cfg").c_str());
    setenv("VINTREL", other.path().c_str(), 1);
    EXPECT_STREQ(config_get_string(nullptr, "from", ""), "vintrel dir");
    // Drops the loaded configuration, so that the next getter searches for a file again and does
    // not answer from memory.
    config_cleanup();

    write_file(dir_.file("sound.cfg"), std::string("from = program dir\n"));
    // Both directories now hold a sound.cfg, and the program's own directory wins.
    EXPECT_STREQ(config_get_string(nullptr, "from", ""), "program dir");
}

TEST_F(Config, StackAndOverride) {
    write_file(dir_.file("vintrel.cfg"), std::string("where = default\n"));
    use("where = first\n");
    // Saves the current configuration and leaves an empty slot in its place.
    config_push_state();
    // A getter on the emptied slot loads the default file.
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "default");
    use("where = second\n");
    config_push_state();
    use("where = third\n");
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "third");
    // Popping throws the current configuration away and brings back the one saved last, so "third"
    // is gone for good.
    config_pop_state();
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "second");
    config_pop_state();
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "first");

    const char over[] = "where = override\n[s]\nonly = here\n";
    // The size leaves out the array's terminating null, which would otherwise be parsed as part of
    // the text.
    config_override_data(over, int(sizeof over - 1));
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "override");
    EXPECT_STREQ(config_get_string("s", "only", ""), "here");
    // Setters change the current configuration, which the override hides.
    config_set_string(nullptr, "where", "changed");
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "override");
    // Empty data removes the override. The value set while it was active was stored underneath and
    // becomes visible now.
    config_override_data("", 0);
    EXPECT_STREQ(config_get_string(nullptr, "where", ""), "changed");
}

TEST_F(Config, SystemSettingsLiveApart) {
    use("#hidden = file\n");
    // In a configuration's text a leading '#' makes the line a comment, so this name can only be
    // given a value by a setter.
    EXPECT_EQ(config_get_string(nullptr, "#hidden", nullptr), nullptr);
    config_set_string(nullptr, "#hidden", "system");
    config_set_string("#sec", "x", "1");
    EXPECT_STREQ(config_get_string(nullptr, "#hidden", ""), "system");
    EXPECT_STREQ(config_get_string("#sec", "x", ""), "1");
    // The '#' belongs to the section name: "sec" and "#sec" are different sections.
    EXPECT_EQ(config_get_string("sec", "x", nullptr), nullptr);
}

namespace {

std::string hooked_set;
// Answers for one name and hands the caller's default back for others, so the test can tell an
// answer by the hook from a default that passed through it.
int hook_int(const char* name, int def) { return std::strcmp(name, "n") == 0 ? 77 : def; }
const char* hook_string(const char* name, const char* def) { return std::strcmp(name, "s") == 0 ? "hooked" : def; }
void hook_set(const char* name, const char* value) { hooked_set = std::string(name) + "=" + (value ? value : ""); }
// Ignores its arguments and returns text with a hex prefix, so the integer query must convert it
// to 32 to pass.
const char* hook_number_text(const char*, const char*) { return "0x20"; }

}  // namespace

TEST_F(Config, HooksAnswerForTheirSection) {
    use("[h]\nn = 1\ns = file\n");
    EXPECT_EQ(config_section_is_hooked("h"), 0);
    config_hook_section("h", hook_int, hook_string, hook_set);
    // Hooked sections are matched like any other, without regard to case or brackets. The answer
    // for yes is -1 and not 1.
    EXPECT_EQ(config_section_is_hooked("[H]"), -1);
    EXPECT_EQ(config_get_int("h", "n", 5), 77);
    EXPECT_EQ(config_get_int("h", "other", 5), 5);
    EXPECT_STREQ(config_get_string("h", "s", "d"), "hooked");
    config_set_string("h", "n", "9");
    // The hook's setter receives the bare name and the value as text.
    EXPECT_EQ(hooked_set, "n=9");

    // Without an integer getter the string getter's text is converted.
    config_hook_section("h", nullptr, hook_number_text, nullptr);
    EXPECT_EQ(config_get_int("h", "n", 5), 32);
    // Removing the hook brings the file's settings back.
    config_hook_section("h", nullptr, nullptr, nullptr);
    // This removal and the call further down have the same arguments: with no functions given, an
    // existing hook is removed, while a section without a hook gets an empty one.
    EXPECT_EQ(config_section_is_hooked("h"), 0);
    EXPECT_EQ(config_get_int("h", "n", 5), 1);
    // A new hook without functions answers only defaults.
    config_hook_section("h", nullptr, nullptr, nullptr);
    EXPECT_EQ(config_get_int("h", "n", 5), 5);
    EXPECT_STREQ(config_get_string("h", "s", "d"), "d");
}

namespace {

// The key arrives with its spaces already turned into underscores, so it is compared in that form.
const char* language_hook(const char* key, const char* def) {
    return std::strcmp(key, "Disk_error") == 0 ? "hooked translation" : def;
}

}  // namespace

TEST_F(Config, TranslationThroughALanguageFile) {
    write_file(dir_.file("frtext.cfg"),
               std::string("[language]\nNot_a_valid_VGA_resolution = Pas une resolution VGA\nEmpty =\n"));
    // The language code becomes a file name by adding "text.cfg", so fr leads to frtext.cfg beside
    // the program. The reload call then reads the texts for the new setting.
    use("language = fr\n");
    config_reload_texts();
    EXPECT_STREQ(config_get_text("Not a valid VGA resolution"), "Pas une resolution VGA");
    // An entry with an empty value counts as a translation to nothing and does not fall back to
    // the message.
    EXPECT_STREQ(config_get_text("Empty"), "");
    const char* message = "No translation here";
    // Compares pointers, not text: without a translation the caller gets its own string back.
    EXPECT_EQ(config_get_text(message), message);
    // The current configuration's own [language] section comes first.
    use("language = fr\n[language]\nNot_a_valid_VGA_resolution = mine\n");
    EXPECT_STREQ(config_get_text("Not a valid VGA resolution"), "mine");
    config_hook_section("language", nullptr, language_hook, nullptr);
    EXPECT_STREQ(config_get_text("Disk error"), "hooked translation");
    // The hook knows no such key and returns its default, and the result is still the caller's own
    // pointer.
    EXPECT_EQ(config_get_text(message), message);
}

TEST_F(Config, LanguageNamesAndFallbacks) {
    TempDir other;
    write_file(other.file("detext.cfg"), std::string("[language]\nOK = Gut\n"));
    write_file(dir_.file("es.cfg"), std::string("[language]\nOK = Vale\n"));
    struct Case {
        const char* language;
        const char* expected;
    } cases[] = {
        {"de", "Gut"},          // found in VINTREL's directory
        {"detext", "Gut"},      // "text" already there: just ".cfg"
        {"es.cfg", "Vale"},     // an extension is kept
        {"xx", "OK"},           // no such file: messages stay
    };
    setenv("VINTREL", other.path().c_str(), 1);
    for (const auto& c : cases) {
        std::string setting = std::string("language = ") + c.language;
        use(setting);
        // The texts belong to the language that was set when they were loaded, so each new
        // language setting needs a reload before the query.
        config_reload_texts();
        EXPECT_STREQ(config_get_text("OK"), c.expected) << c.language;
    }
    // A full path is used as it stands, without adding a suffix.
    std::string full = "language = " + other.file("detext.cfg");
    use(full);
    config_reload_texts();
    EXPECT_STREQ(config_get_text("OK"), "Gut");
}

TEST_F(Config, LanguageFromLanguageDat) {
    std::string datafile = dir_.file("language.dat");
    PackFile* f = packfile_open(datafile.c_str(), "wp");
    ASSERT_NE(f, nullptr);
    // The order is fixed by the format: the header announces one object, then come the object's
    // properties, then the object itself.
    datafile_write_header(f, 1);
    // The object is named after the file it replaces, with '_' in place of the dot, so "it" looks
    // for itTEXT_CFG. The 10 is the length of that name.
    datafile_write_property(f, DATAFILE_NAME, "itTEXT_CFG", 10);
    const char text[] = "[language]\r\nOK = Va bene\r\n";
    datafile_write_object(f, DATAFILE_TYPE_DATA, text, int(sizeof text - 1), 1);
    // Closed before the first lookup, so that everything is on disk when the configuration code
    // opens the file.
    packfile_close(f);
    use("language = it\n");
    config_reload_texts();
    EXPECT_STREQ(config_get_text("OK"), "Va bene");

    // The whole configuration can come from a datafile object too.
    std::string cfg = datafile + "#ittext_cfg";
    // The part after '#' picks the object inside the datafile. The lower-case spelling still finds
    // itTEXT_CFG, so case is ignored.
    config_set_file(cfg.c_str());
    EXPECT_STREQ(config_get_string("language", "OK", ""), "Va bene");
    // Writing back to an object fails silently.
    config_set_string(nullptr, "x", "1");
}

TEST_F(Config, GraphicsCardKeysNameDriverTags) {
    // Index 0 reads the plain "gfx_card" and higher ones add their number. Index 1 gives 0,
    // because gfx_card1 stands only in [other] and a global query does not look there. Tags may be
    // given as letters or as a number.
    use("gfx_card = vga\ngfx_card2 = modx\ngfx_card3 = 0x56424146\n[other]\ngfx_card1 = vbe1\n");
    EXPECT_EQ(gfx_config_card(0), 0x56474120u);  // 'VGA '
    EXPECT_EQ(gfx_config_card(1), 0u);
    EXPECT_EQ(gfx_config_card(2), 0x4D4F4458u);  // 'MODX'
    EXPECT_EQ(gfx_config_card(3), 0x56424146u);  // 'VBAF'
}
