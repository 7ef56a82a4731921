// A run stopped part way (a full disk, Ctrl-C) over an album that is already published: what a
// reader can reach from its index must still lead somewhere.
#include "album/album_tree.h"
#include "album/generation_run.h"
#include "selection/folder_tree.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// Fails the Nth write or copy call of the run (counted from 1), and every one after it, as a
// disk that fills up does.
class FailingWrite : public FileSystem {
public:
    FailingWrite(DriveMap drives, int failAt) : FileSystem(std::move(drives)), failAt_(failAt) {}
    int calls = 0;

protected:
    long writeSome(int fd, const char* data, std::size_t size) override {
        if (++calls >= failAt_ && failAt_ > 0) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystem::writeSome(fd, data, size);
    }
    long copySome(int from, int to, std::size_t size) override {
        if (++calls >= failAt_ && failAt_ > 0) {
            errno = ENOSPC;
            return -1;
        }
        return FileSystem::copySome(from, to, size);
    }

private:
    int failAt_;
};

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '\\' ? '/' : text[i];
        }
    }
    return out;
}

// Every address a page names in href, src and srcset, as host paths beside the page.
std::vector<std::string> addressesIn(const std::string& pagePath) {
    static const std::regex attribute(R"re((href|src|srcset)="([^"]*)")re", std::regex::icase);
    const std::string page = test::readHostFile(pagePath);
    const fs::path folder = fs::path(pagePath).parent_path();
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), attribute);
         it != std::sregex_iterator(); ++it) {
        std::vector<std::string> values;
        if ((*it)[1] == "srcset") {
            // "a.jpg 1x, b.jpg 2x"
            static const std::regex candidate(R"re(([^\s,]+)\s+\d+x)re");
            const std::string set = (*it)[2];
            for (auto c = std::sregex_iterator(set.begin(), set.end(), candidate);
                 c != std::sregex_iterator(); ++c)
                values.push_back((*c)[1]);
        } else {
            values.push_back((*it)[2]);
        }
        for (std::string value : values) {
            value = value.substr(0, value.find('#'));
            if (value.empty() || value.find(':') != std::string::npos)
                continue;
            found.push_back((folder / percentDecoded(value)).lexically_normal().string());
        }
    }
    return found;
}

// The pages a reader reaches from the index by following links, and each one's addresses that
// lead nowhere: "page -> address".
struct Walk {
    std::set<std::string> pages;
    std::vector<std::string> deadLinks;
};

Walk walkFrom(const std::string& index) {
    Walk walk;
    if (!fs::exists(index))
        return walk;
    std::deque<std::string> queue{index};
    walk.pages.insert(index);
    while (!queue.empty()) {
        const std::string page = queue.front();
        queue.pop_front();
        for (const std::string& address : addressesIn(page)) {
            if (!fs::is_regular_file(address)) {
                walk.deadLinks.push_back(page + " -> " + address);
                continue;
            }
            if (address.size() > 5 && address.substr(address.size() - 5) == ".html" &&
                walk.pages.insert(address).second)
                queue.push_back(address);
        }
    }
    return walk;
}

// Sets the stop flag once `after` pictures are finished, as a signal handler does.
class StopAfter : public RunObserver {
public:
    StopAfter(std::atomic<bool>& stop, int after) : stop_(stop), after_(after) {}
    void pictureFinished(int done, int) override {
        if (done + 1 >= after_)
            stop_ = true;
    }
    void pagesLinkAhead(const std::vector<std::string>& pages) override { ahead = pages; }
    std::vector<std::string> ahead;

private:
    std::atomic<bool>& stop_;
    int after_;
};

// A tree of pictures published by a first run, then grown: pictures between the old ones, one
// at the end, and a new sub-album. The second run is the one that is stopped.
class StoppedRun : public ::testing::Test {
protected:
    void picture(const std::string& name, int width = 160, int height = 120) {
        fs::create_directories(fs::path(dir / ("src/" + name)).parent_path());
        test::writeHostFile(dir / ("src/" + name), test::gradientJpeg(width, height));
    }

