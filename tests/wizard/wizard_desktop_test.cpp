// What a desktop user meets: where the keyboard focus goes, input during a run, the halted Next,
// the message boxes, and whether every specified text fits its control in the faces in use.
#include "wizard_fixture.h"

#include <QFontInfo>
#include <QMessageBox>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>

#include <latch>

using namespace ombrel;
using namespace ombrel::testing;

class WizardDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void focusStaysWhereEnterAndEscWork();
    void focusIsNextsAfterGoOn();
    void inputDuringARunIsDropped();
    void haltedNextLooksDisabled();
    void specifiedTextsFitTheirControls();
    void messageBoxShowsItsCaptionAndTakesEnter();
};

namespace {

void fillPhotos(Sandbox& sandbox) {
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    // Big enough that a run lasts a while.
    sandbox.writePicture("d/Photos/Beach.jpg", 2400, 1600, QColor(200, 40, 40));
    sandbox.writePicture("d/Photos/Dog.jpg", 1600, 2400, QColor(40, 200, 40));
}

void showForm(TForm1& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
}

void enter() {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

} // namespace

void WizardDesktopTest::focusStaysWhereEnterAndEscWork() {
    Sandbox sandbox;
    fillPhotos(sandbox);
    TForm1& form = sandbox.makeForm();
    showForm(form);
    QCOMPARE(QApplication::focusWidget(), form.Button2);

    // Enter in the title box goes on, and the box's page is hidden: the focus is Next's.
    form.Button2->click();
    form.Button2->click();
    form.titleOfAlbum->setFocus();
    enter();
    QCOMPARE(form.PageControl1->activePageIndex(), 3);
    QCOMPARE(QApplication::focusWidget(), form.Button2);
    enter();
    QCOMPARE(form.PageControl1->activePageIndex(), 4);
    form.Combo1->setFocus();
    enter(); // the run
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QCOMPARE(QApplication::focusWidget(), form.Button2);

    // Back walked with Enter to the first page, where it is disabled: Next, not End, takes over.
    form.Button3->setFocus();
    for (int page = 4; page >= 0; --page) {
        enter();
        QCOMPARE(form.PageControl1->activePageIndex(), page);
    }
    QCOMPARE(QApplication::focusWidget(), form.Button2);

    // A left panel the user chose keeps Enter and Esc; the page change leaves it alone.
    form.Memo9->setFocus();
    enter();
    QTest::keyClick(form.Memo9, Qt::Key_Escape);
    QCOMPARE(form.PageControl1->activePageIndex(), 0);
    QVERIFY(form.isVisible());
    QTest::keyClick(form.Button2, Qt::Key_Escape);
    QVERIFY(!form.isVisible());
}

// The real question box takes the focus while it is up; once the user goes on, Enter on the last
// page must end the program, not go back.
void WizardDesktopTest::focusIsNextsAfterGoOn() {
    Sandbox sandbox;
    fillPhotos(sandbox);
    sandbox.writePicture("d/Photos/Extra.jpeg", 20, 20, QColor(0, 0, 200)); // a finding
    QtMessageBoxes realBoxes;
    sandbox.boxes.goOnWith = [&](const std::string& text) {
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* button : box->buttons())
                if (button->text() == "Go on")
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        return realBoxes.goOn(text);
    };
    TForm1& form = sandbox.makeForm();
    showForm(form);
    for (int i = 0; i < 4; ++i)
        enter();
    QCOMPARE(form.PageControl1->activePageIndex(), 4);
    enter(); // the check's question, then the run
    QCOMPARE(sandbox.boxes.questions.size(), std::size_t(1));
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QTest::qWait(100); // what the window does once the box has gone
    QCOMPARE(form.focusWidget(), static_cast<QWidget*>(form.Button2));
    QTest::keyClick(form.focusWidget(), Qt::Key_Return);
    QVERIFY(!form.isVisible());
}

