// Walking the pages, the run from the wizard, the destination options, the new-folder dialog
// and the links.
#include "wizard_fixture.h"

#include "small_disk.h"
#include "stand_in_disk.h"

#include "album/generation_run.h"
#include "wizard/maker_info.h"
#include "wizard/page_trace.h"

#include <QApplication>
#include <QDirIterator>
#include <QMessageBox>
#include <QTimer>

#include <map>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ombrel;
using namespace ombrel::testing;

// A Qt Test class in which each private slot runs as its own test case, and each slot ending in
// _data supplies the rows that the slot of the same name reads with QFETCH.
class WizardNavigationTest : public QObject {
    Q_OBJECT
private slots:
    void nextWalksToTheRunAndExit();
    void backWalksToTheFirstPage();
    void pageChangesAreTracedThroughTheFileSystem();
    void failedRunLeavesNextHalted();
    void albumWrittenByAnotherRunIsRefused();
    void fullDiskStopsTheRun();
    void runCheckAsksBeforeTheRun();
    void goOnBoxAnswersBothWays();
    void directPageRequestsAreRefused();
    void keys_data();
    void keys();
    void closeBoxActsAsEnd();
    void runReadsTheSettingsFromTheControls();
    void pageStyleChoice();
    void copyOptionTogglesItsDependants();
    void redirectOptionLabel();
    void newFolderDialogDesign();
    void newFolderOkay_data();
    void newFolderOkay();
    void newFolderCancelKeepsTheTypedName();
    void linksAndCredits();
};

namespace {

// The navigation state a check expects: the active page index, the caption of Button2, whether
// Button2 is enabled, and whether Button3 is enabled.
struct NavState {
    int page;
    QString caption;
    bool nextEnabled;
    bool backEnabled;
};

// A macro rather than a function, so a failing QCOMPARE returns from the calling test itself.
// Callers wrap the NavState{...} argument in parentheses because the commas inside the braces
// would otherwise split the macro arguments. Every state check also requires form.Tag to stay 0.
#define QCOMPARE_STATE(form, expected)                                                             \
    do {                                                                                           \
        QCOMPARE((form).PageControl1->activePageIndex(), (expected).page);                         \
        QCOMPARE((form).Button2->text(), (expected).caption);                                      \
        QCOMPARE((form).Button2->isEnabled(), (expected).nextEnabled);                             \
        QCOMPARE((form).Button3->isEnabled(), (expected).backEnabled);                             \
        QCOMPARE((form).Tag, 0);                                                                   \
    } while (false)

// The literal holds "D:\\Photos" with its quotes and doubled backslash; the tests then expect
// D:\Photos as the source folder, which the sandbox keeps under its host folder d/Photos.
std::string photosRegistry() {
    return registryNaming("\"D:\\\\Photos\"");
}

// Three pictures with distinct sizes and colours, so their pages and thumbnails differ. The list
// shows them in the order Beach day.jpg, Dog.jpg, Zebra.JPG, which the tests rely on when they
// pick an item by index.
void fillPhotos(Sandbox& sandbox, const std::string& folder = "d/Photos") {
    sandbox.writePicture(folder + "/Beach day.jpg", 320, 200, QColor(200, 40, 40));
    sandbox.writePicture(folder + "/Dog.jpg", 150, 300, QColor(40, 200, 40));
    sandbox.writePicture(folder + "/Zebra.JPG", 64, 64, QColor(40, 40, 200));
}

// Every file under a host folder, by relative path, with its bytes.
std::map<QString, QByteArray> treeOf(const std::string& hostFolder) {
    // Keys are relative to hostFolder, so two trees under different roots compare equal when they
    // hold the same files with the same bytes.
    std::map<QString, QByteArray> files;
    const QDir root(QString::fromStdString(hostFolder));
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened is left out of the map rather than failing the test.
        if (file.open(QIODevice::ReadOnly))
            files[root.relativeFilePath(path)] = file.readAll();
    }
    return files;
}

// Each click is delivered synchronously, so the wizard has finished reacting to it before the next
// one. With times equal to 0, nothing is clicked.
void press(QPushButton* button, int times = 1) {
    for (int i = 0; i < times; ++i)
        button->click();
}

