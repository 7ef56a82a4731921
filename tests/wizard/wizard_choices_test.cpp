// Choices remembered from one run to the next, on request: kept after a run, restored at the
// next start, forgotten when the box is cleared, and a damaged file read as far as it goes.
#include "wizard_fixture.h"

#include "selection/remembered_choices.h"
#include "setting_values.h"

#include <QRegularExpression>

using namespace ombrel;
using namespace ombrel::testing;

class WizardChoicesTest : public QObject {
    Q_OBJECT
private slots:
    void withoutAFileNothingChanges();
    void keptAfterARunAndRestoredAtTheNextStart();
    void clearedBoxForgetsThemAfterTheRun();
    void damagedFileFallsBackAndSaysSoOnTheFirstPage_data();
    void damagedFileFallsBackAndSaysSoOnTheFirstPage();
    void eachKeptSettingComesBackThroughItsControl();
};

namespace {

// Three pictures of different sizes and colours; with natural order IMG_9 comes before IMG_10,
// while plain text order puts IMG_10 first because '1' sorts before '9'.
void fillFolder(Sandbox& sandbox, const std::string& folder) {
    sandbox.writePicture(folder + "/Beach day.jpg", 320, 200, QColor(200, 40, 40));
    sandbox.writePicture(folder + "/IMG_10.jpg", 150, 300, QColor(40, 200, 40));
    sandbox.writePicture(folder + "/IMG_9.jpg", 64, 64, QColor(40, 40, 200));
}

// Walks from the first page to the end of a run.
void runToTheEnd(TForm1& form) {
    // Five clicks of Button2 take the wizard from page 0 to page 5, and the click made on page 4
    // is the one that starts the run.
    for (int i = 0; i < 5; ++i)
        form.Button2->click();
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
}

// Where the remembered choices live inside the sandbox; readFile gives "<missing>" for it when no
// file is there, and the tests compare against that text.
const std::string kFile = "config/choices.ini";

} // namespace

void WizardChoicesTest::withoutAFileNothingChanges() {
    Sandbox sandbox;
    // The C++ literal puts the quoted path in the registry with its backslash doubled, and it is
    // read back as D:\Photos, as the source folder check at the end of this block shows.
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    fillFolder(sandbox, "d/Photos");
    TForm1& form = sandbox.makeForm();
    QVERIFY(!form.rememberBox->isChecked());
    QVERIFY(form.choicesNotice->isHidden());
    QCOMPARE(form.rememberBox->text(), QString("Remember these choices"));
    // The box sits on page 4, the page before the run, at a fixed place; the notice about a
    // damaged file belongs to the first page.
    QCOMPARE(form.rememberBox->geometry(), QRect(416, 344, 241, 17));
    QCOMPARE(form.rememberBox->parentWidget(), form.PageControl1->page(4));
    QCOMPARE(form.choicesNotice->parentWidget(), form.PageControl1->page(0));
    QCOMPARE(form.albumSettings().sourceFolder, std::string("D:\\Photos"));

    // A run with the box clear writes nothing into the config folder.
    runToTheEnd(form);
    // With the box clear, a run that ends normally shows no error box and leaves no file behind.
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QCOMPARE(sandbox.readFile(kFile), std::string("<missing>"));
}

