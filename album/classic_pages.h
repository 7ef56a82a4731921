#pragma once

#include "album/page_buffer.h"
#include "album/page_formats.h"
#include "album/page_writer.h"

namespace ombrel {

// The original page format, through the page buffers, byte for byte.
class ClassicPageWriter : public PageWriter {
public:
    using PageWriter::PageWriter;

    void writeRedirectPage(const std::string& path) override;
    void startIndex() override;
    void openRow() override { openIndexRow(indexPage_); }
    void addCell(const PageEntry& entry) override {
        addPictureCell(indexPage_, entry);
        if (!cover_)
            cover_ = entry;
    }
    void closeRow() override { closeIndexRow(indexPage_); }
    void writePicturePage(const PageEntry& entry, const std::string& path) override;
    void finishIndex(const std::string& path) override;
    void addSubAlbum(const SubAlbumEntry& entry) override {
        addSubAlbumCell(indexPage_, context_, entry);
    }

private:
    PageBuffer indexPage_;
    PageBuffer picturePage_;
    std::optional<PageEntry> cover_; // the first picture's cell: the index's preview
};

} // namespace ombrel
