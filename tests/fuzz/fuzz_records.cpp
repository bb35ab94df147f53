// Every tool's parameter record: byte 0 picks the record, the rest is its
// file. A record taken from a file had a number in each of its numeric
// fields; it is turned into the record's own values, checked the way its
// windows check them, then written and read again: what a record writes it
// must read back as the same values.
#include "FuzzSupport.h"
#include "calculate/Calculate_Curves.h"
#include "calculate/Calculate_SharpenChain.h"
#include "io/AnalyzeDSParams.h"
#include "io/AnalyzeParams.h"
#include "io/CurvesParams.h"
#include "io/DecoderParams.h"
#include "io/DeconvolutionParams.h"
#include "io/HdrParams.h"
#include "io/LocalContrastParams.h"
#include "io/NoiseFilterParams.h"
#include "io/ParametersFile.h"
#include "io/PsfParams.h"
#include "io/RawImageFile.h"
#include "io/RecordValues.h"
#include "io/SharpenParams.h"
#include "io/VanCittertParams.h"
#include "io/WaveletsParams.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {
// Storing a result in a volatile keeps the optimizer from dropping a calculation whose value
// nothing else uses.
volatile long long g_sink;

// Values are compared as text so that the type a variant holds does not matter: an int 1 and a
// double 1.0 both become "1".
QStringList Texts(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& v : values)
        texts << v.toString();
    return texts;
}

// Works on a copy, so that Check still writes the values as they were read. The first call may
// change them and its result is ignored; only a second call that returns true aborts.
void Derive(const RawParameters& r)
{
    RawParameters ranged = r;
    ranged.BringIntoRanges();
    if (ranged.BringIntoRanges())
        std::abort();  // brought into the ranges, it stays there
}

// Builds the table of the record's own channel, and draws the curve only when DefineLUT succeeds,
// since the drawing takes that table.
void Derive(const CurvesParams& r)
{
    Calculate::CurvesState state;
    std::copy(std::begin(r.offsets), std::end(r.offsets), std::begin(state.offsets));
    std::copy(std::begin(r.presets), std::end(r.presets), std::begin(state.presets));
    cv::Mat table, picture;
    if (Calculate::DefineLUT(table, state.Points(r.channel), 0, {}))
        Calculate::FrameCurveCreate(table, r.channel, picture, {});
}

// The range test is negated as a whole so that NaN, which fails both comparisons, aborts too.
// Written as factor < 1 or factor > 64 it would let NaN through.
void Derive(const DecoderParams& r)
{
    const double factor = r.FactorInRange();
    if (!(factor >= 1.0 && factor <= 64.0))
        std::abort();
}

void Derive(const DeconvolutionWienerParams& r)
{
    g_sink = r.IsWithinControlRanges();
}

void Derive(const DeconvolutionRLucyParams& r)
{
    g_sink = r.IsWithinControlRanges();
}

void Derive(const HdrParams& r)
{
    g_sink = r.RangeForImage(true) + r.RangeForImage(false) + r.IsWithinControlRanges();
}

void Derive(const LocalContrastParams& r)
{
    g_sink = LocalContrastParams::IsWithinControlRanges(r.toValues());
}

// Nothing is derived from this record, but Check calls Derive for every record type and needs an
// overload to compile.
void Derive(const NoiseFilterParams&) {}

void Derive(const PsfGenerateParams& r)
{
    g_sink = PsfGenerate_ObstructionIndex(r.obstruction_percent) +
             PsfGenerate_Name(r.telescope_diameter, r.obstruction_percent, r.wavelength, r.sampling, r.resize_percent)
                 .size();
}

// A record may hold values outside the control ranges, so the slider position is worked out only
// for one that passes the check.
void Derive(const SharpenParams& r)
{
    if (r.IsWithinControlRanges())
        g_sink = Calculate::SharpenSize_ToSlider(r.ChainValues().radius);
}

void Derive(const VanCittertBatch& r)
{
    g_sink = VanCittertBatch::KernelRadius(r.kernelsize) + VanCittertBatch::KernelRadius(r.kernelsize2) +
             r.IsWithinControlRanges();
}

void Derive(const WaveletsParams& r)
{
    g_sink = r.IsWithinRanges() + r.ChainValues(1).psfRadius + r.ChainValues(3).psfRadius;
}

