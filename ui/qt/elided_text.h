#pragma once

// A text for the player cut to the room a control has, in the control's font: the fixed words
// at its head and tail stay whole, and what lies between them (a path, a file or car name) gives
// way in its middle, so that a control never loses what the message says.

#include "message.h"

#include <QFontMetrics>
#include <QString>

QString elidedText(const QFontMetrics& metrics, const kvx::Message& message, int width);

// A text of the program's own words, cut at its end with "…" where the room is short.
QString elidedAtEnd(const QFontMetrics& metrics, const QString& text, int width);
