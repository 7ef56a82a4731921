// The wizard window as it starts: design values, start-up defaults, the source folder scan and
// the preview.
#include "wizard_fixture.h"

#include "selection/preview_fit.h"
#include "wizard/maker_info.h"

#include <QStyle>
#include <QStyleOptionViewItem>

#include <cstdio>
#define JPEG_INTERNALS
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>

using namespace ombrel;
using namespace ombrel::testing;

// QtTest runs each private slot as one test. A slot whose name ends in _data fills the rows for
// the slot of the same name declared right after it, and that slot is then run once per row.
class WizardWindowTest : public QObject {
    Q_OBJECT
private slots:
    void designPlacesEveryControl_data();
    void designPlacesEveryControl();
    void designTextsAndState();
    void startUp_data();
    void startUp();
    void startUpReadsTheUserConfigFolder();
    void scanListsOnlyPictures();
    void scanRebuildsEverythingOnAChange();
    void scanOfAFolderWithoutPictures();
    void folderListShowsThePathAndSubfolders();
    void enteringAFolderThatIsGoneChangesNothing();
    void reEnteringTheCurrentFolderChangesNothing();
    void driveSelectorMovesTheFolderList();
    void previewDrawnSizes_data();
    void previewDrawnSizes();
    void previewKeepsTheOldPictureOnFailures_data();
    void previewKeepsTheOldPictureOnFailures();
    void emptyFileFailsOnceWhenDrawn();
    void checkFlagsByClickAndSpace();
    void gridPreviewsWhileTheCheckListStays();
    void doubleClickOpensTheSelectedPicture();
    void doubleClickOnAnEmptyList();
    void openRequestsThatFailSayWhat();
    void sortOrderReordersTheListKeepingFlags();
    void autoOrientTurnsThePreview();
    void captionBoxKeepsCaptionsBesideThePictures();
    void captionBoxWritesTheFileItRead();
    void captionAndLocationChoicesReachTheSettings();
    void shareChoicesReachTheSettingsFromFreeSpace();
    void avifChoiceFollowsTheModernStyle();
};

namespace {

// Registry text whose value names D:\Photos, so the form starts in that folder. Together with the
// sandbox files under "d/Photos" this gives each test using it a known starting list.
std::string photosRegistry() {
    return registryNaming("\"D:\\\\Photos\"");
}

// Finds where the style draws a row's check box, so a click can land on the box and not on the
// name. The option carries the row's visual rectangle and the check-indicator feature, as for an
// item that has a check state.
QRect checkIndicatorRect(QListWidget* list, int row) {
    QStyleOptionViewItem option;
    option.initFrom(list->viewport());
    option.rect = list->visualItemRect(list->item(row));
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.showDecorationSelected = true;
    return list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
}

// A press and release before the double-click, as a real pointer gives them.
void doubleClick(QWidget* widget, QPoint point) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, point);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, point);
}

// Picks the page before showing the form, so that page's children are visible once the window is
// exposed. Item rectangles and visibility read afterwards then match what is on screen.
void showPage(TForm1& form, int page) {
    form.PageControl1->setActivePageIndex(page);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

} // namespace

// Each row names a control, found by object name, and the position and size it must have. A width
// or height of -1 tells the test to skip that measure, as for lblNumbOfPics, whose height is left
// open.
void WizardWindowTest::designPlacesEveryControl_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    const struct {
        const char* name;
        QRect geometry;
    } table[] = {
        {"PageControl1", {8, 0, 673, 409}},
        {"Button1", {432, 416, 75, 33}},
        {"Button3", {520, 416, 83, 33}},
        {"Button2", {608, 416, 75, 33}},
        {"Label19", {0, 0, 665, 33}},
        {"Memo9", {0, 36, 129, 321}},
        {"Memo1", {0, 36, 129, 321}},
        {"Memo8", {0, 36, 129, 321}},
        {"DirectoryListBox1", {136, 36, 193, 289}},
        {"CheckListBox1", {336, 40, 233, 129}},
        {"StringGrid2", {336, 40, 89, 129}},
        {"Image1", {336, 176, 329, 201}},
        {"lblNumbOfPics", {576, 36, 81, -1}},
        {"Label18", {576, 80, 81, 65}},
        {"titleOfAlbum", {136, 52, 393, 21}},
        {"CheckBox1", {136, 76, 217, 17}},
        {"DirectoryListBox2", {136, 56, 289, 273}},
        {"Button7", {352, 336, 75, 19}},
        {"Label16", {440, 84, 217, 61}},
        {"CheckBox2", {440, 144, 17, 17}},
        {"Label17", {456, 144, 189, 41}},
        {"subFolder", {440, 176, 225, 21}},
        {"CheckBox4", {440, 208, 17, 17}},
        {"Label25", {456, 208, 206, 41}},
        {"backColor", {136, 112, 73, 21}},
        {"textColor", {136, 336, 73, 21}},
        {"CheckBox3", {416, 56, 145, 17}},
        {"autoOrientBox", {416, 80, 241, 17}},
        {"captionEdit", {136, 360, 193, 17}},
        {"captionsBox", {416, 224, 241, 17}},
        {"stripLocationBox", {416, 248, 241, 17}},
        {"zipBox", {136, 160, 241, 17}},
        {"detailsBox", {136, 184, 241, 17}},
        {"avifBox", {416, 268, 261, 17}},
        {"Image2", {136, 184, 120, 100}},
        {"Button6", {368, 200, 75, 25}},
        {"Memo6", {632, 160, 529, 145}},
        {"Memo7", {640, 144, 529, 89}},
    };
    // The row name doubles as the test tag, so a failing row names its control.
    for (const auto& row : table)
        QTest::newRow(row.name) << QString(row.name) << row.geometry;
    // Drop-downs and labels keep their own heights and widths; only the corner and width count.
    const struct {
        const char* name;
        QPoint corner;
        int width; // -1: sized by its text
    } corners[] = {
        {"DriveComboBox1", {136, 338}, 193}, {"DriveComboBox2", {136, 338}, 209},
        {"Combo1", {136, 56}, 209},          {"Combo2", {136, 240}, -1},
        {"Combo3", {136, 288}, 209},         {"Label21", {184, 96}, -1},
        {"Label22", {184, 112}, -1},         {"Label24", {184, 201}, -1},
        {"Label20", {184, 224}, -1},         {"Label23", {184, 240}, -1},
        {"Label3", {136, 36}, -1},           {"Label5", {136, 36}, -1},
        {"Label7", {136, 36}, -1},           {"Label11", {136, 96}, -1},
        {"Label8", {136, 224}, -1},          {"Label9", {136, 272}, -1},
        {"Label10", {136, 320}, -1},         {"Label15", {144, 97}, -1},
        {"Label14", {144, 136}, -1},         {"sortOrderBox", {576, 148}, -1},
    };
    // A QRect built from a corner and QSize(width, -1) reports width() as given and height() as
    // -1. Only the corner, and the width when it is not -1, are then compared; for example, Combo2
    // checks (136, 240) alone.
    for (const auto& row : corners)
        QTest::newRow(row.name) << QString(row.name) << QRect(row.corner, QSize(row.width, -1));
}

