// The panels that change the channel layout of the current image: mono to
// RGB, RGB to mono with channel factors, and the swap of the three planes.
#include "panels/userWidgets.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StyledWidgets.h"
#include "calculate/Calculate_Channels.h"
#include "calculate/Calculate_Color.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"
#include "view/Visu.h"

namespace {

const QString kBoxSheet = QStringLiteral("background-color: rgb(220, 220, 220);");

// Overlays and selection gone, the histogram fed, the resting drawing mode
// and only the given viewer actions left on.
void PrepareScene(MainWindow* mainWindow, std::initializer_list<int> actions)
{
    Scene* scene = mainWindow->GetScene();
    // All actions are switched off before the listed ones are switched on, so the result does not
    // depend on what was enabled earlier. In the other order the list would be lost.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : actions)
        mainWindow->MenuBar_EnableContextualAction(action, true);
    scene->RemoveOverlayItems();
    scene->ClearROI();
    mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    scene->SetDrawingMode(0, 0, 99999);
}

// The swap orders: for each button, the input planes (0 red, 1 green,
// 2 blue) that become the new red, green and blue.
const int kSwapOrders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

}  // namespace

// ---- Mono to RGB ----

void userWidgets::CreateGUI_MonoToRGB()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(210, 100), QStringLiteral(" RGB Conversion "));

    QGroupBox* textBox = FilterPanel_Group(QString(), QSize(100, 80), kBoxSheet);
    auto* textLayout = new QVBoxLayout(textBox);
    textLayout->setContentsMargins(2, 2, 2, 2);
    textLayout->addWidget(new QLabel(QStringLiteral("    Conversion\n\n 1 to 3 channels\n")));
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 80), kBoxSheet);
    // This panel creates its two buttons itself and stores them in the session before
    // ConnectButtons is called below.
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(session->ok, 0, Qt::AlignRight);
    buttonLayout->addSpacing(8);
    buttonLayout->addWidget(session->cancel, 0, Qt::AlignRight);
    auto* grid = new QGridLayout(this);
    grid->addWidget(textBox, 0, 0);
    grid->addWidget(buttons, 0, 1);

    // A deep copy: assigning the Mat would share its pixels with the current image, and a later
    // change in place would reach the copy too.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    PrepareScene(mainWindow, {10, 2, 0});
    foreignClose = [this] { MonoToRGB_Exit(); };
    // The null entries stand for the Reset, Do All and Preview slots, which this panel does not
    // have.
    session->ConnectButtons(&userWidgets::MonoToRGB_Ok, nullptr, nullptr, &userWidgets::MonoToRGB_Exit, nullptr);
}

void userWidgets::MonoToRGB_Ok()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    cv::Mat rgb;
    // The target keeps the depth of the source and changes only the channel count, so a 16-bit
    // mono image becomes a 16-bit image of three channels. On failure the method returns before
    // the stream is touched, and the panel stays open.
    if (!Calculate::ConvertImageType_withScale(stream->currentImage, rgb, CV_MAKETYPE(stream->currentImage.depth(), 3))) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in MonoToRGB_Ok"));
        return;
    }
    stream->channelsStored = 3;
    mainWindow->Set_CurrentImageAndInfos(rgb, false, true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, true);
    // The conversion is already in place at this point, so the family carries only the closing
    // message and no compute callback.
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :    Conversion  -->  RGB done ! ");
    session->SetFamily(family);
    session->Ok();
}

void userWidgets::MonoToRGB_Exit()
{
    // Dropped before close(), so the closing cannot come back into this method through the
    // callback.
    foreignClose = nullptr;
    mainWindow->GetScene()->SetDrawingMode(0, 0, 99999);
    close();
}

// ---- RGB to mono ----

