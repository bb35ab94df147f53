#pragma once
#include <QDialog>

class MainWindow;
namespace Ui { class DialogStatusImages; }

// Selects or rejects the frames of the loaded stream in bulk: all, none,
// one every N, a range, or one range only. Run modally; OK is the way out.
class DialogStatusImages : public QDialog
{
    Q_OBJECT
public:
    explicit DialogStatusImages(MainWindow* parent);
    ~DialogStatusImages() override;

    Ui::DialogStatusImages* Form() const { return form; }

public slots:
    void Dialog_OK();
    void Dialog_Limit();
    void Dialog_All();
    void Dialog_None();
    void Dialog_OneOnN();
    void Dialog_SelectOnly();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The range of the spin boxes in one direction, with its log line.
    void ApplyRange(bool select);
    void ShowCheckedCount();
    void ShowFirstChecked();
    void RefreshPlayerCheckBox();

    Ui::DialogStatusImages* form = nullptr;
    MainWindow* mainWindow = nullptr;
    int framesCount = 0;
};
