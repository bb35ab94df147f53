// The information panels: release notes, the about panel, and the object
// test placeholder that no action opens.
#include "panels/userWidgets.h"

#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>
#include <vector>

#include "app/MainWindow.h"
#include "app/Version.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"

#ifndef VMQ_WEB_ADDRESS
// A build can define its own address ahead of this line. It has to be a plain string literal,
// because QStringLiteral takes it at compile time further down and accepts neither a pointer nor a
// QString.
#define VMQ_WEB_ADDRESS "https://velmorquasin.example.org"
#endif

namespace {

using NoteGroups = std::vector<std::vector<const char*>>;

// One note per group; groups are separated by an empty item.
const NoteGroups kNotesLeft = {
    {"Stacking of planetary videos : menu  'Analyze'  -->  'Register and Stack'.",
     "Quality sort of frames before stacking, with the best count chosen in %.",
     "Tiles registration for turbulent videos : button  'Tiles'  in the analysis window.",
     "Mean, median, maximum and sigma clipping stacks are available."},
    {"Deep-sky sequences : menu  'Analyze'  -->  'Deep-sky register'.",
     "Three stars or the whole star field can be used as reference.",
     "Dark and flat are applied before registration : menu  'Files'  -->  'Dark / Flat'.",
     "The stack is saved in the  'Aligned'  folder beside the source."},
    {"Wavelets with presets : tool button  'W'  or menu  'Process'  -->  'Wavelets'.",
     "Van Cittert deconvolution with one or two passes : menu  'Process'.",
     "Noise reduction with 8 presets : menu  'Process'  -->  'Noise'.",
     "PSF generator for Wiener and Richardson-Lucy : menu  'Process'  -->  'PSF'."},
    {"Tool panels open beside the viewer and lock the menus while they are open.",
     "A ROI drawn by mouse speeds up the preview of slow methods.",
     "Menu  'Settings'  -->  '< ROI-DoAll > mode'  adapts the ROI rule to your computer.",
     "Do All applies the method to the whole image after a ROI preview."},
    {"Undo and Redo buttons keep every step of the current image.",
     "Fade between two steps : button  'Fade'  beside Undo and Redo.",
     "The history is kept in temporary files and removed at exit."},
    {"Player : play, pause and check frames of a video or a list of files.",
     "Only checked frames are used by the export and the analysis.",
     "Viewer levels : black level and gain do not change the image.",
     "Zoom buttons and the mouse wheel zoom on the viewer."},
    {"Batch processing of files or videos : menu  'Batch'.",
     "Outputs as files, SER or AVI videos, with a root text and a suffix.",
     "Parameter files can be loaded in the batch dialogs."},
    {"File informations : right click in the viewer  -->  'File Informations'.",
     "SER header, AVI pixel format and FITS cards are shown.",
     "Working directory : menu  'Settings'  -->  'Working Directory'.",
     "Recent files : menu  'Files'  -->  'Recent'."},
};

// The notes before the version header.
const NoteGroups kNotesRight = {
    {"Split RGB to Files : tool button  'RGB split'  :  three files beside the image.",
     "A ROI drawn before the split crops the three planes.",
     "Four sets of suffixes are offered.",
     "FITS sources give FITS files, TIFF sources keep 16 bits."},
    {"Export a video : menu  'Convert / Export / Batch'  -->  'Video to Video'.",
     "Selected frames, ROI crop, resize, dark, flat and viewer levels can be applied.",
     "SER output keeps 16 bits ; AVI output is 8 bits."},
    {"Compact a video : menu  'Convert / Export / Batch'  -->  'Compact Video'.",
     "Frames are summed or averaged in groups, without alignment.",
     "A factor multiplies or divides each output image.",
     "'Always 16 bits output'  keeps the full range of a sum."},
    {"Master offset, dark and flat : menu  'Files'  -->  'Make a Master'.",
     "Mean, median or sigma clipping of the first frames of a video or a list.",
     "The flat can be normalized to a chosen percentage."},
    {"Colour decoder : opens after each video or sequence is loaded.",
     "Bayer patterns RGGB, GRBG, GBRG and BGGR are decoded.",
     "FITS orientation can be chosen in the decoder panel."},
    {"Display scale : menu  'Settings'  -->  'Monitor-Display resolution'.",
     "A new scale applies at the next start of Velmorquasin.",
     "Keep 100 % unless the screen has a very high resolution."},
    {"Statistics, angles and distances, star test and profiles : menu  'Measure'.",
     "Camera field of view : menu  'Measure'  -->  'Camera Frame'.",
     "Profiles can be saved as text files.",
     "Measurement panels never change the image."},
    {"Gamma, levels, white balance, HDR and local contrast : menu  'Colors'.",
     "Channel alignment and swap : menu  'Colors'  -->  'Channels'.",
     "False colours : menu  'Colors'  -->  'False colors'."},
};

// Kept apart from kNotesRight because these lines go below the version header. It is a flat list,
// so no empty item falls between its lines.
const std::vector<const char*> kNotesGif = {
    "Animated GIF : menu  'Convert / Export / Batch'  -->  'GIF'.",
    "The frames of a video or of a list of files make the animation.",
    "The GIF loops for ever.",
    "A GIF can be played in its own window.",
    "Frame delay and size are chosen before writing."};

// Builds one read-only column of notes. The list is a child of the panel, which deletes it, and it
// sits at a fixed rectangle with no layout, so the caller has to choose places that fill the
// window without overlapping.
QListWidget* NotesList(QWidget* parent, const QRect& place, const char* style, const QFont& font)
{
    auto* list = new QListWidget(parent);
    list->setGeometry(place);
    list->setStyleSheet(QLatin1String(style));
    list->setFont(font);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without selection a click leaves no highlighted row, so the list reads as plain text.
    list->setSelectionMode(QAbstractItemView::NoSelection);
    return list;
}

// Appends to whatever the list already holds and clears nothing, so the order of calls is the
// order on screen.
void NotesList_Add(QListWidget* list, const NoteGroups& groups)
{
    for (size_t g = 0; g < groups.size(); ++g) {
        // The empty item goes before a group, not after it, so the list neither starts nor ends
        // with a blank row. The 8 groups of kNotesLeft get 7 blank rows: 30 notes make 37 items.
        if (g > 0)
            list->addItem(QString());
        // The notes are decoded as UTF-8, unlike the style strings, which go through Latin-1. An
        // accented letter may therefore appear in a note but not in a style.
        for (const char* line : groups[g])
            list->addItem(QString::fromUtf8(line));
    }
}

// The size is in pixels, not points, so the text keeps its height whatever the screen's DPI and
// still fits windows of a fixed pixel size.
QFont InformationFont(int pixels)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixels);
    font.setWeight(75);
    return font;
}

