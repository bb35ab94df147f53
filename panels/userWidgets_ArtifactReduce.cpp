// The artifact-reduction panel ("Reduce Artifact"): its controls and Cancel
// only; it announces that it does not operate. Its OK slot, connected to
// nothing, holds an experimental contour extraction. Beside it, an empty
// family kept for its names.
#include "panels/userWidgets.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "calculate/Calculate_Contour.h"
#include "calculate/Calculate_Filters.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/FilterPanelControls.h"
#include "panels/PanelSession.h"
#include "view/Scene.h"

namespace {

// Lays out five parameter boxes, each wrapped in a titled group, beside a column of buttons, and
// keeps a copy of the current image to return to. The contour extraction takes that copy with the
// low, blur and smoothing values, shows the grey image and the contour drawing in two small
// windows, then draws the largest simplified contour over the scene. The picture windows are
// remembered between runs and refreshed in place.
QGroupBox* ParameterGroup(const QString& title, QWidget* box)
{
    QGroupBox* group = FilterPanel_Group(title, QSize(130, 60));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(box);
    return group;
}

// A small window of the panel showing image under title, made once and
// refreshed afterwards; it closes with the panel.
void ShowPicture(QPointer<QLabel>& window, QWidget* panel, const QString& title, const cv::Mat& image)
{
    // An image that cannot be converted leaves an already open window with its previous picture.
    QPixmap pixmap;
    if (!MatToQPixmap(image, pixmap))
        return;
    // The QPointer turns null when the user closes the label, because closing deletes it, so the
    // next call makes a new one. It is passed by reference so that the new label reaches the
    // panel's member.
    if (!window) {
        // Qt::Window makes the label a separate window although the panel is its parent and owns
        // it.
        window = new QLabel(panel, Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(title);
    }
    // Pictures are only ever shrunk: 1200 x 800 becomes 600 x 400, while 400 x 300 is shown as it
    // is.
    window->setPixmap(pixmap.width() > 600 || pixmap.height() > 600
                          ? pixmap.scaled(600, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                          : pixmap);
    // A refreshed picture may differ in size from the one before, so the window is fitted again.
    window->adjustSize();
    window->show();
}

}  // namespace

void userWidgets::CreateGUI_ArtifactReduce()
{
    session = new PanelSession(this, mainWindow);
    session->SetUpWindow(QSize(280, 320), QStringLiteral("Reduce Artifact"));
    setStyleSheet(QStringLiteral("background-color: rgb(210, 210, 210);"));

    const QString white = QStringLiteral("background-color: rgb(255, 255, 255);");
    artifactLow = FilterPanel_SpinBox(QSize(60, 22), 0, 200, 1, 0, white);
    artifactThickness = FilterPanel_SpinBox(QSize(60, 22), 0, 200, 1, 0, white);
    artifactSmoothing = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.0, 3.0, 0.2, 0.0, 2, white);
    // The range starts at 0.1, so the blur value handed to the contour extraction is never zero.
    artifactBlur = FilterPanel_DoubleSpinBox(QSize(60, 22), 0.1, 5.0, 0.1, 0.3, 2, white);
    artifactMix = FilterPanel_SpinBox(QSize(60, 22), 0, 95, 5, 80, white);

    QGroupBox* buttons = FilterPanel_Group(QString(), QSize(75, 115));
    auto* buttonLayout = new QVBoxLayout(buttons);
    QPushButton* cancel = nullptr;
    for (const QString& caption : {QStringLiteral("OK"), QStringLiteral("Reset"), QStringLiteral("Do All"),
                                   QStringLiteral("Cancel")}) {
        QPushButton* button = FilterPanel_Button(caption);
        buttonLayout->addWidget(button);
        // Overwritten on each pass, so it ends on the last button made; Cancel must stay last in
        // the caption list.
        cancel = button;
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(ParameterGroup(QStringLiteral(" Seuil bas"), artifactLow), 0, 0, Qt::AlignLeft);
    grid->addWidget(buttons, 0, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(ParameterGroup(QStringLiteral(" Epaisseur"), artifactThickness), 1, 0, Qt::AlignLeft);
    grid->addWidget(ParameterGroup(QStringLiteral(" lissage"), artifactSmoothing), 2, 0, Qt::AlignLeft);
    grid->addWidget(ParameterGroup(QStringLiteral(" Flou Gaussien"), artifactBlur), 3, 0, Qt::AlignLeft);
    grid->addWidget(ParameterGroup(QStringLiteral(" % mixage"), artifactMix), 4, 0, Qt::AlignLeft);

    // Assigning a cv::Mat would share its pixels; the clone keeps the starting image apart from
    // later changes to the current one.
    initialImage = mainWindow->GetOpenedStream()->currentImage.clone();
    mainWindow->GetScene()->RemoveOverlayItems();
    // Only Cancel works: OK, Reset and Do All are connected to nothing.
    connect(cancel, &QPushButton::clicked, this, &userWidgets::UpdateInitialSceneAndCancel);
    foreignClose = [this] { UpdateInitialSceneAndCancel(); };
    TextDisplay_MainWindow(QStringLiteral("NOT operating :  See code : CreateGUI_ArtifactReduce()"));
}

void userWidgets::ArtifactReduce_Reset()
{
    UpdateInitialScene();
}

// Contours are searched in the initial image but drawn over the current one. Each stage reports
// its count and stops the run when there is nothing to go on with.
void userWidgets::ArtifactReduce_Ok()
{
    try {
        Scene* scene = mainWindow->GetScene();
        scene->RemoveOverlayItems();
        Calculate::ArtifactContours contours;
        if (!Calculate::ArtifactReduce_Contours(initialImage, artifactLow->value(), artifactBlur->value(),
                                                artifactSmoothing->value(), contours))
            return;
        ShowPicture(artifactGreyWindow, this, QStringLiteral("src_gray"), contours.grey);
        TextDisplay_MainWindow(QStringLiteral("contours size %1  ").arg(contours.found.size()));
        cv::Mat drawing;
        Calculate::ArtifactReduce_DrawContours(mainWindow->GetOpenedStream()->currentImage, contours, drawing);
        ShowPicture(artifactDrawingWindow, this, QStringLiteral("drawing"), drawing);
        TextDisplay_MainWindow(QStringLiteral(" Number of Contours = %1").arg(contours.simplified.size()));
        if (contours.simplified.empty()) {
            TextDisplay_MainWindow(QStringLiteral("No Contours ! "));
            return;
        }
        int largest = -1;
        cv::Rect bounds;
        // The index starts at -1 and the rectangle empty, so the test below recognises that no
        // usable contour was found.
        Calculate::Contours_LargestBoundingRect(contours.simplified, largest, bounds);
        // This has to come before the cast to size_t, which would turn -1 into a huge index.
        if (bounds.area() <= 0 || largest < 0)
            return;
        const std::vector<cv::Point>& polygon = contours.simplified[size_t(largest)];
        TextDisplay_MainWindow(QStringLiteral("Nb points : %1").arg(polygon.size()));
        // Two points make only a segment; a polygon needs at least three.
        if (polygon.size() > 2)
            scene->DrawPolygon(polygon, artifactThickness->value(), QColor(50, 50, 255));
        else
            TextDisplay_MainWindow(QStringLiteral("STOP : Poly < 3  "));
    } catch (const std::exception&) {
        // OpenCV's exceptions derive from std::exception, so its failures end here as a message
        // and do not escape into Qt's event handling.
        TextDisplay_MainWindow(QStringLiteral("Exception Error :  in  ArtifactReduce_Ok()"));
    }
}

void userWidgets::CreateGUI_ArtefactReducer() {}

void userWidgets::ArtefactReducer_Ok() {}

// This family opens no session, so the window is closed directly once the callback is cleared.
void userWidgets::ArtefactReducer_Cancel()
{
    foreignClose = nullptr;
    close();
}
