/*
 * Holds the introductory text as a table of lines and assembles it into one string on each call.
 */
#include "ui/WindowDescription.h"

#include <QStringList>

namespace {

// Each comma ends a line of the text. Adjacent literals with no comma between them form one long
// line, so a comma dropped by mistake merges two lines; an empty string is a blank line.
const char* const kDescription[] = {
    "Easy to use (and totally free) internet connection checking app!",
    "",
    "---HOW IT WORKS---",
    "Vantrel simply does a lot of pings to your gateway and to an external and indipendent server.",
    "At the end of the test, you'll can see a chart that shows the ping result. You'll can see two "
    "lines: LAN and remote.",
    "",
    "There are four choices:",
    "* Very fast: only 10 pings, very quick (few seconds) but less precise",
    "* Fast: 100 pings, you will have the result in less than 2 minutes and have more data to "
    "evaluate your internet connection",
    "* Accurate: 500 pings will give you a nice quantity of data to know if (and where) you have "
    "connection issues; usually takes arount 10 minutes",
    "* Heavy: 1000 pings! It takes around 20 minutes to have a complete and precise result.",
    "",
    "A good internet connection will have remote values just a few over than the LAN values, and "
    "no packet loss (negative values).",
    "If you see packet loss on the LAN, you may have a problem on your own router or your Mac.",
    "If you have very high values and packet loss on the remote, may be the problem is given by "
    "your internet service. provider!",
    "",
    "You can save your data to compare with future tests.",
};

} // namespace

QString WindowDescription::text()
{
    QStringList lines;
    for (const char* line : kDescription)
        lines.append(QString::fromUtf8(line));
    // join puts the separator only between entries, so the text ends without a carriage return and
    // an empty entry leaves two in a row.
    return lines.join(QLatin1Char('\r'));
}
