/*
 * Turns the page's controls into album settings and a run plan, shows the user what the check
 * found, then writes the album on a worker thread while the window keeps painting. plannedRun
 * builds either a one-folder plan or a folder tree whose inclusion flags come from the check list
 * and from excludedByFolder_. runCheckPassed decides whether the run may start. writeAlbum runs
 * the engine while WindowRunObserver posts progress to the window and InputDropper swallows input,
 * until the worker quits a local event loop. A failure thrown on the worker is rethrown on the
 * window's thread once the controls are restored.
 */
#include "wizard/main_window.h"

#include "album/generation_run.h"
#include "album/run_check.h"
#include "platform/paths.h"
#include "selection/folder_tree.h"
#include "selection/settings_table.h"
#include "wizard/message_boxes.h"

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace ombrel {

namespace {

// Passes what the run reports to the window's thread. The Next button's caption and enabled
// state wait until they are shown, so "Working..." is up before any file is touched; a run that
// stops on an error leaves it so.
class WindowRunObserver : public RunObserver {
public:
    explicit WindowRunObserver(TForm1* form) : form_(form) {}

    void runStarted(int) override { showNextButton(false, kCaptionWorking); }
    void pictureStarted(int done, int total, const PlannedPicture& picture) override {
        // The picture's name is copied into the lambda, not the reference, since the queued call
        // runs later on the window's thread.
        QMetaObject::invokeMethod(
            form_,
            [form = form_, done, total, name = QString::fromStdString(picture.names.listedName)] {
                form->runProgress->setRange(0, total);
                // The bar counts the picture being worked on: for done 0 of total 5 it shows 1 of
                // 5.
                form->runProgress->setValue(done + 1);
                form->runProgress->show();
                form->runPicture->setText(name);
                form->runPicture->show();
            },
            Qt::QueuedConnection);
    }
    void canvasHeld(const RgbImage& canvas) override {
        // The QImage only wraps the canvas buffer with rows of width * 3 bytes, so 100 pixels wide
        // means 300 bytes a row; copy() gives the queued lambda pixels of its own that outlive
        // this call.
        QImage image = QImage(canvas.pixels.data(), canvas.width, canvas.height, canvas.width * 3,
                              QImage::Format_RGB888)
                           .copy();
        QMetaObject::invokeMethod(
            form_, [form = form_, image] { form->Image2->setPixmap(QPixmap::fromImage(image)); },
            Qt::QueuedConnection);
    }
    void runFinished() override { showNextButton(true, kCaptionExit); }

private:
    void showNextButton(bool enabled, const char* caption) {
        // A blocking queued call waits for the window's thread, so it must come from the worker;
        // made on the window's own thread it would wait on itself.
        QMetaObject::invokeMethod(
            form_,
            [form = form_, enabled, caption] {
                form->Button2->setEnabled(enabled);
                form->Button2->setText(caption);
            },
            Qt::BlockingQueuedConnection);
    }

    TForm1* form_;
};

// Swallows what the user types or clicks while a run works. Held back and replayed after the
// run instead, a Back or a close click made while waiting would hide the finished page at once;
// the window shows the run's progress, and a busy cursor tells that input is not taken.
class InputDropper : public QObject {
public:
    InputDropper() {
        // A filter on the application sees events for every object before they are delivered. The
        // busy cursor stacks on any earlier override and is taken off in the destructor.
        QCoreApplication::instance()->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    ~InputDropper() override { QApplication::restoreOverrideCursor(); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        // Paint, timer and queued-call events fall through, so progress keeps showing while input
        // is dropped.
        default:
            return false;
        }
    }
};

// Enough lines to read at a glance; the rest are counted.
constexpr std::size_t kFindingsShown = 12;

// Shows at most kFindingsShown lines: 15 findings give 12 lines, then "and 3 more". The note on
// turned pictures is checked over all findings, shown or not.
std::string findingsText(const std::vector<Finding>& findings) {
    std::string text = "Before the album is written, note:\n";
    for (std::size_t i = 0; i < findings.size() && i < kFindingsShown; ++i) {
        std::string line = findings[i].text();
        if (findings[i].kind == FindingKind::CarriesLocation) {
            // Swaps the command-line option named in the finding's text for the label of this
            // page's checkbox.
            const std::string option = "--strip-location";
            line.replace(line.find(option), option.size(),
                         "\"Leave out where pictures were taken\" on this page");
        }
        if (!findings[i].leaveOut.empty())
            line += "; uncheck it in the list of pictures to leave it out";
        text += "\n- " + line + ".";
    }
    if (findings.size() > kFindingsShown)
        text += "\n- and " + std::to_string(findings.size() - kFindingsShown) + " more.";
    if (std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
            return finding.kind == FindingKind::TurnedPicture;
        }))
        text += "\n\n\"Turn phone photos upright\" on this page turns their thumbnails upright.";
    return text + "\n\nWrite the album all the same?";
}

} // namespace

