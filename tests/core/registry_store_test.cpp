/*
 * Exercises RegistryStore, which parses text exports of registry keys and answers key and value
 * lookups. It also covers the XDG pictures-folder fallback used when no export exists, and the
 * XdgShell helpers that turn drive-form paths into host paths and start programs. Parsing is
 * tested on UTF-8 and UTF-16LE input, on every value kind, on deletions and on malformed bytes,
 * which must never throw. The RegistryDefault fixture points HOME and XDG_CONFIG_HOME at a
 * temporary tree and maps drive D into it, so RegistryStore::load is checked both on real files
 * and through a StandInDisk.
 */
#include "host_files.h"
#include "platform/errors.h"
#include "platform/registry_store.h"
#include "platform/shell.h"
#include "stand_in_disk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ombrel {
namespace {

const std::string kShellFolders = kShellFoldersKey;

// Writes each byte as one UTF-16LE code unit after the FF FE byte-order mark. This is only right
// for ASCII input, where every character is a single code unit.
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// A complete export with one value of each kind the parser reads: quoted text with escaped
// backslashes and quotes, a dword, a hex byte list, a hex(2) string and the unnamed default value
// written as @.
const char* kExported = "Windows Registry Editor Version 5.00\r\n"
                        "\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\"
                        "Explorer\\Shell Folders]\r\n"
                        "\"My Pictures\"=\"D:\\\\Photos \\\"best\\\"\"\r\n"
                        "\"Count\"=dword:0000002a\r\n"
                        "\"Blob\"=hex:01,02,ff\r\n"
                        "\"Expand\"=hex(2):25,00,55,00,53,00,45,00,52,00,25,00,00,00\r\n"
                        "@=\"default\"\r\n";

TEST(RegistryStore, ReadsEveryValueKindOfAnExport) {
    // The same export is parsed as UTF-8 and as UTF-16LE with a byte-order mark, and both must
    // give identical results.
    for (const std::string& bytes : {std::string(kExported), utf16le(kExported)}) {
        const RegistryStore store = RegistryStore::parse(bytes);
        ASSERT_TRUE(store.hasKey(kShellFolders));
        EXPECT_EQ(store.readText(kShellFolders, "My Pictures"), "D:\\Photos \"best\"");
        EXPECT_EQ(store.readText(kShellFolders, "Expand"), "%USER%");
        // The @ entry is looked up under the empty value name.
        EXPECT_EQ(store.readText(kShellFolders, ""), "default");
        const RegistryValue* count = store.value(kShellFolders, "Count");
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->kind, RegistryValue::Kind::DWord);
        EXPECT_EQ(count->dword, 42u);
        const RegistryValue* blob = store.value(kShellFolders, "Blob");
        ASSERT_NE(blob, nullptr);
        EXPECT_EQ(blob->bytes, (std::vector<std::uint8_t>{1, 2, 0xFF}));
    }
}

TEST(RegistryStore, ValuesThatAreNotTextFailWithTheirName) {
    const RegistryStore store = RegistryStore::parse(kExported);
    for (const char* name : {"Count", "Blob"}) {
        try {
            store.readText(kShellFolders, name);
            FAIL() << name;
        } catch (const ERegistryException& e) {
            // readText throws for dword and binary values, and the message carries the value name
            // in quotes.
            EXPECT_EQ(std::string(e.what()), std::string("Invalid data type for '") + name + "'");
        }
    }
}

TEST(RegistryStore, NamesCompareWithoutLetterCase) {
    const RegistryStore store = RegistryStore::parse(kExported);
    EXPECT_EQ(
        store.readText("SOFTWARE\\microsoft\\windows\\currentversion\\explorer\\shell folders",
                       "my pictures"),
        "D:\\Photos \"best\"");
    // hasKey accepts a key that exists only as an ancestor of a parsed key. It matches whole path
    // components, so the partial component Micro is not a key.
    EXPECT_TRUE(store.hasKey("Software\\Microsoft"));
    EXPECT_FALSE(store.hasKey("Software\\Micro"));
}

// name labels the generated test, and file is the whole export text to parse.
struct MissingCase {
    const char* name;
    std::string file;
};

class RegistryMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(RegistryMissing, ReadsAsNothing) {
    const RegistryStore store = RegistryStore::parse(GetParam().file);
    // Each file in the list leaves the value unset. The cases are an empty file, a different key,
    // a different value name, the same path under another root, and a value removed with =-. The
    // rest are a key removed with [-...], which also drops its subkeys, an unterminated quoted
    // string, and a value that comes before any key line.
    EXPECT_EQ(store.readText(kShellFolders, kMyPicturesValue), std::nullopt);
}

const std::string kKeyLine =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]\n";

// The name generator turns each case's name into the test name, so a failing file can be
// identified.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryMissing,
    ::testing::Values(
        MissingCase{"empty", ""},
        MissingCase{"no_key", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\x]\n"
                              "\"My Pictures\"=\"C:\\\\a\"\n"},
        MissingCase{"no_value", "Windows Registry Editor Version 5.00\n" + kKeyLine +
                                    "\"Other\"=\"C:\\\\a\"\n"},
        MissingCase{"other_root", "Windows Registry Editor Version 5.00\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\"
                                  "CurrentVersion\\Explorer\\Shell Folders]\n"
                                  "\"My Pictures\"=\"C:\\\\a\"\n"},
        MissingCase{"deleted_value", "Windows Registry Editor Version 5.00\n" + kKeyLine +
                                         "\"My Pictures\"=\"C:\\\\a\"\n\"My Pictures\"=-\n"},
        MissingCase{"deleted_key", "Windows Registry Editor Version 5.00\n" + kKeyLine +
                                       "\"My Pictures\"=\"C:\\\\a\"\n"
                                       "[-HKEY_CURRENT_USER\\Software\\Microsoft]\n"},
        MissingCase{"unterminated", "Windows Registry Editor Version 5.00\n" + kKeyLine +
                                        "\"My Pictures\"=\"C:\\\\a\n"},
        MissingCase{"value_before_key", "\"My Pictures\"=\"C:\\\\a\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegistryStore, HexValuesContinueOverLines) {
    // A trailing backslash continues the hex list on the next line, and that line's leading spaces
    // are skipped. The joined bytes are read as text, like the hex(2) value above.
    const RegistryStore store =
        RegistryStore::parse("Windows Registry Editor Version 5.00\n" + kKeyLine +
                             "\"My Pictures\"=hex(2):44,00,3a,00,5c,00,\\\n"
                             "  50,00,00,00\n");
    EXPECT_EQ(store.readText(kShellFolders, kMyPicturesValue), "D:\\P");
}

TEST(RegistryStore, ALoneBackslashIsKept) {
    const RegistryStore store = RegistryStore::parse("Windows Registry Editor Version 5.00\n" +
                                                     kKeyLine + "\"My Pictures\"=\"D:\\Photos\"\n");
    // A backslash not followed by a backslash or a quote is kept as it is, not dropped.
    EXPECT_EQ(store.readText(kShellFolders, kMyPicturesValue), "D:\\Photos");
}

TEST(RegistryStore, NonAsciiTextSurvivesBothEncodings) {
    // "Bilder é" in UTF-16LE with the byte-order mark, and the same in UTF-8.
    std::string unicode =
        utf16le("Windows Registry Editor Version 5.00\r\n" + kKeyLine + "\"My Pictures\"=\"D:\\\\");
    // These two bytes are one UTF-16LE code unit outside ASCII, added by hand because utf16le
    // handles ASCII only. substr(2) drops the second byte-order mark before the closing quote. The
    // store must return the same UTF-8 bytes from this input and from the UTF-8 file below, which
    // starts with an EF BB BF mark.
    unicode += std::string("\xE9\x00", 2);
    unicode += utf16le("\"\r\n").substr(2);
    const RegistryStore fromUtf16 = RegistryStore::parse(unicode);
    EXPECT_EQ(fromUtf16.readText(kShellFolders, kMyPicturesValue), "D:\\\xC3\xA9");
    const RegistryStore fromUtf8 =
        RegistryStore::parse("\xEF\xBB\xBFWindows Registry Editor Version 5.00\n" + kKeyLine +
                             "\"My Pictures\"=\"D:\\\\\xC3\xA9\"\n");
    EXPECT_EQ(fromUtf8.readText(kShellFolders, kMyPicturesValue), "D:\\\xC3\xA9");
}