// The window must be active before key clicks and focus checks behave as they would for a user.
void showForm(TForm1& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

// Runs `action` once the modal dialog is up; the dialog is shut if the action left it open.
void whileDialogShows(TfrmNewFolder& dialog, std::function<void()> action) {
    // A zero-delay timer fires only once the event loop runs again, which here is the loop of the
    // modal dialog. The call must therefore come before the click that opens the dialog, and the
    // check and action then run while the dialog is up. The dialog is captured by reference and
    // the action by copy.
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        QVERIFY(dialog.isVisible());
        action();
        // Rejecting ends the dialog's modal loop, so an action that leaves the dialog open fails
        // the test instead of hanging it.
        if (dialog.isVisible()) {
            dialog.reject();
            QFAIL("the dialog stayed open");
        }
    });
}

} // namespace

// Two identical folders are filled: the wizard writes its album into d/Photos, and the engine is
// run directly on c/Photos so the two results can be compared.
void WizardNavigationTest::nextWalksToTheRunAndExit() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    fillPhotos(sandbox, "c/Photos");
    TForm1& form = sandbox.makeForm();
    showForm(form);
    const QString next = "Next ->";
    QCOMPARE_STATE(form, (NavState{0, next, true, false}));
    for (int page = 1; page <= 4; ++page) {
        press(form.Button2);
        QCOMPARE_STATE(form, (NavState{page, next, true, true}));
    }
    // Item 1 is Dog.jpg. Unchecking it must keep Dog.html out of the album, which the check below
    // on the written tree confirms.
    form.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);

    press(form.Button2);
    // Next on page 4 runs the generation and moves on to page 5, where Button2 reads Exit. No
    // error or question box may appear, and the progress widgets end hidden.
    QCOMPARE_STATE(form, (NavState{5, "Exit", true, true}));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QCOMPARE(sandbox.boxes.questions, std::vector<std::string>()); // nothing to report
    QVERIFY(form.runProgress->isHidden());
    QVERIFY(form.runPicture->isHidden());
    QVERIFY(!form.runWorking());

    // The album is byte for byte what the engine writes from the same settings elsewhere.
    AlbumSettings settings = form.albumSettings();
    // Pointing both folders at C:\Photos makes the engine write beside the second copy of the
    // pictures, while form.imageList() carries the unchecked Dog.jpg over to this run.
    settings.sourceFolder = settings.albumFolder = "C:\\Photos";
    RunObserver observer;
    runGeneration(settings, form.imageList(), sandbox.fileSystem(), observer);
    const auto wizardAlbum = treeOf(sandbox.host("d/Photos"));
    QVERIFY(wizardAlbum.count("index.html"));
    // The space in "Beach day" becomes an underscore in the image name, as the default settings
    // ask.
    QVERIFY(wizardAlbum.count("images/Beach_day-small.jpg"));
    QVERIFY(!wizardAlbum.count("Dog.html"));
    QVERIFY(wizardAlbum == treeOf(sandbox.host("c/Photos")));

    // Back from the last page, and a second run writes the album again.
    press(form.Button3);
    QCOMPARE_STATE(form, (NavState{4, next, true, true}));
    // Deleting index.html means the byte-for-byte equality after the second run can only hold if
    // that run wrote the album again.
    QVERIFY(QFile::remove(QString::fromStdString(sandbox.host("d/Photos/index.html"))));
    press(form.Button2);
    QCOMPARE_STATE(form, (NavState{5, "Exit", true, true}));
    QVERIFY(treeOf(sandbox.host("d/Photos")) == wizardAlbum);

    // Exit hides the form, but it leaves the page index at 5.
    press(form.Button2);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
}

void WizardNavigationTest::backWalksToTheFirstPage() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    // Nothing listed and no title: Next still moves on.
    form.titleOfAlbum->clear();
    // Four presses of Next move from page 0 to page 4. Back then leads down to page 0, where only
    // Back is disabled.
    press(form.Button2, 4);
    QCOMPARE_STATE(form, (NavState{4, "Next ->", true, true}));
    for (int page = 3; page >= 1; --page) {
        press(form.Button3);
        QCOMPARE_STATE(form, (NavState{page, "Next ->", true, true}));
    }
    press(form.Button3);
    QCOMPARE_STATE(form, (NavState{0, "Next ->", true, false}));
}

// The desktop tests follow the pages in a file written through the file system, so a stand-in
// for the disk holds it and the real disk never sees it.
void WizardNavigationTest::pageChangesAreTracedThroughTheFileSystem() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    test::StandInDisk disk;
    const std::string trace = sandbox.host("trace");
    tracePageChanges(form, disk, trace);
    press(form.Button2, 2);
    press(form.Button3);
    // Two presses of Next and one of Back give three lines, for pages 1, 2 and 1.
    QCOMPARE(disk.files[trace], std::string("page 1\npage 2\npage 1\n"));
    QVERIFY(!QFileInfo::exists(QString::fromStdString(trace)));
}

