/*
 * Builds the widgets and layouts that the filter panels have in common, so that sizes, margins and
 * signal behaviour are set in one place. Sliders, spin boxes and buttons are made without a
 * parent, so they belong to the caller until a layout or parent takes them over.
 * FilterPanel_ButtonColumn also stores its buttons in the PanelSession, and therefore has to run
 * before the session connects or enables them.
 */
#include "panels/FilterPanelControls.h"

#include <QGridLayout>
#include <QHBoxLayout>

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/StyledWidgets.h"
#include "panels/PanelSession.h"

QGroupBox* FilterPanel_Group(const QString& title, const QSize& size, const QString& style, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setFixedSize(size);
    box->setStyleSheet(style);
    return box;
}

QGroupBox* FilterPanel_PlacedGroup(QWidget* panel, const QString& title, const QRect& place, const QString& style)
{
    // No layout will adopt this box, so it needs the panel as its parent from the start, both to
    // appear inside it and to be deleted with it.
    auto* box = new QGroupBox(title, panel);
    box->setGeometry(place);
    box->setStyleSheet(style);
    return box;
}

QSlider* FilterPanel_Slider(const QSize& size, int minimum, int maximum, int step, int value, int tickInterval)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(size);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
    // The range comes before the value, because setValue clamps to the range in force at that
    // moment.
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    // The page step equals the single step, so a page move goes no further than an arrow key.
    slider->setPageStep(step);
    slider->setValue(value);
    slider->setTracking(false);
    return slider;
}

namespace {

// A spin box of either kind set up alike (a double one has its decimals first).
template <class Box, class Value>
Box* FilterPanel_NumberBox(Box* box, const QSize& size, Value minimum, Value maximum, Value step, Value value,
                           const QString& style)
{
    box->setFixedSize(size);
    // As with the slider, the range has to come first: a whole-number box starts with 0 to 99, and
    // a start value of 150 would be cut to 99.
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    // Typing 150 then reports one change when the entry is finished, not one each for 1, 15 and
    // 150.
    box->setKeyboardTracking(false);
    box->setStyleSheet(style);
    return box;
}

}  // namespace

QSpinBox* FilterPanel_SpinBox(const QSize& size, int minimum, int maximum, int step, int value, const QString& style)
{
    return FilterPanel_NumberBox(new QSpinBox, size, minimum, maximum, step, value, style);
}

QDoubleSpinBox* FilterPanel_DoubleSpinBox(const QSize& size, double minimum, double maximum, double step,
                                          double value, int decimals, const QString& style)
{
    auto* box = new QDoubleSpinBox;
    // Decimals are set before range and value because the box rounds both to the decimals it has
    // at that time, two by default: 1.234 would be stored as 1.23 even if three decimals followed.
    box->setDecimals(decimals);
    return FilterPanel_NumberBox(box, size, minimum, maximum, step, value, style);
}

QPushButton* FilterPanel_Button(const QString& text)
{
    return new StandardButton(text, 55, 20);
}

QVBoxLayout* FilterPanel_ScaleLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(1, 6, 1, 4);
    return layout;
}

// One row of choices in a low titled group: default margins would squeeze
// the buttons below their text's height.
QHBoxLayout* FilterPanel_RowLayout(QGroupBox* group)
{
    auto* layout = new QHBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 2);
    return layout;
}

QVBoxLayout* FilterPanel_ButtonLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 9, 2, 9);
    return layout;
}

void FilterPanel_ButtonColumn(PanelSession* session, QGroupBox* group, const QStringList& captions, int spacing,
                              int trailing)
{
    QVBoxLayout* layout = FilterPanel_ButtonLayout(group);
    for (const QString& caption : captions) {
        QPushButton* button = FilterPanel_Button(caption);
        // The caption alone decides which session pointer is set, and the comparison is exact and
        // case-sensitive. A button with another caption is shown, but the session does not know
        // it, so ConnectButtons will not connect it.
        if (caption == QLatin1String("OK"))
            session->ok = button;
        else if (caption == QLatin1String("Reset"))
            session->reset = button;
        else if (caption == QLatin1String("DoAll") || caption == QLatin1String("Do All"))
            session->doAll = button;
        else if (caption == QLatin1String("Cancel"))
            session->cancel = button;
        layout->addWidget(button);
    }
    layout->addSpacing(spacing);
    // Preview is made whatever the captions are, so it must not be listed among them.
    session->preview = new ClassQCheckBox(QStringLiteral("Preview"));
    layout->addWidget(session->preview);
    if (trailing > 0)
        layout->addSpacing(trailing);
}

void FilterPanel_MoveGrid(QWidget* panel, QWidget* files, QWidget* loads, QWidget* buttons, QWidget* choice,
                          QWidget* pad, QWidget* values)
{
    // Constructing the grid on panel installs it as the panel's layout, so panel must not have one
    // yet. The widgets added below become children of panel.
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(5);
    grid->addWidget(files, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(loads, 0, 1, Qt::AlignTop);
    grid->addWidget(buttons, 0, 2, 3, 1, Qt::AlignTop);
    grid->addWidget(choice, 1, 0, Qt::AlignTop);
    grid->addWidget(pad, 1, 1, 2, 1);
    grid->addWidget(values, 2, 0, Qt::AlignLeft | Qt::AlignTop);
}

MovePadButtons FilterPanel_MovePad(QGroupBox* group)
{
    auto button = [](const QString& caption) {
        auto* made = new StandardButton(caption, 55, 20);
        // Replaces the 55 x 20 size given to the constructor.
        made->setFixedSize(21, 21);
        made->setFocusPolicy(Qt::NoFocus);
        return made;
    };
    // The struct only carries plain pointers for connecting the buttons; group owns them once the
    // grid below has taken them in.
    MovePadButtons pad;
    pad.up = button(QStringLiteral("U"));
    pad.left = button(QStringLiteral("L"));
    pad.zero = button(QStringLiteral("0"));
    pad.right = button(QStringLiteral("R"));
    pad.down = button(QStringLiteral("D"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(5);
    // The buttons form a cross: U above, L, 0 and R in the middle row, D below, with the four
    // corner cells empty.
    grid->addWidget(pad.up, 0, 1);
    grid->addWidget(pad.left, 1, 0);
    grid->addWidget(pad.zero, 1, 1);
    grid->addWidget(pad.right, 1, 2);
    grid->addWidget(pad.down, 2, 1);
    return pad;
}
