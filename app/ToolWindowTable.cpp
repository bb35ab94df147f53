/*
 * Builds one table that ties a slot name to the tests, the preparation and the opening function of
 * its tool window. The helpers in ToolTests make small predicates over the main window, each
 * joined to the refusal that goes with it; those in ToolPrepare make steps that may ask the user
 * and end the action. A row opens either a panel through setUp or a window of its own through
 * openDialog. The table is built at the first request and kept until the program ends, so pointers
 * to its rows stay valid.
 */
#include "app/ToolWindowTable.h"

#include <cstring>

#include "analyze/Analyze.h"
#include "app/MainWindow.h"
#include "batch/Dialog_batch_Vancittert.h"
#include "batch/Dialog_BatchWavelets.h"
#include "batch/Dialog_batchwiener.h"
#include "batch/Dialog_batch_Local_Contrast.h"
#include "batch/Dialog_batch_Rotation.h"
#include "batch/Dialog_batch_hdr.h"
#include "batch/Dialog_batch_offsetDarkFlat.h"
#include "batch/Dialog_batch_Sharpen.h"
#include "batch/Dialog_SetBlack.h"
#include "batch/Dialog_batch_richardsonLucy.h"
#include "dialogs/DialogNoise.h"
#include "dialogs/DialogSharpen.h"
#include "dialogs/Dialog_VanCittert.h"
#include "dialogs/dialogPSF.h"
#include "dialogs/Wavelets.h"
#include "dialogs/DialogCurves.h"
#include "dialogs/GainAndOffset.h"
#include "dialogs/Calculator1.h"
#include "dialogs/DialogRename.h"
#include "dialogs/Dialogmovements.h"
#include "view/Player.h"
#include "dialogs/DialogPaste.h"
#include "dialogs/Dialog_Gif.h"
#include "dialogs/DialogToFiles_Binning.h"
#include "dialogs/GradientRotat.h"
#include "dialogs/gradient_rbf.h"
#include "dialogs/Perspective.h"
#include "dialogs/contoursfill.h"
#include "app/widgets/WindowFrame.h"
#include <QPushButton>
#include "calculate/Calculate_Roi.h"
#include "deepsky/AnalyzeDS.h"
#include "dialogs/DecodeRaw.h"
#include "dialogs/RawDecoder.h"
#include "io/OpenedStream.h"
#include "panels/userWidgets.h"
#include "view/Scene.h"

namespace ToolTests {

// Asks the narrower question, IsFileLoaded(): TextA and TextB, which go with it, tell the user to
// load a single file or leave Video mode. The window comes in as an argument, so a test built once
// for the table reads the state at the moment it is run.
ToolTest OneFile(const ToolRefusal& refusal)
{
    return {[](MainWindow& w) { return w.GetOpenedStream()->IsFileLoaded(); }, refusal};
}

// Accepts whatever IsAnythingLoaded() counts as loaded, for tools that can work on a file as well
// as on a stream.
ToolTest Loaded(const ToolRefusal& refusal)
{
    return {[](MainWindow& w) { return w.GetOpenedStream()->IsAnythingLoaded(); }, refusal};
}

// Serves the rows that need a series of frames; their refusals ask for more images.
ToolTest Stream(const ToolRefusal& refusal)
{
    return {[](MainWindow& w) { return w.GetOpenedStream()->IsStreamLoaded(); }, refusal};
}

// Looks at the pixels and not at how they were loaded, so a frame of a stream that is on display
// passes as well as a single file.
ToolTest Image(const ToolRefusal& refusal)
{
    return {[](MainWindow& w) {
                const cv::Mat& image = w.GetOpenedStream()->currentImage;
                return !image.empty() && image.data && image.total() > 0;
            },
            refusal};
}

// Reads the channel count recorded in the stream, not that of currentImage. Where it follows
// OneFile() or Loaded() in a row, a missing file is reported before a missing colour.
ToolTest StoredRgb(const ToolRefusal& refusal)
{
    return {[](MainWindow& w) { return w.GetOpenedStream()->channels == 3; }, refusal};
}

// Both sides must be strictly larger than n, so the smallest side accepted is n + 1. With 11, an
// image of 12 by 12 passes and one of 11 by 500 is refused. n is captured by value because the
// test outlives this call.
ToolTest SidesAbove(int n, const ToolRefusal& refusal)
{
    return {[n](MainWindow& w) {
                const cv::Mat& image = w.GetOpenedStream()->currentImage;
                return image.cols > n && image.rows > n;
            },
            refusal};
}

ToolTest AtMost250Mpx(const ToolRefusal& refusal)
{
    // Works on a copy, in which the marker %1 becomes 250. The refusal handed in must therefore
    // carry that marker in its text.
    ToolRefusal filled = refusal;
    filled.text = refusal.text.arg(250);
    return {[](MainWindow& w) {
                const cv::Mat& image = w.GetOpenedStream()->currentImage;
                // An image of 20000 by 15000 pixels has 300 million, above the limit. An empty
                // image has none, so the rows using this test ask for a file or an image first.
                return !Calculate::Size_Exceeds(image.cols, image.rows, 250000000.0);
            },
            filled};
}

// Takes a predicate by value and moves it into the test, for conditions that the helpers above do
// not cover.
ToolTest Custom(std::function<bool(MainWindow&)> passes, const ToolRefusal& refusal)
{
    return {std::move(passes), refusal};
}

// TextA and TextB differ by one space after the colon, so using one for the other changes the
// message that the user sees.
QString TextA() { return QStringLiteral("ERROR :  load a single file or close Video mode !"); }
QString TextB() { return QStringLiteral("ERROR : load a single file or close Video mode !"); }
QString TextC() { return QStringLiteral("ERROR :   load file(s) !"); }
QString TextD() { return QStringLiteral("ERROR :   load a file !"); }
// TextC, TextD and this one are all used as the refusal of Image(): the test is the same and the
// wording is chosen by the row.
QString TextE() { return QStringLiteral("No image loaded or process not finished !"); }
QString TextF() { return QStringLiteral("ERROR :  load a color image !"); }
QString TextG() { return QStringLiteral("ERROR :  load more images ! \n"); }

}  // namespace ToolTests

