#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The program's logo, scaled from the PNGs in the resources to the size asked for. Nothing is
// kept: the logo is quick to make, and a pixmap kept for every size would stay for the whole run.
namespace Logo {

QPixmap picture(QSize size, qreal devicePixelRatio = 1.0);
// An icon that renders the logo when a size of it is asked for, not before.
QIcon icon();

} // namespace Logo
