// Every place that names the program's licence names the same one, GPL-3.0-or-later, each in
// its own spelling: the packages' copyright file, the AppStream metadata, the manual pages, the
// wizard's notice and the README.
#include "wizard/maker_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(OMBREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the first group of `pattern` captures at each of its matches in `text`.
std::vector<std::string> valuesOf(const std::string& text, const std::string& pattern) {
    std::vector<std::string> values;
    const std::regex field(pattern);
    for (std::sregex_iterator it(text.begin(), text.end(), field), end; it != end; ++it)
        values.push_back((*it)[1]);
    return values;
}

TEST(Licence, CopyingHoldsTheWholeGpl3) {
    const std::string copying = readSource("COPYING");
    EXPECT_EQ(copying.rfind("                    GNU GENERAL PUBLIC LICENSE\n"
                            "                       Version 3, 29 June 2007\n",
                            0),
              0u);
    EXPECT_NE(copying.find("                     END OF TERMS AND CONDITIONS\n"),
              std::string::npos);
    std::ifstream debian("/usr/share/common-licenses/GPL-3", std::ios::binary);
    if (debian) {
        const std::string text{std::istreambuf_iterator<char>(debian),
                               std::istreambuf_iterator<char>()};
        EXPECT_TRUE(copying == text) << "COPYING differs from the system's copy of the GPL 3";
    }
}

TEST(Licence, EveryPlaceNamesGpl3OrLater) {
    struct Place {
        const char* file;
        const char* pattern; // its first group is the licence as the place names it
        const char* expected;
    };
    const Place places[] = {
        // Each paragraph of files, and the stand-alone licence paragraph.
        {"packaging/copyright", R"((?:^|\n)License: *([^\n]*))", "GPL-3+"},
        {"app/linux/example.ombrel_photo_album.photo_album.metainfo.xml",
         R"(<project_license>([^<]*)</project_license>)", "GPL-3.0-or-later"},
        {"packaging/ombrel-album.h2m", R"(License GPLv3\+: ([^<]*) <)",
         "GNU GPL version 3 or later"},
        {"packaging/ombrel-photo-album.1", R"(License GPLv3\+: ([^<]*) <)",
         "GNU GPL version 3 or later"},
        {"README.md", R"(any later version \(([^)]*)\))", "GPL-3.0-or-later"},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.file);
        const std::string text = readSource(place.file);
        ASSERT_FALSE(text.empty());
        const std::vector<std::string> named = valuesOf(text, place.pattern);
        EXPECT_FALSE(named.empty()) << "names no licence";
        for (const std::string& licence : named)
            EXPECT_EQ(licence, place.expected);
    }
    // The Debian copyright file points at the system's copy of the text instead of holding it.
    EXPECT_NE(readSource("packaging/copyright").find("/usr/share/common-licenses/GPL-3\""),
              std::string::npos);
    // The wizard's notice on its first and last pages.
    EXPECT_EQ(valuesOf(ombrel::kLegalNotice, R"(free software: ([^.]*)\.)"),
              std::vector<std::string>{"GNU GPL 3 or later"});
}

} // namespace
