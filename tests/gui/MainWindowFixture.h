#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>

class MainWindow;
class QWidget;

// A fresh main window on a first-start store, shown and active so that the
// application-wide shortcuts fire.
class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The log pane's lines.
    QStringList LogLines() const;
    // Presses a key sequence such as "Ctrl+O" on the main window.
    void PressKeys(const QString& keys);

    QPointer<MainWindow> window;
};

// Answers every modal box that appears while it lives (polled from a timer);
// `handler` gets the box. Stops answering when destroyed.
class ModalWatcher
{
public:
    explicit ModalWatcher(std::function<void(QWidget*)> handler);
    ~ModalWatcher();
    int Seen() const { return *seen; }

private:
    class QTimer* timer;
    std::shared_ptr<int> seen;
};

// Makes a file or folder immutable (even for root) while it lives; false
// from Ok() when the file system does not allow it.
class ImmutablePath
{
public:
    explicit ImmutablePath(const QString& path);
    ~ImmutablePath();
    bool Ok() const { return ok; }

private:
    QString path;
    bool ok = false;
};
