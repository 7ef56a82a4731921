/*
 * Builds a fixed-size, six-page wizard window that gathers album settings, lists the pictures of a
 * source folder and runs album generation. The constructor lays every widget out at pixel
 * positions, wires each signal through guarded so that exceptions become error boxes, and then
 * FormCreate chooses the starting folders. Page changes go through pageStep, which raises Tag so
 * that the changing check answers true only during that call. Changing the source folder fills the
 * grid and the check list row for row, with grid row r matching list row r-1, and imageList reads
 * them back in that pairing. Pressing Next on page 4 runs generation on a worker thread, and
 * WindowRunObserver carries its progress back to this window's thread.
 */
#include "wizard/Unit1.h"

#include "album/generation_run.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/registry_store.h"
#include "platform/shell.h"
#include "selection/folder_scan.h"
#include "wizard/cfrmNewFolder.h"
#include "wizard/maker_info.h"
#include "wizard/message_boxes.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>

#include <exception>
#include <thread>

namespace ombrel {

namespace {

// Background colour shared by every header band and left-hand panel.
const QColor kBandColour(51, 45, 162);
const char* kCaptionNext = "Next ->";

// Sizes fonts in pixels so that text fits the fixed pixel boxes used across the whole layout.
QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// With a negative w the widget takes its natural size at (x, y); otherwise it gets width w and
// height h, or its size-hint height when h is negative. For example, comboBox passes h 21, so its
// height is fixed. The same widget is returned so that creation and placement chain in one
// expression.
template <class W> W* place(W* widget, const char* name, int x, int y, int w = -1, int h = -1) {
    widget->setObjectName(name);
    if (w < 0) {
        widget->adjustSize();
        widget->move(x, y);
    } else {
        widget->setGeometry(x, y, w, h < 0 ? widget->sizeHint().height() : h);
    }
    return widget;
}

QLabel* label(QWidget* page, const char* name, int x, int y, const QString& text) {
    return place(new QLabel(text, page), name, x, y);
}

// Word wrap with top-left alignment keeps long text inside the given fixed box, starting at its
// top line.
QLabel* wrappedLabel(QLabel* label, const char* name, int x, int y, int w, int h) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return place(label, name, x, y, w, h);
}

// Spans the page's full 665 px width at the top. setAutoFillBackground is needed, or a QLabel does
// not paint its palette's Window colour.
QLabel* headerBand(QWidget* page, const char* name, const QString& text) {
    auto* band = new QLabel(text, page);
    band->setObjectName(name);
    band->setGeometry(0, 0, 665, 33);
    band->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, kBandColour);
    palette.setColor(QPalette::WindowText, Qt::white);
    band->setPalette(palette);
    band->setFont(pixelFont("Verdana", 24, true));
    return band;
}

// The band colour goes on the Base and Text roles, unlike headerBand, which sets Window and
// WindowText.
Memo* bandMemo(QWidget* parent, const char* name, QRect geometry, int fontPixels,
               const std::vector<QString>& lines) {
    auto* memo = new Memo(parent);
    memo->setObjectName(name);
    memo->setGeometry(geometry);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, kBandColour);
    palette.setColor(QPalette::Text, Qt::white);
    memo->setPalette(palette);
    memo->setFont(pixelFont("Verdana", fontPixels));
    memo->setLines(lines);
    return memo;
}

// Sits just below the 33 px header band, at y 36, on the left side of each page.
Memo* leftPanel(QWidget* page, const char* name, const std::vector<QString>& lines) {
    return bandMemo(page, name, QRect(0, 36, 129, 321), 13, lines);
}

// Shows kMakerWebAddress as blue underlined text; connectHandlers routes its clicks to
// Label14Click.
ClickLabel* linkLabel(QWidget* page, const char* name, int x, int y) {
    auto* link = new ClickLabel(kMakerWebAddress, page);
    QFont font = pixelFont("Verdana", 11);
    font.setUnderline(true);
    link->setFont(font);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(palette);
    link->setCursor(Qt::PointingHandCursor);
    return place(link, name, x, y);
}

// Editable boxes get NoInsert so typed text never becomes a list item; albumSettings reads only
// the selected item in any case.
QComboBox* comboBox(QWidget* page, const char* name, int x, int y, int w, bool editable,
                    const QStringList& items, int index) {
    auto* combo = new QComboBox(page);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(index);
    return place(combo, name, x, y, w, 21);
}

