#include "panels/FilterPanelControls.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/StyledWidgets.h"

QGroupBox* FilterPanel_Group(const QString& title, const QSize& size, const QString& style)
{
    auto* box = new QGroupBox(title);
    box->setFixedSize(size);
    box->setStyleSheet(style);
    return box;
}

QSlider* FilterPanel_Slider(const QSize& size, int minimum, int maximum, int step, int value, int tickInterval)
{
    auto* slider = new ClassQSlider(Qt::Horizontal);
    slider->setFixedSize(size);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setTickInterval(tickInterval);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(step);
    slider->setPageStep(step);
    slider->setValue(value);
    slider->setTracking(false);
    return slider;
}

QSpinBox* FilterPanel_SpinBox(const QSize& size, int minimum, int maximum, int step, int value, const QString& style)
{
    auto* box = new QSpinBox;
    box->setFixedSize(size);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setKeyboardTracking(false);
    box->setStyleSheet(style);
    return box;
}

QDoubleSpinBox* FilterPanel_DoubleSpinBox(const QSize& size, double minimum, double maximum, double step,
                                          double value, int decimals, const QString& style)
{
    auto* box = new QDoubleSpinBox;
    box->setFixedSize(size);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    box->setKeyboardTracking(false);
    box->setStyleSheet(style);
    return box;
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

QVBoxLayout* FilterPanel_ButtonLayout(QGroupBox* group)
{
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(4, 9, 2, 9);
    return layout;
}
