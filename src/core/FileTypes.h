#pragma once

#include <QString>

// The one document type of the program: saved tests.
namespace FileTypeGroup1 {

inline constexpr char kTestDataName[] = "TestData";
inline constexpr char kTestDataExtension[] = ".vnq";
inline constexpr char kDefaultFileName[] = "TestData.vnq";

// Names of all members, the filter text of the file dialogs.
inline QString All() { return QString::fromLatin1(kTestDataName); }

// The dialogs' filter in Qt's form: offers and accepts only ".vnq" files.
inline QString dialogFilter() { return QStringLiteral("TestData (*.vnq)"); }

} // namespace FileTypeGroup1
