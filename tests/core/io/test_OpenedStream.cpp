// The loaded source: load modes, frame access, colour decoding, position
// mapping and the reset.
#include <gtest/gtest.h>

#include <QFile>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "io/ImageFile.h"
#include "io/OpenedStream.h"
#include "StreamFixtures.h"
#include "support/TestImages.h"

namespace {
// Files made in a temporary folder are opened as a SER, an AVI, a list or a single image, and the
// frames read back are compared with what was written. Opening fills in size, frame count and
// colour but leaves the load mode at nothing; the caller then reads the first frame through the
// reader for that kind, builds the records and sets the mode last. After that
// GetOneFrameFromStream picks the reader from the mode. This fixture wraps those steps for videos
// and collects the log lines.
struct OpenedSource {
    // Declared before stream because members are initialised in order of declaration: the GUI
    // application has to be set up before the stream is built.
    bool app = (Fixture_EnsureGuiApplication(), true);
    OpenedStream stream{nullptr};
    QStringList log;
    OpenedSource()
    {
        // The lambda holds this object's address, so the fixture must not be copied or moved while
        // its stream may log.
        stream.SetLogCallbacks([this](const QString& line) { log << line; });
    }
    // The main window's order: reset, open with colorID 0, frame 0, records, mode.
    unsigned OpenVideo(const QString& path, int videoMode)
    {
        // Clears what an earlier file left in colour, scale, records and readers, so one fixture
        // can open several files in turn.
        stream.CloseStream_ResetAll();
        const bool ser = videoMode == SER_IS_LOADED;
        const unsigned count = ser ? stream.OpenVideoSER(path, 0) : stream.OpenVideoAVI(path, 0);
        // After a refusal the mode stays at nothing and no records are built; the tests compare
        // the count before going on.
        if (count == 0)
            return 0;
        EXPECT_EQ(stream.GetLoadMode(), NOTHING_IS_LOADED);
        // The reader is called directly because the general read goes by the load mode, which is
        // not set yet.
        EXPECT_TRUE(ser ? stream.GetOneFrameFromSER(0, stream.currentImage)
                        : stream.GetOneFrameFromAVI(0, stream.currentImage));
        // Needs the frame count that the opening has just stored. The records start in stream
        // order, so position and stream index agree until a sort.
        stream.FramesList_Init(stream.framesList, int(stream.framesCount));
        stream.SetLoadMode(videoMode);
        return count;
    }
    unsigned OpenSer(const QString& path) { return OpenVideo(path, SER_IS_LOADED); }
    unsigned OpenAvi(const QString& path) { return OpenVideo(path, AVI_IS_LOADED); }
};
}  // namespace

TEST(OpenedStream, FreshSourceIsEmpty)
{
    OpenedSource s;
    const OpenedStream& o = s.stream;
    EXPECT_FALSE(o.IsAnythingLoaded());
    EXPECT_FALSE(o.IsStreamLoaded());
    EXPECT_TRUE(o.currentImage.empty());
    EXPECT_TRUE(o.displayPixmap.isNull());
    EXPECT_EQ(o.framesCount, 0u);
    // One sum stands for four zero checks; it relies on none of these fields being negative.
    EXPECT_EQ(o.channels + o.channelsStored + o.colorID + o.qualityAlgo, 0);
    EXPECT_EQ(o.FitsOrientation, 1);
    EXPECT_EQ(o.ScaleFactor, 1.0);
    EXPECT_FALSE(o.registered);
    EXPECT_EQ(o.target.searchMargin, 16);
    EXPECT_FALSE(o.IsReferenceDefined());
    EXPECT_FALSE(o.serReader || o.aviReader || o.filesListReader);
    EXPECT_EQ(o.GetColorId(), 0);
    cv::Mat frame;
    EXPECT_FALSE(s.stream.GetOneFrameFromStream(0, frame));
}

