#include "album/picture_metadata.h"
#include "album/jpeg_segments.h"
#include "platform/file_system.h"

// The library's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ombrel {

namespace {

bool isMetadataSegment(unsigned char marker) {
    return isApplicationSegment(marker) || marker == kJpegComment;
}

// SOI, the application and comment segments that are there whole, EOI: all the library needs
// to see, and nothing of a picture that may be cut short or hostile beyond them.
std::string metadataOnly(std::string_view bytes) {
    JpegSegmentWalker walker(bytes);
    std::string slim("\xFF\xD8", 2);
    while (const std::optional<JpegSegment> segment = walker.next())
        if (isMetadataSegment(segment->marker))
            slim.append(bytes.substr(segment->offset, segment->length));
    return slim.size() == 2 ? std::string() : slim + "\xFF\xD9";
}

std::mutex xmpToolkitLock;
void lockXmpToolkit(void*, bool lock) {
    if (lock)
        xmpToolkitLock.lock();
    else
        xmpToolkitLock.unlock();
}

// Once per process: the library stays quiet on stderr (a hostile file is not news), and its XMP
// toolkit is set up before any thread uses it, with a lock, as it is not thread-safe.
void prepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmpToolkit, nullptr);
    });
}

// The image reads `bytes` where they are, without a copy, until it is written.
Exiv2::Image::AutoPtr openImage(const std::string& bytes) {
    return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.data()),
                                     static_cast<long>(bytes.size()));
}

bool readNumber(std::string_view text, std::size_t at, std::size_t digits, int low, int high,
                int& value) {
    if (at + digits > text.size())
        return false;
    const char* first = text.data() + at;
    const auto [end, error] = std::from_chars(first, first + digits, value);
    return error == std::errc() && end == first + digits && value >= low && value <= high;
}

