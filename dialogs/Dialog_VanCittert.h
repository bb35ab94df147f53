#pragma once
#include <QDialog>
#include <QString>
#include <QVariantList>
#include <opencv2/core.hpp>

class ImageDialogSession;
class MainWindow;
class QCloseEvent;
class QGroupBox;
class QKeyEvent;
class QLabel;
struct VanCittertBatch;
namespace Ui { class Dialog_VanCittert; }

// Van Cittert deconvolution of lunar and solar images in one pass or two,
// with model kernels of the sizes the user sets, an optional Gaussian
// prefilter and a gain. Nothing is computed until Calculate; a control only
// rebuilds the kernels. A large image is worked on a drawn rectangle, then
// Do All. The image, the mode and the main window's lock are its
// ImageDialogSession's; the seven settings are a VanCittertBatch record
// (".qv1" files and "LastParams.qv1").
class Dialog_VanCittert : public QDialog
{
    Q_OBJECT
public:
    explicit Dialog_VanCittert(MainWindow* parent);
    ~Dialog_VanCittert() override;

    Ui::Dialog_VanCittert* Form() const { return ui; }
    ImageDialogSession* Session() const { return session; }
    // The settings as the controls hold them.
    VanCittertBatch RecordFromControls() const;

    // Both kernels, CV_32F stretched to 0..1; empty until built.
    cv::Mat kernel1;
    cv::Mat kernel2;

public slots:
    void Initialize();
    void LoadFile();
    void LoadKernels();
    void DoubleSpinBoxPsfChanged();
    void DoubleSpinBoxPsfChanged_2();
    void EnableSecondDeconvolution();
    void PsfPlus();
    void PsfMoins();
    void PsfPlus_2();
    void PsfMoins_2();
    void PrefilterMoins();
    void PrefilterPlus();
    void PrefilterReset();
    void DoubleSpinBoxGainChanged(double value);
    void SliderGainChanged(int value);
    void SliderPrefilterChanged(int value);
    void GainReset();
    void Preview();
    void Ok();
    void ResetAll();
    void Calculate();
    void DoAll();
    void Cancel();

    // ---- Parameter files ----
    void LoadParameters();
    void SaveParameters();
    void Save_LastParameters();
    bool ParametersFromFile_Apply(int nbparams, QVariantList list);
    void ParametersFromGUI(QVariantList& list);
    bool LoadDefautParameters();
    bool ParametersCreate_Default_File();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // What Calculate runs through the session.
    void Compute();
    // One kernel of a size and its picture; false (kernel empty) when it
    // does not fit the image or has no picture.
    bool BuildKernel(double size, QLabel* picture, cv::Mat& kernel);
    void SetGroupActive(QGroupBox* group, bool active);

    Ui::Dialog_VanCittert* ui = nullptr;
    MainWindow* mainWindow = nullptr;
    ImageDialogSession* session = nullptr;
    const QString greyStyle = QStringLiteral("background-color: rgb( 230, 230, 230);");
    const QString greenStyle = QStringLiteral("background-color: rgb( 200, 220, 200 );");
};