void WizardDesktopTest::inputDuringARunIsDropped() {
    Sandbox sandbox;
    fillPhotos(sandbox);
    // The run waits on its thread until the input below is sent, however fast it would be.
    std::latch inputSent(1);
    sandbox.runGate = [&] { inputSent.wait(); };
    TForm1& form = sandbox.makeForm();
    showForm(form);
    for (int i = 0; i < 4; ++i)
        form.Button2->click();

    bool sawTheRun = false;
    QTimer::singleShot(0, &form, [&] {
        sawTheRun = form.runWorking();
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QTest::keyClick(&form, Qt::Key_Escape);
        QTest::keyClick(form.Combo1, Qt::Key_Down);
        form.close();
        inputSent.count_down();
    });
    form.Button2->click();
    QVERIFY(sawTheRun);
    QVERIFY(form.isVisible());
    QCOMPARE(form.PageControl1->activePageIndex(), 5);
    QCOMPARE(form.Button2->text(), QString("Exit"));
    QCOMPARE(form.Combo1->currentIndex(), 2);
    QVERIFY(QFile::exists(QString::fromStdString(sandbox.host("d/Photos/index.html"))));
    // And the window takes input again.
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QCOMPARE(form.PageControl1->activePageIndex(), 4);
}

void WizardDesktopTest::haltedNextLooksDisabled() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    TForm1& form = sandbox.makeForm();
    showForm(form);
    // Green in either state would be a run's leftover; count the strongly green pixels.
    const auto greenPixels = [&] {
        const QImage image = form.Button2->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                count += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
            }
        return count;
    };
    QVERIFY(greenPixels() > 0);
    form.Button2->setText("Working...");
    form.Button2->setEnabled(false);
    QCOMPARE(greenPixels(), 0);
    QCOMPARE(form.Button2->palette().color(QPalette::Disabled, QPalette::ButtonText),
             form.Button1->palette().color(QPalette::Disabled, QPalette::ButtonText));
}

