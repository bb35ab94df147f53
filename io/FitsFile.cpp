#include "io/FitsFile.h"

#include "io/FileNames.h"
#include "io/ImageHeader.h"

#include "io/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QtEndian>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <memory>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <utility>

namespace {

// Opens a file for reading, only a regular one: a pipe would block the open
// for ever.
bool OpenForReading(QFile& file)
{
    return IsRegularFile(file.fileName()) && file.open(QIODevice::ReadOnly);
}

constexpr int kBlock = 2880;
constexpr int kCard = 80;
constexpr int kMaxCards = 287;

QString Keyword(const QString& card)
{
    return card.left(8).trimmed();
}

// A card's value after "= ": the whole token, wherever it starts (fixed
// format ends it in column 30, free format anywhere up to column 80). A
// string runs to its closing quote (a doubled quote is one); anything else
// ends at a blank or a "/". Empty for a card without a value.
struct CardToken
{
    QString written;  // as the card has it, a string with its quotes
    QString value;    // a string without its quotes and outer blanks
    bool quoted = false;
};

CardToken Card_Token(const QString& card)
{
    CardToken token;
    if (card.mid(8, 2) != QLatin1String("= "))
        return token;
    const QString text = card.mid(10).trimmed();
    if (text.startsWith(QLatin1Char('\''))) {
        token.quoted = true;
        int i = 1;
        for (; i < text.size(); ++i) {
            if (text[i] == QLatin1Char('\'')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\'')) {
                    token.value += QLatin1Char('\'');
                    ++i;
                    continue;
                }
                break;
            }
            token.value += text[i];
        }
        token.written = text.left(i + 1);
        token.value = token.value.trimmed();
        return token;
    }
    int end = 0;
    while (end < text.size() && text[end] != QLatin1Char(' ') && text[end] != QLatin1Char('/'))
        ++end;
    token.written = token.value = text.left(end);
    return token;
}

// An integer keyword's value: digits after an optional sign, within int.
// False, with why naming the card, for anything else (1.6E1, 16., '16').
bool Card_Integer(const QString& key, const CardToken& token, int& value, QString& why)
{
    const QString& text = token.written;
    if (text.isEmpty()) {
        why = QStringLiteral("%1 card has no value").arg(key);
        return false;
    }
    const int first = text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-') ? 1 : 0;
    bool digits = !token.quoted && text.size() > first;
    for (int i = first; digits && i < text.size(); ++i)
        digits = text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9');
    bool ok = false;
    const int read = digits ? text.toInt(&ok) : 0;
    if (!ok) {
        why = QStringLiteral("%1 card: %2 is %3").arg(key, text, digits ? QStringLiteral("out of range")
                                                                         : QStringLiteral("not an integer"));
        return false;
    }
    value = read;
    return true;
}

// A real keyword's value: a finite number, its exponent written with E or
// with the standard's D (3.2768D4). False, with why naming the card, for
// anything else (NAN, INF, a string, no value).
bool Card_Real(const QString& key, const CardToken& token, double& value, QString& why)
{
    if (token.written.isEmpty()) {
        why = QStringLiteral("%1 card has no value").arg(key);
        return false;
    }
    bool ok = false;
    double read = 0.0;
    if (!token.quoted) {
        QString text = token.written;
        text.replace(QLatin1Char('D'), QLatin1Char('E')).replace(QLatin1Char('d'), QLatin1Char('e'));
        read = text.toDouble(&ok);
    }
    if (!ok || !std::isfinite(read)) {
        why = QStringLiteral("%1 card: %2 is not a finite number").arg(key, token.written);
        return false;
    }
    value = read;
    return true;
}

// The first card of a FITS header: SIMPLE = T, the T anywhere after "= ".
bool SimpleCard_IsTrue(const QString& card)
{
    const CardToken token = Card_Token(card);
    return Keyword(card) == QLatin1String("SIMPLE") && !token.quoted && token.written == QLatin1String("T");
}

// The same in the fixed format the standard asks of it: T in column 30.
bool SimpleCard_IsFixed(const QString& card)
{
    return SimpleCard_IsTrue(card) && card.mid(10, 20) == QString(19, QLatin1Char(' ')) + QLatin1Char('T');
}

// A card as the header reader keeps it: cut at a zero byte, trimmed, Latin-1.
QString StoredCard(QByteArray raw)
{
    const int zero = raw.indexOf('\0');
    if (zero >= 0)
        raw.truncate(zero);
    return QString::fromLatin1(raw.trimmed());
}

void SetReason(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
}

QString CardText(const QString& text)
{
    return text.leftJustified(kCard, QLatin1Char(' '), true);
}

QString AxisCard(const char* keyword, int value)
{
    return CardText(QLatin1String(keyword) + QString::number(value).rightJustified(21, QLatin1Char(' ')) +
                    QStringLiteral("  "));
}

QByteArray FitsHeader_Build(int rows, int cols, int channels)
{
    QString header;
    header += CardText(QStringLiteral("SIMPLE  =                    T / file does conform to FITS standard"));
    header += CardText(QStringLiteral("BITPIX  =                   16 / number of bits per data pixel"));
    header += CardText(channels == 3 ? QStringLiteral("NAXIS   =                    3 / number of data axes")
                                     : QStringLiteral("NAXIS   =                    2 / number of data axes"));
    header += AxisCard("NAXIS1  =", cols);
    header += AxisCard("NAXIS2  =", rows);
    if (channels == 3)
        header += AxisCard("NAXIS3  =", 3);
    header += CardText(QStringLiteral("EXTEND  =                    T / FITS dataset may contain extensions"));
    header += CardText(QStringLiteral("BZERO   =               32768. / offset data range to that of unsigned short"));
    header += CardText(QStringLiteral("BSCALE  =                   1. / default scaling factor"));
    // A string value, quoted, as FITS readers expect.
    header += CardText(QStringLiteral("PROGRAM = 'Generated by Velmorquasin'"));
    header += CardText(QStringLiteral("END"));
    return header.leftJustified(kBlock, QLatin1Char(' '), true).toLatin1();
}

// An image as FITS encodes it: 16-bit unsigned samples as they are, other
// depths as float to be stored times 257 (8-bit 255 fills the range).
cv::Mat FitsSamples(const cv::Mat& image)
{
    if (image.depth() == CV_16U)
        return image;
    cv::Mat samples;
    image.convertTo(samples, CV_32F);
    return samples;
}

