/*
 * Gives buttons, boxes and sliders their look through style sheets, built from colours by
 * functions or held as constants. The widget classes apply their sheet in the constructor, so a
 * control made from them needs no further styling. The slider goes further: it lets the base class
 * paint and then adds the tick marks itself, at places taken from the style's own handle geometry.
 */
#include "app/StyledWidgets.h"

#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

#include "settings/Settings.h"

const char* const kStyleSheet_CheckBox =
    "QCheckBox{ border: none ; min-height: 16px ; max-height: 16px; } ;  QCheckBox::indicator { width: 16px ; height: 16px ; }";
const char* const kStyleSheet_RadioButton =
    "QRadioButton{ border: none ; width: 60px; height: 18px ; } ; QRadioButton::indicator { width: 16px ; height: 16px ; }";
const char* const kStyleSheet_RadioButtonWithText =
    "QRadioButton{ border: none ; height: 18px ; } ; QRadioButton::indicator { width: 16px ; height: 16px ; }";
const char* const kStyleSheet_ComboBox =
    "QComboBox:disabled { border: 1px solid rgb(205, 205, 205) ; color: gray ; background-color: rgb(240, 240, 240) }"
    "QComboBox { border: 1px solid gray ; min-height: 22px ; max-height: 22px ;padding: 0px ; background-color: white ; "
    "color: black ; } QComboBox::drop-down{ height: 22px ; }";

// Each arg() call belongs to the literal just before it, since a member call binds tighter than
// the plus sign. That is why %1 can stand for red in one piece and for the top gradient colour in
// another. Joining the literals before filling them would mix up the numbers.
QString StyleSheet_Button(int red, int green, int blue, const QString& stopTop, const QString& stopBottom)
{
    return QStringLiteral(" QPushButton:pressed { background-color: rgb(240, 240, 240) ; }") +
           QStringLiteral(" QPushButton:disabled { color: gray ; background-color: rgb(220, 220, 220) ; }") +
           QStringLiteral(" QPushButton { border-radius:3px; border-color: gray; border-style: solid; ") +
           QStringLiteral("color: rgb( %1, %2, %3 ); ").arg(red).arg(green).arg(blue) +
           QStringLiteral(" border-width:1px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 %1, stop: 1 %2) ;} ")
               .arg(stopTop, stopBottom);
}

// The three numbers colour the widget's background; the groove and the handle have fixed colours
// in the sheet.
QString StyleSheet_Slider(int red, int green, int blue)
{
    return QStringLiteral(
               " QSlider { background:rgb( %1, %2, %3 ) ; } QSlider::groove:horizontal { height: 2px ; background:rgb(180, 180, 180) ; "
               "margin: 0px 6px ; } QSlider::groove:horizontal { height: 1px ; margin: 0px 6px ; } QSlider::handle:horizontal { "
               "background:rgb(210, 210, 255) ; border: 1px solid blue ; width: 9px ; margin: -12px -6px ; }")
        .arg(red)
        .arg(green)
        .arg(blue);
}

void SetStyleButton_Standard(QPushButton* button, int red, int green, int blue)
{
    button->setStyleSheet(StyleSheet_Button(red, green, blue, QStringLiteral("rgb(250, 250, 250)"), QStringLiteral("rgb(200, 200, 200)")));
}

void SetStyleButton_Yellow(QPushButton* button)
{
    button->setStyleSheet(StyleSheet_Button(0, 0, 0, QStringLiteral("rgb(255, 255, 200)"), QStringLiteral("rgb(220, 220, 170)")));
}

void SetStyleButton_Blue(QPushButton* button)
{
    button->setStyleSheet(StyleSheet_Button(0, 0, 0, QStringLiteral("rgb(210, 210, 255)"), QStringLiteral("rgb(190, 190, 220)")));
}

void SetStyleSlider(QSlider* slider, int red, int green, int blue)
{
    slider->setStyleSheet(StyleSheet_Slider(red, green, blue));
}

void Label_SetTextForDisplayScale(QLabel* label, const QString& normalText, const QString& largeText)
{
    // An unusable store reads as the default scale 1.0.
    Settings settings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
    if (settings.GetDisplayScale() > 1.0)
        label->setText(largeText);
    else
        label->setText(normalText);
}

