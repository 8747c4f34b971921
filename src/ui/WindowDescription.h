#pragma once

#include <QString>

// What the window says before the first result: how the test works and its four levels.
namespace WindowDescription {

// The lines separated by carriage returns, as the window has always kept them.
QString text();

} // namespace WindowDescription
