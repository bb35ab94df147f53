#pragma once
#include <QSize>
#include <QString>
#include <QStringList>

class PanelSession;
class QDoubleSpinBox;
class QGroupBox;
class QPushButton;
class QRect;
class QSlider;
class QSpinBox;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The controls the filter panels build alike: fixed-size grey group boxes,
// styled horizontal sliders, white spin boxes and 55 x 20 buttons.

// A group box of that size, title and style sheet (of parent, when given).
QGroupBox* FilterPanel_Group(const QString& title, const QSize& size,
                             const QString& style = QStringLiteral("background-color: rgb(220, 220, 220);"),
                             QWidget* parent = nullptr);
// A group box of a panel without layout, at place.
QGroupBox* FilterPanel_PlacedGroup(QWidget* panel, const QString& title, const QRect& place,
                                   const QString& style = QStringLiteral("background-color: rgb(220, 220, 220);"));
// A styled horizontal slider, ticks below, tracking off (the value counts
// when the handle is released).
QSlider* FilterPanel_Slider(const QSize& size, int minimum, int maximum, int step, int value, int tickInterval);
// Spin boxes of that size and sheet, keyboard tracking off.
QSpinBox* FilterPanel_SpinBox(const QSize& size, int minimum, int maximum, int step, int value,
                              const QString& style = QStringLiteral("background-color: rgb(255, 255, 255);"));
QDoubleSpinBox* FilterPanel_DoubleSpinBox(const QSize& size, double minimum, double maximum, double step,
                                          double value, int decimals,
                                          const QString& style =
                                              QStringLiteral("background-color: rgb(255, 255, 255);"));
// The layout of a group holding a slider and its scale caption: narrow
// margins, as the captions need nearly the box's whole width.
QVBoxLayout* FilterPanel_ScaleLayout(QGroupBox* group);
QHBoxLayout* FilterPanel_RowLayout(QGroupBox* group);
// The layout of a narrow button column ending in Preview: a small left
// margin leaves Preview its caption's width.
QVBoxLayout* FilterPanel_ButtonLayout(QGroupBox* group);
// Fills group with the session's buttons, top to bottom in the order of
// captions ("OK", "Reset", "DoAll" or "Do All", "Cancel"), then spacing,
// the session's Preview and a trailing space.
void FilterPanel_ButtonColumn(PanelSession* session, QGroupBox* group, const QStringList& captions, int spacing,
                              int trailing = 0);
// A panel button, 55 x 20.
QPushButton* FilterPanel_Button(const QString& text);

// The move pad of the panels that shift an image by hand: "U", "L", "0",
// "R", "D", 21 x 21 without keyboard focus, on a grid with 5-pixel spacing
// inside group.
struct MovePadButtons {
    QPushButton* up = nullptr;
    QPushButton* left = nullptr;
    QPushButton* zero = nullptr;
    QPushButton* right = nullptr;
    QPushButton* down = nullptr;
};
MovePadButtons FilterPanel_MovePad(QGroupBox* group);

// The layout of the panels that move one image over another: the files, what
// they load and the button column (as tall as the three rows) on top; the
// view or option choice and the move pad (two rows tall) below; the fine
// values at the bottom left.
void FilterPanel_MoveGrid(QWidget* panel, QWidget* files, QWidget* loads, QWidget* buttons, QWidget* choice,
                          QWidget* pad, QWidget* values);