TEST(OpenedStream, LoadModeAccessors)
{
    OpenedSource s;
    const int modes[] = {NOTHING_IS_LOADED, FILE_IS_LOADED, FILES_ARE_LOADED, AVI_IS_LOADED, SER_IS_LOADED};
    for (int m : modes) {
        s.stream.SetLoadMode(m);
        EXPECT_EQ(s.stream.GetLoadMode(), m);
        EXPECT_EQ(s.stream.IsAnythingLoaded(), m != 0);
        EXPECT_EQ(s.stream.IsFileLoaded(), m == 1);
        // A single image file counts as loaded but not as a stream; a list of files, an AVI and a
        // SER do.
        EXPECT_EQ(s.stream.IsStreamLoaded(), m > 1);
        EXPECT_EQ(s.stream.IsFilesListLoaded(), m == 2);
        EXPECT_EQ(s.stream.IsAVILoaded(), m == 3);
        EXPECT_EQ(s.stream.IsSERLoaded(), m == 4);
    }
    // The accessor answers 0 for the stored 9, while the 8 below passes unchanged, so reading
    // colorID directly and calling GetColorId can differ.
    s.stream.colorID = 9;
    EXPECT_EQ(s.stream.GetColorId(), 0);
    s.stream.colorID = 8;
    EXPECT_EQ(s.stream.GetColorId(), 8);
}

TEST(OpenedStream, SerFramesByStreamIndex)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(4, 21, 13, CV_16UC1, 7);
    const QString path = folder.file(QStringLiteral("mono16.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, frames, 0));
    OpenedSource s;
    ASSERT_EQ(s.OpenSer(path), 4u);
    EXPECT_EQ(s.stream.fileName, path);
    EXPECT_EQ(s.stream.framesCount, 4u);
    EXPECT_EQ(s.stream.width, 21.0);
    EXPECT_EQ(s.stream.height, 13.0);
    // The file was opened with colour 0, and the opening replaced it with the 1 found for mono
    // data.
    EXPECT_EQ(s.stream.colorID, 1);
    EXPECT_EQ(s.stream.channels, 1);
    EXPECT_EQ(s.stream.channelsStored, 1);
    EXPECT_EQ(s.stream.framesList.size(), 4u);
    EXPECT_TRUE(TestImage_Same(s.stream.currentImage, frames[0]));
    cv::Mat frame;
    // Taken out of order so that a read depending on the frame before it would give the wrong
    // picture.
    for (unsigned n : {3u, 1u, 2u}) {
        ASSERT_TRUE(s.stream.GetOneFrameFromStream(n, frame));
        EXPECT_TRUE(TestImage_Same(frame, frames[n])) << n;
    }
    EXPECT_FALSE(s.stream.GetOneFrameFromStream(4, frame));
}

TEST(OpenedStream, SerScaleFactorIsTruncatedToAWholeNumber)
{
    TestFolder folder;
    const cv::Mat f(5, 6, CV_16UC1, cv::Scalar(1000));
    const QString path = folder.file(QStringLiteral("scale.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, {f, f}, 0));
    OpenedSource s;
    ASSERT_EQ(s.OpenSer(path), 2u);
    // Set after the opening because the reset inside it puts the factor back to 1.
    s.stream.ScaleFactor = 2.7;
    cv::Mat frame;
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(1, frame));
    // The factor 2.7 is cut to 2 before it is applied, so 1000 becomes 2000 and not 2700.
    EXPECT_EQ(frame.at<unsigned short>(0, 0), 2000);
}

TEST(OpenedStream, SerOfOneFrameIsRefusedAndKeepsTheCount)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(3, 8, 6, CV_8UC1, 2);
    const QString good = folder.file(QStringLiteral("good.ser"));
    const QString single = folder.file(QStringLiteral("single.ser"));
    ASSERT_TRUE(Fixture_WriteSer(good, frames, 0));
    ASSERT_TRUE(Fixture_WriteSer(single, {frames[0]}, 0));
    OpenedSource s;
    // Opened without the fixture's helper, whose reset would wipe the count and the name that must
    // survive the refusal below.
    ASSERT_EQ(s.stream.OpenVideoSER(good, 0), 3u);
    EXPECT_EQ(s.stream.OpenVideoSER(single, 0), 0u);
    EXPECT_EQ(s.stream.framesCount, 3u);
    EXPECT_EQ(s.stream.fileName, good);
    EXPECT_EQ(s.stream.GetLoadMode(), NOTHING_IS_LOADED);
    EXPECT_EQ(s.stream.OpenVideoSER(folder.file(QStringLiteral("missing.ser")), 0), 0u);
}

TEST(OpenedStream, SerColourDecodingFollowsTheChosenColorId)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(2, 16, 10, CV_8UC1, 3);
    const QString path = folder.file(QStringLiteral("bayer.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, frames, 0));
    OpenedSource s;
    ASSERT_EQ(s.OpenSer(path), 2u);
    // The user picks "Bayer RG": videos demosaic it with the BG code.
    s.stream.SetColorId(3);
    cv::Mat frame, expected;
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(1, frame));
    cv::cvtColor(frames[1], expected, cv::COLOR_BayerBG2BGR);
    EXPECT_TRUE(TestImage_Same(frame, expected));
    // The channel count follows the decoded picture: mono data in the file now comes out as three
    // channels.
    EXPECT_EQ(s.stream.channels, 3);
    // "RGB colors" does not decode mono SER data: the read fails, channels stay.
    s.stream.SetColorId(2);
    EXPECT_FALSE(s.stream.GetOneFrameFromStream(0, frame));
    EXPECT_EQ(s.stream.channels, 3);

    const auto colour = Fixture_RandomFrames(2, 9, 7, CV_16UC3, 4);
    const QString bgr = folder.file(QStringLiteral("bgr.ser"));
    ASSERT_TRUE(Fixture_WriteSer(bgr, colour, 101));
    // Reopening through the helper resets the colour 2 chosen above, so the 8 expected next is
    // what the opening found in the file.
    ASSERT_EQ(s.OpenSer(bgr), 2u);
    EXPECT_EQ(s.stream.colorID, 8);
    EXPECT_EQ(s.stream.channelsStored, 3);
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(1, frame));
    EXPECT_TRUE(TestImage_Same(frame, colour[1]));
}

