#include "cli/options.h"
#include "selection/remembered_choices.h"
#include "setting_values.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrel {
namespace {

// Each row's option and key take a value away from the default into the row's own member, and
// nothing else: the same value whichever front end it came through, and written back as read.
TEST(SettingsTable, EachRowReachesItsOwnMemberByOptionAndByKey) {
    for (const SettingRow& row : settingRows()) {
        const test::AwayValue away = test::awayFromDefault(row);
        SCOPED_TRACE(std::string(row.flag ? row.flag : row.key) + " " + away.text);
        if (row.flag) {
            std::vector<std::string> arguments = {row.flag};
            if (row.kind != SettingKind::Switch)
                arguments.push_back(away.text);
            AlbumSettings expected = away.settings;
            // A display size, details and AVIF are taken with the modern style only, a
            // description with captions.
            if (row.member == SettingMember(&AlbumSettings::displaySize) ||
                row.member == SettingMember(&AlbumSettings::showDetails) ||
                row.member == SettingMember(&AlbumSettings::avif)) {
                arguments.insert(arguments.end(), {"--style", "modern"});
                expected.style = PageStyle::Modern;
            }
            if (row.member == SettingMember(&AlbumSettings::zipDisplayCopies)) {
                arguments.push_back("--zip");
                expected.zip = true;
            }
            if (row.member == SettingMember(&AlbumSettings::description)) {
                arguments.push_back("--captions");
                expected.showCaptions = true;
            }
            arguments.push_back("Photos");
            EXPECT_EQ(test::settingsDifference(cli::parseOptions(arguments).settings, expected),
                      "");
        }
        if (row.key) {
            const std::string line = std::string(row.key) + "=" + away.text;
            const ChoicesRead read = parseChoices(line + "\n");
            EXPECT_FALSE(read.someUnreadable);
            EXPECT_EQ(test::settingsDifference(read.choices.settings, away.settings), "");
            RememberedChoices kept;
            kept.settings = away.settings;
            EXPECT_NE(serialiseChoices(kept).find("\n" + line + "\n"), std::string::npos);
        }
    }
}

} // namespace
} // namespace ombrel