void userWidgets::CreateGUI_RGBtoMono()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(300, 185), QStringLiteral("Luminance conversion"));
    setStyleSheet(QStringLiteral("background-color: rgb(245, 245, 245);"));
    const QString boxSheet = QStringLiteral("background-color: rgb(230, 230, 230);");

    // The starting factors are the usual luma weights. They add up to 0.299 + 0.587 + 0.114 = 1,
    // so a grey pixel keeps its level; three decimals are needed to hold them exactly.
    monoRedFactor = FilterPanel_DoubleSpinBox(QSize(70, 22), 0.0, 5.0, 0.02, 0.299, 3,
                                              QStringLiteral("background-color: rgb(255, 230, 230);"));
    monoGreenFactor = FilterPanel_DoubleSpinBox(QSize(70, 22), 0.0, 5.0, 0.02, 0.587, 3,
                                                QStringLiteral("background-color: rgb(230, 255, 230);"));
    monoBlueFactor = FilterPanel_DoubleSpinBox(QSize(70, 22), 0.0, 5.0, 0.02, 0.114, 3,
                                               QStringLiteral("background-color: rgb(230, 230, 255);"));
    monoNormalize = new ClassQCheckBox(QStringLiteral("Normalize level :  255 or 65535"));
    QGroupBox* factors = FilterPanel_Group(QStringLiteral(" RGB factors :    0  ---> 5.0 "), QSize(190, 160), boxSheet);
    auto* factorLayout = new QVBoxLayout(factors);
    // Narrow side margins: the check box's caption needs nearly the whole width.
    factorLayout->setContentsMargins(4, 9, 2, 6);
    for (QDoubleSpinBox* box : {monoRedFactor, monoGreenFactor, monoBlueFactor})
        factorLayout->addWidget(box);
    factorLayout->addWidget(monoNormalize);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(80, 160), boxSheet);
    FilterPanel_ButtonColumn(session, buttons, {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Cancel")},
                             37);
    session->preview->setChecked(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(factors, 0, 0);
    grid->addWidget(buttons, 0, 1);

    PrepareScene(mainWindow, {8, 10, 2, 0});
    // The copy must be taken before the first calculation, which replaces the current image by the
    // mono one. Taken afterwards, it would hold no colours to calculate from or return to.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    RGBtoMonoCalculate();
    foreignClose = [this] { RGBtoMonoExit(); };

    // Connected after the first calculation, so opening the panel converts the image just once.
    for (QDoubleSpinBox* box : {monoRedFactor, monoGreenFactor, monoBlueFactor})
        connect(box, QOverload<double>::of(&QDoubleSpinBox::valueChanged), this, &userWidgets::RGBtoMonoCalculate);
    connect(monoNormalize, &QCheckBox::released, this, &userWidgets::RGBtoMonoCalculate);
    session->ConnectButtons(&userWidgets::RGBtoMonoOk, &userWidgets::RGBtoMonoReset, nullptr,
                            &userWidgets::RGBtoMonoExit, &userWidgets::RGBtoMonoPreview);
}

// Each run starts from initialImage and not from the image on display, so successive factor
// changes do not build on one another.
void userWidgets::RGBtoMonoCalculate()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    cv::Mat mono;
    bool done = false;
    {
        // The inner block limits the cursor object's life to the calculation; it is gone before a
        // message or the new image is shown.
        PanelWaitCursor cursor;
        done = Calculate::RGBtoMono(initialImage, mono, monoRedFactor->value(), monoGreenFactor->value(),
                                    monoBlueFactor->value(), monoNormalize->isChecked());
    }
    // OK commits only a conversion that is shown.
    session->ok->setEnabled(done);
    // A failed run leaves the displayed image as it was, with OK already disabled above.
    if (!done) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in RGBtoMonoCalculate !"));
        return;
    }
    mainWindow->Set_CurrentImageAndInfos(mono, true, true);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

void userWidgets::RGBtoMonoPreview()
{
    const bool on = session->preview->isChecked();
    if (on) {
        // The histogram signal is held back during the calculation and then sent once, explicitly,
        // for the finished image.
        mainWindow->Block_SignalDataToHistogram(true);
        RGBtoMonoCalculate();
        mainWindow->Block_SignalDataToHistogram(false);
        mainWindow->Emit_SignalDataToHistogram(mainWindow->GetOpenedStream()->currentImage, false);
    } else {
        // With the preview off there is no conversion on display to commit, so OK is disabled
        // until a calculation succeeds again.
        session->ok->setEnabled(false);
        UpdateInitialScene();
    }
    // A factor change runs the calculation and shows its result whatever the preview box says, so
    // the factor boxes are locked while the preview is off.
    session->reset->setEnabled(on);
    for (QDoubleSpinBox* box : {monoRedFactor, monoGreenFactor, monoBlueFactor})
        box->setEnabled(on);
}

void userWidgets::RGBtoMonoReset()
{
    const QList<QDoubleSpinBox*> boxes = {monoRedFactor, monoGreenFactor, monoBlueFactor};
    // In the order of the boxes above, red, green, blue, and equal to the values the panel opens
    // with.
    const double defaults[] = {0.299, 0.587, 0.114};
    QList<bool> blocked;
    for (int i = 0; i < boxes.size(); ++i) {
        // Blocking the boxes gives one calculation with all three defaults, in place of one for
        // each box that changes. The normalize box is not reset and keeps its state.
        blocked << boxes[i]->blockSignals(true);
        boxes[i]->setValue(defaults[i]);
    }
    RGBtoMonoCalculate();
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->blockSignals(blocked[i]);
}

void userWidgets::RGBtoMonoOk()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    PanelSession::Family family;
    // The message and the stream's mono settings apply only if the current image really has one
    // channel. Otherwise the session receives an empty family and is still asked to finish.
    if (stream->channels == 1) {
        family.doneLine = QStringLiteral("---> OK :     Conversion --> Luminance done !");
        stream->SetColorId(1);
        stream->channelsStored = 1;
    }
    session->SetFamily(family);
    session->Ok();
}