TEST(OpenedStream, AviFramesByStreamIndex)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(5, 32, 18, CV_8UC1, 11);
    const QString path = folder.file(QStringLiteral("grey.avi"));
    ASSERT_TRUE(Fixture_WriteAviGrey(path, frames));
    OpenedSource s;
    ASSERT_EQ(s.OpenAvi(path), 5u);
    EXPECT_EQ(s.stream.colorID, 1);
    EXPECT_EQ(s.stream.channels, 1);
    EXPECT_EQ(s.stream.width, 32.0);
    EXPECT_EQ(s.stream.height, 18.0);
    EXPECT_TRUE(TestImage_Same(s.stream.currentImage, frames[0]));
    cv::Mat frame;
    // The last frame first, then back to the start: seeking backwards in an AVI must give the same
    // picture as reading forwards.
    for (unsigned n : {4u, 0u, 2u}) {
        ASSERT_TRUE(s.stream.GetOneFrameFromStream(n, frame));
        EXPECT_TRUE(TestImage_Same(frame, frames[n])) << n;
    }
    s.stream.SetColorId(4);
    cv::Mat expected;
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(3, frame));
    // As with the SER, the Bayer letters are swapped for videos; the same colorID 4 therefore
    // means the GB code here, while image files take GB from 6.
    cv::cvtColor(frames[3], expected, cv::COLOR_BayerGB2BGR);
    EXPECT_TRUE(TestImage_Same(frame, expected));
    EXPECT_EQ(s.stream.OpenVideoAVI(folder.file(QStringLiteral("none.avi")), 0), 0u);
}

