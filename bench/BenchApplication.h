#pragma once
// The one QApplication of the benchmark binary, on the offscreen platform,
// with settings and the program folder in a temporary folder. Every bench
// that builds a window takes it from here (two applications cannot coexist).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QOpenGLContext>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/core.hpp>

#include "io/SERReader.h"
#include "io/SERWriter.h"

inline const QTemporaryDir& Bench_Folder()
{
    static QTemporaryDir folder;
    return folder;
}

inline QApplication& Bench_Application()
{
    static QApplication* app = []() -> QApplication* {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        const QByteArray folder = QFile::encodeName(Bench_Folder().path());
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("XDG_CONFIG_HOME", folder);
        qputenv("VELMORQUASIN_PROGRAM_DIR", folder);
        static int argc = 1;
        static char name[] = "vmq_bench";
        static char* argv[] = {name, nullptr};
        auto* created = new QApplication(argc, argv);
        // Qt keeps the current GL context of each thread in a global made on
        // first use, which every window's destruction reads. Made here, before
        // any bench's static window, it outlives them all at exit.
        QOpenGLContext::currentContext();
        return created;
    }();
    return *app;
}

// Writes a mono SER of random frames: 8 bits uniform, or 16 bits around
// 2000 with a spread of 300 (dark frames).
inline void Bench_WriteSer(const QString& path, int width, int height, int frames, int depth)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    SER_WriteHeader(out, 0, width, height, depth, frames);
    cv::Mat frame(height, width, depth == 16 ? CV_16UC1 : CV_8UC1);
    for (int n = 0; n < frames; ++n) {
        if (depth == 16)
            cv::randn(frame, 2000, 300);
        else
            cv::randu(frame, 0, 256);
        SER_WriteFrame(out, frame);
    }
}

inline void Bench_WriteSer8(const QString& path, int width, int height, int frames)
{
    Bench_WriteSer(path, width, height, frames, 8);
}

// The floor of the SER benches: reading the frames with SERReader alone.
inline void Bench_ReadSerFrames(const QString& path, int frames)
{
    SERReader reader;
    int colorID = 0;
    reader.Open(path, colorID);
    cv::Mat frame;
    int channels = 0;
    for (int n = 0; n < frames; ++n)
        reader.GetFrame(n, frame, colorID, channels, 1.0);
    benchmark::DoNotOptimize(frame.data);
    reader.Close();
}

// Chooses path in the next file dialog as soon as it is up.
inline void Bench_ChooseFileWhenAsked(const QString& path)
{
    QTimer::singleShot(0, [path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            Bench_ChooseFileWhenAsked(path);
            return;
        }
        dialog->selectFile(path);
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(path);
        // QFileDialog keeps its accept() protected; QDialog's is the slot.
        static_cast<QDialog*>(dialog)->accept();
    });
}
