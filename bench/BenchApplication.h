#pragma once
// The one QApplication of the benchmark binary, on the offscreen platform,
// with settings and the program folder in a temporary folder. Every bench
// that builds a window takes it from here (two applications cannot coexist).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDataStream>
#include <QFile>
#include <QOpenGLContext>
#include <QTemporaryDir>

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

// Writes an 8-bit mono SER of random frames.
inline void Bench_WriteSer8(const QString& path, int width, int height, int frames)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QDataStream out(&file);
    SER_WriteHeader(out, 0, width, height, 8, frames);
    cv::Mat frame(height, width, CV_8UC1);
    for (int n = 0; n < frames; ++n) {
        cv::randu(frame, 0, 256);
        SER_WriteFrame(out, frame);
    }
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