// Both values go in through a single arg() call, which replaces the two markers in one pass: a
// percent sign inside the product name would not be taken for the second marker.
QString VersionText()
{
    return QStringLiteral("%1 %2").arg(QLatin1String(kProductName), QLatin1String(kVersionCode));
}

}  // namespace

// Shows the notes in two lists side by side. The right one is filled in three parts whose order
// matters: the older groups, the version header, then the notes that belong under that header.
void userWidgets::CreateGUI_WhatIsNew()
{
    WindowFrame_Set(this, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    // The lists do not follow a resize, so the size is fixed and their rectangles add up to it:
    // 530 + 530 = 1060 wide, 750 high. Change these numbers together.
    setFixedSize(1060, 750);
    ScreenPlacement_Move(this, QPoint(200, 40));
    setStyleSheet(QStringLiteral("background-color: rgb(235, 235, 235);"));
    setWindowTitle(QStringLiteral(" Velmorquasin  :  what's new ? "));

    const QFont font = InformationFont(12);
    QListWidget* left = NotesList(this, QRect(0, 0, 530, 750), "background-color: rgb(255, 255, 240);", font);
    QListWidget* right = NotesList(this, QRect(530, 0, 530, 750), "background-color: rgb(245, 255, 245);", font);
    // The pointers are local to this method, so the object names are what lets other code find the
    // two lists among the panel's children.
    left->setObjectName(QStringLiteral("listWidget_NotesLeft"));
    right->setObjectName(QStringLiteral("listWidget_NotesRight"));
    NotesList_Add(left, kNotesLeft);
    NotesList_Add(right, kNotesRight);
    // Empty items before and after the header set it apart, in the way NotesList_Add separates
    // groups.
    right->addItem(QString());
    right->addItem(QStringLiteral("*************     Velmorquasin %1     *************").arg(QLatin1String(kVersionCode)));
    right->addItem(QString());
    for (const char* line : kNotesGif)
        right->addItem(QString::fromUtf8(line));
}

// Stacks three boxes for the product name, the version with the address, and the link, then
// repeats the version text in the main window.
void userWidgets::CreateGUI_VersionAndContact()
{
    WindowFrame_Set(this, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setFixedSize(305, 210);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(240, 240, 240);"));
    setWindowTitle(QStringLiteral(" Velmorquasin "));
    // Has to stay ahead of the version line written at the end of this method, which would
    // otherwise be cleared with the older text.
    mainWindow->TextDisplayClear();

    const QFont font = InformationFont(11);
    const QString address = QStringLiteral(VMQ_WEB_ADDRESS);
    // Neither the box nor the label gets a parent here. The box's layout adopts the label, and the
    // grid below adopts the box, so the panel ends up owning them all.
    auto makeBox = [](int height, QLabel* label) {
        auto* box = new QGroupBox;
        box->setFixedSize(280, height);
        label->setFixedWidth(260);
        label->setAlignment(Qt::AlignCenter);
        auto* layout = new QVBoxLayout(box);
        layout->addWidget(label);
        return box;
    };
    auto* first = new QLabel(QLatin1String(kProductName));
    first->setFont(font);
    // One label carries the version, an empty line and the address. Its text is read back at the
    // end, so the panel and the main window show the same words.
    auto* version = new QLabel(QStringLiteral("%1\n\n%2").arg(VersionText(), address));
    version->setObjectName(QStringLiteral("label_Version"));
    version->setFont(font);
    // The address lands inside a quoted HTML attribute, so it is escaped first: a&b becomes
    // a&amp;b, and a double quote cannot end the attribute early.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">Velmorquasin site  :  click Here !</a>").arg(address.toHtmlEscaped()));
    link->setObjectName(QStringLiteral("label_Link"));
    link->setFont(font);
    link->setStyleSheet(QStringLiteral("QLabel { background-color : white; color : blue; }"));
    link->setTextFormat(Qt::RichText);
    // The two link flags are needed for a click or the keyboard to activate the link; text
    // selection alone would leave it inert.
    link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    // Opens through the desktop's handler (xdg-open).
    link->setOpenExternalLinks(true);

    // The box heights add up to 40 + 100 + 40 = 180 of the window's 210 pixels, which leaves 30
    // for margins and spacing. A taller box needs a taller window.
    auto* layout = new QGridLayout(this);
    layout->addWidget(makeBox(40, first), 0, 0);
    layout->addWidget(makeBox(100, version), 1, 0);
    layout->addWidget(makeBox(40, link), 2, 0);

    // The label's text has line breaks of its own, so this writes the version, an empty line and
    // the address.
    TextDisplay_MainWindow(QStringLiteral("\nVersion :  ") + version->text());
}

// Builds a group with two number boxes. The widgets start without a parent and are adopted by the
// layouts they are added to.
void userWidgets::CreateGUI_TestPlanet()
{
    setFixedSize(360, 320);
    ScreenPlacement_Move(this, QPoint(900, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    setWindowTitle(QStringLiteral("Test Planet or Object"));
    auto* group = new QGroupBox(QStringLiteral(" ?????"));
    group->setFixedSize(225, 100);
    group->setStyleSheet(QStringLiteral("background-color: rgb(200, 200, 200);"));
    auto* groupLayout = new QVBoxLayout(group);
    for (int i = 0; i < 2; ++i) {
        auto* box = new QSpinBox;
        box->setFixedSize(60, 22);
        box->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 255);"));
        // The range comes before the value, since a spin box clamps a new value to the range it
        // has at that moment.
        box->setRange(1, 20);
        box->setSingleStep(1);
        box->setValue(1);
        // While a number is typed, valueChanged waits for Enter or loss of focus and does not fire
        // at each digit.
        box->setKeyboardTracking(false);
        groupLayout->addWidget(box);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
}
