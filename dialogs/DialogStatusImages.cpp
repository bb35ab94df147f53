/*
 * Changes in bulk which frames of the main window's open stream are selected. The selection lives
 * in the OpenedStream, not here: a button's slot changes it there at once, then brings the
 * player's check box, the two labels and the main window's text up to date. Nothing is held back
 * for OK, so closing the dialog undoes nothing. The two range slots test the limits first and
 * share ApplyRange for the rest. Frame numbers shown to the user start at 1, while the stream's
 * first-frame index starts at 0.
 */
#include "dialogs/DialogStatusImages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLocale>

#include "app/MainWindow.h"
#include "app/widgets/WindowFrame.h"
#include "io/OpenedStream.h"
#include "ui_DialogStatusImages.h"
#include "app/widgets/ScreenPlacement.h"

namespace {
const QString kLimitsWarning = QStringLiteral("WARNING :  nothing done :   see FIRST and LAST limits !");
}  // namespace

// A stream must be open already, as its frame count and selection are read here without a test.
// The dialog deletes itself on closing, so it is to be created with new and its pointer not used
// after that.
DialogStatusImages::DialogStatusImages(MainWindow* parent)
    : QDialog(parent), form(new Ui::DialogStatusImages), mainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    form->setupUi(this);
    ScreenPlacement_Move(this, QPoint(800, 170));
    setLocale(QLocale(QLocale::English, QLocale::AnyCountry));
    WindowFrame_Set(this);
    setWindowTitle(QStringLiteral("Select-reject images : Viewer-Player disabled !"));

    OpenedStream* stream = mainWindow->GetOpenedStream();
    framesCount = int(stream->framesCount);
    // std::max keeps the upper end of a range from falling below its lower end: a stream of 0
    // frames gives 1 to 1 and 2 to 2.
    form->spinBox_min->setRange(1, std::max(1, framesCount));
    form->spinBox_max->setRange(2, std::max(2, framesCount));
    const int first = stream->GetFirstCheckedFrame();
    form->label_firstChecked->setText(first < 0 ? QStringLiteral("All rejected !")
                                                : QStringLiteral("First selected at :  %1").arg(first + 1));
    form->label_nbmax->setText(QStringLiteral("Images :  %1").arg(framesCount));
    form->label_nbrImages_Checked->setText(QStringLiteral("Selected images  :   %1").arg(stream->CountFramesChecked()));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("TIP : to select only one range of images  ---> button  Select only"));
    mainWindow->TextDisplay(QStringLiteral("WARNING : after changes, redo Analyze if already done !"));

    connect(form->pushButton_ok, &QPushButton::clicked, this, &DialogStatusImages::Dialog_OK);
    connect(form->pushButton_check, &QPushButton::clicked, this, &DialogStatusImages::Dialog_Limit);
    connect(form->pushButton_uncheck, &QPushButton::clicked, this, &DialogStatusImages::Dialog_Limit);
    connect(form->pushButton_all, &QPushButton::clicked, this, &DialogStatusImages::Dialog_All);
    connect(form->pushButton_none, &QPushButton::clicked, this, &DialogStatusImages::Dialog_None);
    connect(form->pushButton_check1N, &QPushButton::clicked, this, &DialogStatusImages::Dialog_OneOnN);
    connect(form->pushButton_check_only, &QPushButton::clicked, this, &DialogStatusImages::Dialog_SelectOnly);
}

DialogStatusImages::~DialogStatusImages()
{
    // The form only holds pointers to the widgets. The widgets are children of the dialog and go
    // later, with its base class.
    delete form;
}

// Escape does not close the dialog: OK is the way out.
void DialogStatusImages::keyPressEvent(QKeyEvent*) {}

void DialogStatusImages::closeEvent(QCloseEvent* event)
{
    event->accept();
}

void DialogStatusImages::ShowCheckedCount()
{
    form->label_nbrImages_Checked->setText(QStringLiteral("Selected images  :   %1  /  %2 ")
                                               .arg(mainWindow->GetOpenedStream()->CountFramesChecked())
                                               .arg(framesCount));
}

// A negative index means that no frame is selected. Any other is zero-based, so index 4 is shown
// as image 5.
void DialogStatusImages::ShowFirstChecked()
{
    const int first = mainWindow->GetOpenedStream()->GetFirstCheckedFrame();
    form->label_firstChecked->setText(first < 0 ? QStringLiteral("All rejected !")
                                                : QStringLiteral("First selected image :  %1").arg(first + 1));
}