void Derive(const AnalyzeDSParams&) {}
void Derive(const AnalyzeParams&) {}

template <class Record>
bool FromValues(const QVariantList& values, Record& r)
{
    return Record::fromValues(values, r);
}

// A text that is a number of some kind (a real, or a flag's word).
bool IsNumber(const QVariant& value)
{
    double real = 0.0;
    bool flag = false;
    return RecordValue_FiniteReal(value, real) || RecordValue_Bool(value, flag);
}

// Every field that the record's defaults hold as a number was read from a
// number: "abc", "", "0x10", "nan" or "1e999" there refuse the record.
template <class Record>
void CheckNumbersWereRead(const QVariantList& values)
{
    // The type of each default value tells which fields are numeric, so a field added to a record
    // is covered without a change here. This relies on toValues giving the fields in the order of
    // the file's values.
    const QVariantList defaults = Record().toValues();
    for (int i = 0; i < defaults.size(); ++i) {
        const int type = defaults[i].userType();
        const bool numeric = type == QMetaType::Int || type == QMetaType::Double || type == QMetaType::Bool;
        // value(i) gives an invalid variant when the list is shorter than the defaults, where an
        // index would read out of bounds.
        if (numeric && !IsNumber(values.value(i)))
            std::abort();
    }
}

// A file that cannot be read, or that the record refuses, simply ends the run. Once a record is
// accepted, any failure to save it, read it back or get the same values aborts.
template <class Record>
void Check(const std::uint8_t* data, std::size_t size)
{
    const QString path = Fuzz_WriteFile(data, size, QStringLiteral("record.") + Record::fileExtension());
    QVariantList values;
    Record read;
    if (!ParametersFile_ReadValues(path, Record::sectionLine(), Record::count(), values) || !FromValues(values, read))
        return;
    CheckNumbersWereRead<Record>(values);
    Derive(read);
    // The reference is what the record holds, not the text of the input file, so the input's
    // spelling of a number plays no part in the comparison.
    const QVariantList written = read.toValues();
    // Writing zero bytes empties the file left by an earlier input, so the save does not start
    // from old content.
    const QString again = Fuzz_WriteFile(nullptr, 0, QStringLiteral("again.") + Record::fileExtension());
    QVariantList reread;
    Record second;
    if (!ParametersFile_SaveToFile(again, Record::sectionLine(), Record::count(), written, Record::keys()) ||
        !ParametersFile_ReadValues(again, Record::sectionLine(), Record::count(), reread) ||
        !FromValues(reread, second) || Texts(second.toValues()) != Texts(written))
        std::abort();
}

using Checker = void (*)(const std::uint8_t*, std::size_t);
// All checkers share one signature, so the choice of record type comes down to a function pointer.
// The default case serves FuzzRecord_Analyze, the last value the caller's modulo can give; a new
// enumerator needs its own case or it would be checked as AnalyzeParams.
Checker CheckerOf(int record)
{
    switch (record) {
    case FuzzRecord_Raw: return Check<RawParameters>;
    case FuzzRecord_Curves: return Check<CurvesParams>;
    case FuzzRecord_Decoder: return Check<DecoderParams>;
    case FuzzRecord_Wiener: return Check<DeconvolutionWienerParams>;
    case FuzzRecord_RLucy: return Check<DeconvolutionRLucyParams>;
    case FuzzRecord_Hdr: return Check<HdrParams>;
    case FuzzRecord_LocalContrast: return Check<LocalContrastParams>;
    case FuzzRecord_Noise: return Check<NoiseFilterParams>;
    case FuzzRecord_Psf: return Check<PsfGenerateParams>;
    case FuzzRecord_Sharpen: return Check<SharpenParams>;
    case FuzzRecord_VanCittert: return Check<VanCittertBatch>;
    case FuzzRecord_Wavelets: return Check<WaveletsParams>;
    case FuzzRecord_AnalyzeDS: return Check<AnalyzeDSParams>;
    default: return Check<AnalyzeParams>;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no byte to pick a record with, and size - 1 would wrap around.
    if (size < 1)
        return 0;
    // With 14 records, a first byte of 20 gives 20 % 14 = 6, FuzzRecord_LocalContrast. Inserting
    // an enumerator changes which record existing inputs reach.
    CheckerOf(data[0] % FuzzRecord_Count)(data + 1, size - 1);
    return 0;
}