TEST(RegistryStore, GarbageNeverThrows) {
    std::string bytes;
    // A fixed 4096-byte pattern with no header, key line or other valid export structure.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 7919) % 251);
    EXPECT_NO_THROW(RegistryStore::parse(bytes));
    // A UTF-16LE byte-order mark followed by a single odd byte.
    EXPECT_NO_THROW(RegistryStore::parse("\xFF\xFE\x00"));
    // Bad hex types, a dword too large for 32 bits, hex digits not split by commas, an unclosed
    // hex( and an unclosed key line: each must be skipped, not thrown on.
    EXPECT_NO_THROW(RegistryStore::parse(kKeyLine +
                                         "\"a\"=hex(zz):00\n\"b\"=dword:123456789\n"
                                         "\"c\"=hex:1234\n\"d\"=hex(\n[HKEY_CURRENT_USER"));
}

TEST(XdgPicturesDir, ReadsTheUserDirsFile) {
    // $HOME in the value is replaced by the home folder given, and an absolute value is returned
    // as is. Without an XDG_PICTURES_DIR line there is no answer.
    EXPECT_EQ(xdgPicturesDir("# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u"),
              "/home/u/Bilder");
    EXPECT_EQ(xdgPicturesDir("XDG_PICTURES_DIR=\"/srv/pics\"\n", "/home/u"), "/srv/pics");
    EXPECT_EQ(xdgPicturesDir("XDG_MUSIC_DIR=\"$HOME/Music\"\n", "/home/u"), std::nullopt);
}

class RegistryDefault : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = folder_.path();
        // The config folder and a pictures folder are made on disk. HOME points at the drive
        // folder and drive letter D is mapped to it, so HOME/Bilder reads back as D:\Bilder.
        std::filesystem::create_directories(root_ / "config" / "ombrel-photo-album");
        std::filesystem::create_directories(root_ / "drive" / "Bilder");
        setEnv("XDG_CONFIG_HOME", (root_ / "config").string());
        setEnv("HOME", (root_ / "drive").string());
        drives_.add('D', (root_ / "drive").string());
    }
    // Restoring the saved variables keeps the changed HOME and XDG_CONFIG_HOME from leaking into
    // later tests.
    void TearDown() override { restoreEnv(); }
    void setEnv(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // The earlier value, or its absence, is saved so restoreEnv can put it back or unset the
        // variable.
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    void restoreEnv() {
        for (auto& [name, value] : saved_)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    void writeUserDirs(const std::string& text) {
        // user-dirs.dirs sits directly under XDG_CONFIG_HOME, which SetUp pointed at root_/config.
        std::ofstream(root_ / "config" / "user-dirs.dirs") << text;
    }
    std::string ourConfig() const { return (root_ / "config" / "ombrel-photo-album").string(); }

    test::TempDir folder_;
    std::filesystem::path root_;
    DriveMap drives_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RegistryDefault, WithoutTheFileNamesTheXdgPicturesFolderInDriveForm) {
    writeUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // With no HKCU.reg in the config folder, load builds the pictures value from the XDG folder,
    // converted to drive form through drives_.
    const RegistryStore store = RegistryStore::load(ourConfig(), drives_, realHostFiles());
    EXPECT_EQ(store.readText(kShellFolders, kMyPicturesValue), "D:\\Bilder");
}

TEST_F(RegistryDefault, WithoutTheFileAMissingPicturesFolderGivesNoValue) {
    writeUserDirs("XDG_PICTURES_DIR=\"$HOME/Gone\"\n");
    // A configured pictures folder that does not exist yields no value, not a path to nothing.
    EXPECT_EQ(RegistryStore::load(ourConfig(), drives_, realHostFiles())
                  .readText(kShellFolders, kMyPicturesValue),
              std::nullopt);
}

TEST_F(RegistryDefault, TheFileWinsOverTheXdgFolder) {
    writeUserDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"\n");
    // An export holding only its header still replaces the XDG fallback, so the value is absent
    // even though the pictures folder exists.
    std::ofstream(ourConfig() + "/HKCU.reg") << "Windows Registry Editor Version 5.00\n";
    EXPECT_EQ(RegistryStore::load(ourConfig(), drives_, realHostFiles())
                  .readText(kShellFolders, kMyPicturesValue),
              std::nullopt);
}