// Each row builds its own sandbox and form, so rows don't affect one another. A control that isn't
// found fails with its name before any pointer use.
void WizardWindowTest::designPlacesEveryControl() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    auto* widget = form.findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    QCOMPARE(widget->pos(), geometry.topLeft());
    // Negative widths and heights mark measures that the row leaves unchecked.
    if (geometry.width() >= 0)
        QCOMPARE(widget->width(), geometry.width());
    if (geometry.height() >= 0)
        QCOMPARE(widget->height(), geometry.height());
}

void WizardWindowTest::designTextsAndState() {
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    QCOMPARE(form.windowTitle(), QString("Ombrel Photo Album"));
    QCOMPARE(form.size(), QSize(685, 456));
    // Equal minimum and maximum sizes make the window fixed in size. The close hint is kept while
    // the minimize and maximize hints are off.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form.windowFlags() & Qt::WindowCloseButtonHint);

    // Tab texts are compared exactly, including the trailing space of the fifth one.
    const QStringList tabs = {"Intro",          "Select a folder",
                              "Enter a title",  "Path to the finnished album",
                              "A few choices ", "Finnished!"};
    const QStringList sheets = {"TabSheet6", "TabSheet1", "TabSheet2",
                                "TabSheet3", "TabSheet4", "TabSheet5"};
    const QStringList headers = {"Welcome!",
                                 " Select a folder",
                                 " Enter a headline",
                                 " Save the photo album ",
                                 " A couple of settings",
                                 " the work here is done..."};
    // Each header is looked up by name inside its own page, so a header placed on another page
    // fails the lookup.
    const QStringList headerNames = {"Label19", "Label1", "Label2", "Label4", "Label6", "Label12"};
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(form.PageControl1->tabButton(i)->text(), tabs[i]);
        QVERIFY(form.PageControl1->tabButton(i)->isFlat());
        QCOMPARE(form.PageControl1->page(i)->objectName(), sheets[i]);
        auto* header = form.PageControl1->page(i)->findChild<QLabel*>(headerNames[i]);
        QVERIFY(header);
        QCOMPARE(header->text(), headers[i]);
        QCOMPARE(header->palette().color(QPalette::Window), QColor(51, 45, 162));
        QCOMPARE(header->font().pixelSize(), 24);
        QVERIFY(header->font().bold());
    }

    // Splitting on newlines compares the memo line by line; the trailing spaces and the empty
    // lines are part of the expected text.
    QCOMPARE(form.Memo2->toPlainText().split('\n'),
             QStringList({"What do you want ", "to call this ", "Photo Album?", "",
                          "This is the caption ", "of the page and it ", "will be written on ",
                          "the top of the ", "page (unless you ", "uncheck the ",
                          "checkbox called ", "\"show this title on ", "the page\")"}));
    QCOMPARE(form.Memo8->toPlainText().split('\n'),
             QStringList({"", "", "", "", "Thank you for ", "using ", "Photo Album 1.0!", "", ""}));
    QVERIFY(form.Memo9->isReadOnly());

    QCOMPARE(form.Label22->text(), QString("Please press \"Next ->\" to continue"));
    QCOMPARE(form.Label13->text(),
             QString("Click on \"Exit\" to end this program or \"Back\" to change the settings."));
    QCOMPARE(form.Image1->toolTip(), QString("Doubleclick to view in default viewer"));
    // Label23 is expected to read exactly as Label14 does.
    QCOMPARE(form.Label23->text(), form.Label14->text());
    QCOMPARE(form.Button2->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
    // Combo1 is a fixed list of 9 entries and Combo3 an editable one of 21 entries; both start on
    // "4".
    QCOMPARE(form.Combo1->currentText(), QString("4"));
    QCOMPARE(form.Combo1->count(), 9);
    QCOMPARE(form.Combo2->currentText(), QString("Verdana, Arial, Helvetica, sans-serif"));
    QCOMPARE(form.Combo3->count(), 21);
    QCOMPARE(form.Combo3->currentText(), QString("4"));
    QVERIFY(form.Combo3->isEditable());
    QVERIFY(!form.Combo1->isEditable());
    QCOMPARE(form.subFolder->text(), QString("images"));
    QCOMPARE(form.textColor->text(), QString("#000000"));
    QCOMPARE(form.backColor->text(), QString("#FFFFFF"));
    // All four option boxes start checked. CheckBox2 and CheckBox4 carry no text of their own,
    // because Label17 and Label25 sit right beside them at the same heights.
    for (QCheckBox* box : {form.CheckBox1, form.CheckBox2, form.CheckBox3, form.CheckBox4})
        QVERIFY(box->isChecked());
    QVERIFY(form.CheckBox2->text().isEmpty());
    QVERIFY(form.CheckBox4->text().isEmpty());
    QCOMPARE(form.Memo6->toPlainText(), QString("Memo6"));
    QCOMPARE(form.Memo7->toPlainText(), QString("Memo7"));
    // Image2's pixmap matches its 120 by 100 design size.
    QCOMPARE(form.Image2->pixmap().size(), QSize(120, 100));
    QCOMPARE(form.Button6->text(), QString("Go!"));

    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // On every page all six tab buttons stay visible and the listed controls stay hidden.
    // StringGrid2 is let through the hidden check, since it sits on the folder page under the
    // check list.
    for (int page = 0; page < 6; ++page) {
        form.PageControl1->setActivePageIndex(page);
        for (int i = 0; i < 6; ++i)
            QVERIFY(form.PageControl1->tabButton(i)->isVisible());
        for (QWidget* hidden : std::initializer_list<QWidget*>{
                 form.StringGrid2, form.Image2, form.Button6, form.Memo6, form.Memo7})
            QVERIFY(!hidden->isVisible() || hidden == form.StringGrid2);
    }
    // The grid lies beneath the check list, so it is never what the pointer reaches.
    form.PageControl1->setActivePageIndex(1);
    // The point (340, 44) lies inside both StringGrid2 (x 336 to 424) and CheckListBox1 (x 336 to
    // 568). childAt returns the topmost child there, the check list's viewport, whose parent is
    // the list itself.
    QCOMPARE(form.PageControl1->page(1)->childAt(340, 44)->parentWidget(),
             static_cast<QWidget*>(form.CheckListBox1));
}

