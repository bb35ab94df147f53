#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

class QLabel;

// The application's one look for buttons, check boxes, radio buttons,
// combo boxes and sliders. A setter replaces the widget's whole sheet.
void SetStyleButton_Standard(QPushButton* button, int red, int green, int blue);
void SetStyleButton_Yellow(QPushButton* button);
void SetStyleButton_Blue(QPushButton* button);
void SetStyleSlider(QSlider* slider, int red, int green, int blue);

// The sheets themselves, for windows that style controls they build.
QString StyleSheet_Button(int red, int green, int blue, const QString& stopTop, const QString& stopBottom);
extern const char* const kStyleSheet_CheckBox;
extern const char* const kStyleSheet_RadioButton;
extern const char* const kStyleSheet_RadioButtonWithText;
extern const char* const kStyleSheet_ComboBox;
QString StyleSheet_Slider(int red, int green, int blue);

// Sets largeText when the stored display scale is above 1, else normalText.
void Label_SetTextForDisplayScale(QLabel* label, const QString& normalText, const QString& largeText);

class StandardButton : public QPushButton
{
    Q_OBJECT
public:
    explicit StandardButton(QWidget* parent = nullptr);
    StandardButton(const QString& text, int width, int height);
};

class ClassQCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit ClassQCheckBox(QWidget* parent = nullptr);
    ClassQCheckBox(const QString& text, QWidget* parent = nullptr);
};

class ClassQRadioButton : public QRadioButton
{
    Q_OBJECT
public:
    explicit ClassQRadioButton(QWidget* parent = nullptr);
    ClassQRadioButton(const QString& text, QWidget* parent = nullptr);
};

class ClassQComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit ClassQComboBox(QWidget* parent = nullptr);
};

class ClassQSlider : public QSlider
{
    Q_OBJECT
public:
    explicit ClassQSlider(QWidget* parent = nullptr);
    ClassQSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    // The style sheet's groove and handle leave out the tick marks: they are
    // drawn here, under the handle's positions.
    void paintEvent(QPaintEvent* event) override;
};
