#pragma once

#include "album/page_buffer.h"
#include "album/page_formats.h"
#include "album/page_writer.h"

namespace ombrel {

// The original page format, through the page buffers, byte for byte.
class ClassicPageWriter : public PageWriter {
public:
    ClassicPageWriter(const AlbumSettings& settings, FileSystem& fileSystem)
        : settings_(settings), fileSystem_(fileSystem) {}

    void writeRedirectPage(const std::string& path) override;
    void startIndex() override;
    void openRow() override { openIndexRow(indexPage_); }
    void addCell(const PageEntry& entry) override {
        addPictureCell(indexPage_, entry.workingStem, entry.thumbnailReference);
    }
    void closeRow() override { closeIndexRow(indexPage_); }
    void writePicturePage(const PageEntry& entry, const std::string& path) override;
    void finishIndex(const std::string& path) override;
    void setAbove(const std::vector<AlbumAbove>& above) override { above_ = above; }
    void addSubAlbum(const SubAlbumEntry& entry) override {
        addSubAlbumCell(indexPage_, indexHead(), entry);
    }

private:
    IndexHead indexHead() const;

    const AlbumSettings& settings_;
    FileSystem& fileSystem_;
    PageBuffer indexPage_;
    PageBuffer picturePage_;
    std::vector<AlbumAbove> above_;
};

} // namespace ombrel
