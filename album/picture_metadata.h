#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ombrel {

class FileSystem;

// How the stored pixels are turned for display, as the EXIF Orientation tag says: 1 as stored,
// 2 mirrored left to right, 3 turned half round, 4 mirrored top to bottom, 5 mirrored about the
// main diagonal, 6 turned a quarter clockwise, 7 mirrored about the other diagonal, 8 turned a
// quarter anticlockwise.
inline constexpr int kOrientationAsStored = 1;

// The moment a picture was taken, as its camera's clock showed it (no time zone).
struct TakenTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    auto operator<=>(const TakenTime&) const = default;
};

// The texts a picture's metadata offers as its caption, as stored (UTF-8), each empty when
// missing. Which one wins, and which are a camera's own words, is for the caption reader.
struct CaptionCandidates {
    std::string xmpDescription;   // XMP dc:description (the default language, else the first)
    std::string iptcCaption;      // IPTC Caption-Abstract
    std::string imageDescription; // EXIF ImageDescription
    std::string userComment;      // EXIF UserComment
};

// Which kinds of telling where a picture was taken, and whose camera took it, its metadata
// carries: what leaving out the place takes out of a published copy.
struct LocationKinds {
    bool gpsPositions = false; // the EXIF GPS block; any XMP property naming GPS, latitude,
                               // longitude or altitude, in any namespace or structure
    bool placeNames = false;   // IPTC City, Sub-location, Province-State, Country and its code,
                               // location code and name; XMP photoshop City, State, Country,
                               // Iptc4xmpCore Location and CountryCode, the Iptc4xmpExt
                               // LocationCreated and LocationShown structures
    bool serials = false;      // a serial number or an owner's name, in EXIF, a maker note the
                               // library can read, or XMP
    bool any() const { return gpsPositions || placeNames || serials; }
    bool operator==(const LocationKinds&) const = default;
};

// How the camera says the picture was taken, as stored; empty where missing or malformed.
// Nothing of where it was taken, or of whose camera it was.
struct CameraSettings {
    std::string make;  // EXIF Make
    std::string model; // EXIF Model
    std::string lens;  // EXIF LensModel
    // Rationals as stored, numerator and denominator; {0, 0} when missing.
    std::pair<std::uint32_t, std::uint32_t> focalLength{};  // mm
    std::pair<std::uint32_t, std::uint32_t> exposureTime{}; // s
    std::pair<std::uint32_t, std::uint32_t> fNumber{};
    std::uint32_t iso = 0; // ISOSpeedRatings (PhotographicSensitivity)
    bool operator==(const CameraSettings&) const = default;
};

struct PictureMetadata {
    int orientation = kOrientationAsStored; // always 1..8
    std::optional<TakenTime> taken;         // DateTimeOriginal, when present and well formed
    CaptionCandidates captions;
    LocationKinds location;
    CameraSettings camera;

    bool hasLocation() const { return location.any(); }
};

// What the metadata segments of a JPEG file say. Only the segments before the picture data are
// read, and only up to the first one cut short. Missing, malformed or hostile data (wrong
// offsets, loops, wrong types, values out of range) read as no facts.
PictureMetadata readPictureMetadata(std::string_view jpegBytes);

// What an EXIF block alone says (TIFF bytes from the byte-order mark, as HEIF, PNG and WebP
// files hold it): orientation, time taken, descriptions and location kinds of EXIF.
PictureMetadata readExifMetadata(std::string_view tiff);

// Never more than this of a file is read for its metadata.
inline constexpr std::size_t kMaxMetadataHeaderBytes = 1024 * 1024;

// The leading part of a file up to its picture data (at most kMaxMetadataHeaderBytes); empty
// when it cannot be read.
std::string readMetadataHeader(FileSystem& fileSystem, const std::string& path);

// readPictureMetadata of a file's header.
PictureMetadata pictureMetadataOf(FileSystem& fileSystem, const std::string& path);

// The picture as it would be published without telling where it was taken or whose camera took
// it: none of the LocationKinds, no maker note at all (its fields cannot be edited one by one
// safely: its own offsets point into it), no extended XMP (which the library cannot rewrite),
// no EXIF thumbnail. Every other segment and field (the orientation, the ICC profile, the date
// taken among them), and the picture data byte for byte, stay as they are; when the metadata
// cannot be rewritten that way, every EXIF, XMP and IPTC segment goes. nullopt when the file is
// no JPEG whose picture data can be found.
std::optional<std::string> withoutLocation(std::string_view jpegBytes);

} // namespace ombrel
