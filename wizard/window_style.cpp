#include "wizard/window_style.h"

#include <QPalette>

namespace ombrel {

namespace {
const QColor kBandColour(51, 45, 162);
} // namespace

QFont pixelFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void useDialogFont(QWidget* window) {
    // The fixed label boxes were measured in these faces. fontconfig would put the wide DejaVu
    // Sans in place of the narrow dialog font and overflow them, so Arial's metric-alikes go
    // first; Verdana's closest match is DejaVu Sans. Inserting the same list again changes
    // nothing.
    QFont::insertSubstitutions("MS Sans Serif", {"Microsoft Sans Serif", "Arial", "Liberation Sans",
                                                 "Arimo", "Nimbus Sans", "Helvetica"});
    QFont::insertSubstitutions("Verdana", {"DejaVu Sans", "Bitstream Vera Sans"});
    window->setFont(pixelFont("MS Sans Serif", 11));
}

QLabel* headerBand(QWidget* parent, const char* name, int width, const QString& text) {
    auto* band = new QLabel(text, parent);
    band->setObjectName(name);
    band->setGeometry(0, 0, width, 33);
    band->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    band->setAutoFillBackground(true);
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, kBandColour);
    palette.setColor(QPalette::WindowText, Qt::white);
    band->setPalette(palette);
    band->setFont(pixelFont("Verdana", 24, true));
    return band;
}

Memo* bandMemo(QWidget* parent, const char* name, QRect geometry, int fontPixels,
               const std::vector<QString>& lines) {
    auto* memo = new Memo(parent);
    memo->setObjectName(name);
    memo->setGeometry(geometry);
    QPalette palette = memo->palette();
    palette.setColor(QPalette::Base, kBandColour);
    palette.setColor(QPalette::Text, Qt::white);
    memo->setPalette(palette);
    memo->setFont(pixelFont("Verdana", fontPixels));
    memo->setLines(lines);
    return memo;
}

} // namespace ombrel
