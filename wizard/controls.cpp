/*
 * Custom Qt widgets for the wizard: clickable labels, a read-only text box, a check list, a folder
 * list with its drive selector, a lazily decoded picture preview and a tabbed page control. The
 * folder list and drive combo point at each other: a folder change calls follow() on the combo
 * without a report, while the combo's setDrive moves the list first. A user choice in the combo
 * only emits driveRequested; the drive changes when a receiver calls back. Page changes the user
 * asks for pass through onChanging, while setActivePageIndex skips it.
 */
#include "wizard/controls.h"

#include "platform/file_system.h"
#include "selection/preview_fit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

#include <cctype>

namespace ombrel {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    // The release must fall inside the label, so pressing and dragging off cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

Memo::Memo(QWidget* parent) : QPlainTextEdit(parent) {
    // Read-only with no frame or scroll bars, the memo acts as a multi-line label.
    setReadOnly(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    document()->setDocumentMargin(1);
}

void Memo::setLines(const std::vector<QString>& lines) {
    QStringList list;
    for (const QString& line : lines)
        list << line;
    // Each vector element becomes one line: the two strings given by the new-folder dialog show as
    // two lines.
    setPlainText(list.join('\n'));
}

void Memo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Accepting these keys stops them from reaching the dialog's default or cancel button.
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void CheckListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Row is -1 on empty space. Making the row current before the base handler runs means a
        // click on the check box also selects that item.
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0 && row != currentRow())
            setCurrentRow(row);
    }
    QListWidget::mousePressEvent(event);
}

FolderListBox::FolderListBox(FileSystem& fileSystem, DriveFolders& driveFolders, QWidget* parent)
    : QListWidget(parent), fileSystem_(fileSystem), driveFolders_(driveFolders) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        // Sends the full path stored under UserRole, not the indented display text.
        emit enterRequested(item->data(Qt::UserRole).toString());
    });
}

char FolderListBox::drive() const {
    // The drive is the first character of the current folder, or 0 while none is set.
    return directory_.empty() ? 0 : directory_[0];
}

void FolderListBox::setDirectory(const std::string& path) {
    if (path.empty())
        return;
    // Both the comparison and the stored folder use the normalised form.
    const std::string folder = normaliseFolderPath(path);
    // The host file system tells letter case apart, so the comparison does too.
    if (folder == directory_)
        return;
    // Checked before any state changes, so a throw leaves the folder, the remembered folders and
    // the entries as they were.
    fileSystem_.checkFolderEnterable(folder);
    directory_ = folder;
    // Recorded so setDrive can return to this folder through currentOf.
    driveFolders_.remember(folder);
    rebuild();
    if (driveCombo_)
        driveCombo_->follow(drive());
    if (onChange)
        onChange();
}

void FolderListBox::setDrive(char letter) {
    // Upper-cased so 'd' and 'D' compare as the same letter.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == drive())
        return;
    // Can throw from setDirectory; the drive then stays unchanged.
    setDirectory(driveFolders_.currentOf(letter));
}

void FolderListBox::refresh() {
    rebuild();
    if (onChange)
        onChange();
}

void FolderListBox::rebuild() {
    // Blocks signals so clearing and refilling emit no selection changes partway through.
    const QSignalBlocker blocker(this);
    clear();
    if (directory_.empty())
        return;
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // Stays -1, leaving no current row, when no entry is open; otherwise the last open entry wins.
    int currentRow = -1;
    for (const FolderListEntry& entry : folderListEntries(fileSystem_, directory_)) {
        auto* item =
            new QListWidgetItem(entry.open ? openIcon : closedIcon,
                                QString(entry.depth * 2, ' ') + QString::fromStdString(entry.name));
        item->setData(Qt::UserRole, QString::fromStdString(entry.path));
        addItem(item);
        if (entry.open)
            currentRow = count() - 1;
    }
    setCurrentRow(currentRow);
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
    // Enter with no current item falls through to the base handler.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()) {
        emit enterRequested(currentItem()->data(Qt::UserRole).toString());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

DriveComboBox::DriveComboBox(const std::vector<char>& letters, QWidget* parent)
    : QComboBox(parent) {
    for (const char letter : letters)
        addItem(QString("%1:").arg(QChar(letter).toLower()), QChar(letter));
    if (!letters.empty())
        drive_ = letters.front();
    showDrive();
    connect(this, &QComboBox::activated, this, [this](int index) {
        const char letter = static_cast<char>(itemData(index).toChar().toLatin1());
        // Restores the shown entry to drive_ until a receiver of driveRequested actually changes
        // it.
        showDrive(); // the drive changes only when the folder list could follow
        emit driveRequested(letter);
    });
}

void DriveComboBox::showDrive() {
    const QSignalBlocker blocker(this);
    setCurrentIndex(findData(QChar(drive_)));
}

void DriveComboBox::follow(char letter) {
    drive_ = letter;
    showDrive();
}

void DriveComboBox::setDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == drive_)
        return;
    // The list may throw here before drive_ changes, leaving the combo on its old drive. On
    // success the list has already called follow on this combo.
    if (dirList_)
        dirList_->setDrive(letter);
    drive_ = letter;
    showDrive();
    if (onChange)
        onChange();
}

