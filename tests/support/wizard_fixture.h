#pragma once

#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/shell.h"
#include "wizard/main_window.h"
#include "wizard/message_boxes.h"
#include "wizard/new_folder_dialog.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ombrel::testing {

class RecordingShell : public Shell {
public:
    void open(const std::string& target, OpenOutcome outcome) override {
        opened.push_back(target);
        if (outcome)
            outcome(failure);
    }
    std::string failure; // what every request answers; empty: it works
    std::vector<std::string> opened;
};

// Answers every box at once and keeps its text.
class RecordingBoxes : public MessageBoxes {
public:
    void error(const std::string& text) override { errors.push_back(text); }
    void message(const std::string& text) override { messages.push_back(text); }
    bool goOn(const std::string& text) override {
        questions.push_back(text);
        return goOnWith ? goOnWith(text) : goOnAnswer;
    }
    std::vector<std::string> errors;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool goOnAnswer = true;
    // Set: asks this instead, a real box for one.
    std::function<bool(const std::string&)> goOnWith;
};

inline const std::string kKeyLine =
    "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders]";

// "My Pictures" = `value` (already in .reg quoting, e.g. "\"D:\\\\Photos\"").
inline std::string registryNaming(const std::string& value) {
    return "Windows Registry Editor Version 5.00\r\n\r\n" + kKeyLine +
           "\r\n\"My Pictures\"=" + value + "\r\n";
}

// A config folder with drives C: and D: over temporary folders, and a window made on it.
class Sandbox {
public:
    Sandbox() {
        QDir(root()).mkpath("config");
        QDir(root()).mkpath("c");
        QDir(root()).mkpath("d/Photos");
        writeFile("config/drives", "C: " + host("c") + "\nD: " + host("d") + "\n");
    }

    std::string host(const std::string& relative) const {
        return (root() + "/" + QString::fromStdString(relative)).toStdString();
    }
    QString root() const { return dir_.path(); }
    std::string configFolder() const { return host("config"); }

    void writeFile(const std::string& relative, const std::string& bytes) const {
        const QString path = QString::fromStdString(host(relative));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    void writeRegistry(const std::string& text) const { writeFile("config/HKCU.reg", text); }
    void writePicture(const std::string& relative, int width, int height,
                      QColor colour = Qt::red) const {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = QString::fromStdString(host(relative));
        QDir().mkpath(QFileInfo(path).path());
        QVERIFY(image.save(path, "JPG", 95));
    }
    std::string readFile(const std::string& relative) const {
        QFile file(QString::fromStdString(host(relative)));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    // Set before makeForm: called on the run's thread as a run begins.
    std::function<void()> runGate;

    // A second call closes the first window, as a new start of the program would.
    TForm1& makeForm() {
        newFolder_.reset(); // the window's own child
        form_.reset();
        fileSystem_ = std::make_unique<FileSystem>(DriveMap::fromConfigFolder(configFolder()));
        form_ = std::make_unique<TForm1>(
            WizardServices{*fileSystem_, shell, boxes, configFolder(), runGate});
        newFolder_ =
            std::make_unique<TfrmNewFolder>(*fileSystem_, form_->DirectoryListBox2, form_.get());
        form_->setNewFolderDialog(newFolder_.get());
        return *form_;
    }
    TForm1& form() { return *form_; }
    TfrmNewFolder& newFolderDialog() { return *newFolder_; }
    FileSystem& fileSystem() { return *fileSystem_; }

    RecordingShell shell;
    RecordingBoxes boxes;

private:
    QTemporaryDir dir_;
    std::unique_ptr<FileSystem> fileSystem_;
    std::unique_ptr<TForm1> form_;
    std::unique_ptr<TfrmNewFolder> newFolder_;
};

// The user config folder the tests read, in place of the developer's own: drives C: and D:
// over temporary folders and a registry naming D:\Photos. Made before the application, so
// nothing reads XDG_CONFIG_HOME earlier.
class OwnUserConfig {
public:
    OwnUserConfig() {
        const QString root = dir_.path();
        QDir(root).mkpath("config/ombrel-photo-album");
        QDir(root).mkpath("c");
        QDir(root).mkpath("d");
        write("config/ombrel-photo-album/drives",
              "C: " + root.toStdString() + "/c\nD: " + root.toStdString() + "/d\n");
        write("config/ombrel-photo-album/HKCU.reg", registryNaming("\"D:\\\\Photos\""));
        qputenv("XDG_CONFIG_HOME", (root + "/config").toLocal8Bit());
        qputenv("XDG_CACHE_HOME", (root + "/cache").toLocal8Bit());
    }

private:
    void write(const QString& relative, const std::string& bytes) const {
        QFile file(dir_.path() + "/" + relative);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                static_cast<qint64>(bytes.size()))
            qFatal("cannot write the tests' config folder");
    }

    QTemporaryDir dir_;
};

inline QStringList listTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

inline QStringList gridTexts(const QTableWidget* grid) {
    QStringList texts;
    for (int row = 0; row < grid->rowCount(); ++row)
        texts << (grid->item(row, 0) ? grid->item(row, 0)->text() : QString("<none>"));
    return texts;
}

inline QList<bool> checkFlags(const QListWidget* list) {
    QList<bool> flags;
    for (int i = 0; i < list->count(); ++i)
        flags << (list->item(i)->checkState() == Qt::Checked);
    return flags;
}

inline std::vector<std::string> errors(std::initializer_list<const char*> texts) {
    return std::vector<std::string>(texts.begin(), texts.end());
}

} // namespace ombrel::testing

// QTEST_MAIN with the tests' own user config folder.
#define OMBREL_WIZARD_TEST_MAIN(TestObject)                                                        \
    QTEST_MAIN_WRAPPER(TestObject, ombrel::testing::OwnUserConfig ownUserConfig; QTEST_MAIN_SETUP())
