#include "wizard/main_window.h"

#include "album/captions.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/shell.h"
#include "selection/folder_scan.h"
#include "selection/remembered_choices.h"
#include "selection/settings_table.h"
#include "wizard/maker_info.h"
#include "wizard/message_boxes.h"
#include "wizard/new_folder_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <set>

namespace ombrel {

void TForm1::connectHandlers() {
    PageControl1->onChanging = [this] { return PageControl1Changing(); };
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
    connect(Button6, &QPushButton::clicked, this, [this] { guarded([this] { Button6Click(); }); });
    connect(Button7, &QPushButton::clicked, this, [this] { guarded([this] { Button7Click(); }); });
    connect(openAlbum, &QPushButton::clicked, this,
            [this] { guarded([this] { openAlbumClick(); }); });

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
    connect(CheckListBox1, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        const int row = CheckListBox1->row(item);
        if (row >= 0 && static_cast<std::size_t>(row) < pictures_.size())
            pictures_.setIncluded(static_cast<std::size_t>(row), item->checkState() == Qt::Checked);
    });
    // The caption typed goes to its text file when the user leaves the picture or the page.
    connect(PageControl1, &PageControl::pageChanged, this,
            [this] { guarded([this] { saveCaption(); }); });
    connect(PageControl1, &PageControl::pageChanged, this, [this](int index) {
        subfoldersBox->setVisible(index == 1);
        allMediaBox->setVisible(index == 1);
    });
    connect(allMediaBox, &QCheckBox::toggled, this,
            [this] { guarded([this] { DirectoryListBox1Change(); }); });
    connect(sortOrderBox, &QComboBox::currentIndexChanged, this,
            [this] { guarded([this] { sortOrderChange(); }); });
    connect(autoOrientBox, &QCheckBox::toggled, this,
            [this] { guarded([this] { autoOrientChange(); }); });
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
        [this](const QString& message) { showError(message.toStdString()); }, Qt::QueuedConnection);

    // Display copies and camera details belong to the modern pages only.
    connect(pageStyle, &QComboBox::currentIndexChanged, this, [this](int index) {
        displaySize->setEnabled(index == 1);
        displaySizeLabel->setEnabled(index == 1);
        detailsBox->setEnabled(index == 1);
        avifBox->setEnabled(index == 1);
    });

    connect(Label14, &ClickLabel::clicked, this, [this] { guarded([this] { Label14Click(); }); });
    connect(Label23, &ClickLabel::clicked, this, [this] { guarded([this] { Label14Click(); }); });
    connect(Label24, &ClickLabel::doubleClicked, this,
            [this] { guarded([this] { Label24DblClick(); }); });
    connect(Label17, &ClickLabel::clicked, this, [this] { guarded([this] { Label17Click(); }); });
    connect(Label25, &ClickLabel::clicked, this, [this] { guarded([this] { Label25Click(); }); });
}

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

