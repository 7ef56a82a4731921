#include "wizard/message_boxes.h"

#include "platform/errors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>

namespace ombrel {

namespace {

// A message box sizes itself to its text alone; a short text would cut the caption short.
void keepCaptionWhole(QMessageBox& box) {
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(QtMessageBoxes::minimumWidth(), 0, QSizePolicy::Minimum,
                                      QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

int QtMessageBoxes::minimumWidth() {
    // The window manager draws the caption in a bold face of about the dialog's size, between
    // the box's icon and its close box; leave room for both.
    QFont bold = QApplication::font("QMessageBox");
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(QString(kApplicationTitle)) * 5 / 4 + 96;
}

void QtMessageBoxes::error(const std::string& text) {
    show({QMessageBox::Critical, text});
}

void QtMessageBoxes::message(const std::string& text) {
    show({QMessageBox::NoIcon, text});
}

void QtMessageBoxes::showOver(QWidget* window) {
    window_ = window;
    waiting_ = false;
    const std::vector<Box> held = std::move(held_);
    held_.clear();
    for (const Box& box : held)
        show(box);
}

void QtMessageBoxes::show(const Box& box) {
    if (waiting_) {
        held_.push_back(box);
        return;
    }
    QMessageBox dialog(box.icon, kApplicationTitle, QString::fromStdString(box.text),
                       QMessageBox::Ok, window_);
    keepCaptionWhole(dialog);
    dialog.setDefaultButton(QMessageBox::Ok);
    if (box.icon == QMessageBox::NoIcon) {
        // The plain box stands in the middle of the screen, not over the window.
        dialog.adjustSize();
        if (const QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen())
            dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    }
    dialog.exec();
}

bool QtMessageBoxes::goOn(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, kApplicationTitle, QString::fromStdString(text),
                    QMessageBox::NoButton, window_);
    keepCaptionWhole(box);
    QPushButton* goOn = box.addButton("Go on", QMessageBox::AcceptRole);
    QPushButton* goBack = box.addButton("Go back", QMessageBox::RejectRole);
    box.setDefaultButton(goBack);
    box.setEscapeButton(goBack);
    box.exec();
    return box.clickedButton() == goOn;
}

} // namespace ombrel