TEST(OpenedStream, OneImageFileColourDecoding)
{
    TestFolder folder;
    const cv::Mat colour = TestImage_Ramp(12, 10, CV_8UC3);
    const cv::Mat grey = TestImage_Ramp(12, 10, CV_16UC1);
    const QString colourPng = folder.file(QStringLiteral("colour.png"));
    const QString greyPng = folder.file(QStringLiteral("grey.png"));
    const QString greyFits = folder.file(QStringLiteral("grey.fits"));
    // OpenCV takes the path as a byte string, so the Qt name is converted to the encoding the file
    // system uses.
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(colourPng).toStdString(), colour));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(greyPng).toStdString(), grey));
    // The last argument matches the FitsOrientation of a fresh source, so the rows come back in
    // the order of the original image.
    ASSERT_TRUE(SaveMatToFile(grey, greyFits, 1));

    OpenedSource s;
    cv::Mat out, expected;
    // A fresh source learns the channels and decodes nothing, whatever colorID holds.
    s.stream.colorID = 1;
    ASSERT_TRUE(s.stream.GetFrameFromOneFileFromDisk(out, colourPng, true));
    EXPECT_TRUE(TestImage_Same(out, colour));
    EXPECT_EQ(s.stream.channels, 3);
    EXPECT_EQ(s.stream.channelsStored, 3);
    // Now colorID 1 makes it grey, 5 keeps it.
    ASSERT_TRUE(s.stream.GetFrameFromOneFileFromDisk(out, colourPng, true));
    cv::cvtColor(colour, expected, cv::COLOR_BGR2GRAY);
    EXPECT_TRUE(TestImage_Same(out, expected));
    EXPECT_EQ(s.stream.channels, 1);
    s.stream.colorID = 5;
    ASSERT_TRUE(s.stream.GetFrameFromOneFileFromDisk(out, colourPng, true));
    EXPECT_TRUE(TestImage_Same(out, colour));
    EXPECT_EQ(s.stream.channels, 3);

    OpenedSource g;
    // With the channels known beforehand the first read decodes at once; at 0 it would learn them
    // and return the picture undecoded.
    g.stream.channels = g.stream.channelsStored = 1;
    g.stream.colorID = 3;  // image files decode "Bayer RG" with the RG code
    // OpenCV names its Bayer codes by other pixels of the pattern than most formats do, so the
    // same colorID must not be passed between the video and the image-file decoding without its
    // own mapping.
    ASSERT_TRUE(g.stream.GetFrameFromOneFileFromDisk(out, greyFits, true));
    cv::cvtColor(grey, expected, cv::COLOR_BayerRG2BGR);
    EXPECT_TRUE(TestImage_Same(out, expected));
    EXPECT_EQ(g.stream.channels, 3);
    g.stream.colorID = 6;
    ASSERT_TRUE(g.stream.GetFrameFromOneFileFromDisk(out, greyPng, true));
    cv::cvtColor(grey, expected, cv::COLOR_BayerGB2BGR);
    EXPECT_TRUE(TestImage_Same(out, expected));
    g.stream.colorID = 7;
    // Colour 7 has no decoding for a grey picture, so the read fails.
    EXPECT_FALSE(g.stream.GetFrameFromOneFileFromDisk(out, greyPng, true));
    // For a grey image file, unlike a mono SER, colour 2 is accepted and returns the picture as
    // stored. The channel count goes from the 3 of the last decoding back to 1.
    g.stream.colorID = 2;
    ASSERT_TRUE(g.stream.GetFrameFromOneFileFromDisk(out, greyPng, true));
    EXPECT_TRUE(TestImage_Same(out, grey));
    EXPECT_EQ(g.stream.channels, 1);
    EXPECT_FALSE(g.stream.GetFrameFromOneFileFromDisk(out, folder.file(QStringLiteral("none.png")), true));
}

TEST(OpenedStream, FileReadingConvertsFloatAndAlpha)
{
    TestFolder folder;
    const QString tif = folder.file(QStringLiteral("float.tif"));
    const QString png = folder.file(QStringLiteral("alpha.png"));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(tif).toStdString(), cv::Mat(4, 5, CV_32FC1, cv::Scalar(1.0))));
    cv::Mat rgba(4, 5, CV_8UC4, cv::Scalar(10, 20, 30, 128));
    ASSERT_TRUE(cv::imwrite(QFile::encodeName(png).toStdString(), rgba));
    cv::Mat out;
    ASSERT_TRUE(GetMatFromOneFileFromDisk(out, tif, 1, 1.0));
    EXPECT_EQ(out.type(), CV_16UC1);
    // Floating-point pictures are taken as 0 to 1 and stretched to 16 bits, so 1.0 becomes the
    // largest value, 65535.
    EXPECT_EQ(out.at<unsigned short>(3, 4), 65535);
    ASSERT_TRUE(GetMatFromOneFileFromDisk(out, png, 1, 1.0));
    EXPECT_EQ(out.type(), CV_8UC3);
    // Alpha is dropped without being multiplied in: the colours stay 10, 20, 30 although the pixel
    // is half transparent.
    EXPECT_EQ(out.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}

