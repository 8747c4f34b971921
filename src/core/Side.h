#pragma once

#include <QObject>

// The sides of a test, in the order every array of them keeps (the values are indexes):
// the gateway, the remote host, the provider's first hop. A header of its own, so that a
// data type (a watch's minute, a figure row) names a side without the engine's test object.
// ConnectionTest::Side is this type.
namespace Sides {
Q_NAMESPACE
enum class Side { Lan, Remote, Provider };
Q_ENUM_NS(Side)
} // namespace Sides