// Every box made here starts checked.
QCheckBox* checkBox(QWidget* page, const char* name, QRect geometry, const QString& text) {
    auto* box = new QCheckBox(text, page);
    box->setChecked(true);
    return place(box, name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
}

// Passes what the run reports to the window's thread; the caption and enabled state wait until
// they are shown, so "Working..." is up before any file is touched.
class WindowRunObserver : public RunObserver {
public:
    // form_ is not owned; the observer lives on Button6Click's stack, and the worker is joined
    // before that frame ends.
    explicit WindowRunObserver(TForm1* form) : form_(form) {}

    // Blocking: the worker waits until the button has changed on the window's thread. This works
    // because that thread is inside Button6Click's event loop; a call from the window's own thread
    // would never return.
    void setNextButton(bool enabled, const std::string& caption) override {
        QMetaObject::invokeMethod(
            form_,
            [form = form_, enabled, text = QString::fromStdString(caption)] {
                form->Button2->setEnabled(enabled);
                form->Button2->setText(text);
            },
            Qt::BlockingQueuedConnection);
    }
    // Queued without waiting. done counts pictures already finished, so the bar shows done+1; the
    // first of 8 reads "1 of 8" through the "%v of %m" format.
    void pictureStarted(int done, int total, const std::string& listedName) override {
        QMetaObject::invokeMethod(
            form_,
            [form = form_, done, total, name = QString::fromStdString(listedName)] {
                form->runProgress->setRange(0, total);
                form->runProgress->setValue(done + 1);
                form->runProgress->show();
                form->runPicture->setText(name);
                form->runPicture->show();
            },
            Qt::QueuedConnection);
    }
    // The QImage wraps the canvas buffer, assuming rows packed at width*3 bytes, without owning
    // it. copy() gives the queued lambda its own pixels, which stay valid after the worker changes
    // or frees the canvas.
    void canvasHeld(const RgbImage& canvas) override {
        QImage image = QImage(canvas.pixels.data(), canvas.width, canvas.height, canvas.width * 3,
                              QImage::Format_RGB888)
                           .copy();
        QMetaObject::invokeMethod(
            form_, [form = form_, image] { form->Image2->setPixmap(QPixmap::fromImage(image)); },
            Qt::QueuedConnection);
    }

private:
    TForm1* form_;
};

} // namespace

// buildWindow must run before connectHandlers because the handlers refer to the widgets it
// creates. FormCreate runs last, so its folder changes already reach the connected change
// handlers.
TForm1::TForm1(WizardServices services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
    buildWindow();
    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow() {
    // fontconfig would put the wide DejaVu Sans in place of the design's narrow dialog font and
    // overflow the fixed label boxes; metric-alike sans faces go first. Verdana's own fallback,
    // DejaVu Sans, shares its metrics already.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Arial",
                                                 "Liberation Sans", "Arimo", "Nimbus Sans",
                                                 "Helvetica"});
    // The window has a fixed 685×456 size and a fixed starting position.
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    setFont(pixelFont("MS Sans Serif", 11));
    setFixedSize(685, 456);
    move(338, 152);

    PageControl1 = new PageControl(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(8, 0, 673, 409);
    // Pages take indexes 0 to 5 in this order; Button2Click and Button3Click test indexes 1, 4 and
    // 5.
    buildPage0(PageControl1->addPage("TabSheet6", "Intro"));
    buildPage1(PageControl1->addPage("TabSheet1", "Select a folder"));
    buildPage2(PageControl1->addPage("TabSheet2", "Enter a title"));
    buildPage3(PageControl1->addPage("TabSheet3", "Path to the finnished album"));
    buildPage4(PageControl1->addPage("TabSheet4", "A few choices "));
    buildPage5(PageControl1->addPage("TabSheet5", "Finnished!"));
    // The design leaves the last page active; FormCreate shows the first.
    PageControl1->setActivePageIndex(5);

    const QFont buttonFont = pixelFont("Verdana", 12);
    // End, Back and Next sit in one row below the pages, in that order from left to right.
    Button1 = place(new QPushButton("End", this), "Button1", 432, 416, 75, 33);
    Button3 = place(new QPushButton("<- Back", this), "Button3", 520, 416, 83, 33);
    Button2 = place(new QPushButton(kCaptionNext, this), "Button2", 608, 416, 75, 33);
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setFont(buttonFont);
        // Enter presses the focused button itself, and Next when no button has the focus.
        button->setAutoDefault(true);
    }
    Button2->setDefault(true);
    QPalette green = Button2->palette();
    green.setColor(QPalette::ButtonText, QColor(0, 128, 0));
    Button2->setPalette(green);
    // Back starts disabled on the first page. Button2Click enables it, and Button3Click disables
    // it again when stepping back from page 1.
    Button3->setEnabled(false);
    // Runs after every page is built because the order refers to widgets on all of them.
    setTabOrder();
}

