#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "wizard/main_window.h"
#include "wizard/new_folder_dialog.h"
#include "wizard/message_boxes.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    using namespace ombrel;
    std::unique_ptr<QApplication> application;
    QtMessageBoxes boxes;
    try {
        application = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName("ombrel-photo-album");
        QApplication::setApplicationVersion(OMBREL_VERSION);
        QApplication::setDesktopFileName("ombrel-photo-album");

        const std::string config = configFolder();
        FileSystem fileSystem(DriveMap::fromConfigFolder(config));
        XdgShell shell(fileSystem.drives());
        TForm1 form1(WizardServices{fileSystem, shell, boxes, config});
        TfrmNewFolder frmNewFolder(fileSystem, form1.DirectoryListBox2, &form1);
        form1.setNewFolderDialog(&frmNewFolder);
        form1.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        if (application)
            boxes.error(errorBoxText(e.what()));
    } catch (...) {
        if (application)
            boxes.error(errorBoxText(std::string()));
    }
    return 0;
}