void WizardDesktopTest::specifiedTextsFitTheirControls() {
    Sandbox sandbox;
    sandbox.writeRegistry(registryNaming("\"D:\\\\Photos\""));
    TForm1& form = sandbox.makeForm();
    showForm(form);
    const int pageWidth = 665;

    // The faces really in use are the metric-alikes the layout was measured with.
    const QStringList dialogFaces = {"Microsoft Sans Serif", "Arial", "Liberation Sans", "Arimo"};
    const QStringList verdanaFaces = {"Verdana", "DejaVu Sans"};
    QVERIFY2(dialogFaces.contains(QFontInfo(form.Label3->font()).family()),
             qPrintable("dialog font is " + QFontInfo(form.Label3->font()).family() +
                        "; install fonts-liberation2"));
    QVERIFY2(verdanaFaces.contains(QFontInfo(form.Label19->font()).family()),
             qPrintable("Verdana is " + QFontInfo(form.Label19->font()).family()));

    // The two controls that give way to their text: the guidance line moves left from its
    // place, and the font list grows wider than designed.
    QCOMPARE(form.Label13->y(), 346);
    QVERIFY(form.Label13->x() <= 342);
    QCOMPARE(form.Combo2->pos(), QPoint(136, 240));
    QVERIFY(form.Combo2->width() >= 209);
    QCOMPARE(form.sortOrderBox->pos(), QPoint(576, 148));
    QVERIFY(form.sortOrderBox->width() >= 81);
    QVERIFY(form.sortOrderBox->geometry().right() < pageWidth);

    QStringList clipped;
    const auto check = [&](QWidget* control, const QString& text, bool fits) {
        if (!fits)
            clipped << control->objectName() + ": " + text;
    };
    // One-line labels show their whole text and end inside the page.
    for (QLabel* label : std::initializer_list<QLabel*>{
             form.Label19, form.Label21, form.Label22, form.Label24, form.Label20, form.Label23,
             form.Label1,  form.Label2,  form.Label3,  form.Label4,  form.Label5,  form.Label6,
             form.Label7,  form.Label11, form.Label8,  form.Label9,  form.Label10, form.Label12,
             form.Label15, form.Label14, form.Label13}) {
        const int advance = label->fontMetrics().horizontalAdvance(label->text());
        check(label, label->text(), advance <= label->width() && label->x() + advance <= pageWidth);
    }
    // Word-wrapped labels hold all their lines.
    for (QLabel* label :
         std::initializer_list<QLabel*>{form.Label18, form.Label16, form.Label17, form.Label25})
        check(label, label->text(), label->heightForWidth(label->width()) <= label->height());
    // Left panel lines each take one line of the panel.
    for (Memo* memo : {form.Memo9, form.Memo1, form.Memo2, form.Memo3, form.Memo5, form.Memo8}) {
        const int room =
            memo->viewport()->width() - 2 * static_cast<int>(memo->document()->documentMargin());
        // A space at the end of a line hangs past the edge without wrapping it.
        for (const QString& line : memo->toPlainText().split('\n')) {
            QString shown = line;
            while (shown.endsWith(' '))
                shown.chop(1);
            check(memo, line, memo->fontMetrics().horizontalAdvance(shown) <= room);
        }
    }
    for (QCheckBox* box : {form.CheckBox1, form.CheckBox3})
        check(box, box->text(), box->sizeHint().width() <= box->width());
    const auto buttonFits = [](QPushButton* button, const QString& text) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        return button->fontMetrics().horizontalAdvance(text) + margin <= button->width();
    };
    for (const char* caption : {"Next ->", "Working...", "Exit"})
        check(form.Button2, caption, buttonFits(form.Button2, caption));
    for (QPushButton* button : {form.Button1, form.Button3, form.Button7})
        check(button, button->text(), buttonFits(button, button->text()));
    // Every entry of a list clear of its arrow.
    for (QComboBox* combo : {form.Combo1, form.Combo2, form.Combo3, form.sortOrderBox}) {
        for (int i = 0; i < combo->count(); ++i) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            const QSize needed = combo->style()->sizeFromContents(
                QStyle::CT_ComboBox, &option,
                QSize(combo->fontMetrics().horizontalAdvance(combo->itemText(i)),
                      combo->fontMetrics().height()),
                combo);
            check(combo, combo->itemText(i) + " needs " + QString::number(needed.width()),
                  needed.width() <= combo->width());
        }
    }
    const QPushButton* lastTab = form.PageControl1->tabButton(5);
    check(form.PageControl1, lastTab->text(),
          lastTab->geometry().right() < form.PageControl1->width());
    // The new-folder dialog too.
    TfrmNewFolder& dialog = sandbox.newFolderDialog();
    check(dialog.Label4, dialog.Label4->text(),
          dialog.Label4->fontMetrics().horizontalAdvance(dialog.Label4->text()) <=
              dialog.Label4->width());
    for (QPushButton* button : {dialog.Button1, dialog.Button2})
        check(button, button->text(), buttonFits(button, button->text()));
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("\n")));
}

void WizardDesktopTest::messageBoxShowsItsCaptionAndTakesEnter() {
    QWidget window;
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QtMessageBoxes boxes;
    boxes.showOver(&window);
    bool checked = false;
    QTimer::singleShot(0, &window, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        // Enter presses OK, wherever the checks below stop.
        const auto pressEnter = qScopeGuard([box] { QTest::keyClick(box, Qt::Key_Return); });
        QCOMPARE(box->parentWidget(), &window);
        QVERIFY(box->width() >= QtMessageBoxes::minimumWidth());
        QCOMPARE(box->focusWidget(), box->button(QMessageBox::Ok));
        checked = true;
    });
    // A short text, whose own width would leave the caption cut short.
    boxes.error("No.");
    QVERIFY(checked);
    QVERIFY(!QApplication::activeModalWidget());
}

OMBREL_WIZARD_TEST_MAIN(WizardDesktopTest)
#include "wizard_desktop_test.moc"