void TForm1::buildPage0(QWidget* page) {
    Label19 = headerBand(page, "Label19", "Welcome!");
    Memo9 = leftPanel(page, "Memo9",
                      {"This is", "", "Ombrel Photo ", "Album", "version 1.0", "",
                       "We hope you'll ", "enjoy it. "});
    Label21 = label(
        page, "Label21", 184, 96,
        "This is THE program for you if you want to make a webbased Photo album in seconds.");
    Label22 = label(page, "Label22", 184, 112, "Please press \"Next ->\" to continue");
    // A double click on this label shows the credits message (Label24DblClick).
    Label24 = new ClickLabel(kLegalNotice, page);
    Label24->setFont(pixelFont("Verdana", 13));
    place(Label24, "Label24", 184, 201);
    Label20 = new QLabel(kRightsLine, page);
    Label20->setFont(pixelFont("Verdana", 11));
    place(Label20, "Label20", 184, 224);
    Label23 = linkLabel(page, "Label23", 184, 240);
}

// A folder list and the drive selector tied to it.
void TForm1::placeFolderList(QWidget* page, FolderListBox*& list, const char* listName,
                             QRect listGeometry, DriveComboBox*& drives, const char* drivesName,
                             QRect drivesGeometry) {
    // Both folder lists receive the same driveFolders_ member. Each list and its drive box are
    // linked both ways, so either one can update the other.
    list = new FolderListBox(services_.fileSystem, driveFolders_, page);
    list->setObjectName(listName);
    list->setGeometry(listGeometry);
    drives = new DriveComboBox(services_.fileSystem.drives().letters(), page);
    drives->setObjectName(drivesName);
    drives->setGeometry(drivesGeometry);
    list->setDriveCombo(drives);
    drives->setDirList(list);
}

void TForm1::buildPage1(QWidget* page) {
    Label1 = headerBand(page, "Label1", " Select a folder");
    Memo1 = leftPanel(page, "Memo1",
                      {"Welcome!", "", "First of all, you ", "have to specify ",
                       "where the images ", "are stored. "});
    placeFolderList(page, DirectoryListBox1, "DirectoryListBox1", QRect(136, 36, 193, 289),
                    DriveComboBox1, "DriveComboBox1", QRect(136, 338, 193, 21));

    // Made before the check list so that it lies beneath it.
    StringGrid2 = place(new QTableWidget(1, 1, page), "StringGrid2", 336, 40, 89, 129);
    StringGrid2->horizontalHeader()->hide();
    StringGrid2->verticalHeader()->hide();
    StringGrid2->setColumnWidth(0, 229);
    StringGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid2->setTabKeyNavigation(false);
    // Row 0 holds the "Filename:" header, and picture names start at row 1.
    StringGrid2->setItem(0, 0, new QTableWidgetItem("Filename:"));

    // Same position as the grid, so it covers it. It holds the same names one row earlier, without
    // the header.
    CheckListBox1 = place(new CheckListBox(page), "CheckListBox1", 336, 40, 233, 129);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    Image1 = place(new PreviewBox(page), "Image1", 336, 176, 329, 201);
    Image1->setToolTip("Doubleclick to view in default viewer");

    // Starts at 37 px high; DirectoryListBox1Change grows it to fit the count text.
    lblNumbOfPics = wrappedLabel(new QLabel(page), "lblNumbOfPics", 576, 36, 81, 37);
    Label18 = wrappedLabel(
        new QLabel("All files that are checked will be included in the photo album.", page),
        "Label18", 576, 80, 81, 65);
}