// One plane of FitsSamples as big-endian 16-bit two's complement samples
// (value - 32768), in the stored row order: the top row first for orientation 1.
void FitsPlane_Encode(const cv::Mat& samples, int channel, int fitsOrientation, QByteArray& out)
{
    const int rows = samples.rows;
    const int cols = samples.cols;
    const int channels = samples.channels();
    out.resize(int(qint64(rows) * cols * 2));
    char* dst = out.data();
    for (int r = 0; r < rows; ++r) {
        const int src = fitsOrientation == 1 ? r : rows - 1 - r;
        quint16* line = reinterpret_cast<quint16*>(dst + qint64(r) * cols * 2);
        if (samples.depth() == CV_16U) {
            const quint16* s = samples.ptr<quint16>(src) + channel;
            for (int x = 0; x < cols; ++x)
                line[x] = qToBigEndian(quint16(s[qint64(x) * channels] ^ 0x8000u));
        } else {
            const float* s = samples.ptr<float>(src) + channel;
            for (int x = 0; x < cols; ++x) {
                const qint16 v = cv::saturate_cast<qint16>(double(s[qint64(x) * channels]) * 257.0 - 32768.0);
                line[x] = qToBigEndian(quint16(v));
            }
        }
    }
}

}  // namespace

bool IsFitsFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QLatin1String("fit") || suffix == QLatin1String("fts") || suffix == QLatin1String("fits");
}

void SwapBytePairs(char* buffer, qint64 length)
{
    for (qint64 i = 0; i + 1 < length; i += 2)
        std::swap(buffer[i], buffer[i + 1]);
}

bool FitsHeader_Read(QIODevice& device, QStringList& cards, int& headerBytes, bool closeAfter)
{
    const auto fail = [&device]() {
        device.close();
        return false;
    };
    if (!device.isOpen()) {
        auto* file = qobject_cast<QFile*>(&device);
        if (file ? !OpenForReading(*file) : !device.open(QIODevice::ReadOnly))
            return fail();
    }
    if (!device.isReadable())
        return fail();
    cards.clear();
    bool ended = false;
    for (int count = 1; count <= kMaxCards; ++count) {
        const QByteArray raw = device.read(kCard);
        if (raw.size() < kCard)
            return fail();
        const QString card = StoredCard(raw);
        cards << card;
        // The keyword must be END itself: ENDTIME and the like are ordinary cards.
        if (Keyword(card) == QLatin1String("END")) {
            ended = true;
            break;
        }
    }
    if (!ended)
        return fail();
    if (!SimpleCard_IsTrue(cards.first()))
        return fail();
    headerBytes = kBlock * ((int(cards.size()) - 1 + 36) / 36);
    if (closeAfter)
        device.close();
    return true;
}

namespace {

// The keywords of a header as astropy's data have them: upper-cased, the
// last card of a keyword (the one that scales and shapes the data), the axis
// cards up to NAXIS; why, when set, names the first card (in the header's
// order) of those taken that the reader cannot use.
struct FitsKeywords
{
    int bitpix = 0;
    int naxis = 0;
    bool hasBitpix = false;
    bool hasNaxis = false;
    // NAXIS1 to NAXISn; absent ones are 0 and marked in hasAxis.
    std::vector<int> axes;
    std::vector<bool> hasAxis;
    int mipsHi = 0;
    int mipsLo = 0;
    double bzero = 0.0;
    double bscale = 1.0;
    bool bzeroPresent = false;
    bool bayerPresent = false;
    QString bzeroWritten;
    QString bscaleWritten;
    QString why;
};

// The most axes the standard gives a data array.
constexpr int kMaxAxes = 999;

// The OpenCV type of the stored samples of a BITPIX the reader takes.
int FitsSampleType(int bitpix)
{
    return bitpix == 8 ? CV_8U : bitpix == 16 ? CV_16S : bitpix == 32 ? CV_32S : CV_32F;
}

// The range of stored integer samples of that type; float samples have
// none of their own (0 to 0).
void FitsSampleRange(int sampleType, double& low, double& high)
{
    low = sampleType == CV_16S ? -32768.0 : sampleType == CV_32S ? -2147483648.0 : 0.0;
    high = sampleType == CV_8U ? 255.0 : sampleType == CV_16S ? 32767.0 : sampleType == CV_32S ? 2147483647.0 : 0.0;
}

FitsKeywords FitsKeywords_Read(const QStringList& cards)
{
    FitsKeywords k;
    // The last card of each keyword, the first card of the header (SIMPLE)
    // and END left out.
    QHash<QString, int> taken;
    for (int i = 1; i < cards.size(); ++i) {
        const QString key = Keyword(cards.at(i)).toUpper();
        if (!key.isEmpty() && key != QLatin1String("END"))
            taken.insert(key, i);
    }
    int whyAt = std::numeric_limits<int>::max();
    const auto refuse = [&](int at, const QString& why) {
        if (at < whyAt) {
            whyAt = at;
            k.why = why;
        }
    };
    const auto integer = [&](const char* keyword, int& value, bool& present, bool layout) {
        const auto at = taken.constFind(QLatin1String(keyword));
        if (at == taken.constEnd())
            return;
        QString why;
        // A value that cannot be taken leaves the default; the cameras' MIPS
        // cards are only passed on, and one that is no integer is no refusal.
        present = Card_Integer(QLatin1String(keyword), Card_Token(cards.at(*at)), value, why);
        if (!present && layout)
            refuse(*at, why);
    };
    bool unused = false;
    integer("BITPIX", k.bitpix, k.hasBitpix, true);
    integer("NAXIS", k.naxis, k.hasNaxis, true);
    integer("MIPS-HI", k.mipsHi, unused, false);
    integer("MIPS-LO", k.mipsLo, unused, false);
    // Axis cards past NAXIS are no part of the image; without a NAXIS to
    // go by (a header the reader refuses) the three the parser reports.
    const int axes = k.hasNaxis ? std::max(0, std::min(k.naxis, kMaxAxes)) : 3;
    k.axes.assign(size_t(axes), 0);
    k.hasAxis.assign(size_t(axes), false);
    for (int n = 0; n < axes; ++n) {
        const QByteArray keyword = "NAXIS" + QByteArray::number(n + 1);
        bool present = false;
        integer(keyword.constData(), k.axes[size_t(n)], present, true);
        k.hasAxis[size_t(n)] = present;
    }
    const auto real = [&](const char* keyword, double& value, bool& present, QString& written) {
        const auto at = taken.constFind(QLatin1String(keyword));
        if (at == taken.constEnd())
            return;
        present = true;
        const CardToken token = Card_Token(cards.at(*at));
        written = token.written;
        QString why;
        if (!Card_Real(QLatin1String(keyword), token, value, why))
            refuse(*at, why);
    };
    real("BZERO", k.bzero, k.bzeroPresent, k.bzeroWritten);
    bool bscalePresent = false;
    real("BSCALE", k.bscale, bscalePresent, k.bscaleWritten);
    k.bayerPresent = taken.contains(QStringLiteral("BAYERPAT"));
    return k;
}

// What the reader needs of a header, checked against the file's size.
struct FitsLayout
{
    int bitpix = 0;
    int cols = 0;
    int rows = 0;
    int planes = 1;
    int bytesPerSample = 2;
    int headerBytes = 0;
    double bzero = 0.0;
    double bscale = 1.0;
    QString bzeroWritten;
    QString bscaleWritten;
};

// Why BSCALE and BZERO cannot scale samples of low to high within the finite
// numbers of the type that holds the scaled samples (float for data of up to
// 16 bits and for float data, double for 32-bit integers, as astropy scales
// them): each step, the product and then the sum, must stay finite. Empty
// when they can.
QString FitsScaling_Overflow(const FitsLayout& layout, double low, double high)
{
    const double limit =
        layout.bitpix == 32 ? std::numeric_limits<double>::max() : double(std::numeric_limits<float>::max());
    const auto finite = [limit](double v) { return std::isfinite(v) && std::fabs(v) <= limit; };
    const double bscale = layout.bscale, bzero = layout.bzero;
    const QString past = QStringLiteral("%1 card: %2 scales the samples past a finite number");
    if (!finite(bscale) || !finite(bscale * low) || !finite(bscale * high))
        return past.arg(QStringLiteral("BSCALE"), layout.bscaleWritten);
    if (!finite(bzero) || !finite(bscale * low + bzero) || !finite(bscale * high + bzero))
        return past.arg(QStringLiteral("BZERO"), layout.bzeroWritten);
    return QString();
}

}  // namespace

