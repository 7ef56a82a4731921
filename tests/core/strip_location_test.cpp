// Leaving out where pictures were taken and whose camera took them: each field that tells it,
// as the facts read it, as the check counts it, and gone from every output of both styles and
// of a tree, while the orientation, the ICC profile, the date taken and the picture data stay.
#include "album/album_tree.h"
#include "album/generation_run.h"
#include "album/picture_metadata.h"
#include "album/run_check.h"
#include "album/run_plan.h"
#include "album/run_record.h"
#include "cli_runner.h"
#include "exiv2_edit.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

// The library's headers still use std::auto_ptr.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Namespaces no library knows: a drone maker's, and a tool's own with a structure.
const char* const kDroneNamespace = "http://www.dji.com/drone-dji/1.0/";
// The two prefixes these namespaces get in `tagged` are the ones the XMP keys of the drone and
// tool fields below use, so those keys can only be written while the namespaces are registered.
const char* const kTripNamespace = "http://example.com/ns/trip-log/1.0/";

// The picture with its metadata changed by `edit`, written by the library itself. The unknown
// namespaces are known only while writing, as a reader meets them in a file.
std::string tagged(const std::string& jpeg, const std::function<void(Exiv2::Image&)>& edit) {
    // Registering before the edit lets Exiv2 turn keys with these prefixes into XMP properties
    // while it writes the file.
    Exiv2::XmpProperties::registerNs(kDroneNamespace, "drone-dji");
    Exiv2::XmpProperties::registerNs(kTripNamespace, "trip");
    std::string bytes = test::editedByExiv2(jpeg, edit);
    // Unregistering straight after means the code under test reads the picture with both
    // namespaces unknown, the way it meets them in a real file.
    Exiv2::XmpProperties::unregisterNs(kDroneNamespace);
    Exiv2::XmpProperties::unregisterNs(kTripNamespace);
    return bytes;
}

// A display profile of no colour at all: only its bytes matter here.
std::string iccProfile() {
    // A 132-byte profile: the size at bytes 0 to 3 is big-endian, and since 132 is below 256 only
    // byte 3 is non-zero.
    std::string profile(132, '\0');
    profile[3] = static_cast<char>(132); // its size, big-endian
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    // These bytes make the profile unlike any other, so `expectKept` can compare the stripped
    // output's profile byte for byte with `iccProfile()`.
    profile.replace(100, 8, "ombrel-t");
    return profile;
}

// Only the hour of this time is checked, in `expectKept`, which wants 10.
const char* const kTaken = "2023:08:09 10:11:12";

// A phone photo's facts that must stay: turned a quarter, its date, its profile, a title.
std::string keptFacts(const std::string& jpeg) {
    return tagged(jpeg, [](Exiv2::Image& image) {
        // Orientation 6 is the EXIF value for a picture turned 90 degrees clockwise, which the
        // command test looks for as "Rotate 90 CW".
        image.exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image.exifData()["Exif.Photo.DateTimeOriginal"] = kTaken;
        image.xmpData()["Xmp.dc.title"] = "Kept";
        const std::string profile = iccProfile();
        Exiv2::DataBuf buffer(reinterpret_cast<const Exiv2::byte*>(profile.data()),
                              static_cast<long>(profile.size()));
        image.setIccProfile(buffer);
    });
}

// An XMP array of one structure, `field` in it.
void xmpStructure(Exiv2::XmpData& xmp, const std::string& array, const std::string& field,
                  const std::string& value) {
    // The array is added empty as a bag first; the item path then names its first element, e.g.
    // "Xmp.iptcExt.LocationCreated[1]/iptcExt:City".
    Exiv2::XmpTextValue bag;
    bag.setXmpArrayType(Exiv2::XmpValue::xaBag);
    xmp.add(Exiv2::XmpKey(array), &bag);
    xmp[array + "[1]/" + field] = value;
}

// Each helper sets one kind of location and leaves the others at their defaults, so `location ==
// field.kinds` compares one kind at a time.
LocationKinds gps() {
    return {.gpsPositions = true};
}
LocationKinds place() {
    return {.placeNames = true};
}
LocationKinds serial() {
    return {.serials = true};
}

// One field that tells where a picture was taken or whose camera took it.
struct Field {
    // Used in failure messages and, in the check test, as the exact key to look a field up by.
    const char* name;
    LocationKinds kinds; // as the facts read it
    // Run through `tagged`, so it edits the picture with Exiv2 after the kept facts have been
    // written.
    std::function<void(Exiv2::Image&)> add;
    std::string key;  // no metadata key of a stripped picture begins with this (when not empty)
    std::string text; // nor does its header hold this
    // What is done to the bytes after the library wrote them, for what it cannot write.
    std::function<std::string(const std::string&)> raw = {};
};