void WizardNavigationTest::failedRunLeavesNextHalted() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    // A file where the image subfolder must be: the redirect page cannot be created.
    sandbox.writeFile("d/Photos/images", "in the way");
    TForm1& form = sandbox.makeForm();
    showForm(form);
    // Five presses reach the run from page 0. Because the run fails, the form stays on page 4, and
    // Button2 keeps the caption "Working..." while it is disabled.
    press(form.Button2, 5);
    QCOMPARE(sandbox.boxes.errors, errors({"Cannot create file D:\\Photos\\images\\index.html."}));
    QCOMPARE_STATE(form, (NavState{4, "Working...", false, true}));
    QVERIFY(!QFile::exists(QString::fromStdString(sandbox.host("d/Photos/index.html"))));
    QVERIFY(form.runProgress->isHidden());

    // Enter presses nothing while Next is disabled.
    QTest::keyClick(form.CheckBox3, Qt::Key_Return);
    QCOMPARE_STATE(form, (NavState{4, "Working...", false, true}));
    // Back still works after the failure. The caption and the disabled Next stay as they are on
    // every page, and on page 0 Back is disabled as well.
    for (int page = 3; page >= 1; --page) {
        press(form.Button3);
        QCOMPARE_STATE(form, (NavState{page, "Working...", false, true}));
    }
    press(form.Button3);
    QCOMPARE_STATE(form, (NavState{0, "Working...", false, false}));
    // Walking back must not raise a second error box.
    QCOMPARE(sandbox.boxes.errors.size(), std::size_t(1));
    // Button1 is the End button, which closes the form.
    press(form.Button1);
    QVERIFY(!form.isVisible());
}

// Another process writing into the album folder holds it: the run refuses before anything is
// touched, and once that process has gone the run goes ahead.
void WizardNavigationTest::albumWrittenByAnotherRunIsRefused() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 4);
    const auto before = treeOf(sandbox.host("d/Photos"));
    QVERIFY(before.count("Dog.jpg")); // the folder is there to stay unchanged

    // The pipe carries one byte from the child to the parent, so the parent knows the lock is held
    // before it presses Next.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t holder = ::fork();
    // The child opens the album folder and takes an exclusive flock on it. It reports 'y' if the
    // lock succeeded and 'n' if not, then waits until it is killed. It leaves through _exit so
    // that the atexit handlers and stdio buffers copied from the parent are not run or flushed a
    // second time.
    if (holder == 0) {
        const int fd = ::open(sandbox.host("d/Photos").c_str(), O_RDONLY | O_DIRECTORY);
        const char done = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(1);
        ::pause();
        ::_exit(0);
    }
    char done = 0;
    // The read blocks until the child has written its byte. This orders the lock before the run.
    QCOMPARE(::read(ready[0], &done, 1), ssize_t(1));
    QCOMPARE(done, 'y');
    // This run happens while the child still holds the lock.
    press(form.Button2);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // The holder is killed and reaped before these checks, so a failing comparison cannot return
    // with the lock still held. The error box names the pid of the process that holds the folder.
    QCOMPARE(sandbox.boxes.errors,
             std::vector<std::string>{"D:\\Photos is being written by another run (pid " +
                                      std::to_string(holder) + ")."});
    // The refusal leaves the form as it was before the run: on page 4, with Next enabled and
    // captioned "Next ->", and with the folder tree unchanged.
    QCOMPARE_STATE(form, (NavState{4, "Next ->", true, true}));
    QVERIFY(treeOf(sandbox.host("d/Photos")) == before);

    // Once the holder is gone the run goes ahead, and no further error box appears.
    press(form.Button2);
    QCOMPARE_STATE(form, (NavState{5, "Exit", true, true}));
    QCOMPARE(sandbox.boxes.errors.size(), std::size_t(1));
}

// A copy that runs out of space is a write error: the run stops there, as on any other.
void WizardNavigationTest::fullDiskStopsTheRun() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/Beach.jpg", 200, 150, QColor(200, 40, 40));
    {
        // The inner scope closes the file, so the 3 << 20 bytes (3,145,728 bytes of zeros) are on
        // disk before the run copies the picture.
        QFile big(QString::fromStdString(sandbox.host("d/Photos/Beach.jpg")));
        QVERIFY(big.open(QIODevice::Append));
        QVERIFY(big.write(QByteArray(3 << 20, '\0')) == (3 << 20));
    }
    // The small file system is mounted where the image subfolder goes, so copying the enlarged
    // picture there is expected to run out of space.
    const test::SmallDisk disk(sandbox.host("d/Photos/images"));
    // Mounting can fail where the test may not mount a tmpfs. In that case the test is skipped
    // rather than failed.
    if (!disk.mounted())
        QSKIP(("cannot mount a small tmpfs: " + disk.why()).c_str());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    // The write error halts the run just as a failed file creation does: the form stays on page 4
    // with "Working...", and no index.html is written.
    press(form.Button2, 5);
    QCOMPARE(sandbox.boxes.errors, errors({"Stream write error."}));
    QCOMPARE_STATE(form, (NavState{4, "Working...", false, true}));
    QVERIFY(!QFile::exists(QString::fromStdString(sandbox.host("d/Photos/index.html"))));
}