// A first form changes many controls away from their starting values and runs with the box
// checked. The file is parsed on its own, and then a second form from the same sandbox stands for
// the next start.
void WizardChoicesTest::keptAfterARunAndRestoredAtTheNextStart() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    fillFolder(sandbox, "d/Photos");
    fillFolder(sandbox, "c/Trips/Coast");
    {
        TForm1& form = sandbox.makeForm();
        // Choosing this folder also sets the album folder and the title, which takes the folder's
        // last part, "Coast".
        form.DirectoryListBox1->setDirectory("C:\\Trips\\Coast");
        form.sortOrderBox->setCurrentIndex(static_cast<int>(PictureOrder::Natural));
        form.Label17Click(); // copy off, and its dependants with it
        form.subFolder->setText("pics");
        form.CheckBox4->setChecked(false);
        form.Combo1->setCurrentIndex(4);
        form.backColor->setText("#102030");
        form.Combo2->setCurrentIndex(0);
        // An index of -1 selects no font size, so the size comes back as an empty string.
        form.Combo3->setCurrentIndex(-1);
        form.textColor->setText("navy");
        form.CheckBox3->setChecked(false);
        form.autoOrientBox->setChecked(true);
        form.captionsBox->setChecked(true);
        form.pageStyle->setCurrentIndex(1);
        // Style index 1 is the modern style, and the display size is enabled under that style.
        form.displaySize->setValue(1024);
        form.rememberBox->setChecked(true);
        runToTheEnd(form);
        QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    }
    // The file is parsed here without a form, so the check covers what was written rather than
    // what a form makes of it.
    const ChoicesRead kept = parseChoices(sandbox.readFile(kFile));
    QVERIFY(!kept.someUnreadable);
    QCOMPARE(kept.choices.settings.sourceFolder, std::string("C:\\Trips\\Coast"));

    TForm1& form = sandbox.makeForm();
    QVERIFY(form.rememberBox->isChecked());
    QVERIFY(form.choicesNotice->isHidden());
    const AlbumSettings s = form.albumSettings();
    QCOMPARE(s.sourceFolder, std::string("C:\\Trips\\Coast"));
    QCOMPARE(s.albumFolder, std::string("C:\\Trips\\Coast"));
    // The drive list follows the restored folder and shows drive 'C'.
    QCOMPARE(form.DriveComboBox1->drive(), 'C');
    QCOMPARE(s.albumTitle, std::string("Coast"));
    // In natural order; without copies the thumbnails lie beside the pictures.
    QCOMPARE(listTexts(form.CheckListBox1).filter(QRegularExpression("^(?!.*-small)")),
             QStringList({"Beach day.jpg", "IMG_9.jpg", "IMG_10.jpg"}));
    QVERIFY(!s.copyPictures);
    QVERIFY(!form.subFolder->isEnabled() && !form.CheckBox4->isEnabled());
    // The sub folder text is kept even though copying is off and its control is disabled.
    QCOMPARE(s.imageSubfolder, std::string("pics"));
    QVERIFY(!s.redirectPage);
    // Combo1 index 4, chosen above, comes back as 6 pictures per row.
    QCOMPARE(s.picturesPerRow, 6);
    QCOMPARE(s.backgroundColor, std::string("#102030"));
    // Combo2 index 0 is the first entry of kFontFaces.
    QCOMPARE(s.fontFace, std::string(kFontFaces[0]));
    QCOMPARE(s.fontSize, std::string());
    QCOMPARE(s.textColor, std::string("navy"));
    QVERIFY(!s.convertSpaces);
    QVERIFY(s.autoOrient);
    QVERIFY(s.showCaptions);
    QVERIFY(s.style == PageStyle::Modern);
    QVERIFY(form.displaySize->isEnabled());
    QCOMPARE(s.displaySize, 1024);
    // The title's own choices start as designed.
    QVERIFY(s.showTitle);
    // Even with restored choices, the form opens on the first page and not on the page where the
    // box sits.
    QCOMPARE(form.PageControl1->activePageIndex(), 0);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
}

void WizardChoicesTest::clearedBoxForgetsThemAfterTheRun() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    fillFolder(sandbox, "d/Photos");
    // If any file is present at the start, the box is checked, and this single line gives 3
    // pictures per row.
    sandbox.writeFile(kFile, "pictures-per-row=3\n");
    TForm1& form = sandbox.makeForm();
    QVERIFY(form.rememberBox->isChecked());
    QCOMPARE(form.albumSettings().picturesPerRow, 3);
    form.rememberBox->setChecked(false);
    // Only a run that ends normally acts on the box.
    form.Button2->click();
    form.Button1->click();
    // Going one page on and leaving through Button1 leaves the file exactly as it was written.
    QCOMPARE(sandbox.readFile(kFile), std::string("pictures-per-row=3\n"));

    TForm1& again = sandbox.makeForm();
    again.rememberBox->setChecked(false);
    // A full run with the box clear deletes the file, so a third start finds no file and shows the
    // box clear.
    runToTheEnd(again);
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QCOMPARE(sandbox.readFile(kFile), std::string("<missing>"));
    QVERIFY(!sandbox.makeForm().rememberBox->isChecked());
}

