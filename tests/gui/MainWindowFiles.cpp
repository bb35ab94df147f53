#include "MainWindowFiles.h"

#include <QAbstractButton>
#include <QDataStream>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QtTest/QTest>

#include "GuiTestSupport.h"
#include "app/MainWindow.h"
#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "io/SERWriter.h"
#include "support/TestImages.h"
#include "ui_MainWindow.h"

bool WriteSerFile(const QString& path, const std::vector<cv::Mat>& frames, int colorId, int announced, int littleEndian)
{
    QFile file(path);
    if (frames.empty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    const cv::Mat& first = frames.front();
    const int depth = first.depth() == CV_16U ? 16 : 8;
    if (!SER_WriteHeader(out, colorId, first.cols, first.rows, depth, announced < 0 ? int(frames.size()) : announced))
        return false;
    for (const cv::Mat& frame : frames)
        if (!SER_WriteFrame(out, frame))
            return false;
    if (littleEndian != 0) {
        // LittleEndian is the fourth 32-bit field after the 14-byte identifier.
        file.seek(14 + 8);
        out << qint32(littleEndian);
    }
    return out.status() == QDataStream::Ok;
}

std::vector<cv::Mat> VideoFrames(int count, int width, int height, int type)
{
    std::vector<cv::Mat> frames;
    const cv::Mat ramp = TestImage_Ramp(width, height, type);
    for (int n = 0; n < count; ++n) {
        cv::Mat frame;
        cv::add(ramp, cv::Scalar::all(10 * (n + 1)), frame);
        frames.push_back(frame);
    }
    return frames;
}

struct ModalScript::State {
    std::vector<Step> steps;
    size_t next = 0;
    QPointer<QWidget> last;
};

ModalScript::ModalScript(std::vector<Step> steps)
    : state(std::make_shared<State>()), seen(std::make_shared<QStringList>()), timer(new QTimer)
{
    state->steps = std::move(steps);
    QObject::connect(timer, &QTimer::timeout, timer, [state = state, seen = seen]() {
        QWidget* box = GuiTest_ActiveModalBox();
        if (!box || box == state->last || state->next >= state->steps.size())
            return;
        state->last = box;
        if (auto* message = qobject_cast<QMessageBox*>(box))
            seen->append(message->windowTitle() + QLatin1Char('|') + message->text() + QLatin1Char('|') +
                         message->informativeText());
        else
            seen->append(box->windowTitle());
        state->steps[state->next++](box);
    });
    timer->start(10);
}

ModalScript::~ModalScript()
{
    delete timer;
}

bool ModalScript::Done() const
{
    return state->next >= state->steps.size();
}

ModalScript::Step ChooseFile(const QString& path)
{
    return [path](QWidget* box) {
        if (auto* dialog = qobject_cast<QFileDialog*>(box))
            GuiTest_ChooseFileAndAccept(dialog, path);
    };
}

ModalScript::Step CancelDialog()
{
    return [](QWidget* box) { QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection); };
}

ModalScript::Step Answer(int standardButton)
{
    return [standardButton](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        if (!message)
            return;
        QAbstractButton* button = message->button(QMessageBox::StandardButton(standardButton));
        if (!button)
            button = message->buttons().value(0);
        QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
    };
}

ModalScript::Step ClickButton(const QString& text)
{
    return [text](QWidget* box) {
        for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
            if (button->text() == text) {
                QMetaObject::invokeMethod(button, "click", Qt::QueuedConnection);
                return;
            }
    };
}

ModalScript::Step RecordBox(BoxSeen* seen)
{
    return [seen](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        seen->owner = box->parentWidget();
        seen->title = box->windowTitle();
        seen->text = message ? message->text() : QString();
        seen->icon = message ? int(message->icon()) : -1;
        QMetaObject::invokeMethod(box, "close", Qt::QueuedConnection);
    };
}

bool MainWindowFilesTest::LoadSerAt(const QString& path, const std::vector<cv::Mat>& frames, int colorId)
{
    window->CloseAnyFileLoaded();
    return WriteSerFile(path, frames, colorId) && window->GetDisplayVideoFile_FromDisk(path) && AcceptDecoderPanel();
}

bool MainWindowFilesTest::RunWith(std::vector<ModalScript::Step> steps, const std::function<void()>& action)
{
    ModalScript script(std::move(steps));
    action();
    return QTest::qWaitFor([&script]() { return script.Done(); }, 5000);
}

bool MainWindowFilesTest::OpenFile(const QString& path)
{
    return RunWith({ChooseFile(path)}, [this]() { window->Form()->actionOpen_File_Or_Video->trigger(); });
}

QStringList MainWindowFilesTest::LinesFrom(const QString& first) const
{
    const QStringList lines = LogLines();
    const int at = lines.indexOf(first);
    return at < 0 ? QStringList() : lines.mid(at);
}

void MainWindowFilesTest::LoadGood()
{
    good = folder.file(QStringLiteral("good.png"));
    ASSERT_TRUE(SaveMatToFile(TestImage_Ramp(20, 10, CV_8UC1), good, 1));
    ASSERT_TRUE(window->GetDisplayOneFileFromDisk(good));
    ASSERT_EQ(window->GetOpenedStream()->GetLoadMode(), FILE_IS_LOADED);
}

void MainWindowFilesTest::ExpectGoodKept()
{
    EXPECT_EQ(window->GetOpenedStream()->fileName, good);
    EXPECT_EQ(window->GetOpenedStream()->GetLoadMode(), FILE_IS_LOADED);
    EXPECT_EQ(window->GetOpenedStream()->currentImage.size(), cv::Size(20, 10));
    EXPECT_TRUE(window->isVisible());
}