void TForm1::buildPage2(QWidget* page) {
    Label2 = headerBand(page, "Label2", " Enter a headline");
    Memo2 = leftPanel(page, "Memo2",
                      {"What do you want ", "to call this ", "Photo Album?", "",
                       "This is the caption ", "of the page and it ", "will be written on ",
                       "the top of the ", "page (unless you ", "uncheck the ",
                       "checkbox called ", "\"show this title on ", "the page\")"});
    Label3 = label(page, "Label3", 136, 36, "Title of your Photo Album:");
    titleOfAlbum = place(new QLineEdit(page), "titleOfAlbum", 136, 52, 393, 21);
    CheckBox1 = checkBox(page, "CheckBox1", QRect(136, 76, 217, 17), "show this title on the page");
}

void TForm1::buildPage3(QWidget* page) {
    Label4 = headerBand(page, "Label4", " Save the photo album ");
    Memo3 = leftPanel(page, "Memo3",
                      {"Where do you ", "want to save the ", "Photo Album once ",
                       "it has been made?"});
    Label5 = label(page, "Label5", 136, 36, "Please select a path:");
    placeFolderList(page, DirectoryListBox2, "DirectoryListBox2", QRect(136, 56, 289, 273),
                    DriveComboBox2, "DriveComboBox2", QRect(136, 338, 209, 21));
    Button7 = place(new QPushButton("New Folder...", page), "Button7", 352, 336, 75, 19);
    Button7->setAutoDefault(true);
    Label16 = wrappedLabel(new QLabel("Usually all the images are stored in a subfolder called "
                                      "\"images\". Ombrel photo album can create an image "
                                      "subfolder and copy all the images to that.",
                                      page),
                           "Label16", 440, 84, 217, 61);
    // This box has no text of its own. Clicking Label17 toggles it and enables or disables
    // subFolder, CheckBox4 and Label25 to match.
    CheckBox2 = checkBox(page, "CheckBox2", QRect(440, 144, 17, 17), QString());
    Label17 = new ClickLabel(
        "Create a subfolder for images and copy them there. Call this folder:", page);
    wrappedLabel(Label17, "Label17", 456, 144, 189, 41);
    subFolder = place(new QLineEdit("images", page), "subFolder", 440, 176, 225, 21);
    // Toggled by clicking Label25; disabled with its label while CheckBox2 is off.
    CheckBox4 = checkBox(page, "CheckBox4", QRect(440, 208, 17, 17), QString());
    Label25 = new ClickLabel(
        "Create a redirecting index.html file in that folder so no one can browse it", page);
    wrappedLabel(Label25, "Label25", 456, 208, 206, 41);
}

void TForm1::buildPage4(QWidget* page) {
    Label6 = headerBand(page, "Label6", " A couple of settings");
    Memo5 = leftPanel(page, "Memo5",
                      {"This is where you ", "have to make ", "some choices, ", "please choose ",
                       "what you would ", "like your photo ", "album to look like"});
    Label7 = label(page, "Label7", 136, 36, "Number of pictures on each row");
    // albumSettings turns the selected index back into a count by adding 2, so the items match
    // that only while the list starts at 2. The initial index 2 is read as 4 per row.
    QStringList perRow;
    for (int n = kMinPicturesPerRow; n <= kMaxPicturesPerRow; ++n)
        perRow << QString::number(n);
    Combo1 = comboBox(page, "Combo1", 136, 56, 209, false, perRow, 2);
    Label11 = label(page, "Label11", 136, 96, "Background color on all pages:");
    backColor = place(new QLineEdit("#FFFFFF", page), "backColor", 136, 112, 73, 21);
    Label8 = label(page, "Label8", 136, 224, "The headline should be written in this font...");
    QStringList faces;
    for (const char* face : kFontFaces)
        faces << face;
    Combo2 = comboBox(page, "Combo2", 136, 240, 209, false, faces, kDefaultFontFaceIndex);
    Label9 = label(page, "Label9", 136, 272, "...and this size...");
    QStringList sizes;
    for (const char* size : kFontSizes)
        sizes << size;
    // Editable for typing, but albumSettings takes only the selected entry.
    Combo3 = comboBox(page, "Combo3", 136, 288, 209, true, sizes, kDefaultFontSizeIndex);
    Label10 = label(page, "Label10", 136, 320, "...and this color");
    textColor = place(new QLineEdit("#000000", page), "textColor", 136, 336, 73, 21);
    CheckBox3 = checkBox(page, "CheckBox3", QRect(416, 56, 145, 17), "Convert spaces into '_'");

    // The bar and the picture name stay hidden until the run reports its first picture, and
    // Button6Click hides them again afterwards.
    runProgress = place(new QProgressBar(page), "runProgress", 416, 288, 241, 21);
    runProgress->setFormat("%v of %m");
    runProgress->hide();
    runPicture = place(new QLabel(page), "runPicture", 416, 312, 241, 17);
    runPicture->hide();
}