void FitsHeader_ParseCards(const QStringList& cards, int& bitpix, int& naxis, int& naxis1, int& naxis2, int& naxis3,
                           int& mipsHi, int& mipsLo, double& bzero, double& bscale, bool& bzeroPresent,
                           bool& bayerPresent, QString* refusal)
{
    const FitsKeywords k = FitsKeywords_Read(cards);
    bitpix = k.bitpix;
    naxis = k.naxis;
    const auto axis = [&k](int n) { return int(k.axes.size()) >= n ? k.axes[size_t(n - 1)] : 0; };
    naxis1 = axis(1);
    naxis2 = axis(2);
    naxis3 = axis(3);
    mipsHi = k.mipsHi;
    mipsLo = k.mipsLo;
    bzero = k.bzero;
    bscale = k.bscale;
    bzeroPresent = k.bzeroPresent;
    bayerPresent = k.bayerPresent;
    if (refusal)
        *refusal = k.why;
}

namespace {

// Factor and offset from stored integer samples to 16-bit unsigned ones.
void IntegerScaling(int sampleType, double bscale, double bzero, double& factor, double& offset)
{
    factor = bscale;
    offset = bzero;
    if (sampleType == CV_8U) {
        factor = 257.0 * bscale;
        offset = 257.0 * bzero;
    } else if (sampleType == CV_32S) {
        if (bzero < 33000.0) {
            factor = bscale;
            offset = bzero;
        } else if (bzero <= 1000000.0) {
            factor = 1.0;
            offset = 0.0;
        } else {
            factor = bscale / 65535.0;
            offset = bzero / 65535.0;
        }
        if (bzero == 0.0 && bscale == 1.0) {
            factor = 1.0 / 65535.0;
            offset = 0.0;
        }
    }
}

// Float data: as they are when they exceed 1 without BSCALE/BZERO, else
// taken as 0..1 and spread over the 16-bit range. Non-finite samples are 0
// already; maxValue is the largest sample.
void FloatScaling(const cv::Mat& stored, double maxValue, double bscale, double bzero, double& factor,
                  double& offset)
{
    cv::Mat small;
    cv::resize(stored, small,
               cv::Size(std::max(1, cvRound(stored.cols * 0.2)), std::max(1, cvRound(stored.rows * 0.2))), 0, 0,
               cv::INTER_LINEAR);
    const float mean = float(cv::mean(small)[0]);
    if ((mean > 1.0f || maxValue > 1.0) && bscale == 1.0 && bzero == 0.0) {
        factor = 1.0;
        offset = 0.0;
    } else {
        factor = 65535.0 * bscale;
        offset = 65535.0 * bzero;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// FloatSamples_ToHost with AVX2, eight samples a turn; returns the samples done.
__attribute__((target("avx2"))) qint64 FloatSamples_ToHost_Avx2(char* data, qint64 count, float& largest)
{
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6,
                                          5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    const __m256 infinity = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    __m256 most = _mm256_set1_ps(largest);
    qint64 i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i* at = reinterpret_cast<__m256i*>(data + 4 * i);
        const __m256 v = _mm256_castsi256_ps(_mm256_shuffle_epi8(_mm256_loadu_si256(at), swap));
        // |v| below infinity is false for NaN and both infinities.
        const __m256 finite = _mm256_cmp_ps(_mm256_and_ps(v, absMask), infinity, _CMP_LT_OQ);
        const __m256 clean = _mm256_and_ps(finite, v);
        _mm256_storeu_si256(at, _mm256_castps_si256(clean));
        most = _mm256_max_ps(most, clean);
    }
    float lanes[8];
    _mm256_storeu_ps(lanes, most);
    for (const float l : lanes)
        largest = std::max(largest, l);
    return i;
}
#endif

// Big-endian float samples to host order in place, non-finite samples (NaN,
// +Inf, -Inf: no level of their own) made 0, the
// largest sample kept in largest: the one pass over the samples while they
// are still in cache after the read.
void FloatSamples_ToHost(char* data, qint64 count, float& largest)
{
    qint64 i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = FloatSamples_ToHost_Avx2(data, count, largest);
#endif
    for (; i < count; ++i) {
        const quint32 bits = qFromBigEndian<quint32>(data + 4 * i);
        float v;
        std::memcpy(&v, &bits, 4);
        if (!std::isfinite(v))
            v = 0.0f;
        std::memcpy(data + 4 * i, &v, 4);
        largest = std::max(largest, v);
    }
}

inline int TargetRow(int fileRow, int rows, int fitsOrientation)
{
    return fitsOrientation == 1 ? fileRow : rows - 1 - fileRow;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with AVX2, 32 samples a turn: swapping is the only work besides
// the read, so its speed is the reader's. Into memory of its own (dst not
// row), the image is written past the cache, which it would only fill.
// Returns the samples done.
__attribute__((target("avx2"))) int UnsignedShortRow_Avx2(const char* row, quint16* dst, int cols)
{
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1, 0, 3, 2, 5, 4,
                                          7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i sign = _mm256_set1_epi16(short(0x8000));
    const bool stream = reinterpret_cast<const char*>(dst) != row && (reinterpret_cast<std::uintptr_t>(dst) & 31) == 0;
    int x = 0;
    for (; x + 32 <= cols; x += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 2 * x + 32));
        const __m256i c = _mm256_xor_si256(_mm256_shuffle_epi8(a, swap), sign);
        const __m256i d = _mm256_xor_si256(_mm256_shuffle_epi8(b, swap), sign);
        if (stream) {
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x), c);
            _mm256_stream_si256(reinterpret_cast<__m256i*>(dst + x + 16), d);
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), c);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x + 16), d);
        }
    }
    if (stream)
        _mm_sfence();
    return x;
}
#endif