// Two names that share one page: the user is told before anything is written, and may go back
// to page 4 with nothing written, or go on.
void WizardNavigationTest::runCheckAsksBeforeTheRun() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    // With spaces converted, "Beach day.jpg" and this "Beach_day.jpg" both map to the page
    // Beach_day.html. This is the clash that the question reports.
    sandbox.writePicture("d/Photos/Beach_day.jpg", 64, 64);
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 4);
    const auto before = treeOf(sandbox.host("d/Photos"));
    QVERIFY(before.count("Dog.jpg")); // the folder is there to stay unchanged
    const std::string question =
        "Before the album is written, note:\n\n- D:\\Photos\\Beach day.jpg and "
        "D:\\Photos\\Beach_day.jpg share the page Beach_day.html: only the last of them stays "
        "in the album.\n\nWrite the album all the same?";

    // Answering "go back" keeps the form on page 4 and writes nothing.
    sandbox.boxes.goOnAnswer = false;
    press(form.Button2);
    QCOMPARE(sandbox.boxes.questions, std::vector<std::string>{question});
    QCOMPARE_STATE(form, (NavState{4, "Next ->", true, true}));
    QVERIFY(treeOf(sandbox.host("d/Photos")) == before);

    // The same question is asked again on the second attempt; answering "go on" this time runs the
    // album with no error.
    sandbox.boxes.goOnAnswer = true;
    press(form.Button2);
    QCOMPARE(sandbox.boxes.questions, (std::vector<std::string>{question, question}));
    QCOMPARE_STATE(form, (NavState{5, "Exit", true, true}));
    QVERIFY(QFile::exists(QString::fromStdString(sandbox.host("d/Photos/index.html"))));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// The real box: its caption, buttons and default, answered by a click on each button and by Esc.
void WizardNavigationTest::goOnBoxAnswersBothWays() {
    QtMessageBoxes boxes;
    const auto answer = [&](const std::function<void(QMessageBox&)>& action) {
        // The timer has no context object and fires inside the message box's own modal loop, so
        // activeModalWidget is the box being answered.
        QTimer::singleShot(0, [action] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QString("Ombrel Photo Album"));
            QCOMPARE(box->text(), QString("Something to know."));
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->buttons().size(), 2);
            // The default button is "Go back", so Return answers false, and Esc also answers
            // false.
            QCOMPARE(box->defaultButton()->text(), QString("Go back"));
            action(*box);
        });
        return boxes.goOn("Something to know.");
    };
    // This returns an action that clicks whichever button of the box carries the given text.
    const auto click = [](const char* text) {
        return [text](QMessageBox& box) {
            for (QAbstractButton* button : box.buttons())
                if (button->text() == text)
                    button->click();
        };
    };
    QVERIFY(answer(click("Go on")));
    QVERIFY(!answer(click("Go back")));
    QVERIFY(!answer([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }));
    QVERIFY(!answer([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }));
}

void WizardNavigationTest::directPageRequestsAreRefused() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    showForm(form);
    int asked = 0;
    // The wrapper keeps the form's own onChanging hook, so each request is counted and is still
    // decided by the original hook.
    const auto changing = form.PageControl1->onChanging;
    form.PageControl1->onChanging = [&] {
        ++asked;
        return changing();
    };

    // On page 0 and on page 2, clicking each of the six tabs must leave the page unchanged, with
    // only the current tab shown checked.
    for (int page : {0, 2}) {
        // Setting the page from code goes round the hook; the total of 10 below leaves no count
        // for these calls.
        form.PageControl1->setActivePageIndex(page);
        for (int tab = 0; tab < 6; ++tab) {
            QTest::mouseClick(form.PageControl1->tabButton(tab), Qt::LeftButton);
            QCOMPARE(form.PageControl1->activePageIndex(), page);
            for (int i = 0; i < 6; ++i)
                QCOMPARE(form.PageControl1->tabButton(i)->isChecked(), i == page);
        }
    }
    // Two pages times the five other tabs gives 10.
    QCOMPARE(asked, 10); // every tab but the page's own

    asked = 0;
    // The last loop left page 2 active, and titleOfAlbum sits on it. Ctrl+Tab and Ctrl+Shift+Tab
    // are each asked once, and each is refused.
    form.titleOfAlbum->setFocus();
    QTest::keyClick(form.titleOfAlbum, Qt::Key_Tab, Qt::ControlModifier);
    QTest::keyClick(form.titleOfAlbum, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(form.PageControl1->activePageIndex(), 2);
    QCOMPARE(asked, 2);
    QCOMPARE(form.Tag, 0);
}

