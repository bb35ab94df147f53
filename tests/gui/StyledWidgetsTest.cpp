// The application's styled controls and their sheets.
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "app/StyledWidgets.h"

namespace {
// The tail of a button sheet. It closes the QPushButton rule that kHead leaves open, with the text
// colour standing between the two: kHead, then "color: rgb( r, g, b ); ", then this. Whole sheets
// are compared as strings, so every space counts.
const QString kStandardGradient = QStringLiteral(
    " border-width:1px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 rgb(250, 250, 250), stop: 1 rgb(200, 200, 200)) ;} ");
// Holds the pressed and disabled rules complete, then opens the plain QPushButton rule without
// closing it. Used alone it is not a valid sheet.
const QString kHead = QStringLiteral(
    " QPushButton:pressed { background-color: rgb(240, 240, 240) ; } QPushButton:disabled { color: gray ; "
    "background-color: rgb(220, 220, 220) ; } QPushButton { border-radius:3px; border-color: gray; border-style: solid; ");
}  // namespace

TEST(StyledWidgets, ButtonSheetsAndLastSetterWins)
{
    QPushButton button;
    SetStyleButton_Standard(&button, 0, 0, 255);
    EXPECT_EQ(button.styleSheet(), kHead + QStringLiteral("color: rgb( 0, 0, 255 ); ") + kStandardGradient);
    // Each setter replaces the whole sheet and adds nothing to the old one. The blue text colour
    // 0, 0, 255 set above must therefore be gone, with black in its place.
    SetStyleButton_Yellow(&button);
    EXPECT_EQ(button.styleSheet(),
              kHead + QStringLiteral("color: rgb( 0, 0, 0 ); ") +
                  QStringLiteral(" border-width:1px; background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 "
                                 "rgb(255, 255, 200), stop: 1 rgb(220, 220, 170)) ;} "));
    SetStyleButton_Blue(&button);
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("stop: 0 rgb(210, 210, 255), stop: 1 rgb(190, 190, 220)")));
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("color: rgb( 0, 0, 0 ); ")));
}

TEST(StyledWidgets, StandardButtonFixedSizeClickFocusNoAutoDefault)
{
    QDialog dialog;
    auto layout = new QHBoxLayout(&dialog);
    auto edit1 = new QLineEdit;
    auto button = new StandardButton(QStringLiteral("Ok"), 80, 25);
    auto edit2 = new QLineEdit;
    layout->addWidget(edit1);
    layout->addWidget(button);
    layout->addWidget(edit2);
    dialog.resize(600, 200);
    dialog.show();
    // Layout and keyboard focus take effect only on a shown window, so the size and Tab checks
    // have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The dialog is 600 pixels wide, but the layout must not stretch the button beyond the size
    // given to its constructor.
    EXPECT_EQ(button->size(), QSize(80, 25));
    EXPECT_EQ(button->text(), QStringLiteral("Ok"));
    EXPECT_EQ(button->focusPolicy(), Qt::ClickFocus);
    // Push buttons inside a QDialog are auto-default unless this is turned off, and Enter in a
    // line edit could then press one.
    EXPECT_FALSE(button->autoDefault());
    // Adding a widget to the dialog's layout makes the dialog its parent, so the widgets made with
    // new are freed together with the dialog.
    EXPECT_EQ(button->parent(), &dialog);
    // Tab skips the button.
    edit1->setFocus();
    QTest::keyClick(edit1, Qt::Key_Tab);
    EXPECT_TRUE(edit2->hasFocus());

    // The constructor without arguments must give the same sheet as SetStyleButton_Standard with
    // black text.
    StandardButton plain;
    EXPECT_EQ(plain.styleSheet(), kHead + QStringLiteral("color: rgb( 0, 0, 0 ); ") + kStandardGradient);
}

TEST(StyledWidgets, CheckRadioComboSliderSheets)
{
    ClassQCheckBox check;
    EXPECT_EQ(check.styleSheet(),
              QStringLiteral("QCheckBox{ border: none ; min-height: 16px ; max-height: 16px; } ;  QCheckBox::indicator { width: 16px ; height: 16px ; }"));
    ClassQCheckBox checkText(QStringLiteral("Auto"));
    EXPECT_EQ(checkText.text(), QStringLiteral("Auto"));
    EXPECT_EQ(checkText.styleSheet(), check.styleSheet());

    ClassQRadioButton radio;
    EXPECT_EQ(radio.styleSheet(), QStringLiteral("QRadioButton{ border: none ; width: 60px; height: 18px ; } ; QRadioButton::indicator { width: 16px ; height: 16px ; }"));
    // With a text, the sheet drops the "width: 60px" of the empty radio button, so the width can
    // follow the label.
    ClassQRadioButton radioText(QStringLiteral("Mean"));
    EXPECT_EQ(radioText.styleSheet(), QStringLiteral("QRadioButton{ border: none ; height: 18px ; } ; QRadioButton::indicator { width: 16px ; height: 16px ; }"));
    EXPECT_EQ(radioText.text(), QStringLiteral("Mean"));

    ClassQComboBox combo;
    EXPECT_TRUE(combo.styleSheet().startsWith(QStringLiteral("QComboBox:disabled { border: 1px solid rgb(205, 205, 205) ; color: gray ; background-color: rgb(240, 240, 240) }QComboBox { border: 1px solid gray ; min-height: 22px ;")));
    EXPECT_TRUE(combo.styleSheet().endsWith(QStringLiteral("QComboBox::drop-down{ height: 22px ; }")));

    ClassQSlider vertical;
    EXPECT_EQ(vertical.orientation(), Qt::Vertical);
    EXPECT_EQ(vertical.tickPosition(), QSlider::TicksBelow);
    EXPECT_TRUE(vertical.styleSheet().startsWith(QStringLiteral(" QSlider { background:rgb( 245, 245, 245 ) ; }")));
    ClassQSlider horizontal(Qt::Horizontal);
    EXPECT_EQ(horizontal.orientation(), Qt::Horizontal);
    // The setter rewrites the sheet with a new background, 10, 20, 30 in place of the default 245,
    // 245, 245, and must keep the handle rule at its end.
    SetStyleSlider(&horizontal, 10, 20, 30);
    EXPECT_TRUE(horizontal.styleSheet().startsWith(QStringLiteral(" QSlider { background:rgb( 10, 20, 30 ) ; }")));
    EXPECT_TRUE(horizontal.styleSheet().endsWith(QStringLiteral("QSlider::handle:horizontal { background:rgb(210, 210, 255) ; border: 1px solid blue ; width: 9px ; margin: -12px -6px ; }")));
}

TEST(StyledWidgets, LabelTextFollowsDisplayScale)
{
    GuiTest_ResetStore();
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    QLabel label;
    for (auto [scale, expected] : {std::pair<double, const char*>{1.0, "normal"}, {1.01, "large"}}) {
        // Label_SetTextForDisplayScale takes no scale argument and goes by the stored one, so the
        // value is written and synced before each call. The limit lies right above 1.0: at 1.01
        // the label already takes the second text.
        store.setValue(QStringLiteral("DisplayScale"), scale);
        store.sync();
        Label_SetTextForDisplayScale(&label, QStringLiteral("normal"), QStringLiteral("large"));
        EXPECT_EQ(label.text(), QString::fromLatin1(expected));
    }
}
