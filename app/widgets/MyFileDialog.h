#pragma once
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

class QCloseEvent;
class QKeyEvent;

// A file dialog that hands out one validated sequence of image files: several
// files of one sequence, or one file standing for its whole numbered sequence
// in its folder. The caller reads GetFilesSelected (empty: nothing chosen).
class MyFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit MyFileDialog(QWidget* parent = nullptr);
    ~MyFileDialog() override;

    QStringList GetFilesSelected() const { return filesSelected; }
    // Validates the choice; closes only for a confirmed sequence or a cancel.
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QStringList filesSelected;
};

// The files of one sequence chosen in a MyFileDialog of parent, started in
// folder with filter; placed at geometry, or, with asFrame, its frame moved
// to geometry's corner and resized to its size. None when cancelled.
QStringList MyFileDialog_ChooseSequence(QWidget* parent, const QRect& geometry, const QString& folder,
                                        const QString& filter, bool asFrame = false);

// A modal box of asker's window at a screen position, without close button.
void MessageBox_ShowAt(QWidget* asker, const QString& title, const QString& text, QMessageBox::Icon icon,
                       const QPoint& position);