// The rest of an XMP packet too large for one segment, in a segment of its own after SOI.
std::string withExtendedXmp(const std::string& jpeg, const std::string& xmp) {
    // The namespace string is 34 characters plus its terminating NUL, hence the length 35 given
    // explicitly.
    std::string payload("http://ns.adobe.com/xmp/extension/\0", 35);
    // A made-up digest, never checked here; the command test notes that the external reader
    // ignores the packet for this reason.
    payload += "0123456789ABCDEF0123456789ABCDEF";               // the digest of the whole packet
    // Writes two 32-bit big-endian numbers: the whole packet's length, then this part's offset, 0
    // because one part holds the whole packet. A 300-byte packet gives 00 00 01 2C.
    for (const std::size_t value : {xmp.size(), std::size_t(0)}) // its length, this part's offset
        for (int shift = 24; shift >= 0; shift -= 8)
            payload += static_cast<char>((value >> shift) & 0xFF);
    payload += xmp;
    // A JPEG segment length counts its own two length bytes but not the marker, hence the +2.
    const std::size_t length = payload.size() + 2;
    // FF E1 is the APP1 marker, the same one ordinary XMP and EXIF segments use.
    const std::string header = {'\xFF', '\xE1', static_cast<char>(length >> 8),
                                static_cast<char>(length & 0xFF)};
    // The first two bytes are the SOI marker; the new segment goes straight after them, ahead of
    // everything Exiv2 wrote.
    return jpeg.substr(0, 2) + header + payload + jpeg.substr(2);
}

