/*
 * Fits a message to a pixel width by measuring it in the given font, shortening only the name
 * between its fixed ends, or the end of a plain text.
 */
#include "elided_text.h"

#include <algorithm>

QString elidedText(const QFontMetrics& metrics, const kvx::Message& message, int width) {
    const QString head = QString::fromStdString(message.head);
    const QString name = QString::fromStdString(message.name);
    const QString tail = QString::fromStdString(message.tail);
    if (metrics.horizontalAdvance(head + name + tail) <= width)
        return head + name + tail;
    // With width 100 and fixed words taking 70, the name gets 30; fixed words wider than width
    // leave it 0, and the result still overruns.
    const int room = std::max(0, width - metrics.horizontalAdvance(head + tail));
    return head + metrics.elidedText(name, Qt::ElideMiddle, room) + tail;
}

QString elidedAtEnd(const QFontMetrics& metrics, const QString& text, int width) {
    return metrics.elidedText(text, Qt::ElideRight, width);
}
