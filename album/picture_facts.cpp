#include "album/picture_facts.h"

#include "album/clip_remux.h"
#include "album/jpeg_decoder.h"
#include "album/jpeg_segments.h"
#include "album/media_kinds.h"
#include "album/still_decoder.h"
#include "album/video_poster.h"
#include "platform/file_system.h"

#include <optional>
#include <utility>

namespace ombrel {

PixelSize PictureFacts::shownSize() const {
    return turned() ? PixelSize{size.height, size.width} : size;
}

std::string currentPictureFile(FileSystem& fileSystem, const PictureNames& names) {
    if (names.convertedPath != names.sourcePath && !fileSystem.isRegularFile(names.sourcePath) &&
        fileSystem.isRegularFile(names.convertedPath))
        return names.convertedPath;
    return names.sourcePath;
}

namespace {

// The picture's whole file; none, and the facts say so, when it cannot be read.
std::optional<std::string> wholeFile(FileSystem& fileSystem, PictureFacts& facts) {
    try {
        return fileSystem.readFile(facts.file);
    } catch (const std::exception&) {
        facts.state = PictureFacts::State::CannotRead;
        return std::nullopt;
    }
}

// A still's rendition is drawn upright, so its facts say it needs no turn.
void readStillFacts(FileSystem& fileSystem, PictureFacts& facts) {
    facts.still = true;
    const std::optional<std::string> read = wholeFile(fileSystem, facts);
    if (!read)
        return;
    const std::string& bytes = *read;
    const StillFormat format = sniffStillFormat(bytes);
    facts.format = stillFormatName(format);
    if (format == StillFormat::Unknown) {
        facts.state = PictureFacts::State::NotJpeg;
        return;
    }
    try {
        const StillInfo info = readStillInfo(bytes);
        facts.size = info.size;
        facts.metadata =
            format == StillFormat::Jpeg ? readPictureMetadata(bytes) : readExifMetadata(info.exif);
        facts.metadata.orientation = kOrientationAsStored;
        facts.state = PictureFacts::State::Readable;
    } catch (const std::exception&) {
        facts.state = PictureFacts::State::Unreadable;
    }
}

// A clip's facts are those of its poster, upright.
void readVideoFacts(FileSystem& fileSystem, PictureFacts& facts, bool rewriteClip) {
    facts.video = true;
    facts.format = "clip";
    const std::optional<std::string> read = wholeFile(fileSystem, facts);
    if (!read)
        return;
    const std::string& bytes = *read;
    facts.state = PictureFacts::State::Readable;
    try {
        const VideoFacts clip = ombrel::readVideoFacts(bytes);
        facts.size = clip.size;
        facts.seconds = clip.seconds;
        facts.browsersPlay = clip.browsersPlay;
    } catch (const std::exception&) {
        facts.clipUnreadable = true;
        facts.size = kPlainPosterSize;
        return;
    }
    if (!rewriteClip)
        return;
    try {
        const std::optional<ClipContainer> container = clipContainerOfName(facts.file);
        facts.clipRewritable = container && clipRewritable(bytes, *container);
    } catch (const std::exception&) {
        facts.clipRewritable = false;
    }
}

} // namespace

PictureFacts readPictureFacts(FileSystem& fileSystem, const std::string& path, bool rewriteClip) {
    PictureFacts facts;
    facts.file = path;
    if (!fileSystem.isRegularFile(path))
        return facts;
    if (mediaKindOfName(path) == MediaKind::Still) {
        readStillFacts(fileSystem, facts);
        return facts;
    }
    if (mediaKindOfName(path) == MediaKind::Video) {
        readVideoFacts(fileSystem, facts, rewriteClip);
        return facts;
    }
    const std::string head = readMetadataHeader(fileSystem, path);
    if (head.empty()) {
        // An empty file reads as no JPEG; one with bytes that gave none could not be read.
        facts.state = fileSystem.fileSize(path) == 0 ? PictureFacts::State::NotJpeg
                                                     : PictureFacts::State::CannotRead;
        return facts;
    }
    if (head.compare(0, 2, "\xFF\xD8") != 0) {
        facts.state = PictureFacts::State::NotJpeg;
        return facts;
    }
    std::optional<PixelSize> size = jpegPictureSize(head);
    // The header lies past what a metadata read takes only in odd files: the whole file then.
    // A broken header within the bytes read is as broken in the whole file.
    if (!size && head.size() >= kMaxMetadataHeaderBytes && !holdsJpegHeader(head)) {
        try {
            size = jpegPictureSize(fileSystem.readFile(path));
        } catch (const std::exception&) {
        }
    }
    if (!size) {
        facts.state = PictureFacts::State::Unreadable;
        return facts;
    }
    facts.state = PictureFacts::State::Readable;
    facts.size = *size;
    facts.metadata = readPictureMetadata(head);
    return facts;
}

} // namespace ombrel
