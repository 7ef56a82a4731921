/*
 * Builds the wizard window's fixed layout: every control is placed at a fixed pixel position,
 * named after its member, and given its starting value from a default-constructed AlbumSettings.
 * The constructor calls buildWindow, then connectHandlers, then FormCreate. buildWindow makes the
 * page control and its six pages in index order, each filled by its own build function, then the
 * three buttons and the two folder-page check boxes that sit outside the pages. The helpers in the
 * unnamed namespace name and place a widget, either at its natural size or at a given geometry.
 * setTabOrder then chains the focusable controls of all pages, so it can only run once every page
 * is built.
 */
#include "wizard/main_window.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "wizard/maker_info.h"
#include "wizard/window_style.h"

#include <QAbstractItemView>
#include <QHeaderView>

#include <algorithm>

namespace ombrel {

namespace {

// Width given to each page's header band; buildPage5 also uses it as the page's right edge when it
// pulls Label13 back inside.
constexpr int kBandWidth = 665;
// Room kept between a line of text and the right edge of the page.
constexpr int kPageMargin = 8;
// Each control starts at the value a run takes when it is given no other.
const AlbumSettings kDefaults;

// Names and places a widget. With no width it takes the size its content asks for and is only
// moved. With a width and no height, the height comes from sizeHint. Example: place(label, name,
// 184, 96) keeps the label's natural size at that point.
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

// A plain label at its natural size, for single lines of text.
QLabel* label(QWidget* page, const char* name, int x, int y, const QString& text) {
    return place(new QLabel(text, page), name, x, y);
}

// Wraps the text inside a fixed box, top-left aligned. It returns the label it was given, so a
// ClickLabel can be built first and wrapped here, as Label17 and Label25 are.
QLabel* wrappedLabel(QLabel* label, const char* name, int x, int y, int w, int h) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return place(label, name, x, y, w, h);
}

// The guidance panel at the left of each page; every page puts it at the same rectangle, so the
// panels line up from page to page.
Memo* leftPanel(QWidget* page, const char* name, const std::vector<QString>& lines) {
    return bandMemo(page, name, QRect(0, 36, 129, 321), 13, lines);
}

// The maker's web address, drawn underlined and blue with a hand cursor. connectHandlers sends
// clicks on both Label14 and Label23 to Label14Click, which opens the address.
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

// Editable lists get NoInsert, so a typed value is used but never added as an entry. The height is
// always 21. The width is the larger of the designed width and the content's width: a designed 81
// with a sizeHint of 110 gives 110.
QComboBox* comboBox(QWidget* page, const char* name, int x, int y, int w, bool editable,
                    const QStringList& items, int index) {
    auto* combo = new QComboBox(page);
    combo->setEditable(editable);
    if (editable)
        combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(items);
    combo->setCurrentIndex(index);
    // Wider than designed where the longest entry would otherwise run under the arrow.
    return place(combo, name, x, y, std::max(w, combo->sizeHint().width()), 21);
}

// A check box at the given geometry. A zero width, as subfoldersBox uses, is widened by the caller
// afterwards.
QCheckBox* checkBox(QWidget* page, const char* name, QRect geometry, const QString& text,
                    bool checked) {
    auto* box = new QCheckBox(text, page);
    box->setChecked(checked);
    return place(box, name, geometry.x(), geometry.y(), geometry.width(), geometry.height());
}

} // namespace