AlbumTreePlan TForm1::plannedRun() const {
    const AlbumSettings settings = albumSettings();
    if (!subfoldersBox->isChecked()) {
        RunPlan plan = planRun(settings, imageList());
        readFacts(plan, services_.fileSystem);
        return singleFolderTree(std::move(plan));
    }
    PictureTree pictures = PictureTree::scan(services_.fileSystem, settings.sourceFolder,
                                             pictureOrder(), folderTreeOptionsFor(settings));
    // The check list's flags for the source folder, and those kept for each folder below it.
    for (PictureTree::Folder& folder : pictures.folders()) {
        // Folders are keyed by full path, the same way excludedByFolder_ stores them; the source
        // folder uses its own path.
        const std::string path = folder.relativePath.empty()
                                     ? settings.sourceFolder
                                     : joinPath(settings.sourceFolder, folder.relativePath);
        // The source folder takes its flags from the live check list, matched by name. Deeper
        // folders only get the exclusions kept for their path. Names not found in the scan are
        // ignored.
        if (folder.relativePath.empty()) {
            for (std::size_t k = 0; k < pictures_.size(); ++k)
                if (const auto at = folder.pictures.find(pictures_.name(k)))
                    folder.pictures.setIncluded(*at, pictures_.included(k));
        } else if (const auto kept = excludedByFolder_.find(path);
                   kept != excludedByFolder_.end()) {
            for (const std::string& name : kept->second)
                if (const auto at = folder.pictures.find(name))
                    folder.pictures.setIncluded(*at, false);
        }
    }
    AlbumTreePlan tree = planTree(settings, pictures.albumFolders());
    // Folders the scan skipped are listed ahead of those the tree plan left out.
    tree.leftOut.insert(tree.leftOut.begin(), pictures.skipped().begin(), pictures.skipped().end());
    readFacts(tree, services_.fileSystem);
    return tree;
}

// Returns true without a box when nothing was found and no folder was skipped; otherwise returns
// the user's choice in a Go on / Go back box.
bool TForm1::runCheckPassed(const AlbumTreePlan& tree) {
    RunCheckOptions checkOptions;
    checkOptions.recordFolder = cacheFolder();
    const std::vector<Finding> findings = checkTree(tree, services_.fileSystem, checkOptions);
    std::string skipped;
    for (const LeftOutFolder& folder : tree.leftOut)
        skipped += "\n- " + folder.path + " " + folder.reasonText() + ".";
    if (findings.empty() && skipped.empty())
        return true;
    std::string text = findingsText(findings);
    // The skipped folders lead. If there are findings too, their text follows with its own closing
    // question; otherwise a bare question ends the text.
    if (!skipped.empty())
        text = "These folders are skipped:" + skipped + "\n\n" +
               (findings.empty() ? std::string("Write the album all the same?") : text);
    return services_.boxes.goOn(text);
}

namespace {

// Picks the setter by the control's type; a control of any other type leaves the setting
// unchanged.
void takeSetting(const SettingRow& row, const QWidget* control, AlbumSettings& settings) {
    if (const auto* box = qobject_cast<const QCheckBox*>(control))
        setSwitch(row, settings, box->isChecked());
    else if (const auto* line = qobject_cast<const QLineEdit*>(control))
        setText(row, settings, line->text().toStdString());
    else if (const auto* list = qobject_cast<const QComboBox*>(control))
        // The entry selected in the list, not what was typed into the box.
        setEntry(row, settings, list->currentIndex());
}

} // namespace

void TForm1::showSetting(const SettingRow& row, QWidget* control, const AlbumSettings& settings) {
    if (auto* box = qobject_cast<QCheckBox*>(control))
        box->setChecked(switchOf(row, settings));
    else if (auto* line = qobject_cast<QLineEdit*>(control))
        line->setText(QString::fromStdString(settingText(row, settings)));
    else if (auto* list = qobject_cast<QComboBox*>(control))
        // No entry at all (a size of none) is no entry selected.
        list->setCurrentIndex(entryIndex(row, settings));
}