void DialogStatusImages::RefreshPlayerCheckBox()
{
    // A negative position is raised to 0 before the cast: -1 as unsigned would be a huge frame
    // number.
    mainWindow->CheckBox_Selection_Update(unsigned(std::max(0, mainWindow->GetOpenedStream()->position)));
}

void DialogStatusImages::Dialog_All()
{
    mainWindow->GetOpenedStream()->CheckAllFrames();
    RefreshPlayerCheckBox();
    ShowCheckedCount();
    // With every frame selected the first one is image 1, so the stream is not asked.
    form->label_firstChecked->setText(QStringLiteral("First selected at :  %1").arg(1));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("All images are selected !"));
}

void DialogStatusImages::Dialog_None()
{
    mainWindow->GetOpenedStream()->UncheckAllFrames();
    RefreshPlayerCheckBox();
    ShowCheckedCount();
    form->label_firstChecked->setText(QStringLiteral("All images are rejected !"));
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("All images are rejected !"));
}

void DialogStatusImages::Dialog_OneOnN()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->TextDisplayClear();
    const int n = form->spinBox_1N->value();
    const unsigned checked = stream->CheckOneFrameOnN(unsigned(n));
    // A step that selects fewer than two frames counts as no selection: a single selected frame is
    // rejected again, and the selection from before the click does not come back. The count is
    // shown after that, so that it includes the change.
    if (checked < 2) {
        stream->UncheckAllFrames();
        mainWindow->TextDisplay(QStringLiteral("Warning :   no images selected !"));
        ShowCheckedCount();
        form->label_firstChecked->setText(QStringLiteral("All rejected !"));
    } else {
        mainWindow->TextDisplay(QStringLiteral("Selected  :    1 on %1  =  %2 images").arg(n).arg(checked));
        ShowCheckedCount();
        form->label_firstChecked->setText(QStringLiteral("First selected image :  %1").arg(1));
    }
    RefreshPlayerCheckBox();
}

// Expects first below last, which both callers test. The limits go to the stream as typed, counted
// from 1. The labels are refreshed before the log line is built, because that line takes its count
// from the label's text.
void DialogStatusImages::ApplyRange(bool select)
{
    const int first = form->spinBox_min->value();
    const int last = form->spinBox_max->value();
    mainWindow->GetOpenedStream()->CheckFramesInRange(unsigned(first), unsigned(last), select);
    RefreshPlayerCheckBox();
    ShowFirstChecked();
    ShowCheckedCount();
    const QString count = form->label_nbrImages_Checked->text();
    mainWindow->TextDisplay(select ? QStringLiteral("Range selected :   %1  to  %2       %3").arg(first).arg(last).arg(count)
                                   : QStringLiteral("Range rejected :   %1  to  %2       %3 ").arg(first).arg(last).arg(count));
}

// Serves the select and the reject button and tells them apart by sender(): anything but the
// reject button selects. Equal limits are refused as well, so 5 to 5 changes nothing.
void DialogStatusImages::Dialog_Limit()
{
    if (form->spinBox_min->value() >= form->spinBox_max->value()) {
        mainWindow->TextDisplay(kLimitsWarning);
        return;
    }
    ApplyRange(sender() != form->pushButton_uncheck);
}

void DialogStatusImages::Dialog_SelectOnly()
{
    mainWindow->TextDisplayClear();
    if (form->spinBox_min->value() >= form->spinBox_max->value()) {
        mainWindow->TextDisplay(kLimitsWarning);
        return;
    }
    // Done only once the limits have passed, so a refused range leaves the selection as it was.
    mainWindow->GetOpenedStream()->UncheckAllFrames();
    ApplyRange(true);
}

void DialogStatusImages::Dialog_OK()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const unsigned checked = stream->CountFramesChecked();
    const int total = stream->framesCount;
    // The test avoids a division by zero on an empty stream. 90 of 120 gives 75 and no warning
    // below; 89 of 120 gives about 74.2 and warns.
    const double percent = total > 0 ? 100.0 * double(checked) / double(total) : 0.0;
    mainWindow->TextDisplayClear();
    mainWindow->TextDisplay(QStringLiteral("--->  Images selected :   %1 /  %2   =    %3 %").arg(checked).arg(total).arg(percent));
    const int first = stream->GetFirstCheckedFrame();
    if (first >= 0) {
        mainWindow->TextDisplay(QStringLiteral("--->  First selected is   :   %1").arg(first + 1));
        if (percent < 75.0)
            mainWindow->TextDisplay(QStringLiteral("--->  Warning                :    %1 %  are selected !").arg(percent));
    }
    QApplication::restoreOverrideCursor();
    close();
}
