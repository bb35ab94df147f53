#pragma once
#include <QPointer>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>
#include <functional>
#include <vector>

#include "MainWindowFixture.h"
#include "support/TestImages.h"

class QWidget;

// SER bytes as a camera writes them: the header announces `announced`
// frames, `frames` follow (fewer makes a truncated file).
bool WriteSerFile(const QString& path, const std::vector<cv::Mat>& frames, int colorId, int announced = -1,
                  int littleEndian = 0);
// Frames of a small video: frame n holds 10 * (n + 1) + the ramp.
std::vector<cv::Mat> VideoFrames(int count, int width, int height, int type);

// Answers the modal boxes and dialogs that come up, one step each, in order.
class ModalScript
{
public:
    using Step = std::function<void(QWidget*)>;
    explicit ModalScript(std::vector<Step> steps);
    ~ModalScript();
    bool Done() const;
    // What each box showed: window title, text and informative text.
    const QStringList& Seen() const { return *seen; }

private:
    struct State;
    std::shared_ptr<State> state;
    std::shared_ptr<QStringList> seen;
    class QTimer* timer;
};
ModalScript::Step ChooseFile(const QString& path);
ModalScript::Step CancelDialog();
ModalScript::Step Answer(int standardButton);
ModalScript::Step ClickButton(const QString& text);

// What a box showed (its owner while it showed, title, text and icon); the
// step closes it.
struct BoxSeen {
    const QWidget* owner = nullptr;
    QString title;
    QString text;
    int icon = -1;
};
ModalScript::Step RecordBox(BoxSeen* seen);

// A main window with a folder for the files a test writes.
class MainWindowFilesTest : public MainWindowTest
{
protected:
    // Runs `action` while `script` answers its dialogs; true when every step ran.
    bool RunWith(std::vector<ModalScript::Step> steps, const std::function<void()>& action);
    // Opens a file through the one-dialog open action.
    bool OpenFile(const QString& path);
    // Writes frames as a SER at path and loads it in place of what is loaded.
    bool LoadSerAt(const QString& path, const std::vector<cv::Mat>& frames, int colorId);
    // The log lines from the first one equal to `first`.
    QStringList LinesFrom(const QString& first) const;
    // A 20 x 10 image loaded first, so that a refused open can be seen to keep it.
    void LoadGood();
    // What LoadGood loaded is loaded still, and the window lives.
    void ExpectGoodKept();

    TestFolder folder;
    QString good;
};