// Big-endian BZERO 32768 samples to unsigned 16 bits, eight at a time; row
// and dst may be the same memory.
void UnsignedShortRow(const char* row, quint16* dst, int cols)
{
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        x = UnsignedShortRow_Avx2(row, dst, cols);
#endif
#if CV_SIMD128
    const cv::v_uint16x8 sign = cv::v_setall_u16(0x8000);
    for (; x + 8 <= cols; x += 8) {
        cv::v_uint16x8 v = cv::v_load(reinterpret_cast<const ushort*>(row + 2 * x));
        v = (cv::v_shl<8>(v) | cv::v_shr<8>(v)) ^ sign;
        cv::v_store(reinterpret_cast<ushort*>(dst + x), v);
    }
#endif
    for (; x < cols; ++x)
        dst[x] = quint16(qFromBigEndian<quint16>(row + 2 * x) ^ 0x8000u);
}

// src times factor plus offset into 16-bit unsigned samples, rounded and
// saturated. convertTo computes these types in float and rounds through int:
// a factor or offset past float, or a result past int (which comes out 0),
// goes through double, clamped to 0..65535 first. low and high bound the
// samples of src (the type's range will do; the samples' own are looked for
// when the bound is not enough).
void ConvertToUnsignedShort(const cv::Mat& src, cv::Mat& out, double factor, double offset, double low, double high)
{
    const double floatLimit = std::numeric_limits<float>::max();
    // A margin below 2^31 for float's rounding of the result.
    const auto direct = [&](double lo, double hi) {
        const double largest = (factor >= 0.0 ? factor * hi : factor * lo) + offset;
        return std::fabs(factor) <= floatLimit && std::fabs(offset) <= floatLimit && largest < 2.0e9;
    };
    bool fast = direct(low, high);
    if (!fast && std::fabs(factor) <= floatLimit && std::fabs(offset) <= floatLimit) {
        cv::minMaxLoc(src, &low, &high);
        fast = direct(low, high);
    }
    if (fast) {
        src.convertTo(out, CV_16U, factor, offset);
        return;
    }
    cv::Mat wide;
    src.convertTo(wide, CV_64F, factor, offset);
    cv::min(wide, 65535.0, wide);
    cv::max(wide, 0.0, wide);
    wide.convertTo(out, CV_16U);
}

// 8-bit samples as 16-bit ones: the 256 results of the factor and offset, made by the same
// conversion a row would get, looked up sample by sample; the common factor 257 without
// offset (v * 257 is v in both bytes) sixteen samples a turn.
struct ByteValues
{
    quint16 value[256];
    bool times257 = false;

    ByteValues(double factor, double offset)
    {
        cv::Mat bytes(1, 256, CV_8U);
        for (int v = 0; v < 256; ++v)
            bytes.at<uchar>(0, v) = uchar(v);
        cv::Mat values(1, 256, CV_16U, value);
        ConvertToUnsignedShort(bytes, values, factor, offset, 0.0, 255.0);
        times257 = factor == 257.0 && offset == 0.0;
    }

    void Row(const uchar* row, quint16* dst, int cols) const
    {
        int x = 0;
#if CV_SIMD128
        if (times257) {
            for (; x + 16 <= cols; x += 16) {
                cv::v_uint16x8 low, high;
                cv::v_expand(cv::v_load(row + x), low, high);
                cv::v_store(reinterpret_cast<ushort*>(dst + x), low | cv::v_shl<8>(low));
                cv::v_store(reinterpret_cast<ushort*>(dst + x + 8), high | cv::v_shl<8>(high));
            }
        }
#endif
        for (; x < cols; ++x)
            dst[x] = value[row[x]];
    }
};

// Stored integer rows (big-endian, file order from firstRow) into out; bytes gives the
// values of 8-bit samples.
void DecodeIntegerRows(char* data, int firstRow, int count, int sampleType, double factor, double offset,
                       int fitsOrientation, cv::Mat& out, const ByteValues* bytes = nullptr)
{
    const int cols = out.cols;
    const int bytesPerSample = sampleType == CV_8U ? 1 : (sampleType == CV_16S ? 2 : 4);
    const qint64 rowBytes = qint64(cols) * bytesPerSample;
    const bool unsignedShort = sampleType == CV_16S && factor == 1.0 && offset == 32768.0;
    for (int i = 0; i < count; ++i) {
        char* row = data + i * rowBytes;
        quint16* dst = out.ptr<quint16>(TargetRow(firstRow + i, out.rows, fitsOrientation));
        if (unsignedShort) {
            // The common unsigned-short convention, exact in one pass.
            UnsignedShortRow(row, dst, cols);
            continue;
        }
        if (sampleType == CV_8U && bytes) {
            bytes->Row(reinterpret_cast<const uchar*>(row), dst, cols);
            continue;
        }
        if (sampleType == CV_16S)
            qFromBigEndian<quint16>(row, cols, row);
        else if (sampleType == CV_32S)
            qFromBigEndian<quint32>(row, cols, row);
        cv::Mat target(1, cols, CV_16U, dst);
        double low, high;
        FitsSampleRange(sampleType, low, high);
        ConvertToUnsignedShort(cv::Mat(1, cols, sampleType, row), target, factor, offset, low, high);
    }
}

