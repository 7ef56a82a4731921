#pragma once

#include "album/thumbnail.h"
#include "selection/folder_list.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;
class DriveComboBox;

// A label that takes clicks and double-clicks; a disabled one gets neither.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void doubleClicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// A read-only, borderless multi-line text box. Enter and Esc stay with it, so they press no
// button of the window while it has the focus.
class Memo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit Memo(QWidget* parent);
    void setLines(const std::vector<QString>& lines);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The check list: a click on an item's check box selects the item as well as flipping its flag.
class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The folder list: the drive root, the folders down to the current one, the current one, then
// its subfolders. Only a real change of folder is reported, after the entries are in place.
class FolderListBox : public QListWidget {
    Q_OBJECT
public:
    FolderListBox(FileSystem& fileSystem, DriveFolders& driveFolders, QWidget* parent);

    const std::string& directory() const { return directory_; }
    // Throws EInOutError, and changes nothing, when the folder cannot be entered.
    void setDirectory(const std::string& path);
    char drive() const;
    void setDrive(char letter);
    // Reads the subfolders again; reported as a change, the current folder stays.
    void refresh();
    void setDriveCombo(DriveComboBox* combo) { driveCombo_ = combo; }

    std::function<void()> onChange;

signals:
    // A double-click on an entry, or Enter: the user asks to enter that folder.
    void enterRequested(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    FileSystem& fileSystem_;
    DriveFolders& driveFolders_;
    DriveComboBox* driveCombo_ = nullptr;
    std::string directory_;
};

// The drive selector tied to a folder list.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    DriveComboBox(const std::vector<char>& letters, QWidget* parent);

    char drive() const { return drive_; }
    // Moves the folder list to the drive (it reports its change), then reports this change.
    void setDrive(char letter);
    void setDirList(FolderListBox* list) { dirList_ = list; }
    // Follows the folder list to another drive without a report of its own.
    void follow(char letter);

    std::function<void()> onChange;

signals:
    void driveRequested(char letter);

private:
    void showDrive();

    FolderListBox* dirList_ = nullptr;
    char drive_ = 0;
};

// The preview area: one loaded picture, decoded at its first drawing (drawPreview) and drawn at
// the top-left corner.
class PreviewBox : public QWidget {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent);

    void setPicture(LoadedPicture picture);
    void clear();
    bool hasPicture() const { return picture_.has_value(); }
    const std::optional<LoadedPicture>& picture() const { return picture_; }
    // Decodes on first use; an error is reported once through drawFailed, and later drawings
    // show only the background. Returns the drawn picture, null when there is none.
    const QImage& drawnImage();

signals:
    void doubleClicked();
    void drawFailed(const QString& message);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::optional<LoadedPicture> picture_;
    QImage drawn_;
    bool decodeTried_ = false;
};

// Six pages behind a row of flat tab buttons. Every change the user asks for directly (a tab
// button, Ctrl+Tab, Ctrl+Shift+Tab) goes through onChanging first.
class PageControl : public QWidget {
    Q_OBJECT
public:
    explicit PageControl(QWidget* parent);

    QWidget* addPage(const QString& objectName, const QString& caption);
    int activePageIndex() const;
    int pageCount() const;
    QWidget* page(int index) const;
    QPushButton* tabButton(int index) const { return tabs_.at(static_cast<std::size_t>(index)); }
    // Set by the program: nothing is asked.
    void setActivePageIndex(int index);
    // The neighbouring page, asked through onChanging.
    void selectNextPage(bool forward);
    void requestPage(int index);

    std::function<bool()> onChanging;

signals:
    // The active page has changed, by the program or by an allowed request.
    void pageChanged(int index);

private:
    void showTabs();

    QStackedWidget* stack_;
    std::vector<QPushButton*> tabs_;
    int nextTabX_ = 0;
};

} // namespace ombrel
