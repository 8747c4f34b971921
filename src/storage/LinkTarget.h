#pragma once

#include <QString>

// The file that a save to a path replaces. A symbolic link is followed to the end of its
// chain, so the file it points to gets the new content and the link stays a link; a
// dangling link names the file to create. Renaming over the link itself would turn it into
// a plain file and leave its target stale.
struct LinkTarget {
    QString path;        // the file to replace or create; empty on failure
    QString errorString; // why the chain leads nowhere that can be written

    bool ok() const { return errorString.isEmpty(); }
};

// path itself (absolute) when it is not a link; otherwise where its chain of links ends,
// with the folder part free of links, so the staged file can sit beside it. A relative
// link is read against the folder of the link. Fails for a loop, a chain that is too long,
// or a link that points into a folder that does not exist.
LinkTarget resolveLinkTarget(const QString& path);
