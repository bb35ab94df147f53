#pragma once
// The offscreen application the window benchmarks run in, its settings and
// program folder in the benchmark's own temporary folder.
#include <QApplication>
#include <QFile>
#include <QString>

#include <memory>

// Made once per process; later calls only point the folders at `folder`.
inline void Bench_GuiApplication(const QString& folder, std::unique_ptr<QApplication>& app)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder));
    qputenv("VELMORQUASIN_PROGRAM_DIR", QFile::encodeName(folder));
    static int argc = 1;
    static char name[] = "vmq_bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        app = std::make_unique<QApplication>(argc, argv);
}
