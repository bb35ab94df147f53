// The channel split: the three colour planes of the current image as three
// one-channel files beside the loaded file, optionally cropped to the region.
#include "panels/userWidgets.h"

#include <QApplication>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/Messages.h"
#include "app/StyledWidgets.h"
#include "app/widgets/ScreenPlacement.h"
#include "calculate/Calculate_Channels.h"
#include "io/FileNames.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "view/Scene.h"

namespace {

// Red, green and blue suffixes of each radio button.
const char* const kSplitSuffixes[4][3] = {
    {"_red", "_green", "_blue"}, {"_r", "_g", "_b"}, {"_1", "_2", "_3"}, {"_c1", "_c2", "_c3"}};

bool SplitRGB_AskRegion(QWidget* asker)
{
    return AskYes(asker, {QStringLiteral("ROI : Region of Interest"), QStringLiteral("Split channels using ROI ?"),
                          QString(), QMessageBox::Discard});
}

}  // namespace

// Builds the window and connects Split to RGBsplit and Exit to Cancel. RGBsplit reads the choice
// straight from splitSuffixButtons when Split is clicked, so the radio buttons need no connection
// of their own.
void userWidgets::CreateGUI_RGBsplit()
{
    setWindowTitle(QStringLiteral("Split channels to Files"));
    setFixedSize(260, 190);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(230, 230, 230);"));

    auto* left = new QGroupBox;
    left->setFixedSize(160, 170);
    left->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 230);"));
    auto* leftLayout = new QVBoxLayout(left);
    // The four-line label and four buttons need nearly the box's whole height.
    leftLayout->setContentsMargins(6, 4, 6, 4);
    leftLayout->setSpacing(2);
    leftLayout->addWidget(new QLabel(QStringLiteral("NB :  crop ROI is possible !\n\nCreate 3 files with suffix :\n")));
    leftLayout->addSpacing(5);
    // Keep the captions in the row order of kSplitSuffixes: RGBsplit uses a button's index as the
    // row number, so caption 2, "_1  _2  _3", must stand for row 2.
    const char* const captions[4] = {"_red  _green  _blue", "_r  _g  _b", "_1  _2  _3", "_c1  _c2  _c3"};
    for (int i = 0; i < 4; ++i) {
        splitSuffixButtons[i] = new ClassQRadioButton(QLatin1String(captions[i]));
        leftLayout->addWidget(splitSuffixButtons[i]);
    }
    splitSuffixButtons[0]->setChecked(true);

    auto* right = new QGroupBox;
    right->setFixedSize(75, 170);
    right->setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    auto* split = new StandardButton(QStringLiteral("Split"), 55, 20);
    auto* exitButton = new StandardButton(QStringLiteral("Exit"), 55, 20);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(split);
    rightLayout->addWidget(exitButton);
    rightLayout->addSpacing(90);

    auto* layout = new QGridLayout(this);
    layout->addWidget(left, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(right, 0, 1, Qt::AlignTop);

    mainWindow->TextDisplayClear();
    connect(split, &QPushButton::clicked, this, &userWidgets::RGBsplit);
    connect(exitButton, &QPushButton::clicked, this, &userWidgets::Cancel);
}

// Splits a private copy of the current image, settles the crop with the user, then writes the
// planes one after the other. Override cursors stack in Qt, so each setOverrideCursor here has to
// be matched by one restore on the way out.
void userWidgets::RGBsplit()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    OpenedStream* stream = mainWindow->GetOpenedStream();
    cv::Mat planes[3];
    const cv::Mat copy = stream->currentImage.clone();
    // Grey and four-channel images stop here, before the split is tried, and nothing is written.
    if (copy.empty() || copy.channels() != 3 || !Calculate::SplitRGB(copy, planes)) {
        QApplication::restoreOverrideCursor();
        TextDisplay_MainWindow(QStringLiteral("in RGBsplit : Error conversion !"));
        return;
    }

    cv::Rect roi;
    bool crop = false;
    if (mainWindow->GetScene()->GetROI(roi) && roi.area() > 0) {
        // The wait cursor is lifted while the question is open and set again afterwards, which
        // keeps the final restore balanced whether or not a region exists.
        QApplication::restoreOverrideCursor();
        crop = SplitRGB_AskRegion(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The region may reach past the image, and OpenCV throws on a sub-matrix outside its
        // bounds. In an image 100 wide, x 90 with width 20 is cut to width 10. If nothing is left,
        // crop turns false and the whole planes are saved, even after a yes.
        roi &= cv::Rect(0, 0, copy.cols, copy.rows);
        crop = crop && roi.area() > 0;
    }

    int set = 0;
    for (int i = 0; i < 4; ++i)
        if (splitSuffixButtons[i] && splitSuffixButtons[i]->isChecked())
            set = i;
    // Red is plane 2, green 1, blue 0: the image is stored blue-green-red.
    QString names[3];
    bool allSaved = true;
    for (int c = 0; c < 3; ++c) {
        names[c] = OutputFileName_Build(stream->fileName, QLatin1String(kSplitSuffixes[set][c]), false, false, QString());
        // The cropped plane is a view on the full one, not a copy, so planes must outlive its use.
        const cv::Mat plane = crop ? planes[2 - c](roi) : planes[2 - c];
        // A failed save does not end the loop: the other planes are still tried. One failure is
        // enough to replace the list of names by the error line.
        if (!SaveMatToFile(plane, names[c], stream->FitsOrientation))
            allSaved = false;
    }
    QApplication::restoreOverrideCursor();
    if (allSaved) {
        for (const QString& name : names)
            TextDisplay_MainWindow(QStringLiteral("Saved :    %1").arg(name));
    } else {
        TextDisplay_MainWindow(QStringLiteral("ERROR : in RGBsplit Saving files"));
    }
}
