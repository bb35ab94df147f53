#include "io/OpenedStream.h"

OpenedStream::OpenedStream(MainWindow* mainWindow) : mainWindow(mainWindow) {}

OpenedStream::~OpenedStream() = default;