// "YYYY:MM:DD HH:MM:SS", as EXIF writes it; blanks for unknown fields count as absent.
std::optional<TakenTime> takenTimeOf(std::string_view text) {
    if (text.size() < 19 || text[4] != ':' || text[7] != ':' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    TakenTime time;
    if (!readNumber(text, 0, 4, 1, 9999, time.year) || !readNumber(text, 5, 2, 1, 12, time.month) ||
        !readNumber(text, 8, 2, 1, 31, time.day) || !readNumber(text, 11, 2, 0, 23, time.hour) ||
        !readNumber(text, 14, 2, 0, 59, time.minute) ||
        !readNumber(text, 17, 2, 0, 60, time.second))
        return std::nullopt;
    return time;
}

const Exiv2::Exifdatum* exifDatum(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

void readExif(const Exiv2::ExifData& exif, PictureMetadata& metadata) {
    if (const Exiv2::Exifdatum* d = exifDatum(exif, "Exif.Image.Orientation");
        d && d->typeId() == Exiv2::unsignedShort && d->count() == 1) {
        const long value = d->toLong(0);
        if (value >= 1 && value <= 8)
            metadata.orientation = static_cast<int>(value);
    }
    if (const Exiv2::Exifdatum* d = exifDatum(exif, "Exif.Photo.DateTimeOriginal");
        d && d->typeId() == Exiv2::asciiString)
        metadata.taken = takenTimeOf(d->toString());
    if (const Exiv2::Exifdatum* d = exifDatum(exif, "Exif.Image.ImageDescription");
        d && d->typeId() == Exiv2::asciiString)
        metadata.captions.imageDescription = d->toString();
    if (const Exiv2::Exifdatum* d = exifDatum(exif, "Exif.Photo.UserComment")) {
        if (const auto* comment = dynamic_cast<const Exiv2::CommentValue*>(&d->value()))
            metadata.captions.userComment = comment->comment();
    }
    if (exifDatum(exif, "Exif.GPSInfo.GPSLatitude") && exifDatum(exif, "Exif.GPSInfo.GPSLongitude"))
        metadata.hasLocation = true;
}

void readIptc(const Exiv2::IptcData& iptc, PictureMetadata& metadata) {
    const auto it = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    if (it != iptc.end())
        metadata.captions.iptcCaption = it->toString();
}

void readXmp(const Exiv2::XmpData& xmp, PictureMetadata& metadata) {
    const auto it = xmp.findKey(Exiv2::XmpKey("Xmp.dc.description"));
    if (it != xmp.end()) {
        if (const auto* alternatives = dynamic_cast<const Exiv2::LangAltValue*>(&it->value())) {
            const auto chosen = alternatives->value_.find("x-default");
            if (chosen != alternatives->value_.end())
                metadata.captions.xmpDescription = chosen->second;
            else if (!alternatives->value_.empty())
                metadata.captions.xmpDescription = alternatives->value_.begin()->second;
        } else {
            metadata.captions.xmpDescription = it->toString();
        }
    }
    if (xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")) != xmp.end())
        metadata.hasLocation = true;
}

// Each part of the metadata is read on its own, so that a fault in one keeps the others.
template <typename Read> void guarded(Read read) {
    try {
        read();
    } catch (...) {
    }
}

// What the run must never publish when asked to keep it home.
bool isPrivateTag(const std::string& tagName) {
    return tagName.find("SerialNumber") != std::string::npos ||
           tagName.find("OwnerName") != std::string::npos;
}

// Whether the walk reached the picture data: the start of scan or, with none, the end of image.
bool reachedPictureData(const JpegSegmentWalker& walker) {
    return walker.ended() == JpegWalkEnd::Scan || walker.ended() == JpegWalkEnd::ImageEnd;
}

// The entropy-coded data and whatever follows it: from the start of scan to the end.
std::optional<std::string_view> pictureDataOf(std::string_view bytes) {
    JpegSegmentWalker walker(bytes);
    walker.finish();
    if (!reachedPictureData(walker))
        return std::nullopt;
    return bytes.substr(walker.endOffset());
}

// The last resort when the library cannot rewrite the metadata: the picture without any EXIF,
// XMP or IPTC segment at all. Fill bytes and standalone markers between the segments carry
// nothing and go too.
std::optional<std::string> withoutMetadataSegments(std::string_view bytes) {
    JpegSegmentWalker walker(bytes);
    std::string result("\xFF\xD8", 2);
    while (const std::optional<JpegSegment> segment = walker.next())
        if (!segment->standalone() && segment->marker != 0xE1 && segment->marker != 0xED)
            result.append(bytes.substr(segment->offset, segment->length));
    if (!reachedPictureData(walker))
        return std::nullopt;
    return result.append(bytes.substr(walker.endOffset()));
}

} // namespace

PictureMetadata readPictureMetadata(std::string_view jpegBytes) {
    PictureMetadata metadata;
    const std::string slim = metadataOnly(jpegBytes);
    if (slim.empty())
        return metadata;
    prepareLibrary();
    Exiv2::Image::AutoPtr image;
    try {
        image = openImage(slim);
        if (!image.get())
            return metadata;
        image->readMetadata();
    } catch (...) {
        // What was read before the fault is still good.
    }
    if (!image.get())
        return metadata;
    guarded([&] { readExif(image->exifData(), metadata); });
    guarded([&] { readIptc(image->iptcData(), metadata); });
    guarded([&] { readXmp(image->xmpData(), metadata); });
    return metadata;
}

std::string readMetadataHeader(FileSystem& fileSystem, const std::string& path) {
    // Most files hold their metadata in the first 64 KiB; more is read only while a segment
    // goes on past what has been read.
    std::size_t wanted = 64 * 1024 + 1024;
    for (;;) {
        std::optional<std::string> bytes = fileSystem.readHead(path, wanted);
        if (!bytes)
            return {};
        if (bytes->size() < wanted || bytes->size() >= kMaxMetadataHeaderBytes ||
            JpegSegmentWalker(*bytes).finish() != JpegWalkEnd::CutShort)
            return std::move(*bytes);
        wanted = std::min(kMaxMetadataHeaderBytes, bytes->size() * 2);
    }
}

PictureMetadata pictureMetadataOf(FileSystem& fileSystem, const std::string& path) {
    return readPictureMetadata(readMetadataHeader(fileSystem, path));
}

std::optional<std::string> withoutLocation(std::string_view jpegBytes) {
    const std::optional<std::string_view> pictureData = pictureDataOf(jpegBytes);
    if (!pictureData)
        return std::nullopt;
    prepareLibrary();
    std::string result;
    try {
        // The library reads the bytes in place: they must outlive the image.
        const std::string input(jpegBytes);
        Exiv2::Image::AutoPtr image = openImage(input);
        if (!image.get())
            return withoutMetadataSegments(jpegBytes);
        image->readMetadata();

        Exiv2::ExifData& exif = image->exifData();
        for (auto it = exif.begin(); it != exif.end();) {
            if (it->groupName() == "GPSInfo" || isPrivateTag(it->tagName()))
                it = exif.erase(it);
            else
                ++it;
        }
        Exiv2::ExifThumb(exif).erase();
        Exiv2::XmpData& xmp = image->xmpData();
        for (auto it = xmp.begin(); it != xmp.end();) {
            if (it->key().rfind("Xmp.exif.GPS", 0) == 0 || isPrivateTag(it->tagName()))
                it = xmp.erase(it);
            else
                ++it;
        }
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return withoutMetadataSegments(jpegBytes);
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        io.close();
        if (written.size_ <= 0)
            return withoutMetadataSegments(jpegBytes);
        result.assign(reinterpret_cast<const char*>(written.pData_),
                      static_cast<std::size_t>(written.size_));
    } catch (...) {
        return withoutMetadataSegments(jpegBytes);
    }
    // The picture itself must come out untouched, and the place must be gone.
    const std::optional<std::string_view> kept = pictureDataOf(result);
    if (!kept || *kept != *pictureData || readPictureMetadata(result).hasLocation)
        return withoutMetadataSegments(jpegBytes);
    return result;
}

} // namespace ombrel

#pragma GCC diagnostic pop
