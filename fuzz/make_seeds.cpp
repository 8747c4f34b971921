// Writes the seed corpora of the fuzz targets, all made from the captured fixtures:
//   make_seeds PING_FIXTURES GATEWAY_FIXTURES OUT
// OUT/pingline and OUT/runoutput get the raw lines of each ping capture, OUT/gateway the
// routing tool captures, OUT/testdatafile a saved file of each ping capture and its
// decrypted page image.

#include "SqlCipherPages.h"

#include "storage/TestDataFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A fixture line is "EXPECTED<TAB>RAW"; lines starting with # are comments.
QByteArray rawLines(const QByteArray& fixture)
{
    QByteArrayList raw;
    for (const QByteArray& line : fixture.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (line.startsWith('#') || tab < 0)
            continue;
        raw.append(line.sliced(tab + 1));
    }
    return raw.join('\n') + '\n';
}

// A kept watch's rows as fuzz_watchminutes reads them: start, end, then per minute its start
// (8 bytes each, little-endian), the length of its sides (one byte) and the sides; a length
// of 255 makes the rest the summary.
QByteArray number(qint64 n)
{
    QByteArray bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = char((quint64(n) >> (8 * i)) & 0xff);
    return bytes;
}

void writeWatchSeeds(const QDir& out)
{
    constexpr qint64 kEvening = 1797271200000; // 2026-12-14T18:00:00Z
    const QByteArray sides[] = {
        "[[60,0,1.2,0.9,2.5,0.8,3.1],[60,2,21,18,29,17,35],null]",
        "[[60,0,1.2,0.9,2.5,0.8,3.1],[60,60,null,null,null,null,null],[60,1,8,7,9,6.5,12]]",
        "[null,[3,0,20,20,20,20,20],null]",
    };
    const QByteArray summary =
        "{\"interval_seconds\":1,\"gaps\":[{\"start\":\"2026-12-14T18:01:10.000Z\","
        "\"end\":\"2026-12-14T18:01:35.000Z\",\"reason\":\"no-pings\"}],\"episodes\":[{\"start\":"
        "\"2026-12-14T18:01:00.000Z\",\"verdict_kind\":\"remote-loss\",\"verdict\":\"x\"}]}";
    QByteArray evening = number(kEvening) + number(kEvening + 3 * 60'000);
    for (int i = 0; i < 3; ++i)
        evening += number(kEvening + i * 60'000) + char(sides[i].size()) + sides[i];
    writeAll(out.filePath(QStringLiteral("watchminutes/evening")), evening + number(0) + char(0xff) + summary);
    // A clock set back: the same minute twice.
    writeAll(out.filePath(QStringLiteral("watchminutes/twice")),
             number(kEvening) + number(kEvening) + number(kEvening) + char(sides[0].size()) + sides[0] +
                 number(kEvening) + char(sides[1].size()) + sides[1]);
    // The ends of time.
    writeAll(out.filePath(QStringLiteral("watchminutes/far")),
             number(-9'000'000'000'000'000'000LL) + number(9'000'000'000'000'000'000LL) +
                 number(9'000'000'000'000'000'000LL) + char(sides[0].size()) + sides[0]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PING_FIXTURES GATEWAY_FIXTURES OUT\n", argv[0]);
        return 2;
    }
    const QDir pings(QFile::decodeName(argv[1]));
    const QDir routes(QFile::decodeName(argv[2]));
    const QDir out(QFile::decodeName(argv[3]));
    for (const char* target : {"pingline", "runoutput", "gateway", "testdatafile", "watchminutes"})
        out.mkpath(QLatin1StringView(target));
    writeWatchSeeds(out);

    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.filePath(QStringLiteral("config"))));
    const QString key = TestDataFile::fileKey();

    for (const QString& name : pings.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        const QByteArray raw = rawLines(readAll(pings.filePath(name)));
        const QString base = QFileInfo(name).completeBaseName();
        writeAll(out.filePath(QStringLiteral("pingline/") + base), raw);
        // Reads of 8 output bytes, 6 error bytes and 4 bytes split between both, in turn.
        writeAll(out.filePath(QStringLiteral("runoutput/") + base), raw + QByteArray("\x07\x45\x83\x03", 4));

        const QString saved = work.filePath(name + QStringLiteral(".vnq"));
        const QString text = QString::fromUtf8(raw);
        if (!TestDataFile::save(saved, text, text, key).ok())
            qFatal("cannot save %s", qPrintable(saved));
        const QByteArray file = readAll(saved);
        writeAll(out.filePath(QStringLiteral("testdatafile/") + base + QStringLiteral(".vnq")), file);
        const auto plain = SqlCipherPages::decrypt(file, key);
        if (!plain)
            qFatal("cannot decrypt %s", qPrintable(saved));
        writeAll(out.filePath(QStringLiteral("testdatafile/") + base + QStringLiteral(".plain")), *plain);
    }
    for (const QString& name : routes.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name))
        writeAll(out.filePath(QStringLiteral("gateway/") + QFileInfo(name).completeBaseName()),
                 readAll(routes.filePath(name)));
    return 0;
}
