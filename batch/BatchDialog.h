#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "batch/BatchDialogFrame.h"

class MainWindow;
class QCloseEvent;
class QKeyEvent;
class QLineEdit;

// What a member's look at the values of a parameter file says.
enum class BatchParametersVerdict {
    Taken,      // kept
    NotLoaded,  // dropped with the member's "not loaded" warning
    Refused     // dropped; the look has written its own lines
};
using BatchParametersJudge = std::function<BatchParametersVerdict(const QList<QVariant>&)>;

// The base of the batch dialogs that run over a list of files: the frame
// (batch/BatchDialogFrame.h), its slots and its connections, the list, the
// run's usual set-up and the loading of a parameter record, written once.
// A dialog sets up its form, calls SetUpFrame, connects its own controls
// and adds its own slots, steps and members.
class BatchDialog : public QDialog
{
    Q_OBJECT
public:
    BatchDialogFrame& Frame() { return frame; }

    // The files of the last load, in the order they were chosen, and
    // whether they came through the sequence dialog.
    QStringList ListFiles;
    bool ListIsSequence = false;

public slots:
    void RootTextChanged(QString text);
    // A new list; FilesLoaded follows when it was taken and the main window
    // holds an image.
    void LoadFiles();
    void Exit();

protected:
    BatchDialog(MainWindow* parent, BatchMemberId member);

    // After the form's set-up: the frame set up on the form's widgets
    // (beside anchor for a dialog that a tool panel opens), then the root
    // text, Files, Exit, Start (to startSlot) and, with both given, Load P
    // (to parametersSlot) connected. Slots as SLOT(...) names.
    void SetUpFrame(const BatchFrameWidgets& widgets, const char* startSlot, const char* parametersSlot = nullptr,
                    QWidget* anchor = nullptr);

    // What a dialog does after a list was taken.
    virtual void FilesLoaded() {}
    // What a dialog releases after its close was accepted.
    virtual void Closed() {}

    // A run as the frame starts it: the list, kind with the output combo's
    // text as suffix, the root text, the sequence mode (the loading's or the
    // radio button's now, by the member) and every input and video frame
    // compared with the main window's image.
    BatchRunSetup RunSetup(BatchOutputKind kind) const;
    // The same into the output combo's kind.
    BatchRunSetup RunSetup() const;

    // Load P for a Record's file: nothing during a run; otherwise values and
    // the shown name are emptied and a file is chosen in the member's dialog.
    // Values that read go to judge (by default: they make a Record its
    // tool's controls can hold); taken values stay in values, the file's
    // name is shown in shown and the member's loaded line logged.
    template <class Record>
    void LoadParametersFile(QList<QVariant>& values, QLineEdit* shown, const BatchParametersJudge& judge)
    {
        LoadParametersFile(Record::fileExtension(), Record::sectionLine(), Record::count(), values, shown, judge);
    }
    template <class Record>
    void LoadParametersFile(QList<QVariant>& values, QLineEdit* shown)
    {
        LoadParametersFile<Record>(values, shown, &HoldsRecord<Record>);
    }
    template <class Record>
    static BatchParametersVerdict HoldsRecord(const QList<QVariant>& values)
    {
        Record record;
        const bool holds = Record::fromValues(values, record) && record.IsWithinControlRanges();
        return holds ? BatchParametersVerdict::Taken : BatchParametersVerdict::NotLoaded;
    }

    // The record of the values loaded, for a run's check; false, with the
    // member's parameter error, when they make none.
    template <class Record>
    bool RecordOfParameters(const QList<QVariant>& values, Record& record) const
    {
        if (Record::fromValues(values, record))
            return true;
        ParameterError();
        return false;
    }

    // The deconvolution batches' PSF source in a loaded file: the model (1)
    // or an existing image file (2), each with its line; a PSF drawn on the
    // image, or a file that is not there, refused with the lines that say so.
    BatchParametersVerdict PsfSourceVerdict(int mode, const QString& kernel) const;
    // Their look at a file: values its panel could hold (else not loaded),
    // then the PSF source at the mode's and the kernel's positions, the mode
    // as written (the record reads an unknown mode as the model).
    template <class Record>
    BatchParametersJudge PsfSourceJudge(int modeAt, int kernelAt) const
    {
        return [this, modeAt, kernelAt](const QList<QVariant>& values) {
            if (HoldsRecord<Record>(values) != BatchParametersVerdict::Taken)
                return BatchParametersVerdict::NotLoaded;
            return PsfSourceVerdict(values.at(modeAt).toInt(), values.at(kernelAt).toString());
        };
    }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    MainWindow* mainWindow;
    BatchDialogFrame frame;

private:
    void LoadParametersFile(const QString& extension, const QString& sectionLine, int count, QList<QVariant>& values,
                            QLineEdit* shown, const BatchParametersJudge& judge);
    void ParameterError() const;
};
