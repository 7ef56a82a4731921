#pragma once

#include "wizard/controls.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace ombrel {

class FileSystem;

// The modal dialog that makes one folder under the album folder. Created once and reused, so
// Edit1 keeps what was typed from one showing to the next.
class TfrmNewFolder : public QDialog {
    Q_OBJECT
public:
    TfrmNewFolder(FileSystem& fileSystem, FolderListBox* albumFolderList,
                  QWidget* parent = nullptr);

    // The album folder when the dialog opens, then the folder to create.
    std::string folderPath;

    QLabel* Label4;
    Memo* Memo3;
    QLineEdit* Edit1;
    QPushButton* Button1; // Okay
    QPushButton* Button2; // Cancel

    void Button1Click();
    void Button2Click();

private:
    FileSystem& fileSystem_;
    FolderListBox* albumFolderList_;
};

} // namespace ombrel