// Takes focus by click and not by Tab. Auto-default is off because a button in a dialog would
// otherwise answer the Enter key pressed in another field.
StandardButton::StandardButton(QWidget* parent) : QPushButton(parent)
{
    SetStyleButton_Standard(this, 0, 0, 0);
    setFocusPolicy(Qt::ClickFocus);
    setAutoDefault(false);
}

// Starts from the delegated constructor without a parent, so the button belongs to the caller
// until a layout or parent takes it.
StandardButton::StandardButton(const QString& text, int width, int height) : StandardButton(nullptr)
{
    setFixedSize(width, height);
    setText(text);
}

ClassQCheckBox::ClassQCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setStyleSheet(QString::fromLatin1(kStyleSheet_CheckBox));
}

ClassQCheckBox::ClassQCheckBox(const QString& text, QWidget* parent) : ClassQCheckBox(parent)
{
    setText(text);
}

ClassQRadioButton::ClassQRadioButton(QWidget* parent) : QRadioButton(parent)
{
    setStyleSheet(QString::fromLatin1(kStyleSheet_RadioButton));
}

// Does not delegate to the constructor above, whose sheet sets a width of 60 pixels; the sheet
// used here leaves the width to the text.
ClassQRadioButton::ClassQRadioButton(const QString& text, QWidget* parent) : QRadioButton(parent)
{
    setStyleSheet(QString::fromLatin1(kStyleSheet_RadioButtonWithText));
    setText(text);
}

ClassQComboBox::ClassQComboBox(QWidget* parent) : QComboBox(parent)
{
    setStyleSheet(QString::fromLatin1(kStyleSheet_ComboBox));
}

ClassQSlider::ClassQSlider(QWidget* parent) : ClassQSlider(Qt::Vertical, parent) {}

ClassQSlider::ClassQSlider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    setTickPosition(QSlider::TicksBelow);
    SetStyleSlider(this, 245, 245, 245);
}

// The base class paints first and the ticks go on top. Each tick is placed by interpolating
// between the handle's centres at the two ends of the range.
void ClassQSlider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    // An empty range has no ticks and would make the division below divide by zero.
    if (tickPosition() == QSlider::NoTicks || maximum() <= minimum())
        return;
    // Without a tick interval the page step is used, and at least 1, so that the loop moves
    // forward.
    const int interval = tickInterval() > 0 ? tickInterval() : std::max(1, pageStep());
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The handle's centre at both ends of the range.
    option.sliderPosition = minimum();
    // The option is a local copy: changing its sliderPosition asks the style where the handle
    // would be without moving the slider.
    const QRect first = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    option.sliderPosition = maximum();
    const QRect last = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    QPainter painter(this);
    painter.setPen(QColor(100, 100, 100));
    const bool horizontal = orientation() == Qt::Horizontal;
    const double from = horizontal ? first.center().x() : first.center().y();
    // On a vertical slider the minimum normally sits at the bottom, so from is larger than to; the
    // negative difference still places the ticks correctly.
    const double to = horizontal ? last.center().x() : last.center().y();
    const int length = 4;
    // A 64-bit counter can step past a maximum close to the largest int without overflowing.
    for (long long value = minimum(); value <= maximum(); value += interval) {
        const double t = double(value - minimum()) / double(maximum() - minimum());
        // With a range of 0 to 100, from 10 and to 210, the value 25 gives t = 0.25 and a tick at
        // 60.
        const int at = int(std::lround(from + (to - from) * t));
        if (horizontal) {
            // The tick position is a set of bits, so both tests hold for ticks on both sides. For
            // a vertical slider, below means right and above means left.
            if (tickPosition() & QSlider::TicksBelow)
                painter.drawLine(at, height() - 1 - length, at, height() - 1);
            if (tickPosition() & QSlider::TicksAbove)
                painter.drawLine(at, 0, at, length);
        } else {
            if (tickPosition() & QSlider::TicksBelow)
                painter.drawLine(width() - 1 - length, at, width() - 1, at);
            if (tickPosition() & QSlider::TicksAbove)
                painter.drawLine(0, at, length, at);
        }
    }
}
