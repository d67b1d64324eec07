#pragma once

#include <QFont>

namespace quillfern {

// The text styles of the About and Welcome windows, from the application's font: a title of 22 pt
// and a large title of 26 pt (both semibold), a headline (the body size, semibold) and a callout a
// little smaller than the body.
namespace WindowTextStyles {

QFont title();
QFont largeTitle();
QFont headline();
QFont callout();


} // namespace WindowTextStyles

} // namespace quillfern