// The export, the user-dirs file and the pictures folder are all looked at through the host
// files given: a stand-in for the disk serves each, whatever the real folders hold.
TEST_F(RegistryDefault, ReadsItsFilesThroughTheHostFilesGiven) {
    const std::string home = (root_ / "drive").string();
    const std::string userDirs = (root_ / "config" / "user-dirs.dirs").string();
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        std::set<std::string> folders;
        std::optional<std::string> pictures;
    };
    const Case cases[] = {
        {"the export",
         {{ourConfig() + "/HKCU.reg",
           "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\" +
               std::string(kShellFolders) + "]\n\"My Pictures\"=\"D:\\\\Mine\"\n"}},
         {},
         "D:\\Mine"},
        {"the user-dirs file and a folder only the stand-in has",
         {{userDirs, "XDG_PICTURES_DIR=\"$HOME/Elsewhere\"\n"}},
         {home + "/Elsewhere"},
         "D:\\Elsewhere"},
        {"a pictures folder the stand-in lacks",
         {{userDirs, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}},
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::StandInDisk disk;
        disk.files = c.files;
        disk.folders = c.folders;
        // Each case gets a fresh StandInDisk holding only its own files and folders. In the third
        // case Bilder exists on the real disk but not in the StandInDisk, and no value comes back.
        EXPECT_EQ(RegistryStore::load(ourConfig(), drives_, disk)
                      .readText(kShellFolders, kMyPicturesValue),
                  c.pictures);
    }
}

TEST(XdgShell, PassesPlatformPathsAsHostPathsAndAddressesUnchanged) {
    DriveMap drives;
    drives.add('D', "/media/pics");
    const XdgShell shell(drives);
    // The drive letter maps to its host folder, backslashes become slashes, and the doubled
    // backslash collapses to a single separator.
    EXPECT_EQ(shell.argumentFor("D:\\Summer\\\\a b.jpg"), "/media/pics/Summer/a b.jpg");
    // Text that is not a drive-form path passes through unchanged.
    EXPECT_EQ(shell.argumentFor("https://ombrel.example/x?a=1&b=2"),
              "https://ombrel.example/x?a=1&b=2");
}

TEST(XdgShell, StartsTheProgramWithOneArgumentAndNoShell) {
    struct statvfs temporary {};
    // The test writes and runs a shell script from the temporary folder, which cannot work where
    // that folder forbids execution.
    if (::statvfs(std::filesystem::temp_directory_path().c_str(), &temporary) == 0 &&
        (temporary.f_flag & ST_NOEXEC))
        GTEST_SKIP() << "the temporary folder is mounted noexec, so the recording script cannot "
                        "run";
    const test::TempDir folder;
    const std::filesystem::path dir = folder.path();
    const auto script = dir / "record-args";
    const auto out = dir / "args";
    // The script writes each argument it receives in brackets, so any splitting or requoting would
    // show in the recorded text.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" +
                                 out.string() + "\"\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    // Spaces, a semicolon, command substitution, quotes and a glob: a shell would split or act on
    // each of these.
    const std::string argument = "a b;$(touch x) 'q\" *";
    const pid_t child = spawnWithArgument(script.string(), argument);
    ASSERT_GT(child, 0);
    int status = 0;
    // Waiting for the child makes sure the script has written its file before the file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    std::ifstream in(out);
    std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Exactly one bracketed argument equal to the input shows it was passed unsplit and
    // unexpanded.
    EXPECT_EQ(recorded, "[" + argument + "]");
    // A program that cannot be started makes spawnWithArgument return -1.
    EXPECT_EQ(spawnWithArgument((dir / "missing").string(), "x"), -1);
}

} // namespace
} // namespace ombrel