TEST(OpenedStream, PositionMapping)
{
    OpenedSource s;
    // The count alone is set and there are no records yet; position and stream index are then the
    // same number.
    s.stream.framesCount = 10;
    unsigned out = 99;
    EXPECT_TRUE(s.stream.GetStreamPosition_FromPosition(7, out));
    EXPECT_EQ(out, 7u);
    EXPECT_TRUE(s.stream.GetPosition_FromStreamPosition(7, out));
    EXPECT_EQ(out, 7u);
    out = 99;
    EXPECT_FALSE(s.stream.GetStreamPosition_FromPosition(10, out));
    EXPECT_FALSE(s.stream.GetPosition_FromStreamPosition(10, out));
    // A refusal leaves the output as it was, so the caller has to test the result before using it.
    EXPECT_EQ(out, 99u);

    s.stream.FramesList_Init(s.stream.framesList, 10);
    s.stream.framesList[6].quality = 0.9;
    s.stream.framesList[2].quality = 0.4;
    // The two graded frames move to the front, 6 with 0.9 and then 2 with 0.4. Position 0 now
    // means stream index 6, and stream index 2 is found at position 1.
    s.stream.FramesList_SortByQuality();
    EXPECT_TRUE(s.stream.GetStreamPosition_FromPosition(0, out));
    EXPECT_EQ(out, 6u);
    EXPECT_TRUE(s.stream.GetPosition_FromStreamPosition(6, out));
    EXPECT_EQ(out, 0u);
    EXPECT_TRUE(s.stream.GetPosition_FromStreamPosition(2, out));
    EXPECT_EQ(out, 1u);
    // Fewer records than frames: positions past the records are refused.
    s.stream.framesList.resize(5);
    // 7 is below the frame count of 10 but past the five records left, so the two limits are
    // checked separately.
    EXPECT_FALSE(s.stream.GetStreamPosition_FromPosition(7, out));
}