// Qt deletes every child widget with this window; the new-folder dialog is only pointed to and is
// never owned here.
TForm1::TForm1(WizardServices services, QWidget* parent)
    // A dialog window type and a title with a close box only: window managers then offer
    // neither minimise nor maximise, and a minimised window with no task bar would be lost.
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(std::move(services)) {
    // The order matters: connectHandlers needs every member that buildWindow creates. FormCreate
    // then sets the folders, which fires the change handlers just connected, so the picture list
    // fills on start-up.
    buildWindow();
    connectHandlers();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::buildWindow() {
    setObjectName("Form1");
    setWindowTitle(kApplicationTitle);
    useDialogFont(this);
    // A fixed size, so the absolute positions below always hold.
    setFixedSize(685, 456);
    move(338, 152);

    // Pages are added in index order 0 to 5. The handlers rely on these indices: 1 is the folder
    // page, where the two outside check boxes show; 4 is the choices page, where Next starts the
    // run; 5 is the last page.
    PageControl1 = new PageControl(this);
    PageControl1->setObjectName("PageControl1");
    PageControl1->setGeometry(8, 0, 673, 409);
    buildPage0(PageControl1->addPage("TabSheet6", "Intro"));
    buildPage1(PageControl1->addPage("TabSheet1", "Select a folder"));
    buildPage2(PageControl1->addPage("TabSheet2", "Enter a title"));
    buildPage3(PageControl1->addPage("TabSheet3", "Path to the finnished album"));
    buildPage4(PageControl1->addPage("TabSheet4", "A few choices "));
    buildPage5(PageControl1->addPage("TabSheet5", "Finnished!"));
    // Built with the last page active; FormCreate shows the first.
    PageControl1->setActivePageIndex(5);

    const QFont buttonFont = pixelFont("Verdana", 12);
    // The buttons are children of the window, not of a page, so they show on every page. From left
    // to right they are End, Back and Next.
    Button1 = place(new QPushButton("End", this), "Button1", 432, 416, 75, 33);
    Button3 = place(new QPushButton("<- Back", this), "Button3", 520, 416, 83, 33);
    Button2 = place(new QPushButton(kCaptionNext, this), "Button2", 608, 416, 75, 33);
    // The folder page has no free row wide enough for its words, so the box lies in the free
    // space beside the buttons, under that page's guidance panel, and shows with that page only.
    subfoldersBox = checkBox(this, "subfoldersBox", QRect(12, 424, 0, 17),
                             "Include subfolders as albums", false);
    // The zero width from the geometry is replaced by the text's natural width. allMediaBox takes
    // its x from this box's right edge, so this resize must come first.
    subfoldersBox->resize(subfoldersBox->sizeHint().width(), 17);
    subfoldersBox->setToolTip("Every subfolder that holds pictures becomes an album of its own, "
                              "linked from the album above it");
    // The last page is active at this point, so both boxes start hidden. The pageChanged handler
    // shows them only on page 1.
    subfoldersBox->setVisible(PageControl1->activePageIndex() == 1);
    // Beside it, in the same free space left of the buttons.
    allMediaBox =
        checkBox(this, "allMediaBox", QRect(subfoldersBox->geometry().right() + 17, 424, 0, 17),
                 "Also HEIC pictures and videos", false);
    allMediaBox->resize(allMediaBox->sizeHint().width(), 17);
    allMediaBox->setToolTip("Lists .jpeg, HEIC, HEIF, AVIF, PNG and WebP pictures (shown as JPEG) "
                            "and MP4, MOV, M4V and WebM videos (shown with a poster) too");
    allMediaBox->setVisible(PageControl1->activePageIndex() == 1);
    // With autoDefault on, Enter on a focused button presses that button. Next is the default,
    // pressed by Enter when no button has the focus.
    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setFont(buttonFont);
        // Enter presses the focused button itself, and Next when no button has the focus.
        button->setAutoDefault(true);
    }
    Button2->setDefault(true);
    // Green only while enabled: the halted "Working..." must look disabled.
    QPalette green = Button2->palette();
    // Only the Active and Inactive groups turn green. The Disabled group keeps its own colour, so
    // a disabled Next still looks greyed.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        green.setColor(group, QPalette::ButtonText, QColor(0, 128, 0));
    Button2->setPalette(green);
    // Back starts disabled on the first page. Button3Click disables it again when stepping back
    // from page 1.
    Button3->setEnabled(false);
    setTabOrder();
    // The tab order starts at Next, so Enter and Esc work from the first moment.
    Button2->setFocus();
}