// Each row gives the registry text, the folder both directory lists must show, the title the scan
// derives, the pictures listed, and the one error expected (empty for none).
void WizardWindowTest::startUp_data() {
    QTest::addColumn<QString>("registry");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("pictures");
    QTest::addColumn<QString>("error");

    // Any value that is absent, empty, of the wrong type or not naming a usable folder leaves the
    // form at C:\, whose only picture is root.jpg.
    const QString c = "C:\\";
    const QStringList atC = {"root.jpg"};
    const QStringList atPhotos = {"a.jpg"};
    QTest::newRow("no key") << "Windows Registry Editor Version 5.00\r\n" << c << c << atC << "";
    QTest::newRow("other value") << QString::fromStdString(
                                        "Windows Registry Editor Version 5.00\r\n" + kKeyLine +
                                        "\r\n\"My Music\"=\"D:\\\\Photos\"\r\n")
                                 << c << c << atC << "";
    QTest::newRow("empty value") << QString::fromStdString(registryNaming("\"\"")) << c << c << atC
                                 << "";
    // A readable value moves the start to D:\Photos, and the album title becomes the folder's last
    // name.
    QTest::newRow("named folder") << QString::fromStdString(photosRegistry()) << "D:\\Photos"
                                  << "Photos" << atPhotos << "";
    // The drive letter is upper-cased, so "d:\Photos" shows as D:\Photos.
    QTest::newRow("lower-case drive")
        << QString::fromStdString(registryNaming("\"d:\\\\Photos\"")) << "D:\\Photos"
        << "Photos" << atPhotos << "";
    // A drive root keeps its whole path as the title, and the sandbox's D drive has no pictures at
    // its root.
    QTest::newRow("drive root") << QString::fromStdString(registryNaming("\"D:\\\\\"")) << "D:\\"
                                << "D:\\" << QStringList() << "";
    // hex(2) is the export format's expandable-string type; the row expects it to read as the same
    // D:\Photos folder.
    QTest::newRow("expandable text")
        << QString::fromStdString(
               registryNaming("hex(2):44,00,3a,00,5c,00,50,00,68,00,6f,00,74,00,6f,00,73,00,00,00"))
        << "D:\\Photos"
        << "Photos" << atPhotos << "";
    QTest::newRow("not text") << QString::fromStdString(registryNaming("dword:00000001")) << c << c
                              << atC << "Invalid data type for 'My Pictures'";
    QTest::newRow("folder gone") << QString::fromStdString(registryNaming("\"D:\\\\Gone\"")) << c
                                 << c << atC << "File not found.";
    QTest::newRow("a file, not a folder")
        << QString::fromStdString(registryNaming("\"D:\\\\Photos\\\\a.jpg\"")) << c << c << atC
        << "Invalid filename.";
}

void WizardWindowTest::startUp() {
    QFETCH(QString, registry);
    QFETCH(QString, folder);
    QFETCH(QString, title);
    QFETCH(QStringList, pictures);
    QFETCH(QString, error);
    Sandbox sandbox;
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writePicture("c/root.jpg", 40, 30);
    sandbox.writeRegistry(registry.toStdString());
    TForm1& form = sandbox.makeForm();

    // Comparing whole vectors also proves that no extra error box was shown.
    std::vector<std::string> expectedErrors;
    if (!error.isEmpty())
        expectedErrors.push_back(error.toStdString());
    QCOMPARE(sandbox.boxes.errors, expectedErrors);
    // The form opens on the intro page, with Next enabled and Back disabled.
    QCOMPARE(form.PageControl1->activePageIndex(), 0);
    QCOMPARE(form.Button2->text(), QString("Next ->"));
    QVERIFY(form.Button2->isEnabled());
    QVERIFY(!form.Button3->isEnabled());
    QCOMPARE(form.Tag, 0);
    QCOMPARE(QString::fromStdString(form.DirectoryListBox1->directory()), folder);
    QCOMPARE(QString::fromStdString(form.DirectoryListBox2->directory()), folder);
    // Both drive selectors follow the first letter of the start folder, and the first selector
    // shows it lower-cased with its colon; for example, "D:\Photos" gives "d:".
    QCOMPARE(form.DriveComboBox1->drive(), folder.at(0).toLatin1());
    QCOMPARE(form.DriveComboBox2->drive(), folder.at(0).toLatin1());
    QCOMPARE(form.DriveComboBox1->currentText(), folder.left(2).toLower());
    // The scan ran for the folder shown.
    QCOMPARE(form.titleOfAlbum->text(), title);
    QCOMPARE(listTexts(form.CheckListBox1), pictures);
}

// Uses the test run's own user config folder instead of a sandbox: drive D is mapped to a host
// folder taken from it, and two JPEGs are written into its Photos folder.
void WizardWindowTest::startUpReadsTheUserConfigFolder() {
    // The tests' own user config folder (OwnUserConfig) names D:\Photos.
    const std::string config = configFolder();
    FileSystem fileSystem(DriveMap::fromConfigFolder(config));
    const auto photos = fileSystem.drives().hostRoot('D');
    // The lookup of drive D must succeed before it is dereferenced for the folder path.
    QVERIFY(photos);
    QDir().mkpath(QString::fromStdString(*photos + "/Photos"));
    for (const char* name : {"Dog.jpg", "Beach.jpg"}) {
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(QString::fromStdString(*photos + "/Photos/" + name), "JPG"));
    }
    RecordingShell shell;
    RecordingBoxes boxes;
    // The form is built from the services directly, with recording shell and message boxes, so
    // opened paths and errors can be compared.
    TForm1 form(WizardServices{fileSystem, shell, boxes, config});
    QCOMPARE(boxes.errors, std::vector<std::string>());
    QCOMPARE(QString::fromStdString(form.DirectoryListBox1->directory()), QString("D:\\Photos"));
    // The list is in name order, so Beach.jpg comes first although Dog.jpg was written first.
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"Beach.jpg", "Dog.jpg"}));
}