void WizardNavigationTest::keys_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expectedPage"); // -1: the window has closed

    // Enter acts as Next from most controls and as the focused button's own action on Back, End
    // and New Folder. In the Memo2 panel both Enter and Esc do nothing, and Esc elsewhere closes
    // the window.
    const int enter = Qt::Key_Return;
    const int esc = Qt::Key_Escape;
    QTest::newRow("Enter on Next") << 0 << "Button2" << enter << 1;
    QTest::newRow("keypad Enter on a check box") << 2 << "CheckBox1" << int(Qt::Key_Enter) << 3;
    QTest::newRow("Enter in a one-line box") << 2 << "titleOfAlbum" << enter << 3;
    QTest::newRow("Enter in a list") << 1 << "CheckListBox1" << enter << 2;
    QTest::newRow("Enter on Back") << 2 << "Button3" << enter << 1;
    QTest::newRow("Enter on End") << 3 << "Button1" << enter << -1;
    // -2 means the new-folder dialog opened while the page stayed where it was.
    QTest::newRow("Enter on New Folder") << 3 << "Button7" << enter << -2;
    QTest::newRow("Enter in a left panel") << 2 << "Memo2" << enter << 2;
    QTest::newRow("Esc in a left panel") << 2 << "Memo2" << esc << 2;
    QTest::newRow("Esc on a check box") << 4 << "CheckBox3" << esc << -1;
    QTest::newRow("Esc on Next") << 0 << "Button2" << esc << -1;
}

void WizardNavigationTest::keys() {
    QFETCH(int, page);
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, expectedPage);
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    showForm(form);
    // Pressing Next page times reaches the row's page; a row with page 0 presses nothing.
    press(form.Button2, page);
    auto* target = form.findChild<QWidget*>(focus);
    QVERIFY(target);
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);

    bool dialogShown = false;
    // The dialog is armed before the key is sent, so it can be seen and rejected while its modal
    // loop runs.
    if (expectedPage == -2) {
        whileDialogShows(sandbox.newFolderDialog(), [&] {
            dialogShown = true;
            sandbox.newFolderDialog().reject();
        });
    }
    // Qt sends keypad Enter with the keypad modifier, so Key_Enter needs it in order to act like
    // the real key.
    QTest::keyClick(target, Qt::Key(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    if (expectedPage == -1) {
        QVERIFY(!form.isVisible());
    } else if (expectedPage == -2) {
        QVERIFY(dialogShown);
        QCOMPARE(form.PageControl1->activePageIndex(), page);
    } else {
        QVERIFY(form.isVisible());
        QCOMPARE(form.PageControl1->activePageIndex(), expectedPage);
    }
}

void WizardNavigationTest::closeBoxActsAsEnd() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 2);
    // close() returns true when the close is accepted. Closing from page 2 raises no error box.
    QVERIFY(form.close());
    QVERIFY(!form.isVisible());
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