void userWidgets::RGBtoMonoExit()
{
    foreignClose = nullptr;
    GammaCalculate_Cancel();
}

// ---- Channel swap ----

void userWidgets::CreateGUI_SwapChannels(cv::Mat image)
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(260, 170), QStringLiteral("Swap channels of image"));

    QGroupBox* orders = FilterPanel_Group(QStringLiteral(" Color channels swap "), QSize(155, 150), kBoxSheet);
    auto* orderLayout = new QVBoxLayout(orders);
    // The captions count planes from 1 where kSwapOrders counts from 0: "2_3_1" is the row {1, 2,
    // 0}. Both lists must keep the same order, as a button's position selects the row.
    const QStringList captions = {QStringLiteral("1 :    --->    same "), QStringLiteral("2 :    --->    1_3_2"),
                                  QStringLiteral("3 :    --->    2_1_3"), QStringLiteral("4 :    --->    2_3_1"),
                                  QStringLiteral("5 :    --->    3_1_2"), QStringLiteral("6 :    --->    3_2_1")};
    swapOrders.clear();
    for (const QString& caption : captions) {
        auto* button = new ClassQRadioButton(caption);
        swapOrders << button;
        orderLayout->addWidget(button);
    }
    swapOrders.first()->setChecked(true);
    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 150), kBoxSheet);
    session->ok = FilterPanel_Button(QStringLiteral("OK"));
    session->cancel = FilterPanel_Button(QStringLiteral("Cancel"));
    auto* buttonLayout = new QVBoxLayout(buttons);
    buttonLayout->addWidget(session->ok);
    buttonLayout->addWidget(session->cancel);
    buttonLayout->addSpacing(120);
    // The first choice leaves the image as it is, so there is nothing to accept until another
    // order is picked.
    session->ok->setEnabled(false);
    auto* grid = new QGridLayout(this);
    grid->addWidget(orders, 0, 0);
    grid->addWidget(buttons, 0, 1);

    cv::Mat planes[3];
    // The planes arrive as blue, green, red. Assigning a Mat shares its pixels by reference count,
    // so they outlive the local array and serve every later swap.
    if (Calculate::SplitRGB(image, planes)) {
        swapBlue = planes[0];
        swapGreen = planes[1];
        swapRed = planes[2];
    }
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    PrepareScene(mainWindow, {8, 10, 2, 0});
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };

    for (QRadioButton* button : swapOrders)
        connect(button, &QRadioButton::clicked, this, &userWidgets::RGBSwapCalculate);
    connect(session->ok, &QPushButton::clicked, this, &userWidgets::RGBSwapOk);
    connect(session->cancel, &QPushButton::clicked, this, [this] {
        // The button clears the callback before leaving, so the closing does not run the same
        // restore a second time.
        foreignClose = nullptr;
        UpdateInitialSceneAndCancel();
    });
}

// Every swap is built from the planes split when the panel opened. Orders therefore never combine,
// and choosing the first one brings back the original arrangement.
void userWidgets::RGBSwapCalculate()
{
    int order = 0;
    for (int i = 0; i < swapOrders.size(); ++i)
        if (swapOrders[i]->isChecked())
            order = i;
    // Listed as red, green, blue to match the plane numbers used in kSwapOrders.
    const cv::Mat inputs[3] = {swapRed, swapGreen, swapBlue};
    // For the fourth button the row is {1, 2, 0}: the new red takes the green plane, the new green
    // takes blue and the new blue takes red. Stored in reverse, the vector below becomes red,
    // blue, green.
    const int* take = kSwapOrders[order];
    // Stored blue, green, red.
    const std::vector<cv::Mat> planes = {inputs[take[2]], inputs[take[1]], inputs[take[0]]};
    session->ok->setEnabled(order != 0);
    cv::Mat swapped;
    if (!Calculate::SwapRGBChannels(planes, swapped)) {
        TextDisplay_MainWindow(QStringLiteral("ERROR :  in RGBSwapCalculate"));
        return;
    }
    OpenedStream* stream = mainWindow->GetOpenedStream();
    mainWindow->Set_CurrentImageAndInfos(swapped, false, false);
    mainWindow->GetVisu()->DisplayWithViewerLevels_Mat(stream->currentImage, true, false);
}

// The swapped image is already the current one, so nothing is calculated here. The text is cleared
// first, because clearing it after Ok would wipe what that call writes.
void userWidgets::RGBSwapOk()
{
    mainWindow->TextDisplayClear();
    PanelSession::Family family;
    family.doneLine = QStringLiteral("---> OK :    Channels swapped ");
    session->SetFamily(family);
    session->Ok();
}