void TForm1::buildPage5(QWidget* page) {
    Label12 = headerBand(page, "Label12", " the work here is done...");
    Memo8 = leftPanel(page, "Memo8",
                      {"", "", "", "", "Thank you for ", "using ", "Photo Album 1.0!", "", ""});
    Label15 = new QLabel(kLegalNotice, page);
    Label15->setFont(pixelFont("Verdana", 13));
    place(Label15, "Label15", 144, 97);
    Label14 = linkLabel(page, "Label14", 144, 136);
    Label13 = label(page, "Label13", 342, 346,
                    "Click on \"Exit\" to end this program or \"Back\" to change the settings.");

    // The hidden work area.
    Image2 = place(new QLabel(page), "Image2", 136, 184, 120, 100);
    // Starts as a white thumbnail-sized canvas; canvasHeld replaces it with each canvas the run
    // reports.
    QPixmap canvas(kThumbnailWidth, kThumbnailHeight);
    canvas.fill(Qt::white);
    Image2->setPixmap(canvas);
    Button6 = place(new QPushButton("Go!", page), "Button6", 368, 200, 75, 25);
    Memo6 = place(new Memo(page), "Memo6", 632, 160, 529, 145);
    Memo6->setLines({"Memo6"});
    Memo7 = place(new Memo(page), "Memo7", 640, 144, 529, 89);
    Memo7->setLines({"Memo7"});
    // No focus, so tabbing never lands on these hidden controls.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Image2, Button6, Memo6, Memo7}) {
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
}

void TForm1::setTabOrder() {
    const std::vector<QWidget*> order = {
        Button2,        Button3,    Button1,           Memo9,          DirectoryListBox1,
        DriveComboBox1, Memo1,      StringGrid2,       CheckListBox1,  Memo2,
        titleOfAlbum,   CheckBox1,  Memo3,             DriveComboBox2, DirectoryListBox2,
        CheckBox2,      subFolder,  Button7,           CheckBox4,      Memo5,
        Combo1,         Combo2,     Combo3,            textColor,      backColor,
        CheckBox3,      Memo8};
    // Chains each widget to the next one in the list, so Tab follows the listed order across all
    // pages.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // Labels and the preview never take focus, so Enter and Esc reach keyPressEvent instead of
    // them.
    for (QWidget* w : std::initializer_list<QWidget*>{Label21, Label22, Label24, Label20, Label23,
                                                       Label15, Label14, Label13, Image1})
        w->setFocusPolicy(Qt::NoFocus);
}

