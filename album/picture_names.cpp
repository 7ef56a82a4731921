/*
 * Derives every name, path and page reference a run uses for one listed picture from the album
 * settings, and the stem rules that keep pictures of other kinds from sharing a stem. stemRulesOf
 * works over the whole list, and the rule it gives each picture is passed to formPictureNames.
 * placeBesideThumbnails and renamesInPlace then read the PictureNames that formPictureNames
 * returns. Paths are joined with backslashes, and a working name is the listed name with its
 * spaces turned into underscores.
 */
#include "album/picture_names.h"

#include "album/media_kinds.h"
#include "platform/paths.h"
#include "platform/text.h"

#include <set>

namespace ombrel {

namespace {

// The last four characters are taken as ".jpg". A name under four characters gives an empty
// result; without the check, the unsigned subtraction would wrap and substr would return the whole
// name.
std::string withoutLastFour(const std::string& name) {
    return name.size() >= 4 ? name.substr(0, name.size() - 4) : std::string();
}

// Up to and including the last backslash; empty without one.
std::string folderPartOf(const std::string& path) {
    // For example, "C:\Album\a.jpg" gives "C:\Album\", and a bare "a.jpg" gives "".
    const std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

// An empty subfolder name means the album folder itself, without the lone backslash that would
// turn every reference into an address at the server's root.
bool usesImageSubfolder(const AlbumSettings& settings) {
    return settings.copyPictures && !settings.imageSubfolder.empty();
}

std::string workingNameOf(const std::string& listedName) {
    std::string working = listedName;
    // The loop stops one short of the end, so a space in last place stays: "my pic.jpg" becomes
    // "my_pic.jpg", and "a " stays "a ".
    for (std::size_t i = 0; i + 1 < working.size(); ++i)
        if (working[i] == ' ')
            working[i] = '_';
    return working;
}

std::string workingStemOf(const std::string& listedName) {
    return withoutLastFour(workingNameOf(listedName));
}

std::string referencePrefix(const AlbumSettings& settings) {
    // With copying on and subfolder "img", the prefix is "img\", which pages put in front of
    // picture and thumbnail names; otherwise they name files beside themselves.
    return usesImageSubfolder(settings) ? settings.imageSubfolder + "\\" : std::string();
}

std::string imageSubfolderPath(const AlbumSettings& settings) {
    return usesImageSubfolder(settings) ? joinPath(settings.albumFolder, settings.imageSubfolder)
                                        : settings.albumFolder;
}

namespace {

std::string stemBy(const std::string& name, const StemRule& rule) {
    // The default rule gives the same stem as the general branch would, through withoutLastFour; a
    // rule of drop 5 turns "IMG_1.heic" into "IMG_1".
    if (rule == StemRule{})
        return withoutLastFour(name);
    return (name.size() >= rule.drop ? name.substr(0, name.size() - rule.drop) : std::string()) +
           rule.append;
}

} // namespace

// Two passes. The first lets .jpg pictures and names of no media kind claim their stems under the
// default rule; the second gives the other pictures their rules in list order. Stems are compared
// upper-cased, so letter case never separates them.
std::vector<StemRule> stemRulesOf(const ImageList& images) {
    std::vector<StemRule> rules(images.size());
    std::set<std::string> taken;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string& name = images[i].listedName;
        if (mediaExtensionOf(name) == "jpg" || mediaKindOfName(name) == MediaKind::None)
            taken.insert(upperAscii(stemBy(workingNameOf(name), rules[i])));
        else
            others.push_back(i);
    }
    for (const std::size_t i : others) {
        const std::string working = workingNameOf(images[i].listedName);
        const std::string extension = mediaExtensionOf(working);
        // The extra one drops the dot: "IMG_1.heic" drops 5 and gives "IMG_1".
        const std::size_t drop = extension.size() + 1;
        StemRule rule{drop, ""};
        // The stem without an append is tried first. If "IMG_1" is taken, n=1 appends "_heic",
        // then n=2 appends "_heic_2", and so on. The extension is cut from the working name, so it
        // keeps the name's own letter case.
        for (int n = 1; taken.count(upperAscii(stemBy(working, rule))); ++n)
            rule.append = "_" + working.substr(working.size() - extension.size()) +
                          (n > 1 ? "_" + std::to_string(n) : "");
        // The chosen stem is claimed at once, so a later picture in the list cannot take it.
        taken.insert(upperAscii(stemBy(working, rule)));
        rules[i] = rule;
    }
    return rules;
}

PictureNames formPictureNames(const AlbumSettings& settings, const std::string& listedName,
                              const StemRule& stem) {
    // Every stem below goes through the picture's rule, so the page, the thumbnail and the copy's
    // thumbnail all agree.
    const auto stemOf = [&stem](const std::string& name) { return stemBy(name, stem); };
    PictureNames n;
    n.listedName = listedName;
    n.workingName = workingNameOf(listedName);
    n.workingStem = stemOf(n.workingName);
    n.sourcePath = joinPath(settings.sourceFolder, listedName);
    n.convertedPath = joinPath(settings.sourceFolder, n.workingName);
    const std::string prefix = referencePrefix(settings);
    if (settings.copyPictures) {
        // A copy keeps the listed name, spaces and all, unless spaces are converted.
        const std::string& copyName = settings.convertSpaces ? n.workingName : listedName;
        n.copyTarget = joinPath(imageSubfolderPath(settings), copyName);
        // The stem is cut from the full copy path, which works because a rule only removes
        // characters from the end.
        n.thumbnailPath = stemOf(n.copyTarget) + "-small.jpg";
        n.thumbnailReference = prefix + stemOf(copyName) + "-small.jpg";
    } else {
        // Without copying, the thumbnail lies in the source folder under the working stem.
        n.thumbnailPath = joinPath(settings.sourceFolder, n.workingStem + "-small.jpg");
        n.thumbnailReference = n.workingStem + "-small.jpg";
    }
    n.picturePagePath = joinPath(settings.albumFolder, n.workingStem + ".html");
    n.pageLink = n.workingStem + ".html";
    n.imageReference = prefix + n.workingName;
    n.thumbnailInput = n.convertedPath;

    // A name with a space that is not renamed in place: the picture and its page must name the
    // file that really holds it, the copy when copying, else the listed name.
    const bool renamedInPlace = !settings.copyPictures && settings.convertSpaces;
    // Changes the defaults above only when the listed name has a space and nothing renames the
    // source file to its working name.
    if (n.listedName != n.workingName && !renamedInPlace) {
        if (settings.copyPictures) {
            n.imageReference = prefix + (settings.convertSpaces ? n.workingName : listedName);
            n.thumbnailInput = n.copyTarget;
        } else {
            n.imageReference = listedName;
            n.thumbnailInput = n.sourcePath;
        }
    }
    return n;
}

PlaceBesideThumbnails placeBesideThumbnails(const PictureNames& names,
                                            const std::string& folderName) {
    // The file part is the thumbnail name, which formPictureNames always ends with "-small.jpg".
    const std::string thumbnailFolder = folderPartOf(names.thumbnailPath);
    const std::string thumbnailFile = names.thumbnailPath.substr(thumbnailFolder.size());
    const std::string suffix = "-small.jpg";
    // For thumbnail "A\img\IMG_1-small.jpg" and folder "big": folder "A\img\big", path
    // "A\img\big\IMG_1.jpg". A thumbnailReference of "img\IMG_1-small.jpg" gives the reference
    // "img\big\IMG_1.jpg".
    const std::string name = thumbnailFile.substr(0, thumbnailFile.size() - suffix.size()) + ".jpg";
    PlaceBesideThumbnails place;
    place.folder = thumbnailFolder + folderName;
    place.path = place.folder + "\\" + name;
    place.reference = folderPartOf(names.thumbnailReference) + folderName + "\\" + name;
    return place;
}

// Only a name with a space differs from its working name, and then not just in letter case.
bool renamesInPlace(const AlbumSettings& settings, const PictureNames& names) {
    return !settings.copyPictures && settings.convertSpaces &&
           names.convertedPath != names.sourcePath;
}

} // namespace ombrel
