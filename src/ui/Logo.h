#pragma once

#include <QPixmap>
#include <QSize>

// The program's logo, rendered from the resources at the size asked for. Each size is
// rendered once and kept for the rest of the run.
namespace Logo {

QPixmap picture(QSize size, qreal devicePixelRatio = 1.0);
QIcon icon();

} // namespace Logo
