/*
 * Builds and re-sorts the picture list of one folder. scan lists the names and stores each one's
 * place in that listing as its nameRank, then hands the list to reorder. Taken and modified times
 * are read only when an order needs them, through timeOf, and are kept in the entry, so a later
 * reorder reads no file. images hands on the names and include flags in the current order.
 */
#include "selection/picture_list.h"

#include "platform/paths.h"
#include "selection/folder_scan.h"

#include <algorithm>

namespace ombrel {

PictureList PictureList::scan(FileSystem& fileSystem, const std::string& sourceFolder,
                              PictureOrder order, bool allMedia) {
    PictureList list;
    list.fileSystem_ = &fileSystem;
    list.folder_ = sourceFolder;
    const std::vector<std::string> names = listPictures(fileSystem, sourceFolder, allMedia);
    list.entries_.reserve(names.size());
    // The listing index becomes nameRank, so any later order can restore name order by sorting on
    // it. Both times start unread.
    for (std::size_t i = 0; i < names.size(); ++i)
        list.entries_.push_back({names[i], true, i, std::nullopt, std::nullopt});
    list.reorder(order);
    return list;
}

// Reads only the time the order needs and keeps it in the entry. Taken reads the date taken, and
// any other order reads the modification time.
const PictureTime& PictureList::timeOf(Entry& entry, PictureOrder order) {
    const std::string path = joinPath(folder_, entry.name);
    if (order == PictureOrder::Taken) {
        if (!entry.taken)
            entry.taken = takenTimeOf(*fileSystem_, path);
        return *entry.taken;
    }
    if (!entry.modified)
        entry.modified = modifiedTimeOf(*fileSystem_, path);
    return *entry.modified;
}

void PictureList::reorder(PictureOrder order) {
    order_ = order;
    // Name order first, so that every order breaks its ties by name as a scan does.
    std::sort(entries_.begin(), entries_.end(),
              [](const Entry& a, const Entry& b) { return a.nameRank < b.nameRank; });
    switch (order) {
    case PictureOrder::Name:
        return;
    case PictureOrder::Natural:
        std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return naturalLess(a.name, b.name);
        });
        return;
    case PictureOrder::Taken:
    case PictureOrder::Modified:
        // Every entry's time is filled before the sort, so the comparator can dereference taken or
        // modified without reading a file.
        for (Entry& entry : entries_)
            timeOf(entry, order);
        // The stable sort keeps name order among pictures with equal times.
        std::stable_sort(entries_.begin(), entries_.end(), [order](const Entry& a, const Entry& b) {
            return order == PictureOrder::Taken ? *a.taken < *b.taken : *a.modified < *b.modified;
        });
        return;
    }
}

void PictureList::includeAll(bool included) {
    for (Entry& entry : entries_)
        entry.included = included;
}

// Linear search that returns the first exact, case-sensitive match in the current order.
std::optional<std::size_t> PictureList::find(const std::string& name) const {
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name)
            return i;
    return std::nullopt;
}

ImageList PictureList::images() const {
    ImageList images;
    images.reserve(entries_.size());
    for (const Entry& entry : entries_)
        images.push_back({entry.name, entry.included});
    return images;
}

} // namespace ombrel
