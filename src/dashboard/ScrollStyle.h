#pragma once

class QScrollArea;

namespace pellora::scroll_style {

// A thin, light scroll bar without arrows, as the island's dark boxes want.
void thin(QScrollArea* area);

}  // namespace pellora::scroll_style
