#pragma once
#include <QDialog>
#include <QPointer>

class FileViewDialog;
class StandardButton;
class QLabel;
class QSpinBox;

// " Copy an Image or ROI ": four limit boxes or a mouse rectangle on the
// file viewer's image; Ok puts that region into the main window's copy
// buffer. The main window is disabled while it is open and enabled again
// however it closes.
class FileViewWidget : public QDialog
{
    Q_OBJECT
public:
    explicit FileViewWidget(FileViewDialog* viewer);
    ~FileViewWidget() override;

    void CreateGUI();

    QSpinBox* LeftBox() const { return left; }
    QSpinBox* RightBox() const { return right; }
    QSpinBox* TopBox() const { return top; }
    QSpinBox* BottomBox() const { return bottom; }
    QSpinBox* StepBox() const { return stepBox; }
    QLabel* SizeLabel() const { return sizeLabel; }

public slots:
    void TextDisplay(const QString& text);
    void SelectROI_OK();
    void SelectAll();
    void SelectRoi_Cancel();
    void SelectRealTime();
    void CropDisplaySize();
    void CropChangeStep(int step);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Context entries of the viewer and the main window back on.
    void GiveBackMainWindow();
    // The whole-image selection the window made itself goes; a user's stays.
    void ClearWholeImageSelection();

    FileViewDialog* viewer;
    // Outlives the viewer's own parts when the viewer deletes this window.
    QPointer<QWidget> mainWindow;
    QSpinBox* left = nullptr;
    QSpinBox* right = nullptr;
    QSpinBox* top = nullptr;
    QSpinBox* bottom = nullptr;
    QSpinBox* stepBox = nullptr;
    StandardButton* buttonSelectAll = nullptr;
    StandardButton* buttonOk = nullptr;
    StandardButton* buttonCancel = nullptr;
    QLabel* sizeLabel = nullptr;
    int imageWidth = 0;
    int imageHeight = 0;
    int step = 1;
};
