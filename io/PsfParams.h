#pragma once
#include <QString>
#include <QStringList>
#include <QVariantList>

// The six settings of the Airy PSF generator and its ".qp1" files, in file
// order: telescope, wavelength, sampling at capture, resize after capture
// and a free comment.
struct PsfGenerateParams {
    int telescope_diameter = 250;  // mm
    int obstruction_percent = 30;
    int wavelength = 540;          // nm
    double sampling = 0.1;         // arc seconds per pixel at capture
    int resize_percent = 100;
    QString user_comment = QStringLiteral("camera, filter...");

    QVariantList toValues() const;
    // By position, each number of its field's kind (io/RecordValues.h), the
    // comment as it stands; false, out untouched, unless there are exactly
    // six and every number reads.
    static bool fromValues(const QVariantList& values, PsfGenerateParams& out);

    static int count() { return 6; }
    static QString sectionLine();
    static QStringList keys();
    static QString fileExtension();
};

// The nine obstructions the generator offers, in percent; an index of them
// for any percent (a value not offered gives 30 %, index 3).
int PsfGenerate_ObstructionCount();
int PsfGenerate_ObstructionPercent(int index);
int PsfGenerate_ObstructionIndex(int percent);

// "psf_D250_O30_L540_SA0-1_RF100": the sampling in general format (6
// significant digits), its point as "-", cut to five characters.
QString PsfGenerate_Name(int diameter, int obstruction, int wavelength, double sampling, int resizePercent);

// Arc seconds per pixel of a camera: pixel size (µm) x 206 / (focal length
// (mm) x Barlow factor), truncated to three decimals; 0 for a zero focal.
double PsfGenerate_Sampling(double pixelSize, int focalLength, double barlow);