// Sets up entries that must stay off the list: c.jpeg and d.jpg.bak by extension, f.jpg as a
// folder, .h.jpg as a hidden file and s.jpg as a named pipe. The read-only r.jpg and the upper-
// and mixed-case .jpg names must be listed.
void WizardWindowTest::scanListsOnlyPictures() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    for (const char* name : {"IMG_0001.JPG", "b.jpg", "c.jpeg", "d.jpg.bak", "e.JpG", "r.jpg"})
        sandbox.writePicture(std::string("d/Photos/") + name, 40, 30);
    QDir().mkpath(QString::fromStdString(sandbox.host("d/Photos/f.jpg")));
    sandbox.writePicture("d/Photos/.h.jpg", 40, 30);
    // mkfifo makes an entry that is neither a regular file nor a folder; a scan that opened it for
    // reading would wait for a writer.
    QCOMPARE(::mkfifo(sandbox.host("d/Photos/s.jpg").c_str(), 0644), 0);
    QFile::setPermissions(QString::fromStdString(sandbox.host("d/Photos/r.jpg")),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    TForm1& form = sandbox.makeForm();

    // Name order ignores case: b, e, IMG_0001, r.
    const QStringList listed = {"b.jpg", "e.JpG", "IMG_0001.JPG", "r.jpg"};
    QCOMPARE(listTexts(form.CheckListBox1), listed);
    // The grid repeats the list under a "Filename:" header row, so grid row n holds list row n -
    // 1.
    QCOMPARE(gridTexts(form.StringGrid2), QStringList("Filename:") + listed);
    QCOMPARE(checkFlags(form.CheckListBox1), QList<bool>({true, true, true, true}));
    // The count label puts the number on a line of its own.
    QCOMPARE(form.lblNumbOfPics->text(), QString("Number of images found: \n4"));
    QCOMPARE(form.titleOfAlbum->text(), QString("Photos"));
    // The first picture is selected and previewed; its path joins the folder and the name with a
    // backslash.
    QCOMPARE(form.CheckListBox1->currentRow(), 0);
    QVERIFY(form.Image1->hasPicture());
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\b.jpg"));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// Choices made for one folder are dropped when the scan runs for another. Flags, the typed title
// and the target folder list are rebuilt from the new folder.
void WizardWindowTest::scanRebuildsEverythingOnAChange() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30);
    sandbox.writePicture("d/Photos/c.jpg", 40, 30);
    sandbox.writePicture("d/Other/x.jpg", 40, 30);
    QDir().mkpath(QString::fromStdString(sandbox.host("c/Elsewhere")));
    TForm1& form = sandbox.makeForm();

    form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    form.CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
    form.titleOfAlbum->setText("My trip");
    // Moving the second folder list also moves its drive selector to C.
    form.DirectoryListBox2->setDirectory("C:\\Elsewhere");
    QCOMPARE(form.DriveComboBox2->drive(), 'C');

    // Entering another folder brings the second list and its drive back in step with the first.
    form.DirectoryListBox1->setDirectory("D:\\Other");
    QCOMPARE(listTexts(form.CheckListBox1), QStringList("x.jpg"));
    QCOMPARE(form.titleOfAlbum->text(), QString("Other"));
    QCOMPARE(form.DirectoryListBox2->directory(), std::string("D:\\Other"));
    QCOMPARE(form.DriveComboBox2->drive(), 'D');

    // Returning to Photos rescans it, so the two flags cleared earlier come back checked.
    form.DirectoryListBox1->setDirectory("D:\\Photos");
    QCOMPARE(checkFlags(form.CheckListBox1), QList<bool>({true, true, true}));
    QCOMPARE(form.titleOfAlbum->text(), QString("Photos"));
    QCOMPARE(form.DirectoryListBox2->directory(), std::string("D:\\Photos"));
    QCOMPARE(gridTexts(form.StringGrid2), QStringList({"Filename:", "a.jpg", "b.jpg", "c.jpg"}));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// A folder without pictures empties both lists, leaves no row selected and clears the preview that
// a.jpg had set.
void WizardWindowTest::scanOfAFolderWithoutPictures() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writeFile("d/Empty/readme.txt", "x");
    TForm1& form = sandbox.makeForm();
    QVERIFY(form.Image1->hasPicture());

    form.DirectoryListBox1->setDirectory("D:\\Empty");
    QCOMPARE(form.lblNumbOfPics->text(), QString("Number of images found: \n0"));
    QCOMPARE(gridTexts(form.StringGrid2), QStringList("Filename:"));
    QCOMPARE(form.CheckListBox1->count(), 0);
    QCOMPARE(form.CheckListBox1->currentRow(), -1);
    QVERIFY(!form.Image1->hasPicture());
    QVERIFY(form.Image1->drawnImage().isNull());
    QCOMPARE(form.titleOfAlbum->text(), QString("Empty"));
    QCOMPARE(form.DirectoryListBox2->directory(), std::string("D:\\Empty"));
}

// Hidden subfolders are left out, and the rest are sorted ignoring case: Alpha, beta, gamma, Zeta.
void WizardWindowTest::folderListShowsThePathAndSubfolders() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\\\\2003\""));
    for (const char* folder : {"d/Photos/2003/beta", "d/Photos/2003/Alpha", "d/Photos/2003/gamma",
                               "d/Photos/2003/.hidden", "d/Photos/2003/Zeta"})
        QDir().mkpath(QString::fromStdString(sandbox.host(folder)));
    sandbox.writePicture("d/Photos/2003/a.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();
    // The list must be on screen for visualItemRect and the double-click to act on real positions.
    showPage(form, 1);

    QStringList shown;
    // Each item carries its full path in Qt::UserRole, and that path is what is compared, not the
    // shown text.
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i)
        shown << form.DirectoryListBox1->item(i)->data(Qt::UserRole).toString();
    QCOMPARE(shown, QStringList({"D:\\", "D:\\Photos", "D:\\Photos\\2003",
                                 "D:\\Photos\\2003\\Alpha", "D:\\Photos\\2003\\beta",
                                 "D:\\Photos\\2003\\gamma", "D:\\Photos\\2003\\Zeta"}));
    QCOMPARE(form.DirectoryListBox1->currentRow(), 2);

    // A double-click enters; Enter enters the highlighted entry.
    const QRect alpha = form.DirectoryListBox1->visualItemRect(form.DirectoryListBox1->item(3));
    // Row 3 is Alpha, the first sorted subfolder after the three path rows.
    doubleClick(form.DirectoryListBox1->viewport(), alpha.center());
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("D:\\Photos\\2003\\Alpha"));
    QCOMPARE(form.titleOfAlbum->text(), QString("Alpha"));
    // Row 0 is the drive root, entered with Enter; its title is the root path itself.
    form.DirectoryListBox1->setCurrentRow(0);
    QTest::keyClick(form.DirectoryListBox1, Qt::Key_Return);
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("D:\\"));
    QCOMPARE(form.titleOfAlbum->text(), QString("D:\\"));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// A subfolder removed after the list was drawn is reported when it is entered. The list, the