void TForm1::FormCreate() {
    guarded([this] {
        PageControl1->setActivePageIndex(0);
        // The registry reader lives only here.
        const RegistryStore registry = RegistryStore::load(
            services_.configFolder, services_.fileSystem.drives(), services_.fileSystem);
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
    guarded([this] { restoreChoices(); });
}

void TForm1::restoreChoices() {
    const std::optional<ChoicesRead> read =
        loadChoices(services_.fileSystem, choicesFilePath(services_.configFolder));
    if (!read)
        return;
    bool unreadable = read->someUnreadable;
    const AlbumSettings& kept = read->choices.settings;
    rememberBox->setChecked(true);
    sortOrderBox->setCurrentIndex(static_cast<int>(read->choices.order));
    for (const SettingControl& bound : settingControls())
        if (bound.row->key)
            showSetting(*bound.row, bound.control, kept);
    // As the label beside the copy box leaves them.
    subFolder->setEnabled(kept.copyPictures);
    CheckBox4->setEnabled(kept.copyPictures);
    Label25->setEnabled(kept.copyPictures);
    displaySize->setValue(kept.displaySize > 0 ? kept.displaySize : kMinDisplaySize - 1);

    // A kept folder that is gone falls back like any other value; one that can be entered is
    // set as start-up sets the registered one.
    const std::string& folder = kept.sourceFolder;
    bool folderGone = false;
    if (!folder.empty()) {
        try {
            services_.fileSystem.checkFolderEnterable(folder);
        } catch (const std::exception&) {
            folderGone = true;
        }
    }
    choicesNotice->setVisible(unreadable || folderGone);
    if (!folder.empty() && !folderGone) {
        DirectoryListBox1->setDirectory(folder);
        DriveComboBox1->setDrive(folder[0]);
        DirectoryListBox2->setDirectory(folder);
        DriveComboBox2->setDrive(folder[0]);
    }
}

void TForm1::keepOrForgetChoices() {
    const std::string path = choicesFilePath(services_.configFolder);
    if (!rememberBox->isChecked()) {
        if (!forgetChoices(services_.fileSystem, path))
            showError("Cannot remove the remembered choices " + path);
        return;
    }
    RememberedChoices choices;
    choices.settings = albumSettings();
    choices.order = pictureOrder();
    // Kept while the classic style is chosen too, for when the modern one is chosen again.
    choices.settings.displaySize =
        displaySize->value() >= kMinDisplaySize ? displaySize->value() : 0;
    if (saveChoices(services_.fileSystem, path, choices))
        choicesNotice->hide();
    else
        showError("Cannot remember the choices in " + path);
}

void TForm1::Button1Click() {
    close();
}

void TForm1::Button2Click() {
    Button3->setEnabled(true);
    const bool exit = Button2->text() == kCaptionExit;
    if (PageControl1->activePageIndex() == 5 && exit) {
        Button1Click();
        return;
    }
    if (PageControl1->activePageIndex() == 4 && !exit) {
        const AlbumTreePlan plan = plannedRun();
        if (!runCheckPassed(plan))
            return;
        // A question box that was up took the focus with it; going on is Next's doing, so
        // Next keeps it, and Enter on the last page ends the program.
        Button2->setFocus();
        writeAlbum(plan);
    }
    pageStep(true);
}

void TForm1::Button3Click() {
    if (Button2->text() == kCaptionExit)
        Button2->setText(kCaptionNext);
    // Disabling Back passes its focus on to End, where the next Enter would end the program.
    const bool backHadFocus = Button3->hasFocus();
    if (PageControl1->activePageIndex() == 1)
        Button3->setEnabled(false);
    pageStep(false);
    if (backHadFocus && !Button3->isEnabled())
        focusFirstEnabledButton();
}

bool TForm1::PageControl1Changing() {
    return Tag == 1;
}

void TForm1::pageStep(bool forward) {
    QWidget* focused = QApplication::focusWidget();
    Tag = 1;
    PageControl1->selectNextPage(forward);
    Tag = 0;
    // A control of the old page that had the focus is hidden now; left to itself the focus
    // would fall into the new page's left panel, which keeps Enter and Esc from the buttons.
    if (focused && !focused->isVisible())
        focusFirstEnabledButton();
}

void TForm1::focusFirstEnabledButton() {
    for (QPushButton* button : {Button2, Button3, Button1}) {
        if (button->isEnabled()) {
            button->setFocus();
            return;
        }
    }
}

void TForm1::DirectoryListBox1Change() {
    saveCaption();
    captionPicture_.clear();
    captionEdit->clear();
    captionEdit->setEnabled(false);
    const std::string folder = DirectoryListBox1->directory();
    {
        const QSignalBlocker gridBlocker(StringGrid2);
        StringGrid2->setRowCount(2);
        StringGrid2->setItem(0, 0, new QTableWidgetItem("Filename:"));
        StringGrid2->setRowCount(1);
        StringGrid2->setCurrentCell(0, 0);
    }
    {
        keepExclusions();
        pictures_ = PictureList::scan(services_.fileSystem, folder, pictureOrder(),
                                      allMediaBox->isChecked());
        applyKeptExclusions();
        showPictureList();
        lblNumbOfPics->setText(QString::fromStdString(pictureCountText(pictures_.size())));
        // A word-wrapped label grows to its text, so the count below the line feed shows.
        lblNumbOfPics->resize(81, std::max(37, lblNumbOfPics->heightForWidth(81)));
    }
    titleOfAlbum->setText(QString::fromStdString(defaultTitle(folder)));
    DirectoryListBox2->setDirectory(folder);
    DriveComboBox2->setDrive(DriveComboBox1->drive());
    const QSignalBlocker listBlocker(CheckListBox1);
    if (CheckListBox1->count() > 0) {
        // Selecting by program raises no click, so the preview runs from here.
        CheckListBox1->setCurrentRow(0);
        CheckListBox1Click();
    } else {
        Image1->clear();
    }
}

void TForm1::keepExclusions() {
    if (!subfoldersBox->isChecked() || pictures_.folder().empty())
        return;
    std::set<std::string>& excluded = excludedByFolder_[pictures_.folder()];
    excluded.clear();
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        if (!pictures_.included(i))
            excluded.insert(pictures_.name(i));
}

// Only with subfolders as albums: otherwise a change of folder checks every picture, as ever.
void TForm1::applyKeptExclusions() {
    if (!subfoldersBox->isChecked())
        return;
    const auto kept = excludedByFolder_.find(pictures_.folder());
    if (kept == excludedByFolder_.end())
        return;
    for (const std::string& name : kept->second)
        if (const auto at = pictures_.find(name))
            pictures_.setIncluded(*at, false);
}

void TForm1::showPictureList() {
    const QSignalBlocker listBlocker(CheckListBox1);
    const QSignalBlocker gridBlocker(StringGrid2);
    CheckListBox1->clear();
    StringGrid2->setRowCount(1);
    for (std::size_t i = 0; i < pictures_.size(); ++i) {
        const QString text = QString::fromStdString(pictures_.name(i));
        const int row = StringGrid2->rowCount();
        StringGrid2->setRowCount(row + 1);
        StringGrid2->setItem(row, 0, new QTableWidgetItem(text));
        auto* item = new QListWidgetItem(text, CheckListBox1);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(pictures_.included(i) ? Qt::Checked : Qt::Unchecked);
    }
}

PictureOrder TForm1::pictureOrder() const {
    return static_cast<PictureOrder>(std::max(0, sortOrderBox->currentIndex()));
}

// The list takes the new order and keeps each picture's check flag; the selected picture stays
// selected and is shown again.
void TForm1::sortOrderChange() {
    const QListWidgetItem* current = CheckListBox1->currentItem();
    const std::string selected = current ? current->text().toStdString() : std::string();
    pictures_.reorder(pictureOrder());
    showPictureList();
    const QSignalBlocker listBlocker(CheckListBox1);
    const int selectedRow = static_cast<int>(pictures_.find(selected).value_or(0));
    if (CheckListBox1->count() > 0) {
        CheckListBox1->setCurrentRow(selectedRow);
        CheckListBox1Click();
    } else {
        Image1->clear();
    }
}

void TForm1::autoOrientChange() {
    if (CheckListBox1->currentRow() >= 0)
        CheckListBox1Click();
}

void TForm1::DriveComboBox1Change() {
    DirectoryListBox1->setDrive(DriveComboBox1->drive());
    DirectoryListBox1Change();
}

void TForm1::DirectoryListBox2Change() {}

std::string TForm1::sourcePathOfRow(int checkListRow) const {
    if (checkListRow < 0 || checkListRow >= CheckListBox1->count())
        throw EListError("List index out of bounds (" + std::to_string(checkListRow) + ")");
    return joinPath(DirectoryListBox1->directory(),
                    CheckListBox1->item(checkListRow)->text().toStdString());
}

void TForm1::CheckListBox1Click() {
    saveCaption();
    const std::string path = sourcePathOfRow(CheckListBox1->currentRow());
    loadCaption(path);
    Image1->setPicture(loadPicture(services_.fileSystem, path, autoOrientBox->isChecked()));
}

void TForm1::loadCaption(const std::string& picturePath) {
    captionPicture_.clear(); // nothing is saved for a picture whose caption could not be read
    captionLoaded_ =
        QString::fromStdString(captionOf(services_.fileSystem, picturePath, picturePath));
    captionEdit->setText(captionLoaded_);
    captionEdit->setCursorPosition(0);
    captionPicture_ = picturePath;
    captionEdit->setEnabled(true);
}

void TForm1::saveCaption() {
    if (captionPicture_.empty())
        return;
    const QString typed = captionEdit->text().trimmed();
    if (typed == captionLoaded_.trimmed())
        return; // only a caption the user changed is written
    const std::string sidecar = captionFileOf(services_.fileSystem, captionPicture_);
    captionLoaded_ = typed;
    if (typed.isEmpty()) {
        // No text file: the picture's own caption, if any, shows again.
        services_.fileSystem.removeHostFile(services_.fileSystem.hostPath(sidecar));
        return;
    }
    services_.fileSystem.writeFile(sidecar, typed.toStdString() + "\n");
}

void TForm1::StringGrid2Click(int row) {
    if (row < 1 || !StringGrid2->item(row, 0))
        return;
    const std::string path =
        joinPath(DirectoryListBox1->directory(), StringGrid2->item(row, 0)->text().toStdString());
    Image1->setPicture(loadPicture(services_.fileSystem, path, autoOrientBox->isChecked()));
}

void TForm1::Image1DblClick() {
    openOrTell(sourcePathOfRow(CheckListBox1->currentRow()));
}

void TForm1::Label14Click() {
    openOrTell(kMakerWebAddress);
}

void TForm1::openAlbumClick() {
    openOrTell(joinPath(DirectoryListBox2->directory(), "index.html"));
}

void TForm1::openOrTell(const std::string& target) {
    // The answer may come from another thread and after the window is gone.
    QPointer<TForm1> self(this);
    services_.shell.open(target, [self, target](const std::string& failure) {
        if (failure.empty())
            return;
        QMetaObject::invokeMethod(
            qApp,
            [self, target, failure] {
                if (self)
                    self->showError("Cannot open " + target + " (" + failure + ")");
            },
            Qt::QueuedConnection);
    });
}

void TForm1::Label24DblClick() {
    services_.boxes.message(kCreditsMessage);
}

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
    if (!frmNewFolder)
        return;
    frmNewFolder->folderPath = DirectoryListBox2->directory();
    frmNewFolder->exec();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The close box acts as End, but not while a run works.
    if (running_) {
        event->ignore();
    } else {
        guarded([this] { saveCaption(); });
        event->accept();
    }
}

void TForm1::changeEvent(QEvent* event) {
    // Some window managers offer a minimise box whatever the window asks for; with no task bar
    // to bring it back, a minimised wizard would be lost, so it comes straight back.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            show();
            activateWindow();
        });
    QWidget::changeEvent(event);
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
