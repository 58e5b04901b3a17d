#pragma once

class QWidget;

namespace pellora::testing {

// Paints `widget`'s place in its window black on the X server itself, without Qt: the window's
// pixels there are lost, as where a shaped window's mask first left them out.
void losePixels(const QWidget& widget);

}  // namespace pellora::testing
