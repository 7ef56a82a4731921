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
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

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

// What a field tells of where a picture was taken or whose camera took it.
enum class Telling { Nothing, GpsPosition, PlaceName, Serial };

void mark(LocationKinds& kinds, Telling telling) {
    switch (telling) {
    case Telling::Nothing:
        break;
    case Telling::GpsPosition:
        kinds.gpsPositions = true;
        break;
    case Telling::PlaceName:
        kinds.placeNames = true;
        break;
    case Telling::Serial:
        kinds.serials = true;
        break;
    }
}

bool namesAnyOf(std::string_view name, std::initializer_list<std::string_view> words) {
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return std::any_of(words.begin(), words.end(), [&](std::string_view word) {
        return lower.find(word) != std::string::npos;
    });
}

// Makers and tools name their own position fields as they like ("GpsLatitude",
// "AbsoluteAltitude"): the name is all there is to go by.
bool namesPosition(std::string_view name) {
    return namesAnyOf(name, {"gps", "latitude", "longitude", "altitude"});
}

bool namesSerialOrOwner(std::string_view name) {
    return namesAnyOf(name, {"serialnumber", "ownername"});
}

Telling tellingOf(const Exiv2::Exifdatum& datum) {
    if (datum.groupName() == "GPSInfo")
        return Telling::GpsPosition;
    // Maker notes the library reads come as groups of their own, their serials among them.
    if (namesSerialOrOwner(datum.tagName()))
        return Telling::Serial;
    return Telling::Nothing;
}

// The maker note whole: the undecoded block and every field the library read from it.
bool isMakerNote(const Exiv2::Exifdatum& datum) {
    return datum.key() == "Exif.Photo.MakerNote" ||
           Exiv2::ExifTags::isMakerGroup(datum.groupName());
}

Telling tellingOf(const Exiv2::Iptcdatum& datum) {
    if (datum.record() != Exiv2::IptcDataSets::application2)
        return Telling::Nothing;
    switch (datum.tag()) {
    case Exiv2::IptcDataSets::LocationCode:
    case Exiv2::IptcDataSets::LocationName:
    case Exiv2::IptcDataSets::City:
    case Exiv2::IptcDataSets::SubLocation:
    case Exiv2::IptcDataSets::ProvinceState:
    case Exiv2::IptcDataSets::CountryCode:
    case Exiv2::IptcDataSets::CountryName:
        return Telling::PlaceName;
    default:
        return Telling::Nothing;
    }
}

// The names along an XMP property's path, without namespace prefixes, array indexes and
// qualifier marks: "LocationCreated[1]/Iptc4xmpExt:City" is LocationCreated, City.
std::vector<std::string_view> xmpPathNames(std::string_view path) {
    std::vector<std::string_view> names;
    while (!path.empty()) {
        std::string_view step = path.substr(0, path.find('/'));
        path.remove_prefix(std::min(path.size(), step.size() + 1));
        step = step.substr(0, step.find('['));
        if (const std::size_t colon = step.find(':'); colon != std::string_view::npos)
            step.remove_prefix(colon + 1);
        if (!step.empty() && step.front() == '?')
            step.remove_prefix(1);
        names.push_back(step);
    }
    return names;
}

Telling tellingOf(const Exiv2::Xmpdatum& datum) {
    const std::string path = datum.tagName();
    const std::vector<std::string_view> names = xmpPathNames(path);
    if (std::any_of(names.begin(), names.end(), namesPosition))
        return Telling::GpsPosition;
    // The library names each namespace by its own prefix, whatever the file calls it.
    static const std::set<std::pair<std::string_view, std::string_view>> kPlaces = {
        {"photoshop", "City"},        {"photoshop", "State"},  {"photoshop", "Country"},
        {"iptc", "Location"},         {"iptc", "CountryCode"}, {"iptcExt", "LocationCreated"},
        {"iptcExt", "LocationShown"},
    };
    const std::string prefix = datum.groupName();
    if (!names.empty() && kPlaces.count({prefix, names.front()}))
        return Telling::PlaceName;
    if (std::any_of(names.begin(), names.end(), namesSerialOrOwner))
        return Telling::Serial;
    return Telling::Nothing;
}

const Exiv2::Exifdatum* exifDatum(const Exiv2::ExifData& exif, const char* key) {
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    return it == exif.end() ? nullptr : &*it;
}