void TForm1::connectHandlers() {
    // The changing check answers true only while pageStep runs.
    PageControl1->onChanging = [this] { return PageControl1Changing(); };
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { Button6Click(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { guarded([this] { Button7Click(); }); });

    // Change reports run inside whatever set the folder; that caller's guard reports errors.
    DirectoryListBox1->onChange = [this] { DirectoryListBox1Change(); };
    DriveComboBox1->onChange = [this] { DriveComboBox1Change(); };
    DirectoryListBox2->onChange = [this] { DirectoryListBox2Change(); };
    connect(DirectoryListBox1, &FolderListBox::enterRequested, this, [this](const QString& path) {
        guarded([&] { DirectoryListBox1->setDirectory(path.toStdString()); });
    });
    connect(DirectoryListBox2, &FolderListBox::enterRequested, this, [this](const QString& path) {
        guarded([&] { DirectoryListBox2->setDirectory(path.toStdString()); });
    });
    connect(DriveComboBox1, &DriveComboBox::driveRequested, this,
            [this](char letter) { guarded([&] { DriveComboBox1->setDrive(letter); }); });
    connect(DriveComboBox2, &DriveComboBox::driveRequested, this,
            [this](char letter) { guarded([&] { DriveComboBox2->setDrive(letter); }); });

    connect(CheckListBox1, &QListWidget::currentRowChanged, this,
            [this] { guarded([this] { CheckListBox1Click(); }); });
    // Reacts only while the grid has focus and the row really changed; the grid's rebuild in
    // DirectoryListBox1Change is also hidden by a signal blocker.
    connect(StringGrid2, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow, int) {
                if (StringGrid2->hasFocus() && row != previousRow)
                    guarded([&] { StringGrid2Click(row); });
            });
    connect(Image1, &PreviewBox::doubleClicked, this,
            [this] { guarded([this] { Image1DblClick(); }); });
    // A decoding error comes from inside a paint; it is shown once the paint is over.
    connect(
        Image1, &PreviewBox::drawFailed, this,
        [this](const QString& message) { showError(message.toStdString()); },
        Qt::QueuedConnection);

    connect(Label14, &ClickLabel::clicked, this, [this] { guarded([this] { Label14Click(); }); });
    // Both web links open the same address.
    connect(Label23, &ClickLabel::clicked, this, [this] { guarded([this] { Label14Click(); }); });
    connect(Label24, &ClickLabel::doubleClicked, this,
            [this] { guarded([this] { Label24DblClick(); }); });
    connect(Label17, &ClickLabel::clicked, this, [this] { guarded([this] { Label17Click(); }); });
    connect(Label25, &ClickLabel::clicked, this, [this] { guarded([this] { Label25Click(); }); });
}

// Any exception thrown by a handler ends in an error box. A std::exception passes its what() text;
// any other exception passes an empty string to errorBoxText.
template <class Handler> void TForm1::guarded(Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        showError(e.what());
    } catch (...) {
        showError(std::string());
    }
}

void TForm1::showError(const std::string& message) {
    services_.boxes.error(errorBoxText(message));
}

// Both lists start at the C drive root. When the registry key exists and holds a non-empty
// pictures path, that path replaces both folders, and its first character is taken as the drive
// letter. Any throw is reported by guarded and leaves the remaining steps undone.
void TForm1::FormCreate() {
    guarded([this] {
        PageControl1->setActivePageIndex(0);
        // The registry reader lives only here.
        const RegistryStore registry =
            RegistryStore::load(services_.configFolder, services_.fileSystem.drives());
        DirectoryListBox1->setDirectory("c:\\");
        DriveComboBox1->setDrive('C');
        DirectoryListBox2->setDirectory("C:\\");
        DriveComboBox2->setDrive('C');
        if (!registry.hasKey(kShellFoldersKey))
            return;
        const auto pictures = registry.readText(kShellFoldersKey, kMyPicturesValue);
        if (!pictures || pictures->empty())
            return;
        DirectoryListBox1->setDirectory(*pictures);
        DriveComboBox1->setDrive((*pictures)[0]);
        DirectoryListBox2->setDirectory(*pictures);
        DriveComboBox2->setDrive((*pictures)[0]);
    });
}

void TForm1::Button1Click() {
    close();
}

// Back becomes enabled first, even when the run below fails. On page 5 with the exit caption, Next
// closes the window; on page 4 it runs generation before stepping. If Button6Click throws, guarded
// catches the error before pageStep, so the wizard stays on page 4.
void TForm1::Button2Click() {
    Button3->setEnabled(true);
    const bool exit = Button2->text() == kCaptionExit;
    if (PageControl1->activePageIndex() == 5 && exit) {
        Button1Click();
        return;
    }
    if (PageControl1->activePageIndex() == 4 && !exit)
        Button6Click();
    pageStep(true);
}

// Restores the Next caption when leaving the last page. From page 1, the step lands on page 0,
// where Back has nothing to do.
void TForm1::Button3Click() {
    if (Button2->text() == kCaptionExit)
        Button2->setText(kCaptionNext);
    if (PageControl1->activePageIndex() == 1)
        Button3->setEnabled(false);
    pageStep(false);
}

bool TForm1::PageControl1Changing() {
    return Tag == 1;
}

