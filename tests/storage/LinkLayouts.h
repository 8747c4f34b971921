#pragma once

// Folders, files and symbolic links laid out under a test's folder from a few lines of a
// data row, and the checks that a save through a link kept every link and left nothing
// staged behind.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <climits>

#include <unistd.h>

namespace LinkLayouts {

// What a link holds, exactly as written (QFileInfo would resolve it).
inline QString linkText(const QString& path)
{
    char buffer[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    return size < 0 ? QString() : QFile::decodeName(QByteArray(buffer, size));
}

// Each entry "NAME -> TEXT" makes the link NAME holding TEXT, each entry "NAME/" a folder,
// in the given order; names are relative to root, and {root} in TEXT stands for root.
inline void make(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY2(QDir(root).mkpath(entry), qPrintable(entry));
            continue;
        }
        const QString name = entry.section(QStringLiteral(" -> "), 0, 0);
        QString text = entry.section(QStringLiteral(" -> "), 1);
        text.replace(QLatin1String("{root}"), root);
        QVERIFY2(::symlink(QFile::encodeName(text).constData(),
                           QFile::encodeName(QDir(root).filePath(name)).constData()) == 0,
                 qPrintable(entry));
    }
}

// Every name under root, sorted, folders and links too (a link is not followed).
inline QStringList entriesUnder(const QString& root)
{
    QStringList names;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(QDir(root).relativeFilePath(it.next()));
    names.sort();
    return names;
}

// names with name added once, sorted.
inline QStringList withEntry(QStringList names, const QString& name)
{
    if (!names.contains(name))
        names.append(name);
    names.sort();
    return names;
}

// Each link of entries is still a link holding what it held.
inline void compareLinks(const QString& root, const QStringList& entries)
{
    for (const QString& entry : entries) {
        if (!entry.contains(QStringLiteral(" -> ")))
            continue;
        const QString name = entry.section(QStringLiteral(" -> "), 0, 0);
        QString text = entry.section(QStringLiteral(" -> "), 1);
        text.replace(QLatin1String("{root}"), root);
        const QString path = QDir(root).filePath(name);
        QVERIFY2(QFileInfo(path).isSymLink(), qPrintable(name));
        QCOMPARE(linkText(path), text);
    }
}

// The path a save is given: destination under root, or, after "{relative}", relative to
// the current folder.
inline QString destinationPath(const QString& root, const QString& destination)
{
    const QString relative = QLatin1String("{relative}");
    if (!destination.startsWith(relative))
        return QDir(root).filePath(destination);
    return QDir::current().relativeFilePath(root) + QLatin1Char('/') +
           destination.mid(relative.size());
}

// Saves through links that must land in the file at the end of the chain. Columns: the
// layout (see make()), the destination a save is given, the file that must get the new
// content, and whether that file is there beforehand.
inline void addLandingRows()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("earlier");

    const QString link = QStringLiteral("links/t");
    const QString end = QStringLiteral("data/t");
    const QStringList folders = {QStringLiteral("links/"), QStringLiteral("data/")};
    QTest::newRow("absolute link")
        << folders + QStringList{QStringLiteral("links/t -> {root}/data/t")} << link << end << true;
    QTest::newRow("relative link")
        << folders + QStringList{QStringLiteral("links/t -> ../data/t")} << link << end << true;
    QTest::newRow("chain of two links")
        << folders + QStringList{QStringLiteral("links/t -> hop"),
                                 QStringLiteral("links/hop -> {root}/data/t")}
        << link << end << true;
    QTest::newRow("chain, each link read in its own folder")
        << QStringList{QStringLiteral("links/"), QStringLiteral("data/sub/"),
                       QStringLiteral("links/t -> ../data/hop"),
                       QStringLiteral("data/hop -> sub/t")}
        << link << QStringLiteral("data/sub/t") << true;
    // Read as text, far/.. would be links/ and the link would point at itself.
    QTest::newRow("through a linked folder")
        << QStringList{QStringLiteral("links/"), QStringLiteral("data/deep/"),
                       QStringLiteral("links/far -> ../data/deep"),
                       QStringLiteral("links/t -> far/../t")}
        << link << end << true;
    QTest::newRow("relative destination")
        << folders + QStringList{QStringLiteral("links/t -> ../data/t")}
        << QStringLiteral("{relative}links/t") << end << true;
    // What the user asked for: the file the link names, made where it points.
    QTest::newRow("dangling link")
        << folders + QStringList{QStringLiteral("links/t -> ../data/t")} << link << end << false;
    QTest::newRow("dangling chain")
        << folders + QStringList{QStringLiteral("links/t -> {root}/links/hop"),
                                 QStringLiteral("links/hop -> ../data/t")}
        << link << end << false;
}

// Links that lead nowhere a file can be made. Columns: the layout, the destination, and
// the reason a save gives ({path}: the destination, {root}: the test's folder).
inline void addDeadEndRows()
{
    QTest::addColumn<QStringList>("layout");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("reason");

    QTest::newRow("dangling link into a missing folder")
        << QStringList{QStringLiteral("links/"), QStringLiteral("links/t -> ../nowhere/t")}
        << QStringLiteral("links/t")
        << QStringLiteral("{path} is a link to {root}/nowhere/t, whose folder does not exist");
    QTest::newRow("dangling chain into a missing folder")
        << QStringList{QStringLiteral("links/"), QStringLiteral("links/t -> hop"),
                       QStringLiteral("links/hop -> {root}/nowhere/deeper/t")}
        << QStringLiteral("links/t")
        << QStringLiteral(
               "{path} is a link to {root}/nowhere/deeper/t, whose folder does not exist");
    QTest::newRow("loop of links")
        << QStringList{QStringLiteral("links/"), QStringLiteral("links/t -> u"),
                       QStringLiteral("links/u -> t")}
        << QStringLiteral("links/t") << QStringLiteral("{path}: Too many levels of symbolic links");
}

} // namespace LinkLayouts