PreviewBox::PreviewBox(QWidget* parent) : QWidget(parent) {}

void PreviewBox::setPicture(LoadedPicture picture) {
    picture_ = std::move(picture);
    // Clearing the cache and the flag makes the next paint decode the new picture.
    drawn_ = QImage();
    decodeTried_ = false;
    update();
}

void PreviewBox::clear() {
    picture_.reset();
    drawn_ = QImage();
    decodeTried_ = false;
    update();
}

const QImage& PreviewBox::drawnImage() {
    if (!picture_ || decodeTried_)
        return drawn_;
    // Set before decoding, so a failing picture is not retried on each paint and drawFailed fires
    // once.
    decodeTried_ = true;
    try {
        // Decoded at the widget's size at first paint; later resizes reuse that image.
        const RgbImage raster = drawPreview(*picture_, width(), height());
        // Three bytes per pixel, so a 200-pixel row spans 600 bytes. copy() gives the QImage its
        // own pixels, since raster is destroyed at the end of the block.
        drawn_ = QImage(raster.pixels.data(), raster.width, raster.height, raster.width * 3,
                        QImage::Format_RGB888)
                     .copy();
    } catch (const std::exception& e) {
        emit drawFailed(QString::fromStdString(e.what()));
    } catch (...) {
        emit drawFailed(QString());
    }
    return drawn_;
}

void PreviewBox::paintEvent(QPaintEvent*) {
    const QImage& image = drawnImage();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}

void PreviewBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
}

namespace {
// Height of the tab row above the page area.
constexpr int kTabHeight = 24;
constexpr int kSheetMargin = 4;
} // namespace

PageControl::PageControl(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    stack_->setObjectName("PageArea");
    // Ctrl+Shift+Tab can arrive as Backtab, so both forms are bound to the backward step.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        auto* shortcut = new QShortcut(keys, stack_);
        // Active only while focus is inside the page area.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const bool forward = keys == QKeySequence(Qt::CTRL | Qt::Key_Tab);
        connect(shortcut, &QShortcut::activated, this, [this, forward] {
            const int n = pageCount();
            // Adding n-1 steps back one with wrap: with 6 pages, page 0 goes to 5, and forward
            // from 5 goes to 0.
            requestPage((activePageIndex() + (forward ? 1 : n - 1)) % n);
        });
    }
}

QWidget* PageControl::addPage(const QString& objectName, const QString& caption) {
    auto* sheet = new QWidget;
    sheet->setObjectName(objectName);
    // Adding to the stack gives the parentless sheet its owner.
    stack_->addWidget(sheet);
    auto* tab = new QPushButton(caption, this);
    tab->setObjectName("Tab" + objectName);
    tab->setFlat(true);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::NoFocus);
    // Caption width plus 16 pixels; a 50-pixel caption gives a 66-pixel tab, and the next tab
    // starts 68 pixels further on.
    const int width = tab->fontMetrics().horizontalAdvance(caption) + 16;
    tab->setGeometry(nextTabX_, 0, width, kTabHeight - 2);
    nextTabX_ += width + 2;
    const int index = static_cast<int>(tabs_.size());
    tabs_.push_back(tab);
    connect(tab, &QPushButton::clicked, this, [this, index] { requestPage(index); });
    // Fixes the page area's position; showTabs sets its size.
    stack_->setGeometry(kSheetMargin, kTabHeight + kSheetMargin, 0, 0);
    showTabs();
    return sheet;
}

int PageControl::activePageIndex() const {
    return stack_->currentIndex();
}

int PageControl::pageCount() const {
    return stack_->count();
}

QWidget* PageControl::page(int index) const {
    return stack_->widget(index);
}

void PageControl::setActivePageIndex(int index) {
    const int before = activePageIndex();
    stack_->setCurrentIndex(index);
    showTabs();
    // Emits only when the index really moved.
    if (activePageIndex() != before)
        emit pageChanged(activePageIndex());
}

void PageControl::selectNextPage(bool forward) {
    const int n = pageCount();
    // Guards the modulo below against zero pages.
    if (n == 0)
        return;
    requestPage((activePageIndex() + (forward ? 1 : n - 1)) % n);
}

void PageControl::requestPage(int index) {
    // onChanging is asked only for a different page; when it is unset the request is refused.
    const bool change = index != activePageIndex() && onChanging && onChanging();
    if (change)
        stack_->setCurrentIndex(index);
    // Runs even when refused, so a clicked tab button that toggled itself is set back to match the
    // active page.
    showTabs();
    if (change)
        emit pageChanged(activePageIndex());
}

void PageControl::showTabs() {
    // The page area fills the control inside the margins: a 500 by 400 control gives 492 by 368.
    stack_->resize(width() - 2 * kSheetMargin, height() - kTabHeight - 2 * kSheetMargin);
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setChecked(static_cast<int>(i) == activePageIndex());
}

} // namespace ombrel
