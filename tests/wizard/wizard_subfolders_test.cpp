// "Include subfolders as albums": a box in free space on the folder page that writes the folder
// tree as linked albums on the same engine, with the pictures unchecked in each folder left out.
#include "media_fixtures.h"
#include "wizard_fixture.h"

using namespace ombrel;
using namespace ombrel::testing;

// A Qt Test class whose private slots each run as one test case.
class WizardSubfoldersTest : public QObject {
    Q_OBJECT
private slots:
    void boxLiesInFreeSpaceOnTheFolderPage();
    void writesTheTreeWithExclusionsPerFolder();
    void allMediaBoxLiesBesideItInFreeSpace();
    void allMediaBoxListsStillsAndClipsAndTheRunShowsThem();
};

// The box starts unchecked and is visible only while page 1 is active.
void WizardSubfoldersTest::boxLiesInFreeSpaceOnTheFolderPage() {
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    QVERIFY(!form.subfoldersBox->isChecked());
    QCOMPARE(form.subfoldersBox->text(), QString("Include subfolders as albums"));
    form.show();
    // Shown with the folder page only, under its guidance panel and level with the buttons.
    for (int index = 0; index < 6; ++index) {
        form.PageControl1->setActivePageIndex(index);
        QCOMPARE(form.subfoldersBox->isVisible(), index == 1);
    }
    form.PageControl1->setActivePageIndex(1);
    QWidget* page = form.PageControl1->page(1);
    const QRect box = form.subfoldersBox->geometry();
    // mapTo gives the page's origin in form coordinates, so the box's left edge lines up with the
    // page. Its vertical centre lines up with Button1.
    QCOMPARE(box.left(), page->mapTo(&form, QPoint(0, 0)).x());
    QCOMPARE(box.center().y(), form.Button1->geometry().center().y());
    // Its words whole, within the window, and clear of every other control.
    QVERIFY(box.width() >= form.subfoldersBox->sizeHint().width());
    QVERIFY(form.rect().contains(box));
    QVERIFY(!box.intersects(form.PageControl1->geometry()));
    // Checking every visible direct child of the form shows the box overlaps no other control, and
    // the failure names the one it hits.
    for (QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != form.subfoldersBox && other->isVisible())
            QVERIFY2(!box.intersects(other->geometry()), qPrintable(other->objectName()));
}

// Four pictures spread over three folder levels under D:\Photos.
void WizardSubfoldersTest::writesTheTreeWithExclusionsPerFolder() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    sandbox.writePicture("d/Photos/a.jpg", 64, 48);
    sandbox.writePicture("d/Photos/Trip/b.jpg", 64, 48);
    sandbox.writePicture("d/Photos/Trip/Day 1/c.jpg", 64, 48);
    sandbox.writePicture("d/Photos/Trip/Day 1/d.jpg", 64, 48);
    TForm1& form = sandbox.makeForm();
    form.subfoldersBox->setChecked(true);
    // The check list shows the folder in hand; what is unchecked there stays so.
    form.DirectoryListBox1->setDirectory("D:\\Photos\\Trip\\Day 1");
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"c.jpg", "d.jpg"}));
    form.CheckListBox1->item(0)->setCheckState(Qt::Unchecked);
    form.DirectoryListBox1->setDirectory("D:\\Photos");
    form.DirectoryListBox1->setDirectory("D:\\Photos\\Trip\\Day 1");
    QCOMPARE(form.CheckListBox1->item(0)->checkState(), Qt::Unchecked);
    form.DirectoryListBox1->setDirectory("D:\\Photos");
    for (int i = 0; i < 5; ++i)
        form.Button2->click();
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    // One progress count over the whole tree's included pictures.
    QCOMPARE(form.runProgress->maximum(), 3);

    const std::string top = sandbox.readFile("d/Photos/index.html");
    // The Trip link counts its whole subtree: b.jpg plus d.jpg gives 2, with c.jpg left out.
    QVERIFY(top.find("<a href=\"Trip\\index.html\">Trip</a><br>2 pictures") != std::string::npos);
    // Written beside its pictures, each sub-album lies in its own folder.
    QVERIFY(sandbox.readFile("d/Photos/Trip/index.html").find("Day 1\\index.html") !=
            std::string::npos);
    // The unchecked picture gets no page in its folder's album.
    QCOMPARE(sandbox.readFile("d/Photos/Trip/Day 1/c.html"), std::string("<missing>"));
    QVERIFY(sandbox.readFile("d/Photos/Trip/Day 1/d.html").find("images\\d.jpg") !=
            std::string::npos);
    // The folder keeps its space; only file names are converted, so no Day_1 folder appears.
    QVERIFY(!QDir(QString::fromStdString(sandbox.host("d/Photos/Trip/Day_1"))).exists());
}

// "Also HEIC pictures and videos": beside the subfolders box, moving nothing.
void WizardSubfoldersTest::allMediaBoxLiesBesideItInFreeSpace() {
    Sandbox sandbox;
    TForm1& form = sandbox.makeForm();
    QVERIFY(!form.allMediaBox->isChecked());
    QCOMPARE(form.allMediaBox->text(), QString("Also HEIC pictures and videos"));
    form.show();
    for (int index = 0; index < 6; ++index) {
        form.PageControl1->setActivePageIndex(index);
        QCOMPARE(form.allMediaBox->isVisible(), index == 1);
    }
    form.PageControl1->setActivePageIndex(1);
    const QRect box = form.allMediaBox->geometry();
    // The same placement rules as the subfolders box apply, except for the left-edge alignment.
    QCOMPARE(box.center().y(), form.Button1->geometry().center().y());
    QVERIFY(box.width() >= form.allMediaBox->sizeHint().width());
    QVERIFY(form.rect().contains(box));
    QVERIFY(!box.intersects(form.PageControl1->geometry()));
    for (QWidget* other : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (other != form.allMediaBox && other->isVisible())
            QVERIFY2(!box.intersects(other->geometry()), qPrintable(other->objectName()));
}

void WizardSubfoldersTest::allMediaBoxListsStillsAndClipsAndTheRunShowsThem() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    sandbox.writePicture("d/Photos/a.jpg", 64, 48);
    sandbox.writeFile("d/Photos/b.png", test::stillFixture("png", 64, 48));
    sandbox.writeFile("d/Photos/c.mp4", test::clipFixture("clip.mp4", "libx264", 64, 48));
    TForm1& form = sandbox.makeForm();
    form.DirectoryListBox1->setDirectory("D:\\Photos");
    // By default only the JPEG is listed. Checking the box relists the folder with the PNG and the
    // MP4 clip.
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg"}));
    form.allMediaBox->setChecked(true);
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "b.png", "c.mp4"}));
    for (int i = 0; i < 5; ++i)
        form.Button2->click();
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    // The PNG's page refers to a JPEG copy under images\jpeg, and the clip's page holds a video
    // element.
    QVERIFY(sandbox.readFile("d/Photos/b.html").find("images\\jpeg\\b.jpg") != std::string::npos);
    QVERIFY(sandbox.readFile("d/Photos/c.html").find("<video") != std::string::npos);
}

QTEST_MAIN(WizardSubfoldersTest)
#include "wizard_subfolders_test.moc"
