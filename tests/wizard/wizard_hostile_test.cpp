// The wizard's scan, folder list and preview on a folder nobody tidied: nothing hangs or
// crashes, only the pictures are listed, and a hostile picture ends in the error box.
#include "jpeg_fixtures.h"
#include "wizard_fixture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtTest>

#include <filesystem>
#include <fstream>
#include <jerror.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ombrel;
using namespace ombrel::testing;

// One slot builds a folder of odd entries and checks the list and the folder list; the other slot
// takes one altered JPEG per data row and previews it.
class WizardHostileTest : public QObject {
    Q_OBJECT
private slots:
    void carelessFolderListsOnlyPictures();
    void hostilePicturesEndInTheErrorBox_data();
    void hostilePicturesEndInTheErrorBox();
};

namespace {

// Encodes a filled image as a progressive JPEG in memory, and these bytes are the base that
// claimingSize and withRepeatedLastScan alter.
std::string progressiveJpeg(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return buffer.data().toStdString();
}

using fixtures::claimingSize;
using fixtures::withRepeatedLastScan;

} // namespace

void WizardHostileTest::carelessFolderListsOnlyPictures() {
    namespace fs = std::filesystem;
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    sandbox.writePicture("d/Photos/a.jpg", 40, 30);
    sandbox.writePicture("d/Photos/b.jpg", 30, 40);
    const fs::path photos = sandbox.host("d/Photos");
    // Qt cannot name files that are not UTF-8, nor remove them afterwards: plain calls do both.
    struct RemoveOddNames {
        fs::path photos;
        // The destructor runs however the test leaves, including after a failed check returns
        // early. With the error_code form, an entry that is already gone throws nothing.
        ~RemoveOddNames() {
            std::error_code ec;
            fs::remove_all(photos / "latin1-\xE9.jpg", ec);
            fs::remove_all(photos / "not-\xFF-utf8", ec);
        }
    } removeOddNames{photos};
    // Each name holds a copy of a.jpg's bytes, and the list check below shows that none of these
    // names is listed.
    for (const char* name : {"q?.jpg", "colon:.jpg", "tab\t.jpg", "latin1-\xE9.jpg"})
        std::ofstream(photos / name) << sandbox.readFile("d/Photos/a.jpg");
    // A FIFO named like a picture blocks any reader that opens it; the last check shows it is
    // still a FIFO afterwards.
    QCOMPARE(::mkfifo((photos / "fifo.jpg").c_str(), 0644), 0);
    // The first link points to itself, the second to an endless stream of zeros, and the third
    // back to the folder, which makes the folders loop.
    fs::create_symlink("loop.jpg", photos / "loop.jpg");
    fs::create_symlink("/dev/zero", photos / "zero.jpg");
    fs::create_symlink(".", photos / "again");
    fs::create_directory(photos / "not-\xFF-utf8");
    fs::create_directory(photos / "Sub");

    TForm1& form = sandbox.makeForm();
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(form.lblNumbOfPics->text(), QString("Number of images found: \n2"));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());

    // A link to the folder itself is a folder like any other: entering it scans the same files.
    QStringList shown;
    // Each folder list item keeps its drive-letter path in its UserRole data.
    for (int i = 0; i < form.DirectoryListBox1->count(); ++i)
        shown << form.DirectoryListBox1->item(i)->data(Qt::UserRole).toString();
    // The folder that is not UTF-8 is left out, while the link "again" is listed like Sub.
    QCOMPARE(shown, QStringList({"D:\\", "D:\\Photos", "D:\\Photos\\again", "D:\\Photos\\Sub"}));
    // Two loops deep, the same two files are found, and the title follows the last part of the
    // path.
    form.DirectoryListBox1->setDirectory("D:\\Photos\\again\\again");
    QCOMPARE(listTexts(form.CheckListBox1), QStringList({"a.jpg", "b.jpg"}));
    QCOMPARE(form.titleOfAlbum->text(), QString("again"));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QVERIFY(fs::is_fifo(photos / "fifo.jpg"));
}

void WizardHostileTest::hostilePicturesEndInTheErrorBox_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error"); // empty: the picture is drawn
    // The base is a 40x30 progressive picture, and each row changes only its header or its scans.
    const std::string small = progressiveJpeg(40, 30);
    QTest::newRow("claims 65535 square")
        << QByteArray::fromStdString(claimingSize(small, 65535, 65535))
        << QString("JPEG error #%1.").arg(JERR_IMAGE_TOO_BIG);
    QTest::newRow("progressive claims 65500 square")
        << QByteArray::fromStdString(claimingSize(small, 65500, 65500))
        << QString("Out of system resources.");
    QTest::newRow("2000 scans") << QByteArray::fromStdString(withRepeatedLastScan(small, 2000))
                                << QString("JPEG error #%1.").arg(JERR_BAD_SCAN_SCRIPT);
    // A picture that claims a large but workable size is drawn, and no box appears.
    QTest::newRow("progressive claims 3000 x 2000")
        << QByteArray::fromStdString(claimingSize(small, 3000, 2000)) << QString();
}

void WizardHostileTest::hostilePicturesEndInTheErrorBox() {
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    sandbox.writePicture("d/Photos/a.jpg", 60, 30);
    sandbox.writeFile("d/Photos/z.jpg", content.toStdString());
    TForm1& form = sandbox.makeForm();
    // Page 1 holds the picture list and the preview.
    form.PageControl1->setActivePageIndex(1);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Row 1 is z.jpg, which is listed after a.jpg.
    form.CheckListBox1->setCurrentRow(1);
    // The repaint draws the preview now, and processEvents delivers queued work, so any error box
    // is recorded before the comparison.
    form.Image1->repaint();
    QCoreApplication::processEvents();
    const std::vector<std::string> expected = error.isEmpty()
                                                  ? std::vector<std::string>()
                                                  : std::vector<std::string>{error.toStdString()};
    QCOMPARE(sandbox.boxes.errors, expected);
    // The error box does not close the window.
    QVERIFY(form.isVisible());
}

OMBREL_WIZARD_TEST_MAIN(WizardHostileTest)
#include "wizard_hostile_test.moc"
