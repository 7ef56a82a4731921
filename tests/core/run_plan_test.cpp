/*
 * Checks planRun by comparing the text describePlan makes of each plan, and by reading the plan's
 * rows, pictures and output folders directly. Settings come from settingsFor and are then varied
 * in copying, space conversion, page style and display size. The shared kList puts a left-out
 * picture between two included ones, so positions, rows and neighbour stems show how left-out
 * entries are counted.
 */
#include "album/run_plan.h"

#include <gtest/gtest.h>

namespace ombrel {
namespace {

// Fixes the source and album folders and two pictures per row, so callers vary only copying and
// space conversion; every other field keeps its default.
AlbumSettings settingsFor(bool copy, bool convert) {
    AlbumSettings s;
    s.sourceFolder = "C:\\Photos";
    s.albumFolder = "C:\\Album";
    s.copyPictures = copy;
    s.convertSpaces = convert;
    // With two per row, kList fills row 1 with Beach day.jpg and the left-out b.jpg, and row 2
    // with c d.jpg alone, so c d.jpg shows as 2/2 yet at position (3).
    s.picturesPerRow = 2;
    return s;
}

// Three listed, the middle one left out: its place still counts in the rows, and the neighbours
// of the others skip it.
const ImageList kList = {{"Beach day.jpg", true}, {"b.jpg", false}, {"c d.jpg", true}};

// The plan in each combination of copying and converting spaces: which file each step reads and
// writes, and what a message about the picture names.
TEST(RunPlan, CopyRenameOrKeep) {
    struct Case {
        bool copy, convert;
        const char* plan;
    };
    // Copying writes into images with spaces already replaced and links the page through images\;
    // converting without copying renames the source in place; keeping names leaves Beach day.jpg
    // as the image while page and thumbnail take the underscored stem.
    const Case cases[] = {
        {true, true, R"(folder C:\Album\images
redirect C:\Album\images\index.html
row 1
1/2 Beach day.jpg (1) copy C:\Photos\Beach day.jpg
  copy C:\Photos\Beach day.jpg -> C:\Album\images\Beach_day.jpg [copy]
  page C:\Album\Beach_day.html <|c_d> image images\Beach_day.jpg thumbnail images\Beach_day-small.jpg
  thumbnail C:\Album\images\Beach_day.jpg -> C:\Album\images\Beach_day-small.jpg [thumbnail 120x100]
row 2
2/2 c d.jpg (3) copy C:\Photos\c d.jpg
  copy C:\Photos\c d.jpg -> C:\Album\images\c_d.jpg [copy]
  page C:\Album\c_d.html <Beach_day|> image images\c_d.jpg thumbnail images\c_d-small.jpg
  thumbnail C:\Album\images\c_d.jpg -> C:\Album\images\c_d-small.jpg [thumbnail 120x100]
index C:\Album\index.html
)"},
        {false, true, R"(row 1
1/2 Beach day.jpg (1) rename C:\Photos\Beach_day.jpg
  page C:\Album\Beach_day.html <|c_d> image Beach_day.jpg thumbnail Beach_day-small.jpg
  thumbnail C:\Photos\Beach_day.jpg -> C:\Photos\Beach_day-small.jpg [thumbnail 120x100]
row 2
2/2 c d.jpg (3) rename C:\Photos\c_d.jpg
  page C:\Album\c_d.html <Beach_day|> image c_d.jpg thumbnail c_d-small.jpg
  thumbnail C:\Photos\c_d.jpg -> C:\Photos\c_d-small.jpg [thumbnail 120x100]
index C:\Album\index.html
)"},
        {false, false, R"(row 1
1/2 Beach day.jpg (1) keep C:\Photos\Beach day.jpg
  page C:\Album\Beach_day.html <|c_d> image Beach day.jpg thumbnail Beach_day-small.jpg
  thumbnail C:\Photos\Beach day.jpg -> C:\Photos\Beach_day-small.jpg [thumbnail 120x100]
row 2
2/2 c d.jpg (3) keep C:\Photos\c d.jpg
  page C:\Album\c_d.html <Beach_day|> image c d.jpg thumbnail c_d-small.jpg
  thumbnail C:\Photos\c d.jpg -> C:\Photos\c_d-small.jpg [thumbnail 120x100]
index C:\Album\index.html
)"},
    };
    // The streamed flags name the failing combination, for example 01 for converting without
    // copying.
    for (const Case& c : cases)
        EXPECT_EQ(describePlan(planRun(settingsFor(c.copy, c.convert), kList)), c.plan)
            << c.copy << c.convert;
}

// Modern pages with a display size plan a display copy of every picture, in a folder beside the
// thumbnails; the shapes carry the settings that change the outputs' bytes.
TEST(RunPlan, DisplayCopiesAndShapes) {
    // Copying without converting, so every name in the expected plan keeps its space, thumbnails
    // included.
    AlbumSettings s = settingsFor(true, false);
    s.style = PageStyle::Modern;
    // In the expected text, 1024 gives display copies at 1024 and 2048 for 2x, and row pictures at
    // 200 and 400.
    s.displaySize = 1024;
    // Shows as upright in each thumbnail's shape.
    s.autoOrient = true;
    // Without the redirect page the plan starts with its folder lines and writes no
    // images\index.html.
    s.redirectPage = false;
    EXPECT_EQ(describePlan(planRun(s, kList)), R"(folder C:\Album\images
folder C:\Album\images\display
folder C:\Album\images\display2x
folder C:\Album\images\rows
folder C:\Album\images\rows2x
row 1
1/2 Beach day.jpg (1) copy C:\Photos\Beach day.jpg
  copy C:\Photos\Beach day.jpg -> C:\Album\images\Beach day.jpg [copy]
  page C:\Album\Beach_day.html <|c_d> image images\Beach day.jpg thumbnail images\Beach day-small.jpg
  thumbnail C:\Album\images\Beach day.jpg -> C:\Album\images\Beach day-small.jpg [thumbnail 120x100 upright]
  display C:\Album\images\Beach day.jpg -> C:\Album\images\display\Beach day.jpg [display 1024 beside 2x]
    shown as images\display\Beach day.jpg
  display 2x C:\Album\images\Beach day.jpg -> C:\Album\images\display2x\Beach day.jpg [display 2048 as 2x]
    shown as images\display2x\Beach day.jpg
  row C:\Album\images\Beach day.jpg -> C:\Album\images\rows\Beach day.jpg [row 200 beside display 1024 and 2x]
    shown as images\rows\Beach day.jpg
  row 2x C:\Album\images\Beach day.jpg -> C:\Album\images\rows2x\Beach day.jpg [row 400 beside display 1024 and 2x]
    shown as images\rows2x\Beach day.jpg
row 2
2/2 c d.jpg (3) copy C:\Photos\c d.jpg
  copy C:\Photos\c d.jpg -> C:\Album\images\c d.jpg [copy]
  page C:\Album\c_d.html <Beach_day|> image images\c d.jpg thumbnail images\c d-small.jpg
  thumbnail C:\Album\images\c d.jpg -> C:\Album\images\c d-small.jpg [thumbnail 120x100 upright]
  display C:\Album\images\c d.jpg -> C:\Album\images\display\c d.jpg [display 1024 beside 2x]
    shown as images\display\c d.jpg
  display 2x C:\Album\images\c d.jpg -> C:\Album\images\display2x\c d.jpg [display 2048 as 2x]
    shown as images\display2x\c d.jpg
  row C:\Album\images\c d.jpg -> C:\Album\images\rows\c d.jpg [row 200 beside display 1024 and 2x]
    shown as images\rows\c d.jpg
  row 2x C:\Album\images\c d.jpg -> C:\Album\images\rows2x\c d.jpg [row 400 beside display 1024 and 2x]
    shown as images\rows2x\c d.jpg
index C:\Album\index.html
)");

    // Classic pages never show display copies, whatever the size says.
    s.style = PageStyle::Classic;
    const RunPlan classic = planRun(s, kList);
    EXPECT_TRUE(classic.outputFolders.empty());
    // output(kind) tests false when the picture has no output of that kind.
    for (const OutputKind kind :
         {OutputKind::Display, OutputKind::Display2x, OutputKind::Row, OutputKind::Row2x})
        EXPECT_FALSE(classic.pictures.front().output(kind));
}

// A row whose pictures are all left out is still a row; nothing included, no picture at all.
TEST(RunPlan, Rows) {
    // Two per row makes rows {a,b}, {c,d} and {e}; rows hold indexes into pictures, which keeps
    // only the two included entries, so the middle row is empty.
    const ImageList list = {
        {"a.jpg", true}, {"b.jpg", false}, {"c.jpg", false}, {"d.jpg", false}, {"e.jpg", true}};
    const RunPlan plan = planRun(settingsFor(true, true), list);
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.rows[0], std::vector<std::size_t>{0});
    EXPECT_TRUE(plan.rows[1].empty());
    EXPECT_EQ(plan.rows[2], std::vector<std::size_t>{1});
    // e is pictures[1] but keeps its list place 5, and its previous page skips the three left-out
    // entries back to a.
    EXPECT_EQ(plan.pictures[1].position, 5);
    EXPECT_EQ(plan.pictures[1].page.previousStem, "a");

    // A list with nothing included still yields one row, but no pictures and no folders to make.
    const RunPlan none = planRun(settingsFor(true, true), {{"a.jpg", false}});
    EXPECT_TRUE(none.pictures.empty());
    EXPECT_EQ(none.rows.size(), 1u);
    EXPECT_TRUE(none.outputFolders.empty());
}

} // namespace
} // namespace ombrel
