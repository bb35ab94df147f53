#pragma once
#include <QList>
#include <QString>

class QWidget;

// A caption wider than the room its control gives it.
struct CaptionOverflow {
    QString objectName;
    QString text;
    int textWidth = 0;
    int room = 0;
};

// Walks the push buttons, labels, check boxes and radio buttons of a window
// (hidden pages included) and returns those whose caption, in the widget's
// own font, is wider than its room by more than `tolerance` pixels. `walked`
// gets the number of captions looked at. Meaningful on a real platform only.
QList<CaptionOverflow> Captions_Overflowing(QWidget* window, int tolerance = 3, int* walked = nullptr);
// One line per overflow, for a failure message.
QString Captions_Describe(const QList<CaptionOverflow>& overflows);