// stored: host-order samples without NaN, largest their largest. False,
// out untouched and why said, when BSCALE and BZERO scale the samples past
// a finite number.
bool FinishFloatPlane(const cv::Mat& stored, float largest, const FitsLayout& scaling, int fitsOrientation,
                      cv::Mat& out, QString* why)
{
    // Only a scaling can take finite samples past a finite number; the
    // range costs a pass then only.
    double low = -std::numeric_limits<double>::infinity(), high = largest;
    if (scaling.bscale != 1.0 || scaling.bzero != 0.0) {
        cv::minMaxLoc(stored, &low, &high);
        const QString overflow = FitsScaling_Overflow(scaling, low, high);
        if (!overflow.isEmpty()) {
            SetReason(why, overflow);
            return false;
        }
    }
    double factor, offset;
    FloatScaling(stored, largest, scaling.bscale, scaling.bzero, factor, offset);
    ConvertToUnsignedShort(stored, out, factor, offset, low, high);
    if (fitsOrientation != 1)
        cv::flip(out, out, 0);
    return true;
}

}  // namespace

void FitsData_ToMat(QByteArray& bytes, cv::Mat& image, int rows, int cols, double bscale, double bzero,
                    int sampleType, int fitsOrientation)
{
    if (sampleType != CV_16S && sampleType != CV_32S && sampleType != CV_32F)
        return;
    if (rows < 1 || cols < 1)
        return;
    const qint64 samples = qint64(rows) * cols;
    const int bytesPerSample = sampleType == CV_16S ? 2 : 4;
    if (bytes.size() < samples * bytesPerSample)
        return;
    FitsLayout scaling;
    scaling.bitpix = sampleType == CV_16S ? 16 : sampleType == CV_32S ? 32 : -32;
    scaling.bscale = bscale;
    scaling.bzero = bzero;
    cv::Mat out(rows, cols, CV_16U);
    if (sampleType == CV_32F) {
        float largest = -std::numeric_limits<float>::infinity();
        FloatSamples_ToHost(bytes.data(), samples, largest);
        cv::Mat stored(rows, cols, CV_32F, bytes.data());
        if (!FinishFloatPlane(stored, largest, scaling, fitsOrientation, out, nullptr))
            return;
    } else {
        double low, high;
        FitsSampleRange(sampleType, low, high);
        if (!FitsScaling_Overflow(scaling, low, high).isEmpty())
            return;
        double factor, offset;
        IntegerScaling(sampleType, bscale, bzero, factor, offset);
        DecodeIntegerRows(bytes.data(), 0, rows, sampleType, factor, offset, fitsOrientation, out);
    }
    image = out;
}

bool FitsPlanes_Merge(const std::vector<cv::Mat>& planes, cv::Mat& image)
{
    if (planes.size() != 3)
        return false;
    for (const cv::Mat& p : planes) {
        if (p.empty() || p.channels() != 1 || p.type() != planes[0].type() || p.size() != planes[0].size())
            return false;
    }
    cv::merge(planes, image);
    return true;
}

