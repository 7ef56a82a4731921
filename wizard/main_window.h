#pragma once

#include "album/album_tree.h"
#include "album/run_plan.h"
#include "album/settings.h"
#include "selection/picture_list.h"
#include "selection/picture_order.h"
#include "wizard/controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ombrel {

class FileSystem;
class MessageBoxes;
class Shell;
class TfrmNewFolder;
struct SettingRow;

// What the wizard window works on: the platform's files, shell and message boxes, and the
// config folder whose HKCU.reg is the registry read at start-up.
struct WizardServices {
    FileSystem& fileSystem;
    Shell& shell;
    MessageBoxes& boxes;
    std::string configFolder;
    // Called on the run's thread as the run begins: a test holds a run in progress with it.
    std::function<void()> runGate = {};
};

// The Next button's captions: before a run, while it works, and once the album is written.
inline constexpr const char* kCaptionNext = "Next ->";
inline constexpr const char* kCaptionWorking = "Working...";
inline constexpr const char* kCaptionExit = "Exit";

// The wizard window. Each control's member name is also its object name, which the tests and
// the accessibility tree find it by.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    // Builds every control at its place, with its starting text and value, then runs FormCreate.
    explicit TForm1(WizardServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    void setNewFolderDialog(TfrmNewFolder* dialog) { frmNewFolder = dialog; }

    int Tag = 0;

    PageControl* PageControl1;
    QPushButton* Button1; // End
    QPushButton* Button2; // Next ->
    QPushButton* Button3; // <- Back

    // Page 0
    QLabel* Label19;
    Memo* Memo9;
    QLabel* Label21;
    QLabel* Label22;
    ClickLabel* Label24;
    QLabel* Label20;
    ClickLabel* Label23;
    QLabel* choicesNotice; // shown when some remembered choices could not be read
    // Page 1
    QLabel* Label1;
    Memo* Memo1;
    FolderListBox* DirectoryListBox1;
    DriveComboBox* DriveComboBox1;
    QTableWidget* StringGrid2;
    CheckListBox* CheckListBox1;
    PreviewBox* Image1;
    QLabel* lblNumbOfPics;
    QLabel* Label18;
    QComboBox* sortOrderBox; // the order of the image list and the album
    QLineEdit* captionEdit;  // the selected picture's caption, kept in the text file beside it
    // Albums of albums: every subfolder with pictures becomes an album of its own.
    QCheckBox* subfoldersBox;
    // Besides .jpg pictures, HEIC, PNG and WebP stills and clips are listed.
    QCheckBox* allMediaBox;
    // Page 2
    QLabel* Label2;
    Memo* Memo2;
    QLabel* Label3;
    QLineEdit* titleOfAlbum;
    QCheckBox* CheckBox1;
    // Page 3
    QLabel* Label4;
    Memo* Memo3;
    QLabel* Label5;
    FolderListBox* DirectoryListBox2;
    DriveComboBox* DriveComboBox2;
    QPushButton* Button7;
    QLabel* Label16;
    QCheckBox* CheckBox2;
    ClickLabel* Label17;
    QLineEdit* subFolder;
    QCheckBox* CheckBox4;
    ClickLabel* Label25;
    // Page 4
    QLabel* Label6;
    Memo* Memo5;
    QLabel* Label7;
    QComboBox* Combo1;
    QLabel* Label11;
    QLineEdit* backColor;
    QLabel* Label8;
    QComboBox* Combo2;
    QLabel* Label9;
    QComboBox* Combo3;
    QLabel* Label10;
    QLineEdit* textColor;
    QCheckBox* CheckBox3;
    QCheckBox* autoOrientBox; // thumbnails and preview upright as the EXIF orientation says
    QLabel* pageStyleLabel;
    QComboBox* pageStyle; // classic or modern pages
    QLabel* displaySizeLabel;
    QSpinBox* displaySize;       // modern only: long side of the display copies, 0 for none
    QCheckBox* captionsBox;      // captions under the pictures, the description under the title
    QCheckBox* stripLocationBox; // copies without the place taken and whose camera took them
    QCheckBox* zipBox;           // each album also as one download, album.zip
    QCheckBox* detailsBox;       // the camera's details under the pictures (modern pages)
    QCheckBox* avifBox;          // modern only: AVIF copies beside the JPEG ones
    QCheckBox* rememberBox;    // keep this page's and the earlier pages' choices for the next start
    QProgressBar* runProgress; // shown only while a run works
    QLabel* runPicture;
    // Page 5
    QLabel* Label12;
    Memo* Memo8;
    QLabel* Label15;
    ClickLabel* Label14;
    QLabel* Label13;
    QPushButton* openAlbum; // opens the finished album's index page in the browser
    QLabel* Image2;         // holds the thumbnail canvas
    QPushButton* Button6;
    Memo* Memo6;
    Memo* Memo7;

    // The event handlers.
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    bool PageControl1Changing();
    void Button6Click();
    void DirectoryListBox1Change();
    void DriveComboBox1Change();
    void DirectoryListBox2Change();
    void CheckListBox1Click();
    void sortOrderChange();
    void autoOrientChange();
    void StringGrid2Click(int row);
    void Image1DblClick();
    void Label14Click();
    void Label24DblClick();
    void Label17Click();
    void Label25Click();
    void Button7Click();
    void openAlbumClick();

    // What a run would read now.
    AlbumSettings albumSettings() const;
    ImageList imageList() const;
    bool runWorking() const { return running_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Runs a handler; an error it raises ends it and goes to the error box.
    template <class Handler> void guarded(Handler&& handler);
    void showError(const std::string& message);
    void pageStep(bool forward);
    // Next, or the first button after it in the tab order that can take a key.
    void focusFirstEnabledButton();
    // main_window_layout.cpp
    void buildWindow();
    void buildPage0(QWidget* page);
    void placeFolderList(QWidget* page, FolderListBox*& list, const char* listName,
                         QRect listGeometry, DriveComboBox*& drives, const char* drivesName,
                         QRect drivesGeometry);
    void buildPage1(QWidget* page);
    void buildPage2(QWidget* page);
    void buildPage3(QWidget* page);
    void buildPage4(QWidget* page);
    void buildPage5(QWidget* page);
    void setTabOrder();
    // Each setting that a control of the pages shows, with that control: a check box, a line
    // box, or a list whose entries are the setting's. The source folder, the display size and
    // the picture order have controls of their own kind and are bound by hand.
    struct SettingControl {
        const SettingRow* row;
        QWidget* control;
    };
    std::vector<SettingControl> settingControls() const;
    static void showSetting(const SettingRow& row, QWidget* control, const AlbumSettings& settings);
    // Shows the picture list in the grid and the check list, with its include flags.
    void showPictureList();
    PictureOrder pictureOrder() const;
    // main_window_handlers.cpp
    void connectHandlers();
    // main_window_run.cpp: the run the pages describe, formed once for the check and the run.
    // With "Include subfolders as albums" the source folder's whole tree, else a tree of one.
    AlbumTreePlan plannedRun() const;
    // False when the check before a run finds something and the user goes back.
    bool runCheckPassed(const AlbumTreePlan& tree);
    void writeAlbum(const AlbumTreePlan& tree);
    // With subfolders as albums, the pictures unchecked in each folder visited, kept while the
    // user moves through the tree; they leave those pictures out of the sub-albums.
    void keepExclusions();
    void applyKeptExclusions();
    std::string sourcePathOfRow(int checkListRow) const;
    // The caption box shows the caption of the picture at `picturePath`.
    void loadCaption(const std::string& picturePath);
    // What was typed into the caption box goes to the text file beside its picture; the
    // picture itself is never written.
    void saveCaption();
    // Asks the shell to open `target`; a failure, known later, goes to the error box.
    void openOrTell(const std::string& target);
    // Starts with the choices kept by an earlier run, when there are any.
    void restoreChoices();
    // After a run: keeps the choices when asked to, else removes any kept before.
    void keepOrForgetChoices();

    WizardServices services_;
    DriveFolders driveFolders_;
    TfrmNewFolder* frmNewFolder = nullptr;
    bool running_ = false;
    // The source folder's pictures: the check list shows them and its clicks set their flags.
    PictureList pictures_;
    std::map<std::string, std::set<std::string>> excludedByFolder_;
    std::string captionPicture_; // the picture the caption box belongs to; empty: none
    QString captionLoaded_;      // its caption as the box was given it
};

} // namespace ombrel
