// One parameter file read as a RAW settings file, rewritten with its values, and read as a points file.
#include "FuzzSupport.h"
#include "io/ParametersFile.h"
#include "io/RawImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("settings.qr1"));
    QList<QVariant> values;
    if (ParametersFile_ReadValues(path, RawParameters::sectionLine(), 9, values)) {
        RawParameters settings;
        RawParameters::fromValues(values, settings);
        ParametersFile_UpdateValues(path, RawParameters::sectionLine(), 9, values);
    }
    QVector<QPointF> points;
    PointsFile_Read(Fuzz_WriteFile(data, size, QStringLiteral("points.txt")), points);
    return 0;
}