TEST(OpenedStream, ResetKeepsFitsOrientationAndCalibrationNames)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(3, 8, 6, CV_8UC1, 5);
    const QString path = folder.file(QStringLiteral("reset.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, frames, 0));
    OpenedSource s;
    ASSERT_EQ(s.OpenSer(path), 3u);
    OpenedStream& o = s.stream;
    // From here on fields are moved away from their starting values, so that each check after the
    // reset shows a real change or a value really kept.
    o.FitsOrientation = 0;
    o.darkFileName = QStringLiteral("dark.png");
    o.flatFileName = QStringLiteral("flat.png");
    o.darkImage = frames[0];
    o.secondImage = frames[1];
    o.registered = true;
    o.qualityAlgo = 3;
    o.ScaleFactor = 4;
    o.analysisValues[2] = 17;
    o.position = 2;
    o.target.Set(cv::Rect(1, 1, 3, 3), 1, frames[0], cv::Mat(), 40, 10, 30);
    o.reference.defined = true;
    o.reference.image = frames[0];

    o.CloseStream_ResetAll();
    EXPECT_EQ(o.GetLoadMode(), NOTHING_IS_LOADED);
    EXPECT_EQ(o.FitsOrientation, 0);
    // The names of the calibration files outlive the reset while the dark image itself is
    // released, as the next checks show.
    EXPECT_EQ(o.darkFileName, QStringLiteral("dark.png"));
    EXPECT_EQ(o.flatFileName, QStringLiteral("flat.png"));
    EXPECT_TRUE(o.currentImage.empty() && o.secondImage.empty() && o.darkImage.empty());
    EXPECT_TRUE(o.fileName.isEmpty());
    EXPECT_TRUE(o.framesList.empty());
    EXPECT_EQ(o.framesCount, 0u);
    EXPECT_EQ(o.position + o.channels + o.channelsStored + o.colorID + o.qualityAlgo, 0);
    EXPECT_EQ(o.width + o.height, 0.0);
    EXPECT_EQ(o.ScaleFactor, 1.0);
    EXPECT_FALSE(o.registered);
    EXPECT_EQ(o.analysisValues[2], 0);
    EXPECT_EQ(o.target.searchMargin, 16);
    EXPECT_EQ(o.target.auxParam, 10);
    EXPECT_EQ(o.target.backgroundAdjust, 20);
    EXPECT_TRUE(o.target.image.empty());
    EXPECT_FALSE(o.IsReferenceDefined());
    // The reader is closed: its frames are gone.
    cv::Mat frame;
    // Asks the SER reader directly. The general read would fail by the load mode alone and could
    // not show that the reader was closed.
    EXPECT_FALSE(o.GetOneFrameFromSER(0, frame));
}

TEST(OpenedStream, SaveFrameToFile)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(3, 8, 6, CV_16UC1, 8);
    const QString path = folder.file(QStringLiteral("save.ser"));
    ASSERT_TRUE(Fixture_WriteSer(path, frames, 0));
    OpenedSource s;
    ASSERT_EQ(s.OpenSer(path), 3u);
    const QString target = folder.file(QStringLiteral("frame2.png"));
    ASSERT_TRUE(s.stream.SaveFrameToFile(2, target));
    // Without this flag OpenCV would turn the 16-bit grey picture into 8-bit colour and the
    // comparison would fail.
    const cv::Mat saved = cv::imread(QFile::encodeName(target).toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(TestImage_Same(saved, frames[2]));
    EXPECT_FALSE(s.stream.SaveFrameToFile(5, target));
    // Log messages count frames from 1, so stream index 5 is reported as 6.
    EXPECT_EQ(s.log.value(0), QStringLiteral("ERROR reading stream at pos :  6"));
    // Here the frame is read and the writing fails, which gives the other message.
    EXPECT_FALSE(s.stream.SaveFrameToFile(0, folder.file(QStringLiteral("no/such/folder/x.png"))));
    EXPECT_EQ(s.log.value(1), QStringLiteral("ERROR saving file !\n"));
}

TEST(OpenedStream, LogLinesGoThroughTheCallbacks)
{
    OpenedSource s;
    int cleared = 0;
    // Replaces the callback set by the fixture. The line below appears once in the log, so
    // callbacks are not added up.
    s.stream.SetLogCallbacks([&](const QString& line) { s.log << line; }, [&] { ++cleared; });
    s.stream.TextDisplay(QStringLiteral("INFO :  a line"));
    s.stream.TextDisplayClear();
    EXPECT_EQ(s.log, QStringList{QStringLiteral("INFO :  a line")});
    EXPECT_EQ(cleared, 1);
    OpenedStream silent(nullptr);
    silent.TextDisplay(QStringLiteral("nobody listens"));  // no callback: nothing happens
    silent.TextDisplayClear();
}

TEST(OpenedStream, CameraRawNamesByTheirSuffix)
{
    // The part after the last dot decides and its case does not matter; the date in the name adds
    // a dot that must not end the search early.
    EXPECT_TRUE(IsCameraRawFile(QStringLiteral("/photos/M42.2023-01-05.CR2")));
    EXPECT_TRUE(IsCameraRawFile(QStringLiteral("moon.nef")));
    EXPECT_FALSE(IsCameraRawFile(QStringLiteral("moon.png")));
    EXPECT_FALSE(IsCameraRawFile(QStringLiteral("moon.ser")));
}

TEST(OpenedStream, ListOfFilesFramesInNameOrder)
{
    TestFolder folder;
    const auto frames = Fixture_RandomFrames(3, 14, 9, CV_8UC1, 71);
    // Written as img10, img2, img9: the name order puts the shorter names first.
    const QStringList names{folder.file(QStringLiteral("img10.png")), folder.file(QStringLiteral("img2.png")),
                            folder.file(QStringLiteral("img9.png"))};
    const int order[] = {2, 0, 1};  // frame shown at stream index 0, 1, 2 is frames[order[i]]
    // img10 receives frames[2], img2 frames[0] and img9 frames[1]. Sorted by name the files are
    // img2, img9, img10, so stream index n shows frames[n].
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(cv::imwrite(QFile::encodeName(names[i]).toStdString(), frames[std::size_t(order[i])]));

    OpenedSource s;
    s.stream.CloseStream_ResetAll();
    QStringList list = names;
    // Success is 1 here, not the number of files as with the videos; the count is in framesCount.
    // The caller's list is sorted in place.
    ASSERT_EQ(s.stream.OpenListOfFiles(list, 0), 1u);
    EXPECT_EQ(s.stream.GetLoadMode(), NOTHING_IS_LOADED);
    EXPECT_EQ(list, (QStringList{names[1], names[2], names[0]}));
    EXPECT_EQ(s.stream.filesList, list);
    EXPECT_EQ(s.stream.framesCount, 3u);
    EXPECT_EQ(s.stream.width, 14.0);
    EXPECT_EQ(s.stream.height, 9.0);
    EXPECT_EQ(s.stream.colorID, 1);
    EXPECT_EQ(s.stream.channels, 1);
    EXPECT_EQ(s.stream.channelsStored, 1);
    // Goes straight to the list reader, since the mode that the general read depends on is set two
    // lines further down.
    ASSERT_TRUE(s.stream.GetOneFrameFromFilesList(0, s.stream.currentImage));
    s.stream.FramesList_Init(s.stream.framesList, int(s.stream.framesCount));
    s.stream.SetLoadMode(FILES_ARE_LOADED);

    cv::Mat frame;
    for (unsigned n : {2u, 0u, 1u}) {
        ASSERT_TRUE(s.stream.GetOneFrameFromStream(n, frame));
        // Turns a sorted index back into the order of writing: index 2 is img10, written first, so
        // order[(2 + 1) % 3] is order[0].
        EXPECT_TRUE(TestImage_Same(frame, frames[std::size_t(order[(n + 1) % 3])])) << n;
    }
    QString name;
    ASSERT_TRUE(s.stream.GetFileNameOfFrame(2, name));
    EXPECT_EQ(name, names[0]);
    EXPECT_FALSE(s.stream.GetFileNameOfFrame(3, name));
    // Stream index 1 is img9, which leaves img2 and img10 in the checked names.
    s.stream.framesList[1].checked = false;
    EXPECT_EQ(s.stream.GetCheckedFileNames(), (QStringList{names[1], names[0]}));

    // A list file is decoded with the image-file code of the colorID.
    s.stream.SetColorId(5);
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(1, frame));
    cv::Mat expected;
    cv::cvtColor(frames[1], expected, cv::COLOR_BayerBG2BGR);
    EXPECT_TRUE(TestImage_Same(frame, expected));
    EXPECT_EQ(s.stream.channels, 3);

    // The reset closes the list reader.
    s.stream.CloseStream_ResetAll();
    EXPECT_FALSE(s.stream.GetOneFrameFromFilesList(0, frame));
    EXPECT_FALSE(s.stream.GetFileNameOfFrame(0, name));
    QStringList one{names[0]};
    // A list needs more than one file, just as a SER of one frame is refused.
    EXPECT_EQ(s.stream.OpenListOfFiles(one, 0), 0u);
}