// cleared flag and the typed title stay as they were.
void WizardWindowTest::enteringAFolderThatIsGoneChangesNothing() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    QDir().mkpath(QString::fromStdString(sandbox.host("d/Photos/Sub")));
    TForm1& form = sandbox.makeForm();
    showPage(form, 1);
    form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    form.titleOfAlbum->setText("typed");

    QDir(QString::fromStdString(sandbox.host("d/Photos/Sub"))).removeRecursively();
    const int sub = form.DirectoryListBox1->count() - 1;
    const QRect rect = form.DirectoryListBox1->visualItemRect(form.DirectoryListBox1->item(sub));
    doubleClick(form.DirectoryListBox1->viewport(), rect.center());
    QCOMPARE(sandbox.boxes.errors, errors({"File not found."}));
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("D:\\Photos"));
    QCOMPARE(checkFlags(form.CheckListBox1), QList<bool>({false}));
    QCOMPARE(form.titleOfAlbum->text(), QString("typed"));
}

// Every way of naming the folder already shown must leave the flags, typed title and selected row
// as set: a double-click on its own row, a path with doubled and trailing backslashes, an empty
// path, and choosing its drive. A rescan would have rechecked every flag.
void WizardWindowTest::reEnteringTheCurrentFolderChangesNothing() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();
    showPage(form, 1);
    form.CheckListBox1->item(1)->setCheckState(Qt::Unchecked);
    form.CheckListBox1->setCurrentRow(1);
    form.titleOfAlbum->setText("typed");

    const QRect current = form.DirectoryListBox1->visualItemRect(form.DirectoryListBox1->item(1));
    doubleClick(form.DirectoryListBox1->viewport(), current.center());
    form.DirectoryListBox1->setDirectory("D:\\\\Photos\\");
    form.DirectoryListBox1->setDirectory("");
    form.DriveComboBox1->setDrive('D');
    QCOMPARE(checkFlags(form.CheckListBox1), QList<bool>({true, false}));
    QCOMPARE(form.titleOfAlbum->text(), QString("typed"));
    QCOMPARE(form.CheckListBox1->currentRow(), 1);
}

// Choosing a drive moves both folder lists and both drive selectors, and each drive keeps its own
// current folder.
void WizardWindowTest::driveSelectorMovesTheFolderList() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writePicture("c/top.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();

    // Choosing C: goes to C's current folder, which start-up left at its root.
    form.DriveComboBox1->setCurrentIndex(form.DriveComboBox1->findText("c:"));
    // setCurrentIndex alone doesn't emit activated, which Qt sends only for a user's choice, so
    // the test emits it as a user's pick would.
    emit form.DriveComboBox1->activated(form.DriveComboBox1->currentIndex());
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("C:\\"));
    QCOMPARE(form.DriveComboBox1->drive(), 'C');
    QCOMPARE(listTexts(form.CheckListBox1), QStringList("top.jpg"));
    QCOMPARE(form.DirectoryListBox2->directory(), std::string("C:\\"));
    QCOMPARE(form.DriveComboBox2->drive(), 'C');

    // Back to D: returns to the folder the drive kept.
    form.DriveComboBox1->setDrive('D');
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("D:\\Photos"));

    // A drive whose medium is gone: reported, and nothing moves.
    QDir(QString::fromStdString(sandbox.host("c"))).removeRecursively();
    form.DriveComboBox1->setCurrentIndex(form.DriveComboBox1->findText("c:"));
    emit form.DriveComboBox1->activated(form.DriveComboBox1->currentIndex());
    QCOMPARE(sandbox.boxes.errors, errors({"File not found."}));
    QCOMPARE(form.DirectoryListBox1->directory(), std::string("D:\\Photos"));
    QCOMPARE(form.DriveComboBox1->drive(), 'D');
    // After the failed pick the selector text returns to d: instead of keeping c:.
    QCOMPARE(form.DriveComboBox1->currentText(), QString("d:"));
}

// Each row gives a picture size and the size the preview draws it at inside Image1's 329 by 201
// area, keeping the aspect. 1000 by 500 is width-bound at 329 by 164. 800 by 500 would be 329 by
// 205 at full width, so it is height-bound at 321 by 201. 600 by 800 gives 150 by 201.
void WizardWindowTest::previewDrawnSizes_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("drawn");
    QTest::newRow("wide") << QSize(1000, 500) << QSize(329, 164);
    QTest::newRow("a little wide") << QSize(800, 500) << QSize(321, 201);
    QTest::newRow("tall") << QSize(600, 800) << QSize(150, 201);
    QTest::newRow("square") << QSize(500, 500) << QSize(201, 201);
    QTest::newRow("very wide") << QSize(2000, 500) << QSize(329, 82);
    // A picture smaller than the area is enlarged to it just as larger ones are reduced: 100 by 50
    // draws at 329 by 164.
    QTest::newRow("small, enlarged") << QSize(100, 50) << QSize(329, 164);
    // An extreme ratio pins the pixel count of the narrow side.
    QTest::newRow("one by three") << QSize(1, 3) << QSize(66, 201);
}

void WizardWindowTest::previewDrawnSizes() {
    QFETCH(QSize, picture);
    QFETCH(QSize, drawn);
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    // A solid red picture lets the test tell drawn pixels from the page background.
    sandbox.writePicture("d/Photos/p.jpg", picture.width(), picture.height(), QColor(200, 0, 0));
    TForm1& form = sandbox.makeForm();
    QCOMPARE(form.Image1->drawnImage().size(), drawn);

    // Drawn from the top-left corner; the rest shows the page.
    form.PageControl1->setActivePageIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // grab renders the widget as shown, so the checks see the placement and not only the stored
    // image.
    const QImage shown = form.Image1->grab().toImage();
    QCOMPARE(shown.size(), QSize(329, 201));
    QVERIFY(qRed(shown.pixel(0, 0)) > 150 && qGreen(shown.pixel(0, 0)) < 60);
    // The last drawn pixel must be red, and the pixel just past the drawn width or height must
    // show the window colour, so the picture neither spills into the rest of the area nor is
    // offset from the corner.
    const QPoint last(drawn.width() - 1, drawn.height() - 1);
    QVERIFY(qRed(shown.pixel(last)) > 150 && qGreen(shown.pixel(last)) < 60);
    const QColor page = form.palette().color(QPalette::Window);
    if (drawn.width() < 329)
        QCOMPARE(QColor(shown.pixel(drawn.width(), 0)), page);
    if (drawn.height() < 201)
        QCOMPARE(QColor(shown.pixel(0, drawn.height())), page);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// A deleted file and a file that isn't a JPEG each fail when the second picture is selected. The
// second reports libjpeg's JERR_NO_SOI code, raised when the data doesn't begin with a
// start-of-image marker.
void WizardWindowTest::previewKeepsTheOldPictureOnFailures_data() {
    QTest::addColumn<QByteArray>("content"); // empty: the file is deleted
    QTest::addColumn<QString>("error");
    QTest::newRow("deleted") << QByteArray() << "Cannot open file D:\\Photos\\b.jpg.";
    QTest::newRow("not a JPEG") << QByteArray("hello, no picture here")
                                << QString("JPEG error #%1.").arg(JERR_NO_SOI);
}

// a.jpg (60 by 30) draws at 329 by 164 and b.jpg (40 by 30) would draw at 268 by 201. After the
// failure the drawn image must still be a's, while the list selection has moved to row 1.
void WizardWindowTest::previewKeepsTheOldPictureOnFailures() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();
    const QImage before = form.Image1->drawnImage();
    QVERIFY(!before.isNull());

    if (content.isEmpty())
        QVERIFY(QFile::remove(QString::fromStdString(sandbox.host("d/Photos/b.jpg"))));
    else
        sandbox.writeFile("d/Photos/b.jpg", content.toStdString());
    form.CheckListBox1->setCurrentRow(1);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>{error.toStdString()});
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\a.jpg"));
    QCOMPARE(form.Image1->drawnImage(), before);
    QCOMPARE(form.CheckListBox1->currentRow(), 1);
}

