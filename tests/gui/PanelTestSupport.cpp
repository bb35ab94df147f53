/*
 * Gives GUI tests one-line steps for driving a real main window: open an image or a written
 * stream, start an action slot, click a control by its caption, and replay mouse input on the
 * scene. Helpers that find nothing report a test failure and return, so the calling test runs on.
 * Panels may recompute through queued calls, so a test lets the event loop turn with Settle before
 * it reads the pixels through Current.
 */
#include "PanelTestSupport.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QMetaObject>
#include <QSettings>
#include <QWindow>
#include <QtTest/QTest>

#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

bool PanelTest::LoadImage(const cv::Mat& image, const QString& name)
{
    const QString path = folder.file(name);
    return SaveMatToFile(image, path, 1) && window->GetDisplayOneFileFromDisk(path);
}

bool PanelTest::LoadStream(int frames, int width, int height)
{
    const QString path = folder.file(QStringLiteral("stream.ser"));
    // The chain stops at the first failure, so the decoder panel is answered only after the file
    // was written and opened.
    return WriteSerFile(path, VideoFrames(frames, width, height, CV_8UC1), 0) &&
           window->GetDisplayVideoFile_FromDisk(path) && AcceptDecoderPanel();
}

void PanelTest::SetRoiFactorX100(int value)
{
    QSettings settings(QStringLiteral("Velmorquasin"), QStringLiteral("Experimental"));
    settings.setValue(QStringLiteral("RoiFactorX100"), value);
    // Writes the value out now, so that a separate QSettings object can read it.
    settings.sync();
}

userWidgets* PanelTest::OpenPanel(const char* slot)
{
    if (!QMetaObject::invokeMethod(window.data(), slot))
        ADD_FAILURE() << "no slot " << slot;
    // Null when no panel is open or the open one is of another class, so callers check before use.
    return qobject_cast<userWidgets*>(window->toolPanel.data());
}

QAbstractButton* PanelTest::Button(QWidget* panel, const QString& caption)
{
    for (QAbstractButton* button : panel->findChildren<QAbstractButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

void PanelTest::Click(QWidget* panel, const QString& caption)
{
    QAbstractButton* button = Button(panel, caption);
    if (!button) {
        ADD_FAILURE() << "no button " << caption.toStdString();
        return;
    }
    QTest::mouseClick(button, Qt::LeftButton);
}

void PanelTest_Settle()
{
    // The coalesced run is one queued call away.
    QCoreApplication::processEvents();
    // Delivers what the first pass may have queued while it handled its own events.
    QCoreApplication::processEvents();
}

void PanelTest::Settle()
{
    PanelTest_Settle();
}

void PanelTest::CloseFromWindowManager(QWidget* widget)
{
    if (QWindow* handle = widget->windowHandle())
        handle->close();
    else
        ADD_FAILURE() << "the window has no native window";
}

bool PanelTest::WaitPanelClosed()
{
    return GuiTest_WaitFor([this]() { return window->toolPanel.isNull(); });
}

const cv::Mat& PanelTest::Current() const
{
    return window->GetOpenedStream()->currentImage;
}

bool PanelTest::WarnedOnce(const std::function<void()>& action, const QString& text)
{
    return RunWith({[text](QWidget* box) {
                       auto* message = qobject_cast<QMessageBox*>(box);
                       // Inside the lambda a failed assertion leaves only the lambda, not the
                       // test.
                       ASSERT_NE(message, nullptr);
                       EXPECT_EQ(message->windowTitle(), QStringLiteral(" User warning "));
                       EXPECT_EQ(message->text(), text);
                       message->accept();
                   }},
                   action);
}

void PanelTest::SceneMouse(QEvent::Type type, const QPointF& point)
{
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(point);
    // Qt names the button that changed here and the buttons still held below: a move changes none
    // but holds left, a release changes left and holds none.
    event.setButton(type == QEvent::GraphicsSceneMouseMove ? Qt::NoButton : Qt::LeftButton);
    event.setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::LeftButton);
    QApplication::sendEvent(window->GetScene(), &event);
}

void PanelTest::SceneDrag(const QPointF& from, const QPointF& to)
{
    SceneMouse(QEvent::GraphicsSceneMousePress, from);
    // From (0,0) to (10,20) this first move lands on (5,10), so the scene sees the drag under way
    // before it reaches its end.
    SceneMouse(QEvent::GraphicsSceneMouseMove, (from + to) / 2);
    SceneMouse(QEvent::GraphicsSceneMouseMove, to);
    SceneMouse(QEvent::GraphicsSceneMouseRelease, to);
}