void TForm1::buildPage0(QWidget* page) {
    Label19 = headerBand(page, "Label19", kBandWidth, "Welcome!");
    Memo9 = leftPanel(page, "Memo9",
                      {"This is", "", "Ombrel Photo ", "Album", "version 1.0", "",
                       "We hope you'll ", "enjoy it. "});
    Label21 =
        label(page, "Label21", 184, 96,
              "This is THE program for you if you want to make a webbased Photo album in seconds.");
    Label22 = label(page, "Label22", 184, 112, "Please press \"Next ->\" to continue");
    // A ClickLabel so that its double click can show the credits box, through Label24DblClick.
    Label24 = new ClickLabel(kLegalNotice, page);
    Label24->setFont(pixelFont("Verdana", 13));
    place(Label24, "Label24", 184, 201);
    Label20 = new QLabel(kRightsLine, page);
    Label20->setFont(pixelFont("Verdana", 11));
    place(Label20, "Label20", 184, 224);
    Label23 = linkLabel(page, "Label23", 184, 240);
    // Below the link, where the page is empty.
    choicesNotice = wrappedLabel(new QLabel("Some remembered choices could not be read; they "
                                            "start at their defaults.",
                                            page),
                                 "choicesNotice", 184, 280, 465, 33);
    // restoreChoices shows this notice when some kept values could not be read, or the kept folder
    // can no longer be entered.
    choicesNotice->hide();
}

// A folder list and the drive selector tied to it.
void TForm1::placeFolderList(QWidget* page, FolderListBox*& list, const char* listName,
                             QRect listGeometry, DriveComboBox*& drives, const char* drivesName,
                             QRect drivesGeometry) {
    // Both folder lists share the one driveFolders_. The list and its drive selector are linked
    // both ways, and the reference parameters store the new widgets straight into the members
    // named by the caller.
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
    Label1 = headerBand(page, "Label1", kBandWidth, " Select a folder");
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
    // Tab moves out of the grid instead of from cell to cell.
    StringGrid2->setTabKeyNavigation(false);
    // Row 0 holds the "Filename:" heading and the pictures start at row 1. StringGrid2Click
    // ignores row 0 for that reason, and DirectoryListBox1Change puts the heading back whenever it
    // resets the grid.
    StringGrid2->setItem(0, 0, new QTableWidgetItem("Filename:"));

    // It covers the grid exactly. Row i is picture i of pictures_, and the itemChanged handler
    // copies each check state into the picture list by that row.
    CheckListBox1 = place(new CheckListBox(page), "CheckListBox1", 336, 40, 233, 129);
    CheckListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    Image1 = place(new PreviewBox(page), "Image1", 336, 176, 329, 201);
    Image1->setToolTip("Doubleclick to view in default viewer");

    // Starts empty. DirectoryListBox1Change writes the count and grows the height to fit the text
    // at width 81, never below 37.
    lblNumbOfPics = wrappedLabel(new QLabel(page), "lblNumbOfPics", 576, 36, 81, 37);
    Label18 = wrappedLabel(
        new QLabel("All files that are checked will be included in the photo album.", page),
        "Label18", 576, 80, 81, 65);
    // In the free space between the guidance and the preview, beside the list it orders.
    sortOrderBox = comboBox(page, "sortOrderBox", 576, 148, 81, false,
                            {"By name", "Natural", "Date taken", "Modified"},
                            static_cast<int>(PictureOrder::Name));
    // The entries must stay in PictureOrder's order, because pictureOrder casts the current index
    // straight to that enum: index 2, "Date taken", becomes PictureOrder value 2. The popup is
    // widened so its entries fit even when the box is narrow.
    sortOrderBox->view()->setMinimumWidth(120);
    sortOrderBox->setToolTip("Order of the pictures in the list and in the album");
    // Beneath the drive selector, beside the preview of the picture it belongs to.
    captionEdit = place(new QLineEdit(page), "captionEdit", 136, 360, 193, 17);
    captionEdit->setPlaceholderText("Caption of this picture");
    // loadCaption enables it for the selected picture; a change of folder clears it and disables
    // it again.
    captionEdit->setEnabled(false); // until a picture is selected
    captionEdit->setToolTip("Shown under the picture when \"Show captions\" is on; kept in a "
                            "text file beside the picture");
}

