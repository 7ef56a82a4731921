#pragma once

#include <string>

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
};

} // namespace ombrel