void WizardChoicesTest::damagedFileFallsBackAndSaysSoOnTheFirstPage_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("notice");
    QTest::addColumn<QString>("source");
    // 99 pictures per row and the Papyrus face are rejected, while the source folder and the text
    // colour are taken, so the notice shows.
    QTest::newRow("partly valid") << QByteArray("pictures-per-row=99\n"
                                                "font-face=Papyrus\n"
                                                "source-folder=C:\\Trips\n"
                                                "text-color=navy\n")
                                  << true << "C:\\Trips";
    // C:\Gone does not exist in the sandbox, so the source falls back to the registry's D:\Photos,
    // while navy is still taken.
    QTest::newRow("folder gone") << QByteArray("source-folder=C:\\Gone\ntext-color=navy\n") << true
                                 << "D:\\Photos";
    // A file in another program's settings format, none of whose lines can be read.
    QTest::newRow("foreign") << QByteArray("[General]\ngeometry=@ByteArray(\\x1\\0)\n") << true
                             << "D:\\Photos";
    // The explicit length of 16 keeps the zero bytes, which would otherwise end the literal early.
    QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << true
                            << "D:\\Photos";
    // A file that is fully readable shows no notice.
    QTest::newRow("valid") << QByteArray("text-color=navy\n") << false << "D:\\Photos";
}

void WizardChoicesTest::damagedFileFallsBackAndSaysSoOnTheFirstPage() {
    QFETCH(QByteArray, file);
    QFETCH(bool, notice);
    QFETCH(QString, source);
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    fillFolder(sandbox, "d/Photos");
    fillFolder(sandbox, "c/Trips");
    sandbox.writeFile(kFile, file.toStdString());
    TForm1& form = sandbox.makeForm();
    // The window has to be shown, because isVisible on the notice is false for as long as the
    // window is hidden.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(sandbox.boxes.errors, std::vector<std::string>());
    QVERIFY(form.rememberBox->isChecked());
    QCOMPARE(form.PageControl1->activePageIndex(), 0);
    QCOMPARE(form.choicesNotice->isVisible(), notice);
    const AlbumSettings s = form.albumSettings();
    QCOMPARE(QString::fromStdString(s.sourceFolder), source);
    // Every row gives 4, the starting value, because 99 is rejected and the other files do not set
    // this value.
    QCOMPARE(s.picturesPerRow, 4);
    QCOMPARE(s.fontFace, AlbumSettings().fontFace);
    // The text colour is kept wherever the file names navy; otherwise it is #000000.
    QCOMPARE(s.textColor, std::string(file.contains("navy") ? "navy" : "#000000"));

    // A run replaces the file with what it can read.
    runToTheEnd(form);
    // After the run, the file holds only what could be read, so it parses without unreadable parts
    // and the notice is hidden.
    QVERIFY(!parseChoices(sandbox.readFile(kFile)).someUnreadable);
    QVERIFY(form.choicesNotice->isHidden());
}

// Each remembered setting shown by a control of the pages comes back from the file into its own
// member, and no other, through that control. The source folder comes back through the folder
// lists, above.
void WizardChoicesTest::eachKeptSettingComesBackThroughItsControl() {
    for (const SettingRow& row : settingRows()) {
        // Rows without a key are skipped, as are folder paths, because a folder path needs a
        // folder that exists.
        if (!row.key || row.kind == SettingKind::FolderPath)
            continue;
        // Gives a text for the row's key together with a set of settings in which that member
        // differs from its default.
        const test::AwayValue away = test::awayFromDefault(row);
        // With the modern style, without which the display size does not count.
        const std::string style =
            row.member == SettingMember(&AlbumSettings::style) ? "" : "page-style=modern\n";
        Sandbox sandbox;
        sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
        fillFolder(sandbox, "d/Photos");
        sandbox.writeFile(kFile, style);
        // The expected settings start from a form that reads only the style line, and then only
        // the row's member is changed, through the member pointer held in the variant.
        AlbumSettings expected = sandbox.makeForm().albumSettings();
        std::visit([&](auto member) { expected.*member = away.settings.*member; }, row.member);
        const std::string line = std::string(row.key) + "=" + away.text;
        // The file is rewritten with the style line and this row's line, and a new start reads it
        // back.
        sandbox.writeFile(kFile, style + line + "\n");
        TForm1& form = sandbox.makeForm();
        QVERIFY2(form.choicesNotice->isHidden(), line.c_str());
        // An empty difference means that this line changed its own member and no other.
        const std::string difference = test::settingsDifference(form.albumSettings(), expected);
        QVERIFY2(difference.empty(), (line + ": " + difference).c_str());
    }
}

OMBREL_WIZARD_TEST_MAIN(WizardChoicesTest)
#include "wizard_choices_test.moc"
