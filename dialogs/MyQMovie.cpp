#include "dialogs/MyQMovie.h"

#include <QBrush>
#include <QColor>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/FileNames.h"
#include "io/GifCanvas.h"

namespace {
QPushButton* MakeButton(const QString& text, int width, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFixedWidth(width);
    return button;
}
}  // namespace

MyQMovie::MyQMovie(QString fileName, QWidget* parent) : QDialog(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    WindowFrame_Set(this, Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(260, 100);

    // Opening a pipe would wait for a writer for ever: the movie gets no
    // file then, and says it is not valid.
    const bool regular = IsRegularFile(fileName);
    movie = new QMovie(regular ? fileName : QString(), QByteArray(), this);
    // Every frame is kept once decoded, so that "<" is one step, unless the
    // frames would not fit the budget (a tiny file can hold hundreds of
    // frames on a huge canvas); then "<" plays forward from the first frame.
    movie->setCacheMode(regular && MyQMovie_CachesFrames(fileName, movie->frameCount()) ? QMovie::CacheAll
                                                                                        : QMovie::CacheNone);
    // A valid header is not enough: the first frame must decode too, and
    // within the budget even uncached.
    if (!regular || !MyQMovie_PlaysFrames(fileName) || !movie->isValid()
        || !(movie->jumpToFrame(0), movie->currentFrameNumber() == 0) || movie->currentPixmap().isNull()) {
        setWindowTitle(QStringLiteral("ERROR : GIF file not loaded ! "));
        resize(300, 100);
        ScreenPlacement_Move(this, QPoint(20, 40));
        new QVBoxLayout(this);
        return;
    }
    setWindowTitle(QFileInfo(fileName).fileName());

    pushButtonPlay = MakeButton(QStringLiteral("Pause"), 60, this);
    pushButtonFirst = MakeButton(QStringLiteral("|<"), 35, this);
    pushButtonPrevious = MakeButton(QStringLiteral("<"), 35, this);
    pushButtonNext = MakeButton(QStringLiteral(">"), 35, this);
    labelFrame = new QLabel(this);
    labelFrame->hide();
    connect(pushButtonPlay, &QPushButton::clicked, this, &MyQMovie::OnPlayPauseClicked);
    connect(pushButtonFirst, &QPushButton::clicked, this, &MyQMovie::OnFirstClicked);
    connect(pushButtonPrevious, &QPushButton::clicked, this, &MyQMovie::OnPreviousClicked);
    connect(pushButtonNext, &QPushButton::clicked, this, &MyQMovie::OnNextClicked);

    scene = new QGraphicsScene(this);
    view = new QGraphicsView(scene, this);
    view->setRenderHint(QPainter::SmoothPixmapTransform);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scene->setBackgroundBrush(QBrush(QColor(15, 23, 42)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(5, 5, 5, 5);
    row->addWidget(pushButtonPlay);
    row->addWidget(pushButtonFirst);
    row->addWidget(pushButtonPrevious);
    row->addWidget(pushButtonNext);
    row->addWidget(labelFrame);
    row->addStretch();
    layout->addLayout(row);
    layout->addWidget(view);

    pixmapItem = scene->addPixmap(QPixmap());
    movie->jumpToFrame(0);
    const QRect frame = movie->frameRect();
    resize(frame.width(), frame.height() + 40);
    ScreenPlacement_Move(this, QPoint(20, 40));
    pixmapItem->setPixmap(movie->currentPixmap());
    FitItemInView();

    connect(movie, &QMovie::frameChanged, this, &MyQMovie::OnFrameChanged);
    movie->start();
}

MyQMovie::~MyQMovie() = default;

void MyQMovie::done(int result)
{
    if (movie)
        movie->stop();
    QDialog::done(result);
}

void MyQMovie::FitItemInView()
{
    scene->setSceneRect(pixmapItem->boundingRect());
    view->fitInView(pixmapItem, Qt::KeepAspectRatio);
}

void MyQMovie::ShowFrameCounter()
{
    const int count = movie->frameCount() > 0 ? movie->frameCount() : 1;
    labelFrame->setText(QStringLiteral(" Frame %1 / %2").arg(movie->currentFrameNumber() + 1).arg(count));
}

void MyQMovie::OnFrameChanged(int)
{
    pixmapItem->setPixmap(movie->currentPixmap());
    FitItemInView();
    if (!playing)
        ShowFrameCounter();
}

void MyQMovie::OnPlayPauseClicked()
{
    if (playing) {
        movie->setPaused(true);
        pushButtonPlay->setText(QStringLiteral("Play"));
        playing = false;
        ShowFrameCounter();
        labelFrame->show();
    } else {
        movie->setPaused(false);
        pushButtonPlay->setText(QStringLiteral("Pause"));
        playing = true;
        labelFrame->hide();
    }
}

void MyQMovie::PauseForStep()
{
    movie->setPaused(true);
    pushButtonPlay->setText(QStringLiteral("Play"));
    playing = false;
}

void MyQMovie::OnFirstClicked()
{
    PauseForStep();
    movie->jumpToFrame(0);
    ShowFrameCounter();
    labelFrame->show();
}

void MyQMovie::OnPreviousClicked()
{
    PauseForStep();
    const int previous = movie->currentFrameNumber() - 1;
    if (previous >= 0) {
        if (movie->cacheMode() == QMovie::CacheAll) {
            movie->jumpToFrame(previous);
        } else {
            // Without a cache the movie reads only forward, or from the start.
            movie->jumpToFrame(0);
            while (movie->currentFrameNumber() < previous && movie->jumpToFrame(movie->currentFrameNumber() + 1)) {
            }
        }
    }
    ShowFrameCounter();
    labelFrame->show();
}

void MyQMovie::OnNextClicked()
{
    PauseForStep();
    if (movie->currentFrameNumber() < movie->frameCount() - 1)
        movie->jumpToFrame(movie->currentFrameNumber() + 1);
    ShowFrameCounter();
    labelFrame->show();
}

void MyQMovie::TogglePlayPause()
{
    if (playing) {
        movie->stop();
        if (pushButtonPlay)
            pushButtonPlay->setText(QStringLiteral("Play"));
        playing = false;
    } else {
        movie->start();
        if (pushButtonPlay)
            pushButtonPlay->setText(QStringLiteral("Pause"));
        playing = true;
    }
}

void MyQMovie::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (pixmapItem && view)
        FitItemInView();
}

namespace {
// What a decoded frame measures: for the GIF reader its canvas, however small
// its images; otherwise what the reader says. Invalid when unknown.
QSize DecodedFrameSize(const QString& fileName)
{
    if (!IsRegularFile(fileName))
        return QSize();
    QImageReader reader(fileName);
    // The movie picks its reader as this one does: a file named ".gif" goes
    // to the GIF reader whatever its signature.
    if (reader.format() == "gif")
        return GifFile_Canvas(fileName);
    return reader.size();
}
}  // namespace

bool MyQMovie_CachesFrames(const QString& fileName, int frameCount)
{
    const QSize frame = DecodedFrameSize(fileName);
    return GifCanvas_Caches(frame.width(), frame.height(), frameCount);
}

bool MyQMovie_PlaysFrames(const QString& fileName)
{
    if (!IsRegularFile(fileName))
        return false;
    // Of an unknown size, the movie itself refuses the file.
    const QSize frame = DecodedFrameSize(fileName);
    return !frame.isValid() || GifCanvas_Plays(frame.width(), frame.height());
}

void MyQMovie_PlayForMainWindow(MainWindow* window, const QString& fileName)
{
    window->RecentAdjustForCurrentFile(fileName);
    window->lastDirectory = QFileInfo(fileName).absolutePath();
    auto* player = new MyQMovie(fileName, window);
    player->exec();
}
