#pragma once

#include <QString>

#include <optional>

// SQLCipher trusts the header it decrypts from page 1: a file made with the key (which ships
// with every build) whose header names another page size or reserve overruns a buffer in
// the library while the key is checked (found by fuzzing). This decrypts page 1 the way the
// library would and looks at those two fields first.
namespace PageOneCheck {

enum class Outcome {
    Sound,         // page 1 decrypts and its header is one the library reads safely
    NotDecryptable, // page 1 fails its HMAC: another key, damage, or not a test data file
    BadHeader,     // page 1 decrypts, but into a header this program never writes
    NotChecked,    // too short to hold a page, a raw key, or no cipher at hand: as before
};

// The first page of path under key (a passphrase, as files/key holds it).
Outcome check(const QString& path, const QString& key);

// Why the engine must not be given the file at path at all, told from its bytes before it
// reads page 1: the one guard of test data files, the history and the watches. None when it
// may (an empty file too, which it takes for an empty database).
struct Refusal {
    enum class Kind {
        Foreign,        // plainly something else: "it is a text file", "it is a PNG image"
        CutShort,       // not a whole number of pages, and no journal that could set it right
        NotDecryptable, // "it cannot be decrypted with the configured key"
        BadHeader,      // "its first page is not one this program writes"
    };
    Kind kind;
    QString reason; // as above: a clause that follows "the file is damaged (...)" or "...: "
};
std::optional<Refusal> refusal(const QString& path, const QString& key);

} // namespace PageOneCheck