void TForm1::buildPage2(QWidget* page) {
    Label2 = headerBand(page, "Label2", kBandWidth, " Enter a headline");
    Memo2 = leftPanel(page, "Memo2",
                      {"What do you want ", "to call this ", "Photo Album?", "",
                       "This is the caption ", "of the page and it ", "will be written on ",
                       "the top of the ", "page (unless you ", "uncheck the ", "checkbox called ",
                       "\"show this title on ", "the page\")"});
    Label3 = label(page, "Label3", 136, 36, "Title of your Photo Album:");
    // DirectoryListBox1Change fills this with the default title for each folder chosen.
    titleOfAlbum = place(new QLineEdit(page), "titleOfAlbum", 136, 52, 393, 21);
    CheckBox1 = checkBox(page, "CheckBox1", QRect(136, 76, 217, 17), "show this title on the page",
                         kDefaults.showTitle);
}

void TForm1::buildPage3(QWidget* page) {
    Label4 = headerBand(page, "Label4", kBandWidth, " Save the photo album ");
    Memo3 =
        leftPanel(page, "Memo3",
                  {"Where do you ", "want to save the ", "Photo Album once ", "it has been made?"});
    Label5 = label(page, "Label5", 136, 36, "Please select a path:");
    placeFolderList(page, DirectoryListBox2, "DirectoryListBox2", QRect(136, 56, 289, 273),
                    DriveComboBox2, "DriveComboBox2", QRect(136, 338, 209, 21));
    // Opens the new-folder dialog at DirectoryListBox2's folder, but only once a dialog has been
    // set through setNewFolderDialog.
    Button7 = place(new QPushButton("New Folder...", page), "Button7", 352, 336, 75, 19);
    Button7->setAutoDefault(true);
    Label16 = wrappedLabel(new QLabel("Usually all the images are stored in a subfolder called "
                                      "\"images\". Ombrel photo album can create an image "
                                      "subfolder and copy all the images to that.",
                                      page),
                           "Label16", 440, 84, 217, 61);
    // This box has no text of its own; Label17 beside it is its text. A click on Label17 toggles
    // the box and enables or disables subFolder, CheckBox4 and Label25 to match.
    CheckBox2 =
        checkBox(page, "CheckBox2", QRect(440, 144, 17, 17), QString(), kDefaults.copyPictures);
    Label17 = new ClickLabel("Create a subfolder for images and copy them there. Call this folder:",
                             page);
    wrappedLabel(Label17, "Label17", 456, 144, 189, 41);
    subFolder = place(new QLineEdit(QString::fromStdString(kDefaults.imageSubfolder), page),
                      "subFolder", 440, 176, 225, 21);
    // Label25 beside it is its text; a click on Label25 toggles this box.
    CheckBox4 =
        checkBox(page, "CheckBox4", QRect(440, 208, 17, 17), QString(), kDefaults.redirectPage);
    Label25 = new ClickLabel(
        "Create a redirecting index.html file in that folder so no one can browse it", page);
    wrappedLabel(Label25, "Label25", 456, 208, 206, 41);
}

