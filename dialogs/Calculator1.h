#pragma once
#include <QDialog>

class MainWindow;
class QCloseEvent;
class QKeyEvent;
namespace Ui { class Calculator1; }

// Six small optical calculators (Barlow, focal ratio, sampling, resolving
// power, focal ratio for high resolution, camera field). Groups 1 to 4 work
// both ways: the side the user did not edit is recomputed. Numbers only: no
// image, no file, no settings.
class Calculator1 : public QDialog
{
    Q_OBJECT
public:
    explicit Calculator1(QWidget* parent);
    ~Calculator1() override;

    Ui::Calculator1* Form() const { return ui; }

public slots:
    void on_pushButton_Exit_clicked();
    void RecalculateGroup1();
    void RecalculateGroup2();
    void RecalculateGroup3();
    void RecalculateGroup4();
    void RecalculateGroup5();
    void RecalculateGroup6();
    void CalculateField(QString& text);
    void OpenPostIt();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The groups' formulas, by the control that changed.
    void Group1(const QObject* changed);
    void Group2(const QObject* changed);
    void Group3(const QObject* changed);
    void Group4(const QObject* changed);

    Ui::Calculator1* ui;
    MainWindow* mainWindow;
};
