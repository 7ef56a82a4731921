#pragma once

#include <QMessageBox>
#include <QPointer>

#include <string>
#include <vector>

class QWidget;

namespace ombrel {

// The program's modal message boxes, behind one seam so that tests answer them without
// blocking.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // The error box: the application title as caption, an error icon, one OK button.
    virtual void error(const std::string& text) = 0;
    // A plain box: the application title as caption, no icon, one OK button, centred on screen.
    virtual void message(const std::string& text) = 0;
    // A question before the run: the application title as caption, a warning icon, "Go on" and
    // "Go back" (the default, and the answer of Esc). True for "Go on".
    virtual bool goOn(const std::string& text) = 0;
};

class QtMessageBoxes : public MessageBoxes {
public:
    void error(const std::string& text) override;
    void message(const std::string& text) override;
    bool goOn(const std::string& text) override;

    // From now on boxes wait for showOver(), so that a box raised while the main window is
    // being made does not stand alone on an empty screen before the window appears.
    void waitForWindow() { waiting_ = true; }
    // Shows the waiting boxes, and all later ones, as the window's own (over it, taking the
    // focus from it); null shows them on their own.
    void showOver(QWidget* window);

    // The narrowest box whose title bar still shows the whole caption.
    static int minimumWidth();

private:
    struct Box {
        QMessageBox::Icon icon;
        std::string text;
    };
    void show(const Box& box);

    QPointer<QWidget> window_;
    bool waiting_ = false;
    std::vector<Box> held_;
};

} // namespace ombrel