void TForm1::buildPage4(QWidget* page) {
    Label6 = headerBand(page, "Label6", kBandWidth, " A couple of settings");
    Memo5 = leftPanel(page, "Memo5",
                      {"This is where you ", "have to make ", "some choices, ", "please choose ",
                       "what you would ", "like your photo ", "album to look like"});
    Label7 = label(page, "Label7", 136, 36, "Number of pictures on each row");
    QStringList perRow;
    for (int n = kMinPicturesPerRow; n <= kMaxPicturesPerRow; ++n)
        perRow << QString::number(n);
    // Entry i shows kMinPicturesPerRow + i, so the default count minus the minimum picks its
    // entry. If the minimum were 2, a default of 5 would select index 3.
    Combo1 = comboBox(page, "Combo1", 136, 56, 209, false, perRow,
                      kDefaults.picturesPerRow - kMinPicturesPerRow);
    Label11 = label(page, "Label11", 136, 96, "Background color on all pages:");
    backColor = place(new QLineEdit(QString::fromStdString(kDefaults.backgroundColor), page),
                      "backColor", 136, 112, 73, 21);
    Label8 = label(page, "Label8", 136, 224, "The headline should be written in this font...");
    QStringList faces;
    for (const char* face : kFontFaces)
        faces << face;
    Combo2 = comboBox(page, "Combo2", 136, 240, 209, false, faces, kDefaultFontFaceIndex);
    Label9 = label(page, "Label9", 136, 272, "...and this size...");
    QStringList sizes;
    for (const char* size : kFontSizes)
        sizes << size;
    // Editable: a size that is not in kFontSizes can be typed, but it is not added to the list.
    Combo3 = comboBox(page, "Combo3", 136, 288, 209, true, sizes, kDefaultFontSizeIndex);
    Label10 = label(page, "Label10", 136, 320, "...and this color");
    textColor = place(new QLineEdit(QString::fromStdString(kDefaults.textColor), page), "textColor",
                      136, 336, 73, 21);
    CheckBox3 = checkBox(page, "CheckBox3", QRect(416, 56, 145, 17), "Convert spaces into '_'",
                         kDefaults.convertSpaces);
    autoOrientBox = checkBox(page, "autoOrientBox", QRect(416, 80, 241, 17),
                             "Turn phone photos upright", kDefaults.autoOrient);
    autoOrientBox->setToolTip("Thumbnails and preview follow the picture's EXIF orientation");
    pageStyleLabel = label(page, "pageStyleLabel", 416, 120, "Page style");
    pageStyle = comboBox(page, "pageStyle", 416, 136, 209, false,
                         {"Classic", "Modern (phones, big folders)"},
                         kDefaults.style == PageStyle::Modern ? 1 : 0);
    displaySizeLabel = label(page, "displaySizeLabel", 416, 176, "Display copies, long side:");
    displaySize = place(new QSpinBox(page), "displaySize", 416, 192, 97, 21);
    // The range starts one below kMinDisplaySize. That lowest value reads "none", and
    // keepOrForgetChoices saves it as 0; restoreChoices turns a kept 0 back into it.
    displaySize->setRange(kMinDisplaySize - 1, kMaxDisplaySize);
    displaySize->setSingleStep(256);
    // One below the smallest size reads "none": the picture pages show the pictures themselves.
    displaySize->setSpecialValueText("none");
    displaySize->setSuffix(" px");
    // A default of 0 or less starts at "none".
    displaySize->setValue(kDefaults.displaySize > 0 ? kDefaults.displaySize : kMinDisplaySize - 1);
    displaySize->setEnabled(kDefaults.style == PageStyle::Modern);
    displaySizeLabel->setEnabled(displaySize->isEnabled());
    captionsBox = checkBox(page, "captionsBox", QRect(416, 224, 241, 17), "Show captions",
                           kDefaults.showCaptions);
    captionsBox->setToolTip("Each picture's caption under it, and album.txt under the title");
    stripLocationBox = checkBox(page, "stripLocationBox", QRect(416, 248, 241, 17),
                                "Leave out where pictures were taken", kDefaults.stripLocation);
    stripLocationBox->setToolTip("Copies without GPS positions, place names, serial numbers, "
                                 "owners' names, maker notes and the EXIF thumbnail; the "
                                 "originals stay as they are");
    // The right column is full: these take the free rows under the background colour.
    zipBox = checkBox(page, "zipBox", QRect(136, 160, 241, 17), "Offer the album as one download",
                      kDefaults.zip);
    zipBox->setToolTip("album.zip of the pictures beside the index, linked from it");
    detailsBox = checkBox(page, "detailsBox", QRect(136, 184, 241, 17), "Show camera details",
                          kDefaults.showDetails);
    detailsBox->setToolTip("Modern pages: camera, lens, exposure and date taken under each "
                           "picture; never where it was taken");
    detailsBox->setEnabled(kDefaults.style == PageStyle::Modern);
    avifBox = checkBox(page, "avifBox", QRect(416, 268, 261, 17),
                       "Also AVIF copies (smaller files, slower to make)", kDefaults.avif);
    avifBox->setToolTip("Modern pages: display copies and row thumbnails also as AVIF, which "
                        "browsers that read it load in place of the JPEG");
    avifBox->setEnabled(kDefaults.style == PageStyle::Modern);

    // Beneath the run's progress, which shows only while a run works.
    rememberBox =
        checkBox(page, "rememberBox", QRect(416, 344, 241, 17), "Remember these choices", false);
    rememberBox->setToolTip("Start with this run's choices next time");

    // Shows the value against the maximum, for example "3 of 40".
    runProgress = place(new QProgressBar(page), "runProgress", 416, 288, 241, 21);
    runProgress->setFormat("%v of %m");
    runProgress->hide();
    runPicture = place(new QLabel(page), "runPicture", 416, 312, 241, 17);
    runPicture->hide();
}

