#pragma once

#include <QString>

// A tooltip that shows text exactly as it is. Qt takes a tooltip for rich text when it
// looks like markup, and much of what the window shows comes from a file or a tool (a hop,
// a verdict naming it): "<h1>" there must stay letters, and an <img> must never load.
// Empty stays empty, so no tooltip is shown.
QString plainToolTip(const QString& text);
