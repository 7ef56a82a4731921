#pragma once

#include "album/settings.h"
#include "selection/picture_order.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;

// The pictures of one source folder in the order the album shows them, each with its include
// flag: what the wizard's lists show and the CLI builds from its options. The times an order
// needs are read once per picture and kept, so a re-sort reads no file again.
class PictureList {
public:
    PictureList() = default;

    // The folder's pictures in `order`, every one included. A folder that cannot be read lists
    // nothing. The file system must outlive the list.
    static PictureList scan(FileSystem& fileSystem, const std::string& sourceFolder,
                            PictureOrder order, bool allMedia = false);

    // Puts the pictures into `order`; each keeps its include flag. Equal keys keep name order.
    void reorder(PictureOrder order);
    PictureOrder order() const { return order_; }

    const std::string& folder() const { return folder_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::string& name(std::size_t index) const { return entries_.at(index).name; }
    bool included(std::size_t index) const { return entries_.at(index).included; }
    void setIncluded(std::size_t index, bool included) { entries_.at(index).included = included; }
    void includeAll(bool included);
    // The place of the picture of this name.
    std::optional<std::size_t> find(const std::string& name) const;

    // Entries 1..N as the run takes them.
    ImageList images() const;

private:
    struct Entry {
        std::string name;
        bool included = true;
        std::size_t nameRank = 0; // place in name order
        std::optional<PictureTime> taken;
        std::optional<PictureTime> modified;
    };
    const PictureTime& timeOf(Entry& entry, PictureOrder order);

    FileSystem* fileSystem_ = nullptr;
    std::string folder_;
    PictureOrder order_ = PictureOrder::Name;
    std::vector<Entry> entries_;
};

} // namespace ombrel