// The order matters: each field's index is its file name in the album tests, index 8 is the
// sub-location picked out in the reuse test, and the kinds add up to 7 GPS, 13 place and 7 serial
// fields plus two of no kind, 29 in all.
const std::vector<Field>& fields() {
    // Built once on first call and kept for the rest of the tests, so `Field` references stay
    // valid across them.
    static const std::vector<Field> all = {
        {"EXIF GPS block", gps(),
         [](Exiv2::Image& image) {
             Exiv2::ExifData& exif = image.exifData();
             exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
             // Degrees, minutes and seconds as rationals; the text to search for is empty because
             // the binary EXIF form holds no readable string.
             exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 24/1";
             exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
             exif["Exif.GPSInfo.GPSLongitude"] = "2/1 21/1 3/1";
             exif["Exif.GPSInfo.GPSAltitude"] = "35/1";
         },
         "Exif.GPSInfo.", ""},
        {"XMP exif GPS", gps(),
         [](Exiv2::Image& image) {
             // The text looked for is only the minutes and direction, a part the header holds as
             // written.
             image.xmpData()["Xmp.exif.GPSLatitude"] = "48,51.4123N";
             image.xmpData()["Xmp.exif.GPSLongitude"] = "2,21.0567E";
         },
         "Xmp.exif.GPS", "51.4123N"},
        {"drone maker's latitude", gps(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.drone-dji.GpsLatitude"] = "48.8571234"; },
         "Xmp.drone-dji.GpsLatitude", "48.8571234"},
        {"drone maker's altitude", gps(),
         [](Exiv2::Image& image) {
             // The text looked for leaves out the sign, so it matches however the value is
             // written.
             image.xmpData()["Xmp.drone-dji.AbsoluteAltitude"] = "+151.3789";
         },
         "Xmp.drone-dji.AbsoluteAltitude", "151.3789"},
        {"LocationCreated position", gps(),
         [](Exiv2::Image& image) {
             xmpStructure(image.xmpData(), "Xmp.iptcExt.LocationCreated", "iptcExt:GPSLatitude",
                          "48,51.4567N");
         },
         "Xmp.iptcExt.LocationCreated", "51.4567N"},
        {"LocationShown position", gps(),
         [](Exiv2::Image& image) {
             xmpStructure(image.xmpData(), "Xmp.iptcExt.LocationShown", "iptcExt:GPSLongitude",
                          "2,17.9876E");
         },
         "Xmp.iptcExt.LocationShown", "17.9876E"},
        {"a tool's own structure", gps(),
         [](Exiv2::Image& image) {
             Exiv2::XmpTextValue structure;
             // A plain structure rather than an array, so its member key is
             // "Xmp.trip.Stop/trip:Latitude" and the field's key prefix ends in "/".
             structure.setXmpStruct();
             image.xmpData().add(Exiv2::XmpKey("Xmp.trip.Stop"), &structure);
             image.xmpData()["Xmp.trip.Stop/trip:Latitude"] = "45.7640123";
         },
         "Xmp.trip.Stop/", "45.7640123"},
        {"IPTC City", place(),
         [](Exiv2::Image& image) { image.iptcData()["Iptc.Application2.City"] = "Paris-Ville"; },
         "Iptc.Application2.City", "Paris-Ville"},
        {"IPTC Sub-location", place(),
         [](Exiv2::Image& image) {
             image.iptcData()["Iptc.Application2.SubLocation"] = "Tour Eiffel";
         },
         "Iptc.Application2.SubLocation", "Tour Eiffel"},
        {"IPTC Province-State", place(),
         [](Exiv2::Image& image) {
             image.iptcData()["Iptc.Application2.ProvinceState"] = "Ile-de-France";
         },
         "Iptc.Application2.ProvinceState", "Ile-de-France"},
        {"IPTC Country", place(),
         [](Exiv2::Image& image) {
             image.iptcData()["Iptc.Application2.CountryName"] = "Frankreich";
         },
         "Iptc.Application2.CountryName", "Frankreich"},
        {"IPTC country code", place(),
         [](Exiv2::Image& image) { image.iptcData()["Iptc.Application2.CountryCode"] = "FXQ"; },
         "Iptc.Application2.CountryCode", "FXQ"},
        {"IPTC location name", place(),
         [](Exiv2::Image& image) {
             image.iptcData()["Iptc.Application2.LocationName"] = "Champ-de-Mars";
         },
         "Iptc.Application2.LocationName", "Champ-de-Mars"},
        {"XMP photoshop City", place(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.photoshop.City"] = "Lyon-Centre"; },
         "Xmp.photoshop.City", "Lyon-Centre"},
        {"XMP photoshop State", place(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.photoshop.State"] = "Auvergne-Rhone"; },
         "Xmp.photoshop.State", "Auvergne-Rhone"},
        {"XMP photoshop Country", place(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.photoshop.Country"] = "Francia"; },
         "Xmp.photoshop.Country", "Francia"},
        {"Iptc4xmpCore Location", place(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.iptc.Location"] = "Vieux-Port"; },
         "Xmp.iptc.Location", "Vieux-Port"},
        {"Iptc4xmpCore CountryCode", place(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.iptc.CountryCode"] = "FYQ"; },
         "Xmp.iptc.CountryCode", "FYQ"},
        {"LocationCreated city", place(),
         [](Exiv2::Image& image) {
             xmpStructure(image.xmpData(), "Xmp.iptcExt.LocationCreated", "iptcExt:City",
                          "Marseille-Cree");
         },
         "Xmp.iptcExt.LocationCreated", "Marseille-Cree"},
        {"LocationShown sub-location", place(),
         [](Exiv2::Image& image) {
             xmpStructure(image.xmpData(), "Xmp.iptcExt.LocationShown", "iptcExt:Sublocation",
                          "Notre-Dame-Montree");
         },
         "Xmp.iptcExt.LocationShown", "Notre-Dame-Montree"},
        {"EXIF body serial", serial(),
         [](Exiv2::Image& image) { image.exifData()["Exif.Photo.BodySerialNumber"] = "BODY-4711"; },
         "Exif.Photo.BodySerialNumber", "BODY-4711"},
        {"EXIF lens serial", serial(),
         [](Exiv2::Image& image) { image.exifData()["Exif.Photo.LensSerialNumber"] = "LENS-4712"; },
         "Exif.Photo.LensSerialNumber", "LENS-4712"},
        {"EXIF camera serial", serial(),
         [](Exiv2::Image& image) {
             image.exifData()["Exif.Image.CameraSerialNumber"] = "CAM-4713";
         },
         "Exif.Image.CameraSerialNumber", "CAM-4713"},
        {"EXIF owner", serial(),
         [](Exiv2::Image& image) { image.exifData()["Exif.Photo.CameraOwnerName"] = "Jane Owner"; },
         "Exif.Photo.CameraOwnerName", "Jane Owner"},
        {"XMP serial", serial(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.aux.SerialNumber"] = "AUX-4714"; },
         "Xmp.aux.SerialNumber", "AUX-4714"},
        {"XMP owner", serial(),
         [](Exiv2::Image& image) { image.xmpData()["Xmp.aux.OwnerName"] = "Joe Owner"; },
         "Xmp.aux.OwnerName", "Joe Owner"},
        {"maker note serial", serial(),
         [](Exiv2::Image& image) {
             // The Make selects the maker-note layout Exiv2 writes the serial under, and the
             // field's key prefix is that maker-note group.
             image.exifData()["Exif.Image.Make"] = "Canon";
             image.exifData()["Exif.Canon.InternalSerialNumber"] = "INT-4716";
         },
         "Exif.Canon.", "INT-4716"},
        // Nothing in it can be read, so nothing is counted, yet it goes.
        {"maker note of no known layout",
         {},
         [](Exiv2::Image& image) {
             // A make with no known layout: the note is stored as raw bytes of undefined type, so
             // no key inside it can be read and the field has no kinds, yet its key and text still
             // let `tells` find it.
             image.exifData()["Exif.Image.Make"] = "Unheard-of";
             const std::string note = "NOTE-SERIAL-4717";
             Exiv2::DataValue value(reinterpret_cast<const Exiv2::byte*>(note.data()),
                                    static_cast<long>(note.size()), Exiv2::invalidByteOrder,
                                    Exiv2::undefined);
             image.exifData().add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &value);
         },
         "Exif.Photo.MakerNote",
         "NOTE-SERIAL-4717"},
        // The library reads none of it either.
        {"extended XMP",
         {},
         [](Exiv2::Image&) {},
         "",
         "48,59.9999N",
         [](const std::string& jpeg) {
             // Added after Exiv2 has written the file, since the library writes no extended XMP;
             // with an empty key, only the text in the header can show the field is there.
             return withExtendedXmp(
                 jpeg,
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/"
                 "1999/02/22-rdf-syntax-ns#\"><rdf:Description xmlns:exif=\"http://ns.adobe."
                 "com/exif/1.0/\" exif:GPSLatitude=\"48,59.9999N\"/></rdf:RDF></x:xmpmeta>");
         }},
    };
    // The 27 fields with a kind, plus the two with none, make the 29 pictures the album tests
    // write.
    return all;
}

// A picture with the facts that stay and one field that goes.
std::string withField(const std::string& jpeg, const Field& field) {
    // The kept facts are written first and the field second, so each picture carries both; `raw`
    // then alters the finished bytes, after the library has written them.
    const std::string written = tagged(keptFacts(jpeg), field.add);
    return field.raw ? field.raw(written) : written;
}

// The header before the start of scan, and the scan on from there.
std::size_t scanStart(const std::string& jpeg) {
    // If nothing was parsed or the last segment is not start of scan (0xDA), the whole file counts
    // as header and `scanData` is empty.
    const fixtures::Layout layout = fixtures::parseLayout(jpeg);
    return layout.segments.empty() || layout.segments.back().marker != 0xDA
               ? jpeg.size()
               : layout.segments.back().offset;
}
// Compared between outputs to show stripping rewrote only the header and left the coded picture
// byte for byte.
std::string scanData(const std::string& jpeg) {
    return jpeg.substr(scanStart(jpeg));
}

struct Metadata {
    // Full Exiv2 keys, e.g. "Exif.GPSInfo.GPSLatitude", which `tells` matches by prefix.
    std::vector<std::string> keys; // EXIF, IPTC and XMP
    std::string icc;
};

// Opens the picture from memory, so nothing touches disk.
Metadata metadataOf(const std::string& jpeg) {
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(jpeg.data()), static_cast<long>(jpeg.size()));
    image->readMetadata();
    Metadata metadata;
    for (const Exiv2::Exifdatum& datum : image->exifData())
        metadata.keys.push_back(datum.key());
    for (const Exiv2::Iptcdatum& datum : image->iptcData())
        metadata.keys.push_back(datum.key());
    for (const Exiv2::Xmpdatum& datum : image->xmpData())
        metadata.keys.push_back(datum.key());
    // `icc` stays empty when there is no profile, which then fails the comparison in `expectKept`.
    if (image->iccProfileDefined())
        metadata.icc.assign(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                            static_cast<std::size_t>(image->iccProfile()->size_));
    return metadata;
}

// A field counts as present when any key starts with its key, or when its text is in the bytes
// before the scan; an empty key or text turns that half of the test off.
bool tells(const std::string& jpeg, const Field& field) {
    const Metadata metadata = metadataOf(jpeg);
    // Search by prefix lets a structure's or maker note's whole group count, e.g. "Exif.GPSInfo."
    // matches every GPS tag.
    const bool keyed = !field.key.empty() && std::any_of(metadata.keys.begin(), metadata.keys.end(),
                                                         [&](const std::string& key) {
                                                             return key.starts_with(field.key);
                                                         });
    return keyed || (!field.text.empty() &&
                     jpeg.substr(0, scanStart(jpeg)).find(field.text) != std::string::npos);
}

// The field is gone, nothing else that tells a place is left, and what must stay stays.
void expectLeftOut(const std::string& jpeg, const Field& field, const std::string& where) {
    // The first check finds the field by its key or its text; the second asks the album's own
    // reader whether any kind of location is left at all.
    EXPECT_FALSE(tells(jpeg, field)) << where;
    EXPECT_FALSE(readPictureMetadata(jpeg).hasLocation()) << where;
}
void expectKept(const std::string& jpeg, const std::string& where) {
    const PictureMetadata facts = readPictureMetadata(jpeg);
    // These must survive: the quarter turn, the hour of the time taken, and the ICC profile
    // compared byte for byte.
    EXPECT_EQ(facts.orientation, 6) << where;
    ASSERT_TRUE(facts.taken) << where;
    EXPECT_EQ(facts.taken->hour, 10) << where;
    EXPECT_EQ(metadataOf(jpeg).icc, iccProfile()) << where;
}

// For each field: it is there and read as its own kind, stripping succeeds, removes it, keeps the
// facts and the title, and leaves the scan unchanged.
TEST(StripLocation, EachFieldIsReadAsItsKindAndLeftOutAlone) {
    const std::string plain = test::gradientJpeg(64, 48);
    for (const Field& field : fields()) {
        const std::string original = withField(plain, field);
        ASSERT_TRUE(tells(original, field)) << field.name;
        EXPECT_TRUE(readPictureMetadata(original).location == field.kinds) << field.name;
        // An empty result would mean the picture could not be stripped; the test needs every field
        // handled.
        const std::optional<std::string> stripped = withoutLocation(original);
        ASSERT_TRUE(stripped) << field.name;
        expectLeftOut(*stripped, field, field.name);
        expectKept(*stripped, field.name);
        const std::vector<std::string> keys = metadataOf(*stripped).keys;
        // The title is not a location, so it must survive stripping though it too is XMP.
        EXPECT_NE(std::find(keys.begin(), keys.end(), "Xmp.dc.title"), keys.end()) << field.name;
        EXPECT_EQ(scanData(*stripped), scanData(original)) << field.name;
    }
}

// Every output of every picture of the plan as the album holds it, while the plan lasts.
struct Output {
    // Points into the plan that `outputsOf` read, so an Output must not outlive it.
    const PlannedOutput* planned;
    std::size_t picture;
    std::string bytes;
};
std::vector<Output> outputsOf(const RunPlan& plan, FileSystem& fileSystem) {
    std::vector<Output> outputs;
    // Pages are skipped, and so are planned outputs not on disk, so outputs of two plans pair up
    // by index only when both runs wrote the same files.
    for (std::size_t p = 0; p < plan.pictures.size(); ++p)
        for (const PlannedOutput& output : plan.pictures[p].outputs)
            if (output.kind != OutputKind::Page && fileSystem.isRegularFile(output.path))
                outputs.push_back({&output, p, fileSystem.readFile(output.path)});
    return outputs;
}

bool carriesMetadata(OutputKind kind) {
    // Thumbnails and pages carry no metadata, so only the other kinds are checked for the kept
    // facts.
    return kind != OutputKind::Page && kind != OutputKind::Thumbnail;
}

// Pictures large enough for display copies and row thumbnails at 2x, one field each.
class FieldAlbum : public ::testing::Test {
protected:
    // `drive` is declared before `fileSystem`, so it already exists when drive C is mapped onto
    // it.
    FieldAlbum() : fileSystem(test::driveCOn(drive)) {}

    // The pictures in C:\<folder>\<n>.jpg, a field each, starting at field `first`, every
    // `step`th.
    ImageList put(const std::string& folder, std::size_t first = 0, std::size_t step = 1) {
        // Each picture is named by its field's index, e.g. "8.jpg", which `fieldOf` reads back.
        ImageList images;
        fs::create_directories(drive / folder);
        // With `first` 1 and `step` 3 the pictures are fields 1, 4, 7 and so on up to 28.
        for (std::size_t f = first; f < fields().size(); f += step) {
            const std::string name = std::to_string(f) + ".jpg";
            test::writeHostFile(drive / (folder + "/" + name), withField(large(), fields()[f]));
            images.push_back({name, true});
        }
        return images;
    }
    static const std::string& large() {
        // Built once and shared by every picture, each of which gets only its own field added.
        static const std::string jpeg = test::gradientJpeg(1200, 800);
        return jpeg;
    }
    // A display size of 300 gives the modern style its display and row copies; `strip` alone tells
    // the stripped album from the plain one.
    static AlbumSettings settingsFor(PageStyle style, const std::string& album, bool strip) {
        AlbumSettings settings;
        settings.sourceFolder = "C:\\Photos";
        settings.albumFolder = album;
        settings.albumTitle = "Photos";
        settings.style = style;
        settings.displaySize = 300;
        settings.stripLocation = strip;
        return settings;
    }
    RunStatistics run(const AlbumSettings& settings, const ImageList& images) {
        RunObserver observer;
        RunOptions options(2);
        // Every run of a test records its outputs in the same `cache` folder, which is what lets a
        // later run reuse them.
        options.recordFolder = cache.path();
        fileSystem.createFolder(settings.albumFolder);
        return runGeneration(settings, images, fileSystem, observer, options);
    }
    // Which field the picture of this file carries.
    static const Field& fieldOf(const std::string& path) {
        // The name is what follows the last backslash, or the whole path if there is none, and the
        // number before the first dot indexes `fields()`, e.g. "...\\12.jpg" gives field 12.
        const std::string name = path.substr(path.rfind('\\') + 1);
        return fields()[std::stoul(name.substr(0, name.find('.')))];
    }

    test::TempDir drive;
    test::TempDir cache;
    FileSystem fileSystem;
};

TEST_F(FieldAlbum, EveryOutputOfBothStylesLeavesEachFieldOutAndKeepsThePicture) {
    const ImageList images = put("Photos");
    // The output kinds each style must write; the test fails if any kind is missing or extra.
    const struct {
        PageStyle style;
        std::set<OutputKind> kinds;
    } styles[] = {
        {PageStyle::Classic, {OutputKind::Copy, OutputKind::Thumbnail}},
        {PageStyle::Modern,
         {OutputKind::Copy, OutputKind::Thumbnail, OutputKind::Display, OutputKind::Display2x,
          OutputKind::Row, OutputKind::Row2x}},
    };
    for (const auto& style : styles) {
        // The stripped and plain albums are written from the same pictures in the same order, so
        // their outputs pair up by index.
        const AlbumSettings stripped = settingsFor(style.style, "C:\\Album", true);
        const AlbumSettings plain = settingsFor(style.style, "C:\\Plain", false);
        run(stripped, images);
        run(plain, images);
        // The runs are planned again only to learn their output paths and kinds; planning writes
        // nothing.
        const RunPlan strippedPlan = planRun(stripped, images);
        const RunPlan plainPlan = planRun(plain, images);
        const std::vector<Output> outputs = outputsOf(strippedPlan, fileSystem);
        const std::vector<Output> unstripped = outputsOf(plainPlan, fileSystem);
        // Equal counts are what let each stripped output be compared with the plain one at the
        // same index.
        ASSERT_EQ(outputs.size(), unstripped.size());
        std::set<OutputKind> seen;
        for (std::size_t i = 0; i < outputs.size(); ++i) {
            const Output& output = outputs[i];
            const OutputKind kind = output.planned->kind;
            seen.insert(kind);
            // The field is found through the source picture, so each output is checked only for
            // the field its own picture carried.
            const Field& field = fieldOf(output.planned->source);
            const std::string where = std::string(field.name) + " in " + output.planned->path;
            expectLeftOut(output.bytes, field, where);
            if (carriesMetadata(kind))
                expectKept(output.bytes, where);
            // Only the metadata was rewritten: the same scan as the run that keeps the place.
            EXPECT_EQ(scanData(output.bytes), scanData(unstripped[i].bytes)) << where;
            // Without stripping the field is there: in the copy, and in the reduced copies, which
            // carry the EXIF segment alone.
            const bool carriesField = kind == OutputKind::Copy ||
                                      (carriesMetadata(kind) && field.key.starts_with("Exif."));
            // Thumbnails carry nothing and pages are never listed, so the only other case is a
            // reduced copy whose field is outside EXIF.
            EXPECT_EQ(tells(unstripped[i].bytes, field), carriesField) << where << " unstripped";
        }
        // Checks the style wrote each of its output kinds, none being skipped.
        EXPECT_EQ(seen, style.kinds);
    }
    // The originals are never changed.
    for (std::size_t f = 0; f < fields().size(); ++f)
        EXPECT_TRUE(tells(test::readHostFile(drive / ("Photos/" + std::to_string(f) + ".jpg")),
                          fields()[f]));
}

// Fields 0, 3, 6 and so on go in the source folder, 1, 4, 7 in Trip and 2, 5, 8 in Day two: 10, 10
// and 9 pictures, every field once.
TEST_F(FieldAlbum, EveryFolderOfATreeLeavesEachFieldOut) {
    // The fields spread over the source folder and two levels below it.
    put("src", 0, 3);
    put("src/Trip", 1, 3);
    put("src/Trip/Day two", 2, 3);
    AlbumSettings settings = settingsFor(PageStyle::Modern, "C:\\album", true);
    settings.sourceFolder = "C:\\src";
    fileSystem.createFolder(settings.albumFolder);
    const PictureTree pictures = PictureTree::scan(
        fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
    const AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
    // One album folder for each source folder holding pictures.
    ASSERT_EQ(tree.folders.size(), 3u);
    RunObserver observer;
    RunOptions options(2);
    options.recordFolder = cache.path();
    // The tree run writes every folder's outputs into the one album and records them in `cache`.
    runTree(tree, fileSystem, observer, options);
    std::size_t checked = 0;
    for (const AlbumTreePlan::Folder& folder : tree.folders) {
        for (const Output& output : outputsOf(folder.plan, fileSystem)) {
            const Field& field = fieldOf(output.planned->source);
            const std::string where = std::string(field.name) + " in " + output.planned->path;
            expectLeftOut(output.bytes, field, where);
            if (carriesMetadata(output.planned->kind))
                expectKept(output.bytes, where);
            // Each picture writes exactly one largest row thumbnail, so counting those counts the
            // pictures checked.
            checked += output.planned->kind == OutputKind::Row2x;
        }
    }
    // All 29 pictures across the three folders, none lost between levels.
    EXPECT_EQ(checked, fields().size()) << "every picture, with its largest row thumbnail";
}

TEST_F(FieldAlbum, WhatAnEarlierRunLeftPlaceNamesInIsNotReused) {
    // With `first` 8 and a step of the whole field count, the loop writes field 8 alone.
    const ImageList images = put("Photos", 8, fields().size()); // the sub-location
    const AlbumSettings settings = settingsFor(PageStyle::Modern, "C:\\Album", true);
    const RunStatistics first = run(settings, images);
    // The second run has the same settings and the same record, so it must reuse every output the
    // first wrote.
    ASSERT_EQ(run(settings, images).reused, first.outputs);
    // As a run that left out GPS data alone recorded its outputs.
    RunRecord record(realHostFiles(), cache.path(), fileSystem.hostPath(settings.albumFolder));
    record.load();
    // Each output is a copy: its shape is changed and written back with `put`.
    for (auto [path, output] : record.earlierOutputs()) {
        // A shape is cut just after " without location", dropping whatever follows, so the outputs
        // look as if they came from a run that stripped less; shapes without the words are written
        // back unchanged.
        const std::size_t without = output.shape.find(" without location");
        if (without != std::string::npos)
            output.shape = output.shape.substr(0, without) + " without location";
        record.put(path, output);
    }
    // The edited record must be saved for the next run to read it; the test needs `save` to return
    // 0.
    ASSERT_EQ(record.save(), 0);
    const RunStatistics again = run(settings, images);
    // Every output that carries metadata must be made again because its recorded shape no longer
    // matches.
    EXPECT_EQ(again.reused, 1) << "only the thumbnail, which carries no metadata";
}

TEST_F(FieldAlbum, TheCheckSaysWhichKindsHowManyPicturesCarry) {
    // The name must match a field exactly; the result is dereferenced without a check.
    const auto fieldNamed = [](std::string_view name) -> const Field& {
        return *std::find_if(fields().begin(), fields().end(),
                             [&](const Field& field) { return field.name == name; });
    };
    // One field of each kind, plus the unreadable maker note, which has none.
    const Field& position = fieldNamed("drone maker's latitude");
    const Field& city = fieldNamed("IPTC City");
    const Field& serialNumber = fieldNamed("maker note serial");
    const Field& unknownNote = fieldNamed("maker note of no known layout");
    const std::string small = test::gradientJpeg(32, 24);
    const struct {
        const char* name;
        // Several fields in one picture are added one after another, each through `tagged`.
        std::vector<std::vector<const Field*>> pictures; // the fields of each picture
        std::string expected;                            // empty: no finding
    } cases[] = {
        {"GPS alone, in the words of before",
         {{&position}, {&position}, {}},
         "2 pictures carry the place they were taken; --strip-location leaves it out of the "
         "album"},
        {"one of each",
         {{&position}, {&city}, {&serialNumber}},
         "1 picture carries a GPS position, 1 carries place names, 1 carries a serial number or "
         "an owner's name; --strip-location leaves them out of the album"},
        {"a picture counts under each kind it carries",
         {{&position, &city}, {&position, &city, &serialNumber}, {&city}},
         "2 pictures carry GPS positions, 3 carry place names, 1 carries a serial number or an "
         "owner's name; --strip-location leaves them out of the album"},
        {"place names alone",
         {{&city}, {&city}},
         "2 pictures carry place names; --strip-location leaves them out of the album"},
        {"serials alone",
         {{&serialNumber}, {&serialNumber}},
         "2 pictures carry serial numbers or owners' names; --strip-location leaves them out of "
         "the album"},
        {"a maker note that cannot be read tells nothing", {{&unknownNote}}, ""},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, "Check 0", "Check 1" and so on, from its index in
        // `cases`.
        const std::string folder = std::string("Check ") + std::to_string(&c - cases);
        fs::create_directories(drive / folder);
        ImageList images;
        for (std::size_t p = 0; p < c.pictures.size(); ++p) {
            std::string picture = small;
            // Only each field's `add` is applied, so none of these pictures gets the extended XMP
            // `raw` alters bytes for.
            for (const Field* field : c.pictures[p])
                picture = tagged(picture, field->add);
            const std::string name = std::to_string(p) + ".jpg";
            test::writeHostFile(drive / (folder + "/" + name), picture);
            images.push_back({name, true});
        }
        // The check reads the pictures where they are: the source is the album folder itself and
        // nothing is generated.
        AlbumSettings settings = settingsFor(PageStyle::Classic, "C:\\" + folder, false);
        settings.sourceFolder = settings.albumFolder;
        std::vector<std::string> texts;
        // Only location findings are kept; whatever else the check reports is not this test's
        // concern.
        for (const Finding& finding : checkRun(settings, images, fileSystem))
            if (finding.kind == FindingKind::CarriesLocation)
                texts.push_back(finding.text());
        EXPECT_EQ(texts, c.expected.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.expected})
            << c.name;
        // With stripping asked for, the check must report no location finding at all, whatever the
        // pictures carry.
        settings.stripLocation = true;
        for (const Finding& finding : checkRun(settings, images, fileSystem))
            EXPECT_NE(finding.kind, FindingKind::CarriesLocation) << c.name;
    }
}

// What an independent reader finds in each picture under `folder`, by path: one
// "[Group] Tag : value" line a tag, unknown and duplicate ones too, and those of embedded
// documents.
std::map<std::string, std::string> exiftoolReads(const std::string& folder) {
    // -G1 puts each tag's group in brackets, -s prints short tag names, -r goes into subfolders
    // and -ext keeps it to JPEG files; stderr is merged so any error shows in the failure message.
    const std::string command = "exiftool -a -u -G1 -s -ee -r -ext jpg '" + folder + "' 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    std::array<char, 4096> buffer{};
    while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        output.append(buffer.data(), n);
    EXPECT_EQ(::pclose(pipe), 0) << command << "\n" << output;
    std::map<std::string, std::string> files;
    const std::string header = "======== ";
    // The output gives each file as "======== path" followed by its tag lines; each section runs
    // from the end of that line to the next header, or to the end when `next` is npos.
    for (std::size_t at = output.find(header); at != std::string::npos;) {
        const std::size_t pathEnd = output.find('\n', at);
        const std::size_t next = output.find(header, pathEnd);
        files[output.substr(at + header.size(), pathEnd - at - header.size())] =
            output.substr(pathEnd, next == std::string::npos ? next : next - pathEnd);
        at = next;
    }
    return files;
}

// The names of tags that tell a place or a camera's owner, in any group.
const std::regex& placeOrSerialTag() {
    // Matches at the start of any line ("^" with multiline) a bracketed group, then a tag name
    // containing one of the words, then the colon, e.g. "[GPS]   GPSLatitude   :".
    static const std::regex tag(
        R"(^\[[^\]]*\]\s+\S*(GPS|Gps|Latitude|Longitude|Altitude|City|Country|Province|State|)"
        R"(Location|Serial|Owner)\S*\s+:)",
        std::regex::multiline);
    return tag;
}

TEST_F(FieldAlbum, TheCommandLeavesOutWhatAnIndependentReaderWouldFindInAnyOutput) {
    // All 29 fields, one picture each, in a single folder.
    put("Photos");
    const test::TempDir config;
    const std::string source = drive / "Photos";
    const std::string album = drive / "Album";
    const std::string plain = drive / "Plain";
    // The album path is added after `--album` by each call, quoted like the source.
    const std::string common =
        "--quiet --style modern --display-size 300 --title Photos '" + source + "' --album ";

    // The check counts each picture once for each kind it carries: 7 with GPS, 13 with place names
    // and 7 with serials, from the kinds in `fields()`; the two fields of no kind are not counted.
    const test::Result check = test::runAlbum(config, common + "'" + album + "' --check");
    EXPECT_NE(check.output.find("7 pictures carry GPS positions, 13 carry place names, 7 carry "
                                "serial numbers or owners' names"),
              std::string::npos)
        << check.output;

    // The same pictures once stripped and once plain, through the real command line.
    ASSERT_EQ(test::runAlbum(config, common + "'" + album + "' --strip-location").status, 0);
    ASSERT_EQ(test::runAlbum(config, common + "'" + plain + "'").status, 0);

    std::map<std::string, std::size_t> outputs; // by folder
    for (const auto& [path, read] : exiftoolReads(album)) {
        const std::string where = fs::relative(path, album).string();
        std::smatch tag;
        // Any line naming a place, a position, a serial or an owner fails, whatever its group,
        // including tags the album's own reader does not know.
        EXPECT_FALSE(std::regex_search(read, tag, placeOrSerialTag())) << where << ": " << tag[0];
        const std::string bytes = test::readHostFile(path);
        // Each field's text must be in neither what the reader shows nor the file's raw bytes,
        // which covers metadata the reader skips.
        for (const Field& field : fields()) {
            if (!field.text.empty()) {
                EXPECT_EQ(read.find(field.text), std::string::npos) << where << ": " << field.name;
                EXPECT_EQ(bytes.find(field.text), std::string::npos) << where << ": " << field.name;
            }
        }
        // Thumbnails carry no metadata at all; every other output keeps the orientation.
        const bool thumbnail = path.ends_with("-small.jpg");
        // The reader's aligned layout puts the colon at a fixed column, so the line is matched as
        // printed.
        EXPECT_EQ(read.find("Orientation                     : Rotate 90 CW") != std::string::npos,
                  !thumbnail)
            << where << "\n"
            << read;
        // Outputs are counted by the folder they sit in, except thumbnails, which are counted
        // apart by their file name.
        ++outputs[thumbnail ? "thumbnails" : fs::path(path).parent_path().filename().string()];
    }
    const std::size_t n = fields().size();
    // Each of the six output kinds must hold exactly one file for each of the 29 pictures.
    EXPECT_EQ(outputs, (std::map<std::string, std::size_t>{{"images", n},
                                                           {"thumbnails", n},
                                                           {"display", n},
                                                           {"display2x", n},
                                                           {"rows", n},
                                                           {"rows2x", n}}));

    // The same reader finds each field in the copies of the album that keeps them, but for
    // extended XMP of a made-up digest, which it ignores; its text is in the bytes.
    const std::map<std::string, std::string> kept = exiftoolReads(plain + "/images");
    for (std::size_t f = 0; f < n; ++f) {
        const Field& field = fields()[f];
        const std::string path = plain + "/images/" + std::to_string(f) + ".jpg";
        // `at` fails the test with an exception if the reader listed no such file.
        const std::string read = kept.at(path);
        std::smatch tag;
        // Found either as a tag the pattern matches or as the field's own text in what the reader
        // shows.
        const bool found = std::regex_search(read, tag, placeOrSerialTag()) ||
                           (!field.text.empty() && read.find(field.text) != std::string::npos);
        const bool inBytes = test::readHostFile(path).find(field.text) != std::string::npos;
        // Only a field with no key, the extended XMP, may escape the reader, and then only if its
        // text is in the raw bytes.
        EXPECT_TRUE(found || (field.key.empty() && inBytes)) << field.name << "\n" << read;
    }
}

} // namespace
} // namespace ombrel

#pragma GCC diagnostic pop