namespace ToolPrepare {

// Returns a step instead of acting at once: the table is built long before the user triggers the
// action. The flag is captured by value, since the step lives on in the row.
std::function<bool(MainWindow&)> OfferToUnload(bool closeFileViews)
{
    return [closeFileViews](MainWindow& w) {
        // The question is put if something is loaded; otherwise the second half is not evaluated.
        // An answer other than 0 ends the action with everything still open.
        if (w.GetOpenedStream()->IsAnythingLoaded() && w.UserMessageWithActiveFileOpened() != 0)
            return false;
        // The views are closed after the user has agreed, so declining leaves them as they were.
        if (closeFileViews)
            w.FileView_CloseAll();
        w.CloseAnyFileLoaded();
        return true;
    };
}

}  // namespace ToolPrepare

namespace {

using namespace ToolTests;
using R = ToolRefusal;

// ---- Analysis windows ----
// The file views closed, a single loaded file offered for closing (Abort
// ends the action, silently), the log cleared.
ToolTest AnalysisWindow_Offer()
{
    // A test with effects: it must stand first in the row, because the tests after it judge what
    // is still loaded once it has run.
    return Custom(
        [](MainWindow& w) {
            w.FileView_CloseAll();
            // A loaded stream is not asked about; it stays for the tests that follow and for the
            // analysis window.
            if (w.GetOpenedStream()->IsFileLoaded()) {
                if (w.UserMessageWithActiveFileOpened() != 0)
                    return false;
                w.CloseAnyFileLoaded();
            }
            w.TextDisplayClear();
            return true;
        },
        R::None());
}

// A test of the loaded stream's frames; passes when no stream is loaded.
ToolTest StreamFrames(std::function<bool(const OpenedStream&)> passes, const ToolRefusal& refusal)
{
    // The predicate is copied into the test, so a temporary lambda may be handed in. Passing
    // without a stream lets the analysis windows open on an empty application.
    return Custom(
        [passes](MainWindow& w) {
            const OpenedStream& s = *w.GetOpenedStream();
            return !s.IsStreamLoaded() || passes(s);
        },
        refusal);
}

ToolTest AnalysisWindow_SidesTest()
{
    // The bound is inclusive: 50 by 50 passes, while 49 by 2000 is refused. The 50 in the
    // predicate and the one filled into the text must be changed together.
    return StreamFrames([](const OpenedStream& s) { return s.currentImage.cols >= 50 && s.currentImage.rows >= 50; },
                        R::Line(QStringLiteral("NOT LOADED :    image width or height <  %1 pixels !").arg(50)));
}

ToolTest AnalysisWindow_SizeTest()
{
    // Same limit as AtMost250Mpx(), but applied to a loaded stream and let pass without one. The
    // text shows the limit in megapixels, 250 for 250000000 pixels.
    return StreamFrames(
        [](const OpenedStream& s) {
            return !Calculate::Size_Exceeds(s.currentImage.cols, s.currentImage.rows, 250000000.0);
        },
        R::Line(QStringLiteral("NOT LOADED :     images too large for operation  > %1 Mpixels !").arg(250)));
}

// An analysis window's row: the offer, the row's own tests of the stream,
// the two size tests, the player stopped; the new window becomes the main
// window's analysis window and is shown.
ToolWindowRow AnalysisWindowRow(const char* slot, std::vector<ToolTest> streamTests,
                                std::function<QDialog*(MainWindow&)> make)
{
    ToolWindowRow row;
    row.slot = slot;
    row.tests = {AnalysisWindow_Offer()};
    // The row's own tests go between the offer and the size tests. For the action with a test of
    // checked frames the order is offer, checked frames, sides, size; an empty list leaves three
    // tests.
    row.tests.insert(row.tests.end(), streamTests.begin(), streamTests.end());
    row.tests.push_back(AnalysisWindow_SidesTest());
    row.tests.push_back(AnalysisWindow_SizeTest());
    row.player = ToolPlayer::StoppedAfterTests;
    // make is captured by copy because the row keeps this function after the call has returned.
    row.openDialog = [make](MainWindow& w, bool) -> QWidget* {
        // The window is recorded in the main window before it is shown, so code that runs while it
        // appears can already find it. If make gives null, nothing is shown and null is returned.
        w.analysisWindow = make(w);
        if (w.analysisWindow)
            w.analysisWindow->show();
        return w.analysisWindow.data();
    };
    return row;
}
// ---- end of analysis windows ----

std::vector<ToolWindowRow> BuildTable()
{
    std::vector<ToolWindowRow> rows;
    // Takes the row by value and moves it into the table. Each block below starts with a fresh row
    // in its own scope, so a field left out has its default and nothing carries over from the row
    // before.
    auto add = [&rows](ToolWindowRow row) { rows.push_back(std::move(row)); };

    // ---- Colour and tone panels ----
    {
        ToolWindowRow row;
        row.slot = "on_actionGamma_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        // In this table the rows that set roiFactor are the ones whose function uses the flag it
        // receives; the others leave that parameter unnamed. Keep the two together when adding a
        // row.
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_GammaAdjust(all); };
        // Marks a tool whose image change the table's walk can bring about by moving controls.
        // Rows whose change waits for a button, a drawn shape or a file leave it unset.
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAuto_levels_triggered";
        // Image() in place of OneFile(): whatever is on display will do, including a frame of a
        // stream.
        row.tests = {Image(R::Line(TextE()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Levels(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // Its change needs a drawn sample and Set Black or Set White, which
        // its own test drives; the table's walk moves sliders only.
        ToolWindowRow row;
        row.slot = "on_actionBlack_and_White_points_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_BlackWhitePoint(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAutoWhite_Balance_triggered";
        // The same condition as for the levels, with a text that asks for files to be loaded.
        row.tests = {Image(R::Line(TextC()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_AutoWhiteBalance(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionEqualize_histogram_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        // One panel function serves two rows: true here, false for the local contrast below. A
        // change to that function touches both tools.
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_EqualizeHistogram(true); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionContrast_Local_Contrast_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_EqualizeHistogram(false); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // Its preview is a 700-pixel copy and its Ok the full-size result,
        // which its own test checks; the table's walk compares the preview.
        ToolWindowRow row;
        row.slot = "on_actionGradient_reducer_triggered";
        row.tests = {Image(R::Line(TextE()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_GradientReducer(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionHigh_Dynamic_triggered";
        // R::None() refuses without a word, so triggering this tool with no single file loaded
        // shows no message.
        row.tests = {OneFile(R::None())};
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_HighDynamic(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    // ---- end of colour and tone panels ----

    // ---- Colour and channel panels ----
    {
        ToolWindowRow row;
        row.slot = "on_actionHue_and_Saturation_triggered";
        // The file is tested before the colour: with nothing loaded the user reads TextA, and with
        // a mono file TextF.
        row.tests = {OneFile(R::Line(TextA())), StoredRgb(R::Line(TextF()))};
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_HueSaturation(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBrightness_Colors_triggered";
        // Needs the same two conditions as the row above, and like it hands the flag on to its
        // panel.
        row.tests = {OneFile(R::Line(TextA())), StoredRgb(R::Line(TextF()))};
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_BrightnessColors(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionColor_Noise_triggered";
        row.tests = {OneFile(R::Line(TextA())), StoredRgb(R::Line(TextF()))};
        row.roiFactor = 1.0;
        // This slot opens CreateGUI_ColorSaturation(); hue and saturation have a panel and a row
        // of their own above.
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_ColorSaturation(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionFalse_colors_triggered";
        // StoredRgb() is left out, so a mono file is accepted as well.
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_FalseColors(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAlign_channels_triggered";
        row.tests = {OneFile(R::Line(TextB())), StoredRgb(R::Line(TextF()))};
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_AlignChannels(all); };
        // Its shifts are real-valued boxes, which the table's walk does not
        // move; its own test drives them.
        add(std::move(row));
    }
    {
        // It never changes the image: Exit is its only way out.
        ToolWindowRow row;
        row.slot = "on_actionView_Channels_LRGB_triggered";
        row.tests = {Loaded(R::Line(QStringLiteral("ERROR :  no files(s) !"))),
                     StoredRgb(R::Line(QStringLiteral("WARNING : no RGB file loaded !")))};
        // Loaded() also lets a stream in, which may be playing, so the player has to be stopped
        // for this panel.
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_SplitViewChannels_LRGB(); };
        add(std::move(row));
    }
    // The next four change the image only at OK (or on a radio button or a
    // factor box); their own tests drive them.
    {
        ToolWindowRow row;
        row.slot = "on_actionMono_RGB_triggered";
        // The second test looks at the displayed pixels and is turned round: three channels
        // refuse, any other count passes. StoredRgb() would ask about the recorded count instead.
        row.tests = {OneFile(R::Line(TextA())),
                     Custom([](MainWindow& w) { return w.GetOpenedStream()->currentImage.channels() != 3; },
                            R::Line(QStringLiteral("WARNING :  image is already RGB !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_MonoToRGB(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionRGB_to_mono_triggered";
        // The counterpart of the row above: here a recorded count of three channels is what is
        // needed.
        row.tests = {OneFile(R::Line(TextA())), StoredRgb(R::Line(QStringLiteral("ERROR :  for multi-channels only !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_RGBtoMono(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionSwapChannels_triggered";
        // Both tests give the same text. The first looks at the recorded channel count, the second
        // makes sure that there are pixels to hand to the panel.
        row.tests = {StoredRgb(R::Line(TextF())), Image(R::Line(TextF()))};
        row.setUp = [](userWidgets* p, bool) {
            // The image is fetched through the panel's main window when the action runs; while the
            // table is being built there may be none.
            p->CreateGUI_SwapChannels(p->mainWindow->GetOpenedStream()->currentImage);
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionConvertDepth_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_ConvertDepth(); };
        add(std::move(row));
    }
    // ---- end of colour and channel panels ----

    // ---- Decoder settings and calibration master panels ----
    {
        ToolWindowRow row;
        row.slot = "on_actionColor_decoder_triggered";
        // Neither test asks for a file, so the panel also opens with nothing loaded. It is refused
        // once the stream is registered or a target region has been chosen.
        row.tests = {Custom([](MainWindow& w) { return !w.GetOpenedStream()->registered; },
                            R::Line(QStringLiteral("ERROR : not allowed after ANALYZE :   --> Click on Reload ?"))),
                     Custom(
                         [](MainWindow& w) {
                             const StructTarget& t = w.GetOpenedStream()->target;
                             // The product is 0 when either side is 0, which means that no region
                             // is set. Widening before multiplying matters for large sides: 65536
                             // by 65536 is 4294967296, which does not fit into 32 bits.
                             return qint64(t.w) * qint64(t.h) == 0;
                         },
                         R::Line(QStringLiteral("ERROR : not allowed after ANALYZE ROI selection :   --> Click on Reload ?")))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_DecodeColors(); };
        add(std::move(row));
    }
    {
        // The masters read the loaded stream: only a single image is offered for closing.
        auto offerToCloseOneFile = [](MainWindow& w) {
            if (w.GetOpenedStream()->IsFileLoaded()) {
                if (w.UserMessageWithActiveFileOpened() != 0)
                    return false;
                w.CloseAnyFileLoaded();
            }
            // Also reached with nothing loaded or nothing playing; StopPlayerIfActive() tests for
            // that itself.
            w.StopPlayerIfActive();
            return true;
        };
        // Slot names paired with pointers to member functions: these panels differ in nothing
        // else, so one loop makes their rows and a further one needs one more line.
        const std::pair<const char*, void (userWidgets::*)()> masters[] = {
            {"on_actionMake_an_Offset_triggered", &userWidgets::CreateGUI_Offset},
            {"on_actionMake_Dark_from_AVI_triggered", &userWidgets::CreateGUI_Dark},
            {"on_actionMake_a_flat_triggered", &userWidgets::CreateGUI_Flat},
        };
        for (const auto& master : masters) {
            ToolWindowRow row;
            // Keeps the pointer to a string literal, which outlives the local array it is taken
            // from.
            row.slot = master.first;
            row.prepare = offerToCloseOneFile;
            // Copied out of the array so that the lambda owns its pointer; capturing master by
            // reference would leave it dangling once this function has returned.
            const auto setUp = master.second;
            row.setUp = [setUp](userWidgets* p, bool) { (p->*setUp)(); };
            add(std::move(row));
        }
    }
    // ---- end of decoder settings and calibration master panels ----

    // ---- Settings, information and file panels ----
    {
        ToolWindowRow row;
        row.slot = "on_actionLoading_directory_triggered";
        // No tests and no preparation, so nothing in the row can refuse the panel.
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_WorkingDirectory(); };
        add(std::move(row));
    }
    {
        // The panels that check nothing: settings and information.
        const std::pair<const char*, void (userWidgets::*)()> plain[] = {
            {"on_actionROI_Required_triggered", &userWidgets::CreateGUI_ROIfactor},
            {"on_actionDisplay_Resolution_triggered", &userWidgets::CreateGUI_DisplayScale},
            {"on_actionWhat_is_new_triggered", &userWidgets::CreateGUI_WhatIsNew},
            {"on_actionVersion_and_Contact_triggered", &userWidgets::CreateGUI_VersionAndContact},
        };
        for (const auto& panel : plain) {
            ToolWindowRow row;
            row.slot = panel.first;
            // The same copy as in the loop for the masters, for the same reason.
            const auto setUp = panel.second;
            row.setUp = [setUp](userWidgets* p, bool) { (p->*setUp)(); };
            add(std::move(row));
        }
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionSplitChannels_triggered";
        // The same pair of conditions as the channel view, with wordings of its own. As a stream
        // passes too, this row also stops the player.
        row.tests = {Loaded(R::Line(QStringLiteral("ERROR :  no image loaded !"))),
                     StoredRgb(R::Line(QStringLiteral("ERROR :  no RGB image loaded !")))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_RGBsplit(); };
        add(std::move(row));
    }
    {
        const std::pair<const char*, void (userWidgets::*)()> streams[] = {
            {"on_actionVideo_to_Video_triggered", &userWidgets::CreateGUI_VideoToVideo},
            {"on_actionCompact_Video_triggered", &userWidgets::CreateGUI_CompactVideo},
        };
        for (const auto& panel : streams) {
            ToolWindowRow row;
            row.slot = panel.first;
            row.tests = {Stream(R::Line(TextG()))};
            // Stops the player ahead of the tests, unlike StoppedAfterTests, so playback ends even
            // when the stream test then refuses.
            row.player = ToolPlayer::StoppedFirst;
            const auto setUp = panel.second;
            row.setUp = [setUp](userWidgets* p, bool) { (p->*setUp)(); };
            add(std::move(row));
        }
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionFile_Informations_triggered";
        row.tests = {Custom(
            [](MainWindow& w) {
                const OpenedStream* s = w.GetOpenedStream();
                // Both halves are needed: something must count as loaded, and there must be a
                // picture to describe. Leftover pixels without a loaded file are refused.
                return s->IsAnythingLoaded() && !s->currentImage.empty();
            },
            R::Line(QStringLiteral("WARNING :  not possible here !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_ImageInformations(); };
        add(std::move(row));
    }
    // ---- end of settings, information and file panels ----

    // ---- Measurement panels ----
    // They change no image: each leaves through its Exit.
    {
        ToolWindowRow row;
        row.slot = "on_actionAngle_Distance_triggered";
        row.tests = {Image(R::Line(TextC()))};
        // A frame of a stream passes Image(), and stopping the player keeps the frame being
        // measured on the screen.
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_AngleDistance(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionStatistics_triggered";
        // Accepts a single file or the frame on display; with the player stopped, the figures and
        // the picture belong to the same frame.
        row.tests = {Image(R::Line(TextE()))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Statistics(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionCamera_Frame_triggered";
        // SidesAbove(11) and the "< 12 pixels" of the text state the same limit, so change them
        // together.
        row.tests = {Image(R::Line(TextD())),
                     SidesAbove(11, R::Line(QStringLiteral("ERROR :   image too small for method < 12 pixels")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_CameraField(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionStarTest_triggered";
        // Refuses with a message box instead of a line of text, so the title and the icon are
        // given here too.
        row.tests = {Loaded(R::MessageBox(QStringLiteral(" Error "), QStringLiteral(" Please load image(s) ! "),
                                          QMessageBox::Information))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_StarTest(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionSlice_Intensity_triggered";
        row.tests = {Image(R::Line(TextC()))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_SliceIntensity(); };
        add(std::move(row));
    }
    // ---- end of measurement panels ----

    // ---- Filter panels ----
    {
        ToolWindowRow row;
        row.slot = "on_actionGaussianFilter_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.roiFactor = 1.0;
        // The flag is passed straight on to the panel, which is why this row carries a roiFactor.
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_GaussianFilter(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionImpulse_Noise_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        // Its tiles are costly: a region already at 0.4 times the factor.
        row.roiFactor = 0.4;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_ImpulseNoise(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionMedian_Filter_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        // No roiFactor here, so the flag is ignored and the panel is told nothing about whole
        // image or region.
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_MedianFilter(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionThreshold_of_image_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Threshold_Image(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionStarDetect_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_StarDetect(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // Its change needs a marked area and Calculate, which its own test
        // drives; the table's walk moves sliders and spin boxes only.
        ToolWindowRow row;
        row.slot = "on_actionFourier_triggered";
        // Eight pixels a side is the least accepted, since SidesAbove(7) is a strict comparison.
        row.tests = {OneFile(R::Line(TextB())),
                     SidesAbove(7, R::Line(QStringLiteral("Warning :   image too small for Fourier  < 8 pixels !")))};
        // Here the preparation refuses nothing: it writes four lines of instructions for the user,
        // and true lets the opening go on.
        row.prepare = [](MainWindow& w) {
            w.TextDisplay(QStringLiteral("FFT filter : to remove periodic noise or spurious frequencies."));
            w.TextDisplay(QStringLiteral("- Search the spectrum for unwanted frequencies"));
            w.TextDisplay(QStringLiteral("- Draw a rectangle by mouse and click the button 'Fill Area' on each one."));
            w.TextDisplay(QStringLiteral("- Apply with button Calculate...  ( Preview and Reset...)"));
            return true;
        };
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_FourierFilter(); };
        add(std::move(row));
    }
    // ---- end of filter panels ----

    // ---- Restoration panels ----
    // The convolution panel commits only after a kernel file is loaded and
    // Calculate is pressed, so the generic slider walk does not apply.
    {
        ToolWindowRow row;
        row.slot = "on_actionConvolution_triggered";
        row.tests = {Image(R::Line(TextC()))};
        // The flag chooses between the two uses of this panel: true for the convolution, false for
        // the deconvolution in the next row.
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Convolution(true); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionDeconvolution_Basic_triggered";
        row.tests = {Image(R::Line(TextD()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Convolution(false); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionMotion_Blur_triggered";
        row.tests = {Image(R::Line(TextD())),
                     Custom(
                         [](MainWindow& w) {
                             const cv::Mat& image = w.GetOpenedStream()->currentImage;
                             // The same bound as SidesAbove(11), written out: 12 by 12 passes, and
                             // 11 on either side is refused.
                             return image.rows >= 12 && image.cols >= 12;
                         },
                         R::Line(QStringLiteral("ERROR :   image too small for method < 12 pixels")))};
        row.roiFactor = 1.0;
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_MotionBlur(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    // The line-kernel maker opens on an empty application and never pushes an
    // undo step.
    {
        ToolWindowRow row;
        row.slot = "on_actionKernel_Line_generate_triggered";
        // With false, what is loaded is closed after the question but the file views stay open.
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_KernelLine(); };
        add(std::move(row));
    }
    // The deconvolution panels check nothing (they offer OpenFile without an
    // image) and compute only on Calculate, so the slider walk does not apply.
    {
        ToolWindowRow row;
        row.slot = "on_actionDeconvolution_RLucy_triggered";
        // The row sets no test, so the panel function itself has to cope with an empty
        // currentImage.
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Deconvolution_RLucy(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionDeconvolution_triggered";
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Deconvolution_Wiener(); };
        add(std::move(row));
    }
    // ---- end of restoration panels ----

    // ---- Geometry panels ----
    {
        // Moving a factor only predicts the size; its own test presses
        // "Resize", so the table's walk does not commit it.
        ToolWindowRow row;
        row.slot = "on_actionResize_triggered";
        row.tests = {OneFile(R::Line(TextB()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Resize(); };
        add(std::move(row));
    }
    {
        // As the resize: the computation waits for "Resize".
        ToolWindowRow row;
        // Names are compared with regard to case, so the capital letter inside this one has to
        // match the caller's.
        row.slot = "on_actionResize_wIdth_height_triggered";
        row.tests = {OneFile(R::Line(TextB()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Resize_WxH(); };
        add(std::move(row));
    }
    {
        // The limits only frame the crop; "Crop" makes it (its own test).
        ToolWindowRow row;
        row.slot = "on_actionCrop_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Crop(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionRotate_triggered";
        row.tests = {OneFile(R::Line(TextB()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Rotate(); };
        // The geometry panels around it wait for a button or a drawn line; here moving a control
        // is enough to change the image.
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // "Calculate" computes (its own test); moving a shift only arms it.
        ToolWindowRow row;
        row.slot = "on_actionTranslate_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Translate(); };
        add(std::move(row));
    }
    {
        // As the translation: "Calculate" computes.
        ToolWindowRow row;
        row.slot = "on_actionBinning_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Binning(); };
        add(std::move(row));
    }
    {
        // As the translation: "Calculate" computes.
        ToolWindowRow row;
        row.slot = "on_actionDuplicate_pixels_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_DuplicatePixels(); };
        add(std::move(row));
    }
    {
        // As the translation: "Calculate" computes.
        ToolWindowRow row;
        row.slot = "on_actionWorking_Area_triggered";
        // The limit is applied to the image as loaded, because no new size has been chosen when
        // the tests run.
        row.tests = {OneFile(R::Line(TextA())),
                     AtMost250Mpx(R::Line(QStringLiteral("ERROR : result image too large for operation  > %1 Mpixels !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_WorkingArea(); };
        add(std::move(row));
    }
    {
        // The rotation waits for a drawn line (its own test draws one).
        ToolWindowRow row;
        row.slot = "on_actionRotate_with_Line_triggered";
        row.tests = {Image(R::Line(TextC()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_RotateWithLine(); };
        add(std::move(row));
    }
    {
        // "Apply" computes (its own test); the sizes only wait for it.
        ToolWindowRow row;
        row.slot = "on_action_AddFrame_triggered";
        // The box's text carries the %1 that AtMost250Mpx() fills, so the user reads "> 250
        // Mpixels". A small or missing image does not reach that text.
        row.tests = {Image(R::Line(TextC())),
                     AtMost250Mpx(R::MessageBox(QStringLiteral(" Size warning "),
                                                QStringLiteral("Image is very large > %1 Mpixels !\nAdd Frame not possible "),
                                                QMessageBox::Warning))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_AddFrame(); };
        add(std::move(row));
    }
    {
        // Copies into the copy buffer and leaves the image as it is.
        ToolWindowRow row;
        row.slot = "on_actionCopy_triggered";
        // Refuses silently without a single file. The paste further down depends on this tool, as
        // it is refused while the copy buffer is empty.
        row.tests = {OneFile(R::None())};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_SelectRoi(); };
        add(std::move(row));
    }
    // ---- end of geometry panels ----

    // ---- Editing panels ----
    {
        // Its Ok commits only a painted text, which needs Update or a double
        // click: its own tests drive that, so the walk leaves it out.
        ToolWindowRow row;
        row.slot = "on_actionAdd_Text_triggered";
        // Two kinds of refusal: without a file nothing is said, while an image with a side under
        // 10 pixels gets a line of text.
        row.tests = {OneFile(R::None()),
                     SidesAbove(9, R::Line(QStringLiteral("Warning :  image too small for operation !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_AddText(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionFill_All_triggered";
        // Accepts a frame of a stream, whereas the constant fill in the next row needs a single
        // file.
        row.tests = {Image(R::Line(TextC()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_FillAll(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionFill_Constant_triggered";
        row.tests = {OneFile(R::None())};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_FillConstant(); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAdd_Noise_triggered";
        row.tests = {Image(R::Line(TextC()))};
        row.roiFactor = 1.0;
        // Accepts whatever image is on display, and tells the panel through the flag whether it
        // concerns the whole image.
        row.setUp = [](userWidgets* p, bool all) { p->CreateGUI_AddNoise(all); };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // Its change needs Calculate, which its own tests press.
        ToolWindowRow row;
        row.slot = "on_actionAlgebraicOps_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) {
            // True for 8-bit unsigned pixels. depth() leaves the channel count out, so mono and
            // colour images of 8 bits both give true and a 16-bit image gives false.
            p->CreateGUI_AlgebraicOps(p->mainWindow->GetOpenedStream()->currentImage.depth() == CV_8U);
        };
        add(std::move(row));
    }
    {
        // Shapes and stamps come from the mouse: their own tests draw them.
        ToolWindowRow row;
        row.slot = "on_actionDrawing_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Drawing(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionClone_Stamp_triggered";
        // Needs at least 3 pixels a side. The image is tested first, so an empty one gets the
        // message about loading a file.
        row.tests = {Image(R::Line(TextD())),
                     SidesAbove(2, R::Line(QStringLiteral("Warning :   image size to small !")))};
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_CloneStamp(); };
        add(std::move(row));
    }
    // ---- end of editing panels ----

    // ---- Composition panels ----
    // They read their own files on an empty application and save their result
    // as a file, never as an undo step.
    {
        ToolWindowRow row;
        row.slot = "on_actionLColor_to_RGB_triggered";
        // The preparation empties the application before the panel reads its own files; if the
        // user declines, the panel is not made.
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_LColorToRGB(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionLRGB_to_RGB_triggered";
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_LRGB2RGB(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAlign_2_images_triggered";
        // Keeps the file views open, as the other composition rows do, while the loaded image
        // itself is closed.
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Align2Images(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionMerge2files_triggered";
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_Merge2files(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionNew_File_triggered";
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.setUp = [](userWidgets* p, bool) { p->CreateGUI_NewFile(); };
        add(std::move(row));
    }
    // ---- end of composition panels ----

    // ---- Stream export panels and dialogs ----
    // ---- end of stream export panels and dialogs ----

    // ---- Sharpening, deconvolution and noise dialogs ----
    {
        ToolWindowRow row;
        row.slot = "on_actionWavelets_triggered";
        // There is no test in this row, so the dialog has to cope with an application in which
        // nothing is loaded. It is made with new and returned; nothing here deletes it.
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Wavelets(&w);
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionAdaptative_triggered";
        row.tests = {OneFile(R::Line(TextA()))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            // This dialog also receives the main window's form, besides the window itself.
            auto* dialog = new DialogNoise(&w, w.Form());
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "SharpenOnly_triggered";
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new DialogSharpen(&w, false);
            // LocalAdjustWindow() gives access to a pointer held by the main window. Storing the
            // dialog before show() means that code run while it appears can find it.
            w.LocalAdjustWindow() = dialog;
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        // Opens with nothing loaded too: the dialog offers its own Open File.
        // Calculate-driven (a control only rebuilds the kernels), so the
        // table's move-and-Ok walk does not apply: its own tests cover Ok and
        // Cancel.
        ToolWindowRow row;
        row.slot = "on_actionDeconvolution_VanCittert_triggered";
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Dialog_VanCittert(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    {
        // Changes no image.
        ToolWindowRow row;
        row.slot = "PSF_triggered";
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            // Opens in any state, as the row neither tests nor prepares anything.
            auto* dialog = new dialogPSF(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    // ---- end of sharpening, deconvolution and noise dialogs ----

    // ---- Contour, gradient and perspective dialogs ----
    // Local adjustment: asks for the process; Cancel opens nothing. The
    // process dialog works through the contour editor that opens beside it,
    // so the table's control walk does not apply (its own tests cover it).
    {
        ToolWindowRow row;
        row.slot = "LocalAdjust_triggered";
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            QMessageBox box(&w);
            // Adds the close button to the flags the box already has, instead of replacing them by
            // a fixed set.
            WindowFrame_Set(&box, box.windowFlags() | Qt::WindowCloseButtonHint);
            box.setIcon(QMessageBox::Question);
            box.setWindowTitle(QStringLiteral("Choose a process"));
            box.setText(QStringLiteral("1 :   Sharpen, Levels, Gamma, Color ...\n\n2 :   Reduce artifacts or Fill color"));
            QPushButton* sharpen = box.addButton(QStringLiteral("Process 1"), QMessageBox::AcceptRole);
            QPushButton* fill = box.addButton(QStringLiteral("Process 2"), QMessageBox::ActionRole);
            QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            box.setDefaultButton(sharpen);
            // Ties Escape and the close button to Cancel, so that leaving the box in either way
            // ends in the nullptr below.
            box.setEscapeButton(cancel);
            // The return value is not used: for buttons added by hand it has no fixed meaning, so
            // the clicked button is compared by pointer.
            box.exec();
            // The two processes are different classes, so the common base type holds the choice.
            QDialog* dialog = nullptr;
            if (box.clickedButton() == sharpen)
                dialog = new DialogSharpen(&w, true);
            else if (box.clickedButton() == fill)
                dialog = new contoursfill(&w);
            else
                return nullptr;
            // The order counts: the dialog is recorded and shown, and then the contour editor is
            // opened. That call takes no argument, so what it needs to know about the dialog has
            // to be in the main window by then.
            w.LocalAdjustWindow() = dialog;
            dialog->show();
            w.ContourSelect_OpenDialog();
            return dialog;
        };
        add(std::move(row));
    }
    // The rotational gradient computes only on its Calculate button, so the
    // generic control walk does not apply.
    {
        ToolWindowRow row;
        row.slot = "on_actionGradient_Rotational_Gradient_triggered";
        row.tests = {OneFile(R::None()), SidesAbove(9, R::Line(QStringLiteral("Image too small :   < 10 pixels ")))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new GradientRotat(&w);
            dialog->show();
            return dialog;
        };
        // Clears the overlay items from the scene once the dialog is open. It is the one row in
        // the table that sets this step.
        row.after = [](MainWindow& w, QWidget*) { w.GetScene()->RemoveOverlayItems(); };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionPerspective_triggered";
        // An image with a side of 9 pixels is refused and one of 10 by 10 passes, as the text
        // says.
        row.tests = {Image(R::Line(TextD())),
                     SidesAbove(9, R::Line(QStringLiteral("ERROR :   image too small for method < 10 pixels")))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Perspective(&w);
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    // The paste needs a copy first, so the generic control walk does not apply.
    {
        ToolWindowRow row;
        row.slot = "on_actionPaste_triggered";
        // The second test is about an earlier action and not about the loaded file: something must
        // have been copied before.
        row.tests = {OneFile(R::None()),
                     Custom([](MainWindow& w) { return !w.CopyBuffer().empty(); },
                            R::Line(QStringLiteral("Warning :   do a  Copy before Paste ! ")))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new DialogPaste(&w);
            // A constructor cannot return failure, so the dialog is asked afterwards. nullptr
            // tells the caller that no window has opened.
            if (!dialog->IsUsable())
                return nullptr;
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    // The RBF gradient commits only after its Calculate button, so the
    // generic control walk does not apply: its own tests cover Ok and Cancel.
    {
        ToolWindowRow row;
        row.slot = "on_actionGradient_RBFunctions_triggered";
        // SidesAbove(49) asks for 50 pixels or more on both sides, the number given in the text.
        row.tests = {OneFile(R::None()),
                     SidesAbove(49, R::Line(QStringLiteral(
                                        "WARNING ;   image size too small for this method < 50 pixels !")))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new gradient_rbf(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    // ---- end of contour, gradient and perspective dialogs ----

    // ---- Adjustment and utility dialogs ----
    {
        ToolWindowRow row;
        row.slot = "on_actionCurves_triggered";
        // The size limit is told in a message box, with %1 standing for 250. Without a file, the
        // first test answers before the size is looked at.
        row.tests = {OneFile(R::Line(TextB())),
                     AtMost250Mpx(R::MessageBox(QStringLiteral(" Memory warning ! "),
                                                QStringLiteral("\nFile Size is > %1 Mpixels  \nCurve method not available !\n"),
                                                QMessageBox::Warning))};
        row.roiFactor = 1.0;
        row.openDialog = [](MainWindow& w, bool wholeImage) -> QWidget* {
            // The flag goes to the constructor here, as a dialog has no separate set-up call like
            // the panels.
            auto* dialog = new DialogCurves(&w, wholeImage);
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionChannels_Gain_triggered";
        // Looser than StoredRgb(): it looks at the displayed image and accepts any count above one
        // channel.
        row.tests = {OneFile(R::Line(QStringLiteral("ERROR :  load a single RGB image !"))),
                     Custom([](MainWindow& w) { return w.GetOpenedStream()->currentImage.channels() > 1; },
                            R::Line(QStringLiteral("WARNING : load a color image !")))};
        row.roiFactor = 1.0;
        row.openDialog = [](MainWindow& w, bool wholeImage) -> QWidget* {
            auto* dialog = new GainAndOffset(&w, wholeImage);
            dialog->show();
            return dialog;
        };
        row.changesImage = true;
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionResolution_Sampling_Focal_triggered";
        // Needs no image, so there is nothing to test or to close.
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Calculator1(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    {
        // The player is stopped on its first frame before the analysed-flag
        // test, so a refusal there leaves it on that frame.
        ToolWindowRow row;
        row.slot = "on_actionTrajectory_triggered";
        row.tests = {Stream(R::Line(QStringLiteral("ERROR /  load two or more files")))};
        row.player = ToolPlayer::StoppedAfterTests;
        row.prepare = [](MainWindow& w) {
            w.GetPlayer()->SetPlayerToFirstFrame();
            // A preparation carries no refusal of its own, so the message must be written here
            // before false ends the action.
            if (w.GetOpenedStream()->registered) {
                w.TextDisplay(QStringLiteral("WARNING : not possible to do after ANALYZE !"));
                return false;
            }
            return true;
        };
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Dialogmovements(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    {
        // Renames files on disk: what is loaded is offered to close first.
        ToolWindowRow row;
        row.slot = "on_actionBatch_Rename_a_List_of_Files_sequence_triggered";
        // true also closes the file views, after the user has agreed to unload.
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new DialogRename(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    // ---- end of adjustment and utility dialogs ----

    // ---- Analysis windows ----
    // Both register actions first close the file views and offer to close a
    // single loaded file; a loaded stream must then have frames of 50 pixels
    // or more a side and at most 250 megapixels. The planetary one also needs
    // two frames checked in the player.
    add(AnalysisWindowRow("on_actionRegister_triggered",
                          {StreamFrames([](const OpenedStream& s) { return s.CountFramesChecked() >= 2; },
                                        R::Line(QStringLiteral("NOT LOADED :    <  2 images are checked by user :   "
                                                               "see Player  ' select ' !")))},
                          [](MainWindow& w) -> QDialog* { return new Analyze(&w, w.Form()); }));
    // The empty list means no tests of its own: the offer and the two size tests remain, and no
    // frames have to be checked.
    add(AnalysisWindowRow("on_action_AnalyzeRegister_DeepSky_triggered", {},
                          [](MainWindow& w) -> QDialog* { return new AnalyzeDS(&w, w.Form()); }));
    // ---- end of analysis windows ----

    // ---- RAW decoding dialogs ----
    {
        ToolWindowRow row;
        row.slot = "on_actionRaw_Files_Decoder_triggered";
        // Leaves the file views open, unlike the sequence export in the next row, which passes
        // true.
        row.prepare = ToolPrepare::OfferToUnload(false);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* decoder = new RawDecoder(&w, QString());
            decoder->show();
            return decoder;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionRAW_files_export_sequence_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            // Without its settings file it has closed itself already.
            auto* batch = new DecodeRaw(&w);
            // Asked before show(), so that a dialog which could not start is not put on the
            // screen; null reports that no window is there.
            if (!batch->IsUsable())
                return nullptr;
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    // ---- end of RAW decoding dialogs ----

    // ---- Batch dialogs ----
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_DeconvolutionVanCittert_triggered";
        // All the batch rows use this same preparation with true: both the loaded files and the
        // file views are closed before the dialog starts its own work on files.
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_Vancittert(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_HDR_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_hdr(&w);
            // show() returns at once, so the pointer is handed back while the dialog is still
            // open.
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Local_Contrast_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_Local_Contrast(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Rotation_triggered";
        // If the user declines to unload, the step gives false and the dialog is not created.
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_Rotation(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Wavelets_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_BatchWavelets(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Deconvolution_Wiener_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        // Captures nothing: the main window is passed in on each call, so the row holds no pointer
        // that could go stale.
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batchwiener(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionOffset_Dark_Flat_Batch_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_offsetDarkFlat(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Sharpen_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_Sharpen(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        row.slot = "on_actionBatch_Set_Black_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_SetBlack(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    {
        ToolWindowRow row;
        // The search compares the whole name byte by byte, so the spelling here must equal the one
        // the caller uses.
        row.slot = "on_actionBatch_Deconvolutio_Richarson_Lucy_triggered";
        row.prepare = ToolPrepare::OfferToUnload(true);
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* batch = new Dialog_batch_richardsonLucy(&w);
            batch->show();
            return batch;
        };
        add(std::move(row));
    }
    // ---- end of batch dialogs ----

    // ---- GIF and binning export dialogs ----
    {
        // Changes no image: it writes new files.
        ToolWindowRow row;
        row.slot = "on_actionExport_to_Files_BINNING_triggered";
        // Playback ends before the stream test is made, as in the video export rows.
        row.player = ToolPlayer::StoppedFirst;
        row.tests = {Stream(R::Line(TextG()))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            // The frame count is read when the action runs, so it belongs to the stream loaded at
            // that moment.
            auto* dialog = new DialogToFiles_Binning(&w, w.GetOpenedStream()->framesCount);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    {
        // Changes no image.
        ToolWindowRow row;
        row.slot = "on_actionExport_to_animated_GIF_triggered";
        row.player = ToolPlayer::StoppedFirst;
        // A single file is refused here, with the text that asks for more images.
        row.tests = {Stream(R::Line(TextG()))};
        row.openDialog = [](MainWindow& w, bool) -> QWidget* {
            auto* dialog = new Dialog_Gif(&w);
            dialog->show();
            return dialog;
        };
        add(std::move(row));
    }
    // ---- end of GIF and binning export dialogs ----

    return rows;
}

}  // namespace

const std::vector<ToolWindowRow>& ToolWindowTable()
{
    // A static inside the function is built at the first call and not at program start, and the
    // language guarantees that this happens once even if threads call together. The table is
    // const, so its rows do not move or change afterwards.
    static const std::vector<ToolWindowRow> table = BuildTable();
    return table;
}

// Walks the rows in table order and returns the first whose name is equal, so a second row with
// the same name would not be found. A null or unknown name gives null, which the caller must test.
const ToolWindowRow* ToolWindowTable_Find(const char* slot)
{
    if (!slot)
        return nullptr;
    for (const ToolWindowRow& row : ToolWindowTable())
        if (std::strcmp(row.slot, slot) == 0)
            return &row;
    return nullptr;
}