std::string asciiField(const Exiv2::ExifData& exif, const char* key) {
    const Exiv2::Exifdatum* d = exifDatum(exif, key);
    if (!d || d->typeId() != Exiv2::asciiString)
        return {};
    std::string text = d->toString();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

std::pair<std::uint32_t, std::uint32_t> rationalField(const Exiv2::ExifData& exif,
                                                      const char* key) {
    const Exiv2::Exifdatum* d = exifDatum(exif, key);
    if (!d || d->typeId() != Exiv2::unsignedRational || d->count() != 1)
        return {};
    const Exiv2::Rational value = d->toRational(0);
    if (value.first <= 0 || value.second <= 0)
        return {};
    return {static_cast<std::uint32_t>(value.first), static_cast<std::uint32_t>(value.second)};
}

void readCamera(const Exiv2::ExifData& exif, CameraSettings& camera) {
    camera.make = asciiField(exif, "Exif.Image.Make");
    camera.model = asciiField(exif, "Exif.Image.Model");
    camera.lens = asciiField(exif, "Exif.Photo.LensModel");
    camera.focalLength = rationalField(exif, "Exif.Photo.FocalLength");
    camera.exposureTime = rationalField(exif, "Exif.Photo.ExposureTime");
    camera.fNumber = rationalField(exif, "Exif.Photo.FNumber");
    if (const Exiv2::Exifdatum* d = exifDatum(exif, "Exif.Photo.ISOSpeedRatings");
        d && d->typeId() == Exiv2::unsignedShort && d->count() >= 1 && d->toLong(0) > 0)
        camera.iso = static_cast<std::uint32_t>(d->toLong(0));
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
    for (const Exiv2::Exifdatum& datum : exif)
        if (datum.size() > 0)
            mark(metadata.location, tellingOf(datum));
    readCamera(exif, metadata.camera);
}

void readIptc(const Exiv2::IptcData& iptc, PictureMetadata& metadata) {
    const auto it = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
    if (it != iptc.end())
        metadata.captions.iptcCaption = it->toString();
    for (const Exiv2::Iptcdatum& datum : iptc)
        if (datum.size() > 0)
            mark(metadata.location, tellingOf(datum));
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
    // A structure or array holding others, or an empty field, tells nothing by itself.
    for (const Exiv2::Xmpdatum& datum : xmp)
        if (datum.size() > 0)
            mark(metadata.location, tellingOf(datum));
}

// Each part of the metadata is read on its own, so that a fault in one keeps the others.
template <typename Read> void guarded(Read read) {
    try {
        read();
    } catch (...) {
    }
}

template <typename Data, typename Leave> void eraseIf(Data& data, Leave leave) {
    for (auto it = data.begin(); it != data.end();)
        it = leave(*it) ? data.erase(it) : std::next(it);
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

bool isExtendedXmp(const JpegSegment& segment) {
    static constexpr std::string_view kSignature("http://ns.adobe.com/xmp/extension/\0", 35);
    return segment.marker == 0xE1 && segment.payload.substr(0, kSignature.size()) == kSignature;
}

// The picture without its extended XMP: the rest of an XMP packet too large for one segment,
// which the library neither reads nor rewrites. Bytes that cannot be walked come back as they
// are, and fail the look for the picture data after.
std::string withoutExtendedXmp(const std::string& bytes) {
    JpegSegmentWalker walker(bytes);
    std::string result("\xFF\xD8", 2);
    bool found = false;
    while (const std::optional<JpegSegment> segment = walker.next()) {
        if (isExtendedXmp(*segment))
            found = true;
        else
            result.append(bytes, segment->start, segment->end() - segment->start);
    }
    if (!found || !reachedPictureData(walker))
        return bytes;
    return result.append(bytes, walker.endOffset());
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

PictureMetadata readExifMetadata(std::string_view tiff) {
    PictureMetadata metadata;
    if (tiff.empty())
        return metadata;
    prepareLibrary();
    Exiv2::ExifData exif;
    guarded([&] {
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte*>(tiff.data()),
                                  static_cast<std::uint32_t>(tiff.size()));
    });
    guarded([&] { readExif(exif, metadata); });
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
        eraseIf(exif, [](const Exiv2::Exifdatum& datum) {
            return tellingOf(datum) != Telling::Nothing || isMakerNote(datum);
        });
        Exiv2::ExifThumb(exif).erase();
        eraseIf(image->iptcData(),
                [](const Exiv2::Iptcdatum& datum) { return tellingOf(datum) != Telling::Nothing; });
        eraseIf(image->xmpData(),
                [](const Exiv2::Xmpdatum& datum) { return tellingOf(datum) != Telling::Nothing; });
        image->writeMetadata();

        Exiv2::BasicIo& io = image->io();
        if (io.open() != 0)
            return withoutMetadataSegments(jpegBytes);
        const Exiv2::DataBuf written = io.read(static_cast<long>(io.size()));
        io.close();
        if (written.size_ <= 0)
            return withoutMetadataSegments(jpegBytes);
        result = withoutExtendedXmp(std::string(reinterpret_cast<const char*>(written.pData_),
                                                static_cast<std::size_t>(written.size_)));
    } catch (...) {
        return withoutMetadataSegments(jpegBytes);
    }
    // The picture itself must come out untouched, and the place must be gone.
    const std::optional<std::string_view> kept = pictureDataOf(result);
    if (!kept || *kept != *pictureData || readPictureMetadata(result).hasLocation())
        return withoutMetadataSegments(jpegBytes);
    return result;
}

} // namespace ombrel

#pragma GCC diagnostic pop