// Tag is 1 only for the length of this call, so only the Next and Back buttons can move between
// pages.
void TForm1::pageStep(bool forward) {
    Tag = 1;
    PageControl1->selectNextPage(forward);
    Tag = 0;
}

// Copies the current widget state into one settings value.
AlbumSettings TForm1::albumSettings() const {
    AlbumSettings settings;
    settings.sourceFolder = DirectoryListBox1->directory();
    settings.albumFolder = DirectoryListBox2->directory();
    settings.albumTitle = titleOfAlbum->text().toStdString();
    settings.showTitle = CheckBox1->isChecked();
    settings.copyPictures = CheckBox2->isChecked();
    settings.imageSubfolder = subFolder->text().toStdString();
    settings.redirectPage = CheckBox4->isChecked();
    settings.convertSpaces = CheckBox3->isChecked();
    // Index plus 2, so index 0 gives 2 pictures per row and the initial index 2 gives 4.
    settings.picturesPerRow = Combo1->currentIndex() + 2;
    // With no selection, currentIndex is -1 and the face becomes an empty string; the size below
    // works the same way.
    settings.fontFace = Combo2->currentIndex() >= 0
                            ? Combo2->itemText(Combo2->currentIndex()).toStdString()
                            : std::string();
    // The entry selected in the list, not what was typed into the box.
    settings.fontSize = Combo3->currentIndex() >= 0
                            ? Combo3->itemText(Combo3->currentIndex()).toStdString()
                            : std::string();
    settings.textColor = textColor->text().toStdString();
    settings.backgroundColor = backColor->text().toStdString();
    return settings;
}

// Grid row r pairs with list row r-1, skipping the grid's header row. A missing grid cell gives an
// empty name, and a missing list item counts as unchecked.
ImageList TForm1::imageList() const {
    ImageList images;
    for (int row = 1; row < StringGrid2->rowCount(); ++row) {
        const QTableWidgetItem* cell = StringGrid2->item(row, 0);
        const QListWidgetItem* item = CheckListBox1->item(row - 1);
        images.push_back(ImageEntry{cell ? cell->text().toStdString() : std::string(),
                                    item && item->checkState() == Qt::Checked});
    }
    return images;
}

