#include "wizard/message_boxes.h"

#include "platform/errors.h"

#include <QMessageBox>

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

} // namespace ombrel
