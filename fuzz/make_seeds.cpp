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
    for (const char* target : {"pingline", "runoutput", "gateway", "testdatafile"})
        out.mkpath(QLatin1StringView(target));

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