// A zero-byte picture is accepted when selected, so no error shows yet and it becomes the
// preview's path. The failure comes when it is painted: two repaints, each with events processed,
// must still give one error (JERR_INPUT_EMPTY) and an empty drawn image.
void WizardWindowTest::emptyFileFailsOnceWhenDrawn() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    sandbox.writeFile("d/Photos/z.jpg", "");
    TForm1& form = sandbox.makeForm();

    form.CheckListBox1->setCurrentRow(1);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\z.jpg"));
    form.PageControl1->setActivePageIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Image1->repaint();
    QCoreApplication::processEvents();
    form.Image1->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(
        sandbox.boxes.errors,
        std::vector<std::string>{QString("JPEG error #%1.").arg(JERR_INPUT_EMPTY).toStdString()});
    QVERIFY(form.Image1->drawnImage().isNull());
}

void WizardWindowTest::checkFlagsByClickAndSpace() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30);
    sandbox.writePicture("d/Photos/c.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();
    form.PageControl1->setActivePageIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The rows are a, b and c; the first click aims at the check box of row 2, found through
    // checkIndicatorRect.
    QListWidget* list = form.CheckListBox1;

    // The check box of an item not selected: flag flipped, item selected and previewed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, checkIndicatorRect(list, 2).center());
    QCOMPARE(checkFlags(list), QList<bool>({true, true, false}));
    QCOMPARE(list->currentRow(), 2);
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\c.jpg"));

    // The name only: selected and previewed, flag kept.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    QCOMPARE(checkFlags(list), QList<bool>({true, true, false}));
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\b.jpg"));

    // The space bar flips the selected flag and does not load again: a reload of the deleted
    // file would be reported.
    QVERIFY(QFile::remove(QString::fromStdString(sandbox.host("d/Photos/b.jpg"))));
    // Key events go to the focused widget, so the list takes focus before the space bar is sent.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(checkFlags(list), QList<bool>({true, false, false}));
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(checkFlags(list), QList<bool>({true, true, false}));
    QCOMPARE(list->currentRow(), 1);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());

    // The run reads the flags as they are now.
    list->item(0)->setCheckState(Qt::Unchecked);
    // imageList gives one entry per listed picture, with its name and its flag as read at call
    // time.
    const ImageList images = form.imageList();
    QCOMPARE(images.size(), std::size_t(3));
    QCOMPARE(images[0].included, false);
    QCOMPARE(images[1].listedName, std::string("b.jpg"));
    QCOMPARE(images[1].included, true);
}

// The grid changes only the preview. The check list's selection, which a double-click on the
// preview opens, stays on b.jpg.
void WizardWindowTest::gridPreviewsWhileTheCheckListStays() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30);
    TForm1& form = sandbox.makeForm();
    form.PageControl1->setActivePageIndex(1);
    form.show();
    // The test waits for the window to be active, not just exposed, so focus changes and Tab take
    // effect.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.CheckListBox1->setCurrentRow(1);
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\b.jpg"));

    // The grid comes just before the check list in the tab order.
    form.StringGrid2->setFocus();
    // Tab from the grid must land on the check list.
    QTest::keyClick(form.StringGrid2, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form.CheckListBox1));
    form.StringGrid2->setFocus();
    // Grid row 1 holds a.jpg, because row 0 is the "Filename:" header.
    QTest::keyClick(form.StringGrid2, Qt::Key_Down);
    QCOMPARE(form.StringGrid2->currentRow(), 1);
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\a.jpg"));
    QCOMPARE(form.CheckListBox1->currentRow(), 1);
    // Up from row 1 leaves the preview on a.jpg; the header row is no picture.
    QTest::keyClick(form.StringGrid2, Qt::Key_Up);
    QCOMPARE(form.Image1->picture()->path, std::string("D:\\Photos\\a.jpg"));

    // (300, 190) lies below a.jpg's drawn 329 by 164 but inside Image1's 329 by 201, so the whole
    // widget takes the double-click. The path opened is the check list's selection, b.jpg, not the
    // grid's preview.
    QTest::mouseDClick(form.Image1, Qt::LeftButton, {}, QPoint(300, 190));
    QCOMPARE(sandbox.shell.opened, std::vector<std::string>{"D:\\Photos\\b.jpg"});
}

void WizardWindowTest::doubleClickOpensTheSelectedPicture() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\\""));
    sandbox.writePicture("d/a b.jpg", 60, 30);
    TForm1& form = sandbox.makeForm();
    // The name with a space reaches the shell as one path.
    QTest::mouseDClick(form.Image1, Qt::LeftButton, {}, QPoint(5, 5));
    // A drive root joins with a doubled backslash.
    QCOMPARE(sandbox.shell.opened, std::vector<std::string>{"D:\\\\a b.jpg"});
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

void WizardWindowTest::doubleClickOnAnEmptyList() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    TForm1& form = sandbox.makeForm();
    // With no pictures in D:\Photos the list's current row is -1, so the double-click reports that
    // index and opens nothing.
    QTest::mouseDClick(form.Image1, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(sandbox.boxes.errors, errors({"List index out of bounds (-1)"}));
    QVERIFY(sandbox.shell.opened.empty());
}

