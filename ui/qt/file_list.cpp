/*
 * Fits long names into a combo box in two ways: paintEvent draws the closed box with a shortened
 * name, and showPopup widens the list just before the base class opens it. The full name stays in
 * currentText, so shortening touches the painting and not the data.
 */
#include "file_list.h"

#include <QAbstractItemView>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>

FileList::FileList(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentTextChanged, this,
            [this](const QString& name) { setToolTip(name); });
}

void FileList::addNames(const QStringList& names) {
    addItems(names);
}

void FileList::showPopup() {
    fitListWidth();
    QComboBox::showPopup();
}

QRect FileList::fieldRect() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                   this);
}

QString FileList::closedText() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, fieldRect().width());
}

void FileList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame is drawn first, then the label with this shortened text; without the swap the
    // style would get the full name.
    option.currentText = closedText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void FileList::fitListWidth() {
    const QFontMetrics metrics = view()->fontMetrics();
    // namesMeasured_ outlives the call, so reopening measures just the names added since.
    for (; namesMeasured_ < count(); ++namesMeasured_) {
        longestName_ = std::max(longestName_, metrics.horizontalAdvance(itemText(namesMeasured_)));
    }
    const int longest = longestName_;
    // The item's own margins and the scroll bar beside the names.
    const int frame = 2 * view()->frameWidth() + 4 * metrics.averageCharWidth() +
                      view()->verticalScrollBar()->sizeHint().width();
    // With a box of 200, a longest name of 500 and a frame of 60, wanted is 560; a screen 480 wide
    // lowers it to 480.
    int wanted = std::max(width(), longest + frame);
    if (const QScreen* shown = screen()) {
        wanted = std::min(wanted, shown->availableGeometry().width());
    }
    view()->setMinimumWidth(wanted);
}