    void publish(PageStyle style) {
        settings.style = style;
        settings.displaySize = style == PageStyle::Modern ? 240 : 0;
        settings.sourceFolder = "C:\\src";
        settings.albumFolder = "C:\\album";
        settings.albumTitle = "Top";
        for (const char* name : {"a.jpg", "c.jpg", "e.jpg", "Day/x.jpg", "Day/z.jpg"})
            picture(name, 400, 300);
        FileSystem fileSystem(test::driveCOn(dir));
        RunObserver quiet;
        run(fileSystem, quiet, nullptr);
        ASSERT_TRUE(walkFrom(index()).deadLinks.empty());
        for (const char* name : {"b.jpg", "d.jpg", "f.jpg", "Day/y.jpg", "New/n.jpg"})
            picture(name, 300, 400);
    }

    // Runs the tree as the CLI does; throws where the run stops.
    void run(FileSystem& fileSystem, RunObserver& observer, const std::atomic<bool>* stop) {
        fileSystem.createFolder(settings.albumFolder);
        const PictureTree pictures = PictureTree::scan(
            fileSystem, settings.sourceFolder, PictureOrder::Name, folderTreeOptionsFor(settings));
        const AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
        RunOptions options(2);
        options.recordFolder = dir / "record";
        options.stopRequested = stop;
        runTree(tree, fileSystem, observer, options);
    }

    std::string index() const { return dir / "album/index.html"; }

    // The published album and its record as the first run left them, kept aside and put back
    // before each stopped run.
    void keep() {
        for (const char* folder : {"album", "record"})
            fs::copy(dir / folder, dir / (std::string("kept-") + folder),
                     fs::copy_options::recursive);
    }
    void putBack() {
        for (const char* folder : {"album", "record"}) {
            fs::remove_all(dir / folder);
            fs::copy(dir / (std::string("kept-") + folder), dir / folder,
                     fs::copy_options::recursive);
        }
    }

    test::TempDir dir;
    AlbumSettings settings;
};

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Each write of the grown run fails in turn, then each picture is the last before Ctrl-C: the
// published album never leads to a page or file that is not there.
TEST_F(StoppedRun, ModernReRunLeavesNoDeadLinkWhereverItStops) {
    publish(PageStyle::Modern);
    keep();
    bool completed = false;
    for (int failAt = 1; !completed; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt) + " fails");
        putBack();
        FailingWrite fileSystem(test::driveCOn(dir), failAt);
        RunObserver quiet;
        try {
            run(fileSystem, quiet, nullptr);
            completed = true;
        } catch (const std::exception&) {
        }
        const Walk walk = walkFrom(index());
        EXPECT_TRUE(walk.deadLinks.empty()) << joined(walk.deadLinks);
        ASSERT_LT(failAt, 500) << "the run never completes";
    }
    // The complete run reaches every picture, the new sub-album's included.
    EXPECT_TRUE(walkFrom(index()).pages.count(dir / "album/New/n.html"));

    for (int after = 1; after <= 10; ++after) {
        SCOPED_TRACE("stopped after picture " + std::to_string(after));
        putBack();
        FileSystem fileSystem(test::driveCOn(dir));
        std::atomic<bool> stop{false};
        StopAfter observer(stop, after);
        try {
            run(fileSystem, observer, &stop);
        } catch (const RunStopped&) {
        }
        const Walk walk = walkFrom(index());
        EXPECT_TRUE(walk.deadLinks.empty()) << joined(walk.deadLinks);
    }
}

// The classic style keeps its order, page by page; a stop there names the published pages that
// now lead ahead, and only those.
TEST_F(StoppedRun, ClassicReRunNamesThePagesThatLinkAhead) {
    publish(PageStyle::Classic);
    keep();
    bool sawAhead = false;
    for (int after = 1; after <= 10; ++after) {
        SCOPED_TRACE("stopped after picture " + std::to_string(after));
        putBack();
        FileSystem fileSystem(test::driveCOn(dir));
        std::atomic<bool> stop{false};
        StopAfter observer(stop, after);
        try {
            run(fileSystem, observer, &stop);
        } catch (const RunStopped&) {
        }
        std::set<std::string> named;
        for (const std::string& page : observer.ahead)
            named.insert(fileSystem.hostPath(page));
        std::set<std::string> dead;
        for (const std::string& link : walkFrom(index()).deadLinks)
            dead.insert(link.substr(0, link.find(" -> ")));
        EXPECT_EQ(named, dead);
        sawAhead = sawAhead || !dead.empty();
    }
    EXPECT_TRUE(sawAhead) << "no stop left a page leading ahead: the table shows nothing";
}

} // namespace
} // namespace ombrel