TEST(OpenedStream, FitsFilesTakeTheSourcesOrientationAndScale)
{
    TestFolder folder;
    // Dividing and shifting keeps the values between 1000 and about 1655, so the factor 2.7 used
    // later stays far below the 16-bit limit and no pixel is clipped.
    const cv::Mat ramp = TestImage_Ramp(6, 5, CV_16UC1) / 100 + 1000;
    const QStringList names{folder.file(QStringLiteral("a1.fits")), folder.file(QStringLiteral("a2.fits"))};
    for (const QString& name : names)
        ASSERT_TRUE(SaveMatToFile(ramp, name, 1));
    OpenedSource s;
    cv::Mat out, flipped;
    s.stream.FitsOrientation = 0;  // last stored row on top
    ASSERT_TRUE(s.stream.GetFrameFromOneFileFromDisk(out, names[0], false));
    // The file was saved with orientation 1, so reading it with 0 turns the picture upside down.
    cv::flip(ramp, flipped, 0);
    EXPECT_TRUE(TestImage_Same(out, flipped));

    // The list reader gets the scale factor as it is (not truncated like SER).
    s.stream.FitsOrientation = 1;
    QStringList list = names;
    ASSERT_EQ(s.stream.OpenListOfFiles(list, 0), 1u);
    s.stream.SetLoadMode(FILES_ARE_LOADED);
    // Set once the list is open, and applied when a frame is read.
    s.stream.ScaleFactor = 2.7;
    ASSERT_TRUE(s.stream.GetOneFrameFromStream(1, out));
    cv::Mat scaled;
    // A pixel of 1000 becomes 2700 here; the truncated factor a SER uses would give 2000, so this
    // comparison tells the two apart.
    ramp.convertTo(scaled, CV_16U, 2.7);
    EXPECT_TRUE(TestImage_Same(out, scaled));
}
