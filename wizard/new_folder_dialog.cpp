/*
 * Builds the fixed-size new-folder dialog from the shared window style: a header band, a blue text
 * panel, a name field, and Okay and Cancel buttons. Okay joins the typed name onto folderPath,
 * asks the file system to create that folder, refreshes the album folder list when one was given,
 * then closes the dialog the way Cancel does.
 */
#include "wizard/new_folder_dialog.h"

#include "platform/errors.h"
#include "platform/file_system.h"
#include "wizard/window_style.h"

namespace ombrel {

TfrmNewFolder::TfrmNewFolder(FileSystem& fileSystem, FolderListBox* albumFolderList,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      fileSystem_(fileSystem), albumFolderList_(albumFolderList) {
    setObjectName("frmNewFolder");
    setWindowTitle("New folder...");
    useDialogFont(this);
    setFixedSize(318, 114);
    move(352, 306);

    Label4 = headerBand(this, "Label4", 318, "Create a new folder");
    Memo3 =
        bandMemo(this, "Memo3", QRect(0, 39, 129, 66), 13, {"Enter a name for ", "the new folder"});
    Memo3->setFocusPolicy(Qt::NoFocus);

    Edit1 = new QLineEdit("New Folder", this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(136, 40, 177, 21);
    Button1 = new QPushButton("Okay", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(136, 72, 83, 33);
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
    // With folderPath C:\Albums and Trips typed, the result is C:\Albums\Trips, and the joined
    // path stays in folderPath.
    folderPath = folderPath + "\\" + Edit1->text().toStdString();
    // Whether the folder could be made is not looked at.
    fileSystem_.createFolder(folderPath);
    if (albumFolderList_)
        albumFolderList_->refresh();
    // Ends in reject(), so the dialog's result is Rejected after Okay too.
    Button2Click();
}

void TfrmNewFolder::Button2Click() {
    reject();
}

} // namespace ombrel
