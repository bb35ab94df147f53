#pragma once
#include <QDialog>
#include <QStringList>

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class DialogRename; }

// Renames a list of files, or a numbered sequence, into a numbered sequence:
// root name + number + the file's own extension, in the file's own folder.
// A file is never renamed over another one: a taken name leaves that file
// as it was. The first chosen file is shown in the viewer.
class DialogRename : public QDialog
{
    Q_OBJECT
public:
    explicit DialogRename(MainWindow* parent);
    ~DialogRename() override;

    Ui::DialogRename* Form() const { return ui; }
    const QStringList& Files() const { return listFiles; }

public slots:
    void LoadFiles();
    void RenameFiles();
    void Exit();
    void FilenameRootTextChanged(const QString& text);
    void SelectedList();
    void SelectedSequence();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    Ui::DialogRename* ui;
    MainWindow* mainWindow;
    QStringList listFiles;
};
