#pragma once
#include <QDialog>
#include <QString>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QGraphicsView;
class MainWindow;
class QLabel;
class QMovie;
class QPushButton;
class QResizeEvent;

// Plays an animated GIF in a graphics view, with play/pause, first, previous
// and next buttons and a frame counter shown while paused. Run modally; it
// deletes itself when closed. A file the movie cannot read, or cannot play
// within the GIF budget, and a path that is no regular file (never opened)
// give an empty window whose title says so.
class MyQMovie : public QDialog
{
    Q_OBJECT
public:
    MyQMovie(QString fileName, QWidget* parent);
    ~MyQMovie() override;

    QMovie* Movie() const { return movie; }
    QPushButton* PlayButton() const { return pushButtonPlay; }
    QPushButton* FirstButton() const { return pushButtonFirst; }
    QPushButton* PreviousButton() const { return pushButtonPrevious; }
    QPushButton* NextButton() const { return pushButtonNext; }
    QLabel* FrameLabel() const { return labelFrame; }
    QGraphicsView* View() const { return view; }
    QGraphicsPixmapItem* PixmapItem() const { return pixmapItem; }
    bool IsPlaying() const { return playing; }

public slots:
    void TogglePlayPause();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A closed player stops its movie: it is only deleted later.
    void done(int result) override;

private:
    void OnPlayPauseClicked();
    void OnFirstClicked();
    void OnPreviousClicked();
    void OnNextClicked();
    void OnFrameChanged(int frameNumber);
    // The stepping buttons' common start: paused, counter shown.
    void PauseForStep();
    void ShowFrameCounter();
    void FitItemInView();

    QGraphicsScene* scene = nullptr;
    QGraphicsView* view = nullptr;
    QGraphicsPixmapItem* pixmapItem = nullptr;
    QMovie* movie = nullptr;
    QPushButton* pushButtonPlay = nullptr;
    QPushButton* pushButtonFirst = nullptr;
    QPushButton* pushButtonPrevious = nullptr;
    QPushButton* pushButtonNext = nullptr;
    QLabel* labelFrame = nullptr;
    bool playing = true;
};

// Whether the player caches the frames of the file: frame count x the
// canvas (every frame of a GIF is decoded at its canvas, however small its
// image) within the GIF budget; false when either is unknown.
bool MyQMovie_CachesFrames(const QString& fileName, int frameCount);
// Whether the frames of the file can be played at all (GifCanvas_Plays);
// false for a path that is no regular file, true when the size is unknown
// (the movie itself then refuses the file).
bool MyQMovie_PlaysFrames(const QString& fileName);

// How the main window opens a GIF: not as a load (what is loaded stays), but
// with the name at the head of the recent list, its folder as the last folder
// (the setting is not written), and the player run modally on it.
void MyQMovie_PlayForMainWindow(MainWindow* window, const QString& fileName);
