#include "wizard/controls.h"

#include "platform/file_system.h"
#include "platform/text.h"
#include "selection/preview_fit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>

#include <algorithm>

namespace ombrel {

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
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
    setPlainText(list.join('\n'));
}

void Memo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept();
        return;
    default:
        QPlainTextEdit::keyPressEvent(event);
    }
}

void CheckListBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const int row = indexAt(event->position().toPoint()).row();
        if (row >= 0 && row != currentRow())
            setCurrentRow(row);
    }
    QListWidget::mousePressEvent(event);
}

std::string DriveFolders::currentOf(char drive) const {
    const auto it = folders_.find(drive);
    return it != folders_.end() ? it->second : std::string{drive, ':', '\\'};
}

void DriveFolders::remember(const std::string& folder) {
    if (!driveRootOf(folder).empty())
        folders_[folder[0]] = folder;
}

FolderListBox::FolderListBox(FileSystem& fileSystem, DriveFolders& driveFolders, QWidget* parent)
    : QListWidget(parent), fileSystem_(fileSystem), driveFolders_(driveFolders) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        emit enterRequested(item->data(Qt::UserRole).toString());
    });
}

std::string FolderListBox::normalise(const std::string& path) {
    std::string out;
    for (const char c : path) {
        if (c == '\\' && !out.empty() && out.back() == '\\')
            continue;
        out += c;
    }
    if (!driveRootOf(out).empty()) {
        out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
        if (out.size() == 2)
            out += '\\';
    }
    while (out.size() > 3 && out.back() == '\\')
        out.pop_back();
    return out;
}

char FolderListBox::drive() const {
    return directory_.empty() ? 0 : directory_[0];
}

void FolderListBox::setDirectory(const std::string& path) {
    if (path.empty())
        return;
    const std::string folder = normalise(path);
    // The host file system tells letter case apart, so the comparison does too.
    if (folder == directory_)
        return;
    fileSystem_.checkFolderEnterable(folder);
    directory_ = folder;
    driveFolders_.remember(folder);
    rebuild();
    if (driveCombo_)
        driveCombo_->follow(drive());
    if (onChange)
        onChange();
}

void FolderListBox::setDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter == drive())
        return;
    setDirectory(driveFolders_.currentOf(letter));
}

void FolderListBox::refresh() {
    rebuild();
    if (onChange)
        onChange();
}

void FolderListBox::rebuild() {
    const QSignalBlocker blocker(this);
    clear();
    if (directory_.empty())
        return;
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    // The root, each folder on the way down, the current folder.
    std::vector<std::pair<std::string, std::string>> path; // name, full path
    const std::string root = directory_.substr(0, 3);
    path.emplace_back(root, root);
    std::size_t start = 3;
    while (start < directory_.size()) {
        std::size_t end = directory_.find('\\', start);
        if (end == std::string::npos)
            end = directory_.size();
        path.emplace_back(directory_.substr(start, end - start), directory_.substr(0, end));
        start = end + 1;
    }
    int indent = 0;
    for (const auto& [name, full] : path) {
        auto* item = new QListWidgetItem(openIcon, QString(indent * 2, ' ') +
                                                       QString::fromStdString(name));
        item->setData(Qt::UserRole, QString::fromStdString(full));
        addItem(item);
        ++indent;
    }
    const int currentRow = count() - 1;
    std::vector<FolderEntry> subfolders;
    for (FolderEntry& entry : fileSystem_.listFolder(directory_))
        if (entry.isFolder && !entry.hidden && !entry.system)
            subfolders.push_back(std::move(entry));
    std::stable_sort(subfolders.begin(), subfolders.end(), [](const auto& a, const auto& b) {
        return upperCaseKey(a.name) < upperCaseKey(b.name);
    });
    for (const FolderEntry& entry : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, QString(indent * 2, ' ') +
                                                         QString::fromStdString(entry.name));
        item->setData(Qt::UserRole, QString::fromStdString(joinPath(directory_, entry.name)));
        addItem(item);
    }
    setCurrentRow(currentRow);
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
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
    decodeTried_ = true;
    DrawnSize size{width(), height()};
    if (picture_->width > 0 && picture_->height > 0)
        size = fitPreview(static_cast<int>(picture_->width), static_cast<int>(picture_->height),
                          width(), height());
    try {
        RgbImage raster(size.width, size.height);
        // The decoder always starts, so an empty file fails here and only here.
        drawPicture(*picture_, raster, 0, 0, size.width, size.height);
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
constexpr int kTabHeight = 24;
constexpr int kSheetMargin = 4;
} // namespace

PageControl::PageControl(QWidget* parent) : QWidget(parent), stack_(new QStackedWidget(this)) {
    stack_->setObjectName("PageArea");
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)}) {
        auto* shortcut = new QShortcut(keys, stack_);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const bool forward = keys == QKeySequence(Qt::CTRL | Qt::Key_Tab);
        connect(shortcut, &QShortcut::activated, this, [this, forward] {
            const int n = pageCount();
            requestPage((activePageIndex() + (forward ? 1 : n - 1)) % n);
        });
    }
}

QWidget* PageControl::addPage(const QString& objectName, const QString& caption) {
    auto* sheet = new QWidget;
    sheet->setObjectName(objectName);
    stack_->addWidget(sheet);
    auto* tab = new QPushButton(caption, this);
    tab->setObjectName("Tab" + objectName);
    tab->setFlat(true);
    tab->setCheckable(true);
    tab->setFocusPolicy(Qt::NoFocus);
    const int width = tab->fontMetrics().horizontalAdvance(caption) + 16;
    tab->setGeometry(nextTabX_, 0, width, kTabHeight - 2);
    nextTabX_ += width + 2;
    const int index = static_cast<int>(tabs_.size());
    tabs_.push_back(tab);
    connect(tab, &QPushButton::clicked, this, [this, index] { requestPage(index); });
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
    stack_->setCurrentIndex(index);
    showTabs();
}

void PageControl::selectNextPage(bool forward) {
    const int n = pageCount();
    if (n == 0)
        return;
    requestPage((activePageIndex() + (forward ? 1 : n - 1)) % n);
}

void PageControl::requestPage(int index) {
    if (index != activePageIndex() && onChanging && onChanging())
        stack_->setCurrentIndex(index);
    showTabs();
}

void PageControl::showTabs() {
    stack_->resize(width() - 2 * kSheetMargin, height() - kTabHeight - 2 * kSheetMargin);
    for (std::size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setChecked(static_cast<int>(i) == activePageIndex());
}

} // namespace ombrel
