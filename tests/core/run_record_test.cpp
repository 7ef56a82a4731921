#include "album/run_record.h"
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrel {
namespace {

TEST(IncrementalRunRecord, RoundTripsAndRefusesAnotherAlbum) {
    RunRecord record("/nowhere", "/home/u/Album\twith\ttabs\n%");
    record.put("/home/u/Album/images/a b%.jpg",
               {"copy", {1, 2, 3, 4, 5}, FileIdentity{6, 7, 8, 9, 10}});
    record.put("/home/u/Album/display/x.jpg", {"display 240", {1, 2, 3, 4, 5}, std::nullopt});
    const std::string bytes = record.serialize();

    RunRecord same("/nowhere", "/home/u/Album\twith\ttabs\n%");
    ASSERT_TRUE(same.parse(bytes));
    ASSERT_NE(same.earlier("/home/u/Album/images/a b%.jpg"), nullptr);
    EXPECT_EQ(same.earlier("/home/u/Album/images/a b%.jpg")->output,
              (FileIdentity{6, 7, 8, 9, 10}));
    EXPECT_FALSE(same.earlier("/home/u/Album/display/x.jpg")->output);

    RunRecord other("/nowhere", "/home/u/Other");
    EXPECT_FALSE(other.parse(bytes));
    EXPECT_EQ(other.earlier("/home/u/Album/images/a b%.jpg"), nullptr);
}

} // namespace
} // namespace ombrel