// The shell answers later; each failure shows the error box naming what could not be opened.
void WizardWindowTest::openRequestsThatFailSayWhat() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    TForm1& form = sandbox.makeForm();
    // With a failure text set, every open request made to the recording shell fails with it.
    sandbox.shell.failure = "xdg-open failed with exit status 1";
    QTest::mouseDClick(form.Image1, Qt::LeftButton, {}, QPoint(5, 5));
    // Three requests: the preview's picture, the maker address behind Label14, and index.html in
    // the target folder, which follows the first list to D:\Photos.
    form.Label14->clicked();
    form.openAlbum->click();
    // The answers arrive later, so QTRY_COMPARE keeps processing events until all three errors are
    // in.
    QTRY_COMPARE(sandbox.boxes.errors.size(), std::size_t(3));
    const std::string why = " (xdg-open failed with exit status 1)";
    // Errors appear in the order the requests were made, each ending with the shell's reason in
    // brackets.
    QCOMPARE(sandbox.boxes.errors,
             (std::vector<std::string>{"Cannot open D:\\Photos\\a.jpg" + why,
                                       "Cannot open " + std::string(kMakerWebAddress) + why,
                                       "Cannot open D:\\Photos\\index.html" + why}));

    // Once the shell succeeds, a new request adds no error and is recorded as opened.
    sandbox.shell.failure.clear();
    form.openAlbum->click();
    QCoreApplication::processEvents();
    QCOMPARE(sandbox.boxes.errors.size(), std::size_t(3));
    QCOMPARE(sandbox.shell.opened.back(), std::string("D:\\Photos\\index.html"));
}

void WizardWindowTest::sortOrderReordersTheListKeepingFlags() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30, Qt::red);
    sandbox.writePicture("d/Photos/IMG_10.jpg", 40, 30, Qt::blue);
    sandbox.writePicture("d/Photos/IMG_2.jpg", 40, 30, Qt::red);
    TForm1& form = sandbox.makeForm();
    // By name ignores case and compares character by character, so IMG_10 precedes IMG_2 because
    // '1' comes before '2'. The natural order compares digit runs as numbers, putting 2 before 10.
    QCOMPARE(form.sortOrderBox->currentText(), QString("By name"));
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "IMG_10.jpg", "IMG_2.jpg"}));
    form.CheckListBox1->item(2)->setCheckState(Qt::Unchecked);
    form.CheckListBox1->setCurrentRow(1);

    // Reordering must move each flag and the selection with its picture.
    form.sortOrderBox->setCurrentIndex(1); // natural
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "IMG_2.jpg", "IMG_10.jpg"}));
    QCOMPARE(gridTexts(form.StringGrid2),
             QStringList({"Filename:", "a.jpg", "IMG_2.jpg", "IMG_10.jpg"}));
    // The cleared flag moves with IMG_2 from row 2 to row 1.
    QCOMPARE(checkFlags(form.CheckListBox1), QList<bool>({true, false, true}));
    QCOMPARE(form.CheckListBox1->currentRow(), 2); // the selected picture stays selected
    // IMG_10 is the blue picture, so blue in the preview shows that the preview followed it to row
    // 2.
    QVERIFY(qBlue(form.Image1->drawnImage().pixel(5, 5)) > 150);
    const ImageList images = form.imageList();
    QCOMPARE(images[1].listedName, std::string("IMG_2.jpg"));
    QVERIFY(!images[1].included);

    // A new folder is listed in the chosen order too.
    form.DirectoryListBox1->setDirectory("D:\\");
    // Leaving and re-entering Photos rescans it, and the scan lists in the chosen sort, not by
    // name.
    form.DirectoryListBox1->setDirectory("D:\\Photos");
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "IMG_2.jpg", "IMG_10.jpg"}));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// The Exif orientation swaps the picture's sides only while autoOrientBox is checked. 200 by 100
// draws at 329 by 164; turned, it is 100 by 200 and draws height-bound at 100 by 201.
void WizardWindowTest::autoOrientTurnsThePreview() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/p.jpg", 200, 100, QColor(200, 0, 0));
    // An APP1 Exif segment right after SOI: IFD0 holding Orientation 6 (a quarter clockwise).
    const std::string stored = sandbox.readFile("d/Photos/p.jpg");
    // The length is passed because the bytes contain NULs that would end a plain C string early.
    const std::string exif("\xFF\xE1\x00\x22"
                           "Exif\0\0"
                           "II*\0\x08\0\0\0\x01\0"
                           "\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0",
                           36);
    // The first two bytes are the JPEG start marker; the segment goes right after them and the
    // rest of the file follows unchanged.
    sandbox.writeFile("d/Photos/p.jpg", stored.substr(0, 2) + exif + stored.substr(2));
    TForm1& form = sandbox.makeForm();
    QVERIFY(!form.autoOrientBox->isChecked());
    QCOMPARE(form.Image1->drawnImage().size(), QSize(329, 164));
    // Checking the box redraws the current preview at once.
    form.autoOrientBox->setChecked(true);
    QCOMPARE(form.Image1->drawnImage().size(), QSize(100, 201));
    QVERIFY(form.albumSettings().autoOrient);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// The caption box edits a text file named after the selected picture, written when the selection
