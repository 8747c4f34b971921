// Opening a test data file made of any bytes: the bytes are written to a file, which is
// opened with the key of test data files, and its texts are classified as the window
// does. Opening must fail or succeed cleanly, never change the file and never leave
// anything beside it.
//
// Bytes that start like a plain SQLite database are first encrypted with the key, page by
// page, as SQLCipher would: the key ships with every build, so a crafted file can hold
// any database pages, and only this way do mutations reach the database engine.

#include "FuzzCheck.h"
#include "SqlCipherPages.h"

#include "core/Globali.h"
#include "engine/PingLine.h"
#include "storage/TestDataFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

struct Workplace {
    std::unique_ptr<QTemporaryDir> folder;
    QString file;
    QString key;
};

Workplace& workplace()
{
    static Workplace w;
    return w;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The hand-made encryption must be SQLCipher's own, or the target only tests its own
// mistakes: a saved file decrypts, and its pages encrypted again open with the same texts.
void proveEncryption(const Workplace& w)
{
    const QString saved = w.folder->filePath(QStringLiteral("proof.vnq"));
    const QString lan = QStringLiteral("64 bytes from 192.0.2.1: icmp_seq=1 ttl=64 time=0.5 ms");
    const QString wan = QStringLiteral("no answer yet for icmp_seq=1");
    if (!TestDataFile::save(saved, lan, wan, w.key).ok())
        qFatal("cannot save a test data file");
    const auto plain = SqlCipherPages::decrypt(readAll(saved), w.key);
    if (!plain || !SqlCipherPages::isPlainImage(*plain))
        qFatal("a saved test data file does not decrypt");
    writeAll(saved, SqlCipherPages::encrypt(*plain, w.key));
    const auto opened = TestDataFile::open(saved, w.key);
    if (opened.status != TestDataFile::OpenResult::Status::Ok || opened.lan != lan || opened.wan != wan)
        qFatal("pages encrypted by the fuzz target do not open: %s", qPrintable(opened.message));
    QFile::remove(saved);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Workplace& w = workplace();
    const QString shm = QStringLiteral("/dev/shm");
    w.folder = QFileInfo(shm).isWritable()
                   ? std::make_unique<QTemporaryDir>(shm + QStringLiteral("/vantrel-fuzz-XXXXXX"))
                   : std::make_unique<QTemporaryDir>();
    if (!w.folder->isValid())
        qFatal("no temporary folder");
    // No configuration file: the key is the historical one, as on a fresh installation.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(w.folder->filePath(QStringLiteral("config"))));
    w.key = TestDataFile::fileKey();
    w.file = w.folder->filePath(QStringLiteral("sent.vnq"));
    proveEncryption(w);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Workplace& w = workplace();
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (SqlCipherPages::isPlainImage(bytes))
        bytes = SqlCipherPages::encrypt(bytes, w.key);
    writeAll(w.file, bytes);

    const auto result = TestDataFile::open(w.file, w.key);

    fuzz::check(readAll(w.file) == bytes, "opening left the file as it was");
    const QStringList left = QDir(w.folder->path()).entryList(QDir::Files | QDir::Hidden);
    fuzz::compare(left.join(u' '), QStringLiteral("sent.vnq"), "nothing left beside the file");
    switch (result.status) {
    case TestDataFile::OpenResult::Status::Failed:
        fuzz::check(!result.message.isEmpty(), "a failure says why");
        break;
    case TestDataFile::OpenResult::Status::NoRow:
        break;
    case TestDataFile::OpenResult::Status::Ok:
        fuzz::check(!result.lan.contains(u'\r') && !result.wan.contains(u'\r'),
                    "line endings read as line feeds");
        classifyOutput(result.lan);
        classifyOutput(result.wan);
        break;
    }
    QFile::remove(w.file);
    return 0;
}
