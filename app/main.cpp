/*
 * Starts the wizard: it creates the Qt application, the file system with its drive map from the
 * configuration folder, the shell and the message boxes, then builds the main window and its
 * new-folder dialog and runs the event loop. Any exception escaping setup or the loop is shown in
 * an error box, but only if the QApplication exists by then. The process returns 0 whether or not
 * an error occurred.
 */
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "wizard/main_window.h"
#include "wizard/message_boxes.h"
#include "wizard/new_folder_dialog.h"
#include "wizard/page_trace.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int main(int argc, char** argv) {
    using namespace ombrel;
    keepLargeBlocksForReuse();
    // Held by pointer so the catch blocks can tell whether Qt was started before the failure.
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
        // A start-up error is shown once the window is up, over it.
        boxes.waitForWindow();
        TForm1 form1(WizardServices{fileSystem, shell, boxes, config});
        // The dialog is tied to the form's second directory list with the form as its parent, and
        // the form keeps a pointer to it.
        TfrmNewFolder frmNewFolder(fileSystem, form1.DirectoryListBox2, &form1);
        form1.setNewFolderDialog(&frmNewFolder);
        // The desktop tests wait for each page before the next key.
        if (const QByteArray trace = qgetenv("OMBREL_WIZARD_TRACE"); !trace.isEmpty())
            tracePageChanges(form1, fileSystem, trace.toStdString());
        form1.show();
        // A zero-delay timer fires only once exec is running, so waiting boxes are shown over the
        // visible window.
        QTimer::singleShot(0, &form1, [&] { boxes.showOver(&form1); });
        QApplication::exec();
    } catch (const std::exception& e) {
        if (application) {
            // Shown with no parent window, since the form may not be usable after the failure.
            boxes.showOver(nullptr);
            boxes.error(errorBoxText(e.what()));
        }
    } catch (...) {
        if (application) {
            boxes.showOver(nullptr);
            boxes.error(errorBoxText(std::string()));
        }
    }
    return 0;
}