// or the page moves. The pictures are compared byte for byte at the end to show the captions never
// reach them.
void WizardWindowTest::captionBoxKeepsCaptionsBesideThePictures() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30, Qt::red);
    sandbox.writePicture("d/Photos/IMG_10.jpg", 40, 30, Qt::blue);
    sandbox.writePicture("d/Photos/IMG_2.jpg", 40, 30, Qt::red);
    // IMG_2 carries its own caption: EXIF ImageDescription "Harbour".
    const std::string stored = sandbox.readFile("d/Photos/IMG_2.jpg");
    // The length is given for the same reason as in the orientation test: the bytes hold NULs.
    const std::string exif("\xFF\xE1\x00\x2A"
                           "Exif\0\0"
                           "II*\0\x08\0\0\0\x01\0"
                           "\x0E\x01\x02\0\x08\0\0\0\x1A\0\0\0\0\0\0\0Harbour\0",
                           44);
    sandbox.writeFile("d/Photos/IMG_2.jpg", stored.substr(0, 2) + exif + stored.substr(2));
    const std::vector<std::string> pictures = {"a.jpg", "IMG_10.jpg", "IMG_2.jpg"};
    std::vector<std::string> before;
    // readFile returns "<missing>" for an absent file, so each picture must read as real content
    // before the form starts.
    for (const std::string& name : pictures) {
        before.push_back(sandbox.readFile("d/Photos/" + name));
        QCOMPARE_NE(before.back(), std::string("<missing>"));
    }

    TForm1& form = sandbox.makeForm();
    form.Button2->click(); // the folder page
    QCOMPARE(form.CheckListBox1->currentRow(), 0);
    QVERIFY(form.captionEdit->isEnabled());
    QCOMPARE(form.captionEdit->text(), QString());
    form.captionEdit->setFocus();
    // keyClicks types through the edit as a user would.
    QTest::keyClicks(form.captionEdit, "Sunset at the pier");
    // Moving the selection saves the typed text to a.txt with a line end, then loads the next
    // picture's caption, which is empty here.
    form.CheckListBox1->setCurrentRow(1); // the selection moves: the caption is kept
    QCOMPARE(sandbox.readFile("d/Photos/a.txt"), std::string("Sunset at the pier\n"));
    QCOMPARE(form.captionEdit->text(), QString());
    // A picture only looked at gets no file.
    QCOMPARE(sandbox.readFile("d/Photos/IMG_10.txt"), std::string("<missing>"));

    form.captionEdit->setText("Ten");
    // The text "Ten" is saved when the sort moves the selection, and it stays in the box because
    // the same picture is still selected.
    form.sortOrderBox->setCurrentIndex(1); // natural: IMG_10 moves to the end, still selected
    QCOMPARE(form.CheckListBox1->currentRow(), 2);
    QCOMPARE(form.captionEdit->text(), QString("Ten"));
    QCOMPARE(sandbox.readFile("d/Photos/IMG_10.txt"), std::string("Ten\n"));

    // With no text file, the caption comes from the picture's embedded description.
    form.CheckListBox1->setCurrentRow(1); // IMG_2: its own caption, and a typed one wins
    QCOMPARE(form.captionEdit->text(), QString("Harbour"));
    form.captionEdit->setText("The harbour at dawn");
    form.CheckListBox1->setCurrentRow(0);
    // Returning to row 0 loads a's caption back from a.txt.
    QCOMPARE(form.captionEdit->text(), QString("Sunset at the pier"));
    form.captionEdit->clear(); // an emptied box removes the file
    // Leaving the page saves too, and an empty caption deletes a.txt instead of writing an empty
    // line.
    form.Button2->click();     // the page changes
    QCOMPARE(form.PageControl1->activePageIndex(), 2);
    QCOMPARE(sandbox.readFile("d/Photos/a.txt"), std::string("<missing>"));
    // Back returns to the folder page, where IMG_2 shows the typed caption, not its embedded one.
    form.Button3->click();
    form.CheckListBox1->setCurrentRow(1);
    QCOMPARE(form.captionEdit->text(), QString("The harbour at dawn"));

    // No caption step may have changed any of the picture files.
    for (std::size_t i = 0; i < pictures.size(); ++i)
        QCOMPARE(sandbox.readFile("d/Photos/" + pictures[i]), before[i]);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// A caption file in another letter case is the one read and the one written: no second file
// appears beside it.
void WizardWindowTest::captionBoxWritesTheFileItRead() {
    Sandbox sandbox;
    sandbox.writeRegistry(photosRegistry());
    sandbox.writePicture("d/Photos/a.jpg", 40, 30, Qt::red);
    sandbox.writePicture("d/Photos/b.jpg", 40, 30, Qt::blue);
    sandbox.writeFile("d/Photos/a.TXT", "Old\n");

    TForm1& form = sandbox.makeForm();
    form.Button2->click(); // the folder page
    QCOMPARE(form.CheckListBox1->currentRow(), 0);
    // The upper-case a.TXT is read as a's caption, without its line end.
    QCOMPARE(form.captionEdit->text(), QString("Old"));
    form.captionEdit->setText("New");
    form.CheckListBox1->setCurrentRow(1);
    // "New" is written to a.TXT, and no lower-case a.txt appears.
    QCOMPARE(sandbox.readFile("d/Photos/a.TXT"), std::string("New\n"));
    QCOMPARE(sandbox.readFile("d/Photos/a.txt"), std::string("<missing>"));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

// Both boxes start unchecked, and albumSettings reflects their state at the time it is called.
void WizardWindowTest::captionAndLocationChoicesReachTheSettings() {
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    QCOMPARE(form.captionsBox->text(), QString("Show captions"));
    QCOMPARE(form.stripLocationBox->text(), QString("Leave out where pictures were taken"));
    QVERIFY(!form.albumSettings().showCaptions);
    QVERIFY(!form.albumSettings().stripLocation);
    form.captionsBox->setChecked(true);
    form.stripLocationBox->setChecked(true);
    QVERIFY(form.albumSettings().showCaptions);
    QVERIFY(form.albumSettings().stripLocation);
}

// The download and the camera details: two boxes in the free rows under the background colour,
// clear of every other control of their page; the details only with the modern style.
void WizardWindowTest::shareChoicesReachTheSettingsFromFreeSpace() {
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    // The page is shown so that visibility counts only the controls shown on it.
    showPage(form, 4);
    QCOMPARE(form.zipBox->text(), QString("Offer the album as one download"));
    QCOMPARE(form.detailsBox->text(), QString("Show camera details"));
    for (QCheckBox* box : {form.zipBox, form.detailsBox}) {
        // A width at least the size hint keeps each box's text from being cut.
        QVERIFY(box->width() >= box->sizeHint().width());
        // Only visible direct children of the same page are compared, so hidden controls placed on
        // that page don't count.
        for (QWidget* other :
             box->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (other != box && other->isVisible())
                QVERIFY2(!box->geometry().intersects(other->geometry()),
                         qPrintable(box->objectName() + " " + other->objectName()));
    }
    QVERIFY(!form.albumSettings().zip);
    QVERIFY(!form.detailsBox->isEnabled());
    form.zipBox->setChecked(true);
    // pageStyle index 1 is the modern style, and only it enables detailsBox; switching back to
    // index 0 disables the box again.
    form.pageStyle->setCurrentIndex(1);
    QVERIFY(form.detailsBox->isEnabled());
    form.detailsBox->setChecked(true);
    QVERIFY(form.albumSettings().zip);
    QVERIFY(form.albumSettings().showDetails);
    form.pageStyle->setCurrentIndex(0);
    QVERIFY(!form.detailsBox->isEnabled());
}

// AVIF copies are the modern pages' only: the box is open with that style.
void WizardWindowTest::avifChoiceFollowsTheModernStyle() {
    // avifBox follows the same rule as detailsBox: disabled with style 0, enabled with style 1,
    // and read by albumSettings when checked.
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    QCOMPARE(form.avifBox->text(), QString("Also AVIF copies (smaller files, slower to make)"));
    QVERIFY(!form.avifBox->isEnabled());
    form.pageStyle->setCurrentIndex(1);
    QVERIFY(form.avifBox->isEnabled());
    QVERIFY(!form.albumSettings().avif);
    form.avifBox->setChecked(true);
    QVERIFY(form.albumSettings().avif);
    form.pageStyle->setCurrentIndex(0);
    QVERIFY(!form.avifBox->isEnabled());
}

// The test class is declared in this .cpp, so the moc include after the main macro compiles its
// meta-object code.
OMBREL_WIZARD_TEST_MAIN(WizardWindowTest)
#include "wizard_window_test.moc"