void WizardNavigationTest::runReadsTheSettingsFromTheControls() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    // The folder must exist on the sandbox disk so that C:\Album can be chosen below.
    QDir().mkpath(QString::fromStdString(sandbox.host("c/Album")));
    TForm1& form = sandbox.makeForm();

    const AlbumSettings defaults = form.albumSettings();
    QCOMPARE(defaults.sourceFolder, std::string("D:\\Photos"));
    QCOMPARE(defaults.albumFolder, std::string("D:\\Photos"));
    QCOMPARE(defaults.albumTitle, std::string("Photos"));
    QCOMPARE(defaults.picturesPerRow, 4);
    QCOMPARE(defaults.fontFace, std::string("Verdana, Arial, Helvetica, sans-serif"));
    QCOMPARE(defaults.fontSize, std::string("4"));
    QVERIFY(defaults.showTitle && defaults.copyPictures && defaults.redirectPage &&
            defaults.convertSpaces);

    form.DirectoryListBox2->setDirectory("C:\\Album");
    // Non-ASCII UTF-8 text must come back in the settings byte for byte.
    form.titleOfAlbum->setText("Sommer \xC3\xA9t\xC3\xA9");
    form.CheckBox1->setChecked(false);
    form.CheckBox2->setChecked(false);
    form.subFolder->setText("pics");
    form.CheckBox4->setChecked(false);
    form.CheckBox3->setChecked(false);
    // Index 8 of the per-row list reads as 10 pictures per row.
    form.Combo1->setCurrentIndex(8);
    form.Combo2->setCurrentIndex(1);
    // Index 16 of the size list reads as "-3". The typed "+9" that follows does not change the
    // size, because only the chosen entry is read.
    form.Combo3->setCurrentIndex(16);
    form.textColor->setText("red");
    form.backColor->setText("#123456");
    // Typed text in the size box is not an entry of its list.
    form.Combo3->setEditText("+9");

    const AlbumSettings s = form.albumSettings();
    QCOMPARE(s.sourceFolder, std::string("D:\\Photos"));
    QCOMPARE(s.albumFolder, std::string("C:\\Album"));
    QCOMPARE(s.albumTitle, std::string("Sommer \xC3\xA9t\xC3\xA9"));
    QVERIFY(!s.showTitle && !s.copyPictures && !s.redirectPage && !s.convertSpaces);
    QCOMPARE(s.imageSubfolder, std::string("pics"));
    QCOMPARE(s.picturesPerRow, 10);
    QCOMPARE(s.fontFace, std::string("Times New Roman, Times, serif"));
    QCOMPARE(s.fontSize, std::string("-3"));
    QCOMPARE(s.textColor, std::string("red"));
    QCOMPARE(s.backgroundColor, std::string("#123456"));

    // The image list comes back in listing order, with the upper-case extension of Zebra.JPG kept.
    const ImageList images = form.imageList();
    QCOMPARE(images.size(), std::size_t(3));
    QCOMPARE(images[0].listedName, std::string("Beach day.jpg"));
    QCOMPARE(images[2].listedName, std::string("Zebra.JPG"));
}

void WizardNavigationTest::pageStyleChoice() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    showForm(form);

    // The classic style is the default. Its display size reads 0 and the size box is disabled.
    QVERIFY(form.albumSettings().style == PageStyle::Classic);
    QCOMPARE(form.albumSettings().displaySize, 0);
    QVERIFY(!form.displaySize->isEnabled());

    // Index 1 is the modern style. It enables both the size box and its label.
    form.pageStyle->setCurrentIndex(1);
    QVERIFY(form.displaySize->isEnabled() && form.displaySizeLabel->isEnabled());
    QVERIFY(form.albumSettings().style == PageStyle::Modern);
    QCOMPARE(form.albumSettings().displaySize, 0); // "none" until a size is chosen
    form.displaySize->setValue(2048);
    QCOMPARE(form.albumSettings().displaySize, 2048);

    // A size left in the box means nothing to the classic pages.
    form.pageStyle->setCurrentIndex(0);
    QVERIFY(!form.displaySize->isEnabled());
    QCOMPARE(form.albumSettings().displaySize, 0);

    form.pageStyle->setCurrentIndex(1);
    // The modern style writes an index that begins with the HTML5 doctype.
    press(form.Button2, 5);
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QFile index(QString::fromStdString(sandbox.host("d/Photos/index.html")));
    QVERIFY(index.open(QIODevice::ReadOnly));
    QVERIFY(index.readAll().startsWith("<!DOCTYPE html>"));
}

void WizardNavigationTest::copyOptionTogglesItsDependants() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 3);
    // This collects the enabled state of the three controls that depend on copying the pictures.
    auto enabled = [&] {
        return QList<bool>{form.subFolder->isEnabled(), form.CheckBox4->isEnabled(),
                           form.Label25->isEnabled()};
    };
    const QList<bool> on = {true, true, true};
    const QList<bool> off = {false, false, false};

    // Clicking Label17 flips CheckBox2 and also sets its dependants to match: unchecked here, so
    // all three become disabled.
    QTest::mouseClick(form.Label17, Qt::LeftButton);
    QVERIFY(!form.CheckBox2->isChecked());
    QCOMPARE(enabled(), off);
    // The box itself flips only itself.
    QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
    QVERIFY(form.CheckBox2->isChecked());
    QCOMPARE(enabled(), off);
    QTest::mouseClick(form.Label17, Qt::LeftButton);
    QVERIFY(!form.CheckBox2->isChecked());
    QCOMPARE(enabled(), off);
    QTest::mouseClick(form.Label17, Qt::LeftButton);
    QVERIFY(form.CheckBox2->isChecked());
    // Only the label click enables the dependants again, and CheckBox4 kept its check through all
    // of this.
    QCOMPARE(enabled(), on);
    QVERIFY(form.CheckBox4->isChecked());
    // Unchecking CheckBox4 here is why redirectPage reads false at the end.
    QTest::mouseClick(form.CheckBox4, Qt::LeftButton);
    QVERIFY(!form.CheckBox4->isChecked());
    QCOMPARE(enabled(), on);
    // The options are read whether or not they are enabled.
    QTest::mouseClick(form.Label17, Qt::LeftButton);
    QCOMPARE(form.albumSettings().copyPictures, false);
    QCOMPARE(form.albumSettings().redirectPage, false);
}