namespace {

// Why FitsHeader_Read refused an open file: no SIMPLE = T first card, a
// header cut short, or an END card past the cards the reader takes (looked
// for a little further, so that the line can say where it is).
QString FitsHeader_RefusalReason(QFile& file)
{
    const QString noHeader = QStringLiteral("no FITS header (SIMPLE = T ... END) in the file");
    if (!file.isOpen() && !OpenForReading(file))
        return noHeader;
    if (!file.seek(0))
        return noHeader;
    const QByteArray raw = file.read(kCard);
    const QString first = StoredCard(raw);
    if (raw.size() < kCard || !SimpleCard_IsTrue(first))
        return noHeader;
    constexpr int kLookedFor = 100 * 36;
    for (int count = 2; count <= kLookedFor; ++count) {
        const QByteArray card = file.read(kCard);
        if (card.size() < kCard) {
            if (count <= kMaxCards)
                return QStringLiteral("FITS header cut short: the file ends before its END card");
            break;
        }
        if (Keyword(StoredCard(card)) == QLatin1String("END"))
            return QStringLiteral("FITS header longer than the reader takes: END is card %1, %2 cards at most")
                .arg(count)
                .arg(kMaxCards);
    }
    return QStringLiteral("FITS header longer than the reader takes: no END card within %1 cards").arg(kMaxCards);
}

// One header unit's cards from offset at: keyword to value, and the bytes its
// header and data take. False for a unit the file does not hold.
bool FitsUnit_Read(QFile& file, qint64 at, QHash<QString, QString>& values, qint64& unitBytes)
{
    values.clear();
    if (!file.seek(at))
        return false;
    // Extension headers are as long as their writers make them; a bound
    // keeps a damaged file from being read for ever.
    constexpr int kUnitCards = 100 * 36;
    int count = 0;
    for (;;) {
        const QByteArray raw = file.read(kCard);
        if (raw.size() < kCard || ++count > kUnitCards)
            return false;
        const QString card = StoredCard(raw);
        const QString key = Keyword(card);
        if (key == QLatin1String("END"))
            break;
        // The first card of a keyword, upper-cased, as the primary's.
        const QString upper = key.toUpper();
        if (!values.contains(upper))
            values.insert(upper, Card_Token(card).value);
    }
    const qint64 headerBytes = (qint64(count) + 35) / 36 * kBlock;
    bool ok = false;
    const qint64 bitpix = std::llabs(values.value(QStringLiteral("BITPIX")).toLongLong(&ok));
    const int naxis = values.value(QStringLiteral("NAXIS")).toInt();
    if (!ok || bitpix == 0 || naxis < 0 || naxis > 999)
        return false;
    // Sizes beyond the file end the walk; the products stay in 64 bits.
    const qint64 limit = file.size();
    qint64 samples = naxis > 0 ? 1 : 0;
    for (int n = 1; n <= naxis; ++n) {
        const qint64 axis = values.value(QStringLiteral("NAXIS%1").arg(n)).toLongLong();
        if (axis < 0 || (axis > 0 && samples > limit / axis))
            return false;
        samples *= axis;
    }
    const qint64 pcount = values.value(QStringLiteral("PCOUNT"), QStringLiteral("0")).toLongLong();
    const qint64 gcount = values.value(QStringLiteral("GCOUNT"), QStringLiteral("1")).toLongLong();
    if (pcount < 0 || pcount > limit || gcount < 0 || gcount > limit)
        return false;
    const double dataBytes = double(bitpix / 8) * double(gcount) * double(pcount + samples);
    if (dataBytes > double(limit))
        return false;
    unitBytes = headerBytes + (qint64(dataBytes) + kBlock - 1) / kBlock * kBlock;
    return true;
}

// True when a header unit of an extension starts at offset at: whatever
// follows the last unit (padding, special records) is no unit.
bool FitsExtension_StartsAt(QFile& file, qint64 at)
{
    return file.seek(at) && file.read(8) == "XTENSION";
}

// Where the image of a file without a primary image is, as a refusal line;
// empty when the file holds no extension. The line never names a kind of
// unit in place of the image unless the units walked are the whole file.
QString FitsExtensions_Describe(QFile& file)
{
    QHash<QString, QString> values;
    qint64 at = 0, unitBytes = 0;
    if (!FitsUnit_Read(file, at, values, unitBytes))
        return QString();
    const QString only = QStringLiteral(", and only a primary image is read");
    const auto walked = [](int last) {
        return last <= 2 ? QStringLiteral("HDU 2") : QStringLiteral("HDU 2 to %1").arg(last);
    };
    // The walk reads every header unit; a bound keeps a file of many small
    // units from being read for ever.
    constexpr int kUnits = 64;
    bool tablesOnly = true;
    int unit = 1;
    for (;;) {
        at += unitBytes;
        if (at >= file.size() || !FitsExtension_StartsAt(file, at))
            break;
        if (unit == kUnits)
            return QStringLiteral("no primary image: no image in %1 (the units looked through)").arg(walked(unit))
                   + only;
        ++unit;
        if (!FitsUnit_Read(file, at, values, unitBytes))
            return (unit == 2 ? QStringLiteral("no primary image: HDU 2 does not read")
                              : QStringLiteral("no primary image: no image in %1, HDU %2 does not read")
                                    .arg(walked(unit - 1))
                                    .arg(unit))
                   + only;
        const QString kind = values.value(QStringLiteral("XTENSION")).toUpper();
        if (kind == QLatin1String("IMAGE") && values.value(QStringLiteral("NAXIS")).toInt() >= 2
            && values.value(QStringLiteral("NAXIS1")).toLongLong() > 0
            && values.value(QStringLiteral("NAXIS2")).toLongLong() > 0)
            return QStringLiteral("no primary image: the image is in an IMAGE extension (HDU %1)").arg(unit) + only;
        if (kind == QLatin1String("BINTABLE") && values.value(QStringLiteral("ZIMAGE")) == QLatin1String("T"))
            return QStringLiteral("no primary image: the image is in a compressed extension (HDU %1)").arg(unit)
                   + only;
        tablesOnly = tablesOnly
                     && (kind == QLatin1String("BINTABLE") || kind == QLatin1String("TABLE")
                         || kind == QLatin1String("A3DTABLE"));
    }
    const int extensions = unit - 1;
    if (extensions == 0)
        return QString();
    if (tablesOnly)
        return QStringLiteral("no primary image: the file holds tables only") + only;
    return QStringLiteral("no primary image: no image in the file's %1 extension(s)").arg(extensions) + only;
}

// The layout cards of a header: present and integers, the scaling finite
// for integer samples (known from their type before the data are read).
// Fills layout (planes: 1, or the length of the first axis past the second
// longer than 1) without judging the values. False with the line naming the
// card otherwise.
bool FitsLayout_Cards(const FitsKeywords& k, FitsLayout& layout, QString* reason)
{
    if (!k.why.isEmpty()) {
        SetReason(reason, k.why);
        return false;
    }
    if (!k.hasBitpix) {
        SetReason(reason, QStringLiteral("BITPIX card is missing"));
        return false;
    }
    if (!k.hasNaxis) {
        SetReason(reason, QStringLiteral("NAXIS card is missing"));
        return false;
    }
    const int naxis = k.naxis;
    if (naxis < 0 || naxis > kMaxAxes) {
        SetReason(reason, QStringLiteral("NAXIS card: %1 is not a number of axes (0 to %2)").arg(naxis).arg(kMaxAxes));
        return false;
    }
    for (int n = 1; n <= naxis; ++n) {
        if (!k.hasAxis[size_t(n - 1)]) {
            SetReason(reason, QStringLiteral("NAXIS%1 card is missing").arg(n));
            return false;
        }
    }
    const auto axis = [&k](int n) { return int(k.axes.size()) >= n ? k.axes[size_t(n - 1)] : 0; };
    layout.bitpix = k.bitpix;
    layout.cols = axis(1);
    layout.rows = axis(2);
    layout.bzero = k.bzero;
    layout.bscale = k.bscale;
    layout.bzeroWritten = k.bzeroWritten;
    layout.bscaleWritten = k.bscaleWritten;
    // Axes past the second of length 1 hold no more than the plane before
    // them (a grey image written as a cube of one plane).
    layout.planes = 1;
    for (int n = 3; n <= naxis && layout.planes == 1; ++n)
        layout.planes = axis(n);
    // Float samples: BSCALE and BZERO themselves must be floats; the range
    // of the data is checked when they are read.
    const int bitpix = layout.bitpix;
    if (bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == -32) {
        double low, high;
        FitsSampleRange(FitsSampleType(bitpix), low, high);
        const QString overflow = FitsScaling_Overflow(layout, low, high);
        if (!overflow.isEmpty()) {
            SetReason(reason, overflow);
            return false;
        }
    }
    return true;
}

// Reads and checks the header of an open file; the file stays open just
// after the END card. False with the reason for anything not read.
bool FitsLayout_Read(QFile& file, FitsLayout& layout, QString* reason)
{
    QStringList cards;
    if (!FitsHeader_Read(file, cards, layout.headerBytes, false)) {
        if (reason)
            *reason = FitsHeader_RefusalReason(file);
        file.close();
        return false;
    }
    const FitsKeywords k = FitsKeywords_Read(cards);
    if (!k.why.isEmpty()) {
        SetReason(reason, k.why);
        return false;
    }
    // An empty primary unit: the image, if any, is in an extension.
    const auto axis = [&k](int n) { return int(k.axes.size()) >= n ? k.axes[size_t(n - 1)] : 0; };
    if (reason && (k.naxis == 0 || axis(1) < 1 || axis(2) < 1)) {
        const QString elsewhere = FitsExtensions_Describe(file);
        if (!elsewhere.isEmpty()) {
            *reason = elsewhere;
            return false;
        }
    }
    if (!FitsLayout_Cards(k, layout, reason))
        return false;
    const int bitpix = layout.bitpix;
    if (bitpix != 8 && bitpix != 16 && bitpix != 32 && bitpix != -32) {
        SetReason(reason, QStringLiteral("BITPIX %1 is not read (8, 16, 32 or -32 only)").arg(bitpix));
        return false;
    }
    const int naxis = k.naxis;
    if (naxis == 0) {
        SetReason(reason, QStringLiteral("image size 0 x 0 is not valid"));
        return false;
    }
    if (naxis == 1) {
        SetReason(reason, QStringLiteral("NAXIS 1 is not read (an image has 2 axes or more)"));
        return false;
    }
    for (int n = 1; n <= 2; ++n) {
        if (axis(n) < 1) {
            SetReason(reason, QStringLiteral("NAXIS%1 card: %2 is not a valid axis length").arg(n).arg(axis(n)));
            return false;
        }
    }
    // The limit of every image file the program reads.
    if (qint64(layout.cols) * layout.rows > kImageFileMaxPixels) {
        SetReason(reason, QStringLiteral("image too large: %1 x %2 pixels").arg(layout.cols).arg(layout.rows));
        return false;
    }
    // After the axes of length 1, three planes of colour; any axis after
    // them is not read.
    if (layout.planes != 1 && layout.planes != 3) {
        int n = 3;
        while (axis(n) == 1)
            ++n;
        SetReason(reason, QStringLiteral("NAXIS %1 with NAXIS%2 %3 is not read").arg(naxis).arg(n).arg(axis(n)));
        return false;
    }
    // The planes become the channels of one image.
    const QString samples = ImageSamples_Refusal(layout.cols, layout.rows, layout.planes);
    if (!samples.isEmpty()) {
        SetReason(reason, samples);
        return false;
    }
    layout.bytesPerSample = bitpix == 8 ? 1 : (bitpix == 16 ? 2 : 4);
    const qint64 needed =
        qint64(layout.headerBytes) + qint64(layout.cols) * qint64(layout.rows) * layout.bytesPerSample * layout.planes;
    if (needed > file.size()) {
        SetReason(reason, QStringLiteral("file too short: %1 bytes needed, %2 present").arg(needed).arg(file.size()));
        return false;
    }
    return true;
}

// Opens the file and reads its header's layout; the reason says which step failed.
bool FitsLayout_Open(const QString& path, QFile& file, FitsLayout& layout, QString* reason)
{
    if (!OpenForReading(file)) {
        SetReason(reason, QFileInfo::exists(path) && !IsRegularFile(path) ? QStringLiteral("not a regular file")
                                                                           : QStringLiteral("cannot open the file"));
        return false;
    }
    return FitsLayout_Read(file, layout, reason);
}

}  // namespace

