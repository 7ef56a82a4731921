/*
 * Checks how formPictureNames derives every path and page reference a picture needs from a listed
 * file name and AlbumSettings. The copy and convert flags decide where the picture ends up: copied
 * into the album's image subfolder, renamed in place with underscores for spaces, or both. The
 * thumbnail must then be read from, and linked to, whichever file holds the picture.
 */
#include "album/picture_names.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// The source and album folders are fixed, so each expected path differs only by the two flags.
// imageSubfolder keeps its default, which the expected paths show as images.
AlbumSettings settingsFor(bool copy, bool convert) {
    AlbumSettings s;
    s.sourceFolder = "C:\\Photos";
    s.albumFolder = "C:\\Album";
    s.copyPictures = copy;
    s.convertSpaces = convert;
    return s;
}

TEST(PictureNames, WorkingNameAndStem) {
    const std::pair<const char*, const char*> cases[] = {
        {"Beach day.jpg", "Beach_day.jpg"}, {"a b c.JPG", "a_b_c.JPG"}, {"x.jpg", "x.jpg"},
        {" lead.jpg", "_lead.jpg"},         {"y.jp ", "y.jp "}, // only spaces before the last
                                                                // character
    };
    for (const auto& [listed, working] : cases)
        EXPECT_EQ(workingNameOf(listed), working) << listed;
    EXPECT_EQ(workingStemOf("Beach day.jpg"), "Beach_day");
    // The stem is the working name up to its extension, so a name that is only an extension gives
    // an empty stem.
    EXPECT_EQ(workingStemOf(".jpg"), "");
}

// The worked example of a picture named with a space, in the two combinations that keep the
// names as first defined.
TEST(PictureNames, BeachDayExample) {
    const PictureNames copied = formPictureNames(settingsFor(true, true), "Beach day.jpg");
    EXPECT_EQ(copied.workingName, "Beach_day.jpg");
    EXPECT_EQ(copied.workingStem, "Beach_day");
    EXPECT_EQ(copied.sourcePath, "C:\\Photos\\Beach day.jpg");
    EXPECT_EQ(copied.convertedPath, "C:\\Photos\\Beach_day.jpg");
    EXPECT_EQ(copied.picturePagePath, "C:\\Album\\Beach_day.html");
    EXPECT_EQ(copied.copyTarget, "C:\\Album\\images\\Beach_day.jpg");
    EXPECT_EQ(copied.thumbnailPath, "C:\\Album\\images\\Beach_day-small.jpg");
    EXPECT_EQ(copied.thumbnailReference, "images\\Beach_day-small.jpg");
    EXPECT_EQ(copied.imageReference, "images\\Beach_day.jpg");
    EXPECT_EQ(copied.pageLink, "Beach_day.html");

    const PictureNames renamed = formPictureNames(settingsFor(false, true), "Beach day.jpg");
    // Without copying there is no copy target, and the thumbnail and references sit beside the
    // renamed source.
    EXPECT_EQ(renamed.copyTarget, "");
    EXPECT_EQ(renamed.thumbnailPath, "C:\\Photos\\Beach_day-small.jpg");
    EXPECT_EQ(renamed.thumbnailReference, "Beach_day-small.jpg");
    EXPECT_EQ(renamed.imageReference, "Beach_day.jpg");
    // The thumbnail is read from the underscore name, which is where the renamed picture now
    // lives.
    EXPECT_EQ(renamed.thumbnailInput, "C:\\Photos\\Beach_day.jpg");
}

// Every combination must read the thumbnail from, and refer to, the file that holds the picture.
TEST(PictureNames, ReferencesFollowTheFileThatHoldsThePicture) {
    struct Case {
        bool copy;
        bool convert;
        const char* listed;
        const char* imageReference;
        const char* thumbnailInput;
        const char* thumbnailReference;
    };
    // For a name with a space, copying makes the thumbnail read from the copy in the album. A name
    // with no space is read from the source even when it is copied.
    const Case cases[] = {
        {true, true, "Sun set.jpg", "images\\Sun_set.jpg", "C:\\Album\\images\\Sun_set.jpg",
         "images\\Sun_set-small.jpg"},
        {true, false, "Sun set.jpg", "images\\Sun set.jpg", "C:\\Album\\images\\Sun set.jpg",
         "images\\Sun set-small.jpg"},
        {false, true, "Sun set.jpg", "Sun_set.jpg", "C:\\Photos\\Sun_set.jpg", "Sun_set-small.jpg"},
        {false, false, "Sun set.jpg", "Sun set.jpg", "C:\\Photos\\Sun set.jpg",
         "Sun_set-small.jpg"},
        // Names without spaces read the source picture in every combination.
        {true, true, "Dog.jpg", "images\\Dog.jpg", "C:\\Photos\\Dog.jpg", "images\\Dog-small.jpg"},
        {true, false, "Dog.jpg", "images\\Dog.jpg", "C:\\Photos\\Dog.jpg", "images\\Dog-small.jpg"},
        {false, false, "Dog.jpg", "Dog.jpg", "C:\\Photos\\Dog.jpg", "Dog-small.jpg"},
    };
    // Only copying without converting keeps the space in the thumbnail. With neither flag the
    // picture keeps its name, but its thumbnail takes the underscore stem.
    for (const Case& c : cases) {
        const PictureNames n = formPictureNames(settingsFor(c.copy, c.convert), c.listed);
        // Labels each failure with the name and both flags, since every row shares one set of
        // checks.
        SCOPED_TRACE(std::string(c.listed) + (c.copy ? " copy" : " no-copy") +
                     (c.convert ? " convert" : " keep"));
        EXPECT_EQ(n.imageReference, c.imageReference);
        EXPECT_EQ(n.thumbnailInput, c.thumbnailInput);
        EXPECT_EQ(n.thumbnailReference, c.thumbnailReference);
    }
}

TEST(PictureNames, DriveRootAndEmptySubfolder) {
    AlbumSettings s = settingsFor(true, true);
    s.sourceFolder = "C:\\";
    s.albumFolder = "D:\\";
    const PictureNames atRoot = formPictureNames(s, "a.jpg");
    // The separator is added even after a root's own backslash, so the root plus a.jpg gives two
    // backslashes in a row; DriveMap's toHost collapses them into one.
    EXPECT_EQ(atRoot.sourcePath, "C:\\\\a.jpg") << "a drive-root join keeps both backslashes";
    EXPECT_EQ(atRoot.copyTarget, "D:\\\\images\\a.jpg");
    EXPECT_EQ(atRoot.picturePagePath, "D:\\\\a.html");

    s.imageSubfolder = "";
    const PictureNames noSubfolder = formPictureNames(s, "a.jpg");
    // An empty imageSubfolder leaves no prefix, so references are bare names and the copy lands
    // straight in the album folder.
    EXPECT_EQ(referencePrefix(s), "");
    EXPECT_EQ(noSubfolder.imageReference, "a.jpg");
    EXPECT_EQ(noSubfolder.thumbnailReference, "a-small.jpg");
    EXPECT_EQ(noSubfolder.copyTarget, "D:\\\\a.jpg");
}

} // namespace
} // namespace ombrel
