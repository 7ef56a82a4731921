/*
 * A fixed-size dialog that asks for a folder name and makes that folder under folderPath. Okay
 * creates the folder, re-reads the album folder list when one was given, then closes the dialog
 * through the Cancel handler, so the dialog ends rejected either way.
 */
#include "wizard/cfrmNewFolder.h"

#include "platform/errors.h"
#include "platform/file_system.h"

namespace ombrel {

namespace {
// Shared by the title band and the memo background so both read as one coloured strip.
const QColor kBandColour(51, 45, 162);

// Sizes fonts in pixels rather than points, so text fits the pixel geometry set below.
QFont pixelFont(const QString& family, int pixels, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}
} // namespace

TfrmNewFolder::TfrmNewFolder(FileSystem& fileSystem, FolderListBox* albumFolderList,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fileSystem_(fileSystem), albumFolderList_(albumFolderList) {
    setObjectName("frmNewFolder");
    setWindowTitle("New folder...");
    setFont(pixelFont("MS Sans Serif", 11));
    setFixedSize(318, 114);
    move(352, 306);

    Label4 = new QLabel("Create a new folder", this);
    Label4->setObjectName("Label4");
    Label4->setGeometry(0, 0, 318, 33);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label4->setAutoFillBackground(true);
    QPalette band = Label4->palette();
    band.setColor(QPalette::Window, kBandColour);
    band.setColor(QPalette::WindowText, Qt::white);
    Label4->setPalette(band);
    Label4->setFont(pixelFont("Verdana", 24, true));

    Memo3 = new Memo(this);
    Memo3->setObjectName("Memo3");
    Memo3->setGeometry(0, 39, 129, 66);
    QPalette memo = Memo3->palette();
    memo.setColor(QPalette::Base, kBandColour);
    memo.setColor(QPalette::Text, Qt::white);
    Memo3->setPalette(memo);
    Memo3->setFont(pixelFont("Verdana", 13));
    Memo3->setLines({"Enter a name for ", "the new folder"});
    // Without focus the memo is skipped, so Tab runs edit, Okay, Cancel only.
    Memo3->setFocusPolicy(Qt::NoFocus);

    Edit1 = new QLineEdit("New Folder", this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(136, 40, 177, 21);
    Button1 = new QPushButton("Okay", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(136, 72, 83, 33);
    // As default button, Enter in the name box presses Okay.
    Button1->setDefault(true);
    Button2 = new QPushButton("Cancel", this);
    Button2->setObjectName("Button2");
    Button2->setGeometry(232, 72, 83, 33);
    QWidget::setTabOrder(Edit1, Button1);
    QWidget::setTabOrder(Button1, Button2);
    Edit1->setFocus();

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // Esc and the close box reject the dialog, which closes it as Cancel does.
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
}

void TfrmNewFolder::Button1Click() {
    // folderPath must already hold the parent folder: "C:\\Photos" with the default name becomes
    // "C:\\Photos\\New Folder".
    folderPath = folderPath + "\\" + Edit1->text().toStdString();
    // Whether the folder could be made is not looked at.
    fileSystem_.createFolder(folderPath);
    if (albumFolderList_)
        albumFolderList_->refresh();
    // Closing through reject() means exec() returns Rejected even after a folder was made.
    Button2Click();
}

void TfrmNewFolder::Button2Click() {
    reject();
}

} // namespace ombrel
