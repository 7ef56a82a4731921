#include "wizard/message_boxes.h"

#include "platform/errors.h"

#include <QMessageBox>
#include <QPushButton>

namespace ombrel {

void QtMessageBoxes::error(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, kApplicationTitle, QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

void QtMessageBoxes::message(const std::string& text) {
    // No parent: the box is centred on the screen.
    QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, QString::fromStdString(text),
                    QMessageBox::Ok);
    box.exec();
}

bool QtMessageBoxes::goOn(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, kApplicationTitle, QString::fromStdString(text));
    QPushButton* goOn = box.addButton("Go on", QMessageBox::AcceptRole);
    QPushButton* goBack = box.addButton("Go back", QMessageBox::RejectRole);
    box.setDefaultButton(goBack);
    box.setEscapeButton(goBack);
    box.exec();
    return box.clickedButton() == goOn;
}

} // namespace ombrel