void TForm1::Button6Click() {
    const AlbumSettings settings = albumSettings();
    const ImageList images = imageList();
    RunOptions options;
    // hardware_concurrency may return 0, so at least one job is always used.
    options.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const bool nextHadFocus = Button2->hasFocus();

    // The engine works on its own thread while this one keeps painting; user input waits
    // in the queue until the run is over, as it would behind a busy window.
    WindowRunObserver observer(this);
    std::exception_ptr failure;
    QEventLoop loop;
    running_ = true;
    // The lambda captures locals by reference; all of them outlive the thread because join runs
    // before this function returns.
    std::thread worker([&] {
        try {
            runGeneration(settings, images, services_.fileSystem, observer, options);
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued to the loop, so a quit posted before exec starts still waits in the queue and
        // ends the loop once it runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Runs until the worker's quit arrives. This lets the observer's blocking calls be served
    // while input events are held back.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    // Cleared only after join, so closeEvent refuses to close for the whole run.
    running_ = false;
    runProgress->hide();
    runPicture->hide();
    // Focus goes back to Next only if it had focus before and the run left it enabled.
    if (nextHadFocus && Button2->isEnabled())
        Button2->setFocus();
    // Rethrown on the window's thread after cleanup, so the caller's guarded shows the error.
    if (failure)
        std::rethrow_exception(failure);
}

// Rebuilds the picture lists for the newly chosen source folder.
void TForm1::DirectoryListBox1Change() {
    const std::string folder = DirectoryListBox1->directory();
    {
        // Blocked so that the grid's rebuild raises no cell change and no preview.
        const QSignalBlocker gridBlocker(StringGrid2);
        StringGrid2->setRowCount(2);
        StringGrid2->setItem(0, 0, new QTableWidgetItem("Filename:"));
        // Cuts the grid back to its header row alone.
        StringGrid2->setRowCount(1);
        StringGrid2->setCurrentCell(0, 0);
    }
    {
        // Blocked so that filling the list raises no row change and no preview of a half-built
        // list.
        const QSignalBlocker listBlocker(CheckListBox1);
        CheckListBox1->clear();
        const std::vector<std::string> names = listPictures(services_.fileSystem, folder);
        const QSignalBlocker gridBlocker(StringGrid2);
        for (const std::string& name : names) {
            const QString text = QString::fromStdString(name);
            const int row = StringGrid2->rowCount();
            StringGrid2->setRowCount(row + 1);
            StringGrid2->setItem(row, 0, new QTableWidgetItem(text));
            auto* item = new QListWidgetItem(text, CheckListBox1);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        lblNumbOfPics->setText(QString::fromStdString(pictureCountText(names.size())));
        // A word-wrapped label grows to its text, so the count below the line feed shows.
        lblNumbOfPics->resize(81, std::max(37, lblNumbOfPics->heightForWidth(81)));
    }
    titleOfAlbum->setText(QString::fromStdString(defaultTitle(folder)));
    // The album folder and its drive follow the source folder, so the album defaults to being
    // written next to the pictures.
    DirectoryListBox2->setDirectory(folder);
    DriveComboBox2->setDrive(DriveComboBox1->drive());
    const QSignalBlocker listBlocker(CheckListBox1);
    // Every picture is included by default; the items were added unchecked, and the blocker keeps
    // this from raising signals.
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(Qt::Checked);
    if (CheckListBox1->count() > 0) {
        // Selecting by program raises no click, so the preview runs from here.
        CheckListBox1->setCurrentRow(0);
        CheckListBox1Click();
    } else {
        // An empty folder clears the preview.
        Image1->clear();
    }
}

void TForm1::DriveComboBox1Change() {
    // Updates the list's drive, then rescans explicitly through DirectoryListBox1Change.
    DirectoryListBox1->setDrive(DriveComboBox1->drive());
    DirectoryListBox1Change();
}

void TForm1::DirectoryListBox2Change() {}

std::string TForm1::sourcePathOfRow(int checkListRow) const {
    // Throws for any row outside the list, such as -1 when nothing is selected; guarded in the
    // caller turns it into an error box.
    if (checkListRow < 0 || checkListRow >= CheckListBox1->count())
        throw EListError("List index out of bounds (" + std::to_string(checkListRow) + ")");
    return joinPath(DirectoryListBox1->directory(),
                    CheckListBox1->item(checkListRow)->text().toStdString());
}

void TForm1::CheckListBox1Click() {
    Image1->setPicture(
        loadPicture(services_.fileSystem, sourcePathOfRow(CheckListBox1->currentRow())));
}

void TForm1::StringGrid2Click(int row) {
    // Row 0 is the header, and a row with no cell shows nothing.
    if (row < 1 || !StringGrid2->item(row, 0))
        return;
    const std::string path =
        joinPath(DirectoryListBox1->directory(), StringGrid2->item(row, 0)->text().toStdString());
    Image1->setPicture(loadPicture(services_.fileSystem, path));
}

void TForm1::Image1DblClick() {
    services_.shell.open(sourcePathOfRow(CheckListBox1->currentRow()));
}

void TForm1::Label14Click() {
    services_.shell.open(kMakerWebAddress);
}

void TForm1::Label24DblClick() {
    services_.boxes.message(kCreditsMessage);
}

// Toggles the box and enables the controls that depend on copying only while it is checked.
void TForm1::Label17Click() {
    CheckBox2->setChecked(!CheckBox2->isChecked());
    const bool copying = CheckBox2->isChecked();
    subFolder->setEnabled(copying);
    CheckBox4->setEnabled(copying);
    Label25->setEnabled(copying);
}

void TForm1::Label25Click() {
    CheckBox4->setChecked(!CheckBox4->isChecked());
}

void TForm1::Button7Click() {
    // Does nothing when no dialog exists; otherwise the dialog opens at the chosen album folder.
    if (!frmNewFolder)
        return;
    frmNewFolder->folderPath = DirectoryListBox2->directory();
    frmNewFolder->exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close box acts as End, but not while a run works.
    if (running_)
        event->ignore();
    else
        event->accept();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    // Keys that no control took: Enter presses Next, Esc presses End, each only while enabled.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (Button2->isEnabled())
            Button2->click();
        return;
    case Qt::Key_Escape:
        if (Button1->isEnabled())
            Button1->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace ombrel
