#pragma once
#include <QDialog>
#include <QString>

class MainWindow;
class QCloseEvent;
class QKeyEvent;
class QTextEdit;
namespace Ui { class SimpleDialog; }

// The post-it note: free text kept between runs in "VMQ_postit.txt" beside
// the program, read when the window opens and written back when it closes.
class SimpleDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SimpleDialog(MainWindow* parent);
    ~SimpleDialog() override;

    // Builds the window and reads the note. False when the window had to be
    // closed again (note file not creatable or not readable).
    bool CreateGUI_PostIt(int width, int height);
    // Replaces the note file with `text`; the old file stays on failure.
    bool PostIt_SaveText(const QString& path, const QString& text);

    QTextEdit* TextArea() const { return textArea; }
    const QString& FilePath() const { return filePath; }

public slots:
    void ClosePostIt();
    void ClearAll();
    void AddText(QString text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    MainWindow* mainWindow;
    Ui::SimpleDialog* ui = nullptr;
    QTextEdit* textArea = nullptr;
    QString filePath;
    bool noteRead = false;
};