void WizardNavigationTest::redirectOptionLabel() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 3);
    // Label25 toggles CheckBox4 and touches neither CheckBox2 nor the subfolder box.
    QTest::mouseClick(form.Label25, Qt::LeftButton);
    QVERIFY(!form.CheckBox4->isChecked());
    QTest::mouseClick(form.Label25, Qt::LeftButton);
    QVERIFY(form.CheckBox4->isChecked());
    QVERIFY(form.CheckBox2->isChecked());
    QVERIFY(form.subFolder->isEnabled());

    // Label17 unchecks the copy option and disables Label25, after which a click on Label25 leaves
    // CheckBox4 checked.
    QTest::mouseClick(form.Label17, Qt::LeftButton);
    QTest::mouseClick(form.Label25, Qt::LeftButton);
    QVERIFY(form.CheckBox4->isChecked());
}

void WizardNavigationTest::newFolderDialogDesign() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.makeForm();
    TfrmNewFolder& dialog = sandbox.newFolderDialog();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.windowTitle(), QString("New folder..."));
    // A fixed size and exact control positions pin the dialog's layout, and there are no minimise
    // or maximise buttons.
    QCOMPARE(dialog.size(), QSize(318, 114));
    QVERIFY(
        !(dialog.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(dialog.Label4->text(), QString("Create a new folder"));
    QCOMPARE(dialog.Label4->geometry(), QRect(0, 0, 318, 33));
    QCOMPARE(dialog.Memo3->toPlainText(), QString("Enter a name for \nthe new folder"));
    QCOMPARE(dialog.Memo3->geometry(), QRect(0, 39, 129, 66));
    QCOMPARE(dialog.Memo3->focusPolicy(), Qt::NoFocus);
    QCOMPARE(dialog.Edit1->text(), QString("New Folder"));
    QCOMPARE(dialog.Edit1->geometry(), QRect(136, 40, 177, 21));
    QCOMPARE(dialog.Button1->text(), QString("Okay"));
    QCOMPARE(dialog.Button1->geometry(), QRect(136, 72, 83, 33));
    // Button1 (Okay) is the default, so Return in Edit1 answers Okay.
    QVERIFY(dialog.Button1->isDefault());
    QCOMPARE(dialog.Button2->text(), QString("Cancel"));
    QCOMPARE(dialog.Button2->geometry(), QRect(232, 72, 83, 33));
}

void WizardNavigationTest::newFolderOkay_data() {
    QTest::addColumn<QString>("albumFolder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("created"); // host path under the sandbox, empty: nothing
    QTest::addColumn<QString>("listed");  // what the album folder list then shows
    // The listed value is what the list stores in the UserRole of its item; an empty value skips
    // that check.
    QTest::newRow("under a folder") << "D:\\Photos"
                                    << "Trip"
                                    << "d/Photos/Trip"
                                    << "D:\\Photos\\Trip";
    QTest::newRow("under a drive root") << "C:\\"
                                        << "Trip"
                                        << "c/Trip"
                                        << "C:\\\\Trip";
    // An empty name creates nothing and raises no error.
    QTest::newRow("empty name") << "D:\\Photos"
                                << ""
                                << ""
                                << "";
    // "Old" already exists, since the test makes it. Nothing new is created, and the existing
    // folder stays listed.
    QTest::newRow("name taken") << "D:\\Photos"
                                << "Old"
                                << ""
                                << "D:\\Photos\\Old";
    // A name through a level that does not exist creates nothing and raises no error.
    QTest::newRow("missing level") << "D:\\Photos"
                                   << "a\\b"
                                   << ""
                                   << "";
}

void WizardNavigationTest::newFolderOkay() {
    QFETCH(QString, albumFolder);
    QFETCH(QString, name);
    QFETCH(QString, created);
    QFETCH(QString, listed);
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    QDir().mkpath(QString::fromStdString(sandbox.host("d/Photos/Old")));
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 3);
    form.DirectoryListBox2->setDirectory(albumFolder.toStdString());
    // Files and folders are counted before the dialog, so the result can be checked to be at most
    // one new folder and no changed file.
    const auto before = treeOf(sandbox.host("."));
    QStringList beforeDirs;
    for (QDirIterator it(sandbox.root(), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        beforeDirs << it.next();

    TfrmNewFolder& dialog = sandbox.newFolderDialog();
    // The dialog is given the album folder chosen in the list. Return in Edit1 confirms the typed
    // name.
    whileDialogShows(dialog, [&] {
        QCOMPARE(dialog.folderPath, albumFolder.toStdString());
        dialog.Edit1->setText(name);
        QTest::keyClick(dialog.Edit1, Qt::Key_Return);
    });
    QTest::mouseClick(form.Button7, Qt::LeftButton);

    // On every row the dialog closes without an error box, and the list stays on the album folder.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QCOMPARE(form.DirectoryListBox2->directory(), albumFolder.toStdString());
    QStringList afterDirs;
    for (QDirIterator it(sandbox.root(), QDir::Dirs | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        afterDirs << it.next();
    if (created.isEmpty()) {
        QCOMPARE(afterDirs.size(), beforeDirs.size());
    } else {
        QCOMPARE(afterDirs.size(), beforeDirs.size() + 1);
        QVERIFY(QFileInfo(QString::fromStdString(sandbox.host(created.toStdString()))).isDir());
    }
    QVERIFY(treeOf(sandbox.host(".")) == before);
    // The entry is looked up through the paths stored in the list items, not through their shown
    // text.
    if (!listed.isEmpty()) {
        QStringList shown;
        for (int i = 0; i < form.DirectoryListBox2->count(); ++i)
            shown << form.DirectoryListBox2->item(i)->data(Qt::UserRole).toString();
        QVERIFY2(shown.contains(listed), qPrintable(shown.join(" | ")));
    }
}

void WizardNavigationTest::newFolderCancelKeepsTheTypedName() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    press(form.Button2, 3);
    TfrmNewFolder& dialog = sandbox.newFolderDialog();
    const int listed = form.DirectoryListBox2->count();

    // The dialog is dismissed three ways in turn: Cancel, Esc, and close(). None of them creates
    // the folder.
    whileDialogShows(dialog, [&] {
        dialog.Edit1->setText("Holiday");
        QTest::mouseClick(dialog.Button2, Qt::LeftButton);
    });
    form.Button7->click();
    // The same dialog object is reused, so the name typed before Cancel is still in Edit1 when it
    // opens again.
    whileDialogShows(dialog, [&] {
        QCOMPARE(dialog.Edit1->text(), QString("Holiday"));
        QTest::keyClick(dialog.Edit1, Qt::Key_Escape);
    });
    form.Button7->click();
    whileDialogShows(dialog, [&] { QVERIFY(dialog.close()); });
    form.Button7->click();

    QVERIFY(!QFileInfo::exists(QString::fromStdString(sandbox.host("d/Photos/Holiday"))));
    QCOMPARE(form.DirectoryListBox2->count(), listed);
    // The typed name survives every dismissal, and the list count and the form are unchanged.
    QCOMPARE(dialog.Edit1->text(), QString("Holiday"));
    QVERIFY(form.isVisible());
}

void WizardNavigationTest::linksAndCredits() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    showForm(form);
    // Clicks on the labels of the first page and of the last page, after the run.
    QTest::mouseClick(form.Label23, Qt::LeftButton);
    QTest::mouseDClick(form.Label24, Qt::LeftButton);
    press(form.Button2, 5);
    QTest::mouseClick(form.Label14, Qt::LeftButton);
    QTest::mouseDClick(form.Label15, Qt::LeftButton);

    // Together the four clicks ask the shell to open the maker address twice and show the credits
    // box once, with no error. Label23 shows the address underlined, with a pointing-hand cursor.
    QCOMPARE(sandbox.shell.opened, std::vector<std::string>(2, kMakerWebAddress));
    QCOMPARE(sandbox.boxes.messages, std::vector<std::string>{kCreditsMessage});
    QCOMPARE(form.Label23->text(), QString(kMakerWebAddress));
    QCOMPARE(form.Label23->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(form.Label23->font().underline());
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

OMBREL_WIZARD_TEST_MAIN(WizardNavigationTest)
#include "wizard_navigation_test.moc"