bool FitsHeader_Layout(const QStringList& cards, int& width, int& height, int& planes, int& bitpix,
                       QString* refusal)
{
    FitsLayout layout;
    if (!FitsLayout_Cards(FitsKeywords_Read(cards), layout, refusal))
        return false;
    width = layout.cols;
    height = layout.rows;
    planes = layout.planes;
    bitpix = layout.bitpix;
    if (refusal)
        refusal->clear();
    return true;
}

QString FitsFile_HeaderWarning(const QString& path)
{
    QFile file(path);
    QStringList cards;
    int headerBytes = 0;
    if (!FitsHeader_Read(file, cards, headerBytes, true) || SimpleCard_IsFixed(cards.first()))
        return QString();
    return QStringLiteral("Warning :   FITS file  :   SIMPLE card not in fixed format (T not in column 30), read all the same");
}

bool FitsFile_DeclaredSize(const QString& path, int& width, int& height, QString* reason)
{
    QFile file(path);
    FitsLayout layout;
    if (!FitsLayout_Open(path, file, layout, reason))
        return false;
    width = layout.cols;
    height = layout.rows;
    return true;
}

bool ReadFitsFile(const QString& path, cv::Mat& image, int fitsOrientation, double scaleFactor, QString* reason)
{
    QFile file(path);
    try {
        FitsLayout layout;
        if (!FitsLayout_Open(path, file, layout, reason))
            return false;
        const int bitpix = layout.bitpix;
        const int naxis1 = layout.cols;
        const int naxis2 = layout.rows;
        const int headerBytes = layout.headerBytes;
        const double bzero = layout.bzero;
        const double bscale = layout.bscale;
        const int bytesPerSample = layout.bytesPerSample;
        const int planeCount = layout.planes;
        if (!file.seek(headerBytes)) {
            SetReason(reason, QStringLiteral("cannot reach the data"));
            return false;
        }
        // Rows are read in blocks and decoded straight into the image.
        const int sampleType = FitsSampleType(bitpix);
        const qint64 rowBytes = qint64(naxis1) * bytesPerSample;
        // A block small enough to stay in the second-level cache between the
        // read and the decoding, large enough that the reads are few (a
        // system call costs as much as swapping tens of kilobytes); left
        // uninitialised, the read fills it.
        const int blockRows = int(std::max<qint64>(1, std::min<qint64>(naxis2, (qint64(256) << 10) / rowBytes)));
        double factor = 1.0, offset = 0.0;
        IntegerScaling(sampleType, bscale, bzero, factor, offset);
        // Unsigned 16-bit data in file row order: whole blocks of rows turned
        // to host order in one run into the image.
        const bool direct = sampleType == CV_16S && factor == 1.0 && offset == 32768.0 && fitsOrientation == 1;
        std::unique_ptr<char[]> block(sampleType == CV_32F ? nullptr : new char[size_t(blockRows * rowBytes)]);
        std::unique_ptr<ByteValues> bytes(sampleType == CV_8U ? new ByteValues(factor, offset) : nullptr);
        std::vector<cv::Mat> planes;
        for (int p = 0; p < planeCount; ++p) {
            cv::Mat plane(naxis2, naxis1, CV_16U);
            cv::Mat stored;
            float largest = -std::numeric_limits<float>::infinity();
            if (sampleType == CV_32F)
                stored.create(naxis2, naxis1, CV_32F);
            for (int row = 0; direct && row < naxis2; row += blockRows) {
                const int count = std::min(blockRows, naxis2 - row);
                if (file.read(block.get(), count * rowBytes) != count * rowBytes) {
                    SetReason(reason, QStringLiteral("short read in plane %1").arg(p + 1));
                    return false;
                }
                UnsignedShortRow(block.get(), plane.ptr<quint16>(row), count * naxis1);
            }
            for (int row = 0; !direct && row < naxis2; row += blockRows) {
                const int count = std::min(blockRows, naxis2 - row);
                char* target = sampleType == CV_32F ? reinterpret_cast<char*>(stored.ptr(row)) : block.get();
                if (file.read(target, count * rowBytes) != count * rowBytes) {
                    SetReason(reason, QStringLiteral("short read in plane %1").arg(p + 1));
                    return false;
                }
                if (sampleType == CV_32F)
                    FloatSamples_ToHost(target, qint64(count) * naxis1, largest);
                else
                    DecodeIntegerRows(target, row, count, sampleType, factor, offset, fitsOrientation, plane,
                                      bytes.get());
            }
            if (sampleType == CV_32F && !FinishFloatPlane(stored, largest, layout, fitsOrientation, plane, reason))
                return false;
            planes.push_back(plane);
        }
        file.close();
        cv::Mat result;
        if (planeCount == 3) {
            // Planes red, green, blue become channels 2, 1, 0.
            if (!FitsPlanes_Merge({planes[2], planes[1], planes[0]}, result)) {
                SetReason(reason, QStringLiteral("the three planes do not match"));
                return false;
            }
        } else {
            result = planes[0];
        }
        if (bitpix != 8 && scaleFactor != 1.0) {
            result.convertTo(result, result.type(), scaleFactor);
        }
        image = result;
        return true;
    } catch (const std::exception& e) {
        SetReason(reason, QStringLiteral("read failed: %1").arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
}

bool SaveMatToFits(const cv::Mat& image, const QString& path, int fitsOrientation, QString* reason)
{
    if (image.empty() || path.isEmpty() || (image.channels() != 1 && image.channels() != 3)) {
        if (reason)
            *reason = image.empty() || path.isEmpty() ? QStringLiteral("no image or no file name")
                                                      : QStringLiteral("the FITS writer takes images of 1 or 3 channels only");
        return false;
    }
    const int rows = image.rows;
    const int cols = image.cols;
    const int channels = image.channels();
    const QByteArray header = FitsHeader_Build(rows, cols, channels);
    const cv::Mat samples = FitsSamples(image);
    const auto writer = [&](const QString& temp) {
        QFile file(temp);
        const auto failed = [&] {
            if (reason)
                *reason = file.errorString();
            return false;
        };
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failed();
        if (file.write(header) != header.size())
            return failed();
        QByteArray plane;
        // Red, green, blue: channels 2, 1, 0 of a colour image.
        for (int p = 0; p < channels; ++p) {
            FitsPlane_Encode(samples, channels == 3 ? 2 - p : 0, fitsOrientation, plane);
            if (file.write(plane) != plane.size())
                return failed();
        }
        const qint64 dataBytes = qint64(channels) * rows * cols * 2;
        const qint64 pad = (kBlock - dataBytes % kBlock) % kBlock;
        if (pad > 0 && file.write(QByteArray(int(pad), '\0')) != pad)
            return failed();
        if (!file.flush())
            return failed();
        file.close();
        return file.error() == QFileDevice::NoError || failed();
    };
    return SafeWrite_ViaTemporary(path, writer, reason);
}

FitsRowsReader::FitsRowsReader() = default;
FitsRowsReader::~FitsRowsReader() = default;

bool FitsRowsReader::Open(const QString& path)
{
    file = std::make_unique<QFile>(path);
    rows = cols = 0;
    FitsLayout layout;
    if (!OpenForReading(*file) || !FitsLayout_Read(*file, layout, nullptr) || layout.bitpix != 16
        || layout.planes != 1 || layout.bzero != 32768.0 || layout.bscale != 1.0) {
        file.reset();
        return false;
    }
    dataStart = layout.headerBytes;
    rows = layout.rows;
    cols = layout.cols;
    return true;
}

bool FitsRowsReader::ReadRows(int first, int count, int fitsOrientation, double scaleFactor, cv::Mat& out)
{
    if (!file || first < 0 || count < 1 || first > rows - count)
        return false;
    if (out.rows != count || out.cols != cols || out.type() != CV_16UC1 || !out.isContinuous())
        out.create(count, cols, CV_16UC1);
    const qint64 rowBytes = qint64(cols) * 2;
    const int fileFirst = fitsOrientation == 1 ? first : rows - first - count;
    const qint64 wanted = count * rowBytes;
    char* data = reinterpret_cast<char*>(out.data);
    qint64 got = 0;
    // pread leaves the file position alone and needs no buffer of its own.
    while (got < wanted) {
        const ssize_t n = ::pread(file->handle(), data + got, size_t(wanted - got),
                                  off_t(dataStart + fileFirst * rowBytes + got));
        if (n <= 0)
            return false;
        got += n;
    }
    // Swapped in place while the band is still in cache.
    UnsignedShortRow(data, out.ptr<quint16>(), count * cols);
    if (fitsOrientation != 1)
        cv::flip(out, out, 0);
    if (scaleFactor != 1.0)
        out.convertTo(out, CV_16U, scaleFactor);
    return true;
}