// Pairs each settings member with its row and control; albumSettings reads the page through this
// list, so a member missing here keeps its default.
std::vector<TForm1::SettingControl> TForm1::settingControls() const {
    const auto bound = [](SettingMember member, QWidget* control) {
        return SettingControl{&settingRow(member), control};
    };
    return {
        bound(&AlbumSettings::showTitle, CheckBox1),
        bound(&AlbumSettings::copyPictures, CheckBox2),
        bound(&AlbumSettings::imageSubfolder, subFolder),
        bound(&AlbumSettings::redirectPage, CheckBox4),
        bound(&AlbumSettings::picturesPerRow, Combo1),
        bound(&AlbumSettings::backgroundColor, backColor),
        bound(&AlbumSettings::fontFace, Combo2),
        bound(&AlbumSettings::fontSize, Combo3),
        bound(&AlbumSettings::textColor, textColor),
        bound(&AlbumSettings::convertSpaces, CheckBox3),
        bound(&AlbumSettings::autoOrient, autoOrientBox),
        bound(&AlbumSettings::showCaptions, captionsBox),
        bound(&AlbumSettings::stripLocation, stripLocationBox),
        bound(&AlbumSettings::zip, zipBox),
        bound(&AlbumSettings::showDetails, detailsBox),
        bound(&AlbumSettings::allMedia, allMediaBox),
        bound(&AlbumSettings::avif, avifBox),
        bound(&AlbumSettings::style, pageStyle),
    };
}

AlbumSettings TForm1::albumSettings() const {
    AlbumSettings settings;
    settings.sourceFolder = DirectoryListBox1->directory();
    settings.albumFolder = DirectoryListBox2->directory();
    settings.albumTitle = titleOfAlbum->text().toStdString();
    for (const SettingControl& bound : settingControls())
        takeSetting(*bound.row, bound.control, settings);
    // The display size counts only for the Modern style and only at kMinDisplaySize or above; any
    // other case stores 0.
    settings.displaySize =
        settings.style == PageStyle::Modern && displaySize->value() >= kMinDisplaySize
            ? displaySize->value()
            : 0;
    return settings;
}

ImageList TForm1::imageList() const {
    return pictures_.images();
}

void TForm1::Button6Click() {
    writeAlbum(plannedRun());
}

void TForm1::writeAlbum(const AlbumTreePlan& tree) {
    RunOptions options;
    options.jobs = defaultJobCount();
    options.recordFolder = cacheFolder();
    // The window's own focus child: just after a box, the window is not active yet.
    const bool nextHadFocus = focusWidget() == Button2;

    // The engine works on its own thread while this one keeps painting; user input is
    // dropped until the run is over (the close box is refused in closeEvent).
    WindowRunObserver observer(this);
    // Captured by reference by the worker and read only after join.
    std::exception_ptr failure;
    QEventLoop loop;
    running_ = true;
    // Kept in an optional so it can be dropped before focus is restored and before any failure is
    // rethrown, which gives input and the normal cursor back first.
    std::optional<InputDropper> dropper(std::in_place);
    // The lambda captures tree, observer, loop and failure by reference; the join below keeps them
    // all alive until the worker ends.
    std::thread worker([&] {
        try {
            if (services_.runGate)
                services_.runGate();
            // A tree with one folder is run as a plain plan.
            if (tree.folders.size() == 1)
                runPlan(tree.folders.front().plan, services_.fileSystem, observer, options);
            else
                runTree(tree, services_.fileSystem, observer, options);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued behind the progress calls the worker posted earlier, so those are shown before
        // the loop stops.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Serves the observer's queued and blocking calls and painting until the worker posts quit.
    loop.exec();
    worker.join();
    dropper.reset();
    running_ = false;
    runProgress->hide();
    runPicture->hide();
    // Focus goes back to Next only if it had it before and the run left it enabled.
    if (nextHadFocus && Button2->isEnabled())
        Button2->setFocus();
    // Rethrown after cleanup, so a failed run skips keepOrForgetChoices.
    if (failure)
        std::rethrow_exception(failure);
    keepOrForgetChoices();
}

} // namespace ombrel