void TForm1::buildPage5(QWidget* page) {
    Label12 = headerBand(page, "Label12", kBandWidth, " the work here is done...");
    Memo8 = leftPanel(page, "Memo8",
                      {"", "", "", "", "Thank you for ", "using ", "Photo Album 1.0!", "", ""});
    // The same notice as Label24 on the first page, but this one is a plain label with no
    // double-click.
    Label15 = new QLabel(kLegalNotice, page);
    Label15->setFont(pixelFont("Verdana", 13));
    place(Label15, "Label15", 144, 97);
    Label14 = linkLabel(page, "Label14", 144, 136);
    Label13 = label(page, "Label13", 342, 346,
                    "Click on \"Exit\" to end this program or \"Back\" to change the settings.");
    // The sans faces at hand are a little wider than the dialog font the place was chosen for;
    // rather than lose the sentence's end at the page edge, the line moves left.
    Label13->move(std::min(Label13->x(), kBandWidth - kPageMargin - Label13->width()),
                  Label13->y());

    // Below the hidden work area, where nothing else is shown.
    openAlbum = place(new QPushButton("Open the album", page), "openAlbum", 144, 296, 121, 33);

    // The hidden work area.
    Image2 = place(new QLabel(page), "Image2", 136, 184, 120, 100);
    // A white canvas the size of one thumbnail, held by the hidden Image2.
    QPixmap canvas(kThumbnailWidth, kThumbnailHeight);
    canvas.fill(Qt::white);
    Image2->setPixmap(canvas);
    Button6 = place(new QPushButton("Go!", page), "Button6", 368, 200, 75, 25);
    Memo6 = place(new Memo(page), "Memo6", 632, 160, 529, 145);
    Memo6->setLines({"Memo6"});
    Memo7 = place(new Memo(page), "Memo7", 640, 144, 529, 89);
    Memo7->setLines({"Memo7"});
    // Hidden and taking no focus, so neither Tab nor a fallback of the focus ever reaches them.
    for (QWidget* hidden : std::initializer_list<QWidget*>{Image2, Button6, Memo6, Memo7}) {
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
}

// The chain starts at Next, then Back, then End, and goes page by page in the order listed, not by
// position. On page 3 the drive selector comes before its folder list, and on page 4 textColor
// comes before backColor.
void TForm1::setTabOrder() {
    const std::vector<QWidget*> order = {Button2,
                                         Button3,
                                         Button1,
                                         Memo9,
                                         DirectoryListBox1,
                                         DriveComboBox1,
                                         Memo1,
                                         StringGrid2,
                                         CheckListBox1,
                                         sortOrderBox,
                                         captionEdit,
                                         subfoldersBox,
                                         allMediaBox,
                                         Memo2,
                                         titleOfAlbum,
                                         CheckBox1,
                                         Memo3,
                                         DriveComboBox2,
                                         DirectoryListBox2,
                                         CheckBox2,
                                         subFolder,
                                         Button7,
                                         CheckBox4,
                                         Memo5,
                                         Combo1,
                                         Combo2,
                                         Combo3,
                                         textColor,
                                         backColor,
                                         CheckBox3,
                                         autoOrientBox,
                                         pageStyle,
                                         displaySize,
                                         captionsBox,
                                         stripLocationBox,
                                         zipBox,
                                         detailsBox,
                                         avifBox,
                                         rememberBox,
                                         Memo8};
    // Links each control to the one after it: 40 entries give 39 links, and the last one, Memo8,
    // links to nothing further.
    for (std::size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    // Tab skips these labels and the preview. Their mouse clicks and double-clicks still work,
    // because those come from their signals and not from the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{Label21, Label22, Label24, Label20, Label23,
                                                      Label15, Label14, Label13, Image1})
        w->setFocusPolicy(Qt::NoFocus);
}

} // namespace ombrel
