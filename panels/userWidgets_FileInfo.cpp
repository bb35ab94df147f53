// The file and video information panel: a read-only description of what is
// loaded, written once when it opens.
#include "panels/userWidgets.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QTextCursor>
#include <QTextEdit>

#include "app/MainWindow.h"
#include "app/widgets/ScreenPlacement.h"
#include "app/widgets/WindowFrame.h"
#include "io/AVIReader.h"
#include "io/FileNames.h"
#include "io/FitsFile.h"
#include "io/OpenedStream.h"
#include "io/SERReader.h"

namespace {

// Describes the loaded image, file list or video as text in a fixed-size, read-only window. The
// panel method takes its facts from the opened stream, derives size, channel count and depth, then
// appends the lines in reading order through one local lambda. Dates and file size come from the
// file on disk, while pixel figures come from the stream and its current image. Nothing is
// connected to a signal here, so the text stays as it was when the panel opened. The last step
// narrows the main window's contextual actions to a short list.
QString FileInfo_DateText(const QDateTime& time)
{
    return time.toString(QStringLiteral("yyyy / MM / dd     hh : mm : ss"));
}

// When the file system keeps no birth time, its status-change time.
QDateTime FileInfo_Created(const QFileInfo& info)
{
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

}  // namespace

void userWidgets::CreateGUI_ImageInformations()
{
    OpenedStream* stream = mainWindow->GetOpenedStream();
    const bool isList = stream->IsFilesListLoaded();
    const bool isVideo = stream->IsAVILoaded() || stream->IsSERLoaded();

    WindowFrame_Set(this, Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);
    setFixedSize(540, 620);
    ScreenPlacement_Move(this, QPoint(450, 190));
    setStyleSheet(QStringLiteral("background-color: rgb(220, 220, 220);"));
    if (isList)
        setWindowTitle(QStringLiteral("<<<     List of Files     >>>"));
    else if (isVideo)
        setWindowTitle(QStringLiteral("<<<     Video     >>>"));
    else
        setWindowTitle(QStringLiteral("File informations"));

    informationText = new QTextEdit(this);
    informationText->setGeometry(0, 0, 540, 620);
    informationText->setReadOnly(true);
    informationText->setStyleSheet(QStringLiteral("background-color: rgb(255, 255, 235);"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    informationText->setFont(font);
    informationText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    informationText->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The colour applies to text inserted after it is set, so it is chosen again before each
    // append. append() starts a new paragraph by itself; a line that also ends in \n therefore
    // leaves a blank line below it, which is how the groups are spaced.
    auto add = [this](const QString& line, bool blue = false) {
        informationText->setTextColor(blue ? QColor(0, 0, 255) : QColor(0, 0, 0));
        informationText->append(line);
    };

    // For a list, F is the first file, so the FITS test, file size, dates and header below
    // describe that file and not the one displayed. value(0) gives an empty string on an empty
    // list instead of asserting.
    const QString F = isList ? stream->filesList.value(0) : stream->fileName;
    const int W = static_cast<int>(stream->width);
    const int H = static_cast<int>(stream->height);
    // The stream's channel count wins when it is positive. Otherwise the image in memory decides:
    // a stream count of 0 with a three-channel image gives 3.
    const int C = stream->channels > 0 ? stream->channels : stream->currentImage.channels();
    const int B = stream->currentImage.depth() == CV_16U ? 16 : 8;
    const bool fits = IsFitsFile(F);

    if (!isList)
        add(QStringLiteral("%1\n").arg(stream->fileName), true);
    if (!stream->IsFileLoaded())
        add(QStringLiteral("Sequence/video of  %1  images \n").arg(stream->framesCount));
    if (isList) {
        add(QStringLiteral("1 : First File      2 : Last File     3 : File Displayed    ( Filenames as opened : not "
                           "after Quality sorted ! ) "));
        add(QStringLiteral("1 :  %1").arg(stream->filesList.value(0)), true);
        // arg() replaces the lowest-numbered marker present, so a lone %2 or %3 is filled by a
        // single call and prints like %1. last() asserts on an empty list, hence the test, while
        // value() on the lines around it needs none.
        add(QStringLiteral("2 :  %2").arg(stream->filesList.isEmpty() ? QString() : stream->filesList.last()), true);
        add(QStringLiteral("3 :  %3\n").arg(stream->filesList.value(stream->position)), true);
    }
    if (stream->IsAVILoaded() && stream->aviReader)
        add(QStringLiteral("AVI pixel format :   %1     \n")
                .arg(AVIReader::PixelFormatName(stream->aviReader->GetSourcePixelFormat())));
    if (stream->IsSERLoaded() && stream->serReader) {
        const StructSERHeader& h = stream->serReader->GetHeader();
        add(QStringLiteral("--- SER HEADER"));
        add(QStringLiteral("fileId = %1     SerLuID = %2     SerColorID = %3      littleEndian = %4")
                .arg(h.FileID)
                .arg(h.LuID)
                .arg(h.ColorID)
                .arg(h.LittleEndian));
        // The depth outside the brackets is the working depth held by the reader, and the one
        // inside is the header's PixelDepth field.
        add(QStringLiteral("width = %1     height = %2    pixelDepth = %3(%4)    frameCount = %5")
                .arg(h.ImageWidth)
                .arg(h.ImageHeight)
                .arg(h.PixelDepthWorking)
                .arg(h.PixelDepth)
                .arg(h.FrameCount));
        add(QStringLiteral("--- SER HEADER END \n"));
    }
    if (fits)
        add(QStringLiteral(
            "-----   FITS are always 16 bits converted      TIF 32 bits are always 16 bits converted   -----  \n"));
    if (C == 1)
        add(QStringLiteral("Channels  :    %1          %2  bits/channel           Raw file ? \n").arg(1).arg(B));
    else
        add(QStringLiteral("Channels  :    %1          %2  bits/channel \n").arg(C).arg(B));
    // Both sides are widened before multiplying because an int product can overflow: 50000 x 50000
    // is 2,500,000,000, above the int limit of 2,147,483,647.
    const qint64 P = qint64(W) * qint64(H);
    // Below 100,000 pixels the plain count is shown, above it megapixels. 320 x 240 gives 76800,
    // or 0.0768, and prints as pixels; 640 x 480 gives 307200 and prints as 0.3072 Mpixels.
    if (P / 1000000.0 < 0.1)
        add(QStringLiteral("Size in pixels :      %1  x  %2 pixels         %3  pixels \n ").arg(W).arg(H).arg(P));
    else
        add(QStringLiteral("Size in pixels  :      %1  x  %2 pixels        %3  Mpixels \n")
                .arg(W)
                .arg(H)
                .arg(QString::number(P / 1000000.0, 'g', 6)));
    const QFileInfo info(F);
    QString sizeText;
    FileSizeText(info, sizeText);
    add(QStringLiteral("Size for the file as opened :   %1\n").arg(sizeText));
    QString imageText;
    BytesToText(static_cast<double>(ImageSize_InBytes(W, H, B, C)), imageText);
    add(QStringLiteral("Size for one image :        %1    ( Calculated size and non compacted ) \n").arg(imageText));
    add(QStringLiteral("Created  :   %1").arg(FileInfo_DateText(FileInfo_Created(info))));
    add(QStringLiteral("Modified  :   %1\n").arg(FileInfo_DateText(info.lastModified())));

    if (fits) {
        QFile file(F);
        QStringList cards;
        int headerBytes = 0;
        // The header is read only if the file opens. When either step fails the whole section is
        // left out and the rest of the panel stands. The QFile closes itself at the end of the
        // block.
        if (file.open(QIODevice::ReadOnly) && FitsHeader_Read(file, cards, headerBytes, true)) {
            add(QStringLiteral("----  FITS FILE   ------------------------------------------------"));
            for (const QString& card : cards)
                add(card);
        }
    }
    // Appending can leave the view at the bottom, so a long FITS header would hide the file name.
    // This brings the first line back.
    informationText->moveCursor(QTextCursor::Start);

    // Everything is switched off first and the few allowed actions switched on after; the other
    // order would disable them again.
    mainWindow->MenuBar_EnableContextualActionAll(false);
    for (int action : {12, 10, 8, 2, 0})
        mainWindow->MenuBar_EnableContextualAction(action, true);
}
