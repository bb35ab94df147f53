/*
 * Measures the captions of a window's controls against the space they are drawn in and reports
 * those that do not fit. The walk takes the buttons first and then the labels, works out the room
 * for each kind, and hands text and room to one shared check that counts and compares. Widths are
 * the current ones, so the window has to be laid out before the call.
 */
#include "CaptionsCheck.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTextDocument>

#include <algorithm>

namespace {
// The caption as drawn: without mnemonic markers, the widest line.
int CaptionWidth(const QWidget* widget, QString text)
{
    // A doubled ampersand is a literal one, so it is parked under a control character while the
    // single markers are removed: "Save && &Exit" becomes "Save & Exit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    const QFontMetrics metrics = widget->fontMetrics();
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The room left beside the box or dot, using the sizes the button's own style reports.
int IndicatorRoom(const QAbstractButton* button, QStyle::PixelMetric indicator, QStyle::PixelMetric spacing)
{
    QStyle* style = button->style();
    return button->width() - style->pixelMetric(indicator, nullptr, button) - style->pixelMetric(spacing, nullptr, button);
}
}  // namespace

QList<CaptionOverflow> Captions_Overflowing(QWidget* window, int tolerance, int* walked)
{
    QList<CaptionOverflow> overflows;
    int count = 0;
    // Blank captions are neither counted nor measured. With a room of 80 and a tolerance of 3, a
    // width of 83 passes and 84 is reported.
    auto check = [&](const QWidget* widget, const QString& text, int room) {
        if (text.trimmed().isEmpty())
            return;
        ++count;
        const int width = CaptionWidth(widget, text);
        if (width > room + tolerance)
            overflows.append({widget->objectName(), text, width, room});
    };
    // Other button classes, such as tool buttons, match no branch and are left out of the count.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (auto* check_box = qobject_cast<QCheckBox*>(button))
            check(check_box, check_box->text(), IndicatorRoom(check_box, QStyle::PM_IndicatorWidth, QStyle::PM_CheckBoxLabelSpacing));
        else if (auto* radio = qobject_cast<QRadioButton*>(button))
            check(radio, radio->text(),
                  IndicatorRoom(radio, QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_RadioButtonLabelSpacing));
        else if (qobject_cast<QPushButton*>(button))
            check(button, button->text(), button->width());
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        // A wrapping label can use more lines, and a pixmap label draws no caption.
        if (label->wordWrap() || !label->pixmap(Qt::ReturnByValue).isNull())
            continue;
        QString text = label->text();
        // Tags would be measured as if they were drawn, so rich text is reduced to its plain text
        // first.
        if (Qt::mightBeRichText(text)) {
            QTextDocument document;
            document.setHtml(text);
            text = document.toPlainText();
        }
        // A negative indent is Qt's "automatic" setting and is counted as zero.
        check(label, text, label->contentsRect().width() - 2 * label->margin() - std::max(0, label->indent()));
    }
    if (walked)
        *walked = count;
    return overflows;
}

// An empty list gives an empty string.
QString Captions_Describe(const QList<CaptionOverflow>& overflows)
{
    QStringList lines;
    for (const CaptionOverflow& o : overflows)
        lines << QStringLiteral("%1 \"%2\": %3 px in %4 px").arg(o.objectName, o.text).arg(o.textWidth).arg(o.room);
    return lines.join(QLatin1Char('\n'));
}
